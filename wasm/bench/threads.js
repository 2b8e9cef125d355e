// Nodes per second of the WebAssembly engine on threads, under Node.js and in headless Chromium
// on an isolated page: the build without threads on one (its ring path, whose search Asyncify
// instruments), and the build with threads on one and on each count asked for.
//
//   node wasm/bench/threads.js [BUILD_DIR] [--threads 1,4] [--ms 2000] [--rounds 2] [--no-page]
//
// Each run starts an engine and searches each of measure.js's positions for ms on a fresh
// table; a round takes every run once, so that a machine's changing load falls on all of them.
// Prints each run's nodes per second over the rounds, and its speed against the build with
// threads on one. (make wasm-threads-bench)
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { parseArgs } from "node:util";

import { pageReport, skip } from "../test/page-report.js";
import { POSITIONS, measure } from "./measure.js";

const here = path.dirname(fileURLToPath(import.meta.url));
const { values, positionals } = parseArgs({
    allowPositionals: true,
    options: {
        threads: { type: "string", default: "1,4" },
        ms: { type: "string", default: "2000" },
        rounds: { type: "string", default: "2" },
        "no-page": { type: "boolean", default: false },
    },
});
const buildDir = path.resolve(positionals[0] || "build-wasm");
const ms = Number(values.ms),
    rounds = Number(values.rounds);
const runs = ["without:1", ...values.threads.split(",").map((n) => `with:${n}`)];
const { default: Tolvane } = await import(
    pathToFileURL(path.join(buildDir, "tolvane-node.js")).href
);

/** @typedef {{ run: string, most: number, nodes: number, time: number }} Run */

/** @param {string} where @param {Run[]} results */
function print(where, results) {
    /** @type {Map<string, { nodes: number, time: number, most: number }>} */
    const sums = new Map();
    for (const { run, most, nodes, time } of results) {
        const sum = sums.get(run) ?? { nodes: 0, time: 0, most };
        sums.set(run, { nodes: sum.nodes + nodes, time: sum.time + time, most });
    }
    const nps = (/** @type {string} */ run) => {
        const sum = /** @type {{ nodes: number, time: number }} */ (sums.get(run));
        return (sum.nodes * 1000) / Math.max(sum.time, 1);
    };
    const one = nps("with:1");
    for (const [run, { most }] of sums) {
        const [build, threads] = run.split(":");
        console.log(
            `${where}: the build ${build} threads (at most ${most}), ${threads} thread(s): ` +
                `${Math.round(nps(run))} nps, ${(nps(run) / one).toFixed(2)} times the build ` +
                "with threads on one",
        );
    }
}

/** @type {Run[]} */
const node = [];
for (let round = 0; round < rounds; round++)
    for (const run of runs) {
        const [build, threads] = run.split(":");
        const engine = await Tolvane({ threads: build === "with" });
        node.push({ run, most: engine.threads, ...(await measure(engine, Number(threads), ms)) });
        engine.terminate();
    }
print(`Node.js ${process.version}`, node);

if (values["no-page"]) process.exit(0);
if (skip) {
    console.log(`Chromium: skipped, ${skip}`);
    process.exit(0);
}
// The page beside the module's files, as a site would serve them (the files the package
// exports), with the measure it shares with this script.
const folder = fs.mkdtempSync(path.join(os.tmpdir(), "tolvane-threads-bench-"));
try {
    const { exports } = JSON.parse(fs.readFileSync(path.join(buildDir, "package.json"), "utf8"));
    for (const target of Object.values(exports)) {
        const file = path.normalize(target.default ?? target);
        if (file.endsWith(".js"))
            fs.copyFileSync(path.join(buildDir, file), path.join(folder, file));
    }
    fs.copyFileSync(path.join(here, "measure.js"), path.join(folder, "measure.js"));
    fs.copyFileSync(path.join(here, "threads.html"), path.join(folder, "index.html"));
    const searches = rounds * runs.length * POSITIONS.length;
    const seconds = Math.ceil((searches * (ms + 500)) / 1000) + 60;
    const query = `?runs=${runs.join(",")}&ms=${ms}&rounds=${rounds}`;
    const report = await pageReport(folder, { isolation: true, query, seconds });
    if (report.error) throw new Error(`the page: ${report.error}`);
    print(`Chromium (${report.cores} logical processors)`, report.runs);
} finally {
    fs.rmSync(folder, { recursive: true, force: true });
}
