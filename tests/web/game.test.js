// The position command the page sends for a game: the whole game while it has at most
// MAX_LINE_MOVES plies, else from the last capture or pawn move, else (a free board only) the
// position alone; and the engine the page ships takes the longest such line whole. Plain Node.js:
// the page's own modules, and its engine from the built folder (make web).
import assert from "node:assert/strict";
import { test } from "node:test";

import {
    Game,
    MAX_LINE_MOVES,
    LEVELS,
    START_FEN,
    numberMoves,
    readLevel,
    readTimeControl,
} from "../../web/src/game.js";
import { complaints, nodeEngine } from "./node-engine.js";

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
    const engine = await nodeEngine();
    try {
        for (const [what, start, moves] of CASES) {
            const game = played(start, moves);
            engine.send(game.uciPosition());
            engine.send("perft 2");
            const reply = await engine.until(/^perft\(2\) = \d+$/);
            assert.deepEqual(complaints(reply), [], `${what}: the engine complained`);
            assert.equal(reply.at(-1), `perft(2) = ${game.chess.perft(2)}`, what);
        }
    } finally {
        engine.terminate();
    }
});

const MATE = "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1";
const STALEMATE = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";
const vsEngine = { w: /** @type {"user"} */ ("user"), b: /** @type {"engine"} */ ("engine") };

test("a game set up from a finished position is over before its first move, its clocks stopped", () => {
    /** @type {[string, string, string | null, string][]} */
    // prettier-ignore
    const cases = [
        // start, the end, its score (null: the game goes on), the words
        [MATE, "checkmate", "1-0", "1–0 · White wins by checkmate"],
        [STALEMATE, "stalemate", "1/2-1/2", "½–½ · Draw by stalemate"],
        ["4k3/8/8/8/8/8/8/4K3 w - - 0 1", "material", "1/2-1/2", "½–½ · Draw by insufficient material"],
        ["4k3/8/8/8/8/4B3/8/2B1K3 w - - 0 1", "material", "1/2-1/2", "½–½ · Draw by insufficient material"],
        ["4k3/8/8/8/8/8/8/4K2R w K - 100 80", "fifty", "1/2-1/2", "½–½ · Draw by the fifty-move rule"],
        ["4k3/8/8/8/8/8/8/4K2R w K - 150 80", "fifty", "1/2-1/2", "½–½ · Draw by the fifty-move rule"],
        // One short of the count, or a mate to come: the game goes on.
        ["4k3/8/8/8/8/8/8/4K2R w K - 99 80", "", null, ""],
        ["4k3/8/8/8/8/8/8/4KB2 w - - 0 1", "material", "1/2-1/2", "½–½ · Draw by insufficient material"],
        ["4k3/8/8/8/8/8/8/4KN1N w - - 0 1", "", null, ""],
    ];
    for (const [fen, reason, score, text] of cases) {
        const game = new Game({
            fen,
            players: vsEngine,
            tc: { base: 60000, inc: 0 },
            playing: true,
        });
        if (score === null) {
            assert.equal(game.result, null, fen);
            assert.ok(game.engineToMove || game.userToMove, fen);
            continue;
        }
        assert.deepEqual(
            [game.result?.reason, game.result?.score, game.result?.text],
            [reason, score, text],
            fen,
        );
        assert.equal(game.runningSince, null, `${fen}: a clock runs`);
        assert.equal(game.engineToMove, false, fen);
        assert.equal(game.play({ from: "e1", to: "e2" }), null, `${fen}: a move after the end`);
    }
});

