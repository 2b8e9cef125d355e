// The board editor in headless chromium: a position set up by mouse and by keyboard, the FEN
// field following it, a game started from it that the engine answers with a legal move; the
// castling rights and en passant squares it offers, only those the pieces allow; positions no
// game can reach refused in the FEN field's words, the game left as it was.
import assert from "node:assert/strict";
import { test } from "node:test";
import { createRequire } from "node:module";
import path from "node:path";

import * as b from "./browser.js";

const require = createRequire(path.join(b.ROOT, "web", "package.json"));
const { Chess } = await import(require.resolve("chess.js"));

const env = b.session();

const fenField = (page) =>
    page.$eval("#fen", (el) => /** @type {HTMLTextAreaElement} */ (el).value);

// Picks a piece ("wk", "bp", "empty") and clicks a square of the editor's board.
async function put(page, piece, square) {
    await page.click(`#editor-palette input[value="${piece}"]`);
    await page.click(`#editor-board button[data-square="${square}"]`);
}

async function openEditor(page) {
    await page.click("#editor summary");
    await page.waitForFunction(
        () => /** @type {HTMLDetailsElement} */ (document.getElementById("editor")).open,
    );
}

const load = (page, fen) => page.evaluate((fen) => window.tolvane.editor.load(fen), fen);

test("a position set up by mouse and keyboard is played: the engine answers it with a legal move", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    await openEditor(page);
    assert.equal(await fenField(page), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    await page.click("#editor-clear");
    assert.equal(await fenField(page), "8/8/8/8/8/8/8/8 w - - 0 1");

    await put(page, "wk", "g1");
    await put(page, "wq", "d1");
    await put(page, "bk", "e8");
    await put(page, "br", "h8");
    assert.equal(await fenField(page), "4k2r/8/8/8/8/8/8/3Q2K1 w - - 0 1");
    // By keyboard: the black pawn chosen with the arrow keys of the palette, then from h8 (the
    // square last put) two squares down and one left, Enter.
    await page.focus('#editor-palette input[value="br"]');
    await page.keyboard.press("ArrowRight"); // bb
    await page.keyboard.press("ArrowRight"); // bn
    await page.keyboard.press("ArrowRight"); // bp
    await page.focus('#editor-board button[tabindex="0"]');
    for (const key of ["ArrowDown", "ArrowDown", "ArrowLeft", "Enter"])
        await page.keyboard.press(key);
    assert.equal(
        await page.$eval('#editor-board button[data-square="g6"]', (el) =>
            el.getAttribute("aria-label"),
        ),
        "g6, black pawn",
    );
    // Black castles king side, and is to move.
    await page.click('#editor-castling input[value="k"]');
    await page.select("#editor-side", "b");
    const fen = "4k2r/8/6p1/8/8/8/8/3Q2K1 b k - 0 1";
    assert.equal(await fenField(page), fen);

    // The user plays White: the engine, Black, moves first.
    await page.select("#side", "w");
    await page.click("#editor-play");
    await b.untilPlies(page, 1, 10000);
    const s = await b.state(page);
    assert.equal(await page.evaluate(() => window.tolvane.game.startFen), fen);
    assert.ok(s.sent.includes(`position fen ${fen}`), s.sent.join(" | "));
    const replay = new Chess(fen);
    replay.move(s.history[0]); // throws on an illegal move
    assert.equal(replay.fen(), s.fen);
    // The editor closes on the game, and the FEN field follows the game again.
    assert.equal(
        await page.$eval("#editor", (el) => /** @type {HTMLDetailsElement} */ (el).open),
        false,
    );
    assert.equal(await fenField(page), s.fen);
    assert.deepEqual(page.errors, []);
    await page.close();
});

