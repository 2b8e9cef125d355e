// psq: material values and the piece-square table (material included), filled once by formula.
// The running sums over a position are kept by board; the evaluation reads them.
#pragma once

#include "defs.h"

extern bool PSQInitialized;
// Piece values by kind, opening and endgame side by side: no phase index to mix up with a colour.
extern const Eval Material[7];
// Both phases' entries of one colour's piece on one square, side by side: make and unmake update
// a side's totals with one lookup per square. White's square is the one mirrored: a white king
// on e1 and a black king on e8 read one entry.
extern Eval PsqPair[2][6][64];

void init_psq();

inline Eval psq_pair(int color, int piece, int sq) {
    assert(PSQInitialized && color_ok(color) && piece_ok(piece) && square_ok(sq));
    return PsqPair[color][piece][sq];
}

inline int get_psqtab(int color, Phase phase, int piece, int sq) {
    assert(phase_ok(phase));
    const Eval v = psq_pair(color, piece, sq);
    return phase == Opening ? v.op : v.eg;
}