test("the PGN has the standard's tags: TimeControl, Termination, and the end as a comment", () => {
    const pgnOf = (tc, end) => {
        const game = new Game({ players: vsEngine, tc, playing: Boolean(tc) });
        game.play({ from: "e2", to: "e4" });
        end?.(game);
        return game.pgn({ w: "You", b: "Tolvane" });
    };
    const tag = (pgn, name) => pgn.match(new RegExp(`\\[${name} "([^"]*)"\\]`))?.[1] ?? null;
    /** @type {[string, any, ((g: Game) => void) | null, string, string | null, RegExp][]} */
    // prettier-ignore
    const cases = [
        // what, time control, the end, TimeControl, Termination, the moves' text
        ["a clock, going on", { base: 60000, inc: 0 }, null, "60+0", null, /^1\. e4 \*$/],
        ["a clock with an increment, resigned", { base: 180000, inc: 2000 }, (g) => g.resign("w"), "180+2", "normal", /1\. e4 \{0–1 · Black wins by resignation\} 0-1$/],
        ["a fraction of a second", { base: 10000, inc: 50 }, (g) => g.flag("b"), "10+0.05", "time forfeit", /\{1–0 · White wins by time\} 1-0$/],
        ["a flag against a bare king", { base: 10000, inc: 0 }, (g) => g.finish("1/2-1/2", "timeMaterial"), "10+0", "time forfeit", /1\/2-1\/2$/],
        ["a fixed time per move", { movetime: 2000 }, null, "1/2", null, /^\{The engine had 2 s for each move; the user's moves were not timed\.\} 1\. e4 \*$/],
        ["a free board", null, null, "-", null, /^1\. e4 \*$/],
    ];
    for (const [what, tc, end, timeControl, termination, moves] of cases) {
        const pgn = pgnOf(tc, end);
        const [tags, text] = pgn.split("\n\n");
        assert.equal(tag(pgn, "TimeControl"), timeControl, what);
        assert.equal(tag(pgn, "Termination"), termination, what);
        assert.match(text, moves, what);
        // The seven tags of the roster first, in their order.
        assert.deepEqual(
            tags
                .split("\n")
                .slice(0, 7)
                .map((l) => l.match(/^\[(\w+)/)?.[1]),
            ["Event", "Site", "Date", "Round", "White", "Black", "Result"],
            what,
        );
    }
});

test("the PGN says the engine's level: its Elo for the engine's side, and in the Event", () => {
    const tag = (pgn, name) => pgn.match(new RegExp(`\\[${name} "([^"]*)"\\]`))?.[1] ?? null;
    /** @type {[string, any, number | null, boolean, string | null, string | null, string][]} */
    // prettier-ignore
    const cases = [
        // what, players, level, playing, WhiteElo, BlackElo, Event
        ["the engine Black at 600", vsEngine, 600, true, null, "600", "Game on the Tolvane page, the engine at level 600"],
        ["the engine White at 2000", { w: "engine", b: "user" }, 2000, true, "2000", null, "Game on the Tolvane page, the engine at level 2000"],
        ["the engine both sides at 1200", { w: "engine", b: "engine" }, 1200, true, "1200", "1200", "Game on the Tolvane page, the engine at level 1200"],
        ["full strength: no number", vsEngine, null, true, null, null, "Game on the Tolvane page"],
        ["a free board keeps none", vsEngine, 600, false, null, null, "Analysis board"],
    ];
    for (const [what, players, level, playing, white, black, event] of cases) {
        const tc = playing ? { base: 60000, inc: 0 } : null;
        const pgn = new Game({ players, tc, playing, level }).pgn({ w: "W", b: "B" });
        assert.equal(tag(pgn, "WhiteElo"), white, what);
        assert.equal(tag(pgn, "BlackElo"), black, what);
        assert.equal(tag(pgn, "Event"), event, what);
    }
});

test("a level is one of the page's levels or full strength, kept with the game and read back so", () => {
    assert.deepEqual(LEVELS, [600, 800, 1000, 1200, 1400, 1600, 1800, 2000]);
    // prettier-ignore
    const cases = [
        [600, 600], ["1400", 1400], [2000, 2000], ["full", null], [null, null], [undefined, null],
        [2100, null], [5000, null], [700, null], ["600 moves", null], [-600, null], [{}, null],
    ];
    for (const [value, level] of cases) {
        assert.equal(readLevel(value), level, `readLevel(${JSON.stringify(value)})`);
        const game = new Game({ players: vsEngine, tc: { base: 60000, inc: 0 }, playing: true });
        const kept = { ...JSON.parse(JSON.stringify(game.toJSON())), level: value };
        assert.equal(Game.fromJSON(kept)?.level, level, `kept level ${JSON.stringify(value)}`);
    }
    const game = new Game({
        players: vsEngine,
        tc: { base: 60000, inc: 0 },
        playing: true,
        level: 800,
    });
    assert.equal(Game.fromJSON(JSON.parse(JSON.stringify(game.toJSON())))?.level, 800);
});

test("a game halted (its engine gone) stands: no clock runs, nobody moves, nothing is taken back", async () => {
    const game = new Game({ players: vsEngine, tc: { base: 60000, inc: 1000 }, playing: true });
    game.play({ from: "e2", to: "e4" });
    game.play({ from: "e7", to: "e5" });
    game.halt();
    const clock = { w: game.remaining("w"), b: game.remaining("b") };
    await new Promise((resolve) => setTimeout(resolve, 60));
    assert.deepEqual({ w: game.remaining("w"), b: game.remaining("b") }, clock);
    assert.equal(game.checkTime(), false);
    assert.equal(game.userToMove, false);
    assert.equal(game.engineToMove, false);
    assert.equal(game.play({ from: "g1", to: "f3" }), null);
    assert.equal(game.takeBack(), false);
    assert.equal(game.over, false);
    // Kept and read back, it goes on from where it stood.
    const back = /** @type {Game} */ (Game.fromJSON(JSON.parse(JSON.stringify(game.toJSON()))));
    back.resume();
    assert.ok(back.userToMove);
    assert.ok(Math.abs(back.remaining("w") - clock.w) < 50);
});

test("the clock fields are read from 1 s to 3 h, increments to 60 s, else refused in words", () => {
    /** @type {[string, any, any, any, object | RegExp][]} */
    // prettier-ignore
    const cases = [
        // choice, minutes, increment, seconds a move: the time control, or the words refused
        ["60+0", "", "", "", { base: 60000, inc: 0 }],
        ["custom", "2", "1", "", { base: 120000, inc: 1000 }],
        ["custom", "0.0167", "0", "", { base: 1002, inc: 0 }],
        ["custom", "180", "60", "", { base: 10800000, inc: 60000 }],
        ["custom", "0", "0", "", /clock must be from 1 second .* to 3 hours/],
        ["custom", "", "1", "", /clock must be from 1 second/],
        ["custom", "-5", "1", "", /clock must be from 1 second/],
        ["custom", "1e9", "1", "", /clock must be from 1 second/],
        ["custom", "180.1", "0", "", /clock must be/],
        ["custom", "2", "1e6", "", /increment must be from 0 s to 60 s/],
        ["custom", "2", "-1", "", /increment must be/],
        ["custom", "2", "", "", /increment must be/],
        ["movetime", "", "", "2", { movetime: 2000 }],
        ["movetime", "", "", "0.05", /time per move must be from 0\.1 s/],
        ["movetime", "", "", "abc", /time per move must be/],
    ];
    for (const [choice, minutes, increment, seconds, expected] of cases) {
        const read = readTimeControl(choice, minutes, increment, seconds);
        const what = `${choice} ${minutes}/${increment}/${seconds}`;
        if (expected instanceof RegExp)
            assert.match("error" in read ? read.error : "", expected, what);
        else assert.deepEqual("tc" in read ? read.tc : read, expected, what);
    }
});

test("a game kept and read back is the same game, its clock standing until it resumes", async () => {
    const game = new Game({ players: vsEngine, tc: { base: 60000, inc: 1000 }, playing: true });
    for (const m of ["e2e4", "e7e5", "g1f3"]) game.play(m);
    const kept = JSON.parse(JSON.stringify(game.toJSON()));
    const back = /** @type {Game} */ (Game.fromJSON(kept));
    assert.equal(back.fen, game.fen);
    assert.deepEqual(back.chess.history(), ["e4", "e5", "Nf3"]);
    assert.deepEqual(back.players, vsEngine);
    assert.ok(back.engineToMove);
    const before = back.remaining("b");
    await new Promise((resolve) => setTimeout(resolve, 60));
    assert.equal(back.remaining("b"), before, "the clock ran before the game resumed");
    back.resume();
    await new Promise((resolve) => setTimeout(resolve, 60));
    assert.ok(back.remaining("b") < before - 40, "the clock stands after resume()");
    // A record that does not replay is no game.
    assert.equal(Game.fromJSON({ ...kept, moves: ["e2e4", "e2e4"] }), null);
    assert.equal(Game.fromJSON({ ...kept, startFen: "nonsense" }), null);
});
