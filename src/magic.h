// magic: rook and bishop attacks for any occupancy by magic multiplication, from fixed multipliers
// and shifts. The empty-board tables built from these blocks live in bitboard.
#pragma once

#include "defs.h"

extern bool MagicInitialized;

extern const Bitboard RookMagic[64], BishopMagic[64];
extern const int RookShift[64], BishopShift[64];
extern Bitboard RookMask[64], BishopMask[64];
extern Bitboard *RookAttackTable[64], *BishopAttackTable[64];

void init_magics();

inline Bitboard bishop_attack(int sq, Bitboard occ) {
    assert(MagicInitialized && square_ok(sq));
    return BishopAttackTable[sq][((occ & BishopMask[sq]) * BishopMagic[sq]) >> BishopShift[sq]];
}

inline Bitboard rook_attack(int sq, Bitboard occ) {
    assert(MagicInitialized && square_ok(sq));
    return RookAttackTable[sq][((occ & RookMask[sq]) * RookMagic[sq]) >> RookShift[sq]];
}
