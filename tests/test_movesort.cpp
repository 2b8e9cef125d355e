// Move sorting: the ordering scores (table move, exchange values, MVV/LVA, killers, history), the
// swap selection that hands them out, and what each generation mode puts in the list.
#include <gtest/gtest.h>

#include "helpers.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "board.h"
#include "move.h"
#include "movegen.h"
#include "movesort.h"

namespace {

Board *load(const char *fen) {
    static Board B;
    const char *error = load_fen(&B, fen);
    EXPECT_EQ(error, nullptr) << fen;
    return error ? nullptr : &B;
}

Move parse(const Board *B, const char *s) { return string_to_move(B, s); }

// The entries as sort_init left them, in generation order.
std::vector<MoveSortEntry> entries(const Board *B, GenType mode, const SearchInfo &si) {
    static MoveSort msl;
    sort_init(B, mode, &msl, &si);
    EXPECT_EQ(msl.idx, 0);
    return std::vector<MoveSortEntry>(msl.ms, msl.ms + msl.count);
}

const MoveSortEntry *find(const std::vector<MoveSortEntry> &list, Move m) {
    for (const MoveSortEntry &e : list)
        if (e.m == m)
            return &e;
    return nullptr;
}

// The order in which next_move hands the moves out.
std::vector<std::string> handed_out(const Board *B, GenType mode, const SearchInfo &si) {
    static MoveSort msl;
    sort_init(B, mode, &msl, &si);
    std::vector<std::string> order;
    while (const MoveSortEntry *e = next_move(&msl)) {
        order.push_back(text_of(B, e->m));
        EXPECT_EQ(msl.idx, int(order.size()));
    }
    return order;
}

class MoveSortTest : public testing::Test {
protected:
    void SetUp() override { memset(history, 0, sizeof(history)); }
    void TearDown() override { memset(history, 0, sizeof(history)); }
    SearchInfo si = {};
};

// White: Rd1xd6 loses the exchange (knight 340 for rook 550: -210), g4xh5 wins a pawn (85).
const char ExchangeFen[] = "4k3/2p5/3n4/7p/6P1/8/8/3RK3 w - - 0 1";

TEST_F(MoveSortTest, CapturesAreScoredByExchangeValue) {
    const Board *B = load(ExchangeFen);
    ASSERT_NE(B, nullptr);
    const auto list = entries(B, GenAll, si);
    const struct {
        const char *move;
        int see, score;
    } cases[] = {
        {"g4h5", 85, 2000},     // a pawn won scores exactly 2000
        {"d1d6", -210, -4941},  // -210 * 2000 / 85 = -4941.2, truncated toward zero
    };
    for (const auto &c : cases) {
        const MoveSortEntry *e = find(list, parse(B, c.move));
        ASSERT_NE(e, nullptr) << c.move;
        EXPECT_EQ(e->see, c.see) << c.move;
        EXPECT_EQ(e->score, c.score) << c.move;
    }
    // Quiet moves wait for their exchange value and score by history (all zero here).
    for (const MoveSortEntry &e : list)
        if (!is_tactical(B, e.m)) {
            EXPECT_EQ(e.see, -INF) << text_of(B, e.m);
            EXPECT_EQ(e.score, 0) << text_of(B, e.m);
        }
}

// Both modes that value captures by exchange score every capture and promotion as see * 2000 / 85,
// truncated toward zero: each capturing piece kind, quiet and under-promotions, en passant, gains,
// losses and even trades, for both sides, with remainders that rounding down or up would change.
TEST_F(MoveSortTest, ExchangeScoresWorkedOut) {
    const char Kiwipete[] = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    const char Promotions[] = "r1n3k1/1P5p/8/3q4/4P3/7Q/8/7K w - - 0 1";
    const char Defended[] = "2r2rk1/1p1nqpp1/p2pb2p/4p3/4P3/1NN1BP2/PPPQ2PP/2KR3R b - - 0 1";
    const std::vector<GenType> Both = {GenAll, GenCapturesChecks}, AllOnly = {GenAll};
    const struct {
        const char *fen, *move;
        int see, score;
        std::vector<GenType> modes;  // the quiescence list has no under-promotions or en passant
    } cases[] = {
        {Kiwipete, "g2h3", 85, 2000, Both},         // a pawn's worth is 2000 exactly
        {Kiwipete, "e2a6", 340, 8000, Both},        // a bishop wins a bishop
        {Kiwipete, "d5e6", 0, 0, Both},             // pawn for pawn
        {Kiwipete, "e5f7", -255, -6000, Both},      // a knight for a pawn
        {Kiwipete, "f3h3", -465, -10941, Both},     // -10941.2 goes up to -10941
        {Kiwipete, "f3f6", -760, -17882, Both},     // the queen for a knight
        {Promotions, "e4d5", 1015, 23882, Both},    // a pawn takes the queen
        {Promotions, "h3h7", -1015, -23882, Both},  // the queen takes a defended pawn
        {Promotions, "h3c8", 340, 8000, Both},      // the queen wins a knight
        {Promotions, "b7a8q", 930, 21882, Both},    // valued by the promotion, the rook aside
        {Promotions, "b7b8q", 930, 21882, Both},    // a quiet promotion
        {Promotions, "b7c8r", 380, 8941, AllOnly},  // 8941.2 goes down to 8941
        {Promotions, "b7b8n", 170, 4000, AllOnly},  // a quiet under-promotion
        {Defended, "c8c3", -210, -4941, Both},      // a rook for a knight, for Black
        {Defended, "e6b3", 0, 0, Both},             // bishop for knight
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 85, 2000, AllOnly},  // en passant
        {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", "e1d2", 85, 2000, Both},       // the king takes
        {"4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 255, 6000, Both},  // a defended knight
    };
    for (const auto &c : cases) {
        const Board *B = load(c.fen);
        ASSERT_NE(B, nullptr);
        for (GenType mode : c.modes) {
            const auto list = entries(B, mode, si);
            const MoveSortEntry *e = find(list, parse(B, c.move));
            ASSERT_NE(e, nullptr) << c.fen << " " << c.move << ", mode " << mode;
            EXPECT_EQ(e->see, c.see) << c.fen << " " << c.move << ", mode " << mode;
            EXPECT_EQ(e->score, c.score) << c.fen << " " << c.move << ", mode " << mode;
        }
    }
}

TEST_F(MoveSortTest, TableMoveComesFirst) {
    const Board *B = load(ExchangeFen);
    ASSERT_NE(B, nullptr);
    for (const char *tt : {"d1d6", "e1f2", "g4g5"}) {
        si.tt_move = parse(B, tt);
        // Even a history at the maximum and the killers come after it.
        history[White][Rook][D4] = 2000;
        si.killer[0] = parse(B, "d1d2");
        const auto order = handed_out(B, GenAll, si);
        ASSERT_FALSE(order.empty());
        EXPECT_EQ(order[0], tt) << "table move " << tt;
        const auto list = entries(B, GenAll, si);
        const MoveSortEntry *e = find(list, si.tt_move);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->score, INF * 2000);
    }
}

TEST_F(MoveSortTest, TableMoveAheadOfTheBestCapture) {
    // Qa1xa5 wins a queen outright: 1100 * 2000 / 85 = 25882, still below a quiet table move.
    const Board *B = load("4k3/8/8/q7/8/8/8/Q6K w - - 0 1");
    ASSERT_NE(B, nullptr);
    si.tt_move = parse(B, "h1g1");
    const auto list = entries(B, GenAll, si);
    const MoveSortEntry *capture = find(list, parse(B, "a1a5"));
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->see, 1100);
    EXPECT_EQ(capture->score, 25882);
    const auto order = handed_out(B, GenAll, si);
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], "h1g1");
    EXPECT_EQ(order[1], "a1a5");
}

