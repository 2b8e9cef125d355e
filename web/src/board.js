// The board widget: chessground draws the position it is given and lets the user move only the
// legal moves it is told of; a pawn move to the last rank asks for its piece first, in a modal
// <dialog> that Escape closes. Over it lies a grid of 64 buttons, one Tab stop, for the keyboard
// and the screen reader: the arrow keys go from square to square, Enter or Space picks a piece and
// then its square, as a click does, and each square says what stands on it.
import { Chessground } from "chessground";
import { pieceWords } from "./words.js";

const FILES = "abcdefgh";

// The square an arrow key moves to from `square` on a board seen from White's side (`white`) or
// Black's: null at the board's edge, undefined for a key that is no arrow. The board and the
// editor's board step alike.
/** @param {string} square @param {string} key @param {boolean} white */
export function arrowStep(square, key, white) {
    const step = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, 1], ArrowDown: [0, -1] }[
        key
    ];
    if (!step) return undefined;
    const f = FILES.indexOf(square[0]) + (white ? step[0] : -step[0]);
    const r = Number(square[1]) + (white ? step[1] : -step[1]);
    return f < 0 || f > 7 || r < 1 || r > 8 ? null : FILES[f] + r;
}

export class Board {
    /**
     * @param {HTMLElement} element
     * @param {HTMLElement} keys the element that takes the squares' buttons
     * @param {HTMLDialogElement} promotionBox
     */
    constructor(element, keys, promotionBox, onMove) {
        this.onMove = onMove;
        this.promotionBox = promotionBox;
        this.keys = keys;
        /** @type {"white" | "black"} */
        this.orientation = "white";
        /** @type {{ from: string, to: string } | null} the move that waits for its piece */
        this.pending = null;
        /** @type {import("chess.js").Chess | null} the position shown */
        this.chess = null;
        this.movable = false;
        // The square the keyboard is on.
        this.focus = "e2";
        this.cg = Chessground(element, {
            coordinates: true,
            // Inside the board at its left edge and bottom, where the page has room for them.
            ranksPosition: "left",
            premovable: { enabled: false },
            // The user draws nothing; the page's arrows (the analysis' lines) are drawn.
            drawable: { enabled: false, visible: true },
            animation: { duration: 150 },
            highlight: { lastMove: true, check: true },
            movable: {
                free: false,
                showDests: true,
                // The king onto its own rook castles, as lichess takes it.
                rookCastle: true,
                events: { after: (o, d) => this.moved(o, d) },
            },
            events: { select: () => queueMicrotask(() => this.label()) },
        });
        // The widget keeps the board's place on the page until a scroll or a resize; a note
        // shown or hidden above it moves the board too, so each touch reads the place anew.
        element.addEventListener("pointerdown", () => this.cg.state.dom.bounds.clear(), {
            capture: true,
        });
        this.squares = new Map();
        for (let i = 0; i < 64; i++) {
            const button = document.createElement("button");
            button.type = "button";
            button.tabIndex = -1;
            keys.append(button);
        }
        keys.addEventListener("keydown", (e) => this.key(e));
        keys.addEventListener("focusin", (e) => {
            const sq = /** @type {HTMLElement} */ (e.target).dataset?.square;
            if (sq) this.focus = sq;
        });
        promotionBox.addEventListener("click", (e) => {
            const button = /** @type {Element} */ (e.target).closest("button[data-piece]");
            if (button instanceof HTMLElement) promotionBox.close(button.dataset.piece);
        });
        // However it closed: with the piece chosen, or with none (Escape, or the board shown
        // anew). A close that comes after the chooser has opened again is an old one.
        promotionBox.addEventListener("close", () => {
            if (!promotionBox.open) this.promoted(promotionBox.returnValue || null);
        });
        this.place();
    }

    // Shows a chess.js position; movable says whether the side to move is the user's.
    /**
     * @param {import("chess.js").Chess} chess
     * @param {{ movable?: boolean, lastMove?: { from: string, to: string } | null }} [options]
     */
    show(chess, { movable = false, lastMove = null } = {}) {
        this.closePromotion();
        this.chess = chess;
        this.movable = movable;
        /** @type {"white" | "black"} */
        const turn = chess.turn() === "w" ? "white" : "black";
        const dests = new Map();
        const add = (from, to) => {
            if (!dests.has(from)) dests.set(from, []);
            if (!dests.get(from).includes(to)) dests.get(from).push(to);
        };
        if (movable)
            for (const m of chess.moves({ verbose: true })) {
                add(m.from, m.to);
                // Castling also by the king onto its rook.
                if (m.flags.includes("k")) add(m.from, `h${m.from[1]}`);
                if (m.flags.includes("q")) add(m.from, `a${m.from[1]}`);
            }
        this.cg.set({
            fen: chess.fen(),
            turnColor: turn,
            orientation: this.orientation,
            check: chess.inCheck() ? turn : false,
            // Given as undefined, the key clears the last move's squares.
            lastMove: lastMove
                ? /** @type {any} squares */ ([lastMove.from, lastMove.to])
                : undefined,
            movable: { color: movable ? turn : undefined, dests },
        });
        this.label();
    }

