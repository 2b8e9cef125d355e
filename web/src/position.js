// A position the user sets up: the FEN read field by field, so that a refusal says in plain words
// what is wrong, then checked as the engine checks it (one king a side, no pawn on the first or
// last rank, at most 8 pawns and 16 pieces a side, the side not to move not in check). Castling
// rights that the king and rook do not stand for, and an en passant square that no double step
// can have left, are dropped and said so: the page, chess.js and the engine then hold one position.
import { Chess } from "chess.js";

const SIDE = { w: "White", b: "Black" };

// Each castling right with the squares its king and rook must stand on (the board editor offers
// a right by them too).
export const CASTLING = [
    { right: "K", color: "w", king: "e1", rook: "h1" },
    { right: "Q", color: "w", king: "e1", rook: "a1" },
    { right: "k", color: "b", king: "e8", rook: "h8" },
    { right: "q", color: "b", king: "e8", rook: "a8" },
];

/** @typedef {{ fen: string, notes: string[] } | { error: string }} Reading */

/**
 * The FEN as chess.js writes it, with what was dropped from it said in notes; or the reason it is
 * refused, in words.
 * @param {string} text
 * @returns {Reading}
 */
export function readFen(text) {
    const fields = String(text).trim().split(/\s+/);
    if (fields[0] === "")
        return { error: "The field is empty: paste or type a FEN, such as the one a game shows." };
    if (fields.length > 6)
        return {
            error:
                `A FEN has at most six parts separated by spaces; this one has ${fields.length}, ` +
                `from "${clip(fields[6])}" on.`,
        };
    if (fields.length === 1)
        return {
            error:
                'Only the pieces are given: add whose move it is, "w" for White or "b" for ' +
                "Black, after a space.",
        };
    // Castling, en passant, the fifty-move count and the move number may be left out.
    const [placement, side, castling = "-", ep = "-", half = "0", full = "1"] = fields;

    const board = readPlacement(placement);
    if (typeof board === "string") return { error: board };
    if (side !== "w" && side !== "b")
        return {
            error: `Whose move it is must be "w" (White) or "b" (Black), not "${clip(side)}".`,
        };
    if (castling !== "-" && !/^(?!.*(.).*\1)[KQkq]+$/.test(castling))
        return {
            error:
                "Castling rights are written with the letters K, Q, k and q, each at most once, or " +
                `"-" for none; "${clip(castling)}" is not.`,
        };
    if (ep !== "-" && !/^[a-h][1-8]$/.test(ep))
        return {
            error:
                'The en passant square must be "-" or a square such as e3 or d6, ' +
                `not "${clip(ep)}".`,
        };
    if (!/^\d{1,6}$/.test(half))
        return {
            error:
                "The count of moves towards the fifty-move rule (the fifth part) must be a whole " +
                `number from 0, not "${clip(half)}".`,
        };
    if (!/^\d{1,6}$/.test(full) || Number(full) < 1)
        return {
            error: `The move number (the last part) must be a whole number from 1, not "${clip(full)}".`,
        };

    const problem = positionProblem(board, side);
    if (problem) return { error: problem };

    const notes = [];
    const rights = [...(castling === "-" ? "" : castling)];
    const kept = rights.filter((r) => {
        const c = /** @type {(typeof CASTLING)[number]} */ (CASTLING.find((x) => x.right === r));
        const king = board.get(c.king);
        const rook = board.get(c.rook);
        return (
            king?.type === "k" &&
            king.color === c.color &&
            rook?.type === "r" &&
            rook.color === c.color
        );
    });
    const dropped = rights.filter((r) => !kept.includes(r));
    if (dropped.length)
        notes.push(
            `The castling right${dropped.length > 1 ? "s" : ""} ${dropped.join(", ")} ` +
                `${dropped.length > 1 ? "were" : "was"} dropped: castling needs the king and ` +
                "that rook on their squares (e1 with h1 or a1 for White, e8 with h8 or a8 for Black).",
        );
    let epSquare = ep;
    if (ep !== "-" && !plausibleEp(board, side, ep)) {
        notes.push(
            `The en passant square ${ep} was dropped: no pawn of ${SIDE[side === "w" ? "b" : "w"]} ` +
                "can just have stepped past it.",
        );
        epSquare = "-";
    }
    const order = "KQkq";
    const castlingField = kept.sort((a, b) => order.indexOf(a) - order.indexOf(b)).join("") || "-";
    const fen = [placement, side, castlingField, epSquare, Number(half), Number(full)].join(" ");
    try {
        return { fen: new Chess(fen).fen(), notes };
    } catch (err) {
        // What the checks above let through and the rules library refuses.
        return { error: `The rules library refuses this position (${err.message}).` };
    }
}

