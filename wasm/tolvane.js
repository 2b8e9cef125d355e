// Tolvane as a JavaScript module: starts the engine in a worker (a Web Worker in a page, a
// worker thread under Node.js) and speaks UCI with it by lines. The worker's side is
// tolvane-worker.js; the engine itself is tolvane-engine.js.
//
//   import Tolvane from "./tolvane.js";
//   const engine = await Tolvane();
//   engine.listen((line) => console.log(line));
//   engine.send("position startpos");
//   engine.send("go movetime 1000");
//
// Where memory can be shared (Node.js, or a page served cross-origin isolated), the lines go
// through a ring in shared memory that the engine reads during a search too, so "stop" and
// "isready" reach a running search. Elsewhere they go by message and are read between searches.

// The ring: a header of 32-bit words, then the bytes, a power of two of them, since positions in
// the ring are taken modulo its size. WRITE and READ are where each side has come to (they only
// go up, wrapping at 2^32); CLOSED is 1 once the writer has ended; SEQ goes up with every write
// and at the end, so that a reader waiting on it cannot miss either. The worker reads the ring
// by this layout, which it gets with the ring.
const RING_BYTES = 1 << 20;
const RING_LAYOUT = Object.freeze({ SEQ: 0, WRITE: 1, READ: 2, CLOSED: 3, HEADER: 16 });
const { SEQ, WRITE, READ, CLOSED, HEADER } = RING_LAYOUT;
// How often a writer that found the ring full looks again, in milliseconds.
const RETRY_MS = 2;

const inNode =
    typeof process === "object" &&
    typeof process.versions === "object" &&
    typeof process.versions.node === "string" &&
    typeof window === "undefined";

// Whether a SharedArrayBuffer can be handed to a worker here: in a page only when it is
// cross-origin isolated; Node.js always can.
function canShare() {
    if (typeof SharedArrayBuffer !== "function" || typeof Atomics !== "object") return false;
    return inNode || globalThis.crossOriginIsolated === true;
}

// The writing side of the ring. write() takes what fits and keeps the rest in order until the
// engine has read enough to make room, then calls drained(); end() closes the ring once
// everything is in.
class RingWriter {
    constructor(bytes, drained) {
        this.buffer = new SharedArrayBuffer(HEADER + bytes);
        this.ctrl = new Int32Array(this.buffer, 0, HEADER / 4);
        this.data = new Uint8Array(this.buffer, HEADER);
        this.pending = [];
        this.ending = false;
        this.timer = null;
        this.drained = drained;
    }

    write(bytes) {
        this.pending.push(bytes);
        return this.pump();
    }

    end() {
        this.ending = true;
        this.pump();
    }

    // true when everything written so far is in the ring.
    pump() {
        const { ctrl, data } = this;
        while (this.pending.length) {
            const bytes = this.pending[0];
            const w = ctrl[WRITE],
                r = Atomics.load(ctrl, READ);
            const n = Math.min(data.length - ((w - r) | 0), bytes.length);
            if (n > 0) {
                const at = w & (data.length - 1),
                    first = Math.min(n, data.length - at);
                data.set(bytes.subarray(0, first), at);
                if (n > first) data.set(bytes.subarray(first, n), 0);
                Atomics.store(ctrl, WRITE, (w + n) | 0);
                this.signal();
            }
            if (n < bytes.length) {
                this.pending[0] = bytes.subarray(n);
                if (this.timer === null)
                    this.timer = setTimeout(() => {
                        this.timer = null;
                        if (this.pump()) this.drained();
                    }, RETRY_MS);
                return false;
            }
            this.pending.shift();
        }
        if (this.ending && !Atomics.load(ctrl, CLOSED)) {
            Atomics.store(ctrl, CLOSED, 1);
            this.signal();
        }
        return true;
    }

    signal() {
        Atomics.add(this.ctrl, SEQ, 1);
        Atomics.notify(this.ctrl, SEQ);
    }

    stop() {
        if (this.timer !== null) clearTimeout(this.timer);
        this.timer = null;
        this.pending = [];
    }
}

// Starts the worker and waits for the engine to run. options.shared: false sends the input by
// message even where memory could be shared (for tests of that path); options.args: the
// engine's command line; options.raw: the worker writes the engine's output itself, byte for
// byte, to the process's standard output (Node.js only: the UCI launcher). Resolves with the
// connection: { worker, shared, write(bytes), end(), sendLine(line), stop() } and its three
// handlers, which the user sets: onLine(line), onExit(status), and onDrain(), called when a
// write() that returned false has gone into the ring.
/**
 * @param {{ shared?: boolean, workerUrl?: string | URL, args?: string[], raw?: boolean }} options
 */
