// Small helpers the unit tests share: the shared FEN texts, a position on the heap, loading one
// with its error text, the engine's consistency check as a test result, a move's text and the
// legal moves as a list.
#pragma once

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "board.h"
#include "move.h"
#include "movegen.h"
#include "positions.h"

// A bitboard or key as a failing test prints it.
inline std::string hex(uint64_t b) {
    char text[24];
    snprintf(text, sizeof(text), "0x%016" PRIX64, b);
    return text;
}

// The squares of a list, written as the test reads them; by shifting, not from SquareBB, so that
// the bitboard tests can check that table with it.
inline Bitboard bb(std::initializer_list<int> squares) {
    Bitboard b = 0;
    for (int sq : squares)
        b |= Bitboard(1) << sq;
    return b;
}

// A Board is too large for the stack of a test.
inline std::unique_ptr<Board> new_board() { return std::unique_ptr<Board>(new Board()); }

inline ::testing::AssertionResult loads(Board *B, const std::string &fen) {
    const char *error = load_fen(B, fen.c_str());
    if (error)
        return ::testing::AssertionFailure() << "load_fen(\"" << fen << "\"): " << error;
    return ::testing::AssertionSuccess();
}

inline std::string fen_of(const Board *B) {
    char text[96];
    write_fen(B, text);
    return text;
}

// A move's text: the protocol form, or the descriptive one when `pretty` is set.
inline std::string text_of(const Board *B, Move m, bool pretty = false) {
    char text[16];
    move_to_string(B, m, text, pretty);
    return text;
}

// The legal moves, in the order of the legal list.
// Not inlined: GCC 12 takes the vector's copy, inlined into a caller's loop, for a free of a
// pointer into the stack array (-Wfree-nonheap-object), which -Werror turns into a failure.
[[gnu::noinline]] inline std::vector<Move> legal_moves(const Board *B) {
    Move mlist[MaxMoves];
    Move *end = gen_moves(B, GenLegal, mlist);
    return std::vector<Move>(mlist, end);
}

// Everything the position's state claims, recomputed from its pieces (board_problem, in full).
// The message names the problem only: a board that fails may not even write as FEN.
inline ::testing::AssertionResult consistent(const Board *B) {
    if (const char *problem = board_problem(B, CheckFull))
        return ::testing::AssertionFailure() << problem;
    return ::testing::AssertionSuccess();
}

// The positions of the perft suite: "fen;D1 n;D2 n;..." per line, '#' starts a comment line.
inline std::vector<std::string> suite_fens() {
    std::vector<std::string> fens;
    std::ifstream in(TOLVANE_DATA_DIR "/perft_suite.txt");
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            fens.push_back(line.substr(0, line.find(';')));
    return fens;
}

// The placement field of a FEN from 64 cells indexed by square, ' ' for an empty one.
inline std::string placement_fen(const std::string &cells) {
    std::string fen;
    for (int r = Rank8; r >= Rank1; r--) {
        int empty = 0;
        for (int f = FileA; f <= FileH; f++) {
            const char c = cells[size_t(8 * r + f)];
            if (c == ' ') {
                empty++;
                continue;
            }
            if (empty)
                fen += char('0' + empty), empty = 0;
            fen += c;
        }
        if (empty)
            fen += char('0' + empty);
        if (r > Rank1)
            fen += '/';
    }
    return fen;
}
