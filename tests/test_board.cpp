// The position: Zobrist keys, FEN reading and writing with its refusals, the consistency check
// and the attack, check and pin state it recomputes, make and unmake restoring the board bit for
// bit, draw detection and the static exchange.
#include <gtest/gtest.h>

#include "helpers.h"

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bitboard.h"
#include "board.h"
#include "move.h"
#include "movegen.h"
#include "psq.h"

namespace {

// Plays a line of protocol moves, each of which must be legal where it is played.
::testing::AssertionResult play_line(Board *B, const std::string &line) {
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        if (!move_text_ok(word.c_str()))
            return ::testing::AssertionFailure() << "malformed move " << word;
        const Move m = string_to_move(B, word.c_str());
        if (!move_is_legal(B, m))
            return ::testing::AssertionFailure() << word << " is illegal in " << fen_of(B);
        play(B, m);
    }
    return ::testing::AssertionSuccess();
}

// A position reached by play must equal the same position loaded from its FEN text, field by
// field, except what only history knows (rule50, the last move and its pieces).
std::string fresh_load_difference(const Board *B, Board *scratch) {
    const std::string fen = fen_of(B);
    if (const char *error = load_fen(scratch, fen.c_str()))
        return std::string("its FEN is refused: ") + error;
    const BoardState *a = B->st, *b = scratch->st;
    if (memcmp(B->b, scratch->b, sizeof(B->b)) || memcmp(B->all, scratch->all, sizeof(B->all)) ||
        memcmp(B->piece_on, scratch->piece_on, sizeof(B->piece_on)) ||
        memcmp(B->king_pos, scratch->king_pos, sizeof(B->king_pos)) || B->turn != scratch->turn)
        return "the placement differs from a fresh load";
    if (a->epsq != b->epsq || a->crights != b->crights)
        return "rights or en passant square differ from a fresh load";
    if (a->key != b->key || a->kpkey != b->kpkey)
        return "keys differ from a fresh load";
    if (a->pinned != b->pinned || discovered_checkers(B) != discovered_checkers(scratch) ||
        ((attacked_squares(B) ^ attacked_squares(scratch)) & KingArea[B->king_pos[B->turn]]) ||
        a->checkers != b->checkers || a->occ != b->occ ||
        memcmp(attack_maps(B), attack_maps(scratch), sizeof(a->attacks)))
        return "attack state differs from a fresh load";
    for (int c = White; c <= Black; c++)
        if (a->psq[c].op != b->psq[c].op || a->psq[c].eg != b->psq[c].eg ||
            a->piece_psq[c] != b->piece_psq[c])
            return "piece-square totals differ from a fresh load";
    return "";
}

size_t top_of(const Board *B) { return size_t(B->st - B->game_stack); }

// Where the part of the stack ends that a move and its undo can reach: the entries up to the
// top, the one play writes above it and one more to catch a stray write. The rest of a stack
// sized for the longest game is never touched by them, and copying it would only cost time.
size_t reach_end(const Board *B) {
    const size_t entries = std::min(top_of(B) + 3, size_t(GameStackSize));
    return offsetof(Board, game_stack) + entries * sizeof(BoardState);
}

// A copy whose stack pointer points into its own stack, so that the two compare byte for byte.
void copy_board(Board *dst, const Board *src) {
    const size_t tail = offsetof(Board, game_stack) + sizeof(Board::game_stack);
    memcpy(static_cast<void *>(dst), src, reach_end(src));
    memcpy(reinterpret_cast<char *>(dst) + tail, reinterpret_cast<const char *>(src) + tail,
           sizeof(Board) - tail);
    dst->st = dst->game_stack + (src->st - src->game_stack);
}

std::string byte_name(size_t i) {
    const size_t stack = offsetof(Board, game_stack), stack_end = stack + sizeof(Board::game_stack);
    if (i < stack || i >= stack_end) {
        static const struct {
            size_t offset;
            const char *name;
        } Fields[] = {
            {offsetof(Board, b), "b"},
            {offsetof(Board, all), "all"},
            {offsetof(Board, turn), "turn"},
            {offsetof(Board, piece_on), "piece_on"},
            {offsetof(Board, king_pos), "king_pos"},
            {stack_end, "the fields after the stack"},
        };
        const char *name = "?";
        for (const auto &f : Fields)
            if (f.offset <= i)
                name = f.name;
        return name;
    }
    const size_t entry = (i - stack) / sizeof(BoardState), at = (i - stack) % sizeof(BoardState);
    static const struct {
        size_t offset;
        const char *name;
    } Fields[] = {
        {offsetof(BoardState, piece), "piece"},
        {offsetof(BoardState, capture), "capture"},
        {offsetof(BoardState, epsq), "epsq"},
        {offsetof(BoardState, crights), "crights"},
        {offsetof(BoardState, last_move), "last_move"},
        {offsetof(BoardState, key), "key"},
        {offsetof(BoardState, kpkey), "kpkey"},
        {offsetof(BoardState, pinned), "pinned"},
        {offsetof(BoardState, checkers), "checkers"},
        {offsetof(BoardState, occ), "occ"},
        {offsetof(BoardState, psq), "psq"},
        {offsetof(BoardState, piece_psq), "piece_psq"},
        {offsetof(BoardState, rule50), "rule50"},
        {offsetof(BoardState, filled), "filled"},
        {offsetof(BoardState, dcheckers), "dcheckers"},
        {offsetof(BoardState, attacked), "attacked"},
        {offsetof(BoardState, attacks), "attacks"},
    };
    const char *name = "?";
    for (const auto &f : Fields)
        if (f.offset <= at)
            name = f.name;
    return "game_stack[" + std::to_string(entry) + "]." + name;
}

// Byte-for-byte equality with the stack pointer compared as an index. The entry `skip` is left
// out when given: play writes the entry above the top, which is free space again after undo.
::testing::AssertionResult same_bytes(const Board *a, const Board *b, int skip = -1) {
    if (top_of(a) != top_of(b))
        return ::testing::AssertionFailure()
               << "stack top " << top_of(a) << " against " << top_of(b);
    const size_t st_begin = offsetof(Board, st), st_end = st_begin + sizeof(a->st);
    const size_t reach = reach_end(a);
    const size_t stack_end = offsetof(Board, game_stack) + sizeof(Board::game_stack);
    size_t skip_begin = reach, skip_end = reach;
    if (skip >= 0) {
        skip_begin = offsetof(Board, game_stack) + size_t(skip) * sizeof(BoardState);
        skip_end = skip_begin + sizeof(BoardState);
    }
    const size_t ranges[4][2] = {
        {0, skip_begin}, {skip_end, reach}, {stack_end, st_begin}, {st_end, sizeof(Board)}};
    const char *pa = reinterpret_cast<const char *>(a), *pb = reinterpret_cast<const char *>(b);
    for (const auto &r : ranges) {
        if (!memcmp(pa + r[0], pb + r[0], r[1] - r[0]))
            continue;
        size_t i = r[0];
        while (pa[i] == pb[i])
            i++;
        return ::testing::AssertionFailure() << "the boards differ at " << byte_name(i);
    }
    return ::testing::AssertionSuccess();
}

