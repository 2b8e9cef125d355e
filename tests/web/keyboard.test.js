// The page by keyboard alone and through a screen reader's ears, in headless chromium: Tab and
// the arrow keys reach every control and every square, a game is started, played by the move box
// and by the board's squares, and looked back through with ← → Home End and the move list's
// buttons; each move, the user's and the engine's, is said in words in the live region; and
// every control has a name in the accessibility tree.
import assert from "node:assert/strict";
import { test } from "node:test";

import * as b from "./browser.js";

const env = b.session();

const focused = (page) =>
    page.evaluate(() => {
        const el = document.activeElement;
        const data = /** @type {HTMLElement} */ (el)?.dataset ?? {};
        return { id: el?.id ?? "", square: data.square ?? "", ply: data.ply ?? "" };
    });

// Tab (or Shift+Tab) until the focus is where `want` says, as a keyboard user does.
async function tabTo(page, want, { back = false } = {}) {
    for (let i = 0; i < 60; i++) {
        const f = await focused(page);
        if (want(f)) return f;
        if (back) await page.keyboard.down("Shift");
        await page.keyboard.press("Tab");
        if (back) await page.keyboard.up("Shift");
    }
    assert.fail("Tab never got there");
}

// From the square with the focus to another, by arrow keys (White at the bottom).
async function arrowTo(page, to) {
    const from = (await focused(page)).square;
    const files = to.charCodeAt(0) - from.charCodeAt(0);
    const ranks = Number(to[1]) - Number(from[1]);
    for (let i = 0; i < Math.abs(files); i++)
        await page.keyboard.press(files > 0 ? "ArrowRight" : "ArrowLeft");
    for (let i = 0; i < Math.abs(ranks); i++)
        await page.keyboard.press(ranks > 0 ? "ArrowUp" : "ArrowDown");
    assert.equal((await focused(page)).square, to);
}

// What the live region has said since the page opened.
async function listen(page) {
    await page.evaluate(() => {
        const w = /** @type {any} */ (window);
        const heard = (w.heard = []);
        const region = document.getElementById("announce");
        new MutationObserver(() => heard.push(region.textContent)).observe(region, {
            childList: true,
            characterData: true,
            subtree: true,
        });
    });
    return () => page.evaluate(() => /** @type {any} */ (window).heard);
}

const plies = (page) => page.evaluate(() => window.tolvane.game.chess.history().length);
const boardFen = (page) => page.evaluate(() => window.tolvane.board.cg.getFen());

