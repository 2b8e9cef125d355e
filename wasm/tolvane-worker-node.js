// The engine's worker under Node.js: a worker thread, which tolvane-node.js starts. Its work is
// tolvane-io.js's; this file connects it to its parent and gives the launcher (tolvane-uci.js)
// the process's own standard output and error, byte for byte.
import fs from "node:fs";
import { parentPort } from "node:worker_threads";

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
serve({
    post: (m) => port.postMessage(m),
    listen: (handler) => port.on("message", handler),
    write: writeAll,
});
