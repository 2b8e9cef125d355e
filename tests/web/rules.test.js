// Every position by the rules, in headless chromium: castling rights that the pieces cannot have
// are dropped with a message, and neither the board nor the engine is offered the castling;
// castling is taken by the king onto its rook as well as by its two steps; a game set up from a
// finished position ends at New game with its result and reason and no clock running; the
// analysis of a mated or stalemated position shows its end.
import assert from "node:assert/strict";
import { test } from "node:test";

import * as b from "./browser.js";

const env = b.session();

const sleep = b.sleep;

async function setFen(page, text) {
    await page.$eval("#fen-message", (el) => (el.textContent = ""));
    await page.$eval("#fen", (el, t) => (el.value = t), text);
    await page.click("#set-fen");
    await b.answer(page, true);
    await page.waitForFunction(() => document.getElementById("fen-message").textContent !== "");
    return page.$eval("#fen-message", (el) => el.textContent);
}

// Where the board lets the piece on a square go, as the widget was told.
const dests = (page, sq) =>
    page.evaluate((sq) => window.tolvane.board.cg.state.movable.dests?.get(sq) ?? [], sq);

test("castling rights the pieces cannot have are dropped, said, and offered to nobody", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    const message = await setFen(page, "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w KQkq - 0 1");
    assert.match(message, /Position set\. The castling rights K, Q, k, q were dropped/);
    assert.equal(await page.$eval("#fen-message", (el) => el.className), "message warning");
    const fen = await page.evaluate(() => window.tolvane.game.fen);
    assert.equal(fen, "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1");
    assert.deepEqual((await dests(page, "e1")).sort(), ["d1", "f1"]);
    // The king's two steps are no move: it stays where it stood.
    await b.drag(page, "e1", "g1");
    await sleep(200);
    assert.equal((await b.state(page)).history.length, 0);
    // The engine gets the position as the page holds it.
    await b.newGame(page, { side: "b", tc: "movetime", movetime: 0.2 });
    await b.untilPlies(page, 1, 5000);
    const s = await b.state(page);
    assert.ok(
        s.sent.includes("position fen 4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1"),
        s.sent.join(" | "),
    );
    assert.notEqual(s.history[0], "O-O");
    assert.deepEqual(page.errors, []);
    await page.close();
});

test("castling is taken by the king onto its rook, as by its two steps, on both wings", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    /** @type {[string, string, string, string, string][]} */
    // prettier-ignore
    const cases = [
        // the position, the king's drag, SAN, where the king and the rook then stand
        ["r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", "O-O", "g1", "f1"],
        ["r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1a1", "O-O-O", "c1", "d1"],
        ["r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "O-O", "g1", "f1"],
        ["r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8h8", "O-O", "g8", "f8"],
        ["r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8a8", "O-O-O", "c8", "d8"],
    ];
    for (const [fen, drag, san, king, rook] of cases) {
        await setFen(page, fen);
        if (fen.includes(" b ")) await page.click("#flip");
        assert.ok(
            (await dests(page, drag.slice(0, 2))).includes(drag.slice(2)),
            `${drag}: no dest`,
        );
        await b.drag(page, drag.slice(0, 2), drag.slice(2));
        await b.untilPlies(page, 1, 2000);
        const s = await b.state(page);
        assert.deepEqual(s.history, [san], `${fen}: ${drag}`);
        const pieces = await page.evaluate(() =>
            Object.fromEntries(
                [...window.tolvane.board.cg.state.pieces].map(([k, p]) => [k, p.role]),
            ),
        );
        assert.equal(pieces[king], "king", `${drag}: the king`);
        assert.equal(pieces[rook], "rook", `${drag}: the rook`);
        if (fen.includes(" b ")) await page.click("#flip");
    }
    // A king that may not castle (through check) is not offered its rook either.
    await setFen(page, "r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq - 0 1");
    assert.ok(!(await dests(page, "e1")).includes("h1"));
    assert.ok((await dests(page, "e1")).includes("a1"));
    assert.deepEqual(page.errors, []);
    await page.close();
});

/** @type {[string, string, RegExp][]} */
// prettier-ignore
const FINISHED = [
    // the position, the user's side, the result shown
    ["7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "b", /1–0 · White wins by checkmate/],
    ["7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "w", /1–0 · White wins by checkmate/],
    ["7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "w", /½–½ · Draw by stalemate/],
    ["4k3/8/8/8/8/8/8/4K3 w - - 0 1", "w", /½–½ · Draw by insufficient material/],
    ["4k3/8/8/8/8/8/8/4K2R b K - 100 80", "w", /½–½ · Draw by the fifty-move rule/],
    ["4k3/8/8/8/8/8/8/4K2R w K - 150 80", "b", /½–½ · Draw by the fifty-move rule/],
];

test("a game set up from a finished position is over at New game: its result, no clock, no search", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    for (const [fen, side, shown] of FINISHED) {
        await setFen(page, fen);
        await b.newGame(page, { side, tc: "60+0" });
        await page.waitForSelector("#result:not([hidden])");
        assert.match(await page.$eval("#result", (el) => el.textContent), shown, fen);
        const clocks = () =>
            page.$$eval(".clock .time", (els) => els.map((e) => e.textContent).join(" "));
        const before = await clocks();
        await sleep(400);
        assert.equal(await clocks(), before, `${fen}: a clock runs`);
        assert.equal(await page.$$eval(".clock.running", (els) => els.length), 0, fen);
        const s = await b.state(page);
        assert.ok(!s.sent.some((l) => l.startsWith("go")), `${fen}: a search was started`);
        assert.match(s.pgn, /\[Termination "normal"\]/, fen);
        assert.equal(await page.$eval("#status", (el) => el.textContent), "Game over", fen);
        // The engine log holds no refusal of a move that is no move ("0000").
        assert.ok(!s.sent.includes("stop"), fen);
        await page.evaluate(() => window.tolvane.engine.log.splice(0));
    }
    assert.deepEqual(page.errors, []);
    await page.close();
});

test("the analysis of a mated or stalemated position shows its end, not a score", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    /** @type {[string, RegExp][]} */
    const cases = [
        ["7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", /^Checkmate: White has won\.$/],
        ["6rk/5Npp/8/8/8/8/8/6K1 b - - 0 1", /^Checkmate: White has won\.$/],
        ["7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", /^Stalemate: no legal move, and no check\. Draw\.$/],
    ];
    for (const [fen, end] of cases) {
        await setFen(page, fen);
        await page.click("#analyse");
        await page.waitForFunction(() => document.getElementById("a-best").textContent !== "");
        const shown = await page.evaluate(() => ({
            best: document.getElementById("a-best").textContent,
            score: document.getElementById("a-score").textContent,
        }));
        assert.match(shown.best, end, fen);
        assert.doesNotMatch(shown.score, /#/, fen);
        await page.click("#stop");
    }
    // A mate the engine finds is a mate in moves, for the side that mates.
    await setFen(page, "6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1");
    await page.click("#analyse");
    await page.waitForFunction(() => document.getElementById("a-score").textContent === "#1", {
        timeout: 10000,
    });
    await page.click("#stop");
    assert.deepEqual(page.errors, []);
    await page.close();
});
