// What the module's tests share: the build to test (TOLVANE_WASM_DIR, by default build-wasm/ of
// this tree, and TOLVANE_THREADS), and a conversation with an engine that waits for lines with a
// time-out.
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const buildDir = process.env.TOLVANE_WASM_DIR || path.join(here, "..", "..", "build-wasm");
export const moduleUrl = pathToFileURL(path.join(buildDir, "tolvane-node.js")).href;
// The build that the tests take where memory is shared: the one with threads, or, with
// TOLVANE_THREADS=0, the one without (make wasm-test runs the tests on both).
export const threaded = process.env.TOLVANE_THREADS !== "0";
export const build = threaded ? {} : { threads: false };
const { default: start } = await import(moduleUrl);
/** The module's Tolvane(), for the build under test. @param {object} [options] */
export const Tolvane = (options = {}) => start({ ...build, ...options });

// Long enough for a slow machine, short enough that a hang fails the test rather than the run.
export const WAIT_MS = 20000;
// The answer to "go": the move, and the reply the engine expects when it names one.
export const BESTMOVE = /bestmove (\S+)(?: ponder (\S+))?/;

// An engine whose lines are kept: expect() waits for the next line matching a pattern and returns
// its match with the lines before it.
export async function conversation(options) {
    const engine = await Tolvane(options);
    const lines = [];
    let waiter = null;
    engine.listen((line) => {
        lines.push({ line, at: performance.now() });
        if (waiter) waiter();
    });
    const c = {
        engine,
        lines,
        read: 0,
        async expect(pattern, ms = WAIT_MS) {
            const deadline = performance.now() + ms;
            const before = [];
            for (;;) {
                while (c.read < lines.length) {
                    const { line, at } = lines[c.read++];
                    const m = line.match(pattern);
                    if (m && m[0] === line) return { match: m, before, at };
                    before.push(line);
                }
                const left = deadline - performance.now();
                if (left <= 0)
                    throw new Error(
                        `no line matching ${pattern} within ${ms} ms; got ` +
                            JSON.stringify(before.slice(-5)),
                    );
                await new Promise((/** @type {(value?: unknown) => void} */ resolve) => {
                    const timer = setTimeout(resolve, left);
                    waiter = () => {
                        clearTimeout(timer);
                        resolve();
                    };
                });
                waiter = null;
            }
        },
        send(...commands) {
            for (const command of commands) engine.send(command);
        },
        // A word that is no command: its complaint comes after everything sent before it.
        async fence() {
            const token = `fence-${c.read}-${lines.length}`;
            engine.send(token);
            const complaint = new RegExp(`loop_step\\(\\): unknown command "${token}"`);
            return (await c.expect(complaint)).before;
        },
    };
    return c;
}
