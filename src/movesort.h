// movesort: one node's move list handed out best first (table move, captures by exchange or
// MVV/LVA, killers, history), the history table and the per-ply search record.
#pragma once

#include "board.h"
#include "defs.h"
#include "movegen.h"

enum { GenAll = 0, GenCapturesChecks = 1, GenCaptures = 2 };

struct SearchInfo {
    Move best, m, tt_move;
    int reduction;
    Move killer[2];
};

struct MoveSortEntry {
    Move m;
    int see;    // -INF until computed
    int score;  // ordering score
};

struct MoveSort {
    MoveSortEntry ms[MaxMoves];
    int idx, count;
};

extern int history[2][6][64];

void sort_init(const Board *B, int mode, MoveSort *msl, const SearchInfo *si);

// Swap selection: a node that cuts off early never sorts the rest. Among equal scores the order
// is whatever the swaps leave, which is part of the engine's behaviour.
inline MoveSortEntry *next_move(MoveSort *msl) {
    if (msl->idx == msl->count)
        return nullptr;
    MoveSortEntry *first = &msl->ms[msl->idx];
    for (int j = msl->idx + 1; j < msl->count; j++)
        if (msl->ms[j].score > first->score) {
            const MoveSortEntry tmp = *first;
            *first = msl->ms[j];
            msl->ms[j] = tmp;
        }
    msl->idx++;
    return first;
}

int get_history(const Board *B, Move m);
void history_update(const Board *B, Move m, int bonus);
void update_killers(SearchInfo *si, Move m);
