// movesort: one node's move list handed out best first (table move, captures by exchange or
// MVV/LVA, killers, history), the history table and the per-ply search record.
#pragma once

#include <cstring>

#include "board.h"
#include "defs.h"
#include "movegen.h"

struct SearchThread;
// Quiet moves' scores by the mover's colour, the mover and its target, kept within -2000..2000.
using History = int[2][6][64];

struct SearchInfo {
    Move best, m, tt_move;
    int reduction;
    Move killer[2];
    // A helper thread of the search sets both for every record of its stack: its own history
    // and itself (search.h). The main thread's records, and a test's, leave them none, which
    // stands for the global history and the main thread.
    History *history;
    SearchThread *thread;
    // The line from this node as the search found it, written at nodes of the principal
    // variation only: the move that raised alpha, then its child's line.
    int pv_len;
    Move pv[MAX_PLY];
};

// Eight bytes, so that the selection moves an entry as one register. Exchange values lie within
// a king's value plus a promoting queen capture, far inside 16 bits.
struct alignas(8) MoveSortEntry {
    Move m;
    int16_t see;  // -INF until computed
    int score;    // ordering score
};
static_assert(sizeof(MoveSortEntry) == 8, "a sort entry is moved as one 64-bit word");

struct MoveSort {
    MoveSortEntry ms[MaxMoves];
    int idx, count;
};

// The main thread's history.
extern History history;

// The history that a node orders its quiet moves by.
inline History &history_of(const SearchInfo *si) { return si->history ? *si->history : history; }

// The list of the given kind (movegen), scored for the search.
void sort_init(const Board *B, GenType kind, MoveSort *msl, const SearchInfo *si);

// Swap selection: a node that cuts off early never sorts the rest. Among equal scores the order
// is whatever the swaps leave, which is part of the engine's behaviour.
inline MoveSortEntry *next_move(MoveSort *msl) {
    if (msl->idx == msl->count)
        return nullptr;
    // The running best stays in registers and every slot is written back, taken or not, with a
    // mask instead of a branch: a list meets a new maximum on about one entry in four, too often
    // for the branch to be predicted. The best score is the running maximum of the scores.
    MoveSortEntry *first = &msl->ms[msl->idx];
    uint64_t best;
    memcpy(&best, first, sizeof(best));
    int best_score = first->score;
    const int count = msl->count;
    for (int j = msl->idx + 1; j < count; j++) {
        uint64_t e;
        memcpy(&e, &msl->ms[j], sizeof(e));
        const int score = msl->ms[j].score;
        const uint64_t take = 0 - uint64_t(score > best_score);
        const uint64_t diff = (e ^ best) & take;
        e ^= diff;
        memcpy(&msl->ms[j], &e, sizeof(e));
        best ^= diff;
        best_score = score > best_score ? score : best_score;
    }
    memcpy(first, &best, sizeof(best));
    msl->idx++;
    return first;
}

// The exchange value of a handed-out entry, worked out the first time the search asks: many moves
// are pruned, reduced or kept on cheaper facts and never need it.
inline int entry_see(const Board *B, MoveSortEntry *e) {
    if (e->see == -INF)
        e->see = int16_t(see_move(B, e->m));
    return e->see;
}

int get_history(const History &h, const Board *B, Move m);
void history_update(History &h, const Board *B, Move m, int bonus);
void update_killers(SearchInfo *si, Move m);
