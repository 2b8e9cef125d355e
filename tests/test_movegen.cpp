// Move generation: perft counts of the classic positions and of the suite in tests/data, the
// order of the lists and of the sorter's generation modes, and every list compared with the
// generator of the rules alone in reference_moves.h (pseudo-legal moves on a mailbox, then a
// king-in-check test).
//
// The perft tests are the suites named Perft*, which `make perft` selects; with
// TOLVANE_PERFT_FULL set they run the deep counts as well.
#include <gtest/gtest.h>

#include "helpers.h"
#include "reference_moves.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board.h"
#include "move.h"
#include "movegen.h"
#include "movesort.h"
#include "perft.h"

namespace {

std::string square_text(int sq) { return std::string(1, char('a' + sq % 8)) + char('1' + sq / 8); }

// Protocol text from the record alone, with the en passant flag shown, so that a wrong record is
// visible in a failure message whatever the board says.
std::string record_text(Move m) {
    std::string s = square_text(move_fsq(m)) + square_text(move_tsq(m));
    if (move_prom(m) != NoPiece)
        s += "pnbrqk?"[move_prom(m)];
    if (move_ep(m))
        s += "/ep";
    return s;
}

std::string list_text(const std::vector<Move> &moves) {
    std::string s;
    for (Move m : moves)
        s += (s.empty() ? "" : " ") + record_text(m);
    return s;
}

bool full_perft() {
    const char *v = getenv("TOLVANE_PERFT_FULL");
    return v && *v && strcmp(v, "0") != 0;
}

struct SuiteEntry {
    std::string fen;
    std::vector<uint64_t> counts;  // counts[d - 1] is the count at depth d
};

// "fen;D1 n;D2 n;..." per line, '#' starts a comment line.
std::vector<SuiteEntry> read_suite() {
    std::vector<SuiteEntry> suite;
    std::ifstream in(TOLVANE_DATA_DIR "/perft_suite.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        SuiteEntry e;
        std::getline(fields, e.fen, ';');
        std::string field;
        while (std::getline(fields, field, ';')) {
            unsigned depth = 0;
            unsigned long long count = 0;
            if (sscanf(field.c_str(), " D%u %llu", &depth, &count) == 2 &&
                depth == e.counts.size() + 1)
                e.counts.push_back(count);
            else
                e.counts.push_back(~uint64_t(0));  // malformed: fails loudly below
        }
        suite.push_back(e);
    }
    return suite;
}

// The rules' own list, as a vector.
std::vector<Move> model_moves(const Board *B) {
    Move mlist[ReferenceRoom];
    return std::vector<Move>(mlist, mlist + reference_moves(B, mlist));
}

// The generated list against the model: same moves, none twice.
::testing::AssertionResult matches_model(const Board *B) {
    std::vector<Move> got = legal_moves(B), want = model_moves(B);
    std::sort(got.begin(), got.end());
    if (std::adjacent_find(got.begin(), got.end()) != got.end())
        return ::testing::AssertionFailure() << fen_of(B) << ": a move is generated twice";
    if (got == want)
        return ::testing::AssertionSuccess();
    std::vector<Move> missing, extra;
    std::set_difference(want.begin(), want.end(), got.begin(), got.end(),
                        std::back_inserter(missing));
    std::set_difference(got.begin(), got.end(), want.begin(), want.end(),
                        std::back_inserter(extra));
    return ::testing::AssertionFailure() << fen_of(B) << ": missing [" << list_text(missing)
                                         << "], extra [" << list_text(extra) << "]";
}

bool is_castling(const Board *B, Move m) {
    const int fsq = move_fsq(m), tsq = move_tsq(m);
    return B->piece_on[fsq] == King && (tsq == fsq + 2 || fsq == tsq + 2);
}

// The position of a move in the generation order as a sortable tuple: castling (king side
// first), knights, orthogonal rook and queen moves, diagonal bishop and queen moves, king, pawns;
// pieces by from-square and then to-square; pawns by to-square, the pawn from the file nearer h
// first, promotions queen, knight, rook, bishop. Evasions put the king first.
std::vector<int> order_key(const Board *B, Move m) {
    const int fsq = move_fsq(m), tsq = move_tsq(m), piece = B->piece_on[fsq];
    if (is_castling(B, m))
        return {0, tsq > fsq ? 0 : 1};
    if (piece == Pawn) {
        static const int PromOrder[7] = {9, 1, 3, 2, 0, 9, 0};
        return {5, tsq, -(fsq % 8), PromOrder[move_prom(m)]};
    }
    int group;
    if (piece == King)
        group = board_is_check(B) ? -1 : 4;
    else if (piece == Knight)
        group = 1;
    else if (piece == Rook || (piece == Queen && (fsq / 8 == tsq / 8 || fsq % 8 == tsq % 8)))
        group = 2;
    else
        group = 3;
    return {group, fsq, tsq};
}

::testing::AssertionResult in_generation_order(const Board *B) {
    const std::vector<Move> moves = legal_moves(B);
    for (size_t i = 1; i < moves.size(); i++)
        if (!(order_key(B, moves[i - 1]) < order_key(B, moves[i])))
            return ::testing::AssertionFailure()
                   << fen_of(B) << ": " << record_text(moves[i - 1]) << " before "
                   << record_text(moves[i]) << " in [" << list_text(moves) << "]";
    return ::testing::AssertionSuccess();
}

std::vector<Move> sorter_list(const Board *B, GenType mode) {
    static MoveSort msl;
    SearchInfo si = {};
    sort_init(B, mode, &msl, &si);
    std::vector<Move> moves;
    for (int i = 0; i < msl.count; i++)
        moves.push_back(msl.ms[i].m);
    return moves;
}

// The sorter's three modes against the full list: the same moves filtered and regrouped.
::testing::AssertionResult modes_agree(Board *B) {
    const std::vector<Move> all = legal_moves(B);
    const std::vector<Move> gen_all = sorter_list(B, GenAll),
                            captures = sorter_list(B, GenCaptures),
                            checks = sorter_list(B, GenCapturesChecks);
    auto fail = [&](const char *mode, const std::vector<Move> &got, const std::vector<Move> &want) {
        return ::testing::AssertionFailure() << fen_of(B) << " " << mode << ": [" << list_text(got)
                                             << "], expected [" << list_text(want) << "]";
    };
    if (board_is_check(B)) {
        if (gen_all != all)
            return fail("GenAll", gen_all, all);
        if (captures != all)
            return fail("GenCaptures", captures, all);
        if (checks != all)
            return fail("GenCapturesChecks", checks, all);
        return ::testing::AssertionSuccess();
    }
    std::vector<Move> castles, rest, want_captures, quiet_checks;
    for (Move m : all) {
        if (is_castling(B, m)) {
            castles.push_back(m);
            continue;
        }
        rest.push_back(m);
        const int prom = move_prom(m), piece = B->piece_on[move_fsq(m)];
        const bool capture = B->piece_on[move_tsq(m)] != NoPiece;
        if (prom == NoPiece ? capture : prom == Queen)
            want_captures.push_back(m);
        if (!capture && Knight <= piece && piece <= Queen) {
            play(B, m);
            const bool checking = board_is_check(B);
            undo(B);
            if (checking)
                quiet_checks.push_back(m);
        }
    }
    // Quiet checks come by piece kind, then from-square, then to-square.
    std::sort(quiet_checks.begin(), quiet_checks.end(), [&](Move a, Move b) {
        const int ka = B->piece_on[move_fsq(a)], kb = B->piece_on[move_fsq(b)];
        if (ka != kb)
            return ka < kb;
        if (move_fsq(a) != move_fsq(b))
            return move_fsq(a) < move_fsq(b);
        return move_tsq(a) < move_tsq(b);
    });
    std::vector<Move> want_all = rest, want_checks = want_captures;
    want_all.insert(want_all.end(), castles.begin(), castles.end());
    want_checks.insert(want_checks.end(), castles.begin(), castles.end());
    want_checks.insert(want_checks.end(), quiet_checks.begin(), quiet_checks.end());
    if (gen_all != want_all)
        return fail("GenAll", gen_all, want_all);
    if (captures != want_captures)
        return fail("GenCaptures", captures, want_captures);
    if (checks != want_checks)
        return fail("GenCapturesChecks", checks, want_checks);
    return ::testing::AssertionSuccess();
}

// Random positions: random placements (kings and rooks often at home, so that castling comes
// up), kept when the loader accepts them.

std::string random_fen(std::mt19937_64 &rng) {
    std::string cells(64, ' ');
    auto free_square = [&](int lo, int hi) {
        for (;;) {
            const int sq = lo + int(rng() % uint64_t(hi - lo + 1));
            if (cells[size_t(sq)] == ' ')
                return sq;
        }
    };
    for (int color = White; color <= Black; color++) {
        const int home = color == White ? E1 : E8;
        if (rng() % 2) {
            cells[size_t(home)] = PieceLabel[color][King];
            if (rng() % 4)
                cells[size_t(home - 4)] = PieceLabel[color][Rook];
            if (rng() % 4)
                cells[size_t(home + 3)] = PieceLabel[color][Rook];
        } else
            cells[size_t(free_square(0, 63))] = PieceLabel[color][King];
    }
    const int n = int(rng() % 20);
    for (int i = 0; i < n; i++) {
        static const int Kinds[8] = {Pawn, Pawn, Pawn, Pawn, Knight, Bishop, Rook, Queen};
        const int piece = Kinds[rng() % 8];
        const int color = int(rng() % 2);
        const int sq = piece == Pawn ? free_square(A2, H7) : free_square(A1, H8);
        cells[size_t(sq)] = PieceLabel[color][piece];
    }
    return placement_fen(cells) + (rng() % 2 ? " w" : " b") + " KQkq -";
}

// Walks a few random plies from each of many random positions, calling check at every node.
template <typename Check> void random_walks(int roots, int plies, uint64_t seed, Check check) {
    auto B = new_board();
    std::mt19937_64 rng(seed);
    for (int root = 0; root < roots; root++) {
        std::string fen;
        do
            fen = random_fen(rng);
        while (load_fen(B.get(), fen.c_str()));
        for (int ply = 0; ply < plies; ply++) {
            check(B.get());
            if (::testing::Test::HasFatalFailure())
                return;
            const std::vector<Move> moves = legal_moves(B.get());
            if (moves.empty())
                break;
            // Double pushes are played whenever there is one, to bring en passant up often.
            std::vector<Move> doubles;
            for (Move m : moves)
                if (B->piece_on[move_fsq(m)] == Pawn && abs(move_tsq(m) - move_fsq(m)) == 16)
                    doubles.push_back(m);
            const std::vector<Move> &pick = doubles.empty() || rng() % 2 ? moves : doubles;
            play(B.get(), pick[rng() % pick.size()]);
        }
    }
}

TEST(PerftClassic, ModerateDepths) {
    struct Case {
        const char *fen;
        unsigned depth;
        uint64_t nodes;
    };
    const Case cases[] = {
        {StartFen, 5, 4865609},
        {KiwipeteFen, 4, 4085603},
        {EndgameFen, 5, 674624},
        {CheckPromotionFen, 4, 422333},
        {PromotionCaptureFen, 4, 2103487},
        {MiddlegameFen, 4, 3894594},
        // Small depths, where a fault shows in a count a reader can check by hand.
        {StartFen, 1, 20},
        {StartFen, 2, 400},
        {StartFen, 3, 8902},
        {KiwipeteFen, 1, 48},
        {KiwipeteFen, 2, 2039},
        {KiwipeteFen, 3, 97862},
    };
    auto B = new_board();
    for (const Case &c : cases) {
        ASSERT_TRUE(loads(B.get(), c.fen));
        const std::string before = fen_of(B.get());
        const uint64_t key = B->st->key;
        EXPECT_EQ(perft(B.get(), c.depth), c.nodes) << c.fen << " depth " << c.depth;
        // Perft leaves the position as it found it.
        EXPECT_EQ(fen_of(B.get()), before);
        EXPECT_EQ(B->st, B->game_stack);
        EXPECT_EQ(B->st->key, key);
    }
}

TEST(PerftClassic, DepthZeroCountsLikeDepthOne) {
    auto B = new_board();
    for (const char *fen : {StartFen, KiwipeteFen, "7k/5Q2/6K1/8/8/8/8/8 b - -"}) {
        ASSERT_TRUE(loads(B.get(), fen));
        EXPECT_EQ(perft(B.get(), 0), perft(B.get(), 1)) << fen;
    }
    // Stalemate: no move, so nothing below it either.
    ASSERT_TRUE(loads(B.get(), "7k/5Q2/6K1/8/8/8/8/8 b - -"));
    EXPECT_EQ(perft(B.get(), 3), 0u);
}

TEST(PerftClassic, DeepCounts) {
    if (!full_perft())
        GTEST_SKIP() << "set TOLVANE_PERFT_FULL to run the deep counts";
    struct Case {
        const char *fen;
        unsigned depth;
        uint64_t nodes;
    };
    const Case cases[] = {
        {StartFen, 6, 119060324},
        {KiwipeteFen, 5, 193690690},
        {EndgameFen, 7, 178633661},
        {CheckPromotionFen, 6, 706045033},
        {PromotionCaptureFen, 5, 89941194},
        {MiddlegameFen, 5, 164075551},
        // The same without the bishop on g4 and the pawn on a3: a FEN often quoted for the count
        // above, which it does not have.
        {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/2NP1N2/PPP1QPPP/R4RK1 w - - 0 10", 5, 118882854},
    };
    auto B = new_board();
    for (const Case &c : cases) {
        ASSERT_TRUE(loads(B.get(), c.fen));
        EXPECT_EQ(perft(B.get(), c.depth), c.nodes) << c.fen << " depth " << c.depth;
    }
}

void run_suite(unsigned max_depth) {
    const std::vector<SuiteEntry> suite = read_suite();
    ASSERT_GE(suite.size(), 100u) << "the suite in " TOLVANE_DATA_DIR " is missing or short";
    auto B = new_board();
    for (const SuiteEntry &e : suite) {
        ASSERT_TRUE(loads(B.get(), e.fen));
        ASSERT_FALSE(e.counts.empty()) << e.fen;
        for (unsigned depth = 1; depth <= e.counts.size() && depth <= max_depth; depth++)
            EXPECT_EQ(perft(B.get(), depth), e.counts[depth - 1]) << e.fen << " depth " << depth;
    }
}

TEST(PerftSuite, SmallDepths) { run_suite(3); }

TEST(PerftSuite, AllDepths) {
    if (!full_perft())
        GTEST_SKIP() << "set TOLVANE_PERFT_FULL to run the whole suite";
    run_suite(~0u);
}

TEST(Movegen, StartPositionList) {
    auto B = new_board();
    ASSERT_TRUE(loads(B.get(), StartFen));
    EXPECT_EQ(list_text(legal_moves(B.get())),
              "b1a3 b1c3 g1f3 g1h3 a2a3 b2b3 c2c3 d2d3 e2e3 f2f3 g2g3 h2h3 "
              "a2a4 b2b4 c2c4 d2d4 e2e4 f2f4 g2g4 h2h4");
}

TEST(Movegen, KiwipeteList) {
    auto B = new_board();
    ASSERT_TRUE(loads(B.get(), KiwipeteFen));
    // Castling, knights, rooks and the queen's orthogonal moves, bishops and the queen's diagonal
    // moves, the king, then pawns by destination.
    EXPECT_EQ(list_text(legal_moves(B.get())),
              "e1g1 e1c1 "
              "c3b1 c3d1 c3a4 c3b5 e5d3 e5c4 e5g4 e5c6 e5g6 e5d7 e5f7 "
              "a1b1 a1c1 a1d1 h1f1 h1g1 f3d3 f3e3 f3g3 f3h3 f3f4 f3f5 f3f6 "
              "d2c1 d2e3 d2f4 d2g5 d2h6 e2d1 e2f1 e2d3 e2c4 e2b5 e2a6 f3g4 f3h5 "
              "e1d1 e1f1 "
              "a2a3 b2b3 g2g3 g2h3 a2a4 g2g4 d5d6 d5e6");
}

// Each kind's list, move by move. The orders differ on purpose and the node counts of the search
// depend on them (the search breaks ties by list position): a change here must be a choice,
// made together with the bench signature it moves.
TEST(Movegen, EachKindKeepsItsOrder) {
    struct Case {
        const char *fen;
        GenType kind;
        const char *moves;
    };
    // Castling both ways, a knight with quiet checks, rooks with a capture and a quiet check,
    // the king, en passant, pushes, and promotions by push and by capture.
    const char *const ForWhite = "r3k3/1P6/8/3pP3/4N3/8/8/R3K2R w KQq d6 0 1";
    // The same kinds for Black, whose pawns run the other way.
    const char *const ForBlack = "r3k2r/1pp5/8/8/3pP3/8/1p6/R3K2R b KQkq e3 0 1";
    // In check every kind is the evasions, the king's first.
    const char *const InCheck = "4k3/8/8/8/4q3/2N5/8/4K3 w - - 0 1";
    const Case cases[] = {
        {ForWhite, GenLegal,
         "e1g1 e1c1 e4d2 e4f2 e4c3 e4g3 e4c5 e4g5 e4d6 e4f6 a1b1 a1c1 a1d1 a1a2 a1a3 a1a4 a1a5 "
         "a1a6 a1a7 a1a8 h1f1 h1g1 h1h2 h1h3 h1h4 h1h5 h1h6 h1h7 h1h8 e1d1 e1f1 e1d2 e1e2 e1f2 "
         "e5d6/ep e5e6 b7a8q b7a8n b7a8r b7a8b b7b8q b7b8n b7b8r b7b8b"},
        {ForWhite, GenAll,
         "e4d2 e4f2 e4c3 e4g3 e4c5 e4g5 e4d6 e4f6 a1b1 a1c1 a1d1 a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 "
         "a1a8 h1f1 h1g1 h1h2 h1h3 h1h4 h1h5 h1h6 h1h7 h1h8 e1d1 e1f1 e1d2 e1e2 e1f2 e5d6/ep e5e6 "
         "b7a8q b7a8n b7a8r b7a8b b7b8q b7b8n b7b8r b7b8b e1g1 e1c1"},
        {ForWhite, GenCapturesChecks, "a1a8 b7a8q b7b8q e1g1 e1c1 e4d6 e4f6 h1h8"},
        {ForWhite, GenCaptures, "a1a8 b7a8q b7b8q"},
        {ForBlack, GenLegal,
         "e8g8 e8c8 a8a1 a8a2 a8a3 a8a4 a8a5 a8a6 a8a7 a8b8 a8c8 a8d8 h8h1 h8h2 h8h3 h8h4 h8h5 "
         "h8h6 h8h7 h8f8 h8g8 e8d7 e8e7 e8f7 e8d8 e8f8 b2a1q b2a1n b2a1r b2a1b b2b1q b2b1n b2b1r "
         "b2b1b d4d3 d4e3/ep b7b5 c7c5 b7b6 c7c6"},
        {ForBlack, GenAll,
         "a8a1 a8a2 a8a3 a8a4 a8a5 a8a6 a8a7 a8b8 a8c8 a8d8 h8h1 h8h2 h8h3 h8h4 h8h5 h8h6 h8h7 "
         "h8f8 h8g8 e8d7 e8e7 e8f7 e8d8 e8f8 b2a1q b2a1n b2a1r b2a1b b2b1q b2b1n b2b1r b2b1b d4d3 "
         "d4e3/ep b7b5 c7c5 b7b6 c7c6 e8g8 e8c8"},
        {ForBlack, GenCapturesChecks, "a8a1 h8h1 b2a1q b2b1q e8g8 e8c8"},
        {ForBlack, GenCaptures, "a8a1 h8h1 b2a1q b2b1q"},
        {InCheck, GenLegal, "e1d1 e1f1 e1d2 e1f2 c3e2 c3e4"},
        {InCheck, GenAll, "e1d1 e1f1 e1d2 e1f2 c3e2 c3e4"},
        {InCheck, GenCapturesChecks, "e1d1 e1f1 e1d2 e1f2 c3e2 c3e4"},
        {InCheck, GenCaptures, "e1d1 e1f1 e1d2 e1f2 c3e2 c3e4"},
    };
    auto B = new_board();
    for (const Case &c : cases) {
        ASSERT_TRUE(loads(B.get(), c.fen));
        Move mlist[MaxMoves];
        Move *end = gen_moves(B.get(), c.kind, mlist);
        EXPECT_EQ(list_text(std::vector<Move>(mlist, end)), c.moves) << c.fen << " kind " << c.kind;
    }
}

TEST(Movegen, ListsFollowTheGenerationOrder) {
    auto B = new_board();
    for (const SuiteEntry &e : read_suite()) {
        ASSERT_TRUE(loads(B.get(), e.fen));
        EXPECT_TRUE(in_generation_order(B.get()));
    }
    random_walks(150, 10, 31, [](Board *P) { ASSERT_TRUE(in_generation_order(P)); });
}

TEST(Movegen, PromotionOrder) {
    struct Case {
        const char *fen;
        int fsq;
        const char *moves;
    };
    const Case cases[] = {
        {"1n2k3/P7/8/8/8/8/8/4K3 w - -", A7, "a7a8q a7a8n a7a8r a7a8b a7b8q a7b8n a7b8r a7b8b"},
        {"4k3/8/8/8/8/8/1p6/R3K3 b - -", B2, "b2a1q b2a1n b2a1r b2a1b b2b1q b2b1n b2b1r b2b1b"},
        // Out of check, by capturing the checker: still all four.
        {"1r2k3/P7/8/8/8/8/8/1K6 w - -", A7, "a7b8q a7b8n a7b8r a7b8b"},
    };
    auto B = new_board();
    for (const Case &c : cases) {
        ASSERT_TRUE(loads(B.get(), c.fen));
        std::vector<Move> from;
        for (Move m : legal_moves(B.get()))
            if (move_fsq(m) == c.fsq)
                from.push_back(m);
        EXPECT_EQ(list_text(from), c.moves) << c.fen;
    }
}

TEST(Movegen, DocumentedEdgeCases) {
    struct Case {
        const char *fen;
        int fsq;            // the moves of this piece
        const char *moves;  // exactly these, in list order
    };
    const Case cases[] = {
        // A pinned rook slides along the pin line, up to and including the pinner.
        {"4r2k/8/8/8/8/8/4R3/4K3 w - -", E2, "e2e3 e2e4 e2e5 e2e6 e2e7 e2e8"},
        // The en passant capture that takes both pawns off the king's rank.
        {"8/8/8/KPp4r/8/8/8/4k3 w - c6", B5, "b5b6"},
        {"8/8/8/KPp5/8/8/8/4k3 w - c6", B5, "b5b6 b5c6/ep"},
        // ... or uncovers a bishop on the captured pawn's diagonal.
        {"4k3/4b3/8/2pP4/8/K7/8/8 w - c6", D5, "d5d6"},
        {"4k3/8/8/2pP4/8/K7/8/8 w - c6", D5, "d5c6/ep d5d6"},
        // Out of a pawn check by taking the pawn en passant.
        {"8/8/8/2k5/3Pp3/8/8/7K b - d3", E4, "e4d3/ep"},
        {"8/8/8/2k5/3Pp3/8/8/7K b - d3", C5, "c5b4 c5c4 c5d4 c5b5 c5d5 c5b6 c5c6 c5d6"},
        // ... but not when another pawn gives the check: a loaded text can pair the two, and the
        // capture would leave the king in check.
        {"rNbqkbnr/ppqPprrp/8/8/3Pp3/8/K7/8 b - d3", E4, ""},
        {"rNbqkbnr/ppqPprrp/8/8/3Pp3/8/K7/8 b - d3", C7, "c7d7"},
        // A king checked along a file cannot step back on it, but takes an undefended rook.
        {"4r2k/8/8/8/4K3/8/8/8 w - -", E4, "e4d3 e4f3 e4d4 e4f4 e4d5 e4f5"},
        {"7k/8/8/8/4r3/4K3/8/8 w - -", E3, "e3d2 e3f2 e3d3 e3f3 e3e4"},
        {"7k/8/8/3p4/4r3/4K3/8/8 w - -", E3, "e3d2 e3f2 e3d3 e3f3"},
        // Double check: the king alone moves, though queen and pawn could take the knight.
        {"3qk3/2p5/3N4/8/8/8/8/4RK2 b - -", E8, "e8d7 e8f8"},
        {"3qk3/2p5/3N4/8/8/8/8/4RK2 b - -", D8, ""},
        {"3qk3/2p5/3N4/8/8/8/8/4RK2 b - -", C7, ""},
        // Single check: blocks and captures by every kind.
        {"4k3/8/8/8/8/8/3PN3/r3K3 w - -", E2, "e2c1"},
        {"4k3/8/8/8/8/8/3PN3/r3K3 w - -", D2, ""},
    };
    auto B = new_board();
    for (const Case &c : cases) {
        ASSERT_TRUE(loads(B.get(), c.fen));
        std::vector<Move> from;
        for (Move m : legal_moves(B.get()))
            if (move_fsq(m) == c.fsq)
                from.push_back(m);
        EXPECT_EQ(list_text(from), c.moves) << c.fen << " moves of " << square_text(c.fsq);
    }
    ASSERT_TRUE(loads(B.get(), "3qk3/2p5/3N4/8/8/8/8/4RK2 b - -"));
    for (Move m : legal_moves(B.get()))
        EXPECT_EQ(move_fsq(m), E8) << record_text(m);
}

TEST(Movegen, Castling) {
    struct Case {
        const char *fen;
        bool king_side, queen_side;
    };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", true, true},
        {"r3k2r/8/8/8/8/7b/8/R3K2R w KQkq -", false, true},  // f1 attacked
        {"r3k2r/8/8/8/8/8/7b/R3K2R w KQkq -", false, true},  // g1 attacked
        {"r3k2r/8/8/8/b7/8/8/R3K2R w KQkq -", true, false},  // d1 attacked
        {"r3k2r/8/8/8/8/b7/8/R3K2R w KQkq -", true, false},  // c1 attacked
        {"r3k2r/8/8/8/8/8/b7/R3K2R w KQkq -", true,
         true},  // b1 attacked: the king never crosses it
        {"r3k2r/7r/8/8/8/8/8/R3K2R w KQkq -", true, true},  // the rook itself attacked
        {"r3k2r/r7/8/8/8/8/8/R3K2R w KQkq -", true, true},
        {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq -", true, false},   // b1 occupied
        {"r3k2r/8/8/8/8/8/8/R1B1K2R w KQkq -", true, false},  // c1 occupied
        {"r3k2r/8/8/8/8/8/8/R2QK2R w KQkq -", true, false},   // d1 occupied
        {"r3k2r/8/8/8/8/8/8/R3KB1R w KQkq -", false, true},   // f1 occupied
        {"r3k2r/8/8/8/8/8/8/R3K1NR w KQkq -", false, true},   // g1 occupied
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq -", false, true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kkq -", true, false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w kq -", false, false},
        {"r3k2r/8/8/8/8/8/4r3/R3K2R w KQkq -", false, false},  // in check
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", true, true},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQk -", true, false},
        {"r3k2r/8/8/8/8/1B6/8/R3K2R b KQkq -", false, true},  // g8 attacked
        {"r3k2r/8/8/8/8/8/8/3RK2R b Kkq -", true, false},     // d8 attacked
        {"r3k2r/8/8/8/8/8/8/1R2K2R b Kkq -", true, true},     // b8 attacked
        {"rn2k2r/8/8/8/8/8/8/R3K2R b KQkq -", true, false},   // b8 occupied
    };
    auto B = new_board();
    for (const Case &c : cases) {
        ASSERT_TRUE(loads(B.get(), c.fen));
        const int k = B->king_pos[B->turn];
        const std::vector<Move> moves = legal_moves(B.get());
        std::vector<Move> expected;
        if (c.king_side)
            expected.push_back(pack_move(k, k + 2));
        if (c.queen_side)
            expected.push_back(pack_move(k, k - 2));
        // Castling moves come first, king side before queen side.
        std::vector<Move> head;
        for (size_t i = 0; i < expected.size() && i < moves.size(); i++)
            head.push_back(moves[i]);
        EXPECT_EQ(list_text(head), list_text(expected)) << c.fen;
        for (size_t i = expected.size(); i < moves.size(); i++)
            EXPECT_FALSE(is_castling(B.get(), moves[i])) << c.fen << " " << record_text(moves[i]);
    }
}

TEST(Movegen, CaptureModesHoldNoEnPassantNorUnderPromotion) {
    struct Case {
        const char *fen;
        GenType mode;
        const char *moves;
    };
    const Case cases[] = {
        {"4k3/P7/8/8/8/8/8/4K3 w - -", GenCaptures, "a7a8q"},
        {"1n2k3/P7/8/8/8/8/8/4K3 w - -", GenCaptures, "a7a8q a7b8q"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", GenCaptures, ""},
        {"4k3/8/8/2npP3/8/8/8/4K3 w - d6", GenCaptures, ""},
        {"4k3/8/5n2/3pP3/8/8/8/4K3 w - d6", GenCaptures, "e5f6"},
        // In check every mode gives the evasions, en passant and under-promotions included.
        {"8/8/8/2k5/3Pp3/8/8/7K b - d3", GenCaptures,
         "c5b4 c5c4 c5d4 c5b5 c5d5 c5b6 c5c6 c5d6 e4d3/ep"},
        {"1r2k3/P7/8/8/8/8/8/1K6 w - -", GenCaptures,
         "b1a1 b1c1 b1a2 b1c2 a7b8q a7b8n a7b8r a7b8b"},
        // The checks mode adds every castling move, then the quiet checks by knight, bishop,
        // rook and queen.
        {"4k3/8/8/8/8/8/8/R3K2R w KQ -", GenCapturesChecks, "e1g1 e1c1 a1a8 h1h8"},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ -", GenCaptures, ""},
        // Queen checks come in square order, not split by line as in the full list.
        {"7k/8/8/8/8/8/8/2Q1K3 w - -", GenCapturesChecks, "c1a1 c1b2 c1c3 c1h6 c1c8"},
    };
    auto B = new_board();
    for (const Case &c : cases) {
        ASSERT_TRUE(loads(B.get(), c.fen));
        EXPECT_EQ(list_text(sorter_list(B.get(), c.mode)), c.moves) << c.fen << " mode " << c.mode;
    }
}

TEST(Movegen, ModesAgreeWithTheFullList) {
    auto B = new_board();
    for (const SuiteEntry &e : read_suite()) {
        ASSERT_TRUE(loads(B.get(), e.fen));
        EXPECT_TRUE(modes_agree(B.get()));
    }
    random_walks(100, 10, 47, [](Board *P) { ASSERT_TRUE(modes_agree(P)); });
}

// Every generated move is legal and every legal move is generated.
TEST(Movegen, MatchesTheModelOnSuitePositionsAndTheirChildren) {
    auto B = new_board();
    for (const SuiteEntry &e : read_suite()) {
        ASSERT_TRUE(loads(B.get(), e.fen));
        ASSERT_TRUE(matches_model(B.get()));
        for (Move m : legal_moves(B.get())) {
            play(B.get(), m);
            const ::testing::AssertionResult same = matches_model(B.get());
            undo(B.get());
            ASSERT_TRUE(same) << "after " << record_text(m) << " from " << e.fen;
        }
    }
}

TEST(Movegen, MatchesTheModelOnRandomPositions) {
    int in_check = 0, with_ep = 0, castles = 0;
    random_walks(2000, 12, 2024, [&](Board *P) {
        ASSERT_TRUE(matches_model(P));
        in_check += board_is_check(P);
        with_ep += P->st->epsq != NoSquare;
        castles += P->st->crights != 0;
    });
    // The walks must actually reach the cases that matter.
    EXPECT_GT(in_check, 200);
    EXPECT_GT(with_ep, 200);
    EXPECT_GT(castles, 500);
}

TEST(Movegen, MatchesTheModelInRandomGames) {
    auto B = new_board();
    std::mt19937_64 rng(8);
    for (int game = 0; game < 20; game++) {
        ASSERT_TRUE(loads(B.get(), StartFen));
        for (int ply = 0; ply < 160; ply++) {
            ASSERT_TRUE(matches_model(B.get())) << "game " << game << " ply " << ply;
            const std::vector<Move> moves = legal_moves(B.get());
            if (moves.empty())
                break;
            play(B.get(), moves[rng() % moves.size()]);
        }
    }
}

// move_is_legal vets moves read back from the transposition table, which may belong to another
// position that shares the slot.
TEST(MoveIsLegal, GeneratedMovesAreLegal) {
    auto B = new_board();
    for (const SuiteEntry &e : read_suite()) {
        ASSERT_TRUE(loads(B.get(), e.fen));
        for (Move m : legal_moves(B.get()))
            ASSERT_TRUE(move_is_legal(B.get(), m)) << e.fen << " " << record_text(m);
    }
}

TEST(MoveIsLegal, PlausibleRecordsThatAreNotMoves) {
    struct Case {
        const char *fen;
        Move m;
        bool legal;
        const char *why;
    };
    const char *const Start = StartFen;
    const Case cases[] = {
        {Start, pack_move(E2, E4), true, "double push"},
        {Start, pack_move(G1, F3), true, "knight"},
        {Start, NoMove, false, "the null move"},
        {Start, pack_move(E2, E5), false, "a pawn three squares"},
        {Start, pack_move(E7, E5), false, "the opponent's pawn"},
        {Start, pack_move(E2, E4, NoPiece, 1), false, "a double push flagged en passant"},
        {Start, pack_move(E2, E3, Queen), false, "a promotion flag on an ordinary push"},
        {Start, pack_move(A2, A3, Pawn), false, "promotion field 0"},
        {Start, pack_move(E1, G1), false, "castling through own pieces"},
        {Start, pack_move(B1, D2), false, "onto an own pawn"},
        {Start, pack_move(D1, D3), false, "a queen jumping"},
        {Start, pack_move(G1, G3), false, "a knight moving like a rook"},
        {Start, pack_move(A1, A1), false, "from and to the same square"},
        {"k3r3/8/8/8/8/8/4N3/4K3 w - -", pack_move(E2, C3), false, "a pinned knight"},
        {"k3r3/8/8/8/8/8/4N3/4K3 w - -", pack_move(E1, F2), true, "the king off the pin line"},
        {"k3r3/8/8/8/8/8/8/4K3 w - -", pack_move(E1, E2), false, "the king into check"},
        {"4k3/P7/8/8/8/8/8/4K3 w - -", pack_move(A7, A8, Queen), true, "promotion"},
        {"4k3/P7/8/8/8/8/8/4K3 w - -", pack_move(A7, A8, Rook), true, "under-promotion"},
        {"4k3/P7/8/8/8/8/8/4K3 w - -", pack_move(A7, A8), false,
         "reaching the last rank unpromoted"},
        {"4k3/P7/8/8/8/8/8/4K3 w - -", pack_move(A7, A8, King), false, "promotion to a king"},
        {"4k3/P7/8/8/8/8/8/4K3 w - -", pack_move(A7, A8, Pawn), false, "promotion to a pawn"},
        {"4k3/P7/8/8/8/8/8/4K3 w - -", pack_move(A7, A8, Queen, 1), false,
         "promotion flagged en passant"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", pack_move(E5, D6, NoPiece, 1), true, "en passant"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", pack_move(E5, D6), false, "en passant without its flag"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", pack_move(E5, E6, NoPiece, 1), false,
         "a push flagged en passant"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - -", pack_move(E5, D6, NoPiece, 1), false,
         "en passant without the square"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", pack_move(E1, G1), true, "castling"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w - -", pack_move(E1, G1), false, "castling without the right"},
        {"r3k2r/8/8/8/8/8/4r3/R3K2R w KQkq -", pack_move(E1, C1), false, "castling out of check"},
        {"r3k2r/8/8/8/8/7b/8/R3K2R w KQkq -", pack_move(E1, G1), false, "castling through check"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", pack_move(E1, G1, Queen), false,
         "castling with a promotion"},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", pack_move(D2, D4), false,
         "a move for the side not to move"},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", pack_move(D4, E3, NoPiece, 1),
         false, "en passant from an empty square"},
    };
    auto B = new_board();
    for (const Case &c : cases) {
        ASSERT_TRUE(loads(B.get(), c.fen));
        EXPECT_EQ(move_is_legal(B.get(), c.m), c.legal)
            << c.fen << " " << record_text(c.m) << ": " << c.why;
    }
}

// Every 16-bit value, legal exactly when the model has it.
TEST(MoveIsLegal, AgreesWithTheModelForEveryRecord) {
    const char *const fens[] = {
        StartFen,
        KiwipeteFen,
        "4k3/8/8/3pP3/8/8/8/4K3 w - d6",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - -",
        "r3k2r/8/8/8/8/8/4r3/R3K2R w KQkq -",
        "8/8/8/2k5/3Pp3/8/8/7K b - d3",
    };
    auto B = new_board();
    for (const char *fen : fens) {
        ASSERT_TRUE(loads(B.get(), fen));
        const std::vector<Move> model = model_moves(B.get());
        for (uint32_t v = 0; v <= 0xFFFF; v++) {
            const Move m = Move(v);
            const bool legal = std::binary_search(model.begin(), model.end(), m);
            ASSERT_EQ(move_is_legal(B.get(), m), legal)
                << fen << " record " << v << " " << record_text(m);
        }
    }
}

}  // namespace
