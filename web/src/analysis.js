// The engine's info lines as the page shows them: depth, the score in pawns from White's side,
// the nodes, the speed and the principal variation in SAN, each move of which can be shown. In a
// game against the engine they are kept but not shown, until the game ends or the user asks.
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

export class AnalysisView {
    // elements: {depth, score, nodes, speed, pv, best, hiddenNote}; onPreview(move) shows a
    // move of the line.
    constructor(elements, onPreview) {
        this.el = elements;
        this.onPreview = onPreview;
        // The info line last heard and its position, kept while hidden.
        this.last = null;
        this.lastFen = null;
        this.bestText = "";
        this.line = null;
        this.hidden = false;
        this.el.pv.addEventListener("click", (e) => {
            const span = e.target.closest("[data-ply]");
            if (!span || !this.line) return;
            this.el.pv.querySelectorAll(".shown").forEach((s) => s.classList.remove("shown"));
            span.classList.add("shown");
            this.onPreview(this.line[Number(span.dataset.ply)]);
        });
    }

    clear() {
        this.last = null;
        this.lastFen = null;
        this.bestText = "";
        this.draw();
    }

    // Hidden: the engine's thinking is kept from the user (their own game against it).
    setHidden(hidden) {
        if (hidden === this.hidden) return;
        this.hidden = hidden;
        this.draw();
    }

    // One info line of the search on the position fen.
    show(line, fen) {
        const info = parseInfo(line);
        // A level's search weighs several lines, numbered from its best: the best is the one
        // shown, not the last of each depth.
        if (!info || info.multipv > 1) return;
        this.last = info;
        this.lastFen = fen;
        if (!this.hidden) this.draw();
    }

    best(text, fen) {
        const [m] = text ? pvToSan(fen, [text]) : [];
        this.bestText = m ? `Best move: ${m.san}` : "";
        if (!this.hidden) this.draw();
    }

    // A position with no move to search: its end is what the analysis shows.
    ended(text) {
        this.last = null;
        this.lastFen = null;
        this.bestText = text;
        this.draw();
    }

    draw() {
        const info = this.hidden ? null : this.last;
        this.el.hiddenNote.hidden = !this.hidden;
        this.el.best.textContent = this.hidden ? "" : this.bestText;
        if (!info) {
            for (const k of ["depth", "score", "nodes", "speed"]) this.el[k].textContent = "–";
            this.el.pv.replaceChildren();
            this.line = null;
            return;
        }
        const fen = /** @type {string} */ (this.lastFen);
        const chess = new Chess(fen);
        this.el.depth.textContent = String(info.depth ?? "–");
        this.el.score.textContent = formatScore(info, chess.turn());
        this.el.nodes.textContent = info.nodes === undefined ? "–" : NODES.format(info.nodes);
        this.el.speed.textContent =
            info.nodes !== undefined && info.time > 0
                ? NODES.format(Math.round((info.nodes * 1000) / info.time)) + "/s"
                : "–";
        this.line = pvToSan(fen, info.pv);
        const parts = [];
        numberMoves(fen, this.line).forEach(({ move: m, number, numbered }, ply) => {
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
            move.textContent = m.san;
            parts.push(move);
        });
        this.el.pv.replaceChildren(...parts);
    }
}
