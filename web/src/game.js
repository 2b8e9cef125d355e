// One game: the moves in chess.js, who plays which side, the clocks and the result, and the UCI
// lines that put it to the engine. It knows nothing of the board or of the worker.
import { Chess } from "chess.js";

/** @typedef {"w" | "b"} Color */
/** @typedef {"user" | "engine"} Player */
/** @typedef {{ base: number, inc: number }} Clock a clock's start and increment, in ms */
/** @typedef {{ base?: number, inc?: number, movetime?: number }} TimeControl */

export const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// A time control read from the page's choice: {base, inc} in milliseconds for clocks, or
// {movetime} for a fixed time per move (no clocks, the user's time unlimited).
/** @returns {TimeControl} */
export function timeControl(choice, minutes, increment, seconds) {
    if (choice === "movetime") return { movetime: Math.max(100, Math.round(seconds * 1000)) };
    if (choice === "custom")
        return {
            base: Math.max(1000, Math.round(minutes * 60000)),
            inc: Math.max(0, Math.round(increment * 1000)),
        };
    const [base, inc] = choice.split("+").map(Number);
    return { base: base * 1000, inc: inc * 1000 };
}

// The most moves that one position command carries. The engine reads lines of up to 1 MiB, but
// takes at most 17,697 moves after a FEN (the longest game the 75-move rule allows: its game
// stack, LongestGame in src/board.h), and a free board, which keeps no fifty-move rule, can go
// past that. Past this many the line starts later (see uciPosition); 700 keeps every line a few
// KiB, in the page's log too, and is more than nearly every game ever needs.
export const MAX_LINE_MOVES = 700;

const REASONS = {
    checkmate: "checkmate",
    stalemate: "stalemate",
    threefold: "threefold repetition",
    fifty: "fifty-move rule",
    material: "insufficient material",
    time: "time",
    timeMaterial: "time, but the other side cannot mate",
    resignation: "resignation",
};

export class Game {
    // players: {w, b} each "user" or "engine"; playing false for a free board with no clocks.
    /**
     * @param {{ fen?: string, players?: { w: Player, b: Player }, tc?: TimeControl | null,
     *     playing?: boolean }} [options]
     */
    constructor({
        fen = START_FEN,
        players = { w: "user", b: "user" },
        tc = null,
        playing = false,
    } = {}) {
        this.chess = new Chess(fen);
        this.startFen = this.chess.fen();
        this.players = players;
        this.tc = tc;
        this.playing = playing;
        /** @type {{ score: string, reason: string, winner: Color | null, text: string } | null} */
        this.result = null;
        this.clock = { w: tc?.base ?? 0, b: tc?.base ?? 0 };
        /** @type {number | null} while a clock runs, since when */
        this.runningSince = null;
        this.date = new Date();
        if (this.playing && this.clocked) this.runningSince = performance.now();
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
        return this.playing && !this.over && this.players[this.turn] === "engine";
    }

    get userToMove() {
        return !this.playing || (!this.over && this.players[this.turn] === "user");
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
        if (this.over) return null;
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
        this.judge();
        return done;
    }

    // Checks the flag of the side to move; true when it fell.
    checkTime() {
        if (!this.clocked || this.over) return false;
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
        if (this.over) return false;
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
        return true;
    }

    // The UCI position command for the engine, written from the library's FENs as a GUI sends
    // it: the game's start and every move. A game of more than MAX_LINE_MOVES starts from the last
    // move that reset the fifty-move count instead, which still shows the engine every position
    // that could repeat, and whose FEN keeps the count and the move number. A game always fits
    // so: the fifty-move rule ends it within 100 plies of that move.
    uciPosition() {
        const moves = this.chess.history({ verbose: true });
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
            fen = this.chess.fen();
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

    pgn(names) {
        const c = this.chess;
        const date = this.date;
        const pad = (n) => String(n).padStart(2, "0");
        c.setHeader(
            "Event",
            this.playing || this.result ? "Game on the Tolvane page" : "Analysis board",
        );
        c.setHeader("Site", "Tolvane page");
        c.setHeader(
            "Date",
            `${date.getFullYear()}.${pad(date.getMonth() + 1)}.${pad(date.getDate())}`,
        );
        c.setHeader("White", names.w);
        c.setHeader("Black", names.b);
        c.setHeader("Result", this.result ? this.result.score : "*");
        const tc = /** @type {TimeControl & Clock} */ (this.tc);
        if (tc)
            c.setHeader(
                "TimeControl",
                tc.movetime ? `${tc.movetime / 1000}/move` : `${tc.base / 1000}+${tc.inc / 1000}`,
            );
        if (this.result) c.setHeader("Termination", REASONS[this.result.reason]);
        if (this.startFen !== START_FEN) {
            c.setHeader("SetUp", "1");
            c.setHeader("FEN", this.startFen);
        }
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
    return `${shown} · ${who} by ${REASONS[reason]}`;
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
