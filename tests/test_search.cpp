// Search: short mates at fixed depth, roots that end the search themselves (a single legal move,
// mate, stalemate), the node limit, determinism, the quiescence stand-pat and repetitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board.h"
#include "eval.h"
#include "input.h"
#include "move.h"
#include "movegen.h"
#include "search.h"
#include "tt.h"
#include "uci.h"
#include "uci_option.h"

namespace {

// Whether the side to move can force mate within n moves, by brute force over the legal moves:
// an oracle that shares nothing with the search but the move generator.
bool forces_mate(Board *B, int n);

bool mated_after(Board *B, Move m, int n) {
    play(B, m);
    Move replies[MaxMoves];
    const int count = int(gen_moves(B, GenLegal, replies) - replies);
    bool mated;
    if (count == 0)
        mated = board_is_check(B);
    else if (n == 1)
        mated = false;
    else {
        mated = true;
        for (int i = 0; i < count && mated; i++) {
            play(B, replies[i]);
            mated = !board_is_draw(B) && forces_mate(B, n - 1);
            undo(B);
        }
    }
    undo(B);
    return mated;
}

bool forces_mate(Board *B, int n) {
    Move moves[MaxMoves];
    const int count = int(gen_moves(B, GenLegal, moves) - moves);
    for (int i = 0; i < count; i++)
        if (mated_after(B, moves[i], n))
            return true;
    return false;
}

std::string text(const Board *B, Move m) {
    char s[16];
    move_to_string(B, m, s, false);
    return s;
}

struct Report {
    int score, depth;
    uint64_t nodes;
    std::vector<std::string> pv;
};

struct Result {
    Move best;
    std::string out;
    std::vector<Report> reports;
};

// Searches run with no real input: an empty memory input, so that the poll never reads the test
// runner's stdin. Every search here has a limit, so the end of input does not cut it short.
class SearchTest : public testing::Test {
protected:
    void SetUp() override {
        saved_verbose = verbose;
        tt_resize(uint64_t(1) << 24);
        reset_engine();
        verbose = false;
        input_from_memory("", 0);
    }
    void TearDown() override {
        SC.abort_search = false;
        verbose = saved_verbose;
    }

    Board *load(const char *fen) {
        const char *error = load_fen(&Pos, fen);
        EXPECT_EQ(error, nullptr) << fen;
        return error ? nullptr : &Pos;
    }

    Result run(int64_t time_ms, uint64_t nodes, int depth) {
        Result r;
        testing::internal::CaptureStdout();
        r.best = id_loop(&Pos, time_ms, nodes, depth);
        fflush(stdout);
        r.out = testing::internal::GetCapturedStdout();
        const char *s = r.out.c_str();
        while (*s) {
            const char *end = strchr(s, '\n');
            const std::string line(s, end ? size_t(end - s) : strlen(s));
            s = end ? end + 1 : s + line.size();
            Report rep;
            int64_t time;
            int used = 0;
            char kind[8];
            EXPECT_EQ(sscanf(line.c_str(),
                             "info score %7s %d depth %d seldepth %*s nodes %" SCNu64
                             " nps %*s hashfull %*s time %" SCNd64 "%n",
                             kind, &rep.score, &rep.depth, &rep.nodes, &time, &used),
                      5)
                << "with Verbose off only score lines are printed: " << line;
            if (!used)
                continue;
            // A mate is given in moves; the tests compare scores as the search keeps them.
            if (!strcmp(kind, "mate"))
                rep.score = rep.score > 0 ? MATE - (2 * rep.score - 1) : -(MATE + 2 * rep.score);
            else
                EXPECT_STREQ(kind, "cp") << line;
            // The variation is left out, word and all, when there is no move to name.
            const char *p = line.c_str() + used;
            EXPECT_TRUE(!*p || !strncmp(p, " pv ", 4)) << line;
            char move[16];
            for (p += *p ? 3 : 0; sscanf(p, " %15s%n", move, &used) == 1; p += used)
                rep.pv.push_back(move);
            EXPECT_LE(rep.pv.size(), 1u) << "with Verbose off the variation has one move: " << line;
            r.reports.push_back(rep);
        }
        return r;
    }

