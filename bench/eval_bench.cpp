// eval_bench: evaluations per second over a fixed set of positions, with the pawn cache hitting
// and with every probe a miss. The set is made at start-up by random legal moves from a seed that
// never changes, so every run and every build evaluates the same positions.
//
// Hits: the set is evaluated over and over; after the first pass every pawn structure is in the
// cache. Misses: before each evaluation the slot its pawn structure maps to is given a key that
// cannot match (through PawnTable, which eval.h exports), so the pawn term is computed afresh
// every time. The slot stays in the processor cache, so the miss figure is the cost of computing
// a structure, without the memory latency a cold slot adds in a real search.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bitboard.h"
#include "board.h"
#include "eval.h"
#include "movegen.h"
#include "psq.h"

static const char *const StartFens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "8/5pk1/6p1/R7/5P2/6PK/r7/8 w - - 0 1",
};
constexpr int FenCount = int(sizeof(StartFens) / sizeof(StartFens[0]));

// Each Board carries its whole state stack, so the set stays at a few hundred positions; the
// evaluation reads only the first kilobyte or so of each, which keeps the set within L2.
constexpr int PositionsPerFen = 40;
constexpr int SetSize = FenCount * PositionsPerFen;
constexpr int MinPlies = 4, MaxPlies = 48;
constexpr uint64_t Seed = 0x7a3d91c5e04b2f68;

constexpr int Trials = 5;
constexpr double TrialSeconds = 0.25;

// The engine's own generator is left alone: its sequence belongs to the Zobrist keys.
static uint64_t next_random(uint64_t *state) {
    uint64_t z = (*state += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
}

static int legal_moves(const Board *B, Move *mlist) {
    return int(gen_moves(B, GenLegal, mlist) - mlist);
}

// A position some random plies from the start FEN, with moves to make and the side to move not in
// check (the evaluation is never asked about a position in check). Returns false when the walk
// found none.
static bool random_position(Board *walk, const char *fen, uint64_t *rng, char *out) {
    if (const char *error = load_fen(walk, fen)) {
        printf("eval_bench: load_fen(\"%s\"): %s\n", fen, error);
        exit(1);
    }
    Move mlist[MaxMoves];
    const int plies = MinPlies + int(next_random(rng) % (MaxPlies - MinPlies + 1));
    for (int ply = 0; ply < plies || board_is_check(walk); ply++) {
        const int n = legal_moves(walk, mlist);
        if (n == 0 || ply >= MaxPlies + 8)
            return false;
        play(walk, mlist[next_random(rng) % n]);
    }
    if (legal_moves(walk, mlist) == 0)
        return false;
    write_fen(walk, out);
    return true;
}

// Fills the set. Two positions with different pawn structures never share a cache slot, so the
// hit pass really hits on every probe after the first pass.
static void make_set(Board *set) {
    static Board walk;
    static uint64_t slot_key[PawnTableSize];
    static bool slot_used[PawnTableSize];
    uint64_t rng = Seed;
    char fen[256];
    int count = 0;
    for (int f = 0; f < FenCount; f++) {
        int made = 0, tries = 0;
        while (made < PositionsPerFen) {
            if (++tries > 100 * PositionsPerFen) {
                printf("eval_bench: too few positions from \"%s\"\n", StartFens[f]);
                exit(1);
            }
            if (!random_position(&walk, StartFens[f], &rng, fen))
                continue;
            const uint64_t kpkey = walk.st->kpkey;
            const int slot = int(kpkey & (PawnTableSize - 1));
            if (slot_used[slot] && slot_key[slot] != kpkey)
                continue;
            slot_used[slot] = true;
            slot_key[slot] = kpkey;
            if (const char *error = load_fen(&set[count], fen)) {
                printf("eval_bench: load_fen(\"%s\"): %s\n", fen, error);
                exit(1);
            }
            count++;
            made++;
        }
    }
}

static double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

static int64_t evaluate_set(const Board *set, bool defeat_cache) {
    int64_t sum = 0;
    for (int i = 0; i < SetSize; i++) {
        const Board *B = &set[i];
        if (defeat_cache)
            PawnTable[B->st->kpkey & (PawnTableSize - 1)].key = ~B->st->kpkey;
        sum += calc_eval(B);
    }
    return sum;
}

// The best rate of several timed trials: the machine is shared, and other load only slows.
static double measure(const Board *set, bool defeat_cache, int64_t *checksum) {
    double best = 0;
    *checksum = evaluate_set(set, defeat_cache);  // warms the caches, the pawn cache included
    for (int t = 0; t < Trials; t++) {
        uint64_t evals = 0;
        const auto start = std::chrono::steady_clock::now();
        double elapsed;
        do {
            if (evaluate_set(set, defeat_cache) != *checksum) {
                printf("eval_bench: the same set evaluated to a different sum\n");
                exit(1);
            }
            evals += SetSize;
        } while ((elapsed = seconds_since(start)) < TrialSeconds);
        if (double(evals) / elapsed > best)
            best = double(evals) / elapsed;
    }
    return best;
}

int main() {
    init_bitboards();
    init_psq();
    init_zobrist();

    std::unique_ptr<Board[]> set(new Board[SetSize]);
    make_set(set.get());
    int distinct = 0;
    for (int i = 0; i < SetSize; i++) {
        bool seen = false;
        for (int j = 0; j < i && !seen; j++)
            seen = set[j].st->kpkey == set[i].st->kpkey;
        distinct += !seen;
    }
    printf("positions: %d from %d FENs (%d distinct pawn structures), best of %d trials of "
           "%.2f s\n",
           SetSize, FenCount, distinct, Trials, TrialSeconds);

    int64_t hit_sum, miss_sum;
    const double hits = measure(set.get(), false, &hit_sum);
    const double misses = measure(set.get(), true, &miss_sum);
    printf("pawn cache hits:   %12.0f evals/s  %7.1f ns/eval\n", hits, 1e9 / hits);
    printf("pawn cache misses: %12.0f evals/s  %7.1f ns/eval\n", misses, 1e9 / misses);
    printf("checksum %" PRId64 " %s\n", hit_sum,
           hit_sum == miss_sum ? "(same with and without hits)" : "DIFFERS without hits");
    return hit_sum == miss_sum ? 0 : 1;
}