TEST_F(MoveSortTest, KillersAndHistory) {
    const Board *B = load(ExchangeFen);
    ASSERT_NE(B, nullptr);
    si.killer[0] = parse(B, "d1d2");
    si.killer[1] = parse(B, "g4g5");
    history[White][King][F2] = 1999;  // ties with the first killer
    history[White][Rook][D3] = -50;
    history[White][King][E2] = 7;
    const auto list = entries(B, GenAll, si);
    const struct {
        const char *move;
        int score;
    } cases[] = {
        {"d1d2", 1999}, {"g4g5", 1998}, {"e1f2", 1999}, {"d1d3", -50}, {"e1e2", 7}, {"d1c1", 0},
    };
    for (const auto &c : cases) {
        const MoveSortEntry *e = find(list, parse(B, c.move));
        ASSERT_NE(e, nullptr) << c.move;
        EXPECT_EQ(e->score, c.score) << c.move;
    }

    // A history of 2000 sorts ahead of both killers.
    history[White][King][F1] = 2000;
    const auto order = handed_out(B, GenAll, si);
    const auto pos = [&](const char *m) {
        return std::find(order.begin(), order.end(), std::string(m)) - order.begin();
    };
    EXPECT_LT(pos("e1f1"), pos("d1d2"));
    EXPECT_LT(pos("d1d2"), pos("g4g5"));
    EXPECT_LT(pos("g4g5"), pos("e1e2"));
    EXPECT_EQ(order.back(), "d1d6") << "the losing capture sorts below every quiet move";
}

