// A worker that one of the engine's threads runs in, in a page: a module Web Worker, which the
// engine's worker starts for the build with threads (tolvane-worker.js) before the engine runs.
// Its work is tolvane-io.js's serveThread; the engine answers with the worker's postMessage.
import { serveThread } from "./tolvane-io.js";

const scope = /** @type {any} */ (globalThis);
serveThread((handler) => {
    scope.onmessage = (/** @type {MessageEvent} */ e) => handler(e.data);
});