    static Board Pos;
    bool saved_verbose = true;
};

Board SearchTest::Pos;

TEST_F(SearchTest, FindsShortMates) {
    const struct {
        const char *fen;
        int moves;
        bool exact;  // false: the mate shows up in an aspiration re-search that fails high
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1, true},
        {"r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 0 1", 1, true},
        {"r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", 1, true},
        {"7k/8/8/8/8/8/R7/1R5K w - - 0 1", 2, true},
        {"1k6/8/8/1K6/1Q6/1p6/8/8 w - - 0 1", 2, true},
        {"3K4/8/q2P1k2/8/8/8/8/8 b - - 0 1", 2, true},
        {"1Q6/8/4K1k1/8/8/8/2p5/8 w - - 0 1", 3, true},
        {"1R1R4/2K5/8/8/7k/8/8/8 w - - 0 1", 3, true},
        {"1q6/1n6/K7/8/6P1/7P/8/3k4 b - - 0 1", 3, true},
        {"3k4/5r2/8/5r2/8/8/8/4K3 b - - 0 1", 3, true},
        {"8/3k4/K6P/8/1P6/4q3/6n1/8 b - - 0 1", 3, true},
        // Found at depth 5 and 7 while the window is still an aspiration window around a normal
        // score: the root stops the search on the lower bound of the failed-high search, which
        // is what the line shows (29993 for a mate in three here), with no variation.
        {"8/8/2p2p2/7k/8/6K1/N4Q2/8 w - - 0 1", 3, false},
        {"1R6/8/7B/5p2/5K2/8/8/5k2 w - - 0 1", 3, false},
    };
    const int depth_limit = 20;
    for (const auto &c : cases) {
        Board *B = load(c.fen);
        if (!B)
            continue;
        ASSERT_TRUE(forces_mate(B, c.moves)) << c.fen;
        ASSERT_FALSE(c.moves > 1 && forces_mate(B, c.moves - 1)) << c.fen;
        tt_clear();
        const Result r = run(0, 20000000, depth_limit);
        ASSERT_FALSE(r.reports.empty()) << c.fen;
        const Report &last = r.reports.back();
        const int plies = 2 * c.moves - 1;
        EXPECT_TRUE(mated_after(B, r.best, c.moves))
            << c.fen << ": " << text(B, r.best) << " does not mate in " << c.moves << "\n"
            << r.out;
        // Never a shorter mate than there is; and the root ends the search as soon as the mate
        // lies within the iteration's depth.
        EXPECT_LE(last.score, MATE - plies) << c.fen << "\n" << r.out;
        EXPECT_GE(last.score, MATE - last.depth) << c.fen << "\n" << r.out;
        EXPECT_LT(last.depth, depth_limit) << c.fen << ": the search did not stop at the mate";
        EXPECT_EQ(int(r.reports.size()), last.depth) << c.fen;
        if (!c.exact)
            continue;
        EXPECT_EQ(last.score, MATE - plies) << c.fen << "\n" << r.out;
        // The root's mate-distance bound turns a mate in one into a lower bound, which the
        // variation walk does not follow; longer mates show their first move.
        if (c.moves > 1) {
            ASSERT_EQ(last.pv.size(), 1u) << c.fen << "\n" << r.out;
            EXPECT_EQ(last.pv[0], text(B, r.best)) << c.fen;
        }
    }
}

TEST_F(SearchTest, SingleLegalMoveAnswersAfterDepthOne) {
    const char *const fens[] = {
        "7k/8/8/8/8/8/r7/K6r w - - 0 1",    // double check: the king must take the rook on a2
        "4k3/8/8/8/8/8/3q4/3K4 w - - 0 1",  // Kxd2, the queen being undefended
    };
    for (const char *fen : fens) {
        Board *B = load(fen);
        if (!B)
            continue;
        Move mlist[MaxMoves];
        ASSERT_EQ(gen_moves(B, GenLegal, mlist) - mlist, 1) << fen;
        for (int depth : {0, 9}) {
            const Result r = run(0, 10000000, depth);
            EXPECT_EQ(r.best, mlist[0]) << fen;
            ASSERT_EQ(r.reports.size(), 1u) << fen << ", depth limit " << depth << "\n" << r.out;
            EXPECT_EQ(r.reports[0].depth, 1) << fen;
        }
    }
}

