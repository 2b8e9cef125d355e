// The engine's worker in a page: a module Web Worker, which tolvane.js starts (and which a
// bundler finds there and bundles with the engine). Its work is tolvane-io.js's; this file only
// connects it to the page.
import { serve } from "./tolvane-io.js";

// A Web Worker's global scope: the DOM's types know only a page's.
const scope = /** @type {any} */ (globalThis);
serve({
    post: (m) => scope.postMessage(m),
    listen: (handler) => {
        scope.onmessage = (/** @type {MessageEvent} */ e) => handler(e.data);
    },
});