// For every legal move (and the null move, when allowed): play, check the new state against the
// model, undo, and compare the whole Board with the copy taken before.
void round_trip_every_move(Board *B, Board *snapshot, const std::string &where) {
    copy_board(snapshot, B);
    const int scratch = int(top_of(B)) + 1;
    std::vector<Move> moves = legal_moves(B);
    if (!board_is_check(B))
        moves.push_back(NoMove);
    for (Move m : moves) {
        const std::string text = m == NoMove ? "null move" : text_of(B, m);
        const uint64_t key = B->st->key;
        const MoveKeys next = keys_after(B, m);
        play(B, m);
        EXPECT_TRUE(consistent(B)) << where << ": after " << text;
        if (m == NoMove) {
            EXPECT_EQ(B->st->key, key ^ zob_turn) << where;
        }
        // The searcher prefetches by these keys: they must be the ones play arrives at.
        EXPECT_EQ(hex(next.key), hex(get_key(B))) << where << ": keys_after " << text;
        EXPECT_EQ(hex(next.kpkey), hex(B->st->kpkey)) << where << ": keys_after " << text;
        undo(B);
        const ::testing::AssertionResult same = same_bytes(snapshot, B, scratch);
        if (!same) {
            ADD_FAILURE() << where << ": " << text << " then undo: " << same.message();
            copy_board(B, snapshot);
        }
    }
}

TEST(Zobrist, DocumentedValues) {
    struct Case {
        const char *name;
        uint64_t actual, expected;
    };
    const Case cases[] = {
        {"zob[White][Pawn][A1] (first draw)", zob[White][Pawn][A1], 0xB3AF069643735DF1},
        {"zob[White][Pawn][B1] (second draw)", zob[White][Pawn][B1], 0x005E63420FFB787A},
        {"zob[Black][King][H8]", zob[Black][King][H8], 0xBD22AF388C9CEABF},
        {"zob_turn", zob_turn, 0x5AB76916015F54E0},
        {"zob_castle[0]", zob_castle[0], 0x20BE580D2CBC7D8E},
        {"zob_castle[15]", zob_castle[15], 0xAAA6A9AA5766D950},
        {"zob_ep[0]", zob_ep[0], 0xFFC01CB2DA4129BA},
        {"zob_ep[63] (last draw)", zob_ep[63], 0x883E3427A565D18D},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hex(c.actual), hex(c.expected)) << c.name;
}

TEST(Zobrist, StartPositionKeys) {
    auto B = new_board();
    ASSERT_TRUE(loads(B.get(), StartFen));
    EXPECT_EQ(hex(B->st->key), hex(0xA15F20FCD5FDF903));
    EXPECT_EQ(hex(B->st->kpkey), hex(0x39AB6FB44CACCE61));
    EXPECT_EQ(hex(get_key(B.get())), hex(0x0BF98956829B2053));
    EXPECT_EQ(calc_key(B.get()), B->st->key);
    EXPECT_EQ(calc_kpkey(B.get()), B->st->kpkey);
}