async function connect(options = {}) {
    if (typeof WebAssembly !== "object")
        throw new Error("Tolvane cannot start: this JavaScript environment has no WebAssembly");
    /** @type {any} a worker thread under Node.js, a Web Worker in a page */
    let worker;
    const url = options.workerUrl || new URL("./tolvane-worker.js", import.meta.url);
    if (inNode) {
        const { Worker } = await import("node:worker_threads");
        // Not the options that started this process (--eval, --input-type and the like), which
        // are meant for its main script and fail a worker's start.
        worker = new Worker(url, { execArgv: [] });
    } else {
        if (typeof Worker !== "function")
            throw new Error("Tolvane cannot start: this browser has no Web Workers");
        try {
            worker = new Worker(url, { type: "module" });
        } catch (e) {
            throw new Error(`Tolvane cannot start its worker (${url}): ${e.message || e}`, {
                cause: e,
            });
        }
    }
    const shared = options.shared !== false && canShare();
    const ring = shared ? new RingWriter(RING_BYTES, () => link.onDrain && link.onDrain()) : null;
    const encoder = new TextEncoder();
    const link = {
        worker,
        shared,
        /** @type {((line: string) => void) | null} */
        onLine: null,
        /** @type {((status: number) => void) | null} */
        onExit: null,
        /** @type {(() => void) | null} */
        onDrain: null,
        exited: false,
        write(bytes) {
            if (link.exited) return true;
            if (ring) return ring.write(bytes);
            worker.postMessage({ input: bytes });
            return true;
        },
        end() {
            if (ring) ring.end();
            else if (!link.exited) worker.postMessage({ end: true });
        },
        stop() {
            link.exited = true;
            if (ring) ring.stop();
            worker.terminate();
        },
        sendLine(line) {
            link.write(encoder.encode(`${line}\n`));
        },
    };

    return new Promise((resolve, reject) => {
        let ready = false;
        const fail = (message) => {
            if (!ready) {
                link.stop();
                reject(new Error(message));
            } else {
                if (typeof console === "object") console.error(`Tolvane: ${message}`);
                if (!link.exited) {
                    link.exited = true;
                    if (link.onExit) link.onExit(1);
                }
            }
        };
        const receive = (m) => {
            if (m.line !== undefined) {
                if (link.onLine) link.onLine(m.line);
            } else if (m.ready) {
                ready = true;
                resolve(link);
            } else if (m.exit !== undefined) {
                // The program has ended ("quit", or the end of its input): the worker goes too,
                // so that it holds nothing open.
                link.stop();
                if (link.onExit) link.onExit(m.exit);
            } else if (m.error) {
                fail(m.error);
            } else if (m.stderr !== undefined && typeof console === "object") {
                console.error(m.stderr);
            }
        };
        if (inNode) {
            worker.on("message", receive);
            worker.on("error", (e) => fail(`the engine's worker failed: ${e.message || e}`));
            worker.on("exit", () => {
                if (!ready) fail("the engine's worker ended before the engine started");
            });
        } else {
            worker.onmessage = (e) => receive(e.data);
            worker.onerror = (e) => {
                e.preventDefault();
                fail(`the engine's worker failed: ${e.message || "it could not be loaded"}`);
            };
        }
        worker.postMessage({
            start: {
                ring: ring ? { buffer: ring.buffer, layout: RING_LAYOUT } : null,
                args: options.args || [],
                raw: !!options.raw,
            },
        });
    });
}

// The UCI engine under Node.js (tolvane-uci.js): standard input goes to the engine byte for
// byte, the engine writes its own standard output, and its exit status becomes the process's.
// options.shared: false sends the input by message, as where memory cannot be shared.
export async function runUci(args, options = {}) {
    const link = await connect({ args, raw: true, shared: options.shared });
    const stdin = process.stdin;
    link.onDrain = () => stdin.resume();
    link.onExit = (status) => process.exit(status);
    stdin.on("data", (bytes) => {
        // A copy: a message would carry the whole of the buffer that the chunk is part of.
        if (!link.write(new Uint8Array(bytes))) stdin.pause();
    });
    stdin.on("end", () => link.end());
}

export default async function Tolvane(options = {}) {
    const link = await connect({ shared: options.shared, workerUrl: options.workerUrl });
    const listeners = [];
    // Lines that came before the first listener: the banner, at least.
    let early = [];
    link.onLine = (line) => {
        if (!listeners.length) {
            early.push(line);
            return;
        }
        for (const listener of listeners.slice()) listener(line);
    };
    return {
        isolated: link.shared,
        listen(listener) {
            if (typeof listener !== "function")
                throw new TypeError("Tolvane: listen() takes a function of one line");
            listeners.push(listener);
            const lines = early;
            early = [];
            for (const line of lines) listener(line);
            return () => {
                const i = listeners.indexOf(listener);
                if (i >= 0) listeners.splice(i, 1);
            };
        },
        send(line) {
            const text = String(line);
            // One command a call: a line break inside would start a second command, from
            // text that the caller may have taken for a single value (a FEN, an option).
            if (/[\r\n]/.test(text))
                throw new Error("Tolvane: send() takes one line, without a line break");
            link.sendLine(text);
        },
        terminate() {
            link.stop();
        },
    };
}