TEST_F(SearchTest, RootWithoutMoves) {
    const struct {
        const char *fen;
        int score;
    } cases[] = {
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", -MATE},  // checkmated
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 0},         // stalemated
        {"k7/1R6/1K6/8/8/8/8/8 b - - 0 1", 0},         // stalemated
        {"K7/8/1qk5/8/8/8/8/8 w - - 0 1", 0},          // stalemated, White
        {"K7/1q6/2k5/8/8/8/8/8 w - - 0 1", -MATE},     // checkmated, White
    };
    for (const auto &c : cases) {
        if (!load(c.fen))
            continue;
        const Result r = run(0, 0, 5);
        EXPECT_EQ(r.best, NoMove) << c.fen;
        // Nothing stops the search early: every depth is reported, with the same score.
        ASSERT_EQ(r.reports.size(), 5u) << c.fen << "\n" << r.out;
        for (size_t i = 0; i < r.reports.size(); i++) {
            EXPECT_EQ(r.reports[i].depth, int(i) + 1) << c.fen;
            EXPECT_EQ(r.reports[i].score, c.score) << c.fen;
            EXPECT_TRUE(r.reports[i].pv.empty()) << c.fen;
        }
        EXPECT_EQ(text(&Pos, r.best), "0000");
    }
}

TEST_F(SearchTest, NodeLimitStopsAtTheNextMultipleOf512) {
    const struct {
        const char *fen;
        uint64_t limit, stop;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 1000, 1024},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 1, 512},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 1025, 1536},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 1000, 1024},
        {"r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R2QK2R w KQ - 0 1", 5000, 5120},
    };
    for (const auto &c : cases) {
        Board *B = load(c.fen);
        if (!B)
            continue;
        tt_clear();
        const Result r = run(0, c.limit, 0);
        // While the stack unwinds, a re-search may still start, and its node runs razoring, the
        // null move and internal deepening before a move loop tests the flag: a few more nodes
        // (up to 10 seen), never another 512.
        EXPECT_GE(SC.node_count, c.stop) << c.fen << ", limit " << c.limit;
        EXPECT_LE(SC.node_count, c.stop + 16) << c.fen << ", limit " << c.limit;
        Move mlist[MaxMoves];
        Move *end = gen_moves(B, GenLegal, mlist);
        EXPECT_NE(std::find(mlist, end, r.best), end)
            << c.fen << ": " << text(B, r.best) << " is not a legal move";
        ASSERT_FALSE(r.reports.empty()) << c.fen;
        EXPECT_LT(r.reports.back().nodes, SC.node_count) << "the interrupted iteration is dropped";
    }
}

TEST_F(SearchTest, TimeLimits) {
    const char fen[] = "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R2QK2R w KQ - 0 1";
    Board *B = load(fen);
    ASSERT_NE(B, nullptr);
    Move mlist[MaxMoves];
    Move *end = gen_moves(B, GenLegal, mlist);

    // A budget already spent stops the search at the first check, after 512 nodes; the first
    // iteration is reported all the same.
    tt_clear();
    Result r = run(-1, 0, 0);
    EXPECT_GE(SC.node_count, 512u);
    EXPECT_LE(SC.node_count, 512u + 16);
    ASSERT_FALSE(r.reports.empty()) << r.out;
    EXPECT_NE(std::find(mlist, end, r.best), end) << text(B, r.best);

    // A real budget ends an unlimited search; the bound only catches a hang.
    tt_clear();
    const int64_t start = now_ms();
    r = run(100, 0, 0);
    EXPECT_LT(now_ms() - start, 10000);
    EXPECT_NE(std::find(mlist, end, r.best), end) << text(B, r.best);
    ASSERT_FALSE(r.reports.empty()) << r.out;
    ASSERT_FALSE(r.reports.back().pv.empty()) << r.out;
    EXPECT_EQ(r.best, string_to_move(B, r.reports.back().pv[0].c_str()))
        << "the move of the last completed iteration\n"
        << r.out;
}

