// What the page's browser tests share: the built folder served on 127.0.0.1 by tools/serve.py,
// and Debian's chromium driven headless by puppeteer-core (installed in web/ with npm ci), started
// as chromium.js says.
import { spawn } from "node:child_process";
import { after, before } from "node:test";
import { createRequire } from "node:module";
import { existsSync, mkdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { NO_CHROMIUM, chromiumArgs, chromiumPath, freshProfile } from "./chromium.js";

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const FOLDER = process.env.TOLVANE_WEB_DIR ?? path.join(ROOT, "build-web");
export const SHOTS = process.env.TOLVANE_WEB_SHOTS ?? path.join(ROOT, "build-web-shots");

const require = createRequire(path.join(ROOT, "web", "package.json"));
const puppeteer = (await import(require.resolve("puppeteer-core"))).default;

export const PHONE = {
    width: 390,
    height: 844,
    deviceScaleFactor: 2,
    isMobile: true,
    hasTouch: true,
};
export const DESKTOP = { width: 1280, height: 860, deviceScaleFactor: 1 };

// Serves the folder (the built page, or another), with or without the isolation headers, on a
// free port or the one given; resolves {url, port, close}.
export function serve({ isolation = true, folder = FOLDER, port = 0 } = {}) {
    if (!existsSync(path.join(folder, "index.html")))
        throw new Error(`no page in ${folder}: run make web`);
    const args = [path.join(ROOT, "tools", "serve.py"), folder, "--port", String(port)];
    args.push("--seconds", "900");
    if (!isolation) args.push("--no-isolation");
    const server = spawn("python3", args, { stdio: ["ignore", "pipe", "ignore"] });
    return new Promise((resolve, reject) => {
        let text = "";
        server.on("error", reject);
        server.on("exit", (code) => reject(new Error(`tools/serve.py exited with ${code}`)));
        server.stdout.on("data", (chunk) => {
            text += chunk;
            const m = text.match(/^(http:\/\/127\.0\.0\.1:(\d+)\/)/);
            // close() resolves once the server has gone and its port is free.
            const close = () =>
                new Promise((done) => {
                    if (server.exitCode !== null) return done(undefined);
                    server.once("exit", done);
                    server.kill();
                });
            if (m) resolve({ url: m[1], port: Number(m[2]), close });
        });
    });
}

// One server and one browser for a test file, started before its tests and ended after them:
// the object's server and browser are there once before() has run.
export function session(options = {}) {
    const s = { server: null, browser: null };
    before(async () => {
        s.server = await serve(options);
        s.browser = await launch();
    });
    after(async () => {
        await s.browser?.close();
        await s.server?.close();
    });
    return s;
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Chromium as tests/web/chromium.js starts it, driven by puppeteer. TOLVANE_WEB_DUMPIO=1 shows
// the browser's own output, to see why it failed.
export async function launch() {
    const executablePath = chromiumPath();
    if (!executablePath) throw new Error(NO_CHROMIUM);
    let profile = freshProfile();
    const start = () =>
        puppeteer.launch({
            executablePath,
            headless: true,
            args: chromiumArgs(profile),
            dumpio: process.env.TOLVANE_WEB_DUMPIO === "1",
        });
    let browser;
    try {
        browser = await start();
    } catch (err) {
        // Now and then a loaded machine's chromium does not come up at the first try (it says
        // it cannot lock its fresh profile): once more, with another.
        console.error(`chromium did not start (${err.message}); trying again`);
        profile.remove();
        profile = freshProfile();
        browser = await start();
    }
    let closing = false;
    browser.on("disconnected", () => closing || console.error("chromium went away by itself"));
    const close = browser.close.bind(browser);
    browser.close = async () => {
        closing = true;
        await close();
        profile.remove();
    };
    return browser;
}

// Opens the page and waits for the engine to be ready; the console's errors and the page's
// uncaught exceptions are collected in page.errors.
export async function open(
    browser,
    url,
    viewport = DESKTOP,
    { colorScheme = "light", ready = true } = {},
) {
    const page = await browser.newPage();
    page.errors = [];
    page.on("console", (m) => {
        if (m.type() === "error") page.errors.push(m.text());
    });
    page.on("pageerror", (e) => page.errors.push(String(e)));
    page.on("error", (e) => page.errors.push(`the page crashed: ${e.message}`));
    page.on("requestfailed", (r) => page.errors.push(`request failed: ${r.url()}`));
    page.on("request", (r) => {
        if (!r.url().startsWith(url) && !r.url().startsWith("data:"))
            page.errors.push(`request to another host: ${r.url()}`);
    });
    await page.setViewport(viewport);
    await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: colorScheme }]);
    const started = Date.now();
    await page.goto(url, { waitUntil: "load" });
    if (ready) await untilReady(page);
    page.loadMs = Date.now() - started;
    return page;
}

// Waits for the engine to be up and the page at rest on a free board.
export async function untilReady(page) {
    try {
        await page.waitForFunction(
            () => document.getElementById("status").textContent === "Engine ready",
            { timeout: 30000 },
        );
    } catch (err) {
        const status = await page
            .evaluate(() => document.getElementById("status").textContent)
            .catch(() => "?");
        throw new Error(
            `the page never got ready (status "${status}"; errors: ${page.errors.join(" | ") || "none"})`,
            { cause: err },
        );
    }
}

