// fuzz_moves: the move list of "position". The first byte picks a start (the start position or a
// fixed FEN), the rest is the list, kept to one line. The engine's position must then be the one
// reached by playing, on a board of our own, the moves whose protocol text is that of a legal
// move, up to the first that is not; and "eval" and a short search must leave it as it is.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "../tests/positions.h"
#include "board.h"
#include "defs.h"
#include "fuzz_check.h"
#include "input.h"
#include "move.h"
#include "movegen.h"
#include "search.h"
#include "tt.h"
#include "uci.h"
#include "uci_option.h"

namespace {

constexpr size_t LinePiece = 4095;

// Starts with castling both ways, en passant, promotions and checks close at hand; the first is
// "startpos", the others follow "fen".
// clang-format off
const char *const Starts[] = {
    StartFen,
    KiwipeteFen,
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    CheckPromotionFen,
    EndgameFen,
    "4k3/1P6/8/8/8/8/6p1/4K3 b - - 0 1",
};
// clang-format on
constexpr int StartCount = int(sizeof(Starts) / sizeof(Starts[0]));

Board Mine;

// What handle_position should have made of `text` (the line after "position "), played on our
// own board by matching each word against the texts of the moves the rules allow.
bool expected_position(const char *text, Board *R) {
    const char *fen = strstr(text, "fen "), *moves = strstr(text, "moves ");
    if (load_fen(R, fen ? fen + 4 : StartFen))
        return false;
    if (!moves)
        return true;
    const char *p = moves + 6;
    while (*p == ' ')
        p++;
    while (*p) {
        size_t len = 0;
        while (p[len] && p[len] != ' ')
            len++;
        const std::string word(p, len);
        Move mlist[ReferenceRoom];
        const Move *end = mlist + reference_moves(R, mlist), *m = mlist;
        for (; m < end; m++) {
            char t[8];
            move_to_string(R, *m, t, false);
            if (word == t)
                break;
        }
        if (m == end || stack_room(R) <= 0)
            return true;
        play(R, *m);
        p += len;
        while (*p == ' ')
            p++;
    }
    return true;
}

void check_same(const Board *B, const Board *R, const char *when) {
    char fen[100], expected[100];
    write_fen(B, fen);
    write_fen(R, expected);
    const int ply = int(B->st - B->game_stack);
    bool same = !strcmp(fen, expected) && ply == int(R->st - R->game_stack) &&
                B->st->rule50 == R->st->rule50;
    // The earlier keys are what repetitions are found by.
    for (int i = 0; same && i <= ply; i++)
        same = B->game_stack[i].key == R->game_stack[i].key &&
               B->game_stack[i].last_move == R->game_stack[i].last_move;
    if (!same) {
        fprintf(stderr, "expected %s at ply %d\n", expected, int(R->st - R->game_stack));
        fuzz_fail(when, B);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (!fuzz_init())
        return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const int start = data[0] % StartCount;
    std::string line = start ? std::string("position fen ") + Starts[start] + " moves "
                             : std::string("position startpos moves ");
    for (size_t i = 1; i < size && line.size() < LinePiece; i++)
        line += data[i] == '\n' ? ' ' : char(data[i]);
    const std::string input = line + "\neval\ngo depth 2\n";
    // The model reads the line as the command loop will.
    fuzz_line_as_read(&line);

    fuzz_fresh_engine();
    input_from_memory(input.data(), input.size());

    const Board *B = &Game;
    const bool loads = expected_position(line.c_str() + strlen("position "), &Mine);
    if (!loop_step())
        fuzz_fail("\"position\" ended the command loop", nullptr);
    if (!loads) {
        if (B->initialized)
            fuzz_fail("a refused FEN loaded a position", B);
        return 0;
    }
    fuzz_check_board(B, "after position");
    check_same(B, &Mine, "the position differs from the legal moves of the list");
    if (!loop_step())
        fuzz_fail("\"eval\" ended the command loop", nullptr);
    check_same(B, &Mine, "eval changed the position");
    loop_step();
    fuzz_check_board(B, "after go");
    check_same(B, &Mine, "a search changed the position");

    // The same position searched again with the move check, the variation walk included: the
    // game may have used most of the state stack.
    SC = SearchControl{};
    option_set("Verbose", "true");
    fuzz_search(&Game, 3, "search");
    check_same(B, &Mine, "a search changed the position");
    return 0;
}
