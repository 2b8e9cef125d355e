// The engine's side of its worker, whichever started it: tolvane-worker.js in a page,
// tolvane-worker-node.js under Node.js, which each hand serve() the way to their parent. It runs
// the engine and connects its standard input and output: the input from a ring in shared memory,
// which the engine waits on and looks into during a search, or, where memory cannot be shared,
// from messages, which the engine sleeps for (Asyncify) and looks for during a search too. The
// module's side of both is tolvane-link.js.
import TolvaneEngine from "./tolvane-engine.js";

// Input from the shared ring, read by the layout that tolvane-link.js sends with it. read() blocks
// (Atomics.wait is allowed in a worker) until bytes come or the other side has closed the ring;
// readable() only looks. Both answer at once, through the callback the engine's back end gives.
function ringInput({ buffer, layout }) {
    const { SEQ, WRITE, READ, CLOSED, HEADER } = layout;
    const ctrl = new Int32Array(buffer, 0, HEADER / 4);
    const data = new Uint8Array(buffer, HEADER);
    const mask = data.length - 1;
    return {
        read(size, done) {
            for (;;) {
                const seq = Atomics.load(ctrl, SEQ);
                const r = Atomics.load(ctrl, READ);
                const waiting = (Atomics.load(ctrl, WRITE) - r) | 0;
                if (waiting > 0) {
                    // Up to the ring's end: the next read takes the rest from its start.
                    const at = r & mask,
                        n = Math.min(waiting, size, data.length - at);
                    done(data.subarray(at, at + n));
                    Atomics.store(ctrl, READ, (r + n) | 0);
                    return;
                }
                if (Atomics.load(ctrl, CLOSED)) return done(data.subarray(0, 0));
                Atomics.wait(ctrl, SEQ, seq);
            }
        },
        readable(done) {
            done(
                Atomics.load(ctrl, WRITE) !== Atomics.load(ctrl, READ) ||
                    Atomics.load(ctrl, CLOSED) !== 0,
            );
        },
    };
}

// How much search time passes between two turns of the worker's event loop on the message path:
// the longest that "stop" waits for the search to see it, against the cost of a turn (the
// search's stack saved and restored, a round through the event loop).
const TURN_MS = 4;

// A turn of the event loop with no delay: messages that came meanwhile are taken first. A
// browser's timers would wait 4 ms from the fifth one on; a message on a channel of one's own
// does not, and Node.js has setImmediate for it.
const turn =
    typeof setImmediate === "function"
        ? (/** @type {() => void} */ then) => setImmediate(then)
        : (() => {
              const channel = new MessageChannel();
              /** @type {(() => void)[]} */
              const waiting = [];
              channel.port1.onmessage = () => /** @type {() => void} */ (waiting.shift())();
              return (/** @type {() => void} */ then) => {
                  waiting.push(then);
                  channel.port2.postMessage(null);
              };
          })();

// Input from messages. A worker busy with the engine takes no messages, so the engine sleeps
// (its stack put aside by Asyncify) whenever it waits for them: read() answers when a message
// comes, and readable(), which the search's poll calls, takes a turn of the event loop once every
// TURN_MS of search time, so that "stop" and "isready" reach a running search.
function messageInput() {
    /** @type {Uint8Array[]} */
    const chunks = [];
    let ended = false;
    /** @type {(() => void) | null} the read that waits for a message */
    let waiting = null;
    let lastTurn = performance.now();
    const input = {
        read(size, done) {
            if (!chunks.length && !ended) {
                waiting = () => input.read(size, done);
                return;
            }
            const chunk = chunks.length ? chunks[0] : new Uint8Array(0),
                n = Math.min(size, chunk.length);
            if (n < chunk.length) chunks[0] = chunk.subarray(n);
            else chunks.shift();
            done(chunk.subarray(0, n));
        },
        readable(done) {
            if (chunks.length || ended) return done(true);
            if (performance.now() - lastTurn < TURN_MS) return done(false);
            turn(() => {
                lastTurn = performance.now();
                done(chunks.length > 0 || ended);
            });
        },
        take(message) {
            if (message.input) chunks.push(message.input);
            if (message.end) ended = true;
            const read = waiting;
            waiting = null;
            if (read) read();
        },
    };
    return input;
}