// A long word cut short for a message.
function clip(word) {
    return word.length > 16 ? `${word.slice(0, 15)}…` : word;
}

/** @typedef {Map<string, { type: string, color: "w" | "b" }>} Pieces */

// The pieces by square, or what is wrong with the first part, in words.
/** @returns {Pieces | string} */
function readPlacement(placement) {
    const ranks = placement.split("/");
    if (ranks.length !== 8)
        return (
            "The pieces are written as 8 ranks separated by /, from the 8th rank down; " +
            `this FEN has ${ranks.length}.`
        );
    /** @type {Pieces} */
    const board = new Map();
    for (let i = 0; i < 8; i++) {
        const rank = 8 - i;
        let file = 0;
        for (const ch of ranks[i]) {
            if (/[1-8]/.test(ch)) file += Number(ch);
            else if (/[pnbrqk]/i.test(ch)) {
                if (file < 8)
                    board.set("abcdefgh"[file] + rank, {
                        type: ch.toLowerCase(),
                        color: ch === ch.toUpperCase() ? "w" : "b",
                    });
                file++;
            } else
                return (
                    `"${ch}" on rank ${rank} is neither a piece nor a count of empty squares: ` +
                    "pieces are K Q R B N P for White and k q r b n p for Black."
                );
        }
        if (file !== 8)
            return `Rank ${rank} ("${ranks[i]}") covers ${file} squares; each rank has 8.`;
    }
    return board;
}

// Why the pieces and the side to move make no position of a game, or null.
/** @param {Pieces} board @param {"w" | "b"} side */
function positionProblem(board, side) {
    for (const color of /** @type {("w" | "b")[]} */ (["w", "b"])) {
        const mine = [...board].filter(([, p]) => p.color === color);
        const count = (type) => mine.filter(([, p]) => p.type === type).length;
        if (count("k") !== 1)
            return `${SIDE[color]} has ${count("k") || "no"} king${count("k") > 1 ? "s" : ""}: each side has exactly one.`;
        if (count("p") > 8) return `${SIDE[color]} has ${count("p")} pawns; a side has at most 8.`;
        if (mine.length > 16)
            return `${SIDE[color]} has ${mine.length} pieces; a side has at most 16.`;
    }
    for (const [sq, p] of board)
        if (p.type === "p" && (sq[1] === "1" || sq[1] === "8"))
            return `A ${SIDE[p.color].toLowerCase()} pawn stands on ${sq}: pawns never stand on the first or last rank.`;
    // Whether the king of the side not to move is attacked, asked of the rules library with
    // the pieces alone on its board.
    const chess = new Chess();
    chess.clear();
    for (const [sq, p] of board) chess.put(/** @type {any} */ (p), /** @type {any} */ (sq));
    const other = side === "w" ? "b" : "w";
    const king = [...board].find(([, p]) => p.type === "k" && p.color === other)?.[0];
    if (king && chess.isAttacked(/** @type {any} */ (king), side))
        return (
            `${SIDE[other]}'s king on ${king} is in check with ${SIDE[side]} to move: ` +
            `no game can reach that. Is it ${SIDE[other]}'s move?`
        );
    return null;
}

// Whether the side not to move can just have made a double step past ep, as the engine asks:
// the square on the right rank and empty, the pawn's start square empty, the pawn just past.
/** @param {Pieces} board */
function plausibleEp(board, side, ep) {
    const file = ep[0];
    const [rank, start, pawnAt, mover] = side === "w" ? ["6", "7", "5", "b"] : ["3", "2", "4", "w"];
    const pawn = board.get(file + pawnAt);
    return (
        ep[1] === rank &&
        !board.has(ep) &&
        !board.has(file + start) &&
        pawn?.type === "p" &&
        pawn.color === mover
    );
}
