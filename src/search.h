// search: the alpha-beta and quiescence searches, iterative deepening with its reports, and node
// counting with the limits. Every 512th node also calls a poll that the command loop registers;
// the line reader is in input, the command handlers in uci.
#pragma once

#include <atomic>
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
    int elo = 0;          // a level to play at (strength.h); 0: full strength
    // The root moves to search (searchmoves); none: every legal move.
    const Move *moves = nullptr;
    int move_count = 0;
};

// The stop flag that every search thread reads between moves and the main thread sets; a relaxed
// atomic, as plain a load as a bool's where it is read.
struct StopFlag {
    std::atomic<bool> value{false};
    StopFlag() = default;
    StopFlag(const StopFlag &other) : value(bool(other)) {}
    StopFlag &operator=(const StopFlag &other) { return *this = bool(other); }
    StopFlag &operator=(bool v) {
        value.store(v, std::memory_order_relaxed);
        return *this;
    }
    operator bool() const { return value.load(std::memory_order_relaxed); }
};

// The root moves that a line searches: the searchmoves list leaves the others out, and each line
// below the first the moves of the lines above it.
struct RootFilter {
    bool active;
    int only_count, excluded_count;
    Move only[MaxMoves], excluded[MaxMoves];
};

// The main thread's control of a search. Its node count is its own; every helper keeps one.
struct SearchControl {
    uint64_t node_count;
    uint64_t max_nodes;    // 0: none; all threads' nodes count against it
    int64_t start_time;    // milliseconds on the monotonic clock
    int64_t time_allowed;  // milliseconds; 0: none, negative: already spent
    int64_t last_info;     // when the last "info" line with the counts went out
    // Every thread reads the flag between moves, and the main thread writes its node count at
    // every node: on a cache line of its own, the readers never wait for the writer.
    alignas(64) StopFlag abort_search;
    alignas(64) bool root_done;  // the root itself ended the search (single move or mate found)
    bool limited;                // a depth, node or time limit ends the search by itself
    bool mate_found;             // a mate within the mate limit was found
    int depth;                   // the iteration under way
    int seldepth;                // the deepest ply that the iteration's nodes reached
    int lines;                   // the lines reported, at most the root moves there are to search
    RootFilter root;
    // The first line of the last iteration reported, as printed: the ponder move is its second.
    int pv_len;
    Move pv[MAX_PLY];
};

extern SearchControl SC;

// A helper thread of a parallel search: the same root searched on a board of its own, with its
// own stack, history, caches and node count, sharing only the transposition table. It reports
// nothing: the main thread owns the clock, the input and the answer.
struct SearchThread {
    int index;  // from 1; the main thread is 0
    Board *board;
    EvalCaches *caches;
    History history;
    SearchInfo ss[MAX_PLY];
    RootFilter root;
    std::atomic<uint64_t> nodes;
};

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
    // A helper only counts: the main thread looks at the limits for all.
    if (SearchThread *t = si->thread) {
        t->nodes.store(t->nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return;
    }
    if (++SC.node_count & 511)
        return;
    check_limits();
}

int search(Board *B, int alpha, int beta, int depth, int ply, bool is_pv, SearchInfo *si);
int qsearch(Board *B, int alpha, int beta, int depth, int ply, bool is_pv, SearchInfo *si);
Move id_loop(Board *B, const SearchLimits &asked);

inline Move id_loop(Board *B, int64_t time_ms, uint64_t max_nodes, int depth) {
    SearchLimits limits;
    limits.time_ms = time_ms;
    limits.nodes = max_nodes;
    limits.depth = depth;
    return id_loop(B, limits);
}

// Per mille of the table's slots that this search has written or used, from a sample.
int hashfull();
// The nodes of the running search, or the last one, over all its threads.
uint64_t total_nodes();
// Sets the number of threads a search runs on, the main one included; returns the number it
// could have.
int search_threads(int count);
