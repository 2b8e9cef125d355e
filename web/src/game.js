// One game: the moves in chess.js, who plays which side, the clocks and the result, and the UCI
// lines that put it to the engine. It knows nothing of the board or of the worker.
import { Chess } from "chess.js";

/** @typedef {"w" | "b"} Color */
/** @typedef {"user" | "engine"} Player */
/** @typedef {{ base: number, inc: number }} Clock a clock's start and increment, in ms */
/** @typedef {{ base?: number, inc?: number, movetime?: number }} TimeControl */

export const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// What the clock fields may hold: a clock from 1 s to 3 h, an increment up to a minute, a fixed
// time per move from 0.1 s to 10 min. Outside these a game is no game (a clock of nothing, a
// clock that outlives the tab) or the engine's sums overflow its budget.
/** @type {Readonly<Record<"base" | "inc" | "movetime", [number, number]>>} */
export const CLOCK_LIMITS = Object.freeze({
    base: [1000, 3 * 3600 * 1000],
    inc: [0, 60 * 1000],
    movetime: [100, 600 * 1000],
});

// A time control read from the page's choice and its fields (minutes, seconds of increment,
// seconds per move, as typed): {tc} with {base, inc} in milliseconds for clocks or {movetime}
// for a fixed time per move (no clocks, the user's time unlimited), or {error, field} saying in
// words which field is wrong and why.
/** @returns {{ tc: TimeControl } | { error: string, field: string }} */
export function readTimeControl(choice, minutes, increment, seconds) {
    const number = (text) => (String(text).trim() === "" ? NaN : Number(text));
    const within = (ms, [lo, hi]) => Number.isFinite(ms) && ms >= lo && ms <= hi;
    if (choice === "movetime") {
        const ms = Math.round(number(seconds) * 1000);
        if (!within(ms, CLOCK_LIMITS.movetime))
            return {
                field: "movetime",
                error: "The time per move must be from 0.1 s to 600 s (10 minutes).",
            };
        return { tc: { movetime: ms } };
    }
    if (choice === "custom") {
        const base = Math.round(number(minutes) * 60000);
        const inc = Math.round(number(increment) * 1000);
        if (!within(base, CLOCK_LIMITS.base))
            return {
                field: "custom-minutes",
                error: "The clock must be from 1 second (0.017 min) to 3 hours (180 min).",
            };
        if (!within(inc, CLOCK_LIMITS.inc))
            return { field: "custom-increment", error: "The increment must be from 0 s to 60 s." };
        return { tc: { base, inc } };
    }
    const [base, inc] = choice.split("+").map(Number);
    return { tc: { base: base * 1000, inc: inc * 1000 } };
}

// The levels a game against the engine may be played at, on the engine's Elo scale (its
// UCI_Elo), from a beginner's to a strong club player's; a game's level is one of these, or
// null for full strength.
export const LEVELS = Object.freeze([600, 800, 1000, 1200, 1400, 1600, 1800, 2000]);

// The level that a picker's value or a kept game names, or null (full strength) for anything
// else: a number that is not one of LEVELS is never sent to the engine.
/** @returns {number | null} */
export function readLevel(value) {
    const elo = Number(value);
    return LEVELS.includes(elo) ? elo : null;
}

// The most moves that one position command carries. The engine reads lines of up to 1 MiB, but
// takes at most 17,697 moves after a FEN (the longest game the 75-move rule allows: its game
// stack, LongestGame in src/board.h), and a free board, which keeps no fifty-move rule, can go
// past that. Past this many the line starts later (see uciPosition); 700 keeps every line a few
// KiB, in the page's log too, and is more than nearly every game ever needs.
export const MAX_LINE_MOVES = 700;

// Each end: its words after "wins by" or "Draw by", and the PGN standard's Termination, which
// calls every end on the board (and a resignation) "normal".
const ENDS = {
    checkmate: ["checkmate", "normal"],
    stalemate: ["stalemate", "normal"],
    threefold: ["threefold repetition", "normal"],
    fifty: ["the fifty-move rule", "normal"],
    material: ["insufficient material", "normal"],
    time: ["time", "time forfeit"],
    timeMaterial: ["time, but the other side cannot mate", "time forfeit"],
    resignation: ["resignation", "normal"],
};

