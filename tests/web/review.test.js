// The game review: first its arithmetic in plain Node.js (lichess's winning chances, the marks by
// their drop, a move's accuracy and a side's game accuracy), then the review on the page in
// headless chromium: a short game with a known blunder marked as one, with a better move that
// saves the game, the marks in the PGN as NAGs, comments and the better line, the graph taking a
// click to its move, the page's own thread free meanwhile (its longest task measured), and
// Cancel.
import assert from "node:assert/strict";
import { test } from "node:test";
import { createRequire } from "node:module";
import path from "node:path";

import { judgeGame, markOf, moveAccuracy, winningChances } from "../../web/src/review.js";
import * as b from "./browser.js";

const require = createRequire(path.join(b.ROOT, "web", "package.json"));
const { Chess } = await import(require.resolve("chess.js"));

test("winning chances, marks and accuracy are lichess's", () => {
    // cp, the winning chances: the curve, held at ±1000 cp.
    for (const [cp, chances] of [
        [0, 0],
        [100, 0.18205],
        [-300, -0.50225],
        [1000, 0.95089],
        [5000, 0.95089],
        [-29999, -0.95089],
    ])
        assert.ok(Math.abs(winningChances(cp) - chances) < 1e-4, `${cp} cp`);
    // A move by White from one score to another (White's side): its mark.
    /** @type {[number, number, string | null][]} */
    const cases = [
        [0, -50, null],
        [0, -60, "inaccuracy"],
        [0, -120, "mistake"],
        [0, -150, "mistake"],
        [0, -170, "blunder"],
        [300, 150, "mistake"],
        // The same drop in centipawns matters less where the game is decided.
        [800, 650, null],
        [1000, -1000, "blunder"],
    ];
    for (const [before, after, mark] of cases) {
        const [move] = judgeGame([before, after], "w").moves;
        assert.equal(move.mark, mark, `${before} → ${after}`);
        assert.equal(markOf(move.drop), mark);
    }
    // For Black the scores read the other way.
    assert.equal(judgeGame([0, 170], "b").moves[0].mark, "blunder");
    assert.equal(judgeGame([0, -170], "b").moves[0].mark, null);
    // A move's accuracy on win% (0-100): nothing lost is 100; lichess's curve, +1, otherwise.
    for (const [before, after, accuracy] of [
        [50, 50, 100],
        [50, 70, 100],
        [60, 40, 41.02],
        [100, 0, 0],
    ])
        assert.ok(Math.abs(moveAccuracy(before, after) - accuracy) < 0.05, `${before} → ${after}`);
});

test("a side's game accuracy: 100 for a game without a loss, lower for the side that blundered", () => {
    const even = judgeGame(Array(21).fill(15), "w");
    assert.equal(Math.round(even.sides.w.accuracy), 100);
    assert.equal(Math.round(even.sides.b.accuracy), 100);
    // Black gives away a piece at the 10th move and the game goes on at that score.
    const cps = [15, 20, 15, 25, 20, 20, 15, 25, 20, 20, 350, 340, 345, 350, 340, 345, 350];
    const { sides, moves } = judgeGame(cps, "w");
    assert.equal(moves[9].color, "b");
    assert.equal(moves[9].mark, "blunder");
    assert.deepEqual(sides.b.counts, { inaccuracy: 0, mistake: 0, blunder: 1 });
    assert.ok(sides.b.accuracy < 80 && sides.w.accuracy > 95, JSON.stringify(sides));
    // A side that made no move has no accuracy.
    assert.equal(judgeGame([15, 30], "w").sides.b.accuracy, null);
});

const env = b.session();

// Scholar's mate: 3... Nf6?? lets 4. Qxf7 mate, which any guard of f7 prevents.
const SCHOLAR =
    '[White "W"]\n[Black "B"]\n[Result "1-0"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0';

async function load(page, text) {
    await page.$eval("#pgn-input", (el, t) => /** @type {any} */ (el.value = t), text);
    await page.click("#load-pgn");
}