// A warm table must not bend the mate distance a search reports: searching the same root again
// finds the same mate, and after two moves of it the distance counts from the new root.
TEST_F(SearchTest, MateDistanceSurvivesTheTable) {
    Board *B = load("7k/8/8/8/8/8/R7/1R5K w - - 0 1");
    ASSERT_NE(B, nullptr);
    const Result first = run(0, 0, 3);
    ASSERT_FALSE(first.reports.empty());
    ASSERT_EQ(first.reports.back().score, MATE - 3) << first.out;
    for (int depth : {3, 4, 5}) {
        const Result again = run(0, 0, depth);
        ASSERT_FALSE(again.reports.empty());
        EXPECT_EQ(again.reports.back().score, MATE - 3) << "searched again\n" << again.out;
    }
    play(B, first.best);
    Move replies[MaxMoves];
    const int n = int(gen_moves(B, GenLegal, replies) - replies);
    for (int i = 0; i < n; i++) {
        play(B, replies[i]);
        const Result second = run(0, 0, 4);  // the table is not cleared
        ASSERT_FALSE(second.reports.empty());
        EXPECT_EQ(second.reports.back().score, MATE - 1)
            << "after " << text(B, first.best) << " and a reply\n"
            << second.out;
        EXPECT_TRUE(mated_after(B, second.best, 1)) << text(B, second.best);
        undo(B);
    }
}

TEST_F(SearchTest, SameSearchTwiceGivesTheSameNodes) {
    const struct {
        const char *fen;
        int depth;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 7},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 9},
    };
    for (const auto &c : cases) {
        if (!load(c.fen))
            continue;
        tt_clear();
        const Result first = run(0, 0, c.depth);
        const uint64_t nodes = SC.node_count;
        // A search in between leaves its table, history and killers behind: the table is
        // cleared here, the rest must be reset by id_loop itself.
        load("r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R2QK2R w KQ - 0 1");
        run(0, 0, 4);
        load(c.fen);
        tt_clear();
        const Result second = run(0, 0, c.depth);
        EXPECT_EQ(SC.node_count, nodes) << c.fen;
        EXPECT_EQ(second.best, first.best) << c.fen;
        ASSERT_EQ(first.reports.size(), size_t(c.depth)) << c.fen;
        ASSERT_EQ(second.reports.size(), size_t(c.depth)) << c.fen;
        for (int d = 0; d < c.depth; d++) {
            EXPECT_EQ(second.reports[d].score, first.reports[d].score)
                << c.fen << " depth " << d + 1;
            EXPECT_EQ(second.reports[d].nodes, first.reports[d].nodes)
                << c.fen << " depth " << d + 1;
        }
    }
}

class QSearchTest : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        SC.node_count = 0;
        SC.max_nodes = 0;
        SC.time_allowed = 0;
        SC.abort_search = false;
        memset(ss, 0, sizeof(ss));
    }
    SearchInfo ss[MAX_PLY];
};

TEST_F(QSearchTest, StandPatWritesNothing) {
    // White has no capture, promotion, castling or check: the stand-pat value is the result.
    Board *B = load("4k3/8/8/8/8/8/P7/4K3 w - - 0 1");
    ASSERT_NE(B, nullptr);
    const int v = calc_eval(B);
    const struct {
        int alpha, beta;
        bool is_pv;
        const char *what;
    } cases[] = {
        {v - 1, v, false, "static evaluation at beta: returned at once"},
        {v - 100, v - 99, false, "far above beta"},
        {v, v + 1, false, "at alpha, nothing to search"},
        {v + 50, v + 51, false, "below alpha, nothing to search"},
        {v - 10, v + 10, true, "inside a PV window"},
        {-INF, INF, true, "full window"},
    };
    for (int depth : {0, -1, -3})
        for (const auto &c : cases) {
            tt_clear();
            SC.node_count = 0;
            EXPECT_EQ(qsearch(B, c.alpha, c.beta, depth, 0, c.is_pv, ss), v) << c.what;
            EXPECT_FALSE(tt_find(get_key(B))) << c.what << ", depth " << depth;
            EXPECT_EQ(SC.node_count, 1u) << c.what;
        }
}

