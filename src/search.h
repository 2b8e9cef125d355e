// search: the alpha-beta and quiescence searches, iterative deepening with its reports, and node
// counting with the limits. Every 512th node also calls a poll that the command loop registers;
// the line reader is in input, the command handlers in uci.
#pragma once

#include <cstdint>

#include "board.h"
#include "defs.h"
#include "movesort.h"

// What one search may do beside its depth, node and time limits.
struct SearchLimits {
    int64_t time_ms = 0;  // 0: none, negative: already spent
    uint64_t nodes = 0;   // 0: none
    int depth = 0;        // 0: none
    int mate = 0;         // moves: the search ends once it has found a mate this near; 0: none
    int lines = 1;        // the best lines to report, each with the ones above it left out
    // The root moves to search (searchmoves); none: every legal move.
    const Move *moves = nullptr;
    int move_count = 0;
};

struct SearchControl {
    uint64_t node_count;
    uint64_t max_nodes;    // 0: none
    int64_t start_time;    // milliseconds on the monotonic clock
    int64_t time_allowed;  // milliseconds; 0: none, negative: already spent
    int64_t last_info;     // when the last "info" line with the counts went out
    bool abort_search;
    bool root_done;   // the root itself ended the search (single move or mate found)
    bool limited;     // a depth, node or time limit ends the search by itself
    bool mate_found;  // a mate within the mate limit was found
    int depth;        // the iteration under way
    int seldepth;     // the deepest ply that the iteration's nodes reached
    int lines;        // the lines reported, at most the root moves there are to search
    // Root moves the current line does not search: the searchmoves list leaves the others out,
    // and each line below the first the moves of the lines above it.
    bool root_filter;
    int root_only_count, excluded_count;
    Move root_only[MaxMoves], excluded[MaxMoves];
    // The first line of the last iteration reported, as printed: the ponder move is its second.
    int pv_len;
    Move pv[MAX_PLY];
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
Move id_loop(Board *B, const SearchLimits &limits);

inline Move id_loop(Board *B, int64_t time_ms, uint64_t max_nodes, int depth) {
    SearchLimits limits;
    limits.time_ms = time_ms;
    limits.nodes = max_nodes;
    limits.depth = depth;
    return id_loop(B, limits);
}

// Per mille of the table's slots that this search has written or used, from a sample.
int hashfull();