// Every game of the page has its own number, and every change to its moves another: what the
// engine is asked to do names both, so no answer can land on a game or a move it was not for.
let games = 0;

export class Game {
    // players: {w, b} each "user" or "engine"; playing false for a free board with no clocks;
    // level: the engine's (one of LEVELS), or null for full strength.
    /**
     * @param {{ fen?: string, players?: { w: Player, b: Player }, tc?: TimeControl | null,
     *     playing?: boolean, level?: number | null }} [options]
     */
    constructor({
        fen = START_FEN,
        players = { w: "user", b: "user" },
        tc = null,
        playing = false,
        level = null,
    } = {}) {
        this.chess = new Chess(fen);
        this.startFen = this.chess.fen();
        this.id = ++games;
        this.serial = 0;
        this.players = players;
        this.tc = tc;
        this.playing = playing;
        this.level = readLevel(level);
        /** @type {{ score: string, reason: string, winner: Color | null, text: string } | null} */
        this.result = null;
        this.clock = { w: tc?.base ?? 0, b: tc?.base ?? 0 };
        /** @type {number | null} while a clock runs, since when */
        this.runningSince = null;
        this.date = new Date();
        // Stopped where it stands, with nobody to move: its engine is gone (see halt).
        this.halted = false;
        if (this.playing && this.clocked) this.runningSince = performance.now();
        // A game set up from a finished position is over before its first move.
        if (this.playing) this.judge();
    }

    get clocked() {
        return Boolean(this.playing && this.tc && !this.tc.movetime);
    }

    get turn() {
        return this.chess.turn();
    }

    get fen() {
        return this.chess.fen();
    }

    get over() {
        return this.result !== null;
    }

    // Whose move the engine must find now, if any.
    get engineToMove() {
        return this.playing && !this.over && !this.halted && this.players[this.turn] === "engine";
    }

    get userToMove() {
        return !this.playing || (!this.over && !this.halted && this.players[this.turn] === "user");
    }

    // The clock of a side as it reads now, the running one included.
    remaining(color) {
        let ms = this.clock[color];
        if (this.runningSince !== null && color === this.turn)
            ms -= performance.now() - this.runningSince;
        return ms;
    }

    // Plays a move given as chess.js takes it ({from, to, promotion}); returns the move, or null
    // for one that is not legal here. The mover's clock stops and gets its increment.
    play(move) {
        if (this.over || this.halted) return null;
        let done;
        try {
            done = this.chess.move(move);
        } catch {
            return null;
        }
        if (this.clocked) {
            const now = performance.now();
            const mover = done.color;
            this.clock[mover] -= now - /** @type {number} a clock runs */ (this.runningSince);
            if (this.clock[mover] <= 0) {
                // The move came too late: the flag fell before it, and the move stands unplayed.
                this.chess.undo();
                this.clock[mover] = 0;
                this.flag(mover);
                return null;
            }
            this.clock[mover] += /** @type {Clock} */ (this.tc).inc;
            this.runningSince = now;
        }
        this.serial++;
        this.judge();
        return done;
    }

    // Checks the flag of the side to move; true when it fell.
    checkTime() {
        if (!this.clocked || this.over || this.halted) return false;
        if (this.remaining(this.turn) > 0) return false;
        this.clock[this.turn] = 0;
        this.flag(this.turn);
        return true;
    }

    flag(color) {
        const other = color === "w" ? "b" : "w";
        if (!canMate(this.chess, other)) this.finish("1/2-1/2", "timeMaterial");
        else this.finish(other === "w" ? "1-0" : "0-1", "time", other);
    }

    resign(color) {
        const other = color === "w" ? "b" : "w";
        this.finish(other === "w" ? "1-0" : "0-1", "resignation", other);
    }

    // The ends that the position itself decides.
    judge() {
        const c = this.chess;
        if (c.isCheckmate()) {
            const winner = c.turn() === "w" ? "b" : "w";
            this.finish(winner === "w" ? "1-0" : "0-1", "checkmate", winner);
        } else if (c.isStalemate()) this.finish("1/2-1/2", "stalemate");
        else if (c.isInsufficientMaterial()) this.finish("1/2-1/2", "material");
        else if (c.isThreefoldRepetition()) this.finish("1/2-1/2", "threefold");
        else if (c.isDrawByFiftyMoves()) this.finish("1/2-1/2", "fifty");
    }

