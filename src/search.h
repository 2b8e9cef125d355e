// search: the alpha-beta and quiescence searches, iterative deepening with its reports, and node
// counting with the limits. Every 512th node also calls a poll that the command loop registers;
// the line reader is in input, the command handlers in uci.
#pragma once

#include <cstdint>

#include "board.h"
#include "defs.h"
#include "movesort.h"

struct SearchControl {
    uint64_t node_count;
    uint64_t max_nodes;    // 0: none
    int64_t start_time;    // milliseconds on the monotonic clock
    int64_t time_allowed;  // milliseconds; 0: none, negative: already spent
    bool abort_search;
    bool root_done;  // the root itself ended the search (single move or mate found)
    bool limited;    // a depth, node or time limit ends the search by itself
};

extern SearchControl SC;

int64_t now_ms();

// What the search calls every 512th node once its limits leave it running. It may run commands,
// and of what the search reads it may change two things: the abort flag, and `verbose` (a
// "setoption name Verbose" acts at once). The position, the table and the limits stay as they are.
using SearchPoll = void (*)();
void set_search_poll(SearchPoll poll);
// The time limit of the running search has been reached.
bool out_of_time();
void check_limits();

inline void count_node(SearchInfo *si) {
    si->best = si->m = si->tt_move = NoMove;
    si->reduction = 0;
    if (++SC.node_count & 511)
        return;
    check_limits();
}

int search(Board *B, int alpha, int beta, int depth, int ply, bool is_pv, SearchInfo *si);
int qsearch(Board *B, int alpha, int beta, int depth, int ply, bool is_pv, SearchInfo *si);
Move id_loop(Board *B, int64_t time_ms, uint64_t max_nodes, int depth);
