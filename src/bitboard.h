// bitboard: the constant square-set tables and the per-node bit operations (scan, count, shift).
// Sliding attacks come from magic; piece placement and attack state live in board.
#pragma once

#include <cstdlib>

#include "defs.h"
#include "magic.h"

extern bool BitboardInitialized;

extern Bitboard SquareBB[64], FileBB[8], RankBB[8], AdjacentFilesBB[8], ThreeFilesBB[8];
extern Bitboard PromotionRankBB[2], StartRankBB[2], InFrontBB[2][8];
extern Bitboard SquaresInFront[2][64], PawnSpan[2][64], PassedPawnMask[2][64];
// Distances in king steps, 0 to 7: a byte each keeps the table in few cache lines.
extern uint8_t KingDistance[64][64];
extern Bitboard KingAttacks[64], KnightAttacks[64], PawnAttacks[2][64];
extern Bitboard BPseudoAttacks[64], RPseudoAttacks[64];
// The squares a king on sq may step to or cross when it castles, and for each kind of piece the
// squares from which it attacks one of them on an empty board: a piece outside its reach attacks
// none of them whatever the occupancy.
extern Bitboard KingArea[64], KnightReach[64], BishopReach[64], RookReach[64];
extern Bitboard KingFrontSquares[2][64], KingRingPawnAttacks[2][64];
extern Bitboard Between[64][64], Direction[64][64];
extern int DeBruijnIndex[64];

constexpr Bitboard DeBruijn = 0x0218A392CD3D5DBF;

// The four ranks nearer the enemy for each colour: a pawn there is on the attack.
constexpr Bitboard EnemyHalfBB[2] = {0xFFFFFFFF00000000, 0x00000000FFFFFFFF};

void init_bitboards();

// The portable forms: the De Bruijn scan and the clear-lowest-bit count. The fast forms below use
// the compiler's built-ins where it has them and must give the same answers (tested).
inline int first_bit_portable(Bitboard b) {
    return DeBruijnIndex[((b & (~b + 1)) * DeBruijn) >> 58];
}

inline int count_bit_portable(Bitboard b) {
    int count = 0;
    while (b) {
        b &= b - 1;
        count++;
    }
    return count;
}

// Without a population-count instruction the built-in becomes a library call; the parallel bit
// count below is faster than that.
inline int count_bit_swar(Bitboard b) {
    b -= (b >> 1) & 0x5555555555555555;
    b = (b & 0x3333333333333333) + ((b >> 2) & 0x3333333333333333);
    b = (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return int((b * 0x0101010101010101) >> 56);
}

// The lowest square of a set that must not be empty: the built-in is undefined for zero.
// clang-format off
#if defined(__GNUC__)
inline int first_bit(Bitboard b) { assert(b); return __builtin_ctzll(b); }
#else
inline int first_bit(Bitboard b) { assert(b); return first_bit_portable(b); }
#endif
// clang-format on

#if defined(__GNUC__) && defined(__POPCNT__)
inline int count_bit(Bitboard b) { return __builtin_popcountll(b); }
#else
inline int count_bit(Bitboard b) { return count_bit_swar(b); }
#endif

// Exact only up to 15 set bits, which is all a piece's mobility can reach.
inline int count_bit_max15(Bitboard b) {
    assert(count_bit(b) <= 15);
    b -= (b >> 1) & 0x5555555555555555;
    b = ((b >> 2) & 0x3333333333333333) + (b & 0x3333333333333333);
    return int((b * 0x1111111111111111) >> 60);
}

inline int pop_bit(Bitboard *b) {
    assert(*b);
    int sq = first_bit(*b);
    *b &= *b - 1;
    return sq;
}

inline void set_bit(Bitboard *b, int i) {
    assert(BitboardInitialized && square_ok(i));
    *b |= SquareBB[i];
}

inline void clear_bit(Bitboard *b, int i) {
    assert(BitboardInitialized && square_ok(i));
    *b &= ~SquareBB[i];
}

inline bool test_bit(Bitboard b, int i) {
    assert(BitboardInitialized && square_ok(i));
    return b & SquareBB[i];
}

inline Bitboard shift_bit(Bitboard b, int i) {
    assert(abs(i) < 64);
    return i > 0 ? b << i : b >> -i;
}

inline Bitboard file_bb(int sq) {
    assert(BitboardInitialized && square_ok(sq));
    return FileBB[file(sq)];
}

inline Bitboard adjacent_files_bb(int sq) {
    assert(BitboardInitialized && square_ok(sq));
    return AdjacentFilesBB[file(sq)];
}

inline int pawn_push(int color, int sq) {
    assert(color_ok(color) && rank(sq) >= Rank2 && rank(sq) <= Rank7);
    return color ? sq - 8 : sq + 8;
}

// Where the pawn stands that a pawn of `color` takes en passant by moving to sq: the square the
// double step crossed is sq, and the pawn that made it one step beyond, seen from `color`.
inline int ep_victim(int color, int sq) { return pawn_push(opp_color(color), sq); }

inline int king_dist(int s1, int s2) {
    assert(BitboardInitialized && square_ok(s1) && square_ok(s2));
    return int(KingDistance[s1][s2]);
}

inline Bitboard piece_attack(int piece, int sq, Bitboard occ) {
    assert(BitboardInitialized && MagicInitialized);
    assert(Knight <= piece && piece <= King && square_ok(sq));
    switch (piece) {
    case Knight:
        return KnightAttacks[sq];
    case Bishop:
        return bishop_attack(sq, occ);
    case Rook:
        return rook_attack(sq, occ);
    case Queen:
        return bishop_attack(sq, occ) | rook_attack(sq, occ);
    default:
        return KingAttacks[sq];
    }
}
