// The opening's name under the board, in headless chromium: a game is named by its last position
// the table knows (so a game that leaves the books keeps its opening's name), a position set by
// FEN by itself, and a step back through the game names the position shown. The lookup that the
// page exports answers moves, coordinates and positions alike.
import assert from "node:assert/strict";
import { test } from "node:test";

import * as b from "./browser.js";

const env = b.session();

const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

const opening = (page) => page.$eval("#opening", (el) => el.textContent);

// The moves typed in the move box, one after the other, on a free board.
async function play(page, moves) {
    for (const m of moves)
        await page.evaluate((m) => {
            const input = /** @type {HTMLInputElement} */ (document.getElementById("move-input"));
            input.value = m;
            /** @type {HTMLFormElement} */ (document.getElementById("move-form")).requestSubmit();
        }, m);
}

async function setFen(page, fen) {
    const id = await page.evaluate(() => window.tolvane.game.id);
    await page.$eval("#fen", (el, fen) => /** @type {HTMLTextAreaElement} */ (el.value = fen), fen);
    await page.click("#set-fen");
    await page.waitForFunction((id) => window.tolvane.game.id !== id, {}, id);
}

test("the board's position is named by the last one of the game that the table knows", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    assert.equal(await opening(page), "", "the start position is named");
    /** @type {[string[], string][]} moves, and what the page shows */
    const cases = [
        [["e4", "c5"], "B20 · Sicilian defence"],
        // Out of the books at once: the last named position names the game.
        [["e4", "c5", "h3", "h6"], "B20 · Sicilian defence"],
        [["d4", "d5", "c4"], "D06 · Queen's Gambit"],
        // The same position by two move orders.
        [["Nf3", "d5", "d4"], "D02 · Queen's pawn game"],
        [["d4", "d5", "Nf3"], "D02 · Queen's pawn game"],
        [["e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6", "O-O"], "C78 · Ruy Lopez: 5.O-O"],
        [["a3"], "A00 · Anderssen's opening"],
    ];
    for (const [moves, named] of cases) {
        await setFen(page, START);
        await play(page, moves);
        await b.untilPlies(page, moves.length);
        assert.equal(await opening(page), named, moves.join(" "));
    }
    // Back through the game, the position shown is named: after 1.e4 the king's pawn.
    await setFen(page, START);
    await play(page, ["e4", "e5", "Nf3", "Nc6", "Bb5"]);
    await b.untilPlies(page, 5);
    assert.equal(await opening(page), "C60 · Ruy Lopez (Spanish opening)");
    await page.click("#first");
    assert.equal(await opening(page), "");
    await page.click("#next");
    assert.equal(await opening(page), "B00 · King's pawn opening");

    // A position set by FEN is named by itself, with no move played.
    await setFen(page, "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2");
    assert.equal(await opening(page), "B20 · Sicilian defence");
    assert.deepEqual(page.errors, []);
    await page.close();
});

test("the page's lookup names moves in SAN or coordinates, and positions, or answers null", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    const answers = await page.evaluate(async () => {
        // The page's own module, at the page's address.
        const url = "./openings.js";
        /** @type {typeof import("../../web/src/openings.js")} */
        const o = await import(url);
        await o.loadOpenings();
        return [
            o.openingOf(["e4", "c5"]),
            o.openingOf(["e2e4", "c7c5"]),
            // A move that is no move ends the game there.
            o.openingOf(["e4", "c5", "Ke3", "h6"]),
            o.openingOf([]),
            o.openingOf(["e4"], "not a FEN"),
            o.openingOfPosition("rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"),
            o.openingOfPosition("8/8/8/8/8/8/8/8 w - - 0 1"),
        ];
    });
    const sicilian = { eco: "B20", name: "Sicilian defence" };
    assert.deepEqual(answers, [sicilian, sicilian, sicilian, null, null, sicilian, null]);
    // What the page loaded to name them: its own table, and nothing from elsewhere.
    const size = await page.evaluate(
        async () => (await (await fetch("openings.json")).text()).length,
    );
    assert.ok(size < 160000, `openings.json is ${size} bytes`);
    assert.deepEqual(page.errors, []);
    await page.close();
});
