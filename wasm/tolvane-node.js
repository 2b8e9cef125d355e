// Tolvane as a JavaScript module under Node.js, which the package's "exports" give it in place of
// tolvane.js: the engine in a worker thread (tolvane-worker-node.js), with the same API
// (tolvane.d.ts), and the UCI engine on the process's standard input and output (runUci). What
// both entries share is tolvane-link.js.
import { Worker } from "node:worker_threads";

import { connect, engineOf } from "./tolvane-link.js";

/**
 * @param {string | URL | undefined} workerUrl
 * @param {import("./tolvane-link.js").Events} events
 */
function startWorker(workerUrl, events) {
    // Not the options that started this process (--eval, --input-type and the like), which are
    // meant for its main script and fail a worker's start.
    const worker = new Worker(workerUrl || new URL("./tolvane-worker-node.js", import.meta.url), {
        execArgv: [],
    });
    worker.on("message", events.message);
    worker.on("error", (e) => events.failed(`the engine's worker failed: ${e.message || e}`));
    worker.on("exit", events.gone);
    return {
        post: (/** @type {object} */ m, /** @type {any[]} */ transfer = []) =>
            worker.postMessage(m, transfer),
        terminate: () => void worker.terminate(),
    };
}

/** @param {import("./tolvane.d.ts").TolvaneOptions} options */
export default async function Tolvane(options = {}) {
    const link = await connect((events) => startWorker(options.workerUrl, events), {
        canShare: true,
        shared: options.shared,
        threads: options.threads,
    });
    return engineOf(link);
}

// The UCI engine (tolvane-uci.js): standard input goes to the engine byte for byte, the engine
// writes its own standard output, and its exit status becomes the process's (1 after a crash).
/** @param {string[]} args @param {{ shared?: boolean, threads?: boolean }} options */
export async function runUci(args, options = {}) {
    const link = await connect((events) => startWorker(undefined, events), {
        canShare: true,
        shared: options.shared,
        threads: options.threads,
        args,
        raw: true,
    });
    const stdin = process.stdin;
    link.onDrain = () => stdin.resume();
    link.onEnd = (end) => process.exit(end.reason === "quit" ? end.status : 1);
    stdin.on("data", (bytes) => {
        if (!link.write(bytes)) stdin.pause();
    });
    stdin.on("end", () => link.end());
}
