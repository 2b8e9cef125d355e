// Moves and pieces in words, for the screen reader: what the live region says of each move
// ("Knight takes e5, check"), the board's squares and the move list's buttons.

const SIDE = { w: "White", b: "Black" };
const PIECE = { p: "pawn", n: "knight", b: "bishop", r: "rook", q: "queen", k: "king" };
const capital = (word) => word[0].toUpperCase() + word.slice(1);

export const sideWords = (color) => SIDE[color];

// "white knight"
export function pieceWords(piece) {
    return `${SIDE[piece.color].toLowerCase()} ${PIECE[piece.type]}`;
}

// A move of chess.js's verbose kind in words: the piece, "takes" or "to", the square, the
// piece a pawn becomes, and check or mate. A SAN that names the piece's file or rank to tell two
// pieces apart says where the piece came from.
export function moveWords(m) {
    let words;
    if (m.flags.includes("k")) words = "Castles kingside";
    else if (m.flags.includes("q")) words = "Castles queenside";
    else {
        const from =
            m.piece !== "p" && /^[NBRQK][a-h1-8]{1,2}x?[a-h][1-8]/.test(m.san)
                ? ` from ${m.from}`
                : "";
        words = `${capital(PIECE[m.piece])}${from} ${m.captured ? "takes" : "to"} ${m.to}`;
        if (m.flags.includes("e")) words += " en passant";
        if (m.promotion) words += `, becomes a ${PIECE[m.promotion]}`;
    }
    if (m.san.endsWith("#")) words += ", checkmate";
    else if (m.san.endsWith("+")) words += ", check";
    return words;
}
