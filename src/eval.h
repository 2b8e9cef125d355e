// eval: the static evaluation (material, mobility, pieces, pawns with their cache, loose pieces,
// king safety), blended by game phase, and the term-by-term printout of the "eval" command.
// The piece-square values come from psq, the attack sets from board.
#pragma once

#include "board.h"
#include "defs.h"

// Opening and endgame values per colour, in 16 bits as the pawn cache stores them.
struct EvalTally {
    int16_t op[2], eg[2];
};

struct PawnEntry {
    uint64_t key;
    EvalTally eval;
    Bitboard passers;
};
static_assert(sizeof(EvalTally) == 8, "tally layout");
static_assert(sizeof(PawnEntry) == 24, "pawn cache entry");

constexpr int PawnTableSize = 65536;

extern PawnEntry PawnTable[PawnTableSize];

// calc_eval through a cache of recent results: the quiescence search's stand-pat cut-offs store
// nothing in the transposition table, so their siblings' replies evaluate the same positions over
// and over. A slot packs the upper 48 bits of the position's key (get_key's; the lower 16 are the
// index) with the score in 16 bits, so a hit is a whole-key match and the score comes back exactly.
constexpr int EvalCacheSize = 65536;
extern uint64_t EvalCache[EvalCacheSize];
static_assert(sizeof(EvalCache) == 512 * 1024, "eval cache");

// The caches of a helper thread of the search, which evaluates on its own board: zero bytes are
// empty caches. A board without them (the game's, the benchmark's, a test's) uses the two above.
struct EvalCaches {
    PawnEntry pawns[PawnTableSize];
    uint64_t evals[EvalCacheSize];
};

inline PawnEntry *pawn_table(const Board *B) { return B->caches ? B->caches->pawns : PawnTable; }
inline uint64_t *eval_cache(const Board *B) { return B->caches ? B->caches->evals : EvalCache; }

// Fetches a pawn structure's cache entry ahead of the evaluation that will read it. One entry in
// three straddles two cache lines: both ends are asked for.
inline void pawn_prefetch(const Board *B, uint64_t kpkey) {
#if defined(__GNUC__)
    const PawnEntry *entry = &pawn_table(B)[kpkey & (PawnTableSize - 1)];
    __builtin_prefetch(entry);
    __builtin_prefetch(reinterpret_cast<const char *>(entry + 1) - 1);
#else
    (void)B, (void)kpkey;
#endif
}

void add_eval(EvalTally *e1, const EvalTally *e2);

void eval_material(const Board *B, EvalTally *e);
void eval_mobility(const Board *B, EvalTally *e);
void eval_pieces(const Board *B, EvalTally *e);
void eval_pawns(const Board *B, EvalTally *e);
void eval_loose(const Board *B, EvalTally *e);
void eval_safety(const Board *B, EvalTally *e);

int calc_eval(const Board *B);
void print_eval(const Board *B);

inline void eval_prefetch(const Board *B, uint64_t key) {
#if defined(__GNUC__)
    __builtin_prefetch(&eval_cache(B)[key & (EvalCacheSize - 1)]);
#else
    (void)B, (void)key;
#endif
}

int cached_eval(const Board *B, uint64_t key);
