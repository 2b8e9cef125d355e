// The module in a page, in a headless Chromium, served by tools/serve.py with and without the
// isolation headers, which choose the way the input travels: the same answers either way.
// Chromium is started as for the page's tests (tests/web/chromium.js); skipped, saying so, where
// there is none.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { NO_CHROMIUM, chromiumArgs, chromiumPath, freshProfile } from "../../tests/web/chromium.js";
import { WAIT_MS, buildDir } from "./engine.js";

const here = path.dirname(fileURLToPath(import.meta.url));
const serve = path.join(here, "..", "..", "tools", "serve.py");
const chromium = chromiumPath();

// Ends a child started in a process group of its own, with every process in the group.
function stop(child) {
    if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
    return new Promise((resolve) => {
        child.once("exit", resolve);
        try {
            process.kill(-child.pid, "SIGTERM");
        } catch {
            child.kill();
        }
    });
}

// What a page needs of the build: the modules the package exports (tools/web.py takes the same).
function pageFiles() {
    const { exports } = JSON.parse(fs.readFileSync(path.join(buildDir, "package.json"), "utf8"));
    return Object.values(exports).map((target) => path.normalize(target.default ?? target));
}

// The page's report: the JSON list it sent to /report, as the server logged the request.
async function runPage(isolation) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), "tolvane-wasm-page-"));
    const profile = freshProfile();
    for (const file of pageFiles())
        fs.copyFileSync(path.join(buildDir, file), path.join(folder, file));
    fs.copyFileSync(path.join(here, "page.html"), path.join(folder, "index.html"));
    const server = spawn(
        "python3",
        [
            serve,
            folder,
            "--port",
            "0",
            "--seconds",
            "120",
            ...(isolation ? [] : ["--no-isolation"]),
        ],
        { detached: true },
    );
    let browser = null;
    try {
        const lines = readline.createInterface({ input: server.stdout })[Symbol.asyncIterator]();
        const address = (await lines.next()).value.split(" ")[0];
        browser = spawn(
            /** @type {string} the test is skipped without */ (chromium),
            [...chromiumArgs(profile), address],
            { stdio: "ignore", detached: true },
        );
        const report = new Promise((resolve, reject) => {
            const timer = setTimeout(() => reject(new Error("no report from the page")), WAIT_MS);
            readline.createInterface({ input: server.stderr }).on("line", (line) => {
                const m = line.match(/GET \/report\?(\S+)/);
                if (m) {
                    clearTimeout(timer);
                    resolve(JSON.parse(decodeURIComponent(m[1])));
                }
            });
        });
        return await report;
    } finally {
        // The browser writes its profile until it has gone.
        await Promise.all([browser, server].filter(Boolean).map(stop));
        fs.rmSync(folder, { recursive: true, force: true });
        profile.remove();
    }
}

const skip = chromium ? false : NO_CHROMIUM;

const MOVE = "[a-h][1-8][a-h][1-8]";
const BESTMOVE_LINE = new RegExp(`^bestmove ${MOVE}( ponder ${MOVE})?$`);

// Isolated, the input goes through the ring in shared memory; without the headers, by message.
// Either way stop and isready reach a running search, and a 66 KB line plays.
for (const isolation of [true, false]) {
    test(
        `${isolation ? "an isolated page" : "a page without the headers"}: stop and isready ` +
            "reach the search, a 66 KB line plays",
        { skip },
        async () => {
            const log = await runPage(isolation);
            assert.equal(log[0], `isolated=${isolation}`, JSON.stringify(log));
            assert.equal(log[1], "option name Hash type spin default 32 min 1 max 1024");
            assert.match(log[2], BESTMOVE_LINE);
            assert.equal(log[3], "readyok", "isready during go infinite");
            assert.match(log[4], BESTMOVE_LINE);
            const ms = Number(log[5].match(/^stop took (\d+) ms$/)?.[1]);
            // A bound for a hang, not a speed goal.
            assert.ok(ms < 1000, log[5]);
            assert.match(log[6], new RegExp(`^bestmove [a-h][78][a-h][1-8]`), "Black's reply");
            assert.equal(log.at(-1), "done");
        },
    );
}
