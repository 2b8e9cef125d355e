// The engine's worker in a page: a module Web Worker, which tolvane.js starts (and which a
// bundler finds there and bundles with the engine). Its work is tolvane-io.js's; this file only
// connects it to the page and names the files of the build with threads: the engine, which a
// bundler copies as it is (new URL), and the script of its threads' workers, which it bundles
// as a worker of its own (new Worker(new URL)).
import TolvaneEngine from "./tolvane-engine.js";
import { loadFailure, serve } from "./tolvane-io.js";

// A Web Worker's global scope: the DOM's types know only a page's.
const scope = /** @type {any} */ (globalThis);

// A worker that cannot be loaded fails with an event that names nothing: where this worker is
// the package's own file, not a bundler's, the threads' script is beside it, and the server says
// what became of it.
/** @param {Event} e */
async function threadFailure(e) {
    if (e instanceof ErrorEvent && e.message) return e.message;
    const here = new URL(scope.location.href);
    if (!/\/tolvane-worker\.js$/.test(here.pathname)) return "it could not be loaded";
    return loadFailure(new URL("./tolvane-thread.js", here), "it could not be loaded");
}

serve({
    post: (m) => scope.postMessage(m),
    listen: (handler) => {
        scope.onmessage = (/** @type {MessageEvent} */ e) => handler(e.data);
    },
    engine: TolvaneEngine,
    threads: {
        engine: new URL("./tolvane-engine-threads.js", import.meta.url),
        worker: (failed) => {
            const worker = new Worker(new URL("./tolvane-thread.js", import.meta.url), {
                type: "module",
            });
            // The engine's own handler would throw the event out of this worker, ahead of the
            // address that failed: the module hears of it from here alone.
            worker.addEventListener("error", (e) => {
                e.preventDefault();
                e.stopImmediatePropagation();
                threadFailure(e).then(failed);
            });
            return worker;
        },
    },
});