TEST_F(QSearchTest, SearchedNodesAreStoredAtDepthZeroOrMinusOne) {
    // exd5 is there to be searched.
    Board *B = load("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    ASSERT_NE(B, nullptr);
    for (int depth : {0, -1, -4}) {
        tt_clear();
        const int v = qsearch(B, -INF, INF, depth, 0, true, ss);
        const std::optional<TTEntry> e = tt_find(get_key(B));
        ASSERT_TRUE(e) << "depth " << depth;
        EXPECT_EQ(e->depth, depth == 0 ? 0 : -1);
        EXPECT_EQ(e->score, v);
        EXPECT_EQ(e->bound(), BoundExact);
        EXPECT_EQ(e->eval, calc_eval(B));
    }
}

TEST_F(QSearchTest, MatedInCheckWritesNothing) {
    Board *B = load("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    ASSERT_NE(B, nullptr);
    for (int ply : {0, 3, 7}) {
        tt_clear();
        EXPECT_EQ(qsearch(B, -INF, INF, 0, ply, true, ss + ply), ply - MATE);
        EXPECT_FALSE(tt_find(get_key(B)));
    }
}

// Knights out and back: Nb1-c3 Nb8-c6 Nc3-b1, and now Nc6-b8 repeats the first position.
const char RepetitionFen[] = "1n4k1/5pp1/7p/8/8/8/5PPP/1N1Q2K1 w - - 0 1";
const char *const RepetitionMoves[] = {"b1c3", "b8c6", "c3b1"};

TEST_F(SearchTest, RepetitionInsideTheTreeScoresZero) {
    // Without the history Black, a queen down, is lost.
    Board *B = load("6k1/5pp1/2n4p/8/8/8/5PPP/1N1Q2K1 b - - 3 2");
    ASSERT_NE(B, nullptr);
    const Result lost = run(0, 0, 4);
    ASSERT_FALSE(lost.reports.empty());
    EXPECT_LT(lost.reports.back().score, -500) << lost.out;

    // With it, going back repeats the position and ends the line at 0.
    B = load(RepetitionFen);
    ASSERT_NE(B, nullptr);
    for (const char *m : RepetitionMoves)
        play(B, string_to_move(B, m));
    tt_clear();
    const Result r = run(0, 0, 4);
    ASSERT_EQ(r.reports.size(), 4u) << r.out;
    for (const Report &rep : r.reports)
        EXPECT_EQ(rep.score, 0) << r.out;
    EXPECT_EQ(text(B, r.best), "c6b8");
}

TEST_F(SearchTest, RepeatedRootIsSearched) {
    Board *B = load(RepetitionFen);
    ASSERT_NE(B, nullptr);
    for (const char *m : RepetitionMoves)
        play(B, string_to_move(B, m));
    play(B, string_to_move(B, "c6b8"));
    ASSERT_TRUE(board_is_draw(B)) << "the root repeats the first position";
    const Result r = run(0, 0, 4);
    ASSERT_EQ(r.reports.size(), 4u) << r.out;
    EXPECT_GT(r.reports.back().score, 500) << "White, a queen up, is not held to a draw\n" << r.out;
    Move mlist[MaxMoves];
    Move *end = gen_moves(B, GenLegal, mlist);
    EXPECT_NE(std::find(mlist, end, r.best), end) << text(B, r.best);
    ASSERT_EQ(r.reports.back().pv.size(), 1u) << "the variation starts at a repeated root\n"
                                              << r.out;
    EXPECT_EQ(r.reports.back().pv[0], text(B, r.best));
}

}  // namespace

// A search stopped inside the root's first move still answers with a legal move: the one it was
// searching. The table puts a move first whose tree is larger than the first look at the limits.
TEST_F(SearchTest, StoppedInsideTheFirstRootMoveStillNamesAMove) {
    const struct {
        const char *fen, *first;
    } cases[] = {
        {"2Q2Q2/3q1B1k/q4Q2/4p3/P4nQ1/Q1K1b3/4p3/5Nq1 w - - 0 1", "c8d7"},
        {"1Q3Q1n/1B1Q4/3N4/3R4/1k3bq1/3p2p1/Q6q/1K1R3q b - - 0 1", "h2a2"},
    };
    for (const auto &c : cases) {
        Board *B = load(c.fen);
        ASSERT_NE(B, nullptr);
        const Move first = string_to_move(B, c.first);
        ASSERT_TRUE(move_is_legal(B, first)) << c.fen;
        tt_clear();
        tt_write(get_key(B), 1, BoundUpper, 0, 0, first, 0);
        const Result r = run(0, 1, 0);
        EXPECT_EQ(r.best, first) << c.fen << "\n" << r.out;
        ASSERT_EQ(r.reports.size(), 1u) << r.out;
        EXPECT_EQ(r.reports[0].score, -INF) << "no root move was finished\n" << r.out;
        ASSERT_FALSE(r.reports[0].pv.empty()) << r.out;
        EXPECT_EQ(r.reports[0].pv[0], c.first) << r.out;
    }
}
