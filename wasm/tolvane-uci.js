#!/usr/bin/env node
// Tolvane as a UCI engine under Node.js: commands on standard input, replies on standard output,
// as the native builds take and give them. "node tolvane-uci.js bench" runs the benchmark.
// TOLVANE_SHARED=0 sends the input by message, the way a page without isolation does (and so
// runs the build without threads); TOLVANE_THREADS=0 runs that build on the shared ring.
import { runUci } from "./tolvane-node.js";

runUci(process.argv.slice(2), {
    shared: process.env.TOLVANE_SHARED !== "0",
    threads: process.env.TOLVANE_THREADS !== "0",
}).catch((e) => {
    process.stderr.write(`${e.message}\n`);
    process.exit(1);
});