TEST(Zobrist, KeysFollowThePositionNotTheRoute) {
    auto A = new_board(), B = new_board();
    ASSERT_TRUE(loads(A.get(), StartFen));
    ASSERT_TRUE(loads(B.get(), StartFen));
    ASSERT_TRUE(play_line(A.get(), "g1f3 b8c6 b1c3 g8f6"));
    ASSERT_TRUE(play_line(B.get(), "b1c3 g8f6 g1f3 b8c6"));
    EXPECT_EQ(hex(A->st->key), hex(B->st->key));
    EXPECT_EQ(hex(get_key(A.get())), hex(get_key(B.get())));

    // The same placement with the other side to move differs by exactly the turn key.
    ASSERT_TRUE(loads(A.get(), "r3k2r/8/2n5/8/8/5N2/8/R3K2R w KQkq -"));
    ASSERT_TRUE(loads(B.get(), "r3k2r/8/2n5/8/8/5N2/8/R3K2R b KQkq -"));
    EXPECT_EQ(hex(A->st->key ^ B->st->key), hex(zob_turn));
    EXPECT_EQ(A->st->kpkey, B->st->kpkey);

    // Castling rights live only in get_key.
    ASSERT_TRUE(loads(B.get(), "r3k2r/8/2n5/8/8/5N2/8/R3K2R w Kq -"));
    EXPECT_EQ(A->st->key, B->st->key);
    EXPECT_EQ(hex(get_key(A.get()) ^ get_key(B.get())), hex(zob_castle[15] ^ zob_castle[9]));

    // A double push sets the en passant square though nothing can capture, and get_key sees it.
    ASSERT_TRUE(loads(A.get(), StartFen));
    ASSERT_TRUE(play_line(A.get(), "e2e4"));
    ASSERT_TRUE(loads(B.get(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"));
    EXPECT_EQ(A->st->epsq, E3);
    EXPECT_EQ(A->st->key, B->st->key);
    EXPECT_EQ(hex(get_key(A.get()) ^ get_key(B.get())), hex(zob_ep[E3]));
}

TEST(Fen, StartPositionFields) {
    auto B = new_board();
    ASSERT_TRUE(loads(B.get(), StartFen));
    EXPECT_EQ(B->st->crights, 15);
    EXPECT_EQ(B->st->epsq, NoSquare);
    EXPECT_EQ(B->st->rule50, 0);
    EXPECT_EQ(B->king_pos[White], E1);
    EXPECT_EQ(B->king_pos[Black], E8);
    EXPECT_EQ(B->turn, White);
    EXPECT_EQ(B->st->last_move, NoMove);
    EXPECT_EQ(B->st, B->game_stack);
    EXPECT_EQ(fen_of(B.get()), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
}

TEST(Fen, RoundTrips) {
    struct Case {
        const char *fen, *written;
        int crights, epsq;
    };
    const Case cases[] = {
        {StartFen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 15, NoSquare},
        // Four fields only, no move counters.
        {EndgameFen, EndgameFen, 0, NoSquare},
        {KiwipeteFen, KiwipeteFen, 15, NoSquare},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kq - 7 30", "r3k2r/8/8/8/8/8/8/R3K2R w Kq -", 9, NoSquare},
        {"r3k2r/8/8/8/8/8/8/R3K2R b Qk -", "r3k2r/8/8/8/8/8/8/R3K2R b Qk -", 6, NoSquare},
        {"rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2",
         "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6", 15, C6},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", 15, E3},
        // Every rank written without a digit run longer than one.
        {"r1n1k1nr/1p1p1p1p/p1p1p1p1/8/8/P1P1P1P1/1P1P1P1P/R1N1K1NR w KQkq -",
         "r1n1k1nr/1p1p1p1p/p1p1p1p1/8/8/P1P1P1P1/1P1P1P1P/R1N1K1NR w KQkq -", 15, NoSquare},
        {"k7/8/8/8/8/8/8/7K b - - 99 120", "k7/8/8/8/8/8/8/7K b - -", 0, NoSquare},
    };
    auto B = new_board(), C = new_board();
    for (const Case &c : cases) {
        ASSERT_TRUE(loads(B.get(), c.fen));
        EXPECT_EQ(fen_of(B.get()), c.written) << c.fen;
        EXPECT_EQ(B->st->crights, c.crights) << c.fen;
        EXPECT_EQ(B->st->epsq, c.epsq) << c.fen;
        EXPECT_EQ(B->st->rule50, 0) << c.fen;  // the half-move clock is not read
        // Reading the written text again gives the same Board, byte for byte.
        ASSERT_TRUE(loads(C.get(), fen_of(B.get())));
        EXPECT_TRUE(same_bytes(B.get(), C.get())) << c.fen;
    }
}

TEST(Fen, SuitePositionsRoundTrip) {
    auto B = new_board(), C = new_board();
    const std::vector<std::string> fens = suite_fens();
    ASSERT_GE(fens.size(), 100u) << "the suite in " TOLVANE_DATA_DIR " is missing or short";
    for (const std::string &fen : fens) {
        ASSERT_TRUE(loads(B.get(), fen));
        std::istringstream fields(fen);
        std::string placement, side, castling, ep;
        fields >> placement >> side >> castling >> ep;
        EXPECT_EQ(fen_of(B.get()), placement + " " + side + " " + castling + " " + ep) << fen;
        ASSERT_TRUE(loads(C.get(), fen_of(B.get())));
        EXPECT_TRUE(same_bytes(B.get(), C.get())) << fen;
    }
}

TEST(Fen, PrintBoardMarksTheEnPassantSquare) {
    auto B = new_board();
    ASSERT_TRUE(loads(B.get(), "4k3/8/8/3pP3/8/8/8/4K3 w - d6"));
    ::testing::internal::CaptureStdout();
    print_board(B.get());
    fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, " . . . . k . . .\n"
                   " . . . . . . . .\n"
                   " . . . * . . . .\n"
                   " . . . p P . . .\n"
                   " . . . . . . . .\n"
                   " . . . . . . . .\n"
                   " . . . . . . . .\n"
                   " . . . . K . . .\n"
                   "\n");
}

// Every refused text must leave the board exactly as it was, history included.
TEST(Fen, RefusalsLeaveTheBoardUntouched) {
    const char *const bad[] = {
        // placement that overruns or is short
        "rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR1 w KQkq -",
        "4k3/8/8/8/8/8/8/4K3p w - -",
        "4k3/8/8/54/8/8/8/4K3 w - -",
        "4k3/8/8/8p/8/8/8/4K3 w - -",
        "4k3/8/8/p8/8/8/8/4K3 w - -",
        "rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq -",
        "4k3/8/8/8/8/8/4K3 w - -",
        "4k3/8/8/8/8/8/8/8/4K3 w - -",
        "4k3/8/8/8/8/8/8/4K3/ w - -",
        // letters that are no piece
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq -",
        "4k3/8/8/8/9/8/8/4K3 w - -",
        "4k3/8/8/8/08/8/8/4K3 w - -",
        "4k3/8/8/8/8/8/8/4K2- w - -",
        "4k3/8/8/8/8/8/8/4K3\t w - -",
        // side to move
        "4k3/8/8/8/8/8/8/4K3 x - -",
        "4k3/8/8/8/8/8/8/4K3 W - -",
        "4k3/8/8/8/8/8/8/4K3 wb - -",
        "4k3/8/8/8/8/8/8/4K3 - w -",
        // castling field out of order or with other letters
        "r3k2r/8/8/8/8/8/8/R3K2R w qK -",
        "r3k2r/8/8/8/8/8/8/R3K2R w kK -",
        "r3k2r/8/8/8/8/8/8/R3K2R w KK -",
        "r3k2r/8/8/8/8/8/8/R3K2R w QKkq -",
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkx -",
        "r3k2r/8/8/8/8/8/8/R3K2R w A -",
        "r3k2r/8/8/8/8/8/8/R3K2R w -K -",
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq- -",
        "r3k2r/8/8/8/8/8/8/R3K2R w -- -",
        // malformed en passant square
        "4k3/8/8/3pP3/8/8/8/4K3 w - e9",
        "4k3/8/8/3pP3/8/8/8/4K3 w - i6",
        "4k3/8/8/3pP3/8/8/8/4K3 w - d",
        "4k3/8/8/3pP3/8/8/8/4K3 w - 6d",
        "4k3/8/8/3pP3/8/8/8/4K3 w - D6",
        "4k3/8/8/3pP3/8/8/8/4K3 w - d6x",
        "4k3/8/8/3pP3/8/8/8/4K3 w - d0",
        // missing fields
        "",
        "   ",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR ",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w ",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq ",
        // not exactly one king per side
        "8/8/8/8/8/8/8/4K3 w - -",
        "4k3/8/8/8/8/8/8/8 b - -",
        "8/8/8/8/8/8/8/8 w - -",
        "4k3/8/8/8/8/8/8/K3K3 w - -",
        "k3k3/8/8/8/8/8/8/4K3 w - -",
        // more than 8 pawns or 16 pieces for a side
        "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - -",
        "4k3/pppppppp/p7/8/8/8/8/4K3 w - -",
        "4k3/8/8/8/7N/PPPPPPPP/8/RNBQKBNR w - -",
        "rnbqkbnr/pppppppp/n7/8/8/8/8/4K3 w - -",
        // pawns on the first or last rank
        "P3k3/8/8/8/8/8/8/4K3 w - -",
        "4k3/8/8/8/8/8/8/P3K3 w - -",
        "4k3/8/8/8/8/8/8/p3K3 w - -",
        "p3k3/8/8/8/8/8/8/4K3 b - -",
        // the side not to move is in check
        "4k3/4R3/8/8/8/8/8/4K3 w - -",
        "4k3/3P4/8/8/8/8/8/4K3 w - -",
        "4k3/8/5N2/8/8/8/8/4K3 w - -",
        "4k3/8/8/8/B7/8/8/4K3 w - -",
        "8/8/8/3kK3/8/8/8/8 w - -",
        "4k3/8/8/8/8/8/8/4K2r b - -",
        "4k3/8/8/8/8/8/5p2/4K3 b - -",
    };
    auto B = new_board(), before = new_board();
    ASSERT_TRUE(loads(B.get(), KiwipeteFen));
    ASSERT_TRUE(play_line(B.get(), "e1g1 h3g2 d5e6"));
    copy_board(before.get(), B.get());
    for (const char *fen : bad) {
        const char *error = load_fen(B.get(), fen);
        EXPECT_NE(error, nullptr) << "accepted: \"" << fen << "\"";
        const ::testing::AssertionResult same = same_bytes(B.get(), before.get());
        EXPECT_TRUE(same) << "after \"" << fen << "\"";
        if (!same)
            copy_board(B.get(), before.get());
    }
}

// Rights whose king or rook is off its home square are dropped; the position still loads.
TEST(Fen, ImplausibleCastlingRightsAreDropped) {
    struct Case {
        const char *fen, *written;
    };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"},
        {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq -", "r3k2r/8/8/8/8/8/8/R4K1R w kq -"},
        {"r3k2r/8/8/8/8/8/8/1R2K2R w KQkq -", "r3k2r/8/8/8/8/8/8/1R2K2R w Kkq -"},
        {"r3k2r/8/8/8/8/8/8/R3K1R1 w KQkq -", "r3k2r/8/8/8/8/8/8/R3K1R1 w Qkq -"},
        {"1r2k2r/8/8/8/8/8/8/R3K2R w KQkq -", "1r2k2r/8/8/8/8/8/8/R3K2R w KQk -"},
        {"r3k1r1/8/8/8/8/8/8/R3K2R w KQkq -", "r3k1r1/8/8/8/8/8/8/R3K2R w KQq -"},
        {"r2k3r/8/8/8/8/8/8/R3K2R w KQkq -", "r2k3r/8/8/8/8/8/8/R3K2R w KQ -"},
        // The piece on the corner must be a rook of the right colour.
        {"r3k2r/8/8/8/8/8/8/R3K2N w KQkq -", "r3k2r/8/8/8/8/8/8/R3K2N w Qkq -"},
        {"r3k2r/8/8/8/8/8/8/Q3K2R w KQkq -", "r3k2r/8/8/8/8/8/8/Q3K2R w Kkq -"},
        {"R3k2r/8/8/8/8/8/8/4K2R b KQkq -", "R3k2r/8/8/8/8/8/8/4K2R b Kk -"},
        {"4k3/8/8/8/8/8/8/4K3 w KQkq -", "4k3/8/8/8/8/8/8/4K3 w - -"},
    };
    auto B = new_board();
    for (const Case &c : cases) {
        ASSERT_TRUE(loads(B.get(), c.fen));
        EXPECT_EQ(fen_of(B.get()), c.written) << c.fen;
    }
}

// With White to move an en passant square must lie on the sixth rank, be empty, have an empty
// square above it and a black pawn below it (mirrored for Black); others are dropped. A plausible
// square stays even when no pawn can capture onto it.
TEST(Fen, EnPassantSquaresKeptOnlyWhenADoublePushCanHaveMadeThem) {
    struct Case {
        const char *fen;
        int epsq;
    };
    const Case cases[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", D6},
        {"4k3/8/8/3p4/8/8/8/4K3 w - d6", D6},
        {"4k3/8/8/p7/8/8/8/4K3 w - a6", A6},
        {"4k3/8/8/7p/8/8/8/4K3 w - h6", H6},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3", D3},
        {"4k3/8/8/8/7P/8/8/4K3 b - h3", H3},
        {"4k3/8/8/3pP3/8/8/8/4K3 b - d6", NoSquare},    // Black to move: needs the third rank
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d3", NoSquare},    // wrong rank
        {"4k3/8/8/3pP3/8/8/8/4K3 w - e6", NoSquare},    // no black pawn below
        {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6", NoSquare},  // the square is occupied
        {"4k3/3n4/8/3pP3/8/8/8/4K3 w - d6", NoSquare},  // the pawn's start square is occupied
        {"4k3/8/8/3PP3/8/8/8/4K3 w - d6", NoSquare},    // a white pawn below
        {"4k3/8/8/3nP3/8/8/8/4K3 w - d6", NoSquare},    // a knight below
        {"4k3/8/8/8/3Pp3/8/3N4/4K3 b - d3", NoSquare},
        {"4k3/8/8/8/3pp3/8/8/4K3 b - d3", NoSquare},
        {"4k3/8/8/8/3Pp3/8/8/4K3 w - d3", NoSquare},
        {"4k3/8/8/8/3Pp3/3N4/8/4K3 b - d3", NoSquare},
        {"4k3/8/8/8/8/8/8/4K3 w - e6", NoSquare},
    };
    auto B = new_board();
    for (const Case &c : cases) {
        ASSERT_TRUE(loads(B.get(), c.fen));
        EXPECT_EQ(B->st->epsq, c.epsq) << c.fen;
        EXPECT_TRUE(consistent(B.get())) << c.fen;
    }
}

TEST(Board, SetAndClearSquareAreInverses) {
    auto B = new_board(), before = new_board();
    ASSERT_TRUE(loads(B.get(), KiwipeteFen));
    copy_board(before.get(), B.get());
    for (int piece = Pawn; piece <= King; piece++) {
        set_square(B.get(), Black, piece, D3, true);
        EXPECT_NE(B->st->key, before->st->key);
        clear_square(B.get(), Black, piece, D3, true);
        EXPECT_TRUE(same_bytes(B.get(), before.get())) << "piece " << piece;

        // Without the state update, the state entry is not touched at all.
        set_square(B.get(), White, piece, D3, false);
        EXPECT_EQ(B->piece_on[D3], piece);
        EXPECT_EQ(memcmp(B->st, before->st, sizeof(BoardState)), 0) << "piece " << piece;
        clear_square(B.get(), White, piece, D3, false);
        EXPECT_TRUE(same_bytes(B.get(), before.get())) << "piece " << piece;
    }
}

// The consistency check against damage of each kind to a sound position: it must name the
// damage, and the cheaper check must already find what it is meant to find.
TEST(BoardProblem, NamesEachKindOfDamage) {
    // A knight pinned on d2, en passant on d6, every castling right.
    const char *const Sound = "r3k2r/8/8/3pP3/1b6/8/3N4/R3K2R w KQkq d6";
    struct Case {
        const char *fen, *what;
        void (*damage)(Board *B);
        BoardCheck level;  // the cheapest check that must find it
        const char *problem;
    };
    const Case cases[] = {
        {Sound, "a knight on its bitboard only",
         [](Board *B) { B->b[White][Knight] |= SquareBB[A3]; }, CheckFast,
         "colour set differs from its pieces"},
        {Sound, "a bishop on the knight's square",
         [](Board *B) { B->b[White][Bishop] |= SquareBB[D2]; }, CheckFast,
         "a square holds two pieces"},
        {Sound, "occupancy with an empty square", [](Board *B) { B->st->occ |= SquareBB[A3]; },
         CheckFast, "occupancy"},
        {Sound, "king_pos off the king", [](Board *B) { B->king_pos[Black] = D8; }, CheckFast,
         "king position"},
        {Sound, "the mailbox with the wrong kind", [](Board *B) { B->piece_on[D2] = Bishop; },
         CheckFast, "piece_on differs from the bitboards"},
        {Sound, "the mailbox with a piece too many", [](Board *B) { B->piece_on[A3] = Pawn; },
         CheckFast, "piece_on differs from the bitboards"},
        {Sound, "a pawn on the last rank", [](Board *B) { set_square(B, White, Pawn, B8, true); },
         CheckFast, "pawn on the first or last rank"},
        {StartFen, "a ninth pawn", [](Board *B) { set_square(B, White, Pawn, E4, true); },
         CheckFast, "more than 8 pawns or 16 pieces for a side"},
        {Sound, "no side to move", [](Board *B) { B->turn = NoColor; }, CheckFast, "side to move"},
        {Sound, "the state above the stack",
         [](Board *B) { B->st = B->game_stack + GameStackSize; }, CheckFast,
         "state pointer outside the stack"},
        {Sound, "a fifth castling bit", [](Board *B) { B->st->crights |= 16; }, CheckFast,
         "castling rights"},
        {"r3k2r/8/8/8/8/8/8/R3K3 w Qkq -", "a right without its rook",
         [](Board *B) { B->st->crights |= 1; }, CheckFast,
         "castling right without its king and rook at home"},
        {Sound, "en passant behind a pawn of the mover", [](Board *B) { B->st->epsq = E6; },
         CheckFast, "en passant square no double push can have made"},
        {Sound, "en passant off the board", [](Board *B) { B->st->epsq = NoSquare + 1; }, CheckFast,
         "en passant square no double push can have made"},
        {Sound, "rule50 older than the game", [](Board *B) { B->st->rule50 = 1; }, CheckFast,
         "rule50 counts past the loaded position"},
        {"4k3/8/8/8/8/8/4r3/4K3 w - -", "the checked side not to move",
         [](Board *B) { B->turn = Black; }, CheckFast, "the side not to move is in check"},
        {Sound, "one bit of the key", [](Board *B) { B->st->key ^= 1; }, CheckFull, "key"},
        {Sound, "one bit of the pawn and king key", [](Board *B) { B->st->kpkey ^= 1; }, CheckFull,
         "pawn and king key"},
        {Sound, "the opening psq total", [](Board *B) { B->st->psq[White].op++; }, CheckFull,
         "piece-square totals"},
        {Sound, "the pieces' psq total", [](Board *B) { B->st->piece_psq[Black] += 5; }, CheckFull,
         "piece-square total of the pieces"},
        {Sound, "a square of the bishop's attacks",
         [](Board *B) { B->st->attacks[Black][Bishop] ^= SquareBB[A5]; }, CheckFull, "attack sets"},
        {Sound, "the attacked squares", [](Board *B) { B->st->attacked = 0; }, CheckFull,
         "attacked squares"},
        {Sound, "a checker where there is none", [](Board *B) { B->st->checkers = SquareBB[B4]; },
         CheckFull, "checkers"},
        {Sound, "the pin forgotten", [](Board *B) { B->st->pinned = 0; }, CheckFull,
         "pinned pieces"},
        {Sound, "a discovered check that is none",
         [](Board *B) { B->st->dcheckers = SquareBB[E5]; }, CheckFull,
         "discovered-check candidates"},
    };
    auto B = new_board();
    for (const Case &c : cases) {
        ASSERT_TRUE(loads(B.get(), c.fen));
        ASSERT_TRUE(consistent(B.get())) << c.fen;
        c.damage(B.get());
        EXPECT_STREQ(board_problem(B.get(), c.level), c.problem) << c.what;
    }
}

TEST(AttackState, DocumentedCases) {
    enum Field { Pinned, DCheckers, Checkers, Attacked, Attacks };
    struct Case {
        const char *fen, *moves;
        Field field;
        int color, kind;  // for Attacks
        Bitboard expected;
    };
    const Bitboard start_attacked = RankBB[Rank6] | RankBB[Rank7] | bb({B8, C8, D8, E8, F8, G8});
    const Case cases[] = {
        {StartFen, "", Pinned, 0, 0, 0},
        {StartFen, "", DCheckers, 0, 0, 0},
        {StartFen, "", Checkers, 0, 0, 0},
        {StartFen, "", Attacked, 0, 0, start_attacked},
        {"k3r3/8/8/8/8/8/4N3/4K3 w - -", "", Pinned, 0, 0, bb({E2})},
        {"k3r3/8/8/8/8/4B3/4N3/4K3 w - -", "", Pinned, 0, 0, 0},
        {"k3r3/8/8/8/8/8/4n3/4K3 w - -", "", Pinned, 0, 0, 0},  // an enemy piece between
        {"k3r3/8/8/8/1b6/8/3NN3/4K3 w - -", "", Pinned, 0, 0, bb({D2, E2})},
        {"k7/8/8/q7/8/8/3N4/4K3 w - -", "", Pinned, 0, 0, bb({D2})},   // the queen pins as a bishop
        {"k3q3/8/8/8/8/8/4B3/4K3 w - -", "", Pinned, 0, 0, bb({E2})},  // and as a rook
        {"4K3/8/8/8/8/8/8/RB5k w - -", "", DCheckers, 0, 0, bb({B1})},
        {"4K3/8/8/8/8/8/8/Rb5k w - -", "", DCheckers, 0, 0, 0},  // an enemy shield uncovers nothing
        // A knight move that uncovers the rook: double check.
        {"4k3/8/8/8/4N3/8/8/4RK2 w - -", "e4d6", Checkers, 0, 0, bb({D6, E1})},
        {"4k3/8/8/8/8/8/4r3/4K3 w - -", "", Checkers, 0, 0, bb({E2})},
        // The square behind the king on the checking line is not attacked: the king blocks it.
        {"4k3/8/8/8/4r3/8/4K3/8 w - -", "", Attacked, 0, 0,
         bb({E5, E6, E7, E8, E3, E2, A4, B4, C4, D4, F4, G4, H4, D8, F8, D7, F7})},
        {"4k3/8/8/8/8/8/8/rN2K1N1 b - -", "", Attacks, White, Knight,
         KnightAttacks[B1] | KnightAttacks[G1]},
        {"4k3/8/8/8/8/8/8/rN2K1N1 b - -", "a1b1", Attacks, White, Knight, KnightAttacks[G1]},
        {"4k3/8/8/8/8/8/3q4/3QK3 w - -", "", Attacks, Black, Queen,
         bb({D1, C1, E1, C2, B2, A2, E2, F2, G2, H2, C3, B4,
             A5, D3, D4, D5, D6, D7, D8, E3, F4, G5, H6})},
        {"4k3/8/8/8/8/8/3q4/3QK3 w - -", "d1d2", Attacks, Black, Queen, 0},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "", Attacks, White, Pawn, bb({D5, F5})},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "", Attacks, Black, Pawn, bb({C4, E4})},
    };
    auto B = new_board();
    for (const Case &c : cases) {
        ASSERT_TRUE(loads(B.get(), c.fen));
        ASSERT_TRUE(play_line(B.get(), c.moves)) << c.fen;
        const BoardState *st = B->st;
        const Bitboard actual = c.field == Pinned      ? st->pinned
                                : c.field == DCheckers ? discovered_checkers(B.get())
                                : c.field == Checkers  ? st->checkers
                                : c.field == Attacked  ? attacked_squares(B.get())
                                                       : attack_maps(B.get())[c.color][c.kind];
        EXPECT_EQ(hex(actual), hex(c.expected)) << c.fen << " " << c.moves << " field " << c.field;
        EXPECT_TRUE(consistent(B.get())) << c.fen << " " << c.moves;
    }
}

TEST(MakeUndo, EveryMoveOfTheSuiteRoundTrips) {
    auto B = new_board(), snapshot = new_board();
    std::vector<std::string> fens = suite_fens();
    ASSERT_GE(fens.size(), 100u) << "the suite in " TOLVANE_DATA_DIR " is missing or short";
    fens.insert(fens.end(), std::begin(ClassicFens), std::end(ClassicFens));
    for (const std::string &fen : fens) {
        ASSERT_TRUE(loads(B.get(), fen));
        EXPECT_TRUE(consistent(B.get())) << fen;
        round_trip_every_move(B.get(), snapshot.get(), fen);
        if (HasFailure())
            return;
    }
}

// Random games from the start position: at every node each legal move round-trips, and the
// position reached by the chosen move equals a fresh load of its FEN text.
TEST(MakeUndo, RandomGamesRoundTrip) {
    auto B = new_board(), snapshot = new_board(), scratch = new_board();
    std::mt19937_64 rng(1234);
    const int games = 12, max_plies = 120;
    for (int game = 0; game < games; game++) {
        ASSERT_TRUE(loads(B.get(), StartFen));
        std::string line;
        for (int ply = 0; ply < max_plies; ply++) {
            const std::vector<Move> moves = legal_moves(B.get());
            if (moves.empty())
                break;
            round_trip_every_move(B.get(), snapshot.get(),
                                  "game " + std::to_string(game) + ":" + line);
            const Move m = moves[rng() % moves.size()];
            line += " " + text_of(B.get(), m);
            play(B.get(), m);
            EXPECT_EQ(fresh_load_difference(B.get(), scratch.get()), "")
                << "game " << game << ":" << line;
            if (HasFailure())
                return;
        }
        // Taking the whole game back returns to the loaded position.
        while (B->st != B->game_stack)
            undo(B.get());
        ASSERT_TRUE(loads(scratch.get(), StartFen));
        EXPECT_EQ(memcmp(B->b, scratch->b, sizeof(B->b)), 0);
        EXPECT_EQ(memcmp(B->piece_on, scratch->piece_on, sizeof(B->piece_on)), 0);
        EXPECT_EQ(memcmp(B->st, scratch->st, sizeof(BoardState)), 0);
    }
}

TEST(MakeUndo, PawnMovesSetEnPassantAndRule50) {
    auto B = new_board();
    ASSERT_TRUE(loads(B.get(), StartFen));
    ASSERT_TRUE(play_line(B.get(), "g1f3"));
    EXPECT_EQ(B->st->rule50, 1);
    ASSERT_TRUE(play_line(B.get(), "e7e5"));
    EXPECT_EQ(B->st->epsq, E6);
    EXPECT_EQ(B->st->rule50, 0);
    ASSERT_TRUE(play_line(B.get(), "e2e4"));
    EXPECT_EQ(B->st->epsq, E3);
    EXPECT_EQ(B->st->rule50, 0);
    ASSERT_TRUE(play_line(B.get(), "g8f6"));
    EXPECT_EQ(B->st->epsq, NoSquare);
    EXPECT_EQ(B->st->rule50, 1);
    ASSERT_TRUE(play_line(B.get(), "f3e5"));  // a capture resets the counter too
    EXPECT_EQ(B->st->rule50, 0);
    EXPECT_EQ(B->st->capture, Pawn);
    EXPECT_EQ(B->st->piece, Knight);
    ASSERT_TRUE(play_line(B.get(), "d7d6"));
    EXPECT_EQ(B->st->epsq, NoSquare);  // a single push sets no square
}

TEST(MakeUndo, CastlingMovesTheRookAndClearsRights) {
    struct Case {
        const char *fen, *moves;
        int crights;
        Bitboard rooks;  // of the side that castled or moved
        int color;
    };
    const char *const Corners = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -";
    const Case cases[] = {
        {Corners, "e1g1", 12, bb({A1, F1}), White},
        {Corners, "e1c1", 12, bb({D1, H1}), White},
        {Corners, "e1g1 e8c8", 0, bb({D8, H8}), Black},
        {Corners, "e1f1", 12, bb({A1, H1}), White},
        {Corners, "a1b1", 13, bb({B1, H1}), White},
        {Corners, "h1g1", 14, bb({A1, G1}), White},
        // Rights once lost stay lost when the rook comes back.
        {Corners, "a1b1 a8b8 b1a1 b8a8", 5, bb({A8, H8}), Black},
        // Captures on the corners clear the victim's right.
        {"r3k2r/8/8/8/8/8/6b1/R3K2R b KQkq -", "g2h1", 14, bb({A1}), White},
        {"r3k2r/1B6/8/8/8/8/8/R3K2R w KQkq -", "b7a8", 7, bb({H8}), Black},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "a1a8", 4 | 1, bb({H8}), Black},
    };
    auto B = new_board();
    for (const Case &c : cases) {
        ASSERT_TRUE(loads(B.get(), c.fen));
        ASSERT_TRUE(play_line(B.get(), c.moves)) << c.fen;
        EXPECT_EQ(B->st->crights, c.crights) << c.fen << " " << c.moves;
        EXPECT_EQ(hex(B->b[c.color][Rook]), hex(c.rooks)) << c.fen << " " << c.moves;
        EXPECT_TRUE(consistent(B.get())) << c.fen << " " << c.moves;
    }
    ASSERT_TRUE(loads(B.get(), Corners));
    ASSERT_TRUE(play_line(B.get(), "e1g1"));
    EXPECT_EQ(B->king_pos[White], G1);
    EXPECT_EQ(B->piece_on[F1], Rook);
    EXPECT_EQ(B->piece_on[H1], NoPiece);
    undo(B.get());
    EXPECT_EQ(B->king_pos[White], E1);
    EXPECT_EQ(B->piece_on[H1], Rook);
    EXPECT_EQ(B->piece_on[F1], NoPiece);
}

TEST(MakeUndo, EnPassantAndPromotionCaptures) {
    auto B = new_board(), before = new_board();
    ASSERT_TRUE(loads(B.get(), "4k3/8/8/3pP3/8/8/8/4K3 w - d6"));
    copy_board(before.get(), B.get());
    ASSERT_TRUE(play_line(B.get(), "e5d6"));
    EXPECT_TRUE(move_ep(B->st->last_move));
    EXPECT_EQ(B->piece_on[D6], Pawn);
    EXPECT_EQ(color_on(B.get(), D6), White);
    EXPECT_EQ(B->piece_on[D5], NoPiece);
    EXPECT_EQ(B->piece_on[E5], NoPiece);
    EXPECT_EQ(B->st->capture, NoPiece);  // the target square was empty
    EXPECT_EQ(B->b[Black][Pawn], 0u);
    undo(B.get());
    EXPECT_TRUE(same_bytes(before.get(), B.get(), 1));

    ASSERT_TRUE(loads(B.get(), "1n2k3/P7/8/8/8/8/8/4K3 w - -"));
    copy_board(before.get(), B.get());
    ASSERT_TRUE(play_line(B.get(), "a7b8q"));
    EXPECT_EQ(B->piece_on[B8], Queen);
    EXPECT_EQ(color_on(B.get(), B8), White);
    EXPECT_EQ(B->piece_on[A7], NoPiece);
    EXPECT_EQ(B->st->capture, Knight);
    EXPECT_EQ(B->st->piece, Pawn);
    EXPECT_EQ(B->b[White][Pawn], 0u);
    EXPECT_EQ(B->b[Black][Knight], 0u);
    undo(B.get());
    EXPECT_TRUE(same_bytes(before.get(), B.get(), 1));
    EXPECT_EQ(B->piece_on[A7], Pawn);
    EXPECT_EQ(B->piece_on[B8], Knight);
}

TEST(MakeUndo, NullMove) {
    auto B = new_board(), before = new_board();
    ASSERT_TRUE(loads(B.get(), StartFen));
    ASSERT_TRUE(play_line(B.get(), "g1f3 g8f6 e2e4"));
    copy_board(before.get(), B.get());
    const uint64_t key = B->st->key, kpkey = B->st->kpkey;
    const int scratch = int(top_of(B.get())) + 1;
    play(B.get(), NoMove);
    EXPECT_EQ(B->turn, White);
    EXPECT_EQ(hex(B->st->key ^ key), hex(zob_turn));
    EXPECT_EQ(B->st->kpkey, kpkey);
    EXPECT_EQ(B->st->epsq, NoSquare);
    EXPECT_EQ(B->st->rule50, 1);
    EXPECT_EQ(B->st->last_move, NoMove);
    EXPECT_TRUE(consistent(B.get()));
    undo(B.get());
    EXPECT_TRUE(same_bytes(before.get(), B.get(), scratch));
}

TEST(Draw, RepetitionNeedsTheWholeCycle) {
    auto B = new_board();
    ASSERT_TRUE(loads(B.get(), StartFen));
    ASSERT_TRUE(play_line(B.get(), "g1f3 g8f6 f3g1"));
    EXPECT_FALSE(board_is_draw(B.get()));
    ASSERT_TRUE(play_line(B.get(), "f6g8"));
    EXPECT_TRUE(board_is_draw(B.get()));

    // Castling rights are not part of the repeated key: losing them still repeats.
    ASSERT_TRUE(loads(B.get(), "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq -"));
    ASSERT_TRUE(play_line(B.get(), "a1b1 a8b8 b1a1"));
    EXPECT_FALSE(board_is_draw(B.get()));
    ASSERT_TRUE(play_line(B.get(), "b8a8"));
    EXPECT_TRUE(board_is_draw(B.get()));

    // A pawn move in between cuts the history: the walk back stops at it.
    ASSERT_TRUE(loads(B.get(), StartFen));
    ASSERT_TRUE(play_line(B.get(), "g1f3 g8f6 f3g1 f6g8 e2e3 b8c6 g1f3 c6b8"));
    EXPECT_FALSE(board_is_draw(B.get()));
}

// A hundred plies without capture or pawn move, none repeating: a draw at the hundredth only.
TEST(Draw, FiftyMoveRule) {
    auto B = new_board();
    ASSERT_TRUE(loads(B.get(), "r3k1n1/8/8/3p4/3P4/8/8/R1N1K3 w - -"));
    std::set<uint64_t> seen = {B->st->key};
    std::mt19937_64 rng(77);
    for (int ply = 1; ply <= 100; ply++) {
        std::vector<Move> quiet;
        for (Move m : legal_moves(B.get())) {
            if (B->piece_on[move_fsq(m)] == Pawn || is_tactical(B.get(), m))
                continue;
            play(B.get(), m);
            const bool fresh = !seen.count(B->st->key) && !legal_moves(B.get()).empty();
            undo(B.get());
            if (fresh)
                quiet.push_back(m);
        }
        ASSERT_FALSE(quiet.empty()) << fen_of(B.get());
        play(B.get(), quiet[rng() % quiet.size()]);
        seen.insert(B->st->key);
        ASSERT_EQ(B->st->rule50, ply);
        EXPECT_EQ(board_is_draw(B.get()), ply == 100) << "ply " << ply << " " << fen_of(B.get());
    }
}

// FEN text of a placement given square by square, ' ' for an empty square.
std::string placement_fen(const std::string &cells, const char *rest) {
    return ::placement_fen(cells) + " " + rest;
}

// Without pawns, a piece_psq total of 340 is a draw and anything above is not. Two kings and a
// minor piece cannot total 341 (king entries are multiples of 10, knight entries of 5, bishop
// entries even), so the test takes the smallest total above 340 that a position reaches. The
// positions are found from the table, so they stay right if a value moves.
TEST(Draw, PawnlessMaterialThreshold) {
    auto B = new_board();
    for (int target = 340; target <= 350; target++) {
        std::string cells, fen;
        for (int piece : {Knight, Bishop})
            for (int wk = 0; wk < 64 && fen.empty(); wk++)
                for (int bk = 0; bk < 64 && fen.empty(); bk++)
                    for (int sq = 0; sq < 64 && fen.empty(); sq++) {
                        if (wk == bk || wk == sq || bk == sq ||
                            get_psqtab(White, Opening, King, wk) +
                                    get_psqtab(Black, Opening, King, bk) +
                                    get_psqtab(White, Opening, piece, sq) !=
                                target)
                            continue;
                        cells.assign(64, ' ');
                        cells[size_t(wk)] = 'K', cells[size_t(bk)] = 'k';
                        cells[size_t(sq)] = PieceLabel[White][piece];
                        if (!load_fen(B.get(), placement_fen(cells, "w - -").c_str()))
                            fen = placement_fen(cells, "w - -");
                    }
        if (fen.empty()) {
            ASSERT_NE(target, 340) << "no position sums to 340";
            continue;
        }
        ASSERT_TRUE(loads(B.get(), fen));
        ASSERT_EQ(B->st->piece_psq[White] + B->st->piece_psq[Black], target) << fen;
        EXPECT_EQ(board_is_draw(B.get()), target == 340) << fen;

        // A single pawn of either colour switches the material test off.
        for (char pawn : {'P', 'p'})
            for (int sq = A2; sq <= H7; sq++) {
                if (cells[size_t(sq)] != ' ')
                    continue;
                std::string with_pawn = cells;
                with_pawn[size_t(sq)] = pawn;
                const std::string pawn_fen = placement_fen(with_pawn, "w - -");
                if (load_fen(B.get(), pawn_fen.c_str()))
                    continue;
                EXPECT_FALSE(board_is_draw(B.get())) << pawn_fen;
                break;
            }
        if (target > 340)
            break;
    }
    ASSERT_TRUE(loads(B.get(), "8/8/8/4k3/8/8/8/4K3 w - -"));
    EXPECT_TRUE(board_is_draw(B.get()));
    ASSERT_TRUE(loads(B.get(), "8/8/8/4k3/8/8/8/R3K3 w - -"));
    EXPECT_FALSE(board_is_draw(B.get()));
}

TEST(See, DocumentedExchanges) {
    struct Case {
        const char *fen, *move;
        bool shortcut;  // see_move, else full_see
        int expected;
    };
    const Case cases[] = {
        // A pawn takes an undefended knight: the shortcut answers without the exchange.
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - -", "e4d5", true, 255},
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - -", "e4d5", false, 340},
        // Rook or queen takes a pawn defended by a pawn.
        {"4k3/8/2p5/3p4/8/8/8/3RK3 w - -", "d1d5", false, -465},
        {"4k3/8/2p5/3p4/8/8/8/3RK3 w - -", "d1d5", true, -465},
        {"4k3/8/2p5/3p4/8/8/8/3QK3 w - -", "d1d5", false, -1015},
        {"4k3/8/8/3p4/8/8/8/3QK3 w - -", "d1d5", false, 85},
        // The rook behind the first joins once the first has captured.
        {"3rk3/8/8/3n4/8/8/3R4/3RK3 w - -", "d2d5", false, 340},
        {"3rk3/8/8/3n4/8/8/8/3RK3 w - -", "d1d5", false, -210},
        {"3rk3/8/2p5/3n4/8/8/3R4/3RK3 w - -", "d2d5", false, -210},
        // A rook behind a later capturer joins when that one has gone.
        {"3rk3/3r4/8/3p4/5N2/2N5/8/4K3 w - -", "c3d5", false, -45},
        {"3rk3/3r4/8/3p4/5N2/2N5/8/4K3 w - -", "c3d5", true, -45},
        {"3rk3/8/8/3p4/5N2/2N5/8/4K3 w - -", "c3d5", false, 85},
        // A bishop behind a queen on the diagonal.
        {"4k3/8/5p2/4p3/3Q4/8/1B6/4K3 w - -", "d4e5", false, -930},
        {"4k3/6b1/8/4p3/3Q4/8/1B6/4K3 w - -", "d4e5", false, -675},
        // A pawn reaching the last rank counts as a queen.
        {"7k/4P3/8/8/8/8/8/4K3 w - -", "e7e8q", false, 1015},
        {"r6k/4P3/8/8/8/8/8/4K3 w - -", "e7e8q", false, -85},
        {"r6k/4P3/8/8/8/8/8/4K3 w - -", "e7e8q", true, 930},
        {"1n2k3/P7/8/8/8/8/8/4K3 w - -", "a7b8q", false, 1355},
        {"1n2k3/P7/8/8/8/8/8/4K3 w - -", "a7b8q", true, 930},
        {"1n2k3/P7/8/8/8/8/8/4K3 w - -", "a7b8n", true, 170},
        // En passant: the captured pawn's square is empty for the sliders behind it.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", false, 85},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", true, 85},
        {"3rk3/8/8/3pP3/8/8/8/3RK3 w - d6", "e5d6", false, 85},
        {"3rk3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", false, 0},
        // A king never completes a capture onto a square the other side still attacks.
        {"4k3/4n3/8/8/8/8/4R3/4R1K1 w - -", "e2e7", false, 340},
        {"4k3/4n3/8/8/8/8/4R3/6K1 w - -", "e2e7", false, -210},
        // A king capture is always answered by the shortcut, even this illegal one; the
        // exchange sees the defender.
        {"4k3/8/8/8/8/2b5/3p4/4K3 w - -", "e1d2", true, 85},
        {"4k3/8/8/8/8/2b5/3p4/4K3 w - -", "e1d2", false, -16915},
        // Equal values take the exchange, not the shortcut.
        {"4k3/8/8/3b4/8/2N5/8/4K3 w - -", "c3d5", true, 340},
        {"4k3/8/8/3b4/8/2N5/8/4K3 w - -", "c3d5", false, 340},
        {"4k3/8/4p3/3b4/8/2N5/8/4K3 w - -", "c3d5", true, 0},
        // Quiet moves.
        {"4k3/8/8/3p4/8/8/1N6/4K3 w - -", "b2c4", false, -340},
        {"4k3/8/8/3p4/8/8/1N6/4K3 w - -", "b2a4", false, 0},
        {"4k3/8/8/3p4/8/8/1N6/4K3 w - -", "b2c4", true, -340},
        // Black's point of view.
        {"4k3/8/8/3p4/4P3/8/8/4K3 b - -", "d5e4", false, 85},
        {"4k3/8/8/3p4/4P3/5P2/8/4K3 b - -", "d5e4", false, 0},
    };
    auto B = new_board();
    for (const Case &c : cases) {
        ASSERT_TRUE(loads(B.get(), c.fen));
        const Move m = string_to_move(B.get(), c.move);
        ASSERT_EQ(color_on(B.get(), move_fsq(m)), B->turn) << c.fen << " " << c.move;
        const int value =
            c.shortcut ? see_move(B.get(), m) : full_see(B.get(), move_fsq(m), move_tsq(m));
        EXPECT_EQ(value, c.expected)
            << c.fen << " " << c.move << (c.shortcut ? " see_move" : " full_see");
    }
}

}  // namespace
