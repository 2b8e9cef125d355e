// The move tree (tree.js) and its PGN, in plain Node.js: a PGN's tags, comments, NAGs and side
// lines read and written back with the same meaning; a PGN refused with the line and the move
// where it fails; side lines made, made the main line and deleted; the main line following a
// game's moves. Then the same on the page, in headless chromium: side lines from the board, the
// move list showing them indented, promote and delete, ← → ↑ ↓, a PGN pasted in and copied out, a
// bad one refused with the board kept, and a file of several games offered as a choice.
import assert from "node:assert/strict";
import { test } from "node:test";
import { createRequire } from "node:module";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

import { MAX_PGN_BYTES, MoveTree, openPgn, readPgn } from "../../web/src/tree.js";
import * as b from "./browser.js";

const require = createRequire(path.join(b.ROOT, "web", "package.json"));
const { Chess } = await import(require.resolve("chess.js"));

const START = new Chess().fen();

// Every game of a PGN text played through: {games: [{headers, tree}]}, or the first refusal.
/** @returns {any} */
function read(text) {
    const r = readPgn(text);
    if ("error" in r) return r;
    const games = r.games.map((g) => ({ headers: g.headers, ...openPgn(g) }));
    return games.find((g) => "error" in g) ?? { games };
}

// A game with every kind of thing a PGN holds: tags, a comment before the moves, comments after
// moves, NAGs by symbol and by number, side lines, a side line within a side line.
const RICH = `[Event "Club match"]
[Site "Tolvane"]
[Date "2026.05.01"]
[Round "3"]
[White "Ann"]
[Black "Bo"]
[Result "1-0"]

{ A sharp one. } 1. e4 e5 2. Nf3 ( 2. Bc4 Nf6 ( 2... Bc5 3. Qh5 ) 3. d3 ) 2... Nc6 3. Bb5 $1
{ The Spanish. } 3... a6?! ( 3... Nf6 4. O-O ) 4. Ba4 Nf6 5. O-O 1-0`;

// A tree's content, whatever its PGN's spacing: each move as SAN with its NAGs and comments, and
// its side lines in brackets, in the order the PGN gives them.
function meaning(tree) {
    const line = (node) => {
        const [main, ...sides] = node.children;
        if (!main) return [];
        const say = (n) =>
            [n.data.san, ...(n.data.nags ?? []).map((g) => `$${g}`), ...(n.data.comments ?? [])]
                .map((c) => c.trim())
                .join(" ");
        return [
            say(main),
            ...sides.map((s) => `(${[say(s), ...line(s)].join(" ")})`),
            ...line(main),
        ];
    };
    return [...tree.comments.map((c) => c.trim()), ...line(tree.root)].join(" ");
}

test("a PGN's tags, comments, NAGs and side lines come back from the tree's PGN with their meaning", () => {
    const first = read(RICH);
    assert.ok("games" in first, JSON.stringify(first));
    const [{ headers, tree }] = first.games;
    assert.equal(headers.get("White"), "Ann");
    assert.equal(headers.get("Result"), "1-0");
    assert.equal(
        meaning(tree),
        "A sharp one. e4 e5 Nf3 (Bc4 Nf6 (Bc5 Qh5) d3) Nc6 Bb5 $1 The Spanish. a6 $6 (Nf6 O-O) " +
            "Ba4 Nf6 O-O",
    );
    const written = tree.pgn(headers);
    const again = read(written);
    assert.ok("games" in again, written);
    assert.equal(meaning(again.games[0].tree), meaning(tree));
    assert.deepEqual([...again.games[0].headers], [...headers]);
    // Every move of the tree knows its position: the main line's last one is the game's.
    const game = new Chess();
    for (const n of tree.mainline()) game.move(n.data.san);
    assert.equal(tree.mainline().at(-1)?.data.fen, game.fen());
});

