// search: the alpha-beta and quiescence searches, iterative deepening with its reports, node
// counting with the limits, and the input poll and line reader that let commands arrive while a
// search runs. The command handlers themselves are in main.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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
    bool searching;  // a search (or the benchmark) is running
    bool quit;       // the program is to end once the search has unwound
};

extern SearchControl SC;

int64_t now_ms();

// Lines are read whole up to this length; a longer one is skipped whole.
constexpr size_t MaxLineLength = size_t(1) << 20;
// Lines the poll runs before the search goes on, however many more are waiting.
constexpr int PollLines = 64;

enum class LineRead { Line, TooLong, End };

// Line input shared by the command loop and the poll. Blocks until a whole line has arrived.
LineRead read_line(std::string &line);
// Tests and fuzz targets feed the command loop from memory, `chunk` bytes per read, so that
// lines can arrive in pieces; the end of the data is the end of input.
void input_from_memory(const char *data, size_t size, size_t chunk = SIZE_MAX);
// A whole line or the end of input is waiting: the poll can act without blocking.
bool input_available();
bool input_at_eof();
void poll_input();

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