test("a review marks the blunder with a move that saves the game, writes it into the PGN, and its graph jumps to a move", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    assert.ok(
        await page.evaluate(() => PerformanceObserver.supportedEntryTypes.includes("longtask")),
    );
    const longest = await b.watchLongTasks(page);
    await load(page, SCHOLAR);
    await page.select("#review-effort", "go movetime 200");
    await longest();
    await page.click("#review");
    assert.equal(await page.$eval("#review-progress", (el) => el.hidden), false);
    // The page answers while the review runs: a timer is late by little.
    const late = await b.timerLateness(page, 10, 20);
    await page.waitForFunction(() => window.tolvane.review.done, { timeout: 60000 });
    const longestTask = await longest();
    const r = await page.evaluate(() => {
        const main = window.tolvane.tree.mainline().map((n) => n.data);
        return {
            nf6: main[5],
            marks: [...document.querySelectorAll("#review-marks li")].map((li) => li.textContent),
            black: [...document.querySelectorAll('#review-summary tr[data-color="b"] td')].map(
                (td) => td.textContent,
            ),
            pgn: /** @type {HTMLTextAreaElement} */ (document.getElementById("pgn")).value,
            sent: window.tolvane.engine.log.filter((l) => l.startsWith("> go")),
            progressHidden: document.getElementById("review-progress").hidden,
        };
    });
    assert.equal(r.nf6.san, "Nf6");
    assert.deepEqual(r.nf6.nags, [4]);
    const better = r.nf6.comments[0].match(/^Blunder\. (\S+) was best\.$/)?.[1];
    assert.ok(better, `no better move in ${JSON.stringify(r.nf6.comments)}`);
    // The better move keeps White from mating at once.
    const after = new Chess("r1bqkbnr/pppp1ppp/2n5/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - 3 3");
    after.move(better);
    assert.ok(!after.moves().some((m) => m.endsWith("#")), `${better} still allows a mate`);
    assert.ok(
        r.marks.some((m) => m.startsWith(`3… Nf6?? Blunder: ${better} was best`)),
        `${r.marks}`,
    );
    // Black's accuracy, then its inaccuracies, mistakes and blunders.
    assert.equal(r.black[3], "1");
    assert.ok(Number(r.black[0].replace("%", "")) < 90, `Black's accuracy ${r.black[0]}`);
    // Into the PGN as lichess writes it: the NAG, the comment, the better line from before.
    const escaped = better.replace(/[+]/g, "\\+");
    assert.match(
        r.pgn,
        new RegExp(
            `3\\. Bc4 Nf6 \\$4 \\{ Blunder\\. ${escaped} was best\\. \\} \\( 3\\.\\.\\. ${escaped}`,
        ),
    );
    // The mate itself is no mistake; each position had one search of the effort chosen (the
    // mated one none).
    assert.equal(r.sent.filter((l) => l === "> go movetime 200").length, 7);
    assert.ok(r.progressHidden);
    console.log(
        `longest task on the page's thread during the review: ${longestTask.toFixed(0)} ms; ` +
            `a 20 ms timer late by at most ${late.toFixed(0)} ms`,
    );
    assert.ok(longestTask < 1000, `a task of ${longestTask} ms`);

    // The graph takes a click: to the position after the blunder.
    const box = await page.$eval("#review-graph svg", (el) => {
        const r = el.getBoundingClientRect();
        return { x: r.left, y: r.top, w: r.width, h: r.height };
    });
    await page.mouse.click(box.x + (box.w * 6) / 7, box.y + box.h / 2);
    assert.equal(await page.evaluate(() => window.tolvane.view), 6);
    assert.equal(
        await page.evaluate(() => window.tolvane.board.cg.getFen()),
        "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR",
    );
    // Reviewed again: the marks are not written twice.
    await page.click("#review");
    await page.waitForFunction(() => !window.tolvane.review.on && window.tolvane.review.done, {
        timeout: 60000,
    });
    const again = await page.evaluate(() => window.tolvane.tree.mainline()[5].data);
    assert.equal(again.nags.filter((n) => n === 4).length, 1);
    assert.equal(again.comments.filter((c) => c.startsWith("Blunder")).length, 1);
    assert.deepEqual(page.errors, []);
    await page.close();
});

test("a review can be cancelled: the searches stop, nothing is marked, the page analyses again", async () => {
    const page = await b.open(env.browser, env.server.url, b.DESKTOP);
    await load(page, SCHOLAR);
    await page.select("#review-effort", "go movetime 2000");
    await page.click("#review");
    await page.waitForFunction(() => window.tolvane.engine.log.includes("> go movetime 2000"));
    await page.click("#review-cancel");
    const s = await page.evaluate(() => ({
        on: window.tolvane.review.on,
        done: window.tolvane.review.done,
        hidden: document.getElementById("review-progress").hidden,
        nags: window.tolvane.tree.mainline().flatMap((n) => n.data.nags ?? []),
    }));
    assert.deepEqual(s, { on: false, done: null, hidden: true, nags: [] });
    await page.waitForFunction(() => window.tolvane.engine.log.includes("> stop"));
    await page.click("#analyse");
    await page.waitForFunction(() => document.getElementById("a-depth").textContent !== "–", {
        timeout: 20000,
    });
    await page.click("#stop");
    assert.deepEqual(page.errors, []);
    await page.close();
});
