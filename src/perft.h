// perft: the leaves of the legal move tree to a depth, the move generator's own test. The "perft"
// command's reading of its depth and its report are the command loop's, in uci.
#pragma once

#include <cstdint>

#include "board.h"

// Asked now and then during a long count, every few milliseconds; false abandons the count, whose
// result then means nothing.
using PerftPoll = bool (*)();

// The leaves `depth` plies below B; depth 0 counts as 1, the list of B's own moves.
uint64_t perft(Board *B, unsigned depth, PerftPoll poll = nullptr);
// The same count, with each root move's share printed on a line of its own, in the order the
// generator lists them (below depth 2, only the moves).
uint64_t perft_divide(Board *B, unsigned depth, PerftPoll poll = nullptr);
