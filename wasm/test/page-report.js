// A page in a headless Chromium, as the browser tests run one: a folder served by tools/serve.py
// on 127.0.0.1, with or without the isolation headers, and the report the page sends to /report
// when it is done, which the server logs. Chromium is started as for the page's own tests
// (tests/web/chromium.js); NO_CHROMIUM says why a test is skipped where there is none.
import { spawn } from "node:child_process";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";

import { NO_CHROMIUM, chromiumArgs, chromiumPath, freshProfile } from "../../tests/web/chromium.js";

const here = path.dirname(fileURLToPath(import.meta.url));
const serve = path.join(here, "..", "..", "tools", "serve.py");
// Long enough for a slow machine, short enough that a hang fails the test rather than the run
// (a benchmark's page may ask for longer).
const REPORT_SECONDS = 60;

export const chromium = chromiumPath();
export const skip = chromium ? false : NO_CHROMIUM;

// Ends a child started in a process group of its own, with every process in the group.
/** @param {import("node:child_process").ChildProcess} child */
function stop(child) {
    if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
    return new Promise((resolve) => {
        child.once("exit", resolve);
        try {
            process.kill(-(/** @type {number} */ (child.pid)), "SIGTERM");
        } catch {
            child.kill();
        }
    });
}

/**
 * The page's report, parsed from the JSON it sent, for the folder's index.html (with query),
 * within seconds.
 * @param {string} folder
 * @param {{ isolation: boolean, query?: string, seconds?: number }} options
 */
export async function pageReport(folder, { isolation, query = "", seconds = REPORT_SECONDS }) {
    const profile = freshProfile();
    const args = [serve, folder, "--port", "0", "--seconds", String(seconds + 240)];
    if (!isolation) args.push("--no-isolation");
    const server = spawn("python3", args, { detached: true });
    /** @type {import("node:child_process").ChildProcess | null} */
    let browser = null;
    try {
        const lines = readline.createInterface({ input: server.stdout })[Symbol.asyncIterator]();
        const address = (await lines.next()).value.split(" ")[0];
        browser = spawn(
            /** @type {string} the tests are skipped without */ (chromium),
            [...chromiumArgs(profile), address + query],
            { stdio: "ignore", detached: true },
        );
        return await new Promise((resolve, reject) => {
            const timer = setTimeout(
                () => reject(new Error("no report from the page")),
                seconds * 1000,
            );
            readline.createInterface({ input: server.stderr }).on("line", (line) => {
                const m = line.match(/GET \/report\?(\S+)/);
                if (!m) return;
                clearTimeout(timer);
                resolve(JSON.parse(decodeURIComponent(m[1])));
            });
        });
    } finally {
        // The browser writes its profile until it has gone.
        await Promise.all([browser, server].filter((c) => c !== null).map(stop));
        profile.remove();
    }
}