TEST_F(MoveSortTest, KillerIsRecognisedOnlyAmongQuietMoves) {
    const Board *B = load(ExchangeFen);
    ASSERT_NE(B, nullptr);
    si.killer[0] = parse(B, "g4h5");
    si.killer[1] = parse(B, "d1d6");
    const auto list = entries(B, GenAll, si);
    EXPECT_EQ(find(list, parse(B, "g4h5"))->score, 2000);
    EXPECT_EQ(find(list, parse(B, "d1d6"))->score, -4941);
}

TEST_F(MoveSortTest, MvvLvaInCaptureMode) {
    // White: e4xd5 takes a queen with a pawn, Qh3xh7 a pawn with the queen, b7-b8 promotes
    // quietly, b7xa8 and b7xc8 promote while capturing.
    const Board *B = load("r1n3k1/1P5p/8/3q4/4P3/7Q/8/7K w - - 0 1");
    ASSERT_NE(B, nullptr);
    const auto list = entries(B, GenCaptures, si);
    const struct {
        const char *move;
        int score;
    } cases[] = {
        {"e4d5", (4 + 0) * 8 + 4},  {"h3h7", (1 + 0) * 8 + 1},  {"b7b8q", (0 + 4) * 8 + 4},
        {"b7a8q", (3 + 4) * 8 + 4}, {"b7c8q", (2 + 4) * 8 + 4}, {"h3c8", (2 + 0) * 8 + 1},
    };
    for (const auto &c : cases) {
        const MoveSortEntry *e = find(list, parse(B, c.move));
        ASSERT_NE(e, nullptr) << c.move;
        EXPECT_EQ(e->score, c.score) << c.move;
        EXPECT_EQ(e->see, -INF) << c.move << ": no exchange value in this mode";
    }
    const auto order = handed_out(B, GenCaptures, si);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order[0], "b7a8q");
}

