// perft: leaves are counted by the length of the list one level above them, so no move is made
// at the last level.
#include "perft.h"

#include <cstdio>

#include "move.h"
#include "movegen.h"

// Each subtree three plies deep takes a few microseconds to a millisecond; the poll comes after
// this many of them.
static const unsigned PollEvery = 64;
static unsigned PollCount = 0;
static bool Abandoned = false;

static uint64_t count_moves(const Board *B) {
    Move mlist[MaxMoves];
    return uint64_t(gen_moves(B, GenLegal, mlist) - mlist);
}

static uint64_t count(Board *B, unsigned depth, PerftPoll poll) {
    Move mlist[MaxMoves];
    const Move *end = gen_moves(B, GenLegal, mlist);
    if (depth < 2)
        return uint64_t(end - mlist);
    if (depth >= 3 && poll && ++PollCount % PollEvery == 0 && !poll())
        Abandoned = true;

    uint64_t total = 0;
    for (const Move *m = mlist; m < end && !Abandoned; m++) {
        play(B, *m);
        // The level above the leaves counts their list here rather than in a call of its own.
        total += depth == 2 ? count_moves(B) : count(B, depth - 1, poll);
        undo(B);
    }
    return total;
}

uint64_t perft(Board *B, unsigned depth, PerftPoll poll) {
    Abandoned = false;
    return count(B, depth, poll);
}

uint64_t perft_divide(Board *B, unsigned depth, PerftPoll poll) {
    Move mlist[MaxMoves];
    const Move *end = gen_moves(B, GenLegal, mlist);
    char text[16];
    if (depth < 2) {
        for (const Move *m = mlist; m < end; m++) {
            move_to_string(B, *m, text, true);
            printf("%s\n", text);
        }
        return uint64_t(end - mlist);
    }

    uint64_t total = 0;
    Abandoned = false;
    for (const Move *m = mlist; m < end; m++) {
        play(B, *m);
        const uint64_t n = count(B, depth - 1, poll);
        undo(B);
        if (Abandoned)
            return total;
        total += n;
        // The text is taken on the restored position, which names the move's piece and capture.
        move_to_string(B, *m, text, true);
        printf("%s\t%u\n", text, unsigned(uint32_t(n)));
    }
    return total;
}