test("a game by keyboard alone: Tab, the move box, the board's squares, ← → Home End", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    const heard = await listen(page);
    // The clock: the select's arrow keys, as a keyboard user picks.
    await tabTo(page, (f) => f.id === "time-control");
    await page.keyboard.press("Home");
    assert.equal(await page.$eval("#time-control", (el) => el.value), "60+0");
    await tabTo(page, (f) => f.id === "new-game");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.tolvane.game.playing);

    // A move typed in SAN, and the engine's answer, both said in words.
    await tabTo(page, (f) => f.id === "move-input");
    await page.keyboard.type("e4");
    await page.keyboard.press("Enter");
    await b.untilPlies(page, 2, 5000);
    // A move that is not legal: said why, nothing played.
    await page.keyboard.type("Ke3");
    await page.keyboard.press("Enter");
    assert.match(
        await page.$eval("#move-message", (el) => el.textContent),
        /"Ke3" is no legal move/,
    );
    assert.equal(await plies(page), 2);
    await page.$eval("#move-input", (el) => {
        /** @type {HTMLInputElement} */ (el).value = "";
    });

    // The board: one Tab stop, then the arrows; Enter picks the knight up and puts it down.
    await tabTo(page, (f) => f.square !== "", { back: true });
    await arrowTo(page, "g1");
    assert.equal(
        await page.$eval('[data-square="g1"]', (el) => el.getAttribute("aria-label")),
        "g1, white knight",
    );
    await page.keyboard.press("Enter");
    assert.equal(
        await page.$eval('[data-square="f3"]', (el) => el.getAttribute("aria-label")),
        "f3, empty, a move",
    );
    await arrowTo(page, "f3");
    await page.keyboard.press("Space");
    await b.untilPlies(page, 4, 5000);
    const history = await page.evaluate(() => window.tolvane.game.chess.history());
    assert.equal(history[2], "Nf3");
    assert.equal((await focused(page)).square, "f3", "the focus left the square");

    // Looking back: Home, ←, →, End, from anywhere but a field.
    await page.focus("#flip");
    const live = await boardFen(page);
    await page.keyboard.press("Home");
    assert.equal(await boardFen(page), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR");
    await page.keyboard.press("ArrowRight");
    assert.equal(await boardFen(page), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR");
    assert.equal(await page.evaluate(() => window.tolvane.view), 1);
    await page.keyboard.press("End");
    assert.equal(await boardFen(page), live);
    await page.keyboard.press("ArrowLeft");
    assert.equal(await page.evaluate(() => window.tolvane.view), 3);
    // Looking back, the board takes no move; the game goes on where it stands.
    assert.equal(await page.evaluate(() => window.tolvane.board.movable), false);
    await page.keyboard.press("End");

    // The move list: its moves are buttons that show their position, with the move in words.
    await tabTo(page, (f) => f.ply === "1");
    assert.equal(
        await page.$eval('#moves button[data-ply="1"]', (el) => el.getAttribute("aria-label")),
        "1. White: Pawn to e4",
    );
    await page.keyboard.press("Enter");
    assert.equal(await boardFen(page), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR");
    assert.equal(await page.$eval('#moves [aria-current="step"]', (el) => el.dataset.ply), "1");
    // The arrows from the list step on, and the focus follows the move shown.
    await page.keyboard.press("ArrowRight");
    assert.equal(
        await page.evaluate(() => /** @type {HTMLElement} */ (document.activeElement).dataset.ply),
        "2",
    );
    await page.keyboard.press("End");

    const said = (await heard()).join(" | ");
    assert.match(said, /New game, you playing White, 1 min \+ 0 s/);
    assert.match(said, /You: Pawn to e4/);
    assert.match(said, /Tolvane[^:]*: (Pawn|Knight) /);
    assert.match(said, /You: Knight to f3/);
    assert.deepEqual(page.errors, []);
    await page.close();
});

test("the engine's checks and captures are said in words, and the end of the game", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    const heard = await listen(page);
    // White to move mates with Qxf7: the user plays Black and hears the engine's mate.
    await page.$eval(
        "#fen",
        (el, t) => (el.value = t),
        "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    );
    await page.click("#set-fen");
    await b.newGame(page, { side: "b", tc: "movetime", movetime: 0.3 });
    await page.waitForFunction(() => window.tolvane.game.result !== null, { timeout: 5000 });
    const said = (await heard()).join(" | ");
    assert.match(
        said,
        /Tolvane[^:]*: Queen takes f7, checkmate\. Game over: 1–0 · White wins by checkmate/,
    );
    assert.deepEqual(page.errors, []);
    await page.close();
});

// Roles a user acts on: each must have a name a screen reader can say.
const CONTROLS = new Set(["button", "combobox", "textbox", "checkbox", "spinbutton", "listbox"]);

test("every control has a name in the accessibility tree, the board's 64 squares too", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    await b.newGame(page, { side: "w", tc: "60+0" });
    await b.clickMove(page, "e2", "e4");
    await b.untilPlies(page, 2, 5000);
    // The fields of the other clocks are shown too.
    await page.select("#time-control", "custom");
    await b.answer(page, false);
    await page.select("#time-control", "custom");
    await b.answer(page, false);
    const tree = await page.accessibility.snapshot({ interestingOnly: false });
    const nameless = [];
    const names = [];
    const squares = [];
    const texts = [];
    (function walk(node) {
        if (node.role === "StaticText" || node.role === "text") texts.push(node.name);
        if (CONTROLS.has(node.role)) {
            if (!node.name?.trim()) nameless.push(`${node.role} (${node.value ?? ""})`);
            names.push(`${node.role}: ${node.name}`);
            if (/^[a-h][1-8], /.test(node.name ?? "")) squares.push(node.name);
        }
        for (const child of node.children ?? []) walk(child);
    })(tree);
    assert.deepEqual(nameless, [], "controls without a name");
    // The widget's own drawing is not read out: its coordinates would be "1 2 3 … a b c".
    assert.deepEqual(
        texts.filter((t) => /^[1-8a-h]$/.test(t ?? "")),
        [],
        "the board's coordinates are read out",
    );
    assert.equal(squares.length, 64, "the board's squares");
    assert.ok(squares.includes("e4, white pawn"), squares.join(" "));
    assert.ok(squares.includes("e5, black pawn") || squares.some((s) => /black/.test(s)));
    for (const name of [
        "button: New game",
        "button: Take back",
        "button: Resign",
        "button: Flip board",
        "button: Analyse",
        "textbox: Your move, in SAN or squares",
        "combobox: You play",
        "combobox: Engine's level (Elo)",
        "combobox: Time",
        "button: Previous move (left arrow)",
        "button: 1. White: Pawn to e4",
        "textbox: FEN",
        "textbox: PGN",
        "checkbox: Show the engine's thinking during my game",
    ])
        assert.ok(
            names.some((n) => n.startsWith(name)),
            `no ${name} in ${names.join(", ")}`,
        );
    // The live region and the board's group are there for a screen reader.
    assert.equal(await page.$eval("#announce", (el) => el.getAttribute("aria-live")), "polite");
    assert.match(
        await page.$eval("#board-keys", (el) => el.getAttribute("aria-label")),
        /arrow keys/,
    );
    assert.deepEqual(page.errors, []);
    await page.close();
});
