// The module's side of the engine's worker, shared by the two entries: tolvane.js (a page, and
// the bundlers) and tolvane-node.js (Node.js), which each start the worker of their environment.
// It carries the input, through a ring in shared memory where memory can be shared and by
// message elsewhere, takes the worker's reports, and hands out the engine as the API describes
// (tolvane.d.ts). The worker's side is tolvane-io.js.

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

// What went wrong, said in words: an error's message, or the thing itself.
/** @param {unknown} e */
export const text = (e) =>
    e && typeof e === "object" && "message" in e ? String(e.message) : String(e);

/**
 * How the engine ended: "quit" when the program ended by itself (the module's engine ends only on
 * "quit"), with its exit status; "terminate" when terminate() ended it; "crash" when the engine
 * or its worker failed, with what failed.
 * @typedef {{ reason: "quit", status: number } | { reason: "terminate" } |
 *   { reason: "crash", message: string }} End
 */

/**
 * What an entry's open() gives the link: a handle on the worker it started, whose messages and
 * failures it reports to the events it was given (gone: the worker ended, where the environment
 * says so).
 * @typedef {{ message: (m: any) => void, failed: (text: string) => void, gone: () => void }} Events
 * @typedef {{ post: (message: object, transfer?: Transferable[]) => void, terminate: () => void }}
 *   WorkerHandle
 */

/**
 * Starts the worker and waits for the engine to run. options.canShare: whether a
 * SharedArrayBuffer can go to the worker here; options.shared: false sends the input by message
 * all the same; options.threads: false runs the build without threads even where memory is
 * shared (where it is not, that build is the only one); options.args: the engine's command line;
 * options.raw: the worker writes the engine's output itself, byte for byte, to the process's
 * standard output (the UCI launcher). Resolves with the link: shared, threads (the most threads
 * the engine can run: 1 without threads), write(bytes, own), end() (of the input), stop(end),
 * ended (the End once there is one) and its handlers, which the user sets: onLine(line),
 * onEnd(end), and onDrain(), called when a write() that returned false has gone into the ring.
 * @param {(events: Events) => WorkerHandle} open
 * @param {{ canShare: boolean, shared?: boolean, threads?: boolean, args?: string[],
 *   raw?: boolean }} options
 */
export function connect(open, options) {
    if (typeof WebAssembly !== "object")
        return Promise.reject(
            new Error("Tolvane cannot start: this JavaScript environment has no WebAssembly"),
        );
    const shared = options.shared !== false && options.canShare;
    const ring = shared ? new RingWriter(RING_BYTES, () => link.onDrain && link.onDrain()) : null;
    /** @type {WorkerHandle | null} */
    let worker = null;
    const link = {
        shared,
        threads: 1,
        /** @type {End | null} */
        ended: null,
        /** @type {((line: string) => void) | null} */
        onLine: null,
        /** @type {((end: End) => void) | null} */
        onEnd: null,
        /** @type {(() => void) | null} */
        onDrain: null,
        /**
         * true when everything written so far has gone to the engine. own: the bytes are a
         * buffer of their own, which the message may take with it.
         * @param {Uint8Array} bytes @param {boolean} [own]
         */
        write(bytes, own = false) {
            if (link.ended || !worker) return true;
            if (ring) return ring.write(bytes);
            // A message carries the whole buffer of the bytes it is given: a view of a larger
            // one goes as a copy.
            const whole =
                own && bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;
            const message = whole ? bytes : bytes.slice();
            worker.post({ input: message }, [message.buffer]);
            return true;
        },
        end() {
            if (link.ended || !worker) return;
            if (ring) ring.end();
            else worker.post({ end: true });
        },
        // The end of the engine, whatever brought it: the worker goes with it, and it is told once.
        /** @param {End} end */
        stop(end) {
            if (link.ended) return;
            link.ended = end;
            if (ring) ring.stop();
            if (worker) worker.terminate();
            if (link.onEnd) link.onEnd(end);
        },
    };

    return new Promise((resolve, reject) => {
        let ready = false;
        /** @param {string} message */
        const fail = (message) => {
            if (link.ended) return;
            link.stop({ reason: "crash", message });
            if (!ready) reject(new Error(message));
            else if (typeof console === "object") console.error(`Tolvane: ${message}`);
        };
        /** @type {Events} */
        const events = {
            message(m) {
                if (link.ended) return;
                if (m.line !== undefined) {
                    if (link.onLine) link.onLine(m.line);
                } else if (m.ready) {
                    ready = true;
                    link.threads = m.threads || 1;
                    resolve(link);
                } else if (m.exit !== undefined) {
                    // The program has ended: the worker goes too, so that it holds nothing open.
                    link.stop({ reason: "quit", status: m.exit });
                } else if (m.error) {
                    fail(m.error);
                } else if (m.stderr !== undefined && typeof console === "object") {
                    console.error(m.stderr);
                }
            },
            failed: fail,
            gone() {
                fail(
                    ready
                        ? "the engine's worker ended"
                        : "the engine's worker ended before the engine started",
                );
            },
        };
        try {
            worker = open(events);
        } catch (e) {
            reject(new Error(`Tolvane cannot start its worker: ${text(e)}`, { cause: e }));
            return;
        }
        worker.post({
            start: {
                ring: ring ? { buffer: ring.buffer, layout: RING_LAYOUT } : null,
                threads: shared && options.threads !== false,
                args: options.args || [],
                raw: !!options.raw,
            },
        });
    });
}

