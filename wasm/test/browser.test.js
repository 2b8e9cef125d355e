// The module in a page, in a headless Chromium, served by tools/serve.py with and without the
// isolation headers, which choose the way the input travels and the build: the same answers
// either way, from the build with threads (on four of them) and from the one without. Skipped,
// saying so, where there is no Chromium.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { buildDir } from "./engine.js";
import { pageReport, skip } from "./page-report.js";

const here = path.dirname(fileURLToPath(import.meta.url));

// What a page needs of the build: the modules the package exports (tools/web.py takes the same).
function pageFiles() {
    const { exports } = JSON.parse(fs.readFileSync(path.join(buildDir, "package.json"), "utf8"));
    return Object.values(exports)
        .map((target) => path.normalize(target.default ?? target))
        .filter((file) => file.endsWith(".js"));
}

// The report of page.html beside the package's files. remove: files of the package to leave
// out of the folder; query: the page's.
/** @param {boolean} isolation @param {{ remove?: string[], query?: string }} [options] */
async function runPage(isolation, { remove = [], query = "" } = {}) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), "tolvane-wasm-page-"));
    try {
        for (const file of pageFiles())
            if (!remove.includes(file))
                fs.copyFileSync(path.join(buildDir, file), path.join(folder, file));
        fs.copyFileSync(path.join(here, "page.html"), path.join(folder, "index.html"));
        return await pageReport(folder, { isolation, query });
    } finally {
        fs.rmSync(folder, { recursive: true, force: true });
    }
}

const MOVE = "[a-h][1-8][a-h][1-8]";
const BESTMOVE_LINE = new RegExp(`^bestmove ${MOVE}( ponder ${MOVE})?$`);

// Isolated, the input goes through the ring in shared memory, to the build with threads unless
// the page declines it; without the headers, by message, to the build without. Either way the
// answers are the same.
/** @type {[string, boolean, string, boolean][]} */
const PAGES = [
    ["an isolated page", true, "", true],
    ["an isolated page that declines threads", true, "?threads=0", false],
    ["a page without the headers", false, "", false],
];
for (const [name, isolation, query, threaded] of PAGES) {
    test(
        `${name}: stop and isready reach the search, a 66 KB line plays, send() refuses, the ` +
            "end is heard",
        { skip },
        async () => {
            const r = await runPage(isolation, { query });
            assert.equal(r.error, undefined, JSON.stringify(r));
            assert.equal(r.isolated, isolation);
            assert.equal(r.threads > 1, threaded, `threads ${r.threads}`);
            assert.equal(
                r.threadsOption,
                `option name Threads type spin default 1 min 1 max ${r.threads}`,
            );
            // Four threads started, with nothing said of them.
            if (threaded) assert.equal(r.four, "readyok");
            assert.equal(r.first, "Tolvane 3.4 Zel by Harnick", "the first line");
            assert.equal(r.hash, "option name Hash type spin default 32 min 1 max 1024");
            assert.match(r.depth8, BESTMOVE_LINE);
            assert.equal(r.isready, "readyok", "isready during go infinite");
            assert.match(r.stop, BESTMOVE_LINE);
            // A bound for a hang, not a speed goal.
            assert.ok(r.stopMs < 1000, `stop took ${r.stopMs} ms`);
            assert.match(r.shuffle, /^bestmove [a-h][78][a-h][1-8]/, "Black's reply");
            const refused = [
                /^Error: .*empty or blank/,
                /^Error: .*empty or blank/,
                /^Error: .*line break/,
                /^Error: .*NUL/,
                /^TypeError: .*not undefined/,
                /^TypeError: .*not number 42/,
            ];
            assert.equal(r.refused.length, refused.length);
            refused.forEach((pattern, i) => assert.match(r.refused[i], pattern));
            assert.equal(r.afterThrow, "readyok", "the other listener heard");
            assert.ok(
                r.errors.some((/** @type {string} */ e) => e.includes("a listener's bug")),
                "the throw is reported as the page's",
            );
            assert.deepEqual(r.exited, { reason: "quit", status: 0 });
            assert.match(r.afterEnd, /^Error: .*has ended/);
        },
    );
}

// A missing file is named, with its address, in the error with which Tolvane() rejects: those
// of the build with threads in an isolated page, which takes it.
/** @type {[string, boolean][]} */
const MISSING = [
    ["tolvane-worker.js", false],
    ["tolvane-io.js", false],
    ["tolvane-engine.js", false],
    ["tolvane-engine-threads.js", true],
    ["tolvane-thread.js", true],
];
for (const [missing, isolation] of MISSING) {
    const where = isolation ? "an isolated page" : "a page";
    test(`${where} without ${missing} hears which address failed`, { skip }, async () => {
        const r = await runPage(isolation, { remove: [missing], query: "?start" });
        const address = new RegExp(`http://127\\.0\\.0\\.1:\\d+/${missing.replace(".", "\\.")}`);
        assert.match(r.error ?? "", address, JSON.stringify(r));
        assert.match(r.error, /could not be loaded \(HTTP 404\)/);
    });
}