    /** @param {string} score @param {string} reason @param {Color | null} [winner] */
    finish(score, reason, winner = null) {
        if (!this.playing) {
            // A free board shows the end of the position but keeps no score.
            this.result = null;
            return;
        }
        if (this.runningSince !== null) {
            this.clock[this.turn] = Math.max(0, this.remaining(this.turn));
            this.runningSince = null;
        }
        this.result = { score, reason, winner, text: describeResult(score, reason, winner) };
    }

    // Takes back the last move; in a game against the engine, back to the user's last move.
    takeBack() {
        if (!this.chess.history().length) return false;
        if (this.over || this.halted) return false;
        const user = this.players.w === "user" ? "w" : this.players.b === "user" ? "b" : null;
        if (this.playing) {
            if (!user) return false;
            // Undo the engine's replies, then the user's own move, when there is one to undo.
            const moves = this.chess.history({ verbose: true });
            const lastUser = moves.map((m) => m.color).lastIndexOf(user);
            if (lastUser < 0) return false;
            while (this.chess.history().length > lastUser) this.chess.undo();
        } else {
            this.chess.undo();
        }
        if (this.clocked) this.runningSince = performance.now();
        this.serial++;
        return true;
    }

    // The UCI position command for the engine, written from the library's FENs as a GUI sends
    // it: the game's start and every move, or the first `plies` of them (a position looked back
    // at). A game of more than MAX_LINE_MOVES starts from the last move that reset the fifty-move
    // count instead, which still shows the engine every position that could repeat, and whose
    // FEN keeps the count and the move number. A game always fits so: the fifty-move rule ends it
    // within 100 plies of that move.
    uciPosition(plies = Infinity) {
        const moves = this.chess.history({ verbose: true }).slice(0, plies);
        const text = (m) => m.from + m.to + (m.promotion ?? "");
        let fen = this.startFen;
        let since = 0;
        if (moves.length > MAX_LINE_MOVES) {
            const replay = new Chess(this.startFen);
            moves.forEach((m, i) => {
                replay.move(m);
                if (m.piece === "p" || m.captured) {
                    fen = replay.fen();
                    since = i + 1;
                }
            });
        }
        // A free board keeps no fifty-move rule: past that, the position alone.
        if (moves.length - since > MAX_LINE_MOVES) {
            fen = moves.at(-1)?.after ?? fen;
            since = moves.length;
        }
        const tail = moves.slice(since).map(text);
        return `position fen ${fen}` + (tail.length ? ` moves ${tail.join(" ")}` : "");
    }

    // The UCI go command for the engine's move, as a GUI sends it.
    uciGo() {
        if (this.tc?.movetime) return `go movetime ${this.tc.movetime}`;
        const ms = (x) => Math.max(1, Math.round(x));
        const { inc } = /** @type {Clock} */ (this.tc);
        return (
            `go wtime ${ms(this.remaining("w"))} btime ${ms(this.remaining("b"))} ` +
            `winc ${inc} binc ${inc}`
        );
    }

    // The game as the browser keeps it between visits: the moves in coordinates from the start,
    // the clocks as they read now, who plays which side, the time control, the engine's level
    // and the result.
    toJSON() {
        return {
            startFen: this.startFen,
            moves: this.chess.history({ verbose: true }).map((m) => m.lan),
            players: this.players,
            tc: this.tc,
            playing: this.playing,
            level: this.level,
            clock: { w: this.remaining("w"), b: this.remaining("b") },
            result: this.result,
            date: this.date.getTime(),
        };
    }

    // The game again from toJSON's record, its clocks standing where they stood until resume()
    // (the time away is not counted); null for a record that does not replay.
    static fromJSON(data) {
        try {
            const game = new Game({
                fen: data.startFen,
                players: data.players,
                tc: data.tc,
                playing: Boolean(data.playing),
                level: data.level,
            });
            for (const m of data.moves) game.chess.move(m);
            game.serial = data.moves.length;
            game.result = data.result ?? null;
            game.date = new Date(data.date);
            if (game.clocked) {
                game.clock = { w: Number(data.clock.w), b: Number(data.clock.b) };
                game.runningSince = null;
            }
            if (!game.over && game.playing) game.judge();
            return game;
        } catch {
            return null;
        }
    }

