// A worker that one of the engine's threads runs in, under Node.js: a worker thread, which the
// engine's worker starts for the build with threads (tolvane-worker-node.js). Its work is
// tolvane-io.js's serveThread; the engine answers with postMessage, which a Web Worker has and a
// worker thread gets here.
import { parentPort } from "node:worker_threads";

import { serveThread } from "./tolvane-io.js";

const port = /** @type {import("node:worker_threads").MessagePort} started as a worker */ (
    parentPort
);
Object.assign(globalThis, {
    postMessage: (/** @type {any} */ m, /** @type {any[]} */ transfer) =>
        port.postMessage(m, transfer),
});
serveThread((handler) => port.on("message", handler));
