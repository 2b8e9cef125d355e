// The board widget: chessground draws the position it is given and lets the user move only the
// legal moves it is told of; a pawn move to the last rank asks for its piece first, in a modal
// <dialog> that Escape closes.
import { Chessground } from "chessground";

export class Board {
    /** @param {HTMLElement} element @param {HTMLDialogElement} promotionBox */
    constructor(element, promotionBox, onMove) {
        this.onMove = onMove;
        this.promotionBox = promotionBox;
        /** @type {"white" | "black"} */
        this.orientation = "white";
        /** @type {{ from: string, to: string } | null} the move that waits for its piece */
        this.pending = null;
        /** @type {import("chess.js").Chess | null} the position shown */
        this.chess = null;
        this.cg = Chessground(element, {
            coordinates: true,
            premovable: { enabled: false },
            drawable: { enabled: false },
            animation: { duration: 150 },
            highlight: { lastMove: true, check: true },
            movable: {
                free: false,
                showDests: true,
                events: { after: (o, d) => this.moved(o, d) },
            },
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
    }

    // Shows a chess.js position; movable says whether the side to move is the user's.
    /**
     * @param {import("chess.js").Chess} chess
     * @param {{ movable?: boolean, lastMove?: { from: string, to: string } | null }} [options]
     */
    show(chess, { movable = false, lastMove = null } = {}) {
        this.closePromotion();
        this.chess = chess;
        /** @type {"white" | "black"} */
        const turn = chess.turn() === "w" ? "white" : "black";
        const dests = new Map();
        if (movable)
            for (const m of chess.moves({ verbose: true })) {
                if (!dests.has(m.from)) dests.set(m.from, []);
                if (!dests.get(m.from).includes(m.to)) dests.get(m.from).push(m.to);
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
    }

    flip() {
        this.orientation = this.orientation === "white" ? "black" : "white";
        this.cg.set({ orientation: this.orientation });
    }

    setOrientation(color) {
        this.orientation = color === "b" ? "black" : "white";
        this.cg.set({ orientation: this.orientation });
    }

    moved(from, to) {
        const piece = /** @type {import("chess.js").Chess} shown */ (this.chess).get(from);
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