/** @param {unknown} value */
function describe(value) {
    if (value === null) return "null";
    if (Array.isArray(value)) return "an array";
    if (typeof value === "object" || typeof value === "function") return `an ${typeof value}`;
    return `${typeof value} ${String(value)}`;
}

// A listener's throw is the page's bug, not the engine's: it is reported where the environment
// reports uncaught errors (a page's console and error event), and the other listeners still get
// the line.
/** @param {unknown} error */
function reportListenerError(error) {
    const scope = /** @type {any} */ (globalThis);
    if (typeof scope.reportError === "function") scope.reportError(error);
    else if (typeof console === "object") console.error("Tolvane: a listener threw:", error);
}

/**
 * The engine as the API hands it out (see tolvane.d.ts), on a link that connect() made.
 * @param {Awaited<ReturnType<typeof connect>>} link
 */
export function engineOf(link) {
    /** @type {((line: string) => void)[]} */
    const listeners = [];
    // Lines that came before the first listener: the banner, at least.
    /** @type {string[]} */
    let early = [];
    let first = true;
    /** @param {(line: string) => void} listener @param {string} line */
    const call = (listener, line) => {
        try {
            listener(line);
        } catch (e) {
            reportListenerError(e);
        }
    };
    /** @type {Promise<End>} */
    const exited = new Promise((resolve) => {
        link.onEnd = resolve;
    });
    const encoder = new TextEncoder();
    link.onLine = (line) => {
        // The banner opens with an empty line, which sets it off on a terminal: nobody here
        // wants it.
        if (first) {
            first = false;
            if (line === "") return;
        }
        if (!listeners.length) early.push(line);
        else for (const listener of listeners.slice()) call(listener, line);
    };
    return {
        isolated: link.shared,
        threads: link.threads,
        exited,
        /** @param {(line: string) => void} listener */
        listen(listener) {
            if (typeof listener !== "function")
                throw new TypeError("Tolvane: listen() takes a function of one line");
            listeners.push(listener);
            const lines = early;
            early = [];
            for (const line of lines) call(listener, line);
            return () => {
                const i = listeners.indexOf(listener);
                if (i >= 0) listeners.splice(i, 1);
            };
        },
        /** @param {string} line */
        send(line) {
            if (typeof line !== "string")
                throw new TypeError(`Tolvane: send() takes a string, not ${describe(line)}`);
            if (link.ended)
                throw new Error(
                    `Tolvane: the engine has ended (${link.ended.reason}); there is nothing to ` +
                        "send() to",
                );
            // One command a call: a line break inside would start a second command, from text
            // that the caller may have taken for a single value (a FEN, an option).
            if (/[\r\n]/.test(line))
                throw new Error("Tolvane: send() takes one line, without a line break");
            if (line.includes("\0")) throw new Error("Tolvane: send() takes no NUL character");
            // An empty line ends the engine, as "quit" does.
            if (/^[ \t]*$/.test(line))
                throw new Error(
                    "Tolvane: send() takes no empty or blank line, which would end the engine " +
                        '(send "quit", or call terminate(), for that)',
                );
            link.write(encoder.encode(`${line}\n`), true);
        },
        terminate() {
            link.stop({ reason: "terminate" });
        },
    };
}
