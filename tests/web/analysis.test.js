// How the page reads the engine's info lines: scores from White's side with mates as "#n", and
// the variation in SAN. Plain Node.js: these are the page's own modules.
import assert from "node:assert/strict";
import { test } from "node:test";

import { formatScore, parseInfo, pvToSan } from "../../web/src/analysis.js";

test("scores are shown in pawns from White's side, mates as #n for the side that mates", () => {
    // cp as the engine prints it (side to move's view), side to move, what the page shows.
    const cases = [
        [23, "w", "+0.23"],
        [23, "b", "−0.23"],
        [-150, "w", "−1.50"],
        [-150, "b", "+1.50"],
        [0, "b", "0.00"],
        [29871, "w", "+298.71"], // the last score that is no mate
        [29999, "w", "#1"], // mates at ply 1
        [29999, "b", "#-1"], // Black to move mates at once
        [29997, "w", "#2"],
        [29996, "w", "#2"], // ply 4: still the second move of the mating side
        [-29998, "w", "#-1"], // White to move is mated at ply 2
        [-29998, "b", "#1"],
        [-30000, "w", "#-0"], // mated on the board: no legal move
        [-29872, "b", "#64"],
    ];
    for (const [cp, turn, shown] of cases)
        assert.equal(formatScore({ cp }, turn), shown, `cp ${cp}, ${turn} to move`);
});

test("info lines are read field by field, the variation to the end of the line", () => {
    assert.deepEqual(parseInfo("info score cp 23 depth 7 nodes 12345 time 40 pv e2e4 e7e5 g1f3"), {
        cp: 23,
        depth: 7,
        nodes: 12345,
        time: 40,
        pv: ["e2e4", "e7e5", "g1f3"],
    });
    assert.deepEqual(parseInfo("info score cp -29998 depth 3 nodes 90 time 0 pv"), {
        cp: -29998,
        depth: 3,
        nodes: 90,
        time: 0,
        pv: [],
    });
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
