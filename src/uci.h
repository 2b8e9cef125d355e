// uci: the command loop. The table of commands with what each does between searches and during
// one, the queue of commands that wait for a search's end, the held answer of a search without
// limits, and the poll that the search calls. The program's start is in main, the searches in
// search, the line reader in input.
#pragma once

#include <cstdint>

#include "board.h"
#include "defs.h"

// What the engine calls itself, to a controller and on the banner.
constexpr char EngineName[] = "Tolvane 3.4";
constexpr char EngineAuthor[] = "Harnick";

// The position of the game: "position" sets it up, "go" searches it, "perft" and "eval" read it.
extern Board Game;

// Puts every piece of per-run state back as a fresh process has it (the game's position, the
// search control, the table's contents and generation, the history, the options, the command
// loop's state and the commands waiting for a search) and registers the poll with the search.
// The table keeps its allocation, and the evaluation's caches their entries: a hit there gives
// back exactly what the evaluation would compute, so what they hold never shows.
void reset_engine();
// Reads one line, or takes the next command that waited for a search, and carries it out. False
// ends the program: "quit", a line without a word, the end of input, or output that failed.
bool loop_step();

// A search that the command loop serves as it serves a "go": the poll reads commands meanwhile,
// and those that would act on what the search uses wait for its end. For the benchmark and the
// fuzz targets, which print no "bestmove".
Move loop_search(Board *B, int64_t time_ms, uint64_t max_nodes, int depth);
// A search is on, or its answer is held.
bool loop_searching();
// "quit", a line without a word or the controller's end came during a search: the program ends
// once the search has unwound.
bool loop_quitting();
// A "setoption name Hash" that came during a search resizes the table now.
void apply_pending_hash();
