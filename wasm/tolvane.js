// Tolvane as a JavaScript module in a page: starts the engine in a module Web Worker and speaks
// UCI with it by lines (the API: tolvane.d.ts). A bundler finds the worker in the new Worker(new
// URL(…, import.meta.url)) below and bundles it with the engine; Node.js takes tolvane-node.js
// instead, by the package's "exports". What both share is tolvane-link.js.
//
//   import Tolvane from "./tolvane.js";
//   const engine = await Tolvane();
//   engine.listen((line) => console.log(line));
//   engine.send("position startpos");
//   engine.send("go movetime 1000");
import { connect, engineOf, text } from "./tolvane-link.js";

// This module's address, for the files beside it, and the worker's file, for naming it when it
// fails. A bundler reads new URL("./file.js", import.meta.url) as a file to copy as it is: only
// the worker's start below is written so.
const HERE = import.meta.url;
const WORKER_FILE = "./tolvane-worker.js";

// A module worker that cannot be loaded fails with an event that names nothing: ask the server
// for each file the worker needs, beside it, and name the first that it does not give. Only
// where the worker is a file of the package's own (not a bundler's, whose names are its own).
/** @param {string | URL | undefined} workerUrl */
async function whatFailed(workerUrl) {
    const worker = new URL(workerUrl || WORKER_FILE, workerUrl ? location.href : HERE);
    const ours = workerUrl || /\/tolvane\.js$/.test(new URL(HERE).pathname);
    if (!ours || !/^https?:$/.test(worker.protocol)) return "it could not be loaded";
    for (const url of [
        worker,
        new URL("./tolvane-io.js", worker),
        new URL("./tolvane-engine.js", worker),
    ]) {
        try {
            const reply = await fetch(url, { method: "HEAD", cache: "no-store" });
            if (!reply.ok) return `${url} could not be loaded (HTTP ${reply.status})`;
        } catch (e) {
            return `${url} could not be loaded (${text(e)})`;
        }
    }
    return `it could not be loaded from ${worker}`;
}

/**
 * @param {string | URL | undefined} workerUrl
 * @param {import("./tolvane-link.js").Events} events
 */
function startWorker(workerUrl, events) {
    if (typeof Worker !== "function") throw new Error("this browser has no Web Workers");
    const worker = workerUrl
        ? new Worker(workerUrl, { type: "module" })
        : new Worker(new URL("./tolvane-worker.js", import.meta.url), { type: "module" });
    worker.onmessage = (e) => events.message(e.data);
    worker.onerror = (e) => {
        e.preventDefault();
        const failed = (/** @type {string} */ what) =>
            events.failed(`the engine's worker failed: ${what}`);
        if (e.message) failed(e.message);
        else whatFailed(workerUrl).then(failed);
    };
    return {
        post: (/** @type {object} */ m, /** @type {Transferable[]} */ transfer = []) =>
            worker.postMessage(m, transfer),
        terminate: () => worker.terminate(),
    };
}

// Node.js, which has no Web Workers, takes tolvane-node.js by the package's "exports"; this
// module, loaded by its path, hands over to it. The address is made at run time and the import
// marked, so that no bundler takes the Node.js entry into a page's bundle.
const NODE_ENTRY = "./tolvane-node.js";
const inNode = () => {
    const { process } = /** @type {any} */ (globalThis);
    return typeof Worker !== "function" && typeof process?.versions?.node === "string";
};

/** @param {import("./tolvane.d.ts").TolvaneOptions} options */
export default async function Tolvane(options = {}) {
    if (inNode()) {
        const entry = new URL(NODE_ENTRY, HERE).href;
        const { default: start } = await import(/* webpackIgnore: true */ /* @vite-ignore */ entry);
        return start(options);
    }
    // Memory can be shared with the worker only in a page that is cross-origin isolated.
    const canShare =
        typeof SharedArrayBuffer === "function" &&
        typeof Atomics === "object" &&
        globalThis.crossOriginIsolated === true;
    const link = await connect((events) => startWorker(options.workerUrl, events), {
        canShare,
        shared: options.shared,
        threads: options.threads,
    });
    return engineOf(link);
}