test("the editor offers only the castling rights and en passant squares that the pieces allow", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    // Opened, the editor holds the board's position.
    const set = "r3k3/8/8/8/8/8/8/4K2R w Kq - 0 1";
    await page.$eval("#fen", (el, fen) => /** @type {HTMLTextAreaElement} */ (el.value = fen), set);
    await page.click("#set-fen");
    await openEditor(page);
    assert.equal(await page.evaluate(() => window.tolvane.editor.fen()), set);
    /** @type {[string, string, string[]][]} position, castling boxes enabled, en passant squares */
    const cases = [
        ["rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "KQkq", []],
        ["r3k3/8/8/8/8/8/8/4K2R w Kq - 0 1", "Kq", []],
        // A king off its square, rooks on theirs: none for that side.
        ["r3k2r/8/8/8/8/8/8/R4K1R w kq - 0 1", "kq", []],
        // A rook of the other side's colour in the corner.
        ["r3k2R/8/8/8/8/8/8/4K3 w q - 0 1", "q", []],
        // After ...d5 or ...f5 beside the pawn on e5; not after ...c5, whose start square is
        // taken, nor after ...h5, which no pawn can take.
        ["4k3/2p5/8/2ppPp1p/8/8/8/4K3 w - - 0 1", "", ["d6", "f6"]],
        ["4k3/8/8/8/3Pp3/8/8/4K3 b - - 0 1", "", ["d3"]],
        ["4k3/8/8/8/3P4/8/8/4K3 b - - 0 1", "", []],
    ];
    for (const [fen, rights, eps] of cases) {
        await load(page, fen);
        const got = await page.evaluate(() => ({
            rights: [...document.querySelectorAll("#editor-castling input")]
                .filter((i) => !(/** @type {HTMLInputElement} */ (i).disabled))
                .map((i) => /** @type {HTMLInputElement} */ (i).value)
                .join(""),
            eps: [
                .../** @type {HTMLSelectElement} */ (document.getElementById("editor-ep")).options,
            ]
                .map((o) => o.value)
                .filter((v) => v !== "-"),
        }));
        assert.deepEqual(got, { rights, eps }, fen);
    }
    // Taking the h1 rook away takes White's O-O from the box and from the FEN.
    await load(page, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    await put(page, "empty", "h1");
    assert.equal(await page.$eval('#editor-castling input[value="K"]', (el) => el.disabled), true);
    assert.equal(await page.$eval('#editor-castling input[value="K"]', (el) => el.checked), false);
    assert.equal(await fenField(page), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w Qkq - 0 1");
    // An en passant square chosen goes into the FEN.
    await load(page, "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1");
    await page.select("#editor-ep", "d6");
    assert.equal(await fenField(page), "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    assert.deepEqual(page.errors, []);
    await page.close();
});

test("a position no game can reach is refused as the FEN field refuses it, the game left as it was", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    await openEditor(page);
    const id = await page.evaluate(() => window.tolvane.game.id);
    /** @type {[string, RegExp][]} */
    const refused = [
        ["8/8/8/8/8/8/8/8 w - - 0 1", /White has no king/],
        ["8/8/8/8/8/8/8/4K3 w - - 0 1", /Black has no king/],
        ["4k3/8/8/8/8/8/8/3KK3 w - - 0 1", /White has 2 kings/],
        ["4k2P/8/8/8/8/8/8/4K3 w - - 0 1", /A white pawn stands on h8/],
        ["4k3/8/8/8/8/8/8/p3K3 b - - 0 1", /A black pawn stands on a1/],
        ["R3k3/8/8/8/8/8/8/4K3 w - - 0 1", /Black's king on e8 is in check with White to move/],
    ];
    for (const [fen, words] of refused)
        for (const button of ["#editor-play", "#editor-analyse"]) {
            await load(page, fen);
            await page.click(button);
            const message = await page.$eval("#editor-message", (el) => el.textContent);
            assert.match(message, /^This position is refused: /, fen);
            assert.match(message, words, fen);
            assert.equal(
                await page.evaluate(() => window.tolvane.game.id),
                id,
                `${fen} was set up`,
            );
        }
    const { sent } = await b.state(page);
    assert.ok(!sent.some((l) => l.startsWith("position")), sent.join(" | "));

    // A change clears the message; a good position is analysed from.
    await put(page, "bk", "e8");
    assert.equal(await page.$eval("#editor-message", (el) => el.textContent), "");
    await load(page, "4k3/8/8/8/8/8/8/R3K3 b Q - 0 1");
    await page.click("#editor-analyse");
    await page.waitForFunction(() => window.tolvane.control.state === "analysing");
    assert.ok((await b.state(page)).sent.includes("position fen 4k3/8/8/8/8/8/8/R3K3 b Q - 0 1"));
    await page.click("#stop");
    assert.deepEqual(page.errors, []);
    await page.close();
});
