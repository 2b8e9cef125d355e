// The game review: every position of the main line searched at one effort, then each move judged
// by how much it lost of the mover's winning chances, as lichess judges it: winning chances
// 2 / (1 + exp(-0.00368208 cp)) - 1 from the mover's side (scores held within ±1000 cp, a mate as
// 1000), a drop of 0.1 an inaccuracy, 0.2 a mistake, 0.3 a blunder; a move's accuracy
// 103.1668 exp(-0.04354 d) - 3.1669 (+1 for the search's own error) on the drop d in win% (0-100),
// and a side's game accuracy the mean of its moves' accuracies weighted by how much the win% moves
// around them (the standard deviation over a window of positions) and their harmonic mean.
// The searching is control's; this reads what the searches found and draws the graph.

const CEILING = 1000;
// Win% of the start, as a game's first position counts (lichess takes 15 cp).
const INITIAL_CP = 15;

// [-1, 1] from a score in centipawns from one side's view.
export function winningChances(cp) {
    const c = Math.max(-CEILING, Math.min(CEILING, cp));
    return Math.max(-1, Math.min(1, 2 / (1 + Math.exp(-0.00368208 * c)) - 1));
}

const winPercent = (cp) => 50 + 50 * winningChances(cp);

// A move's accuracy from the mover's win% before and after it.
export function moveAccuracy(before, after) {
    if (after >= before) return 100;
    const raw =
        103.1668100711649 * Math.exp(-0.04354415386753951 * (before - after)) - 3.166924740191411;
    return Math.max(0, Math.min(100, raw + 1));
}

/** @typedef {"inaccuracy" | "mistake" | "blunder"} Mark */

// The judgement of a drop in winning chances ([-1, 1] scale), or null for a good move.
/** @returns {Mark | null} */
export function markOf(drop) {
    if (drop >= 0.3) return "blunder";
    if (drop >= 0.2) return "mistake";
    if (drop >= 0.1) return "inaccuracy";
    return null;
}

// The NAG and words each mark is written into the PGN with, as lichess's export does.
export const MARKS = {
    inaccuracy: { nag: 6, glyph: "?!", word: "Inaccuracy" },
    mistake: { nag: 2, glyph: "?", word: "Mistake" },
    blunder: { nag: 4, glyph: "??", word: "Blunder" },
};

const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
const deviation = (xs) => {
    const m = mean(xs);
    return Math.sqrt(mean(xs.map((x) => (x - m) ** 2)));
};

/**
 * The moves judged from the scores of the positions (cps[0] the start, cps[i] after the i-th
 * move, each from White's side): for each move its mover, drop, mark and accuracy; and each
 * side's counts and game accuracy (null for a side that made no move).
 * @param {number[]} cps
 * @param {"w" | "b"} first the side that makes the first move
 */
export function judgeGame(cps, first) {
    // White's win% at each position, the start's taken as lichess takes it (its accuracy does
    // not hang on how the first position was searched).
    const wins = [winPercent(INITIAL_CP), ...cps.slice(1).map(winPercent)];
    const moves = [];
    for (let i = 1; i < cps.length; i++) {
        const color = (i % 2 === 1) === (first === "w") ? "w" : "b";
        const sign = color === "w" ? 1 : -1;
        const drop = winningChances(sign * cps[i - 1]) - winningChances(sign * cps[i]);
        const own = (w) => (color === "w" ? w : 100 - w);
        const accuracy = moveAccuracy(own(wins[i - 1]), own(wins[i]));
        moves.push({ color, drop, mark: markOf(drop), accuracy });
    }
    // The weights: how much the win% moves in each move's window of positions.
    const size = Math.max(2, Math.min(8, Math.floor((cps.length - 1) / 10)));
    const windows = [];
    for (let k = 0; k < Math.min(size, wins.length) - 2; k++) windows.push(wins.slice(0, size));
    for (let k = 0; k + size <= wins.length; k++) windows.push(wins.slice(k, k + size));
    if (wins.length < size) windows.push(wins);
    const weights = windows.map((w) => Math.max(0.5, Math.min(12, deviation(w))));
    const sides = {};
    for (const color of /** @type {const} */ (["w", "b"])) {
        const own = moves
            .map((m, i) => ({ ...m, weight: weights[i] ?? 0.5 }))
            .filter((m) => m.color === color);
        const counts = { inaccuracy: 0, mistake: 0, blunder: 0 };
        for (const m of own) if (m.mark) counts[m.mark]++;
        let accuracy = null;
        if (own.length) {
            const total = own.reduce((a, m) => a + m.weight, 0);
            const weighted = own.reduce((a, m) => a + m.accuracy * m.weight, 0) / total;
            const harmonic =
                own.length / own.reduce((a, m) => a + 1 / Math.max(m.accuracy, 1e-9), 0);
            accuracy = (weighted + harmonic) / 2;
        }
        sides[color] = { counts, accuracy };
    }
    return { moves, sides: /** @type {Record<"w" | "b", any>} */ (sides) };
}

// The evaluation graph: White's win% over the positions, in an inline SVG of 0..100 by 0..50,
// a dot on each marked move, each position a strip that takes a click (its data-ply).
export function graph(cps, moves, current) {
    const NS = "http://www.w3.org/2000/svg";
    const svg = document.createElementNS(NS, "svg");
    svg.setAttribute("viewBox", "0 0 100 50");
    svg.setAttribute("preserveAspectRatio", "none");
    svg.setAttribute("class", "eval-graph");
    svg.setAttribute("role", "group");
    svg.setAttribute("aria-label", "Evaluation graph: White's winning chances, move by move");
    const n = Math.max(1, cps.length - 1);
    const x = (i) => (i / n) * 100;
    const y = (cp) => 50 - winPercent(cp) / 2;
    const el = (name, attrs) => {
        const e = document.createElementNS(NS, name);
        for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, String(v));
        return e;
    };
    const points = cps.map((cp, i) => `${x(i).toFixed(2)},${y(cp).toFixed(2)}`);
    svg.append(el("polygon", { class: "area", points: `0,50 ${points.join(" ")} ${x(n)},50` }));
    svg.append(el("line", { class: "middle", x1: 0, y1: 25, x2: 100, y2: 25 }));
    svg.append(el("polyline", { class: "curve", points: points.join(" ") }));
    if (current !== null && current < cps.length)
        svg.append(el("line", { class: "now", x1: x(current), y1: 0, x2: x(current), y2: 50 }));
    moves.forEach((m, i) => {
        if (m.mark)
            svg.append(el("circle", { class: m.mark, cx: x(i + 1), cy: y(cps[i + 1]), r: 1.2 }));
    });
    cps.forEach((_, i) => {
        const strip = el("rect", {
            class: "ply",
            x: x(i) - 50 / n,
            y: 0,
            width: 100 / n,
            height: 50,
            "data-ply": i,
        });
        strip.append(el("title", {}));
        /** @type {Element} */ (strip.firstChild).textContent = i ? `After move ${i}` : "Start";
        svg.append(strip);
    });
    return svg;
}
