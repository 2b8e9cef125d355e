// The engine's info lines as the page shows them: depth, the score in pawns from White's side,
// the nodes, the speed and the principal variation in SAN, each move of which can be shown.
import { Chess } from "chess.js";
import { numberMoves } from "./game.js";

// The engine prints mate scores as centipawns: MATE less the ply of the mate, from the side to
// move's view; anything past MATE - MAX_PLY - 1 is a mate.
const MATE = 30000;
const MATE_BOUND = 29871;

// {depth, cp, nodes, time, pv: [uci...]} from one "info score ..." line, or null.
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
// side whatever the side to move.
export function formatScore(info, turn) {
    const sign = turn === "w" ? 1 : -1;
    let mate = info.mateIn;
    if (mate === undefined && Math.abs(info.cp) > MATE_BOUND) {
        const plies = MATE - Math.abs(info.cp);
        mate = Math.sign(info.cp) * Math.ceil(plies / 2);
    }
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
    // elements: {depth, score, nodes, speed, pv, best}; onPreview(move) shows a move of the line.
    constructor(elements, onPreview) {
        this.el = elements;
        this.onPreview = onPreview;
        this.el.pv.addEventListener("click", (e) => {
            const span = e.target.closest("[data-ply]");
            if (!span || !this.line) return;
            this.el.pv.querySelectorAll(".shown").forEach((s) => s.classList.remove("shown"));
            span.classList.add("shown");
            this.onPreview(this.line[Number(span.dataset.ply)]);
        });
    }

    clear() {
        for (const k of ["depth", "score", "nodes", "speed"]) this.el[k].textContent = "–";
        this.el.pv.replaceChildren();
        this.el.best.textContent = "";
        this.line = null;
        this.last = null;
    }

    // One info line of the search on the position fen.
    show(line, fen) {
        const info = parseInfo(line);
        if (!info) return;
        const chess = new Chess(fen);
        this.last = info;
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

    best(text, fen) {
        const [m] = text ? pvToSan(fen, [text]) : [];
        this.el.best.textContent = m ? `Best move: ${m.san}` : "";
    }
}
