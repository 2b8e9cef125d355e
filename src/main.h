// main: start-up, the command loop and its handlers ("position", "go", "perft", "eval",
// "setoption"), and the command-line benchmark.
#pragma once

#include "board.h"
#include "defs.h"

// What the engine calls itself, to a controller and on the banner.
constexpr char EngineName[] = "Tolvane 3.4";
constexpr char EngineAuthor[] = "Harnick";

bool loop_step();
// The protocol's numbers: leading blanks, an optional sign, digits; anything else reads as 0.
// Saturates instead of overflowing.
int64_t read_number(const char *s);
uint64_t perft(Board *B, unsigned depth, int ply);
uint64_t bench();
// The whole program, from the tables to the end of the command loop; its return is the exit status.
int run_program(int argc, char **argv);
