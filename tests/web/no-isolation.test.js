// The same page served without the isolation headers: no shared memory, so the engine reads its
// input between searches only. It still plays with limited searches, says so, and its Stop
// ends an analysis by starting a fresh engine.
import assert from "node:assert/strict";
import { test } from "node:test";
import { createRequire } from "node:module";
import path from "node:path";

import * as b from "./browser.js";

const require = createRequire(path.join(b.ROOT, "web", "package.json"));
const { Chess } = await import(require.resolve("chess.js"));

const env = b.session({ isolation: false });

test("without the isolation headers the page still plays a game with limited searches", async (t) => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP, { colorScheme: "dark" });
    assert.equal(await page.evaluate(() => window.crossOriginIsolated), false);
    assert.equal(await page.evaluate(() => window.tolvane.engine.isolated), false);
    assert.match(
        await page.$eval("#isolation-note", (el) => (el.hidden ? "" : el.textContent)),
        /without the isolation headers/,
    );

    // The user's move and the engine's reply on the clock.
    await b.newGame(page, { side: "w", tc: "60+0" });
    await b.drag(page, "d2", "d4");
    await page.waitForFunction(() => window.tolvane.game.chess.history().length === 2, {
        timeout: 5000,
    });

    // Then the engine against itself to the end, a fixed short time per move.
    await b.newGame(page, { side: "none", tc: "movetime", movetime: 0.1 });
    await page.waitForFunction(() => window.tolvane.game.result !== null, {
        timeout: 240000,
        polling: 500,
    });
    const s = await b.state(page);
    t.diagnostic(`${s.history.length} plies, ${s.result.text}`);
    assert.ok(!["time", "timeMaterial"].includes(s.result.reason), "a flag without clocks");
    const replay = new Chess();
    replay.loadPgn(s.pgn);
    assert.ok(replay.isGameOver(), `the rules library sees no end after ${s.result.text}`);
    assert.equal(replay.fen(), s.fen);
    assert.ok(
        s.sent.every((l) => l !== "go infinite" && l !== "stop"),
        "an unlimited search or a stop was sent",
    );
    await b.screenshot(page, "no-isolation-desktop-dark");
    assert.deepEqual(page.errors, []);
    await page.close();
});

test("without the isolation headers Analyse runs a limited search and Stop ends it early", async () => {
    const page = await b.open(env.browser, env.server.url, b.PHONE);
    await page.click("#analyse");
    await page.waitForFunction(() => Number(document.getElementById("a-depth").textContent) >= 4, {
        timeout: 10000,
    });
    let sent = (await b.state(page)).sent;
    assert.match(sent.at(-1), /^go movetime \d+$/);
    await page.click("#stop");
    await page.waitForFunction(
        () => document.getElementById("status").textContent === "Engine ready",
        { timeout: 10000 },
    );
    // A fresh engine, which answers at once.
    const log = await page.evaluate(() => window.tolvane.engine.log);
    assert.ok(log.includes("(engine restarted)"));
    assert.equal(log.filter((l) => l === "uciok").length, 2);
    await page.evaluate(() => window.tolvane.engine.ready());
    assert.equal(await page.$eval("#analyse", (el) => el.disabled), false);
    sent = (await b.state(page)).sent;
    assert.ok(!sent.includes("go infinite"));
    assert.deepEqual(page.errors, []);
    await page.close();
});
