// The engine's worker under Node.js: a worker thread, which tolvane-node.js starts. Its work is
// tolvane-io.js's; this file connects it to its parent, gives the launcher (tolvane-uci.js) the
// process's own standard output and error, byte for byte, and starts the workers of the build
// with threads as worker threads that look to the engine like Web Workers.
import fs from "node:fs";
import { Worker, parentPort } from "node:worker_threads";

import TolvaneEngine from "./tolvane-engine.js";
import { serve } from "./tolvane-io.js";

// A pipe that its reader has made non-blocking refuses a write when it is full: wait a little
// and go on, as a blocking write would.
const pause = new Int32Array(new SharedArrayBuffer(4));
/** @param {number} fd @param {Uint8Array} bytes */
function writeAll(fd, bytes) {
    while (bytes.length) {
        try {
            bytes = bytes.subarray(fs.writeSync(fd, bytes));
        } catch (e) {
            if (e.code !== "EAGAIN") throw e;
            Atomics.wait(pause, 0, 0, 1);
        }
    }
}

const port = /** @type {import("node:worker_threads").MessagePort} started as a worker */ (
    parentPort
);
// A worker thread for one of the engine's threads, with the parts of a Web Worker that the
// engine uses.
/** @param {(what: string) => void} failed */
function threadWorker(failed) {
    const worker = new Worker(new URL("./tolvane-thread-node.js", import.meta.url), {
        execArgv: [],
    });
    /** @type {import("./tolvane-io.js").ThreadWorker} */
    const handle = {
        onmessage: null,
        postMessage: (m, transfer) => worker.postMessage(m, transfer),
        terminate: () => void worker.terminate(),
    };
    worker.on("message", (data) => handle.onmessage && handle.onmessage({ data }));
    worker.on("error", (e) => failed(e.message || String(e)));
    return handle;
}

serve({
    post: (m) => port.postMessage(m),
    listen: (handler) => port.on("message", handler),
    write: writeAll,
    engine: TolvaneEngine,
    threads: {
        engine: new URL("./tolvane-engine-threads.js", import.meta.url),
        worker: threadWorker,
    },
});
