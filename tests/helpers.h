// Small helpers the unit tests share: a position on the heap and loading one with its error text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board.h"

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