test("a bad PGN is refused with the line and the move where it fails", () => {
    /** @type {[string, string, RegExp][]} */
    const cases = [
        // what, PGN, the message (a pattern)
        [
            "a move the rules refuse",
            "1. e4 e5 2. Ke3 Nc6",
            /^Move 2\. Ke3 \(line 1, White to move\)/,
        ],
        [
            "an illegal move in a side line, on its own line",
            '[Event "x"]\n\n1. e4 e5\n2. Nf3 (2. Bc4 Nf6\n3. Bxh7 Qh4) Nc6',
            /^Move 3\. Bxh7 \(line 5, White to move\)/,
        ],
        [
            "a word that is no move",
            "1. e4 e5 2. Nf3 hello 3. Bb5",
            /^Line 1: "hello" is not a move/,
        ],
        ["nothing at all", "   \n", /^No game found/],
        ["a text past the size the board reads", " ".repeat(MAX_PGN_BYTES + 1), /up to 8 MB/],
        [
            "a FEN tag that is no position",
            '[FEN "8/8/8/8/8/8/8/8 w - - 0 1"]\n\n1. e4',
            /^The FEN tag is refused/,
        ],
        [
            "the second game's move",
            "1. e4 e5 *\n\n1. d4 Nxd5 *",
            /^Move 1… Nxd5 of game 2 \(line 3/,
        ],
    ];
    for (const [what, pgn, message] of cases) {
        const r = read(pgn);
        assert.ok("error" in r, `${what}: read as a game`);
        assert.match(r.error, message, what);
    }
    // A set-up position and a game of several: each read.
    const fen = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
    const setUp = read(`[SetUp "1"]\n[FEN "${fen}"]\n\n1. e4 Kd7 *\n\n[White "X"]\n\n1. d4 *`);
    assert.ok("games" in setUp);
    assert.equal(setUp.games.length, 2);
    assert.equal(setUp.games[0].tree.startFen, fen);
    assert.equal(setUp.games[1].tree.mainline()[0].data.san, "d4");
});

test("side lines are made, made the main line and deleted; the main line follows the game", () => {
    const tree = new MoveTree(START);
    tree.followGame(["e4", "e5", "Nf3"]);
    const [e4, e5] = tree.mainline();
    // A move from an earlier position makes a side line; the same move again finds it.
    const c5 = tree.play([e4], { from: "c7", to: "c5" });
    assert.ok(c5);
    assert.equal(tree.play([e4], "c5"), c5);
    assert.equal(tree.play([e4], "e5"), e5, "the main line's own move is no new line");
    assert.equal(tree.play([e4], "Ke7"), null, "a move the rules refuse");
    const nf3 = /** @type {any} */ (tree.play([e4, c5], "Nf3"));
    assert.equal(tree.onMainline([e4, c5]), false);
    assert.match(tree.pgn(new Map()), /^1\. e4 e5 \( 1\.\.\. c5 2\. Nf3 \) 2\. Nf3 \*/);
    tree.promote([e4, c5, nf3]);
    assert.deepEqual(
        tree.mainline().map((n) => n.data.san),
        ["e4", "c5", "Nf3"],
    );
    assert.match(tree.pgn(new Map()), /^1\. e4 c5 \( 1\.\.\. e5 2\. Nf3 \) 2\. Nf3 \*/);
    tree.remove([e4, e5]);
    assert.match(tree.pgn(new Map()), /^1\. e4 c5 2\. Nf3 \*/);
    // The game's moves again: the tree's main line becomes them, keeping what they share.
    tree.followGame(["e4", "c5"]);
    assert.deepEqual(
        tree.mainline().map((n) => n.data.san),
        ["e4", "c5"],
    );
    tree.followGame(["d4"]);
    assert.deepEqual(
        tree.mainline().map((n) => n.data.san),
        ["d4"],
    );
    assert.equal(tree.root.children.length, 2, "the e4 line stays as a side line");
});

// ---- the page

const env = b.session();

const movesText = (page) =>
    page.evaluate(() => ({
        main: [...document.querySelectorAll("#moves > li:not(.side-lines) .move")].map(
            (e) => e.textContent,
        ),
        sides: [...document.querySelectorAll("#moves .side-line")].map((e) =>
            [...e.querySelectorAll(".move")].map((m) => m.textContent).join(" "),
        ),
        current: document.querySelector('#moves [aria-current="step"]')?.textContent ?? null,
        pgn: /** @type {HTMLTextAreaElement} */ (document.getElementById("pgn")).value,
        fen: window.tolvane.board.cg.getFen(),
    }));

test("on the page: a side line from the board, shown indented, made the main line and deleted; the keys walk it", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    const play = async (from, to) => {
        const n = await page.evaluate(() => document.querySelectorAll("#moves .move").length);
        await b.clickMove(page, from, to);
        await page.waitForFunction(
            (n) => document.querySelectorAll("#moves .move").length === n + 1,
            { timeout: 5000 },
            n,
        );
    };
    for (const [from, to] of [
        ["e2", "e4"],
        ["e7", "e5"],
        ["g1", "f3"],
    ])
        await play(from, to);
    // Back to after 1. e4, where Black plays c5 instead: a side line under 1... e5.
    await page.click('#moves button[data-ply="1"]');
    await play("c7", "c5");
    await play("b1", "c3");
    let m = await movesText(page);
    assert.deepEqual(m.main, ["e4", "e5", "Nf3"]);
    assert.deepEqual(m.sides, ["c5 Nc3"]);
    assert.equal(m.current, "Nc3");
    assert.match(m.pgn, /1\. e4 e5 \( 1\.\.\. c5 2\. Nc3 \) 2\. Nf3 \*/);
    assert.equal(
        await page.evaluate(() => window.tolvane.game.chess.history().join(" ")),
        "e4 e5 Nf3",
    );
    // The keys: ← back along the side line, ↑ to the start, ↓ to the end of the line shown.
    await page.focus("#flip");
    await page.keyboard.press("ArrowLeft");
    assert.equal((await movesText(page)).current, "c5");
    await page.keyboard.press("ArrowDown");
    assert.equal((await movesText(page)).current, "Nc3");
    await page.keyboard.press("ArrowUp");
    assert.equal((await movesText(page)).fen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR");
    await page.keyboard.press("ArrowRight");
    assert.equal((await movesText(page)).current, "e4");
    // Made the main line: the game's moves are the line's now, the old main line a side line.
    await page.click("#moves .side-line button.move:last-child");
    await page.click("#promote-line");
    m = await movesText(page);
    assert.deepEqual(m.main, ["e4", "c5", "Nc3"]);
    assert.deepEqual(m.sides, ["e5 Nf3"]);
    assert.equal(
        await page.evaluate(() => window.tolvane.game.chess.history().join(" ")),
        "e4 c5 Nc3",
    );
    // Analysis of a side line's move sends its own moves.
    await page.click("#moves .side-line button.move:last-child");
    await page.click("#analyse");
    await page.waitForFunction(() =>
        window.tolvane.engine.log.some((l) => l.endsWith("moves e2e4 e7e5 g1f3")),
    );
    // A move of the engine's line looked at, then back: to the side line's move, not the game.
    await page.waitForSelector('#a-pv .pv-move[data-ply="0"]', { timeout: 20000 });
    await page.click("#stop");
    await page.waitForFunction(
        () => document.getElementById("a-best").textContent.startsWith("Best move"),
        { timeout: 5000 },
    );
    await page.click('#a-pv .pv-move[data-ply="0"]');
    await page.click("#back-to-game");
    assert.equal((await movesText(page)).current, "Nf3");
    assert.equal((await movesText(page)).fen, "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R");
    // Deleted: the side line goes, the board shows the move it left from.
    await page.click("#delete-line");
    await page.click("#delete-line");
    m = await movesText(page);
    assert.deepEqual(m.sides, []);
    assert.equal(m.current, "e4");
    assert.match(m.pgn, /\n1\. e4 c5 2\. Nc3 \*/);
    assert.deepEqual(page.errors, []);
    await page.close();
});

test("on the page: a PGN pasted in and copied out, a bad one refused with its place, several games offered", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    const load = async (text) => {
        await page.$eval("#pgn-input", (el, t) => /** @type {any} */ (el.value = t), text);
        await page.click("#load-pgn");
        return page.$eval("#pgn-message", (el) => el.textContent);
    };
    assert.match(await load(RICH), /Game loaded: 9 moves/);
    const tags = await page.$eval("#pgn-tags", (el) => el.textContent);
    assert.match(tags, /White\s*Ann/);
    assert.match(tags, /Black\s*Bo/);
    let m = await movesText(page);
    assert.deepEqual(m.main, ["e4", "e5", "Nf3", "Nc6", "Bb5!", "a6?!", "Ba4", "Nf6", "O-O"]);
    assert.deepEqual(m.sides, ["Bc4 Nf6 Bc5 Qh5 d3", "Nf6 O-O"]);
    // Shown from its start; → steps along it.
    assert.equal(m.fen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR");
    const out = read(m.pgn);
    assert.ok("games" in out, m.pgn);
    assert.equal(
        meaning(out.games[0].tree),
        meaning(/** @type {any} */ (read(RICH)).games[0].tree),
    );
    assert.match(m.pgn, /\[White "Ann"\]/);
    assert.match(m.pgn, /\[Result "1-0"\]/);

    // A bad one: refused, saying where; the board and the moves stay as they were.
    await page.click('#moves button[data-ply="3"]');
    const before = await movesText(page);
    assert.match(
        await load('[Event "x"]\n\n1. e4 e5\n2. Nf3 Nc6\n3. Bb5 a6 4. Bxc6 Nf3'),
        /refused: Move 4… Nf3 \(line 5, Black to move\) is not legal there/,
    );
    assert.deepEqual(await movesText(page), before);

    // A file of several games: a choice, then the one chosen; a game of it that does not play
    // through is refused when it is opened, naming the game.
    const dir = mkdtempSync(path.join(tmpdir(), "tolvane-pgn-"));
    const file = path.join(dir, "games.pgn");
    writeFileSync(
        file,
        '[White "A"]\n\n1. e4 *\n\n[White "B"]\n\n1. d4 d5 *\n\n[White "C"]\n\n1. e4 Ke7 *',
    );
    const input = /** @type {import("puppeteer-core").ElementHandle<HTMLInputElement>} */ (
        await page.$("#pgn-file")
    );
    await input.uploadFile(file);
    await page.waitForFunction(() =>
        document.getElementById("pgn-message").textContent.startsWith("3 games"),
    );
    rmSync(dir, { recursive: true });
    const options = await page.$$eval("#pgn-games option", (os) => os.map((o) => o.textContent));
    assert.equal(options.length, 3);
    assert.match(options[1], /^2\. B/);
    await page.select("#pgn-games", "2");
    await page.click("#pgn-open-game");
    assert.match(
        await page.$eval("#pgn-message", (el) => el.textContent),
        /Move 1… Ke7 of game 3 \(line 11, Black to move\)/,
    );
    await page.select("#pgn-games", "1");
    await page.click("#pgn-open-game");
    m = await movesText(page);
    assert.deepEqual(m.main, ["d4", "d5"]);
    assert.deepEqual(page.errors, []);
    await page.close();
});
