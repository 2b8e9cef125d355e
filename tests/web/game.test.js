// The position command the page sends for a game: the whole game while it has at most
// MAX_LINE_MOVES plies, else from the last capture or pawn move, else (a free board only) the
// position alone; and the engine the page ships takes the longest such line whole. Plain Node.js:
// the page's own modules, and its engine from the built folder (make web).
import assert from "node:assert/strict";
import path from "node:path";
import { test } from "node:test";
import { pathToFileURL } from "node:url";

import { Game, MAX_LINE_MOVES, START_FEN, numberMoves } from "../../web/src/game.js";
import { FOLDER } from "./browser.js";

// Knights out and back: four plies that change nothing for good.
const SHUFFLE = ["g1f3", "g8f6", "f3g1", "f6g8"];
const shuffles = (plies) => Array.from({ length: plies }, (_, i) => SHUFFLE[i % 4]);

function played(fen, moves) {
    const game = new Game({ fen });
    for (const m of moves) {
        const done = game.chess.move({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] });
        assert.ok(done, `${m} is not legal`);
    }
    return game;
}

// The FEN after some of the moves, as the rules library writes it.
const fenAfter = (fen, moves) => played(fen, moves).fen;

const PROMOTION = "8/P3k3/8/8/8/8/8/4K3 w - - 0 1";
const long = [...shuffles(400), "e2e4", "e7e5", ...shuffles(400)];

/** @type {[string, string, string[], string | null, number][]} */
// prettier-ignore
const CASES = [
    // what, start, moves, the FEN the line starts from, how many of the moves it carries
    ["a short game", START_FEN, ["e2e4", "e7e5"], START_FEN, 2],
    ["a promotion", PROMOTION, ["a7a8q", "e7d6"], PROMOTION, 2],
    ["no moves", START_FEN, [], START_FEN, 0],
    ["the longest whole game", START_FEN, shuffles(MAX_LINE_MOVES), START_FEN, MAX_LINE_MOVES],
    ["a longer one: from its last pawn move", START_FEN, long, fenAfter(START_FEN, long.slice(0, 402)), 400],
    ["a free board past the limit: the position alone", START_FEN, shuffles(MAX_LINE_MOVES + 1), null, 0],
];

test("the position command carries the game, or the part of it that can still repeat", () => {
    for (const [what, start, moves, from, carried] of CASES) {
        const game = played(start, moves);
        const tail = moves.slice(moves.length - carried);
        const expected =
            `position fen ${from ?? game.fen}` + (tail.length ? ` moves ${tail.join(" ")}` : "");
        assert.equal(game.uciPosition(), expected, what);
    }
});

test("moves are numbered from the FEN's move number, Black's first move too", () => {
    const black = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 7";
    const labels = (fen, moves) =>
        numberMoves(fen, played(fen, moves).chess.history({ verbose: true })).map(
            ({ number, numbered }) => (numbered ? number : null),
        );
    assert.deepEqual(labels(START_FEN, ["e2e4", "e7e5", "g1f3"]), [1, null, 2]);
    assert.deepEqual(labels(black, ["e7e5", "g1f3", "b8c6"]), [7, 8, null]);
    assert.deepEqual(labels(black, []), []);
});

// The engine of the built page under Node.js: it must take every line uciPosition writes, and
// stand on the game's position after it (perft 2 counts the same as the rules library's).
test("the page's engine takes the longest position command the page sends", async () => {
    const url = pathToFileURL(path.join(FOLDER, "engine", "tolvane.js")).href;
    const { default: Tolvane } = await import(url).catch((err) => {
        throw new Error(`no engine in ${FOLDER}/engine (make web): ${err.message}`);
    });
    const engine = await Tolvane();
    try {
        const lines = [];
        let waiter = null;
        engine.listen((line) => {
            lines.push(line);
            waiter?.();
        });
        const until = async (pattern) => {
            for (let i = 0; ; i++) {
                const at = lines.findIndex((l) => pattern.test(l));
                if (at >= 0) return lines.splice(0, at + 1);
                assert.ok(i < 200, `no ${pattern} from the engine`);
                await new Promise((resolve) => {
                    waiter = resolve;
                    setTimeout(resolve, 100);
                });
            }
        };
        for (const [what, start, moves] of CASES) {
            const game = played(start, moves);
            engine.send(game.uciPosition());
            engine.send("perft 2");
            const reply = await until(/^perft\(2\) = \d+$/);
            assert.deepEqual(
                reply.filter((l) => /^\w+\(\): /.test(l)),
                [],
                `${what}: the engine complained`,
            );
            assert.equal(reply.at(-1), `perft(2) = ${game.chess.perft(2)}`, what);
        }
    } finally {
        engine.terminate();
    }
});
