// A game is not lost by accident, in headless chromium: the game in progress (its moves, clocks,
// sides and clock setting) is kept in the browser's storage and offered back after a reload, and
// New game, Set FEN and a change of side or clock during a game with a move ask first.
import assert from "node:assert/strict";
import { test } from "node:test";

import * as b from "./browser.js";

const env = b.session();

const sleep = b.sleep;

const game = (page) =>
    page.evaluate(() => {
        const g = window.tolvane.game;
        return {
            history: g.chess.history(),
            players: g.players,
            tc: g.tc,
            playing: g.playing,
            over: g.over,
            clock: { w: g.remaining("w"), b: g.remaining("b") },
            side: /** @type {HTMLSelectElement} */ (document.getElementById("side")).value,
            time: /** @type {HTMLSelectElement} */ (document.getElementById("time-control")).value,
            minutes: /** @type {HTMLInputElement} */ (document.getElementById("custom-minutes"))
                .value,
            orientation: window.tolvane.board.orientation,
        };
    });

const offered = (page) =>
    page.$eval("#resume", (el) => (el.hidden ? null : el.textContent.replace(/\s+/g, " ").trim()));

async function reload(page) {
    await page.reload({ waitUntil: "load" });
    await b.untilReady(page);
}

test("the game in progress is offered back after a reload, with its clocks, sides and setting", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    await b.newGame(page, { side: "b", tc: "custom", minutes: 2, increment: 1 });
    await b.untilPlies(page, 1, 10000);
    await b.clickMove(page, "e7", "e5");
    await b.untilPlies(page, 3, 10000);
    const before = await game(page);
    await reload(page);
    assert.match(await offered(page), /you played Black, 2 min \+ 1 s, 3 moves in/);
    // Until answered, the game stands: a fresh board, and its clocks do not run.
    assert.equal((await game(page)).playing, false);
    await sleep(500);
    await page.click("#resume-yes");
    assert.equal(await offered(page), null);
    const back = await game(page);
    assert.deepEqual(back.history, before.history);
    assert.deepEqual(back.players, before.players);
    assert.deepEqual(back.tc, { base: 120000, inc: 1000 });
    assert.deepEqual([back.side, back.time, back.minutes], ["b", "custom", "2"]);
    assert.equal(back.orientation, "black");
    // The clocks as they stood when the page went (the time away not counted).
    for (const c of ["w", "b"])
        assert.ok(
            Math.abs(back.clock[c] - before.clock[c]) < 1500,
            `${c}: ${back.clock[c]} after ${before.clock[c]}`,
        );
    // And the game goes on: the user's move, the engine's answer.
    await b.clickMove(page, "g8", "f6");
    await b.untilPlies(page, 5, 10000);
    assert.deepEqual(page.errors, []);

    // A reload while the engine thinks (its budget is some 4 s): resumed, the engine moves.
    await b.clickMove(page, "b8", "c6");
    await page.waitForFunction(() => window.tolvane.game.chess.history().length >= 6);
    await reload(page);
    await page.click("#resume-yes");
    await b.untilPlies(page, 7, 10000);

    // Discarded, it is gone for good; a finished game is not offered either.
    await reload(page);
    await page.click("#resume-no");
    await reload(page);
    assert.equal(await offered(page), null);
    await b.newGame(page, { side: "w", tc: "60+0" });
    await b.clickMove(page, "e2", "e4");
    await b.untilPlies(page, 2, 10000);
    await page.click("#resign");
    await reload(page);
    assert.equal(await offered(page), null);
    assert.deepEqual(page.errors, []);
    await page.close();
});

// Each step that would lose the game: how it is asked for, and what the page then shows.
/** @type {[string, (page: any) => Promise<unknown>, (g: any) => boolean][]} */
const STEPS = [
    ["New game", (page) => page.click("#new-game"), (g) => g.history.length === 0],
    [
        "Set FEN",
        async (page) => {
            await page.$eval("#fen", (el) => (el.value = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"));
            await page.click("#set-fen");
        },
        (g) => !g.playing,
    ],
    ["a change of side", (page) => page.select("#side", "b"), (g) => g.players.b === "user"],
    [
        "a change of clock",
        (page) => page.select("#time-control", "300+3"),
        (g) => g.tc.base === 300000,
    ],
];

test("New game, Set FEN and a change of side or clock during a game ask first", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    for (const [what, step, done] of STEPS) {
        await b.newGame(page, { side: "w", tc: "60+0" });
        // With no move made there is nothing to lose: no question.
        await page.click("#new-game");
        assert.equal(
            await page.$eval("#ask", (el) => el.open),
            false,
            `${what}: asked with no move`,
        );
        await b.clickMove(page, "e2", "e4");
        await b.untilPlies(page, 2, 10000);
        const before = await game(page);
        await step(page);
        assert.equal(await page.$eval("#ask", (el) => el.open), true, `${what}: not asked`);
        assert.match(await page.$eval("#ask-text", (el) => el.textContent), /will be lost/);
        // Meanwhile the game goes on, and the rest of the page takes no click.
        await page.click("#flip").catch(() => {});
        assert.equal(await page.evaluate(() => window.tolvane.board.orientation), "white");
        await page.keyboard.press("Escape");
        assert.equal(await page.$eval("#ask", (el) => el.open), false);
        const kept = await game(page);
        assert.deepEqual(kept.history, before.history, `${what}: the game was not kept`);
        assert.deepEqual([kept.side, kept.time], ["w", "60+0"], `${what}: the setting stayed`);
        // Asked again and answered yes: done.
        await step(page);
        await page.click('#ask button[value="yes"]');
        assert.ok(done(await game(page)), `${what}: not done`);
        await page.select("#side", "w");
        await b.answer(page, true);
        await page.select("#time-control", "60+0");
        await b.answer(page, true);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
});