TEST_F(MoveSortTest, EvasionsAreScoredByExchangeEvenInCaptureMode) {
    // The white king is in check from the queen on e4; the knight can take it or block on e2.
    const Board *B = load("4k3/8/8/8/4q3/2N5/8/4K3 w - - 0 1");
    ASSERT_NE(B, nullptr);
    ASSERT_TRUE(board_is_check(B));
    si.killer[0] = parse(B, "c3e2");
    history[White][King][F2] = 7;
    Move evasions[MaxMoves];
    const int n = int(gen_moves(B, GenLegal, evasions) - evasions);
    for (GenType mode : {GenAll, GenCapturesChecks, GenCaptures}) {
        const auto list = entries(B, mode, si);
        ASSERT_EQ(int(list.size()), n) << "mode " << mode;
        for (int i = 0; i < n; i++)
            EXPECT_EQ(list[i].m, evasions[i]) << "mode " << mode << ", entry " << i;
        const MoveSortEntry *capture = find(list, parse(B, "c3e4"));
        ASSERT_NE(capture, nullptr);
        EXPECT_EQ(capture->see, 760) << "mode " << mode;
        EXPECT_EQ(capture->score, 17882) << "mode " << mode << ": not MVV/LVA (35)";
        EXPECT_EQ(find(list, parse(B, "c3e2"))->score, 1999) << "mode " << mode;
        EXPECT_EQ(find(list, parse(B, "e1f2"))->score, 7) << "mode " << mode;
        EXPECT_EQ(find(list, parse(B, "e1d1"))->score, 0) << "mode " << mode;
    }
}

TEST_F(MoveSortTest, HistoryIsClamped) {
    const Board *B = load(ExchangeFen);
    ASSERT_NE(B, nullptr);
    const Move m = parse(B, "d1d4");
    const struct {
        int start, bonus, expected;
    } cases[] = {
        {1980, 49, 2000}, {-1980, -49, -2000}, {0, 2500, 2000}, {0, -2500, -2000},
        {2000, -1, 1999}, {10, 25, 35},        {-10, 4, -6},
    };
    for (const auto &c : cases) {
        history[White][Rook][D4] = c.start;
        history_update(history, B, m, c.bonus);
        EXPECT_EQ(history[White][Rook][D4], c.expected) << c.start << " + " << c.bonus;
        EXPECT_EQ(get_history(history, B, m), c.expected);
    }
}

TEST_F(MoveSortTest, HistoryBelongsToTheMover) {
    // The same squares, the other side to move: Black's knight entry, not White's.
    const Board *B = load("4k3/8/8/8/8/8/8/1N2K1n1 b - - 0 1");
    ASSERT_NE(B, nullptr);
    const Move m = parse(B, "g1f3");
    history[White][Knight][F3] = 300;
    history[Black][Bishop][F3] = 400;
    history[Black][Knight][F3] = 500;
    EXPECT_EQ(get_history(history, B, m), 500);
    history_update(history, B, m, 9);
    EXPECT_EQ(history[Black][Knight][F3], 509);
    EXPECT_EQ(history[White][Knight][F3], 300);
}

TEST_F(MoveSortTest, UpdateKillers) {
    const Move a = pack_move(E2, E4), b = pack_move(D2, D4), c = pack_move(G1, F3);
    const struct {
        Move k0, k1, m, e0, e1;
        const char *what;
    } cases[] = {
        {NoMove, NoMove, a, a, NoMove, "first killer of the ply"},
        {a, NoMove, b, b, a, "a new killer pushes the old one down"},
        {a, b, a, a, b, "the first killer again changes nothing"},
        {a, b, b, b, a, "the second killer moves up, the first moves down"},
        {a, b, c, c, a, "a third move drops the second killer"},
    };
    for (const auto &k : cases) {
        SearchInfo s = {};
        s.killer[0] = k.k0;
        s.killer[1] = k.k1;
        update_killers(&s, k.m);
        EXPECT_EQ(s.killer[0], k.e0) << k.what;
        EXPECT_EQ(s.killer[1], k.e1) << k.what;
    }
}

