// The board's moves as a tree: the main line and the side lines that leave it, each move with its
// comments and NAGs, read from PGN and written back to it by chessops' pgn module (the tree is
// that module's own Node/ChildNode, so nothing here writes PGN text). Each move keeps the position
// after it, so showing any move of the tree is a look-up, not a replay. The rules are chess.js's,
// as everywhere else on the page.
import { Chess } from "chess.js";
import { ChildNode, Node, makePgn, parsePgn } from "chessops/pgn";
import { readFen } from "./position.js";

/**
 * One move of the tree. id names it for the page's buttons; comments, nags and startingComments
 * are the PGN's.
 * @typedef {{ id: number, san: string, uci: string, from: string, to: string, fen: string,
 *     color: "w" | "b", number: number, flags: string, piece: string, captured?: string,
 *     promotion?: string, comments?: string[], nags?: number[], startingComments?: string[],
 *     review?: boolean }} Move
 * @typedef {ChildNode<Move>} MoveNode
 */

let ids = 0;

// The move that the rules make of a move given as chess.js takes it, from a position, or null.
/** @returns {Move | null} */
function playFrom(fen, move) {
    const chess = new Chess(fen);
    let m;
    try {
        m = chess.move(move);
    } catch {
        return null;
    }
    return {
        id: ++ids,
        san: m.san,
        uci: m.from + m.to + (m.promotion ?? ""),
        from: m.from,
        to: m.to,
        fen: chess.fen(),
        color: m.color,
        number: Number(fen.split(" ")[5]) || 1,
        flags: m.flags,
        piece: m.piece,
        captured: m.captured,
        promotion: m.promotion,
    };
}

export class MoveTree {
    /** @param {string} startFen */
    constructor(startFen) {
        this.startFen = startFen;
        /** @type {Node<Move>} */
        this.root = new Node();
        // The game's own comments, before its first move.
        /** @type {string[]} */
        this.comments = [];
    }

    /** @returns {MoveNode[]} */
    mainline() {
        return [...this.root.mainlineNodes()];
    }

    // The path (the moves from the start) to the move with this id, or null.
    /** @returns {MoveNode[] | null} */
    pathTo(id) {
        // Without recursion: a line may be thousands of moves long.
        /** @type {Map<MoveNode, Node<Move>>} */
        const parents = new Map();
        /** @type {Node<Move>[]} */
        const todo = [this.root];
        while (todo.length) {
            const node = /** @type {Node<Move>} */ (todo.pop());
            for (const child of node.children) {
                parents.set(child, node);
                if (child.data.id !== id) {
                    todo.push(child);
                    continue;
                }
                const path = [child];
                let up = parents.get(child);
                while (up && up !== this.root) {
                    path.unshift(/** @type {MoveNode} */ (up));
                    up = parents.get(/** @type {MoveNode} */ (up));
                }
                return path;
            }
        }
        return null;
    }

    // The move from the end of the path: the one already there when it is, else a new line (the
    // main line when the position had no move yet, a side line when it had). Null for a move
    // that the rules refuse.
    /** @param {MoveNode[]} path @returns {MoveNode | null} */
    play(path, move) {
        const parent = path.at(-1) ?? this.root;
        const fen = path.at(-1)?.data.fen ?? this.startFen;
        const done = playFrom(fen, move);
        if (!done) return null;
        const known = parent.children.find((c) => c.data.uci === done.uci);
        if (known) return known;
        const node = new ChildNode(done);
        parent.children.push(node);
        return node;
    }

    // Puts the path's line first at every move where it leaves another: the main line from then on.
    /** @param {MoveNode[]} path */
    promote(path) {
        let parent = this.root;
        for (const node of path) {
            const i = parent.children.indexOf(node);
            if (i > 0) parent.children.unshift(...parent.children.splice(i, 1));
            parent = node;
        }
    }

    // Takes the last move of the path away, with every move after it.
    /** @param {MoveNode[]} path */
    remove(path) {
        const node = path.at(-1);
        if (!node) return;
        const parent = path.at(-2) ?? this.root;
        parent.children.splice(parent.children.indexOf(node), 1);
    }

    // Whether the path runs along the main line.
    /** @param {MoveNode[]} path */
    onMainline(path) {
        let parent = this.root;
        for (const node of path) {
            if (parent.children[0] !== node) return false;
            parent = node;
        }
        return true;
    }

