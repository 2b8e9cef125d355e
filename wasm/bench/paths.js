// What the way the input travels costs, on the WebAssembly engine under Node.js: the ring in
// shared memory against the messages of a page without isolation, where the search's poll gives
// the worker's event loop a turn every few milliseconds.
//
//   node wasm/bench/paths.js [BUILD_DIR] [ROUNDS]     (make wasm-bench)
//
// For each path: the benchmark through the launcher (its standard input left open until the
// benchmark is done, so that the poll has something to wait for), its node total and its speed;
// then, through the module, `stop` to `bestmove` during `go infinite`, ROUNDS times (20 by
// default), with the median and the worst. The runs of the two paths alternate, so that a machine's changing load falls on both.
import { spawn } from "node:child_process";
import path from "node:path";
import { pathToFileURL } from "node:url";

const buildDir = path.resolve(process.argv[2] || "build-wasm");
const rounds = Number(process.argv[3] || 20);
const { default: Tolvane } = await import(
    pathToFileURL(path.join(buildDir, "tolvane-node.js")).href
);

const PATHS = [
    ["ring", "1", {}],
    ["messages", "0", { shared: false }],
];

/** @param {number[]} values */
const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const mid = sorted.length >> 1;
    return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// The launcher's bench on one path: its node total and seconds, as it prints them.
/** @param {string} shared @returns {Promise<{ nodes: number, seconds: number }>} */
function bench(shared) {
    return new Promise((resolve, reject) => {
        const child = spawn(path.join(buildDir, "tolvane"), ["bench"], {
            env: { ...process.env, TOLVANE_SHARED: shared },
            stdio: ["pipe", "pipe", "inherit"],
        });
        let text = "";
        child.stdout.on("data", (chunk) => {
            text += chunk;
            // After the benchmark the engine reads commands: the end of input ends it.
            if (/^nodes = .*\n/m.test(text)) child.stdin.end();
        });
        child.on("error", reject);
        child.on("exit", () => {
            const m = text.match(/^nodes = (\d+)\ttime = ([0-9.]+)$/m);
            if (m) resolve({ nodes: Number(m[1]), seconds: Number(m[2]) });
            else reject(new Error(`no bench total: ${text.slice(-200)}`));
        });
    });
}

// stop to bestmove, in milliseconds, during go infinite, rounds times on one engine.
/** @param {object} options */
async function stopTimes(options) {
    const engine = await Tolvane(options);
    /** @type {((line: string) => void) | null} */
    let waiter = null;
    engine.listen((line) => waiter && waiter(line));
    /** @param {RegExp} pattern @returns {Promise<number>} */
    const wait = (pattern) =>
        new Promise((resolve) => {
            waiter = (line) => {
                if (!pattern.test(line)) return;
                waiter = null;
                resolve(performance.now());
            };
        });
    const times = [];
    for (let i = 0; i < rounds; i++) {
        engine.send("position startpos");
        engine.send("go infinite");
        await wait(/ depth 8 /);
        // Somewhere in the search, not always at the start of an iteration.
        await new Promise((resolve) => setTimeout(resolve, 50 + ((i * 37) % 250)));
        const sent = performance.now();
        engine.send("stop");
        times.push((await wait(/^bestmove /)) - sent);
    }
    engine.terminate();
    return times;
}

const benches = { ring: [], messages: [] };
for (let i = 0; i < 3; i++)
    for (const [name, shared] of PATHS) benches[name].push(await bench(shared));
for (const [name] of PATHS) {
    const runs = benches[name];
    const nodes = new Set(runs.map((r) => r.nodes));
    const nps = runs.map((r) => r.nodes / r.seconds);
    console.log(
        `bench, ${name}: nodes ${[...nodes].join(", ")}, ` +
            `nps best ${Math.round(Math.max(...nps))}, median ${Math.round(median(nps))}`,
    );
}
// The message path's speed against the ring's, in per cent, by the best runs and the medians.
const change = (/** @type {(v: number[]) => number} */ pick) => {
    const nps = (/** @type {string} */ name) => pick(benches[name].map((r) => r.nodes / r.seconds));
    return `${((nps("messages") / nps("ring") - 1) * 100).toFixed(1)} %`;
};
console.log(
    `bench, messages against the ring: ${change((v) => Math.max(...v))} (best), ` +
        `${change(median)} (median)`,
);
for (const [name, , options] of PATHS) {
    const times = await stopTimes(options);
    console.log(
        `stop to bestmove, ${name}, ${rounds} times: median ${median(times).toFixed(2)} ms, ` +
            `worst ${Math.max(...times).toFixed(2)} ms`,
    );
}
