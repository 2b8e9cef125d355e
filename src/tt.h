// tt: the transposition table, one 16-byte entry per slot, a power-of-two number of slots, sized
// from the "Hash" option. The searches decide what to store; this area decides where and whether.
#pragma once

#include <atomic>
#include <optional>

#include "defs.h"

enum Bound { BoundExact = 0, BoundUpper = 1, BoundLower = 2 };

// One entry, as a probe hands it out:
//   key_bound  bits 0-61 position key, bits 62-63 bound
//   eval       static evaluation (-INF when the node was in check)
//   score      the node's result, mate scores counted from the node
//   move       best move, NoMove when none
//   depth      remaining depth; 0 or -1 for quiescence nodes
//   generation search that wrote or last used it
struct TTEntry {
    uint64_t key_bound;
    int16_t eval;
    int16_t score;
    Move move;
    int8_t depth;
    uint8_t generation;

    uint64_t key() const { return key_bound & KeyMask; }
    Bound bound() const { return Bound(key_bound >> 62); }
    static constexpr uint64_t KeyMask = (uint64_t(1) << 62) - 1;
};

// One slot as it sits in the table: the entry's last five fields packed into `data` (eval in bits
// 0-15, score 16-31, move 32-47, depth 48-55, generation 56-63), and its key and bound xor that
// word in `check`. Search threads read and write the two words apart, without a lock: a slot that
// two writes have mixed matches no key, where a plain layout could pair one position's key with
// another's move and score. All-zero bytes are an empty slot, as they always were.
struct TTSlot {
    std::atomic<uint64_t> check;
    std::atomic<uint64_t> data;
};
static_assert(sizeof(TTSlot) == 16, "table slot");

struct TranspositionTable {
    TTSlot *table;
    uint64_t count;
    uint8_t generation;
};

extern TranspositionTable TT;

// The largest table the "Hash" option offers, in megabytes. WebAssembly has 4 GB of memory at
// most, and its allocator grows the heap in signed 32-bit steps: a 2 GB table can never be had,
// a 1 GB one can, beside the table it replaces during a resize.
#if defined(__EMSCRIPTEN__)
constexpr int64_t TTMaxMB = 1024;
#else
constexpr int64_t TTMaxMB = 8192;
#endif

// Fetches a key's slot into the cache ahead of its probe, while the move's other work is done.
inline void tt_prefetch(uint64_t key) {
#if defined(__GNUC__)
    if (TT.table)
        __builtin_prefetch(&TT.table[uint32_t(key) & (TT.count - 1)]);
#else
    (void)key;
#endif
}

// A new search begins: what earlier searches stored stays readable, but no longer holds its slot
// against a shallower result of this one.
inline void tt_new_search() { TT.generation++; }

// Returns false when the wanted size could not be had; the table then stays usable.
bool tt_resize(uint64_t bytes);
// The entry of the key's slot when it holds that key; the copy is read whole.
std::optional<TTEntry> tt_find(uint64_t key);
// A probe that the search takes its result from keeps the slot as this search's: the entry found
// is written back with this search's generation.
void tt_refresh(const TTEntry &entry);
// The entry that a slot holds, whatever its key (for a look over the table).
TTEntry tt_entry(const TTSlot &slot);
void tt_write(uint64_t key, int depth, Bound bound, int score, int eval, Move move, int ply);
void tt_clear();
// The table as a fresh process has it, but for its size: empty, and no search begun.
void tt_reset();
void tt_free();

int score_from_tt(int score, int ply);
bool can_return_tt(bool is_pv, const TTEntry &entry, int depth, int beta, int ply);