    // The free board's moves replaced by another line from its start (one the tree has made its
    // main line, or a game read from PGN); moves the rules refuse are not played.
    /** @param {string[]} moves */
    setMoves(moves) {
        this.chess = new Chess(this.startFen);
        for (const m of moves) {
            try {
                this.chess.move(m);
            } catch {
                break;
            }
        }
        this.serial++;
        this.judge();
    }

    // The game stops where it stands, its clocks too, until it is taken up again from storage
    // (fromJSON, then resume): the engine that plays in it has gone.
    halt() {
        if (this.runningSince !== null) {
            this.clock[this.turn] = Math.max(0, this.remaining(this.turn));
            this.runningSince = null;
        }
        this.halted = true;
    }

    // The clock of the side to move runs again, from where it stood.
    resume() {
        if (this.clocked && !this.over) this.runningSince = performance.now();
    }

    // The game in PGN with the standard's tags: the seven of its roster first (the Event says the
    // engine's level), WhiteElo or BlackElo for the engine's side at a level (none at full
    // strength, whose number is not measured on that scale), TimeControl as "base+increment" in
    // seconds ("1/s" with a comment for a fixed time per move, "-" for none), Termination in the
    // standard's words, and the end in words as the last comment.
    pgn(names) {
        const c = new Chess(this.startFen);
        const date = this.date;
        const pad = (n) => String(n).padStart(2, "0");
        const game = this.playing || this.result;
        const level = game && this.level ? `, the engine at level ${this.level}` : "";
        c.setHeader("Event", game ? `Game on the Tolvane page${level}` : "Analysis board");
        c.setHeader("Site", "Tolvane page");
        c.setHeader(
            "Date",
            `${date.getFullYear()}.${pad(date.getMonth() + 1)}.${pad(date.getDate())}`,
        );
        c.setHeader("Round", "-");
        c.setHeader("White", names.w);
        c.setHeader("Black", names.b);
        c.setHeader("Result", this.result ? this.result.score : "*");
        if (game && this.level)
            for (const [color, tag] of [
                ["w", "WhiteElo"],
                ["b", "BlackElo"],
            ])
                if (this.players[color] === "engine") c.setHeader(tag, String(this.level));
        if (this.startFen !== START_FEN) {
            c.setHeader("SetUp", "1");
            c.setHeader("FEN", this.startFen);
        }
        const tc = /** @type {TimeControl & Clock} */ (this.tc);
        const seconds = (ms) => String(ms / 1000);
        c.setHeader(
            "TimeControl",
            !game || !tc
                ? "-"
                : tc.movetime
                  ? `1/${seconds(tc.movetime)}`
                  : `${seconds(tc.base)}+${seconds(tc.inc)}`,
        );
        if (this.result) c.setHeader("Termination", ENDS[this.result.reason][1]);
        if (game && tc?.movetime)
            c.setComment(
                `The engine had ${seconds(tc.movetime)} s for each move; ` +
                    "the user's moves were not timed.",
            );
        for (const m of this.chess.history({ verbose: true })) c.move(m);
        if (this.result) c.setComment(this.result.text);
        return c.pgn();
    }
}

// Each move (of chess.js's verbose ones, or anything with its colour) with the number of its full
// move from the FEN on, and whether that number is shown before it: before White's moves, and
// before the first move when Black makes it.
export function numberMoves(fen, moves) {
    let number = new Chess(fen).moveNumber();
    return moves.map((move, i) => {
        const entry = { move, number, numbered: move.color === "w" || i === 0 };
        if (move.color === "b") number++;
        return entry;
    });
}

export function describeResult(score, reason, winner) {
    const who = winner === "w" ? "White wins" : winner === "b" ? "Black wins" : "Draw";
    const shown = score === "1/2-1/2" ? "½–½" : score.replace("-", "–");
    return `${shown} · ${who} by ${ENDS[reason][0]}`;
}

// Whether a side has mating material at all (for a flag against a bare king or a lone minor):
// a pawn, a rook or a queen, or two minor pieces.
function canMate(chess, color) {
    let minors = 0;
    for (const row of chess.board())
        for (const sq of row) {
            if (!sq || sq.color !== color) continue;
            if ("prq".includes(sq.type)) return true;
            if ("nb".includes(sq.type)) minors++;
        }
    return minors >= 2;
}