    // The arrows on the board: [{orig, dest, brush}], or none.
    /** @param {{ orig: string, dest: string, brush: string, modifiers?: object }[]} shapes */
    arrows(shapes) {
        this.shapes = shapes;
        this.cg.setAutoShapes(/** @type {any} */ (shapes));
    }

    flip() {
        this.setOrientation(this.orientation === "white" ? "b" : "w");
    }

    setOrientation(color) {
        this.orientation = color === "b" ? "black" : "white";
        this.cg.set({ orientation: this.orientation });
        this.place();
    }

    // The buttons in the order the user sees the squares, left to right from the top.
    place() {
        const white = this.orientation === "white";
        [...this.keys.children].forEach((button, i) => {
            const row = Math.floor(i / 8);
            const col = i % 8;
            const sq = FILES[white ? col : 7 - col] + (white ? 8 - row : row + 1);
            const b = /** @type {HTMLButtonElement} */ (button);
            b.dataset.square = sq;
            this.squares.set(sq, b);
        });
        this.label();
    }

    // Each square's name says what stands on it and what it is to the move being made.
    label() {
        const selected = this.cg.state.selected;
        const targets = (selected && this.cg.state.movable.dests?.get(selected)) || [];
        for (const [sq, b] of this.squares) {
            const piece = this.chess?.get(/** @type {any} */ (sq));
            let name = `${sq}, ${piece ? pieceWords(piece) : "empty"}`;
            if (sq === selected) name += ", picked up";
            else if (targets.includes(sq)) name += ", a move";
            b.setAttribute("aria-label", name);
            b.classList.toggle("picked", sq === selected);
            b.tabIndex = sq === this.focus ? 0 : -1;
        }
    }

    key(e) {
        const sq = this.focus;
        const next = arrowStep(sq, e.key, this.orientation === "white");
        if (next !== undefined) {
            e.preventDefault();
            if (next) this.focusSquare(next);
        } else if (e.key === "Enter" || e.key === " ") {
            e.preventDefault();
            this.cg.selectSquare(/** @type {any} */ (sq));
            this.label();
        } else if (e.key === "Escape" && this.cg.state.selected) {
            e.preventDefault();
            this.cg.selectSquare(null);
            this.label();
        }
    }

    focusSquare(sq) {
        this.focus = sq;
        this.label();
        this.squares.get(sq)?.focus();
    }

    moved(from, to) {
        const chess = /** @type {import("chess.js").Chess} shown */ (this.chess);
        const piece = chess.get(from);
        const target = chess.get(to);
        // The king onto its own rook: the castling, to the square the king goes to.
        if (piece?.type === "k" && target?.type === "r" && target.color === piece.color)
            to = `${to > from ? "g" : "c"}${from[1]}`;
        const last = to[1] === "8" || to[1] === "1";
        if (piece?.type === "p" && last) {
            this.pending = { from, to };
            this.openPromotion(piece.color);
            return;
        }
        this.onMove({ from, to });
    }

    openPromotion(color) {
        const side = color === "w" ? "white" : "black";
        // The widget's own piece images: its stylesheet draws a <piece> inside a .cg-wrap.
        for (const b of this.promotionBox.querySelectorAll("button")) {
            const role = { q: "queen", r: "rook", b: "bishop", n: "knight" }[b.dataset.piece];
            b.replaceChildren(
                Object.assign(document.createElement("piece"), { className: `${side} ${role}` }),
            );
        }
        this.promotionBox.returnValue = "";
        this.promotionBox.showModal();
        this.promotionBox.querySelector("button")?.focus();
    }

    closePromotion() {
        this.pending = null;
        if (this.promotionBox.open) this.promotionBox.close();
    }

    // The piece chosen, or null when the user backed out: the board then shows the position again.
    promoted(piece) {
        const move = this.pending;
        this.closePromotion();
        if (!move) return;
        if (piece) this.onMove({ ...move, promotion: piece });
        else this.show(/** @type {import("chess.js").Chess} */ (this.chess), { movable: true });
    }
}