// Output, one line at a time: as bytes through write (the Node.js launcher, which must pass on
// every byte as the engine wrote it), or as text in a message.
/** @param {((bytes: Uint8Array) => void) | null} write @param {(text: string) => void} post */
function lineOutput(write, post) {
    let line = new Uint8Array(256),
        length = 0;
    const decoder = new TextDecoder();
    const flush = () => {
        if (!length) return;
        if (write) write(line.subarray(0, length));
        else {
            const end = line[length - 1] === 10 ? length - 1 : length;
            post(decoder.decode(line.subarray(0, end)));
        }
        length = 0;
    };
    return {
        /** @param {number} b */
        byte(b) {
            if (length === line.length) {
                const longer = new Uint8Array(line.length * 2);
                longer.set(line);
                line = longer;
            }
            line[length++] = b;
            if (b === 10) flush();
        },
        flush,
    };
}

// The C command line, as callMain writes it for the ring path: the program's name, the arguments
// and a null pointer, in memory that the program keeps until its end.
function commandLine(engine, args) {
    const encoder = new TextEncoder();
    const words = ["./this.program", ...args].map((word) => encoder.encode(`${word}\0`));
    const argv = engine._malloc(4 * (words.length + 1));
    words.forEach((bytes, i) => {
        const at = engine._malloc(bytes.length);
        engine.HEAPU8.set(bytes, at);
        engine.HEAPU32[(argv >>> 2) + i] = at;
    });
    engine.HEAPU32[(argv >>> 2) + words.length] = 0;
    return [words.length, argv];
}

/** @param {unknown} e */
const text = (e) => (e && typeof e === "object" && "message" in e ? String(e.message) : String(e));

/**
 * The worker's side of the link, given the way to its parent: post() sends a message, listen()
 * sets the one handler of the messages that come, and write, where it is given (Node.js), takes
 * the engine's output byte for byte when the start asks for it raw (fd 1 or 2).
 * @param {{
 *   post: (message: object) => void,
 *   listen: (handler: (message: any) => void) => void,
 *   write?: (fd: number, bytes: Uint8Array) => void,
 * }} parent
 */
export function serve({ post, listen, write }) {
    // First the start, then, on the message path, the engine's input.
    /** @type {(message: any) => void} */
    let receive = (m) => {
        if (m.start) start(m.start);
    };
    listen((m) => receive(m));

    /** @param {{ ring: any, args?: string[], raw?: boolean }} settings */
    async function start({ ring, args = [], raw = false }) {
        const input = ring ? ringInput(ring) : messageInput();
        // The ring carries the input; on the message path every later message is input.
        receive = ring ? () => {} : (m) => /** @type {any} */ (input).take(m);
        const direct = raw && write ? write : null;
        const output = lineOutput(direct && ((bytes) => direct(1, bytes)), (line) =>
            post({ line }),
        );
        const errors = lineOutput(direct && ((bytes) => direct(2, bytes)), (line) =>
            post({ stderr: line }),
        );
        // The end of the program, however it came (main returned, exit, or an abort after an
        // exit): reported once, after the last output.
        let finished = false;
        /** @param {number} status */
        const finish = (status) => {
            if (finished) return;
            finished = true;
            try {
                output.flush();
                errors.flush();
            } catch {
                // Nobody reads the output any more, which is how the engine may have come to end.
            }
            post({ exit: status });
        };
        let engine;
        try {
            engine = await TolvaneEngine({
                tolvaneInput: input,
                noInitialRun: true,
                stdout: output.byte,
                stderr: errors.byte,
                print: () => {},
                printErr: () => {},
                onAbort: (what) => post({ error: `the engine stopped: ${text(what)}` }),
                onExit: finish,
            });
        } catch (e) {
            post({ error: `the engine could not start: ${text(e)}` });
            return;
        }
        post({ ready: true });
        try {
            if (ring) {
                // The engine runs to its end here, and the worker takes no messages meanwhile;
                // its end comes through onExit.
                engine.callMain(args);
            } else {
                // The engine sleeps whenever it waits for input; the promise ends with the
                // program.
                const [argc, argv] = commandLine(engine, args);
                const status = await engine.ccall(
                    "main",
                    "number",
                    ["number", "number"],
                    [argc, argv],
                    { async: true },
                );
                finish(status);
            }
        } catch (e) {
            // A trap (a bug): what the engine was at is lost, and the module hears why.
            if (!finished) post({ error: `the engine crashed: ${text(e)}` });
        }
    }
}
