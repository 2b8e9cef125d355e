// The board editor: a board of its own on which any piece goes on any square, with the side to
// move, the castling rights the pieces allow and an en passant square a double step can have
// left; what it holds is a FEN that the page reads as it reads the FEN field (position.js), so
// that a position no game can reach is refused with the same words. By keyboard: the pieces are
// radio buttons, the board one Tab stop whose arrow keys go from square to square and whose
// Enter or Space puts the chosen piece (or clears the square).
import { arrowStep } from "./board.js";
import { CASTLING, readFen } from "./position.js";
import { pieceWords } from "./words.js";

const FILES = "abcdefgh";
const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const ROLE = { p: "pawn", n: "knight", b: "bishop", r: "rook", q: "queen", k: "king" };

// What the editor's boxes say of each right.
const RIGHT_WORDS = { K: "White O-O", Q: "White O-O-O", k: "Black O-O", q: "Black O-O-O" };

/** @typedef {{ type: string, color: "w" | "b" }} Piece */

// The palette: every piece of each side, then the empty square.
const PALETTE = [
    ...["w", "b"].flatMap((color) => [..."kqrbnp"].map((type) => `${color}${type}`)),
    "empty",
];

/** @param {string} name @param {object} [props] */
const make = (name, props = {}) => Object.assign(document.createElement(name), props);

function pieceImage(/** @type {Piece} */ p) {
    return make("piece", { className: `${p.color === "w" ? "white" : "black"} ${ROLE[p.type]}` });
}

export class Editor {
    /**
     * @param {HTMLElement} root the editor's element, holding the elements named by id below
     * @param {{ onChange: (fen: string) => void, onPlay: (fen: string) => void,
     *     onAnalyse: (fen: string) => void }} hooks
     */
    constructor(root, hooks) {
        this.root = root;
        this.hooks = hooks;
        const $ = (/** @type {string} */ id) => /** @type {any} */ (root.querySelector(`#${id}`));
        this.el = {
            palette: $("editor-palette"),
            board: $("editor-board"),
            side: $("editor-side"),
            castling: $("editor-castling"),
            ep: $("editor-ep"),
            message: $("editor-message"),
        };
        /** @type {Map<string, Piece>} */
        this.pieces = new Map();
        /** @type {"w" | "b"} */
        this.side = "w";
        /** @type {Set<string>} the rights ticked; those the pieces do not allow are not given */
        this.rights = new Set();
        this.ep = "-";
        this.chosen = "wp";
        this.focus = "e4";
        this.buildPalette();
        this.buildBoard();
        this.buildCastling();
        this.el.board.addEventListener("click", (e) => {
            const b = /** @type {Element} */ (e.target).closest("button[data-square]");
            if (b instanceof HTMLElement) this.put(/** @type {string} */ (b.dataset.square));
        });
        this.el.board.addEventListener("keydown", (e) => this.key(e));
        this.el.side.addEventListener("change", () => {
            this.side = this.el.side.value === "b" ? "b" : "w";
            this.changed();
        });
        this.el.ep.addEventListener("change", () => {
            this.ep = this.el.ep.value;
            this.changed();
        });
        $("editor-clear").addEventListener("click", () => this.load("8/8/8/8/8/8/8/8 w - - 0 1"));
        $("editor-start").addEventListener("click", () => this.load(START));
        $("editor-play").addEventListener("click", () => this.use(hooks.onPlay));
        $("editor-analyse").addEventListener("click", () => this.use(hooks.onAnalyse));
        this.load(START, false);
    }

    get open() {
        return /** @type {HTMLDetailsElement} */ (this.root).open;
    }

    // Puts a position on the editor's board: its pieces, side, castling and en passant square.
    load(fen, tell = true) {
        const [placement, side = "w", castling = "-", ep = "-"] = fen.trim().split(/\s+/);
        this.pieces.clear();
        placement.split("/").forEach((row, i) => {
            let file = 0;
            for (const ch of row) {
                if (/\d/.test(ch)) file += Number(ch);
                else {
                    const color = ch === ch.toUpperCase() ? "w" : "b";
                    if (file < 8)
                        this.pieces.set(FILES[file] + (8 - i), { type: ch.toLowerCase(), color });
                    file++;
                }
            }
        });
        this.side = side === "b" ? "b" : "w";
        this.rights = new Set(castling === "-" ? [] : castling);
        this.ep = ep;
        this.el.message.textContent = "";
        this.changed(tell);
    }

    // The position as a FEN, with only the castling rights and en passant square that the
    // pieces allow.
    fen() {
        const ranks = [];
        for (let rank = 8; rank >= 1; rank--) {
            let row = "";
            let empty = 0;
            for (const f of FILES) {
                const p = this.pieces.get(f + rank);
                if (!p) {
                    empty++;
                    continue;
                }
                if (empty) row += empty;
                empty = 0;
                row += p.color === "w" ? p.type.toUpperCase() : p.type;
            }
            ranks.push(row + (empty ? empty : ""));
        }
        const rights = this.allowed().filter((c) => this.rights.has(c.right));
        const ep = this.epSquares().includes(this.ep) ? this.ep : "-";
        return `${ranks.join("/")} ${this.side} ${rights.map((c) => c.right).join("") || "-"} ${ep} 0 1`;
    }

