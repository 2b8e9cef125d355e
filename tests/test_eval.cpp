// Evaluation: every term on small positions that isolate it, the start position to the letter,
// the drawish-material rule, the printout against calc_eval, the pawn cache, and the colour-mirror
// property over positions reached by random play.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "board.h"
#include "eval.h"
#include "helpers.h"
#include "movegen.h"
#include "psq.h"

namespace {

typedef void (*Term)(const Board *, EvalTally *);

struct Pair {
    int w_op, w_eg, b_op, b_eg;
};

std::string show(const Pair &p) {
    char s[96];
    snprintf(s, sizeof(s), "W(%d, %d) B(%d, %d)", p.w_op, p.w_eg, p.b_op, p.b_eg);
    return s;
}

Pair pair_of(const EvalTally &e) { return {e.op[White], e.eg[White], e.op[Black], e.eg[Black]}; }

bool operator==(const Pair &a, const Pair &b) {
    return a.w_op == b.w_op && a.w_eg == b.w_eg && a.b_op == b.b_op && a.b_eg == b.b_eg;
}

Board *board() {
    static Board B;
    return &B;
}

Board *load(const char *fen) {
    Board *B = board();
    const char *error = load_fen(B, fen);
    EXPECT_EQ(error, nullptr) << fen;
    return error ? nullptr : B;
}

Pair run_term(const Board *B, Term term) {
    EvalTally e = {{0, 0}, {0, 0}};
    term(B, &e);
    return pair_of(e);
}

struct TermCase {
    const char *fen;
    Pair expected;
    const char *what;
};

void check_term(Term term, const TermCase *cases, size_t count) {
    for (size_t i = 0; i < count; i++) {
        const TermCase &c = cases[i];
        const Board *B = load(c.fen);
        if (!B)
            continue;
        const Pair got = run_term(B, term);
        EXPECT_TRUE(got == c.expected) << c.what << "\n  fen: " << c.fen << "\n  expected "
                                       << show(c.expected) << ", got " << show(got);
    }
}

std::string capture_print_eval(const Board *B) {
    testing::internal::CaptureStdout();
    print_eval(B);
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// The start position, term by term and as printed

TEST(Eval, StartPositionTermByTerm) {
    struct {
        const char *name;
        Term term;
        Pair expected;
    } const terms[] = {
        {"material", eval_material, {4130, 4320, 4130, 4320}},
        {"mobility", eval_mobility, {-71, -94, -71, -94}},
        {"pieces", eval_pieces, {0, 0, 0, 0}},
        {"pawns", eval_pawns, {40, 0, 40, 0}},
        {"loose", eval_loose, {0, 0, 0, 0}},
        {"safety", eval_safety, {0, 0, 0, 0}},
    };
    const Board *B = load(StartFen);
    ASSERT_NE(B, nullptr);
    for (const auto &t : terms) {
        const Pair got = run_term(B, t.term);
        EXPECT_TRUE(got == t.expected)
            << t.name << ": expected " << show(t.expected) << ", got " << show(got);
    }
    EXPECT_EQ(calc_eval(B), 8);
}

TEST(Eval, StartPositionPrintout) {
    const char *const common = "material = W(4130, 4320) B(4130, 4320)\n"
                               "mobility = W(-71, -94) B(-71, -94)\n"
                               "pieces = W(0, 0) B(0, 0)\n"
                               "pawns = W(40, 0) B(40, 0)\n"
                               "loose = W(0, 0) B(0, 0)\n"
                               "safety = W(0, 0) B(0, 0)\n";
    struct {
        const char *fen, *total;
    } const cases[] = {
        {StartFen, "total = W(4108, 4230) B(4099, 4226)\n=> eval: 8\n"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1",
         "total = W(4099, 4226) B(4108, 4230)\n=> eval: 8\n"},
    };
    for (const auto &c : cases) {
        const Board *B = load(c.fen);
        ASSERT_NE(B, nullptr);
        EXPECT_EQ(capture_print_eval(B), std::string(common) + c.total) << c.fen;
        EXPECT_EQ(calc_eval(B), 8) << c.fen;
    }
}

// Material: the drawish rule without pawns, the bishop pair

// Drawish material leaves the kings alone, the others keep material and placement and the bishop
// pair. The entries, each side seen from its own end: kings on e1 and e8 (-70, -24), a rook in a
// corner (541, 550), a queen on d1 or d8 (1100, 1092), bishops on c1 or f1 (334, 331) and on b8
// (332, 328), knights on e7 (350, 340), b8 (325, 320), f8 (330, 325) and Black's g1 (310, 320),
// pawns on e2 or e7 (90, 100) and on h7 (70, 100); the bishop pair is 50 in both phases.
TEST(Eval, MaterialDrawishTable) {
    const Pair Kings = {-70, -24, -70, -24};
    const TermCase cases[] = {
        {"1b2k3/8/8/8/8/8/8/R3K3 w - - 0 1", Kings, "drawish: KR v KB"},
        {"r3k3/8/8/8/8/8/8/2B1K3 w - - 0 1", Kings, "drawish: KB v KR"},
        {"r3k3/8/8/8/8/8/8/R1B1K3 w - - 0 1", Kings, "drawish: KRB v KR: one minor piece more"},
        {"r3k3/8/8/8/8/8/8/R1B1KB2 w - - 0 1",
         {1189, 1238, 471, 526},
         "KRBB v KR: two minor pieces more"},
        {"r3k3/8/8/8/8/8/8/RN2K1N1 w - - 0 1", Kings, "drawish: KRNN v KR: the knight pair"},
        {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", {648, 688, -70, -24}, "KBB v K"},
        {"4kn2/8/8/8/8/8/8/2B1KB2 w - - 0 1", Kings, "drawish: KBB v KN"},
        {"4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1", Kings, "drawish: KNN v K"},
        {"1n2k1n1/8/8/8/8/8/8/4K3 w - - 0 1", Kings, "drawish: K v KNN, the pair on Black's side"},
        {"2b1kb2/8/8/8/8/8/8/1N2K1N1 w - - 0 1", Kings, "drawish: KNN v KBB"},
        {"r3k2r/8/8/8/8/8/8/3QK3 w - - 0 1", Kings, "drawish: KQ v KRR"},
        {"r3k2r/4n3/8/8/8/8/8/3QK3 w - - 0 1",
         {1030, 1068, 1362, 1416},
         "KQ v KRRN: minor pieces differ"},
        {"r3k3/8/8/8/8/8/8/3QK3 w - - 0 1", {1030, 1068, 471, 526}, "KQ v KR"},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", {471, 526, -70, -24}, "KR v K"},
        {"r3k3/8/8/8/8/8/8/R2NK3 w - - 0 1", Kings, "drawish: KRN v KR"},
        {"r3k3/8/8/8/8/8/8/R3K2R w - - 0 1", {1012, 1076, 471, 526}, "KRR v KR"},
        {"1n2kn2/8/8/8/8/8/8/R3K3 w - - 0 1", Kings,
         "drawish: KR v KNN: a rook for two minor pieces"},
        {"1n2kn2/8/8/8/8/8/8/R3K1n1 w - - 0 1", {471, 526, 895, 941}, "KR v KNNN"},
        {"3qkb2/8/8/8/8/8/8/R2QK3 w - - 0 1", Kings, "drawish: KQR v KQB"},
        {"3qk3/8/8/8/8/8/8/R2QK3 w - - 0 1", {1571, 1618, 1030, 1068}, "KQR v KQ"},
        {"3qk3/8/8/8/8/8/8/3QK3 w - - 0 1", Kings, "drawish: KQ v KQ"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1",
         {1012, 1076, 1012, 1076},
         "KRR v KRR: both sides have two heavy pieces"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", Kings, "drawish: K v K"},
        {"1b2k3/8/8/8/8/8/4P3/R3K3 w - - 0 1",
         {561, 626, 262, 304},
         "KRP v KB: a pawn disables the rule"},
        {"1b2k3/4p3/8/8/8/8/8/R3K3 w - - 0 1",
         {471, 526, 352, 404},
         "KR v KBP: so does a black pawn"},
        {"r3k2r/7p/8/8/8/8/8/3QK3 w - - 0 1", {1030, 1068, 1082, 1176}, "KQ v KRRP"},
    };
    check_term(eval_material, cases, std::size(cases));
}

TEST(Eval, MaterialDrawishLeavesOnlyTheKings) {
    // Both kings read entry 60: opening -70, endgame 12 * (1 - 3) = -24.
    const TermCase cases[] = {
        {"1b2k3/8/8/8/8/8/8/R3K3 w - - 0 1", {-70, -24, -70, -24}, "KR v KB"},
        // A white king on g8 reads entry 6, a black king on a1 entry 0.
        {"6K1/8/8/8/8/8/8/k3r1B1 w - - 0 1", {50, -48, 40, -72}, "KB v KR, kings far away"},
    };
    check_term(eval_material, cases, std::size(cases));
}

// Every term adds into the tally it is given and leaves what is there: the evaluation and its
// printout run the terms on one tally and on fresh ones, and must agree whatever the order. The
// drawish branch of the material term is among the cases.
TEST(Eval, EveryTermAddsToTheTally) {
    const Term terms[] = {eval_material, eval_mobility, eval_pieces,
                          eval_pawns,    eval_loose,    eval_safety};
    const char *const fens[] = {StartFen, KiwipeteFen, "1b2k3/8/8/8/8/8/8/R3K3 w - - 0 1",
                                "6k1/5ppp/8/3P4/8/8/5PPP/3R2K1 b - - 0 1"};
    for (const char *fen : fens) {
        const Board *B = load(fen);
        if (!B)
            continue;
        for (size_t i = 0; i < std::size(terms); i++) {
            const Pair fresh = run_term(B, terms[i]);
            EvalTally e = {{100, -200}, {300, -400}};
            terms[i](B, &e);
            const Pair want = {fresh.w_op + 100, fresh.w_eg + 300, fresh.b_op - 200,
                               fresh.b_eg - 400};
            EXPECT_TRUE(pair_of(e) == want) << "term " << i << ", fen " << fen << ": got "
                                            << show(pair_of(e)) << ", expected " << show(want);
        }
    }
}

TEST(Eval, BishopPairCountsOnceWhateverTheNumber) {
    struct {
        const char *fen;
        int bonus;
    } const cases[] = {
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/2B1K3 w - - 0 1", 0},
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/2B1KB2 w - - 0 1", 50},
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/1BB1KB2 w - - 0 1", 50},
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/BBB1KB2 w - - 0 1", 50},
    };
    for (const auto &c : cases) {
        const Board *B = load(c.fen);
        if (!B)
            continue;
        const Pair got = run_term(B, eval_material);
        EXPECT_EQ(got.w_op, B->st->psq[White].op + c.bonus) << c.fen;
        EXPECT_EQ(got.w_eg, B->st->psq[White].eg + c.bonus) << c.fen;
        EXPECT_EQ(got.b_op, B->st->psq[Black].op) << c.fen;
        EXPECT_EQ(got.b_eg, B->st->psq[Black].eg) << c.fen;
    }
}

// Mobility

TEST(Eval, MobilityCounts) {
    const TermCase cases[] = {
        {"7k/8/8/8/4N3/8/8/K7 w - - 0 1", {20, 20, 0, 0}, "centre knight: 8 squares, 4 * (8 - 3)"},
        {"4k3/8/3p4/8/4N3/8/5P2/K7 w - - 0 1",
         {12, 12, 0, 0},
         "knight loses f2 (own pawn) and c5 (enemy pawn guard); d6 (enemy pawn) counts"},
        {"7k/8/8/8/3R4/8/8/7K w - - 0 1", {18, 36, 0, 0}, "rook on d4: 14 squares, weights 2/4"},
        {"7k/8/8/8/3R4/8/8/3R3K w - - 0 1",
         {36, 72, 0, 0},
         "doubled rooks see through each other: 14 squares each"},
        {"8/7k/8/8/3Q4/8/8/1K6 w - - 0 1",
         {18, 36, 0, 0},
         "queen counted twice: 14 along lines (offset 5), 13 along diagonals (offset 4)"},
        {"4k3/8/8/8/8/8/1P1P4/2B1K3 w - - 0 1",
         {-20, -20, 0, 0},
         "bishop shut in by its own pawns: 0 squares"},
        {"k7/8/8/8/3B4/8/1B6/7K w - - 0 1",
         {70, 70, 0, 0},
         "bishops on one diagonal see through each other: 9 and 13 squares"},
        {"7k/8/8/8/3r4/8/8/7K w - - 0 1", {0, 0, 18, 36}, "the same rook for Black"},
        {"r6k/8/8/8/8/8/8/7K w - - 0 1", {0, 0, 18, 36}, "a rook in the corner reaches 14 too"},
    };
    check_term(eval_mobility, cases, std::size(cases));
}

// Pieces: rooks on files, the seventh rank, outposts

TEST(Eval, RooksOnFiles) {
    const TermCase cases[] = {
        {"4k3/8/8/8/8/8/8/3RK3 w - - 0 1", {16, 8, 0, 0}, "open file"},
        {"3k4/3n4/8/8/8/8/8/3RK3 w - - 0 1", {24, 12, 0, 0}, "open file facing the king"},
        {"4k3/8/3p4/8/8/8/8/3RK3 w - - 0 1", {8, 4, 0, 0}, "half-open file"},
        {"3k4/8/3p4/8/8/8/8/3RK3 w - - 0 1", {12, 6, 0, 0}, "half-open file facing the king"},
        {"4k3/8/8/8/8/3P4/8/3RK3 w - - 0 1", {0, 0, 0, 0}, "own pawn in front"},
        {"4k3/8/8/8/8/3R4/3P4/4K3 w - - 0 1", {0, 0, 0, 0}, "own pawn behind the rook"},
        {"3k4/3p4/8/8/8/3P4/8/3RK3 w - - 0 1", {0, 0, 0, 0}, "both sides' pawns on the file"},
        {"3k4/4r3/8/8/8/8/4N3/4K3 w - - 0 1", {0, 0, 24, 12}, "black rook facing the white king"},
    };
    check_term(eval_pieces, cases, std::size(cases));
}

TEST(Eval, SeventhRank) {
    const TermCase cases[] = {
        {"4k3/R7/8/8/8/8/8/4K3 w - - 0 1",
         {36, 48, 0, 0},
         "open a-file (16/8) plus the seventh with the king on the back rank (20/40)"},
        {"8/R7/4k3/8/8/8/8/4K3 w - - 0 1",
         {16, 8, 0, 0},
         "king off the back rank, no pawn on the seventh: open file only"},
        {"8/R6p/4k3/8/8/8/8/4K3 w - - 0 1",
         {36, 48, 0, 0},
         "a pawn on the seventh keeps the bonus"},
        {"4k3/RQ6/8/8/8/8/8/4K3 w - - 0 1",
         {46, 68, 0, 0},
         "rook 20/40 and queen 10/20 on the seventh"},
        {"4k3/1Q6/8/8/8/8/8/4K3 w - - 0 1", {10, 20, 0, 0}, "a queen alone qualifies"},
        {"4k3/8/8/8/8/8/7r/4K3 w - - 0 1", {0, 0, 36, 48}, "Black's seventh is the second rank"},
    };
    check_term(eval_pieces, cases, std::size(cases));
}

TEST(Eval, Outposts) {
    const TermCase cases[] = {
        {"4k3/8/8/4N3/3P4/8/8/4K3 w - - 0 1", {5, 5, 0, 0}, "knight on e5 defended by a pawn"},
        {"4k3/8/8/4N3/8/8/8/4K3 w - - 0 1", {2, 2, 0, 0}, "knight on e5 without a pawn"},
        {"4k3/8/5p2/4N3/3P4/8/8/4K3 w - - 0 1", {0, 0, 0, 0}, "knight chased by an enemy pawn"},
        {"4k3/8/8/3B4/2P5/8/8/4K3 w - - 0 1", {3, 3, 0, 0}, "bishop on d5 defended by a pawn"},
        {"4k3/8/8/1N6/2P5/8/8/4K3 w - - 0 1", {0, 0, 0, 0}, "b5 is outside the zone"},
        {"4k3/8/2N5/8/8/8/8/4K3 w - - 0 1", {2, 2, 0, 0}, "the sixth rank is in White's zone"},
        {"4k3/8/8/8/8/3N4/8/4K3 w - - 0 1", {0, 0, 0, 0}, "the third rank is only Black's"},
        {"4k3/8/8/4p3/3n4/8/8/4K3 w - - 0 1", {0, 0, 5, 5}, "black knight on d4 defended"},
    };
    check_term(eval_pieces, cases, std::size(cases));
}

// Loose pieces

TEST(Eval, LoosePieces) {
    const TermCase cases[] = {
        {"4r2k/8/8/8/4P3/8/8/K7 w - - 0 1", {-7, -13, 0, 0}, "undefended pawn under attack"},
        {"4r2k/8/8/8/4P3/2N5/8/K7 w - - 0 1", {0, 0, 0, 0}, "a pawn defended by a piece is safe"},
        {"4r2k/8/8/8/4N3/8/8/K3R3 w - - 0 1",
         {-15, -20, 0, 0},
         "knight defended only by a rook is loose"},
        {"4r2k/8/8/8/4N3/3P4/8/K7 w - - 0 1", {0, 0, 0, 0}, "knight defended by a pawn is safe"},
        {"7k/8/8/5p2/4N3/3P4/8/K7 w - - 0 1",
         {-15, -20, 0, 0},
         "pawn-defended knight attacked by a pawn is loose"},
        {"4r2k/8/8/8/4B3/8/8/K7 w - - 0 1", {-15, -20, 0, 0}, "loose bishop"},
        {"4r2k/8/8/8/4R3/8/8/K7 w - - 0 1", {-22, -27, -22, -27}, "two rooks attacking each other"},
        {"4r2k/8/8/8/4Q3/8/8/K7 w - - 0 1", {-39, -44, -22, -27}, "queen and rook"},
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1",
         {-5, -10, 0, 0},
         "a king in check counts as loose (only the printout sees this)"},
    };
    check_term(eval_loose, cases, std::size(cases));
}

// King safety

TEST(Eval, KingSafety) {
    const TermCase cases[] = {
        {"k7/8/8/8/8/8/8/6K1 w - - 0 1",
         {-27, 0, -36, 0},
         "bare kings: g1 (3 * 9), a8 one step from b8 (4 * 9)"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1",
         {-45, 0, -45, 0},
         "bare kings in the centre: (2 + 3) * 9"},
        {"k7/pp6/8/8/8/8/5PPP/6K1 w - - 0 1",
         {0, 0, -6, 0},
         "full shield costs nothing; a corner king has at most two shield squares"},
        {"k7/8/8/8/5n2/8/5PPP/6K1 w - - 0 1",
         {-12, 0, -36, 0},
         "knight hits e2 and g2 (f3, h3 are guarded by pawns): 2 * 6"},
        {"k7/8/8/8/5n2/8/5PPP/2N3K1 w - - 0 1", {-6, 0, -36, 0}, "e2 defended by a knight: 1 * 6"},
        {"k4r2/5r2/8/8/8/8/5PPP/6K1 w - - 0 1",
         {-16, 0, -36, 0},
         "doubled rooks on f2 count as two: 2 * 8"},
        {"k7/8/8/8/3q4/8/5PPP/6K1 w - - 0 1", {-3, 0, -36, 0}, "queen on the f2 diagonal: 1 * 3"},
        {"k7/8/8/8/5q2/8/5PPP/6K1 w - - 0 1",
         {-14, 0, -36, 0},
         "queen counted as rook (f2) and as bishop (h2): 2 * 7"},
        {"k7/8/8/8/8/7p/5PPP/6K1 w - - 0 1", {-2, 0, -36, 0}, "pawn on h3 hits g2: 1 * 2"},
    };
    check_term(eval_safety, cases, std::size(cases));
}

// Pawn structure

TEST(Eval, PawnStructure) {
    const TermCase cases[] = {
        {StartFen, {40, 0, 40, 0}, "start: sixteen connected pawns"},
        {"4k3/p7/8/8/8/P7/P7/4K3 w - - 0 1",
         {-30, -60, -10, -20},
         "doubled and isolated on a closed file"},
        {"4k3/pp6/8/8/8/1P6/PP6/4K3 w - - 0 1", {5, -20, 10, 0}, "doubled but connected"},
        {"4k3/8/4p3/8/3P4/8/8/4K3 w - - 0 1", {-20, -20, -20, -20}, "isolated on open files"},
        {"4k3/8/3p4/8/3P4/8/8/4K3 w - - 0 1", {-10, -20, -10, -20}, "isolated on a closed file"},
        {"7k/8/5p2/2p5/4P3/3P4/8/7K w - - 0 1",
         {-11, -1, -40, -40},
         "d3 backward on an open file, e4 a candidate (+9)"},
        {"8/4k3/5p2/2p5/4P3/3P4/8/K7 w - - 0 1",
         {-11, -6, -40, -40},
         "the candidate loses a rank per step the enemy king is nearer: +4"},
        {"7k/8/3p1p2/2p5/4P3/3P4/8/7K w - - 0 1",
         {-3, -10, -23, -21},
         "backward pawns on closed files, a black candidate"},
        {"K7/8/8/5p2/2p1k3/4P3/3P4/8 w - - 0 1",
         {-11, -10, -40, -40},
         "a candidate far behind the enemy king gets nothing, not a negative square"},
        {"6k1/7p/8/7P/8/8/8/6K1 w - - 0 1",
         {-7, -20, -10, -20},
         "h5 storms the king on g8 (+3); h7 is in its own half"},
        {"3k4/8/8/8/8/8/P7/4K3 w - - 0 1", {-20, -16, 0, 0}, "passed pawn on its start rank: +4"},
        {"3k4/8/8/8/8/PP6/8/4K3 w - - 0 1",
         {10, 28, 0, 0},
         "connected passed pawns on the third rank: 8 + 6 each"},
    };
    check_term(eval_pawns, cases, std::size(cases));
}

TEST(Eval, PassedPawns) {
    // A passed e5 pawn, isolated, white king b2: cached part W(28, 17) in every case, where the
    // enemy king stands three files from e6; what follows depends on the pieces.
    const TermCase cases[] = {
        {"8/8/8/4P3/7k/8/1K6/n3R3 w - - 0 1",
         {28, 17 + 42, 0, 0},
         "own rook behind, nothing of Black on ranks 6-8: 7 * 6"},
        {"8/7k/8/4P3/8/8/1K6/n3R3 w - - 0 1",
         {28, 17 + 30, 0, 0},
         "own rook behind, the black king on the seventh: 5 * 6"},
        {"8/8/8/4P3/7k/8/1K6/n7 w - - 0 1",
         {28, 17 + 36, 0, 0},
         "no rook, nothing of Black ahead: 6 * 6"},
        {"4r3/8/8/4P3/7k/8/1K6/4R3 w - - 0 1",
         {28, 17 + 18, 0, 0},
         "an enemy rook in front outweighs ours behind: 3 * 6"},
        {"8/8/4n3/4P3/7k/8/1K6/4R3 w - - 0 1", {28, 17, 0, 0}, "blocked: no bonus"},
        {"8/8/8/4P3/7k/2K5/8/n3R3 w - - 0 1",
         {28, 26 + 42, 0, 0},
         "the own king one step nearer: +6 and 3 less subtracted"},
        // a7 pawn: op 8 * 20 - 20 (isolated), eg 104 + 20 * (2 * d(a8, ksq) - 7) - 20.
        {"k7/P7/8/8/8/8/8/7K b - - 0 1",
         {143, -56, 0, 0},
         "king on the promotion square, Black to move: not unstoppable (and a8 is blocked)"},
        {"2k5/P7/8/8/8/8/8/7K w - - 0 1", {140, 24 + 900, 0, 0}, "unstoppable: 1000 - 100"},
        {"2k5/P7/8/8/8/8/8/7K b - - 0 1",
         {140, 24 + 60, 0, 0},
         "Black to move catches it; b8-d8 are Black's: 3 * 20"},
        {"2k5/P7/8/8/8/8/8/n6K w - - 0 1",
         {140, 24 + 60, 0, 0},
         "a black knight anywhere rules out the race"},
    };
    check_term(eval_pawns, cases, std::size(cases));
}

// Pawn cache

uint64_t kpkey_of(const char *fen) {
    const Board *B = load(fen);
    return B ? B->st->kpkey : 0;
}

TEST(Eval, PawnCacheIsKeyedByPawnsAndKings) {
    // The same pawns and kings with different pieces: one key, the same structure term.
    const char *const same[] = {
        "7k/8/3p1p2/2p5/4P3/3P4/8/7K w - - 0 1",
        "7k/8/3p1p2/2p5/4P3/3P4/8/R6K b - - 0 1",
        "3q3k/8/3p1p2/2p5/4P3/3P2N1/8/7K w - - 0 1",
    };
    const uint64_t key = kpkey_of(same[0]);
    for (const char *fen : same) {
        ASSERT_EQ(kpkey_of(fen), key) << fen;
        EXPECT_TRUE(run_term(board(), eval_pawns) == (Pair{-3, -10, -23, -21})) << fen;
    }

    // A knight move keeps the key, a king move changes it.
    Board *B = load("8/8/8/4P3/7k/8/1K6/n3R3 b - - 0 1");
    ASSERT_NE(B, nullptr);
    const uint64_t before = B->st->kpkey;
    play(B, pack_move(A1, B3));
    EXPECT_EQ(B->st->kpkey, before);
    EXPECT_TRUE(run_term(B, eval_pawns) == (Pair{28, 59, 0, 0}));
    play(B, pack_move(B2, C3));
    EXPECT_NE(B->st->kpkey, before);
    EXPECT_TRUE(run_term(B, eval_pawns) == (Pair{28, 68, 0, 0}))
        << "the king distances must be recomputed after a king move";
}

// A hit is taken on the key alone: planting another structure's key reads that structure's entry.
// This is what lets a knight move reuse the entry, and shows that a hit does not recompute.
TEST(Eval, PawnCacheHitReadsTheStoredEntry) {
    const char other[] = "7k/8/3p1p2/2p5/4P3/3P4/8/7K w - - 0 1";  // no passed pawns
    Board *B = load(other);
    ASSERT_NE(B, nullptr);
    const Pair stored = run_term(B, eval_pawns);
    const uint64_t other_key = B->st->kpkey;

    B = load(StartFen);
    ASSERT_NE(B, nullptr);
    EXPECT_TRUE(run_term(B, eval_pawns) == (Pair{40, 0, 40, 0}));
    B->st->kpkey = other_key;
    EXPECT_TRUE(run_term(B, eval_pawns) == stored);
}

// Kings on e1 and e8, a white pawn on w and a black pawn on k.
std::string two_pawns_fen(int w, int k) {
    std::string cells(64, ' ');
    cells[E1] = 'K';
    cells[E8] = 'k';
    cells[size_t(w)] = 'P';
    cells[size_t(k)] = 'p';
    return placement_fen(cells) + " w - - 0 1";
}

// Two structures whose keys share the table index must not be taken for one another: look for
// such a pair with different pawn terms, then evaluate them in turn.
TEST(Eval, PawnCacheIndexCollision) {
    struct Seen {
        std::string fen;
        uint64_t key;
    };
    std::vector<Seen> seen(PawnTableSize);
    std::string a, b;
    Pair value_a = {}, value_b = {};
    for (int w = A2; w <= H7 && a.empty(); w++)
        for (int k = A2; k <= H7 && a.empty(); k++) {
            const std::string fen = two_pawns_fen(w, k);
            if (w == k || load_fen(board(), fen.c_str()))
                continue;
            const uint64_t key = board()->st->kpkey;
            Seen &slot = seen[key & (PawnTableSize - 1)];
            if (!slot.fen.empty() && slot.key != key) {
                value_a = run_term(load(slot.fen.c_str()), eval_pawns);
                value_b = run_term(load(fen.c_str()), eval_pawns);
                if (!(value_a == value_b))
                    a = slot.fen, b = fen;
            }
            slot = {fen, key};
        }
    ASSERT_FALSE(a.empty()) << "no two structures share an index; widen the search";
    for (int round = 0; round < 3; round++) {
        EXPECT_TRUE(run_term(load(a.c_str()), eval_pawns) == value_a) << a;
        EXPECT_TRUE(run_term(load(b.c_str()), eval_pawns) == value_b) << b;
    }
}

// The printout against calc_eval, and the colour mirror

uint64_t next_random(uint64_t *seed) {
    *seed = *seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return *seed >> 33;
}

// Positions along random games from a few openings and middlegames; every one is handed to
// visit with the board in that position.
template <typename Visit> void random_positions(int walks, int plies, uint64_t seed, Visit visit) {
    const char *const fens[] = {
        StartFen,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R2QK2R w KQ - 0 1",
        "2r2rk1/1p1nqpp1/p2pb2p/4p3/4P3/1NN1BP2/PPPQ2PP/2KR3R b - - 0 1",
        "8/5pk1/6p1/3P4/1p3P2/1Pr3KP/8/4R3 w - - 0 1",
    };
    static Board B;
    for (int w = 0; w < walks; w++) {
        const char *fen = fens[w % std::size(fens)];
        ASSERT_EQ(load_fen(&B, fen), nullptr) << fen;
        for (int ply = 0; ply < plies; ply++) {
            visit(&B);
            Move mlist[MaxMoves];
            const int n = int(gen_moves(&B, GenLegal, mlist) - mlist);
            if (n == 0)
                break;
            play(&B, mlist[next_random(&seed) % uint64_t(n)]);
        }
    }
}

// In check the printout still works (the search never evaluates there, so there is no score to
// compare with), and its total is still the sum of its lines.
TEST(Eval, PrintoutAgreesWithCalcEval) {
    int checked = 0, in_check = 0;
    random_positions(40, 40, 99, [&](Board *B) {
        const std::string out = capture_print_eval(B);
        // The total line is the sum of the six term lines plus the tempo of the side to move.
        Pair sum = {0, 0, 0, 0}, total = {0, 0, 0, 0};
        int result = 0, lines = 0;
        const char *s = out.c_str();
        char name[16];
        Pair p;
        int used;
        while (sscanf(s, "%15s = W(%d, %d) B(%d, %d)\n%n", name, &p.w_op, &p.w_eg, &p.b_op, &p.b_eg,
                      &used) == 5) {
            s += used;
            lines++;
            if (!strcmp(name, "total"))
                total = p;
            else
                sum = {sum.w_op + p.w_op, sum.w_eg + p.w_eg, sum.b_op + p.b_op, sum.b_eg + p.b_eg};
        }
        ASSERT_EQ(lines, 7) << fen_of(B) << "\n" << out;
        ASSERT_EQ(sscanf(s, "=> eval: %d", &result), 1) << fen_of(B) << "\n" << out;
        if (B->turn == White)
            sum.w_op += 9, sum.w_eg += 4;
        else
            sum.b_op += 9, sum.b_eg += 4;
        EXPECT_TRUE(sum == total) << fen_of(B) << "\n" << out;
        if (board_is_check(B)) {
            in_check++;
            return;
        }
        EXPECT_EQ(result, calc_eval(B)) << fen_of(B) << "\n" << out;
        checked++;
    });
    EXPECT_GT(checked, 1000);
    EXPECT_GT(in_check, 10);
}

// The cache answers what calc_eval does, from an empty slot, a slot it filled itself and a slot
// another key holds; a negative score survives the 16 bits it is packed in.
TEST(Eval, CacheAgreesWithCalcEval) {
    int checked = 0;
    random_positions(20, 40, 7, [&](Board *B) {
        if (board_is_check(B))
            return;
        const uint64_t key = get_key(B);
        uint64_t &slot = EvalCache[key & (EvalCacheSize - 1)];
        const int score = calc_eval(B);
        slot = ((key ^ (uint64_t(1) << 40)) & ~uint64_t(0xffff)) | 12345;
        EXPECT_EQ(cached_eval(B, key), score) << fen_of(B);
        EXPECT_EQ(cached_eval(B, key), score) << fen_of(B);
        slot = (key & ~uint64_t(0xffff)) | uint16_t(-777);
        EXPECT_EQ(cached_eval(B, key), -777) << fen_of(B);
        slot = 0;  // the planted score must not reach a later search
        checked++;
    });
    EXPECT_GT(checked, 500);
}

// The board flipped top to bottom with the colours, the side to move, the castling rights and
// the en passant square swapped.
std::string mirror_fen(const std::string &fen) {
    char placement[80], turn[2], castle[5], ep[3];
    const int n = sscanf(fen.c_str(), "%79s %1s %4s %2s", placement, turn, castle, ep);
    EXPECT_EQ(n, 4) << fen;
    std::vector<std::string> ranks;
    for (char *r = strtok(placement, "/"); r; r = strtok(nullptr, "/"))
        ranks.push_back(r);
    std::string out;
    for (int i = int(ranks.size()) - 1; i >= 0; i--) {
        for (char c : ranks[i])
            out += char(isupper(c) ? tolower(c) : islower(c) ? toupper(c) : c);
        if (i)
            out += '/';
    }
    out += turn[0] == 'w' ? " b " : " w ";
    std::string rights;
    for (char c : std::string("kqKQ"))
        if (strchr(castle, c))
            rights += char(isupper(c) ? tolower(c) : toupper(c));
    out += rights.empty() ? "-" : rights;
    out += ' ';
    out += ep[0] == '-' ? std::string("-") : std::string{ep[0], char('1' + '8' - ep[1])};
    return out + " 0 1";
}

TEST(Eval, MirrorHelperFlipsEverything) {
    EXPECT_EQ(mirror_fen("r3k2r/8/8/3pP3/8/8/8/R3K2R w Kq d6 0 1"),
              "r3k2r/8/8/8/3Pp3/8/8/R3K2R b Qk d3 0 1");
    EXPECT_EQ(mirror_fen(StartFen), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
}

// Every term follows the same rules for both colours, so a position and its mirror image must
// score the same for the side to move, term by term.
TEST(Eval, ColourMirrorGivesTheSameScore) {
    static Board M;
    const struct {
        const char *name;
        Term term;
    } terms[] = {{"material", eval_material}, {"mobility", eval_mobility}, {"pieces", eval_pieces},
                 {"pawns", eval_pawns},       {"loose", eval_loose},       {"safety", eval_safety}};
    int checked = 0, failures = 0;
    random_positions(150, 60, 2024, [&](Board *B) {
        if (board_is_check(B) || failures > 10)
            return;
        const std::string fen = fen_of(B), mirrored = mirror_fen(fen);
        ASSERT_EQ(load_fen(&M, mirrored.c_str()), nullptr) << mirrored;
        checked++;
        const int score = calc_eval(B), mirror_score = calc_eval(&M);
        if (score == mirror_score)
            return;
        failures++;
        std::string detail;
        for (const auto &t : terms) {
            const Pair p = run_term(B, t.term), q = run_term(&M, t.term);
            if (!(p == Pair{q.b_op, q.b_eg, q.w_op, q.w_eg}))
                detail += std::string("\n  ") + t.name + ": " + show(p) + " vs mirrored " + show(q);
        }
        ADD_FAILURE() << "eval " << score << " vs " << mirror_score << "\n  fen:    " << fen
                      << "\n  mirror: " << mirrored << detail;
    });
    EXPECT_GT(checked, 6000);
}

}  // namespace
