// psq: material values and the piece-square table (material included), filled once by formula.
// The running sums over a position are kept by board; the evaluation reads them.
#pragma once

#include "defs.h"

struct Board;

extern bool PSQInitialized;
extern const int Material[2][7];
extern int PsqTable[2][6][64];

void init_psq();

// White's square is the one mirrored: a white king on e1 and a black king on e8 read one entry.
inline int get_psqtab(int color, int phase, int piece, int sq) {
    assert(PSQInitialized && color_ok(color) && phase_ok(phase) && piece_ok(piece) &&
           square_ok(sq));
    return PsqTable[phase][piece][color == White ? sq ^ 56 : sq];
}

int calc_psq(const Board *B, int color, int phase);
bool psq_ok(const Board *B);
