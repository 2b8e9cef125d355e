// The engine's info lines as the page shows them: depth, the score in pawns from White's side,
// the nodes, the speed and up to five lines (MultiPV) in SAN, each with its score, each move of
// which can be shown; the first two lines' first moves as arrows on the board and the first
// line's score as the bar beside it. Depth, nodes and speed also follow the engine's lines in the
// middle of a long iteration. In a game against the engine they are kept but not shown, until
// the game ends or the user asks.
import { Chess } from "chess.js";
import { numberMoves } from "./game.js";

// {depth, cp, nodes, time, multipv, pv: [uci...]} from one "info score ..." line, or null.
export function parseInfo(line) {
    const w = line.trim().split(/\s+/);
    if (w[0] !== "info") return null;
    const info = { pv: [] };
    for (let i = 1; i < w.length; i++) {
        switch (w[i]) {
            case "depth":
                info.depth = Number(w[++i]);
                break;
            case "nodes":
                info.nodes = Number(w[++i]);
                break;
            case "time":
                info.time = Number(w[++i]);
                break;
            case "multipv":
                info.multipv = Number(w[++i]);
                break;
            case "score":
                if (w[i + 1] === "cp") info.cp = Number(w[i + 2]);
                else if (w[i + 1] === "mate") info.mateIn = Number(w[i + 2]);
                i += 2;
                break;
            case "pv":
                info.pv = w.slice(i + 1);
                i = w.length;
                break;
        }
    }
    return info.cp === undefined && info.mateIn === undefined ? null : info;
}

// {depth, nodes, time} from a line the engine sends in the middle of a long iteration ("info
// depth 18 seldepth 36 nodes ... nps ... time ..."), which has no score; null for any other.
export function parseProgress(line) {
    const w = line.trim().split(/\s+/);
    if (w[0] !== "info" || w.includes("score") || !w.includes("nodes")) return null;
    const at = (name) => {
        const i = w.indexOf(name);
        return i > 0 && i + 1 < w.length ? Number(w[i + 1]) : undefined;
    };
    const nodes = at("nodes");
    if (nodes === undefined || !Number.isFinite(nodes)) return null;
    return { depth: at("depth"), nodes, time: at("time") };
}

// The score as shown: "+0.23" or "#3" / "#-2" (the side that mates: + for White), from White's
// side whatever the side to move. The engine gives mates in moves ("score mate 3", "score mate
// -2" for the side to move mated in two) and "score mate 0" for a side to move that is mated
// already, which is the end of the game, not a score.
export function formatScore(info, turn) {
    const sign = turn === "w" ? 1 : -1;
    const mate = info.mateIn;
    if (mate === 0) return "Checkmate";
    if (mate !== undefined) {
        const m = mate * sign;
        return m > 0 ? `#${m}` : `#-${Math.abs(m)}`;
    }
    const pawns = (info.cp * sign) / 100;
    return (pawns > 0 ? "+" : pawns < 0 ? "−" : "") + Math.abs(pawns).toFixed(2);
}

// The variation in SAN, played out from the position; stops at the first move the rules refuse.
export function pvToSan(fen, pv) {
    const chess = new Chess(fen);
    const moves = [];
    for (const uci of pv) {
        let m;
        try {
            m = chess.move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] });
        } catch {
            break;
        }
        moves.push({ san: m.san, fen: chess.fen(), from: m.from, to: m.to, color: m.color });
    }
    return moves;
}

// Node counts and speeds in the reader's own notation, to three figures ("12.3K", "4.56M"): a
// count that changes several times a second is read no closer.
const NODES = new Intl.NumberFormat(undefined, {
    notation: "compact",
    maximumSignificantDigits: 3,
});

// What the bar and the review read a score as: centipawns from White's side, a mate as the
// largest score (1000, as a win beyond doubt), a mated side to move as the same for the other side.
/** @param {{ cp?: number, mateIn?: number }} info @param {"w" | "b"} turn */
export function whiteCp(info, turn) {
    const sign = turn === "w" ? 1 : -1;
    const cp = info.mateIn !== undefined ? (info.mateIn > 0 ? 1000 : -1000) : (info.cp ?? 0);
    return Math.max(-1000, Math.min(1000, cp)) * sign;
}

// The arrows of the first two lines' first moves: the best one plain, the second fainter.
export const ARROWS = ["paleBlue", "paleGrey"];

export class AnalysisView {
    // elements: {depth, score, nodes, speed, lines, best, hiddenNote}; onPreview(move) shows a
    // move of a line; onDraw() is told after each drawing, for the arrows and the bar.
    constructor(elements, onPreview, onDraw = () => {}) {
        this.el = elements;
        this.onPreview = onPreview;
        this.onDraw = onDraw;
        // The lines last heard (the first at [0]) and their position, kept while hidden.
        /** @type {any[]} */
        this.infos = [];
        this.lastFen = null;
        // The engine's last line from the middle of an iteration, newer than the lines.
        /** @type {{ depth?: number, nodes: number, time?: number } | null} */
        this.progress = null;
        this.bestText = "";
        /** @type {any[][]} the lines' moves, as pvToSan gives them */
        this.moves = [];
        this.hidden = false;
        this.el.lines.addEventListener("click", (e) => {
            const span = e.target.closest("[data-ply]");
            if (!span) return;
            const line = this.moves[Number(span.dataset.line ?? 0)];
            if (!line) return;
            this.el.lines.querySelectorAll(".shown").forEach((s) => s.classList.remove("shown"));
            span.classList.add("shown");
            this.onPreview(line[Number(span.dataset.ply)]);
        });
    }

