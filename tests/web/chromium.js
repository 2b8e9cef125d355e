// The one way the browser tests start Chromium: the module's page test (wasm/test/) spawns it
// itself, the page's tests (tests/web/) through puppeteer-core; both take the browser, its flags
// and a fresh profile from here. No dependency: the module's tests run without npm ci.
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

const NAMES = ["chromium", "chromium-browser", "google-chrome"];

// The browser: TOLVANE_CHROMIUM when set, else the first of the usual names on the PATH; null
// when there is none.
export function chromiumPath() {
    if (process.env.TOLVANE_CHROMIUM) return process.env.TOLVANE_CHROMIUM;
    for (const dir of (process.env.PATH ?? "").split(path.delimiter))
        for (const name of NAMES) {
            const file = path.join(dir, name);
            if (dir && existsSync(file)) return file;
        }
    return null;
}

export const NO_CHROMIUM =
    "no chromium on the PATH (apt-get install chromium, or set TOLVANE_CHROMIUM)";

// Headless, and quiet: nothing of the browser's own reaches the network, so a test's requests
// are the page's alone.
const HEADLESS = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
];

// A fresh profile for one browser: nothing of an earlier run is left in it. remove() once the
// browser has gone (it writes there until then).
export function freshProfile() {
    const dir = mkdtempSync(path.join(tmpdir(), "tolvane-chromium-"));
    return { dir, remove: () => rmSync(dir, { recursive: true, force: true, maxRetries: 5 }) };
}

// The command line for a browser on that profile. Chromium's sandbox refuses to run as root;
// anyone else keeps it.
export function chromiumArgs(profile) {
    const sandbox = process.getuid?.() === 0 ? ["--no-sandbox"] : [];
    return [...HEADLESS, ...sandbox, `--user-data-dir=${profile.dir}`];
}
