// fuzz_check: what the fuzz targets share: start-up, the position checked in full by the engine's
// board_problem, the move list held to the generator of the rules alone (tests/reference_moves.h,
// which the unit tests use too), a bounded search with its move checked. A finding ends the run
// with abort(), which libFuzzer records as a crash, after a line on stderr saying what was wrong
// and where.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// The entry points libFuzzer (or tests/fuzz_replay.cpp) calls.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

#include "../tests/reference_moves.h"
#include "bitboard.h"
#include "board.h"
#include "defs.h"
#include "movegen.h"
#include "psq.h"
#include "search.h"
#include "tt.h"
#include "uci.h"
#include "uci_option.h"

// The engine's output goes to /dev/null, so findings are told on stderr.
[[noreturn]] inline void fuzz_fail(const char *what, const Board *B) {
    fprintf(stderr, "fuzz check failed: %s\n", what);
    if (B && B->initialized) {
        char fen[100];
        write_fen(B, fen);
        fprintf(stderr, "position: %s (ply %d)\n", fen, int(B->st - B->game_stack));
    }
    abort();
}

// The tables, and the engine's output thrown away: only a crash or a failed check tells.
inline bool fuzz_init() {
    init_bitboards();
    init_psq();
    init_zobrist();
    return freopen("/dev/null", "w", stdout) != nullptr;
}

// A fresh process's state for one run, but for the table: it has 1 MB, where slots are shared by
// many positions and the table's moves must be checked, and it is cleared rather than freed,
// which spares each run the allocation. The engine's output is not read, so it stays terse.
inline void fuzz_fresh_engine() {
    tt_resize(uint64_t(1) << 20);
    reset_engine();
    option_set("Hash", "1");
    option_set("Verbose", "false");
}

// A line as the command loop reads it: the "\r"s at its end are no part of it, and a tab or a
// zero byte is a blank.
inline void fuzz_line_as_read(std::string *line) {
    while (!line->empty() && line->back() == '\r')
        line->pop_back();
    std::replace(line->begin(), line->end(), '\t', ' ');
    std::replace(line->begin(), line->end(), '\0', ' ');
}

inline void fuzz_check_board(const Board *B, const char *when) {
    if (const char *problem = board_problem(B, CheckFull)) {
        char what[200];
        snprintf(what, sizeof(what), "%s: %s", when, problem);
        fuzz_fail(what, B);
    }
}

// Holds the engine's generator to the rules' own; returns the number of legal moves.
inline int fuzz_check_moves(const Board *B, const char *when) {
    Move mine[ReferenceRoom], theirs[MaxMoves];
    const int n = reference_moves(B, mine);
    const Move *end = gen_moves(B, GenLegal, theirs);
    const int count = int(end - theirs);
    std::sort(theirs, theirs + count);
    if (count != n || !std::equal(theirs, theirs + count, mine)) {
        char what[200];
        snprintf(what, sizeof(what), "%s: gen_moves gives %d moves, the rules %d", when, count, n);
        fuzz_fail(what, B);
    }
    return count;
}

// A search of at most 512 nodes: the node limit stops it at the first look at the limits, before
// the input would be polled. A search that was not cut short must name a legal move whenever
// there is one; a cut one may name none, but never an illegal one.
inline void fuzz_search(Board *B, int depth, const char *when) {
    Move mlist[MaxMoves];
    const bool has_moves = gen_moves(B, GenLegal, mlist) != mlist;
    const Move best = loop_search(B, 0, 512, depth);
    char what[200];
    const char *problem = nullptr;
    if (loop_quitting())
        problem = "the search read input";
    else if (best != NoMove && !move_is_legal(B, best))
        problem = "the search returned an illegal move";
    else if (best == NoMove && has_moves && (!SC.abort_search || SC.root_done))
        problem = "a finished search returned no move, with legal moves at hand";
    if (problem) {
        snprintf(what, sizeof(what), "%s: %s", when, problem);
        fuzz_fail(what, B);
    }
}
