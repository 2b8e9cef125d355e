// A stand-in for the engine's worker under Node.js that starts as the engine does and then
// fails as a broken engine would, on the line it is sent (by message: start it with shared:
// false): "trap" throws out of the worker, as a trap does; "abort" reports the engine's abort.
import { parentPort } from "node:worker_threads";

const port = /** @type {import("node:worker_threads").MessagePort} */ (parentPort);
const decoder = new TextDecoder();
port.on("message", (m) => {
    if (m.start) {
        port.postMessage({ ready: true });
        for (const line of ["", "Tolvane 3.4 Zel by Harnick"]) port.postMessage({ line });
    } else if (m.input) {
        const line = decoder.decode(m.input).trim();
        if (line === "trap")
            setTimeout(() => {
                throw new WebAssembly.RuntimeError("unreachable");
            });
        else if (line === "abort") port.postMessage({ error: "the engine stopped: Aborted(OOM)" });
    }
});
