// defs: the engine's common vocabulary (colours, pieces, squares, phases, score bounds) and the
// small checked helpers every area uses. Header only; nothing here has state.
#pragma once

#include <cassert>
#include <cstdint>

// One place for the printf conversion of 64-bit counters: every build prints the same texts.
#include <cinttypes>
#define FMT_U64 "%" PRIu64

enum { White, Black, NoColor };
enum { Pawn, Knight, Bishop, Rook, Queen, King, NoPiece };
// A type of its own, so that a colour passed where a phase is asked for fails to compile.
enum Phase { Opening, Endgame };
enum { Rank1, Rank2, Rank3, Rank4, Rank5, Rank6, Rank7, Rank8 };
enum { FileA, FileB, FileC, FileD, FileE, FileF, FileG, FileH };

// clang-format off
enum {
    A1, B1, C1, D1, E1, F1, G1, H1,
    A2, B2, C2, D2, E2, F2, G2, H2,
    A3, B3, C3, D3, E3, F3, G3, H3,
    A4, B4, C4, D4, E4, F4, G4, H4,
    A5, B5, C5, D5, E5, F5, G5, H5,
    A6, B6, C6, D6, E6, F6, G6, H6,
    A7, B7, C7, D7, E7, F7, G7, H7,
    A8, B8, C8, D8, E8, F8, G8, H8,
    NoSquare
};
// clang-format on

constexpr int INF = 32767;
constexpr int MATE = 30000;
constexpr int MAX_PLY = 128;
// Where the mate scores begin: a side mated at ply p scores p - MATE, and no search goes deeper
// than MAX_PLY, so a score at or beyond +-MATE_IN_MAX_PLY is a mate and every other one is not.
constexpr int MATE_IN_MAX_PLY = MATE - MAX_PLY;

typedef uint64_t Bitboard;

struct Eval {
    int op, eg;
};

inline bool color_ok(int color) { return unsigned(color) <= Black; }
inline bool piece_ok(int piece) { return unsigned(piece) <= King; }
inline bool square_ok(int sq) { return unsigned(sq) <= H8; }
inline bool rank_file_ok(int r, int f) { return unsigned(r) <= Rank8 && unsigned(f) <= FileH; }
inline bool phase_ok(int phase) { return unsigned(phase) <= Endgame; }

// One line each: the check and the answer side by side.
// clang-format off
inline int square(int r, int f) { assert(rank_file_ok(r, f)); return 8 * r + f; }
inline int rank(int sq) { assert(square_ok(sq)); return sq / 8; }
inline int file(int sq) { assert(square_ok(sq)); return sq % 8; }
inline int opp_color(int color) { assert(color_ok(color)); return color ^ 1; }
// clang-format on
inline bool is_slider(int piece) {
    assert(piece_ok(piece));
    return Bishop <= piece && piece <= Queen;
}

inline bool is_mate_score(int score) {
    assert(score <= 0x7fff && score >= -0x7fff);  // abs(score) <= 0x7fff
    return score >= MATE_IN_MAX_PLY || score <= -MATE_IN_MAX_PLY;
}

// Move record, 16 bits from the least significant:
//   bits 0-5 fsq | bits 6-11 tsq | bits 12-14 promotion (NoPiece when none) | bit 15 en passant
// NoMove is all zero (promotion field 0, not NoPiece); it also stands for the null move.
typedef uint16_t Move;
constexpr Move NoMove = 0;

inline int move_fsq(Move m) { return m & 63; }
inline int move_tsq(Move m) { return (m >> 6) & 63; }
inline int move_prom(Move m) { return (m >> 12) & 7; }
inline bool move_ep(Move m) { return m >> 15; }
inline bool move_equal(Move m1, Move m2) { return m1 == m2; }
inline Move pack_move(int fsq, int tsq, int prom = NoPiece, int ep = 0) {
    assert(square_ok(fsq) && square_ok(tsq));
    // The fields do not overlap, so adding them is or-ing them; the sum lets the compiler fold
    // a move's constant parts and its square arithmetic into a few additions.
    return Move(fsq + (tsq << 6) + (prom << 12) + (ep << 15));
}
