// A set-up position as the page reads it (web/src/position.js): refused in plain words, or taken
// with what the pieces cannot stand for dropped and said; and then held alike by the page,
// chess.js and the engine of the built page. The move box (typed.js) and the moves in words
// (words.js). Plain Node.js, with the engine under Node.js.
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import path from "node:path";
import { test } from "node:test";

import { readFen } from "../../web/src/position.js";
import { readTyped } from "../../web/src/typed.js";
import { moveWords } from "../../web/src/words.js";
import { ROOT } from "./browser.js";
import { complaints, nodeEngine } from "./node-engine.js";

const require = createRequire(path.join(ROOT, "web", "package.json"));
const { Chess } = await import(require.resolve("chess.js"));

/** @type {[string, RegExp][]} */
// prettier-ignore
const REFUSED = [
    ["", /field is empty/],
    ["   \n ", /field is empty/],
    ["4k3/8/8/8/8/8/8/4K3", /Only the pieces are given: add whose move it is/],
    ["4k3/8/8/8/8/8/8/4K3 w - - 0 1 extra", /at most six parts .* 7, from "extra" on/],
    ["4k3/8/8/8/8/8/8/4K3 w - - 0 1\nquit", /from "quit" on/],
    ["4k3/8/8/8/8/8/8/8/4K3 w - - 0 1", /8 ranks separated by \/.*this FEN has 9/],
    ["4k3/8/8/8/8/8/4K3 w - - 0 1", /this FEN has 7/],
    ["4k3/8/8/8/8/8/8/4K4 w - - 0 1", /Rank 1 \("4K4"\) covers 9 squares; each rank has 8/],
    ["4k3/8/8/8/8/8/8/4K2 w - - 0 1", /Rank 1 .* covers 7 squares/],
    ["4k3/8/8/8/8/8/8/4X3 w - - 0 1", /"X" on rank 1 is neither a piece nor a count/],
    ["4k3/8/8/8/8/8/8/4K3 x - - 0 1", /must be "w" \(White\) or "b" \(Black\), not "x"/],
    ["4k3/8/8/8/8/8/8/4K3 w KX - 0 1", /Castling rights are written with the letters K, Q, k and q/],
    ["4k3/8/8/8/8/8/8/4K3 w KK - 0 1", /each at most once/],
    ["4k3/8/8/8/8/8/8/4K3 w - e9 0 1", /en passant square must be "-" or a square/],
    ["4k3/8/8/8/8/8/8/4K3 w - - x 1", /fifty-move rule \(the fifth part\) must be a whole number from 0, not "x"/],
    ["4k3/8/8/8/8/8/8/4K3 w - - -1 1", /fifth part/],
    ["4k3/8/8/8/8/8/8/4K3 w - - 0 0", /move number \(the last part\) must be a whole number from 1, not "0"/],
    ["8/8/8/8/8/8/8/4K3 w - - 0 1", /Black has no king: each side has exactly one/],
    ["4k3/8/8/8/8/8/8/3KK3 w - - 0 1", /White has 2 kings/],
    ["4k3/8/8/8/8/8/8/P3K3 w - - 0 1", /white pawn stands on a1: pawns never stand on the first or last rank/],
    ["4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1", /Black has 9 pawns; a side has at most 8/],
    ["R3k3/8/8/8/8/8/8/4K3 w - - 0 1", /Black's king on e8 is in check with White to move: no game can reach that/],
];

test("a FEN that makes no position is refused with what is wrong in plain words", () => {
    for (const [text, words] of REFUSED) {
        const reading = readFen(text);
        assert.ok("error" in reading, `${JSON.stringify(text)} was taken`);
        assert.match(reading.error, words, JSON.stringify(text));
        // No library's own wording ("Invalid FEN: side-to-move is invalid").
        assert.doesNotMatch(reading.error, /Invalid FEN|-is-|\binvalid\b/, JSON.stringify(text));
    }
});

// Positions that are taken, some with a part dropped: the FEN as the page holds it, and what
// the note says was dropped.
/** @type {[string, string, RegExp | null][]} */
// prettier-ignore
const TAKEN = [
    // the text, the position as taken, the note
    ["4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", /castling rights K, Q, k, q were dropped/],
    ["r3k3/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "r3k3/8/8/8/8/8/8/R3K2R w KQq - 0 1", /castling right k was dropped/],
    ["4k2r/8/8/8/8/8/8/R4K1R w KQk - 0 1", "4k2r/8/8/8/8/8/8/R4K1R w k - 0 1", /rights K, Q were dropped/],
    ["4k3/8/8/8/8/8/8/R3K2R w KQ e6 0 1", "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", /en passant square e6 was dropped/],
    ["4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 1", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", /en passant square d3 was dropped/],
    // A double step that can have been made, and a pawn that can take it: kept.
    ["4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 3", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 3", null],
    // Fields left out, blanks around: filled in as chess.js writes them.
    ["  4k3/8/8/8/8/8/8/4K3   b  ", "4k3/8/8/8/8/8/8/4K3 b - - 0 1", null],
    ["rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w qkQK - 0 1", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", null],
];

test("castling rights and en passant squares the pieces cannot stand for are dropped, and said", () => {
    for (const [text, fen, note] of TAKEN) {
        const reading = readFen(text);
        assert.ok("fen" in reading, `${text}: ${"error" in reading ? reading.error : ""}`);
        assert.equal(reading.fen, fen, text);
        if (note) assert.match(reading.notes.join(" "), note, text);
        else assert.deepEqual(reading.notes, [], text);
    }
});

// Positions where the rules' fine print matters: castling through, out of and into check, en
// passant with a pinned pawn, promotions with check, and the impossible rights dropped above.
const AGREE = [
    ...TAKEN.map(([text]) => text),
    "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
    "r3k2r/8/8/8/4r3/8/8/R3K2R w KQkq - 0 1",
    "r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq - 0 1",
    "r3k2r/8/8/8/8/8/8/Rn2K2R w KQkq - 0 1",
    "8/8/8/KpP4r/8/8/8/4k3 w - b6 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "8/P3k3/8/8/8/8/7p/4K3 w - - 0 1",
];

test("the page, chess.js and the engine hold the same position and the same moves", async () => {
    const engine = await nodeEngine();
    try {
        for (const text of AGREE) {
            const reading = readFen(text);
            assert.ok("fen" in reading, text);
            const chess = new Chess(reading.fen);
            engine.send(`position fen ${reading.fen}`);
            engine.send("perft 3");
            const reply = await engine.until(/^perft\(3\) = \d+$/);
            assert.deepEqual(complaints(reply), [], `${text}: the engine complained`);
            assert.equal(reply.at(-1), `perft(3) = ${chess.perft(3)}`, text);
            // The engine's own list of moves (perft 1 names them) against the library's.
            engine.send("perft 1");
            const named = (await engine.until(/^perft\(1\) = \d+$/)).filter((l) =>
                /^[A-Z]?[a-h][1-8][a-h][1-8][QRBN]?\+?#?$|^O{2,3}/.test(l),
            );
            const castles = chess.moves().filter((m) => m.startsWith("O-O"));
            assert.deepEqual(
                named
                    .filter((l) => l.startsWith("OO"))
                    .map((l) => l.replace(/^OO/, "O-O").replace(/^O-OO/, "O-O-O")),
                castles.map((m) => m.replace(/[+#]$/, "")),
                `${text}: castling`,
            );
        }
    } finally {
        engine.terminate();
    }
});

/** @type {[string, string, string | RegExp][]} */
// prettier-ignore
const TYPED = [
    // the position, what is typed, the move played (SAN) or the words refused
    ["start", "e4", "e4"],
    ["start", "e2e4", "e4"],
    ["start", "e2-e4", "e4"],
    ["start", "Nf3", "Nf3"],
    ["start", "nf3", "Nf3"],
    ["start", "g1f3", "Nf3"],
    ["start", "Ngf3", "Nf3"],
    ["start", "Nc6", /"Nc6" is no legal move here/],
    ["start", "e5", /"e5" is no legal move here/],
    ["start", "e2e5", /e2e5 is not a legal move here/],
    ["start", "", /Type a move first/],
    ["castle", "O-O", "O-O"],
    ["castle", "0-0", "O-O"],
    ["both", "o-o-o", "O-O-O"],
    ["both", "0-0-0", "O-O-O"],
    ["castle", "e1g1", "O-O"],
    ["castle", "e1h1", "O-O"],
    ["both", "e1a1", "O-O-O"],
    ["castle", "Nd2", /2 pieces can make Nd2: say which, as in N.d2 or N.d2/],
    ["castle", "Nbd2", "Nbd2"],
    ["castle", "N1d2", "Nbd2"],
    ["castle", "Ncd2", /no legal move here/],
    ["castle", "Nxe5", "Nxe5"],
    ["castle", "Ne5", "Nxe5"],
    ["castle", "ne5", "Nxe5"],
    ["castle", "dxe5", "dxe5"],
    ["castle", "de5", "dxe5"],
    ["castle", "bxa8=Q", "bxa8=Q+"],
    ["castle", "bxa8q", "bxa8=Q+"],
    ["castle", "b7a8n", "bxa8=N"],
    ["castle", "b7a8", /Say what the pawn becomes: b7a8q/],
    ["castle", "bxa8", /Say what the pawn becomes: bxa8=Q/],
    ["castle", "b8=Q", "b8=Q+"],
    ["mate", "Kh7", /There is no move to make/],
];
const POSITIONS = {
    start: "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    castle: "r3k2r/pPpp1ppp/8/4p3/3P4/5N2/PPP2PPP/RN2K2R w KQkq - 0 1",
    both: "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
    mate: "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1",
};

test("the move box takes SAN and coordinates as lichess's keyboard input does", () => {
    for (const [where, typed, expected] of TYPED) {
        const read = readTyped(new Chess(POSITIONS[where]), typed);
        const what = `${where}: ${JSON.stringify(typed)}`;
        if (expected instanceof RegExp)
            assert.match("error" in read ? read.error : "", expected, what);
        else assert.equal("move" in read ? read.move.san : read.error, expected, what);
    }
});

test("each move is said in words, check and mate too", () => {
    /** @type {[string, string, string][]} */
    // prettier-ignore
    const cases = [
        [POSITIONS.start, "Nf3", "Knight to f3"],
        [POSITIONS.start, "e4", "Pawn to e4"],
        [POSITIONS.castle, "Nxe5", "Knight takes e5"],
        [POSITIONS.castle, "dxe5", "Pawn takes e5"],
        [POSITIONS.castle, "O-O", "Castles kingside"],
        [POSITIONS.both, "O-O-O", "Castles queenside"],
        [POSITIONS.castle, "Nbd2", "Knight from b1 to d2"],
        [POSITIONS.castle, "bxa8=Q+", "Pawn takes a8, becomes a queen, check"],
        ["4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6", "Pawn takes d6 en passant"],
        ["6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1", "Ra8#", "Rook to a8, checkmate"],
        ["r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", "Nxe5", "Knight takes e5"],
        ["rnbqkb1r/pppp1ppp/5n2/4p3/4P3/3P4/PPP2PPP/RNBQKBNR w KQkq - 0 1", "Bg5", "Bishop to g5"],
        ["r1bqkbnr/pppp1ppp/2n5/4N3/4P3/8/PPPP1PPP/RNBQKB1R w KQkq - 0 1", "Nxf7", "Knight takes f7"],
        ["rnbqkbnr/ppp2ppp/8/3pp3/4P3/5Q2/PPPP1PPP/RNB1KBNR w KQkq - 0 1", "Qxf7+", "Queen takes f7, check"],
    ];
    for (const [fen, san, words] of cases) {
        const m = new Chess(fen).move(san);
        assert.equal(moveWords(m), words, `${san} in ${fen}`);
    }
});
