// A move typed into the move box, as lichess's keyboard input takes it: SAN ("Nf3", "exd5",
// "O-O", "e8=Q"; the letter case of the piece, "x", "+" and "#" optional) or coordinates
// ("g1f3", "e7e8q", "e1h1" for castling onto the rook). Read against the position's legal moves
// only, so that what is played is always one the rules library made.

// SAN with what a typist may leave out or write otherwise taken out: checks, captures, the "="
// of a promotion, noughts for castling's letters.
const plain = (san) =>
    san
        .replace(/[+#!?]/g, "")
        .replace(/[x:=]/g, "")
        .replace(/^0-0-0$/, "O-O-O")
        .replace(/^0-0$/, "O-O")
        .replace(/^o-o-o$/i, "O-O-O")
        .replace(/^o-o$/i, "O-O");

/**
 * The legal move the text names in the chess.js position, or why there is none, in words.
 * @param {import("chess.js").Chess} chess
 * @param {string} text
 * @returns {{ move: import("chess.js").Move } | { error: string }}
 */
export function readTyped(chess, text) {
    const typed = text.trim();
    const legal = chess.moves({ verbose: true });
    if (!typed) return { error: "Type a move first, such as e4, Nf3 or g1f3." };
    if (!legal.length) return { error: "There is no move to make: the game is over here." };

    const coords = typed.toLowerCase().match(/^([a-h][1-8])[\s-]*x?([a-h][1-8])=?([qrbn])?$/);
    if (coords) {
        const [, from, to, piece] = coords;
        // The king onto its own rook castles, as on the board.
        const rook = chess.get(/** @type {any} */ (to));
        const king = chess.get(/** @type {any} */ (from));
        const castle =
            king?.type === "k" && rook?.type === "r" && rook.color === king.color
                ? legal.find(
                      (m) => m.from === from && /[kq]/.test(m.flags) && m.to > from === to > from,
                  )
                : undefined;
        const found = castle
            ? [castle]
            : legal.filter(
                  (m) => m.from === from && m.to === to && (m.promotion ?? "") === (piece ?? ""),
              );
        if (found.length) return { move: found[0] };
        if (!piece && legal.some((m) => m.from === from && m.to === to && m.promotion))
            return {
                error: `Say what the pawn becomes: ${from}${to}q for a queen, or r, b or n.`,
            };
        return { error: `${from}${to} is not a legal move here.` };
    }

    const want = plain(typed);
    const exact = legal.filter((m) => plain(m.san) === want);
    if (exact.length === 1) return { move: exact[0] };
    // The piece's letter in lower case ("nf3"): matched without regard to case, where that
    // names one move; "bc4" may be a bishop or the b-pawn, and the pawn is what SAN writes so.
    const loose = legal.filter((m) => plain(m.san).toLowerCase() === want.toLowerCase());
    if (loose.length === 1) return { move: loose[0] };
    // Told apart more than SAN needs ("Ngf3"), or not enough ("Nd7" when two knights can go
    // there): the piece and its square alone.
    const bare = (san) =>
        plain(san)
            .toLowerCase()
            .replace(/^([nbrqk])[a-h1-8]{1,2}(?=[a-h][1-8])/, "$1");
    const told = want.match(/^[nbrqk]([a-h]?[1-8]?)x?[a-h][1-8]/i)?.[1] ?? "";
    const same = legal.filter(
        (m) => bare(m.san) === bare(want) && [...told].every((ch) => m.from.includes(ch)),
    );
    if (same.length === 1) return { move: same[0] };
    if (same.length > 1)
        return {
            error: `${same.length} pieces can make ${typed}: say which, as in ${same.map((m) => m.san).join(" or ")}.`,
        };
    if (legal.some((m) => m.promotion && bare(m.san) === bare(want + "q")))
        return { error: `Say what the pawn becomes: ${typed}=Q for a queen, or R, B or N.` };
    return {
        error: `"${typed}" is no legal move here. Type SAN such as Nf3, or squares such as g1f3.`,
    };
}