export async function screenshot(page, name) {
    mkdirSync(SHOTS, { recursive: true });
    const file = path.join(SHOTS, `${name}.png`);
    await page.screenshot({ path: file });
    return file;
}

// The centre of a square of the board as the page shows it now, in page pixels.
export async function squareCenter(page, square) {
    return page.evaluate((sq) => {
        const board = document.querySelector("#board cg-board").getBoundingClientRect();
        const white = document.getElementById("board").classList.contains("orientation-white");
        const file = sq.charCodeAt(0) - 97;
        const rank = Number(sq[1]) - 1;
        const size = board.width / 8;
        const x = white ? file : 7 - file;
        const y = white ? 7 - rank : rank;
        return { x: board.left + (x + 0.5) * size, y: board.top + (y + 0.5) * size };
    }, square);
}

// Drags a piece with the mouse, as a user does.
export async function drag(page, from, to) {
    const a = await squareCenter(page, from);
    const b = await squareCenter(page, to);
    await page.mouse.move(a.x, a.y);
    await page.mouse.down();
    await page.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2, { steps: 4 });
    await page.mouse.move(b.x, b.y, { steps: 4 });
    await page.mouse.up();
}

// Clicks one square, then another.
export async function clickMove(page, from, to) {
    for (const sq of [from, to]) {
        const p = await squareCenter(page, sq);
        await page.mouse.click(p.x, p.y);
    }
}

// The game as the page holds it: FEN, moves (SAN), result, clocks.
export function state(page) {
    return page.evaluate(() => {
        const g = window.tolvane.game;
        return {
            fen: g.fen,
            history: g.chess.history(),
            result: g.result,
            clock: { w: g.remaining("w"), b: g.remaining("b") },
            pgn: /** @type {HTMLTextAreaElement} */ (document.getElementById("pgn")).value,
            sent: window.tolvane.engine.log
                .filter((l) => l.startsWith("> "))
                .map((l) => l.slice(2)),
        };
    });
}

// Waits until the game has `plies` half-moves, the engine's reply included; without `timeout`,
// for as long as puppeteer waits by default.
/**
 * @param {import("puppeteer-core").Page} page
 * @param {number} plies
 * @param {number} [timeout]
 */
export function untilPlies(page, plies, timeout) {
    return page.waitForFunction(
        (n) => window.tolvane.game.chess.history().length === n,
        timeout === undefined ? {} : { timeout },
        plies,
    );
}

// How late the page's own thread runs a timer of `ms`, the worst of `count` in a row: small while
// the engine works in its worker.
/**
 * @param {import("puppeteer-core").Page} page
 * @param {number} count
 * @param {number} ms
 */
export function timerLateness(page, count, ms) {
    return page.evaluate(
        async (count, ms) => {
            let worst = 0;
            for (let i = 0; i < count; i++) {
                const t0 = performance.now();
                await new Promise((resolve) => setTimeout(resolve, ms));
                worst = Math.max(worst, performance.now() - t0 - ms);
            }
            return worst;
        },
        count,
        ms,
    );
}

// The longest task on the page's own thread from now on (PerformanceObserver's "longtask",
// tasks of 50 ms or more; 0 for none): the returned function reads it, and starts it again.
/** @param {import("puppeteer-core").Page} page */
export async function watchLongTasks(page) {
    await page.evaluate(() => {
        const w = /** @type {any} */ (window);
        w.longestTask = 0;
        new PerformanceObserver((list) => {
            for (const e of list.getEntries()) w.longestTask = Math.max(w.longestTask, e.duration);
        }).observe({ type: "longtask" });
    });
    return () =>
        page.evaluate(() => {
            const w = /** @type {any} */ (window);
            const longest = w.longestTask;
            w.longestTask = 0;
            return /** @type {number} */ (longest);
        });
}

// Answers the page's question (its own <dialog>, see ask.js), if one is open: yes or no.
export async function answer(page, yes = true) {
    const open = await page.$eval("#ask", (el) => /** @type {HTMLDialogElement} */ (el).open);
    if (open) await page.click(`#ask button[value="${yes ? "yes" : "no"}"]`);
    return open;
}

// Sets the page's game controls and starts a new game, giving up the one in progress if the
// page asks.
/**
 * @param {import("puppeteer-core").Page} page
 * @param {{ side: string, tc: string, minutes?: number, increment?: number, movetime?: number }} game
 */
export async function newGame(page, { side, tc, minutes, increment, movetime }) {
    const id = await page.evaluate(() => window.tolvane.game.id);
    // Each change of a setting during a running game may ask on its own: answered as it comes.
    const change = async (f) => {
        await f();
        await answer(page, true);
    };
    const setValue = (sel, v) =>
        page.$eval(
            sel,
            (el, v) => {
                const input = /** @type {HTMLInputElement} */ (el);
                input.value = String(v);
                input.dispatchEvent(new Event("change", { bubbles: true }));
            },
            v,
        );
    if (minutes !== undefined) await change(() => setValue("#custom-minutes", minutes));
    if (increment !== undefined) await change(() => setValue("#custom-increment", increment));
    if (movetime !== undefined) await change(() => setValue("#movetime", movetime));
    await change(() => page.select("#side", side));
    await change(() => page.select("#time-control", tc));
    // The changes may have started the game already; New game starts it again, from nothing.
    await page.click("#new-game");
    await answer(page, true);
    await page.waitForFunction(
        (id) => window.tolvane.game.playing && window.tolvane.game.id !== id,
        {},
        id,
    );
}