    // Makes the main line the game's moves (SAN, from the same start): the moves it shares are
    // kept with their side lines and comments, and what follows where they part is the game's.
    /** @param {string[]} sans */
    followGame(sans) {
        let parent = this.root;
        let fen = this.startFen;
        let i = 0;
        for (; i < sans.length; i++) {
            const child = parent.children.find((c) => c.data.san === sans[i]);
            if (!child) break;
            if (parent.children[0] !== child)
                parent.children.unshift(
                    ...parent.children.splice(parent.children.indexOf(child), 1),
                );
            parent = child;
            fen = child.data.fen;
        }
        // The game's moves end here: a main line that went further (a move taken back) ends too.
        if (i === sans.length) {
            parent.children.splice(0, parent.children.length > 0 ? 1 : 0);
            return;
        }
        for (; i < sans.length; i++) {
            const done = /** @type {Move} a game's move is legal */ (playFrom(fen, sans[i]));
            const node = new ChildNode(done);
            parent.children.unshift(node);
            parent = node;
            fen = done.fen;
        }
    }

    // The PGN of the tree with these tags, the game's comments first and `last` (the result in
    // words) after the main line's last move.
    /** @param {Map<string, string>} headers @param {string[]} [comments] @param {string[]} [last] */
    pgn(headers, comments = this.comments, last = []) {
        const end = this.mainline().at(-1);
        const kept = end?.data.comments;
        if (end && last.length) end.data.comments = [...(kept ?? []), ...last];
        try {
            return makePgn({ headers, comments, moves: this.root });
        } finally {
            if (end) end.data.comments = kept;
        }
    }
}

// The tags and game comments of a PGN text such as Game.pgn() writes.
export function readTags(text) {
    const [game] = parsePgn(text);
    return { headers: game?.headers ?? new Map(), comments: game?.comments ?? [] };
}

