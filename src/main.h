// main: start-up, the command loop and its handlers ("position", "go", "perft", "eval",
// "setoption"), and the command-line benchmark.
#pragma once

#include "board.h"
#include "defs.h"

bool loop_step();
uint64_t perft(Board *B, unsigned depth, int ply);
uint64_t bench();
