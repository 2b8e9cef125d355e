// The module in a page, in a headless Chromium, served by tools/serve.py with and without the
// isolation headers: isolated, stop and isready reach a running search; not isolated, the lines
// wait for the search to end, and the page still gets every answer. Chromium is started as for
// the page's tests (tests/web/chromium.js); skipped, saying so, where there is none.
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

test(
    "a cross-origin isolated page shares memory: stop and isready reach the search",
    { skip },
    async () => {
        const log = await runPage(true);
        assert.equal(log[0], "isolated=true", JSON.stringify(log));
        assert.equal(log[1], "option name Hash type spin default 32 min 1 max 1024");
        assert.match(log[2], /^bestmove [a-h][1-8][a-h][1-8]( ponder [a-h][1-8][a-h][1-8])?$/);
        assert.deepEqual(log.slice(3, 4), ["readyok"]);
        assert.match(log[4], /^bestmove /);
        assert.equal(log.at(-1), "done");
    },
);

test(
    "a page without the headers gets its answers by message, between searches",
    { skip },
    async () => {
        const log = await runPage(false);
        assert.equal(log[0], "isolated=false", JSON.stringify(log));
        assert.match(log[2], /^bestmove [a-h][1-8][a-h][1-8]( ponder [a-h][1-8][a-h][1-8])?$/);
        assert.match(log[3], /^bestmove /);
        assert.equal(log[4], "readyok");
        assert.equal(log.at(-1), "done");
    },
);
