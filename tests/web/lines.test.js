// The engine's lines on the analysis board, in headless chromium: the number of lines asked for
// (MultiPV), each with its score and its own first move; the first line's best move as an arrow,
// the second's fainter, and the evaluation bar following the first line's score, for either side
// to move; the nodes shown also from the engine's lines in the middle of an iteration.
import assert from "node:assert/strict";
import { test } from "node:test";
import { createRequire } from "node:module";
import path from "node:path";

import * as b from "./browser.js";

const require = createRequire(path.join(b.ROOT, "web", "package.json"));
const { Chess } = await import(require.resolve("chess.js"));

const env = b.session();

async function setFen(page, fen) {
    await page.$eval("#fen", (el, f) => /** @type {HTMLTextAreaElement} */ (el.value = f), fen);
    await page.click("#set-fen");
}

const seen = (page) =>
    page.evaluate(() => ({
        rows: [...document.querySelectorAll("#a-lines .line")].map((row) => ({
            score: row.querySelector(".line-score").textContent,
            moves: [...row.querySelectorAll(".pv-move")].map((m) => m.textContent),
        })),
        arrows: window.tolvane.board.cg.state.drawable.autoShapes.map((s) => ({
            orig: s.orig,
            dest: s.dest,
            brush: s.brush,
        })),
        bar: Number(document.getElementById("eval-bar").getAttribute("aria-valuenow")),
        score: document.getElementById("a-score").textContent,
        sent: window.tolvane.engine.log.filter((l) => l.startsWith("> ")).map((l) => l.slice(2)),
    }));

test("three lines with their own first moves; the arrows and the bar follow the first line, for either side", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    // Each side to move with a mate in one: the first line is the mate, whose arrow is the
    // plain one, and the bar is nearly all the mating side's.
    const cases = [
        // what, FEN, the bar from White's side: above 90 or below 10
        ["White mates", "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "w"],
        ["Black mates", "rnb1k1nr/pppp1ppp/8/2b1p3/4P2q/PPP5/3P1PPP/RNBQKBNR b KQkq - 0 4", "b"],
    ];
    await page.select("#lines", "3");
    for (const [what, fen, mater] of cases) {
        await setFen(page, fen);
        await page.click("#analyse");
        await page.waitForFunction(
            () =>
                [...document.querySelectorAll("#a-lines .line .pv-move[data-ply='0']")].length ===
                    3 && document.getElementById("a-score").textContent.startsWith("#"),
            { timeout: 20000 },
        );
        const s = await seen(page);
        await page.click("#stop");
        const mate = new Chess(fen).moves({ verbose: true }).find((m) => m.san.endsWith("#"));
        assert.equal(s.rows.length, 3, what);
        const firsts = s.rows.map((r) => r.moves[0]);
        assert.equal(new Set(firsts).size, 3, `${what}: first moves ${firsts}`);
        assert.equal(firsts[0], mate.san, what);
        assert.equal(s.rows[0].score, mater === "w" ? "#1" : "#-1", what);
        // Each line's moves are legal from the position.
        for (const r of s.rows) {
            const replay = new Chess(fen);
            for (const san of r.moves) replay.move(san);
        }
        assert.deepEqual(s.arrows[0], { orig: mate.from, dest: mate.to, brush: "paleBlue" }, what);
        assert.equal(s.arrows[1].brush, "paleGrey", what);
        assert.equal(s.arrows.length, 2, what);
        const second = new Chess(fen).move(firsts[1]);
        assert.deepEqual([s.arrows[1].orig, s.arrows[1].dest], [second.from, second.to], what);
        assert.ok(mater === "w" ? s.bar > 90 : s.bar < 10, `${what}: the bar at ${s.bar}`);
        assert.ok(s.sent.includes("setoption name MultiPV value 3"), what);
        // Another position shown: the arrows of this one go.
        await page.keyboard.press("Home");
    }
    // A game's move is searched on one line again (the engine has Black, to move here).
    await b.newGame(page, { side: "w", tc: "60+0" });
    await page.waitForFunction(
        () => window.tolvane.engine.log.includes("> setoption name MultiPV value 1"),
        { timeout: 10000 },
    );
    assert.deepEqual(page.errors, []);
    await page.close();
});

test("during a long iteration the nodes follow the engine's lines from within it", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    await page.click("#analyse");
    // The engine's line from the middle of an iteration has no score; the page shows its nodes
    // before the iteration's end.
    await page.waitForFunction(
        () => {
            const log = window.tolvane.engine.log;
            const progress = log.findLastIndex((l) => /^info depth \d+ .*nodes /.test(l));
            if (
                progress < 0 ||
                log.findLastIndex(
                    (l) => l.startsWith("info multipv") || l.startsWith("info score"),
                ) > progress
            )
                return false;
            const nodes = Number(log[progress].match(/nodes (\d+)/)[1]);
            const shown = new Intl.NumberFormat(undefined, {
                notation: "compact",
                maximumSignificantDigits: 3,
            }).format(nodes);
            return document.getElementById("a-nodes").textContent === shown;
        },
        { timeout: 60000, polling: 50 },
    );
    await page.click("#stop");
    assert.deepEqual(page.errors, []);
    await page.close();
});