    // The castling rights whose king and rook stand on their squares.
    allowed() {
        return CASTLING.filter((c) => {
            const king = this.pieces.get(c.king);
            const rook = this.pieces.get(c.rook);
            return (
                king?.type === "k" &&
                king.color === c.color &&
                rook?.type === "r" &&
                rook.color === c.color
            );
        });
    }

    // The squares a double step of the side not to move can just have passed, where a pawn of the
    // side to move can take en passant: the pawn that stepped just past the square, the square
    // and the pawn's start empty, a pawn beside it. Another square would be dropped as no
    // capture can use it.
    epSquares() {
        const [rank, start, at, mover] =
            this.side === "w" ? ["6", "7", "5", "b"] : ["3", "2", "4", "w"];
        const is = (sq, color) => {
            const p = this.pieces.get(sq);
            return p?.type === "p" && p.color === color;
        };
        const beside = (i) => [FILES[i - 1], FILES[i + 1]].filter(Boolean);
        return [...FILES]
            .filter(
                (f, i) =>
                    is(f + at, mover) &&
                    !this.pieces.has(f + rank) &&
                    !this.pieces.has(f + start) &&
                    beside(i).some((g) => is(g + at, this.side)),
            )
            .map((f) => f + rank);
    }

    put(sq) {
        this.focus = sq;
        if (this.chosen === "empty") this.pieces.delete(sq);
        else {
            const color = /** @type {"w" | "b"} */ (this.chosen[0]);
            this.pieces.set(sq, { type: this.chosen[1], color });
        }
        this.el.message.textContent = "";
        this.changed();
    }

    // The position read as the FEN field reads it, handed on; or the refusal, shown here.
    use(hook) {
        const reading = readFen(this.fen());
        const message = this.el.message;
        if ("error" in reading) {
            message.textContent = `This position is refused: ${reading.error}`;
            message.className = "message error";
            return;
        }
        message.textContent = "";
        message.className = "message";
        hook(reading.fen);
    }

    changed(tell = true) {
        this.draw();
        if (tell) this.hooks.onChange(this.fen());
    }

    draw() {
        for (const b of this.el.board.children) {
            const sq = b.dataset.square;
            const p = this.pieces.get(sq);
            b.replaceChildren(...(p ? [pieceImage(p)] : []));
            b.setAttribute("aria-label", `${sq}, ${p ? pieceWords(p) : "empty"}`);
            b.tabIndex = sq === this.focus ? 0 : -1;
        }
        this.el.side.value = this.side;
        const allowed = this.allowed().map((c) => c.right);
        for (const box of this.el.castling.querySelectorAll("input")) {
            const ok = allowed.includes(box.value);
            box.disabled = !ok;
            box.checked = ok && this.rights.has(box.value);
        }
        const squares = this.epSquares();
        this.el.ep.replaceChildren(
            new Option("None", "-"),
            ...squares.map((sq) => new Option(sq, sq)),
        );
        this.el.ep.value = squares.includes(this.ep) ? this.ep : "-";
        this.el.ep.disabled = !squares.length;
    }

    buildPalette() {
        for (const id of PALETTE) {
            const input = make("input", { type: "radio", name: "editor-piece", value: id });
            input.checked = id === this.chosen;
            input.addEventListener("change", () => (this.chosen = id));
            const words =
                id === "empty"
                    ? "Empty the square"
                    : pieceWords({ color: id[0], type: id[1] }).replace(/^./, (c) =>
                          c.toUpperCase(),
                      );
            const label = make("label", { title: words });
            label.append(input, make("span", { className: "sr-only", textContent: words }));
            if (id === "empty")
                label.append(make("span", { className: "eraser", textContent: "✕" }));
            else label.append(pieceImage({ color: /** @type {"w" | "b"} */ (id[0]), type: id[1] }));
            this.el.palette.append(label);
        }
    }

    buildBoard() {
        for (let i = 0; i < 64; i++) {
            const sq = FILES[i % 8] + (8 - Math.floor(i / 8));
            const light = (i % 8) % 2 === Math.floor(i / 8) % 2;
            const b = make("button", { type: "button", className: light ? "light" : "dark" });
            b.dataset.square = sq;
            this.el.board.append(b);
        }
    }

    buildCastling() {
        for (const c of CASTLING) {
            const box = make("input", { type: "checkbox", value: c.right });
            box.addEventListener("change", () => {
                if (box.checked) this.rights.add(c.right);
                else this.rights.delete(c.right);
                this.changed();
            });
            const label = make("label", { className: "check" });
            label.append(box, ` ${RIGHT_WORDS[c.right]}`);
            this.el.castling.append(label);
        }
    }

    key(e) {
        const next = arrowStep(this.focus, e.key, true);
        if (next !== undefined) {
            e.preventDefault();
            if (!next) return;
            this.focus = next;
            this.draw();
            /** @type {HTMLElement | null} */ (
                this.el.board.querySelector(`[data-square="${this.focus}"]`)
            )?.focus();
        } else if (e.key === "Enter" || e.key === " ") {
            e.preventDefault();
            this.put(this.focus);
        }
    }
}