// The moves of a PGN text as the lines they stand on, in the order the text gives them (each
// move, then the side lines that leave before it, then on), and any word that is no move, with
// its line. Comments, tags, move numbers, NAGs and results are skipped. This is only to say
// where a game fails: the tree itself is chessops' reading.
function scan(text) {
    /** @type {{ san: string, line: number }[]} */
    const moves = [];
    /** @type {{ word: string, line: number }[]} the first word that is no move */
    const junk = [];
    let inComment = false;
    text.split(/\r?\n/).forEach((raw, i) => {
        let line = raw;
        const number = i + 1;
        if (!inComment && (/^\s*\[/.test(line) || line.startsWith("%"))) return;
        let out = "";
        for (let k = 0; k < line.length; k++) {
            const ch = line[k];
            if (inComment) {
                if (ch === "}") inComment = false;
            } else if (ch === "{") inComment = true;
            else if (ch === ";") break;
            else out += ch;
        }
        line = out.replace(/[()]/g, " ");
        for (let word of line.split(/\s+/)) {
            word = word.replace(/^\d+\.+/, "");
            if (!word || /^\d+\.*$/.test(word) || /^\$\d+$/.test(word)) continue;
            if (/^(1-0|0-1|1\/2-1\/2|\*)$/.test(word)) continue;
            const bare = word.replace(/[!?]+$/, "");
            if (!bare) continue;
            if (
                /^([NBRQK]?[a-h]?[1-8]?[-x]?[a-h][1-8](=?[NBRQnbrq])?|[O0]-[O0](-[O0])?)[+#]?$/.test(
                    bare,
                )
            )
                moves.push({ san: bare, line: number });
            else if (!junk.length) junk.push({ word, line: number });
        }
    });
    return { moves, junk: junk[0] ?? null };
}

// The moves of a parsed game in the order its text gives them, each with the node it follows.
function inTextOrder(root) {
    /** @type {[any, any][]} */
    const out = [];
    // What is still to write, the next last: a line to go on from (from), or a side line to
    // start (first, a move of parent's). A stack, not recursion: a line may be long.
    /** @type {{ from?: any, first?: any, parent?: any }[]} */
    const todo = [{ from: root }];
    while (todo.length) {
        const task = /** @type {any} */ (todo.pop());
        let from = task.from;
        if (task.first) {
            out.push([task.first, task.parent]);
            from = task.first;
        }
        while (from.children.length) {
            const [main, ...sides] = from.children;
            out.push([main, from]);
            if (sides.length) {
                // Each side line whole, in order, then on along the main line.
                todo.push({ from: main });
                for (const side of sides.reverse()) todo.push({ first: side, parent: from });
                break;
            }
            from = main;
        }
    }
    return out;
}

// The most text a PGN may have: past it, reading would hold the page for seconds.
export const MAX_PGN_BYTES = 8 * 1024 * 1024;

/**
 * One game of a PGN text, read but not yet played through: its tags, and what opening it needs.
 * @typedef {{ headers: Map<string, string>, game: any, number: number, of: string,
 *     scanned: { san: string, line: number }[] }} PgnEntry
 */

/**
 * The games of a PGN text, each with its tags (its moves are played through only when it is
 * opened, so that a file of thousands of games reads at once); or why the text is refused, with
 * its line.
 * @returns {{ games: PgnEntry[] } | { error: string }}
 */
export function readPgn(text) {
    text = String(text);
    if (text.length > MAX_PGN_BYTES)
        return {
            error:
                `The text is ${(text.length / 1048576).toFixed(1)} MB; the board reads up to ` +
                `${MAX_PGN_BYTES / 1048576} MB of PGN at a time.`,
        };
    const parsed = parsePgn(text);
    const { moves: scanned, junk } = scan(text);
    if (junk) return { error: `Line ${junk.line}: "${clip(junk.word)}" is not a move.` };
    const games = [];
    let seen = 0;
    for (const [n, g] of parsed.entries()) {
        const count = inTextOrder(g.moves).length;
        const mine = scanned.slice(seen, seen + count);
        seen += count;
        if (!count && isDefault(g.headers)) continue;
        games.push({
            headers: g.headers,
            game: g,
            number: n + 1,
            of: parsed.length > 1 ? ` of game ${n + 1}` : "",
            scanned: mine,
        });
    }
    if (!games.length) return { error: "No game found: a PGN has tags in [brackets] and moves." };
    return { games };
}

/**
 * A game of readPgn's played through into its tree; or why it is refused, saying the line and
 * the move where it fails.
 * @param {PgnEntry} entry
 * @returns {{ tree: MoveTree } | { error: string }}
 */
export function openPgn({ game: g, of, scanned }) {
    const inOrder = inTextOrder(g.moves);
    const where = (k) => {
        const s = scanned[k];
        return s && s.san.replace(/0/g, "O") === inOrder[k][0].data.san.replace(/0/g, "O")
            ? `line ${s.line}, `
            : "";
    };
    const fenTag = g.headers.get("FEN");
    let start = new Chess().fen();
    if (fenTag !== undefined) {
        const reading = readFen(fenTag);
        if ("error" in reading) return { error: `The FEN tag${of} is refused: ${reading.error}` };
        start = reading.fen;
    }
    const tree = new MoveTree(start);
    tree.comments = g.comments ?? [];
    /** @type {Map<any, MoveNode>} */
    const made = new Map();
    for (const [k, [node, parent]] of inOrder.entries()) {
        const into = parent === g.moves ? tree.root : /** @type {MoveNode} */ (made.get(parent));
        const fen = into === tree.root ? start : /** @type {MoveNode} */ (into).data.fen;
        const done = playFrom(fen, node.data.san);
        if (!done) {
            const number = Number(fen.split(" ")[5]) || 1;
            const dots = fen.split(" ")[1] === "w" ? "." : "…";
            return {
                error:
                    `Move ${number}${dots} ${node.data.san}${of} (${where(k)}` +
                    `${sideName(fen)} to move) is not legal there.`,
            };
        }
        const { comments, nags, startingComments } = node.data;
        const child = new ChildNode({ ...done, comments, nags, startingComments });
        into.children.push(child);
        made.set(node, child);
    }
    return { tree };
}

const sideName = (fen) => (fen.split(" ")[1] === "w" ? "White" : "Black");

// Tags that chessops fills in for a game that names none.
function isDefault(headers) {
    const blank = { Event: "?", Site: "?", Date: "????.??.??", Round: "?", White: "?", Black: "?" };
    for (const [k, v] of headers) if (k !== "Result" && blank[k] !== v) return false;
    return true;
}

const clip = (s) => (s.length > 20 ? `${s.slice(0, 20)}…` : s);
