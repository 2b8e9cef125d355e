// The same page served without the isolation headers: no shared memory, so the input reaches the
// engine by messages, which the search still reads. It plays and analyses as the isolated page
// does: Stop ends an analysis with its bestmove from the same engine, and nothing is said of the
// headers. An engine that crashes there (its worker is free to be made to) leaves the page in
// its Failed state with the game stopped and kept.
import assert from "node:assert/strict";
import { test } from "node:test";
import { createRequire } from "node:module";
import path from "node:path";

import * as b from "./browser.js";

const require = createRequire(path.join(b.ROOT, "web", "package.json"));
const { Chess } = await import(require.resolve("chess.js"));

const env = b.session({ isolation: false });

test("without the isolation headers the page plays a game to its end", async (t) => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP, { colorScheme: "dark" });
    assert.equal(await page.evaluate(() => window.crossOriginIsolated), false);
    assert.equal(await page.evaluate(() => window.tolvane.engine.isolated), false);
    assert.equal(
        await page.evaluate(() => document.body.textContent.includes("isolation")),
        false,
        "the page speaks of the isolation headers",
    );

    // The user's move and the engine's reply on the clock.
    await b.newGame(page, { side: "w", tc: "60+0" });
    await b.drag(page, "d2", "d4");
    await b.untilPlies(page, 2, 5000);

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
    await b.screenshot(page, "no-isolation-desktop-dark");
    assert.deepEqual(page.errors, []);
    await page.close();
});

test("without the isolation headers Stop ends an infinite analysis with the same engine's bestmove", async (t) => {
    const page = await b.open(env.browser, env.server.url, b.PHONE);
    for (const round of [1, 2]) {
        await page.click("#analyse");
        await page.waitForFunction(
            () => Number(document.getElementById("a-depth").textContent) >= 6,
            { timeout: 20000 },
        );
        assert.equal((await b.state(page)).sent.at(-1), "go infinite");
        const stopped = Date.now();
        await page.click("#stop");
        await page.waitForFunction(
            () => document.getElementById("status").textContent === "Engine ready",
            { timeout: 10000 },
        );
        t.diagnostic(`round ${round}: Stop to "Engine ready" in ${Date.now() - stopped} ms`);
        const log = await page.evaluate(() => window.tolvane.engine.log);
        const stop = log.lastIndexOf("> stop");
        assert.ok(stop > 0, "no stop sent");
        assert.match(log.slice(stop).find((l) => l.startsWith("bestmove")) ?? "", /^bestmove /);
        assert.match(await page.$eval("#a-best", (el) => el.textContent), /Best move/i);
        // One engine all along, which keeps its table: no second start, no other worker.
        assert.equal(log.filter((l) => l === "uciok").length, 1);
        assert.equal(await page.$eval("#analyse", (el) => el.disabled), false);
    }
    // isready is answered with the engine at rest, as during a search.
    await page.evaluate(() => window.tolvane.engine.ready());
    assert.deepEqual(page.errors, []);
    await page.close();
});

test("an engine that crashes leaves the page Failed, its game stopped and kept for a reload", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    // The engine plays White on a clock and is thinking.
    await b.newGame(page, { side: "b", tc: "300+3" });
    await page.waitForFunction(() => window.tolvane.control.state === "playing");
    const worker = page.workers().find((w) => /tolvane-worker\.js/.test(w.url()));
    assert.ok(worker, `no engine worker among ${page.workers().map((w) => w.url())}`);
    // A trap in the worker, as a broken engine would make.
    await worker.evaluate(() =>
        setTimeout(() => {
            throw new WebAssembly.RuntimeError("unreachable");
        }),
    );
    await page.waitForSelector("#failure:not([hidden])", { timeout: 10000 });
    const failure = await page.$eval("#failure", (el) => el.textContent);
    assert.match(failure, /The engine has stopped: the engine crashed \(.*unreachable/);
    assert.match(failure, /the game in progress is kept, its clocks stopped/);
    assert.equal(await page.$eval("#status", (el) => el.textContent), "No engine");
    // The clocks stand: nobody loses this game on time.
    const before = (await b.state(page)).clock;
    await b.sleep(400);
    const after = (await b.state(page)).clock;
    assert.deepEqual(after, before, "a clock runs on with no engine");
    assert.equal(await page.evaluate(() => window.tolvane.game.over), false);
    for (const id of ["analyse", "new-game", "takeback"])
        assert.equal(await page.$eval(`#${id}`, (el) => el.disabled), true, `${id} enabled`);
    // The module says so in the console; nothing else went wrong.
    assert.deepEqual(
        page.errors.filter((e) => !/^Tolvane: the engine's worker failed/.test(e)),
        [],
    );

    // A reload is a new engine, and the game comes back to be played on.
    page.errors.length = 0;
    await page.reload({ waitUntil: "load" });
    await b.untilReady(page);
    await page.click("#resume-yes");
    await b.untilPlies(page, 1, 15000);
    assert.deepEqual(page.errors, []);
    await page.close();
});