TEST_F(MoveSortTest, SwapSelectionOrder) {
    // Scores 2, 2', 3 hand out 3, then 2', then 2: the swaps, not a stable sort, decide ties.
    const struct {
        std::vector<int> scores;
        std::vector<int> order;  // original indices, in hand-out order
    } cases[] = {
        {{2, 2, 3}, {2, 1, 0}},
        {{2, 3, 2}, {1, 0, 2}},
        {{1, 5, 3, 5, 4}, {1, 3, 4, 2, 0}},
        {{7}, {0}},
        {{-5, -5, -5}, {0, 1, 2}},
    };
    for (const auto &c : cases) {
        static MoveSort msl;
        msl.count = int(c.scores.size());
        msl.idx = 0;
        for (int i = 0; i < msl.count; i++)
            msl.ms[i] = {Move(i + 1), -INF, c.scores[i]};
        std::vector<int> got;
        while (const MoveSortEntry *e = next_move(&msl))
            got.push_back(int(e->m) - 1);
        EXPECT_EQ(got, c.order) << "scores " << testing::PrintToString(c.scores);
        EXPECT_EQ(msl.idx, msl.count);
        EXPECT_EQ(next_move(&msl), nullptr);
    }
}

// The selection as the move order defines it: compare with the entry in front, swap whole
// entries on a strictly greater score.
const MoveSortEntry *reference_next(MoveSort *msl) {
    if (msl->idx == msl->count)
        return nullptr;
    MoveSortEntry *first = &msl->ms[msl->idx];
    for (int j = msl->idx + 1; j < msl->count; j++)
        if (msl->ms[j].score > first->score)
            std::swap(*first, msl->ms[j]);
    msl->idx++;
    return first;
}

bool same_entry(const MoveSortEntry &a, const MoveSortEntry &b) {
    return a.m == b.m && a.see == b.see && a.score == b.score;
}

TEST_F(MoveSortTest, SelectionMatchesTheReferenceSwaps) {
    // Not only the hand-out order but the state the swaps leave behind must agree after every
    // call, since later calls start from it. Few distinct scores give many ties; the wide sets
    // cover signs and the table move's score; every entry carries its own move and exchange
    // value, so a half-moved entry shows.
    const struct {
        int length;
        std::vector<int> scores;  // drawn from, uniformly
    } cases[] = {
        {1, {5}},
        {2, {0, 1}},
        {3, {2, 3}},
        {8, {-1, 0}},
        {40, {7}},
        {40, {-3, 0, 3}},
        {40, {-4941, -23, 0, 1, 1998, 1999, 2000, 65534000}},
        {60, {-2000, -1, 0, 1, 2000}},
        {MaxMoves, {0, 1, 2, 3}},
        {MaxMoves, {-65534000, -32767, -1, 0, 1, 32767, 65534000}},
    };
    std::mt19937 rng(20240917);
    for (const auto &c : cases)
        for (int round = 0; round < 50; round++) {
            static MoveSort got, want;
            got.count = want.count = c.length;
            got.idx = want.idx = 0;
            for (int i = 0; i < c.length; i++) {
                const int score = c.scores[rng() % c.scores.size()];
                const int see = rng() % 4 == 0 ? -INF : int(rng() % 4001) - 2000;
                got.ms[i] = want.ms[i] = {Move(rng() % 0xFFFF + 1), int16_t(see), score};
            }
            for (int call = 0; call <= c.length; call++) {
                const MoveSortEntry *g = next_move(&got), *w = reference_next(&want);
                ASSERT_EQ(g == nullptr, w == nullptr) << "length " << c.length << " call " << call;
                if (g) {
                    EXPECT_EQ(g - got.ms, w - want.ms) << "length " << c.length;
                }
                ASSERT_EQ(got.idx, want.idx);
                for (int i = 0; i < c.length; i++)
                    ASSERT_TRUE(same_entry(got.ms[i], want.ms[i]))
                        << "length " << c.length << " round " << round << " call " << call
                        << " entry " << i;
            }
        }
}

