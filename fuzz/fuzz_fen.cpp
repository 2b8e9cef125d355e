// fuzz_fen: any text through load_fen. A refused text must leave the board as it was; a loaded one
// must be whole, write back as FEN that loads the same, and stand every legal move two plies deep
// with make and unmake restoring it bit for bit, against a move generator that knows only the
// rules.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "../tests/positions.h"
#include "board.h"
#include "defs.h"
#include "eval.h"
#include "fuzz_check.h"
#include "input.h"
#include "move.h"
#include "movegen.h"
#include "perft.h"
#include "search.h"
#include "tt.h"
#include "uci_option.h"

namespace {

constexpr size_t MaxText = 1024;
constexpr int MaxPly = 4;

// What play and undo may touch: the fields before the stack, the states in use and the pointer.
// The entries above the current one are scratch, rewritten by every play.
struct Snapshot {
    unsigned char head[offsetof(Board, game_stack)];
    BoardState states[MaxPly];
    int depth;

    void take(const Board *B) {
        memcpy(head, B, sizeof(head));
        depth = int(B->st - B->game_stack);
        if (depth >= MaxPly)
            fuzz_fail("snapshot deeper than planned", B);
        memcpy(states, B->game_stack, sizeof(BoardState) * size_t(depth + 1));
    }

    bool same(const Board *B) const {
        return B->initialized && int(B->st - B->game_stack) == depth &&
               !memcmp(head, B, sizeof(head)) &&
               !memcmp(states, B->game_stack, sizeof(BoardState) * size_t(depth + 1));
    }
};

Board Main, Copy;

// Writing a position out and loading the text must give the same position: what write_fen leaves
// out (the move counters, history) does not enter the keys or the pieces.
void check_fen_round_trip(const Board *B) {
    char fen[100], again[100];
    write_fen(B, fen);
    if (const char *error = load_fen(&Copy, fen)) {
        fprintf(stderr, "load_fen(\"%s\"): %s\n", fen, error);
        fuzz_fail("a position written by write_fen does not load", B);
    }
    write_fen(&Copy, again);
    if (strcmp(fen, again) || get_key(&Copy) != get_key(B) || Copy.st->kpkey != B->st->kpkey ||
        memcmp(Copy.b, B->b, sizeof(B->b)) ||
        memcmp(Copy.piece_on, B->piece_on, sizeof(B->piece_on)))
        fuzz_fail("FEN round trip changes the position", B);
}

// Every reader of a position that the search calls at a node, run once over this one.
void exercise_position(const Board *B) {
    if (!board_is_check(B)) {
        const int eval = calc_eval(B);
        if (eval <= -MATE || eval >= MATE)
            fuzz_fail("evaluation out of range", B);
    }
    print_eval(B);
    print_board(B);
    (void)board_is_draw(B);
}

// Plays every legal move and, below maxdepth, recurses; checks what each move claims about itself
// and what the position claims after it. Returns the number of leaves at depth.
uint64_t walk(Board *B, int depth) {
    fuzz_check_board(B, "walk");
    exercise_position(B);
    Move mlist[MaxMoves];
    const int count = fuzz_check_moves(B, "walk");
    const Move *end = gen_moves(B, GenLegal, mlist);
    if (depth == 1)
        return uint64_t(count);

    Snapshot before;
    before.take(B);
    uint64_t leaves = 0;
    for (const Move *m = mlist; m < end; m++) {
        if (!move_is_legal(B, *m))
            fuzz_fail("a generated move fails move_is_legal", B);
        char text[16], pretty[16];
        move_to_string(B, *m, text, false);
        move_to_string(B, *m, pretty, true);
        if (!move_text_ok(text) || string_to_move(B, text) != *m)
            fuzz_fail("a move's text does not read back as the move", B);
        const int check = gives_check(B, *m);
        (void)see_move(B, *m);

        play(B, *m);
        fuzz_check_board(B, "after play");
        if ((check != 0) != board_is_check(B)) {
            fprintf(stderr, "move %s: gives_check says %d\n", pretty, check);
            fuzz_fail("gives_check disagrees with the position after the move", B);
        }
        check_fen_round_trip(B);
        leaves += walk(B, depth - 1);
        undo(B);
        if (!before.same(B)) {
            fprintf(stderr, "move %s\n", pretty);
            fuzz_fail("undo does not restore the board bit for bit", B);
        }
    }

    // The null move of the search: only the side to move and the en passant square change.
    if (!board_is_check(B)) {
        play(B, NoMove);
        fuzz_check_board(B, "after the null move");
        undo(B);
        if (!before.same(B))
            fuzz_fail("undo of the null move does not restore the board", B);
    }
    return leaves;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (!fuzz_init())
        return 1;
    // The searches need a table, and an input that ends at once should they ever poll it.
    fuzz_fresh_engine();
    input_from_memory("", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    char text[MaxText + 1];
    const size_t n = size < MaxText ? size : MaxText;
    memcpy(text, data, n);
    text[n] = '\0';

    // A refused text must leave the previous position whole, so there always is one.
    if (load_fen(&Main, KiwipeteFen))
        fuzz_fail("the reference position does not load", nullptr);
    Snapshot before;
    before.take(&Main);
    if (load_fen(&Main, text)) {
        if (!before.same(&Main))
            fuzz_fail("a refused FEN changed the board", &Main);
        return 0;
    }

    fuzz_check_board(&Main, "after load_fen");
    check_fen_round_trip(&Main);
    const uint64_t leaves = walk(&Main, 2);
    if (perft(&Main, 2) != leaves)
        fuzz_fail("perft(2) differs from the move-by-move count", &Main);
    fuzz_check_board(&Main, "after perft");

    // A shallow search of a position no game may reach: its assertions, the exchange evaluator
    // and the evaluation meet material and placements that play never shows them.
    Snapshot loaded;
    loaded.take(&Main);
    fuzz_search(&Main, 2, "search");
    if (!loaded.same(&Main))
        fuzz_fail("the search does not leave the position as it found it", &Main);
    return 0;
}
