// The engine's side of its worker, whichever started it: tolvane-worker.js in a page,
// tolvane-worker-node.js under Node.js, which each hand serve() the way to their parent, the
// engine and where the build with threads is. It runs the engine and connects its standard input
// and output: the input from a ring in shared memory, which the engine waits on and looks into
// during a search, or, where memory cannot be shared, from messages, which the engine sleeps for
// (Asyncify) and looks for during a search too. The module's side of both is tolvane-link.js.
// And the side of the workers that the build with threads runs its helpers in (serveThread).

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
 * @typedef {typeof import("./tolvane-engine.js").default} EngineFactory
 * What a worker of the build with threads must have, as the engine uses it: a Web Worker's
 * postMessage, terminate and onmessage (which the engine sets, and which is called with an
 * object that has the message as data).
 * @typedef {{ postMessage(message: any, transfer?: any): void, terminate(): void, onmessage: any }}
 *   ThreadWorker
 * The build with threads, as an entry gives it: the engine's address, and the start of a worker
 * for one of its threads, which calls failed(what) if the worker fails.
 * @typedef {{ engine: URL, worker: (failed: (what: string) => void) => ThreadWorker }} Threads
 */

// Why a file could not be loaded, with its address: the server's answer when it has one.
/** @param {URL} url @param {unknown} e */
export async function loadFailure(url, e) {
    if (/^https?:$/.test(url.protocol))
        try {
            const reply = await fetch(url, { method: "HEAD", cache: "no-store" });
            if (!reply.ok) return `${url} could not be loaded (HTTP ${reply.status})`;
        } catch {
            // No answer at all: what the import said is all there is.
        }
    return `${url} could not be loaded (${text(e)})`;
}

/**
 * The worker's side of the link, given the way to its parent: post() sends a message, listen()
 * sets the one handler of the messages that come, and write, where it is given (Node.js), takes
 * the engine's output byte for byte when the start asks for it raw (fd 1 or 2). engine: the
 * factory of the build without threads; threads: the build with them, where the entry has it.
 * @param {{
 *   post: (message: object) => void,
 *   listen: (handler: (message: any) => void) => void,
 *   write?: (fd: number, bytes: Uint8Array) => void,
 *   engine: EngineFactory,
 *   threads?: Threads,
 * }} parent
 */
export function serve({ post, listen, write, engine: unthreaded, threads }) {
    // First the start, then, on the message path, the engine's input.
    /** @type {(message: any) => void} */
    let receive = (m) => {
        if (m.start) start(m.start);
    };
    listen((m) => receive(m));

    /** @param {{ ring: any, args?: string[], raw?: boolean, threads?: boolean }} settings */
    async function start({ ring, args = [], raw = false, threads: wanted = false }) {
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
        /** @type {any} */
        const settings = {
            tolvaneInput: input,
            noInitialRun: true,
            stdout: output.byte,
            stderr: errors.byte,
            print: () => {},
            printErr: () => {},
            onAbort: (/** @type {unknown} */ what) =>
                post({ error: `the engine stopped: ${text(what)}` }),
            onExit: finish,
        };
        // The build with threads reads only the ring: it has no Asyncify to sleep for messages.
        // Its file is loaded by its address, not bundled, since each of its workers loads it too;
        // they are all made before it starts, and their count is the most threads it can run.
        let factory = unthreaded,
            workers = 0;
        if (ring && wanted && threads) {
            try {
                const url = threads.engine.href;
                ({ default: factory } = await import(
                    /* webpackIgnore: true */ /* @vite-ignore */ url
                ));
            } catch (e) {
                post({
                    error: `the engine could not start: ${await loadFailure(threads.engine, e)}`,
                });
                return;
            }
            settings.mainScriptUrlOrBlob = threads.engine.href;
            settings.tolvaneThreadWorker = () => {
                workers++;
                return threads.worker((what) =>
                    post({ error: `a worker of the engine's threads failed: ${what}` }),
                );
            };
        }
        let engine;
        try {
            engine = await factory(settings);
        } catch (e) {
            post({ error: `the engine could not start: ${text(e)}` });
            return;
        }
        post({ ready: true, threads: workers + 1 });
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

/**
 * The side of a worker that one of the threaded build's helpers runs in (tolvane-thread.js in a
 * page, tolvane-thread-node.js under Node.js), given the way to set the one handler of the
 * messages that come; the engine answers with the environment's postMessage, as in a Web Worker.
 * It does what Emscripten's own worker script does for an engine made as ours is (MODULARIZE,
 * EXPORT_ES6, Emscripten 3.1.6), with the engine's address from its "load" rather than a file
 * beside it: "load" brings the compiled engine and its shared memory, and the engine, loaded here
 * too, says "loaded" once it is ready; each "run" then runs one thread to its end, after which the
 * worker waits for the next.
 * @param {(handler: (data: any) => void) => void} listen
 */
export function serveThread(listen) {
    /** @type {any} the engine's Module, which its factory fills in */
    const Module = {
        // Instantiated at once, from the module that the engine's thread compiled.
        instantiateWasm(/** @type {any} */ imports, /** @type {any} */ receive) {
            const instance = new WebAssembly.Instance(Module.wasmModule, imports);
            receive(instance);
            Module.wasmModule = null;
            return instance.exports;
        },
    };
    const running = () => Module._pthread_self && Module._pthread_self();

    /** @param {any} data */
    function run(data) {
        // One clock for every thread: the engine's thread's.
        Module.__performance_now_clock_drift = performance.now() - data.time;
        Module.__emscripten_thread_init(data.threadInfoStruct, 0, 0, 1);
        Module.establishStackSpace();
        Module.PThread.receiveObjectTransfer(data);
        Module.PThread.threadInit();
        try {
            const result = Module.invokeEntryPoint(data.start_routine, data.arg);
            if (Module.keepRuntimeAlive()) Module.PThread.setExitStatus(result);
            else Module.__emscripten_thread_exit(result);
        } catch (e) {
            if (e === "unwind") return;
            if (!(e instanceof Module.ExitStatus)) throw e;
            if (!Module.keepRuntimeAlive()) Module.__emscripten_thread_exit(e.status);
        }
    }

    listen((data) => {
        try {
            if (data.cmd === "load") {
                Module.wasmModule = data.wasmModule;
                Module.wasmMemory = data.wasmMemory;
                Module.buffer = data.wasmMemory.buffer;
                Module.ENVIRONMENT_IS_PTHREAD = true;
                import(/* webpackIgnore: true */ /* @vite-ignore */ data.urlOrBlob)
                    .then(({ default: factory }) => factory(Module))
                    .catch((e) =>
                        // Thrown out of the worker, so that the engine's thread hears it.
                        setTimeout(() => {
                            throw e;
                        }),
                    );
            } else if (data.cmd === "run") run(data);
            else if (data.cmd === "cancel") {
                if (running()) Module.__emscripten_thread_exit(-1);
            } else if (data.cmd === "processThreadQueue") {
                if (running()) Module._emscripten_current_thread_process_queued_calls();
            } else if (data.cmd === "processProxyingQueue") {
                if (running()) Module._emscripten_proxy_execute_queue(data.queue);
            }
        } catch (e) {
            // A thread that trapped: the engine marks it, and the worker fails with it.
            if (Module.__emscripten_thread_crashed) Module.__emscripten_thread_crashed();
            throw e;
        }
    });
}