TEST_F(MoveSortTest, ExchangeValueOnDemand) {
    // A missing value is worked out and kept; a kept one is returned as it stands, even a
    // quiet move's 0 or a value sort_init found, so the search never pays twice.
    const Board *B = load(ExchangeFen);
    ASSERT_NE(B, nullptr);
    const struct {
        const char *move;
        int stored, expected;
    } cases[] = {
        {"g4h5", -INF, 85}, {"d1d6", -INF, -210}, {"d1d4", -INF, 0},
        {"d1d6", 85, 85},   {"g4h5", 0, 0},       {"d1d4", -340, -340},
    };
    for (const auto &c : cases) {
        MoveSortEntry e = {parse(B, c.move), int16_t(c.stored), 0};
        EXPECT_EQ(entry_see(B, &e), c.expected) << c.move << " stored " << c.stored;
        EXPECT_EQ(e.see, c.expected) << c.move << " stored " << c.stored;
    }
}

std::vector<std::string> mode_list(const Board *B, GenType mode) {
    SearchInfo si = {};
    std::vector<std::string> moves;
    for (const MoveSortEntry &e : entries(B, mode, si))
        moves.push_back(text_of(B, e.m));
    return moves;
}

TEST_F(MoveSortTest, GenerationModes) {
    const struct {
        const char *fen;
        GenType mode;
        std::vector<std::string> moves;  // in generation order
        const char *what;
    } cases[] = {
        // b7 can push to b8 or take on a8 and c8; e5 could take en passant on d6.
        {"r1n1k3/1P6/8/3pP3/8/8/8/4K3 w - d6 0 1",
         GenCaptures,
         {"b7a8q", "b7b8q", "b7c8q"},
         "queen promotions only, the quiet one included; no en passant"},
        {"r1n1k3/1P6/8/3pP3/8/8/8/4K3 w - d6 0 1",
         GenCapturesChecks,
         {"b7a8q", "b7b8q", "b7c8q"},
         "no castling rights and no piece that could check"},
        {"r3k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", GenCaptures, {"a1a8"}, "captures only"},
        {"r3k3/8/8/8/8/8/8/R3K2R w KQ - 0 1",
         GenCapturesChecks,
         {"a1a8", "e1g1", "e1c1", "h1h8"},
         "then both castlings (neither checks), then the quiet check"},
        // The knight can check from d6 and c7; every move of the bishop uncovers the rook on e1.
        {"4k3/8/8/1N6/4B3/8/8/4R1K1 w - - 0 1",
         GenCapturesChecks,
         {"b5d6", "b5c7", "e4b1", "e4h1", "e4c2", "e4g2", "e4d3", "e4f3", "e4d5", "e4f5", "e4c6",
          "e4g6", "e4b7", "e4h7", "e4a8"},
         "quiet checks: the knight's direct ones, then the bishop's discovered ones"},
        {"4k3/8/8/1N6/4B3/8/8/4R1K1 w - - 0 1", GenCaptures, {}, "nothing to capture"},
    };
    for (const auto &c : cases) {
        const Board *B = load(c.fen);
        if (!B)
            continue;
        EXPECT_EQ(mode_list(B, c.mode), c.moves) << c.what << "\n  fen: " << c.fen;
    }
}

TEST_F(MoveSortTest, FullListHasEverything) {
    const Board *B = load("r1n1k3/1P6/8/3pP3/8/8/8/4K3 w - d6 0 1");
    ASSERT_NE(B, nullptr);
    const auto all = mode_list(B, GenAll);
    for (const char *m :
         {"b7b8q", "b7b8n", "b7b8r", "b7b8b", "b7a8n", "b7c8b", "e5d6", "e5e6", "e1d2"})
        EXPECT_NE(std::find(all.begin(), all.end(), m), all.end()) << m;
    Move mlist[MaxMoves];
    EXPECT_EQ(int(all.size()), int(gen_moves(B, GenLegal, mlist) - mlist));
}

}  // namespace
