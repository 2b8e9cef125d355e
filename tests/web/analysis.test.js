// How the page reads the engine's info lines: scores from White's side with mates as "#n" and a
// mated position as its end, and the variation in SAN. Plain Node.js: these are the page's own modules.
import assert from "node:assert/strict";
import { test } from "node:test";

import { formatScore, parseInfo, pvToSan } from "../../web/src/analysis.js";

test("scores are shown in pawns from White's side, mates as #n for the side that mates", () => {
    // The score as the engine prints it (side to move's view), side to move, what the page shows.
    const cases = [
        [{ cp: 23 }, "w", "+0.23"],
        [{ cp: 23 }, "b", "−0.23"],
        [{ cp: -150 }, "w", "−1.50"],
        [{ cp: -150 }, "b", "+1.50"],
        [{ cp: 0 }, "b", "0.00"],
        [{ cp: 29999 }, "w", "+299.99"], // centipawns are never a mate: the engine says "mate"
        [{ mateIn: 1 }, "w", "#1"],
        [{ mateIn: 1 }, "b", "#-1"], // Black to move mates at once
        [{ mateIn: -1 }, "w", "#-1"], // White to move is mated in one
        [{ mateIn: -1 }, "b", "#1"],
        [{ mateIn: 12 }, "b", "#-12"],
        [{ mateIn: 0 }, "w", "Checkmate"], // mated on the board: the end, not a score
        [{ mateIn: 0 }, "b", "Checkmate"],
    ];
    for (const [info, turn, shown] of cases)
        assert.equal(formatScore(info, turn), shown, `${JSON.stringify(info)}, ${turn} to move`);
});

test("info lines are read field by field, the variation to the end of the line", () => {
    assert.deepEqual(parseInfo("info score cp 23 depth 7 nodes 12345 time 40 pv e2e4 e7e5 g1f3"), {
        cp: 23,
        depth: 7,
        nodes: 12345,
        time: 40,
        pv: ["e2e4", "e7e5", "g1f3"],
    });
    assert.deepEqual(parseInfo("info score mate -2 depth 3 nodes 90 time 0 pv h7h8 g6h7"), {
        mateIn: -2,
        depth: 3,
        nodes: 90,
        time: 0,
        pv: ["h7h8", "g6h7"],
    });
    // A mated root: no variation at all.
    assert.deepEqual(parseInfo("info score mate 0 depth 1 seldepth 1 nodes 1 nps 1000 time 1"), {
        mateIn: 0,
        depth: 1,
        nodes: 1,
        time: 1,
        pv: [],
    });
    // A level's search weighs several lines: each says its rank, and only the first is shown.
    assert.deepEqual(
        parseInfo("info multipv 2 score cp -15 depth 2 nodes 710 time 1 pv b8a6 f1a6"),
        {
            multipv: 2,
            cp: -15,
            depth: 2,
            nodes: 710,
            time: 1,
            pv: ["b8a6", "f1a6"],
        },
    );
    assert.equal(parseInfo("info depth 8"), null);
    assert.equal(parseInfo("bestmove e2e4"), null);
});

test("a variation becomes SAN and stops at the first move the rules refuse", () => {
    const start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    assert.deepEqual(
        pvToSan(start, ["e2e4", "e7e5", "g1f3", "b8c6"]).map((m) => m.san),
        ["e4", "e5", "Nf3", "Nc6"],
    );
    assert.deepEqual(
        pvToSan(start, ["e2e4", "e2e4", "g1f3"]).map((m) => m.san),
        ["e4"],
    );
    const promotion = "8/P3k3/8/8/8/8/8/4K3 w - - 0 1";
    assert.deepEqual(
        pvToSan(promotion, ["a7a8n", "e7d6"]).map((m) => m.san),
        ["a8=N", "Kd6"],
    );
    assert.equal(pvToSan(promotion, ["a7a8"]).length, 0, "a promotion needs its piece");
});