    get last() {
        return this.infos[0] ?? null;
    }

    clear() {
        this.infos = [];
        this.lastFen = null;
        this.progress = null;
        this.bestText = "";
        this.draw();
    }

    // Hidden: the engine's thinking is kept from the user (their own game against it).
    setHidden(hidden) {
        if (hidden === this.hidden) return;
        this.hidden = hidden;
        this.draw();
    }

    // One info line of the search on the position fen, which shows `count` lines. A level's
    // search weighs several lines, numbered from its best: its count is 1, and only the best is
    // shown, not the last of each depth.
    show(line, fen, count = 1) {
        const info = parseInfo(line);
        if (!info) {
            const progress = parseProgress(line);
            if (!progress || fen !== this.lastFen) return;
            this.progress = progress;
            if (!this.hidden) this.draw();
            return;
        }
        const rank = info.multipv ?? 1;
        if (rank > count) return;
        if (fen !== this.lastFen) this.infos = [];
        this.lastFen = fen;
        this.infos[rank - 1] = info;
        this.infos.length = Math.min(this.infos.length, count);
        if (this.progress && (info.nodes ?? 0) >= this.progress.nodes) this.progress = null;
        if (!this.hidden) this.draw();
    }

    best(text, fen) {
        const [m] = text ? pvToSan(fen, [text]) : [];
        this.bestText = m ? `Best move: ${m.san}` : "";
        if (!this.hidden) this.draw();
    }

    // A position with no move to search: its end is what the analysis shows.
    ended(text) {
        this.infos = [];
        this.lastFen = null;
        this.progress = null;
        this.bestText = text;
        this.draw();
    }

    // The arrows for the position fen: the first moves of the first two lines, while shown.
    /** @returns {{ orig: string, dest: string, brush: string, modifiers?: object }[]} */
    arrows(fen) {
        if (this.hidden || fen !== this.lastFen) return [];
        return this.moves
            .slice(0, ARROWS.length)
            .map(
                (line, i) =>
                    line[0] && {
                        orig: line[0].from,
                        dest: line[0].to,
                        brush: ARROWS[i],
                        // The second line's arrow thinner too, so that the two never look alike.
                        ...(i ? { modifiers: { lineWidth: 9 } } : {}),
                    },
            )
            .filter(Boolean);
    }

    // The first line's score from White's side for the bar, or null when none is shown.
    barCp(fen) {
        if (this.hidden || fen !== this.lastFen || !this.last) return null;
        if (this.last.mateIn === 0) return null;
        return whiteCp(this.last, /** @type {"w" | "b"} */ (fen.split(" ")[1]));
    }

    draw() {
        const info = this.hidden ? null : this.last;
        this.el.hiddenNote.hidden = !this.hidden;
        this.el.best.textContent = this.hidden ? "" : this.bestText;
        if (!info) {
            for (const k of ["depth", "score", "nodes", "speed"]) this.el[k].textContent = "–";
            this.el.lines.replaceChildren(lineRow(0));
            this.moves = [];
            this.onDraw();
            return;
        }
        const fen = /** @type {string} */ (this.lastFen);
        const turn = new Chess(fen).turn();
        const now = this.progress ?? info;
        this.el.depth.textContent = String(Math.max(now.depth ?? 0, info.depth ?? 0) || "–");
        this.el.score.textContent = formatScore(info, turn);
        this.el.nodes.textContent = now.nodes === undefined ? "–" : NODES.format(now.nodes);
        this.el.speed.textContent =
            now.nodes !== undefined && now.time > 0
                ? NODES.format(Math.round((now.nodes * 1000) / now.time)) + "/s"
                : "–";
        this.moves = this.infos.map((i) => (i ? pvToSan(fen, i.pv) : []));
        const rows = this.infos.map((i, n) => {
            const row = lineRow(n);
            if (!i) return row;
            /** @type {HTMLElement} */ (row.firstChild).textContent = formatScore(i, turn);
            /** @type {HTMLElement} */ (row.lastChild).replaceChildren(
                ...moveButtons(fen, this.moves[n], n),
            );
            return row;
        });
        this.el.lines.replaceChildren(...rows);
        this.onDraw();
    }
}

// One line's row: its score, then its moves (the first line's moves are the element "a-pv").
function lineRow(n) {
    const row = document.createElement("div");
    row.className = "line";
    const score = document.createElement("span");
    score.className = "line-score";
    const moves = document.createElement("p");
    moves.className = "pv";
    if (n === 0) {
        moves.id = "a-pv";
        moves.setAttribute("aria-label", "Principal variation");
    } else moves.setAttribute("aria-label", `Line ${n + 1}`);
    row.append(score, moves);
    return row;
}

function moveButtons(fen, line, n) {
    const parts = [];
    numberMoves(fen, line).forEach(({ move: m, number, numbered }, ply) => {
        if (numbered) {
            const label = document.createElement("span");
            label.className = "number";
            label.textContent = m.color === "w" ? `${number}.` : `${number}…`;
            parts.push(label);
        }
        const move = document.createElement("button");
        move.type = "button";
        move.className = "pv-move";
        move.dataset.ply = String(ply);
        move.dataset.line = String(n);
        move.textContent = m.san;
        parts.push(move);
    });
    return parts;
}
