// main: start-up, the command loop and its handlers ("position", "go" with its time budget,
// "perft", "eval", "setoption"), the poll that runs commands during a search, the reset of the
// per-run state, and the command-line benchmark.
#pragma once

#include "board.h"
#include "defs.h"

// What the engine calls itself, to a controller and on the banner.
constexpr char EngineName[] = "Tolvane 3.4";
constexpr char EngineAuthor[] = "Harnick";

// The position of the game: "position" sets it up, "go" searches it, "perft" and "eval" read it.
extern Board Game;

// Puts every piece of per-run state back as a fresh process has it (the game's position, the
// search control, the table's contents and generation, the history, the options, the commands
// waiting for a search) and registers the command loop's poll with the search. The table keeps
// its allocation, and the evaluation's caches their entries: a hit there gives back exactly what
// the evaluation would compute, so what they hold never shows.
void reset_engine();
bool loop_step();
uint64_t perft(Board *B, unsigned depth, int ply);
uint64_t bench();
// The whole program, from the tables to the end of the command loop; its return is the exit status.
int run_program(int argc, char **argv);
