// Piece-square tables: entries worked out by hand from the shaping profiles, the rule that White's
// square is the mirrored one, and the running sums a position keeps of them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "board.h"
#include "movegen.h"
#include "psq.h"

namespace {

const char *const PieceName[] = {"pawn", "knight", "bishop", "rook", "queen", "king"};

// A Black lookup reads entry j at square j, so it shows the raw table.
int entry(Phase phase, int piece, int j) { return get_psqtab(Black, phase, piece, j); }

TEST(Psq, EntriesWorkedOutByHand) {
    struct Case {
        Phase phase;
        int piece, first;
        std::vector<int> values;  // entries first, first + 1, ...
    };
    const Case cases[] = {
        {Opening, King, 0, {40, 50, 30, 10, 10, 30, 50, 40}},
        {Opening, King, 56, {-40, -30, -50, -70, -70, -50, -30, -40}},
        {Opening, Knight, 56, {215}},
        {Opening, Knight, 0, {300}},
        {Opening, Knight, 63, {215}},
        {Opening, Pawn, 24, {70, 80, 85, 110, 110, 85, 80, 70}},
        {Opening, Bishop, 9, {340}},
        {Opening, Bishop, 0, {322}},
        {Endgame, Queen, 27, {1108}},
        {Endgame, King, 0, {-72}},
        // Flat profiles: the rook and the pawn have no endgame placement at all.
        {Endgame, Rook, 0, {550, 550, 550, 550, 550, 550, 550, 550}},
        {Endgame, Pawn, 32, {100, 100, 100, 100, 100, 100, 100, 100}},
        // Only row 0 of the queen's opening table differs: 5 less.
        {Opening, Queen, 0, {1095, 1095}},
        {Opening, Queen, 8, {1100}},
        // The pawn's centre bonuses: 19, 20, 35, 36 get 10 more, 27 and 28 get 20 more.
        {Opening, Pawn, 16, {70, 80, 85, 100, 100, 85, 80, 70}},
        {Opening, Pawn, 32, {70, 80, 85, 100, 100, 85, 80, 70}},
        {Opening, Pawn, 8, {70, 80, 85, 90, 90, 85, 80, 70}},
    };
    for (const Case &c : cases)
        for (size_t i = 0; i < c.values.size(); i++) {
            const int j = c.first + int(i);
            EXPECT_EQ(entry(c.phase, c.piece, j), c.values[i])
                << PieceName[c.piece] << (c.phase == Opening ? " opening" : " endgame") << " entry "
                << j;
        }
}

// Every shaping profile is symmetric between the a- and h-side, so a table entry must equal the
// one on the same rank, mirrored file: a slip in one profile entry breaks this.
TEST(Psq, EntriesAreSymmetricBetweenTheWings) {
    for (Phase phase : {Opening, Endgame})
        for (int piece = Pawn; piece <= King; piece++)
            for (int j = 0; j < 64; j++)
                EXPECT_EQ(entry(phase, piece, j), entry(phase, piece, j ^ 7))
                    << PieceName[piece] << " phase " << phase << " entry " << j;
}

// Material worked out through whole positions. Kings on e1 and e8 both read entry 60: opening
// 10 * (0 - 7) = -70, endgame 12 * (1 - 3) = -24, and a king's material is nothing. On White's c3
// and Black's c6 (entry 42, row 5, file c) both centre profiles are 0, so a piece there reads its
// material plus at most a small fixed term: the knight's row bonus 5 * 3 = 15 in the opening and
// the bishop's long diagonal (row + file = 7) 4 in the opening.
TEST(Psq, MaterialThroughWholePositions) {
    struct Case {
        const char *fen;
        Eval white, black;
        const char *what;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", {-70, -24}, {-70, -24}, "kings alone"},
        {"4k3/8/8/8/8/2P5/8/4K3 w - - 0 1", {-70 + 85, -24 + 100}, {-70, -24}, "pawn 85 / 100"},
        {"4k3/8/8/8/8/2N5/8/4K3 w - - 0 1",
         {-70 + 340 + 15, -24 + 340},
         {-70, -24},
         "knight 340 / 340"},
        {"4k3/8/8/8/8/2B5/8/4K3 w - - 0 1",
         {-70 + 340 + 4, -24 + 340},
         {-70, -24},
         "bishop 340 / 340"},
        {"4k3/8/8/8/8/2R5/8/4K3 w - - 0 1", {-70 + 550, -24 + 550}, {-70, -24}, "rook 550 / 550"},
        {"4k3/8/8/8/8/2Q5/8/4K3 w - - 0 1",
         {-70 + 1100, -24 + 1100},
         {-70, -24},
         "queen 1100 / 1100"},
        {"4k3/8/2n5/8/8/8/8/4K3 w - - 0 1",
         {-70, -24},
         {-70 + 340 + 15, -24 + 340},
         "a black knight is worth what a white one is"},
    };
    static Board B;
    for (const Case &c : cases) {
        ASSERT_EQ(load_fen(&B, c.fen), nullptr) << c.fen;
        EXPECT_EQ(B.st->psq[White].op, c.white.op) << c.what << ": " << c.fen;
        EXPECT_EQ(B.st->psq[White].eg, c.white.eg) << c.what << ": " << c.fen;
        EXPECT_EQ(B.st->psq[Black].op, c.black.op) << c.what << ": " << c.fen;
        EXPECT_EQ(B.st->psq[Black].eg, c.black.eg) << c.what << ": " << c.fen;
    }
    // An empty square is worth nothing: the exchange estimate of a quiet move reads its target.
    EXPECT_EQ(Material[NoPiece].op, 0);
    EXPECT_EQ(Material[NoPiece].eg, 0);
}

TEST(Psq, WhiteSquareIsTheMirroredOne) {
    struct Case {
        int color;
        Phase phase;
        int piece, sq, expected;
        const char *what;
    };
    const Case cases[] = {
        {White, Opening, King, E1, -70, "white king e1 reads entry 60"},
        {Black, Opening, King, E8, -70, "black king e8 reads entry 60"},
        {White, Opening, King, E8, 10, "white king e8 reads entry 4"},
        {Black, Opening, King, E1, 10, "black king e1 reads entry 4"},
        {White, Opening, King, G1, -30, "white king g1 reads entry 62"},
        {White, Opening, King, G8, 50, "white king g8 reads entry 6"},
        {White, Opening, Knight, A1, 215, "white knight a1 reads the corner entry 56"},
        {Black, Opening, Knight, A8, 215, "black knight a8 reads the corner entry 56"},
        {White, Opening, Knight, A8, 300, "white knight a8 reads entry 0"},
        {White, Opening, Pawn, D4, 100, "white pawn d4 reads entry 35 (+10)"},
        {White, Opening, Pawn, D5, 110, "white pawn d5 reads entry 27 (+20)"},
        {Black, Opening, Pawn, D4, 110, "black pawn d4 reads entry 27 (+20)"},
        {Black, Opening, Pawn, D5, 100, "black pawn d5 reads entry 35 (+10)"},
        {White, Opening, Queen, D1, 1100, "white queen d1 reads entry 59"},
        {White, Opening, Queen, D8, 1095, "white queen d8 reads entry 3, row 0"},
        {Black, Opening, Queen, D1, 1095, "black queen d1 reads entry 3, row 0"},
        {Black, Opening, Queen, D8, 1100, "black queen d8 reads entry 59"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(get_psqtab(c.color, c.phase, c.piece, c.sq), c.expected) << c.what;

    // In general: a white piece on sq reads what a black piece on the mirrored square reads.
    for (Phase phase : {Opening, Endgame})
        for (int piece = Pawn; piece <= King; piece++)
            for (int sq = 0; sq < 64; sq++)
                ASSERT_EQ(get_psqtab(White, phase, piece, sq),
                          get_psqtab(Black, phase, piece, sq ^ 56))
                    << PieceName[piece] << " square " << sq;
}

TEST(Psq, StartPositionSumsAreEqualForBothColours) {
    static Board B;
    ASSERT_EQ(load_fen(&B, StartFen), nullptr);
    const BoardState *st = B.st;
    for (Phase phase : {Opening, Endgame})
        EXPECT_EQ(calc_psq(&B, White, phase), calc_psq(&B, Black, phase)) << "phase " << phase;
    // Material plus placement: the material line of the evaluation is these plus the bishop pair.
    EXPECT_EQ(st->psq[White].op, 4080);
    EXPECT_EQ(st->psq[White].eg, 4270);
    EXPECT_EQ(st->psq[Black].op, 4080);
    EXPECT_EQ(st->psq[Black].eg, 4270);
    // The game phase counts 3430 per side at the start.
    EXPECT_EQ(st->piece_psq[White], 3430);
    EXPECT_EQ(st->piece_psq[Black], 3430);
    EXPECT_TRUE(psq_ok(&B));
}

// The running sums must follow every kind of move: captures, castling, promotions, en passant.
TEST(Psq, RunningSumsFollowTheMoves) {
    static Board B;
    const char *const fens[] = {
        StartFen,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/1P4P1/8/2pP4/8/8/1p4p1/R3K2R w KQkq c6 0 1",
    };
    uint64_t seed = 12345;
    for (const char *fen : fens)
        for (int walk = 0; walk < 20; walk++) {
            ASSERT_EQ(load_fen(&B, fen), nullptr) << fen;
            for (int ply = 0; ply < 40; ply++) {
                Move mlist[MaxMoves];
                const int n = int(gen_moves(&B, GenLegal, mlist) - mlist);
                if (n == 0)
                    break;
                seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                play(&B, mlist[(seed >> 33) % uint64_t(n)]);
                int piece_psq[2] = {0, 0};
                for (int c = White; c <= Black; c++)
                    for (int p = Knight; p <= King; p++)
                        for (Bitboard b = B.b[c][p]; b;)
                            piece_psq[c] += get_psqtab(c, Opening, p, pop_bit(&b));
                char text[128];
                write_fen(&B, text);
                ASSERT_TRUE(psq_ok(&B)) << text;
                ASSERT_EQ(B.st->piece_psq[White], piece_psq[White]) << text;
                ASSERT_EQ(B.st->piece_psq[Black], piece_psq[Black]) << text;
            }
        }
}

}  // namespace
