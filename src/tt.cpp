// tt: allocation keeps the leading slots across a resize and never leaves the engine without a
// table; a slot is replaced unless it holds a deeper result for the same position from this search.
#include "tt.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <malloc.h>
#else
#include <sys/mman.h>
#endif

TranspositionTable TT = {nullptr, 0, 0};

static uint64_t slot_count(uint64_t bytes) {
    if (bytes < sizeof(TTEntry))
        return 0;
    uint64_t c = 1;
    while (c * 2 * sizeof(TTEntry) <= bytes && c < (uint64_t(1) << 32))
        c *= 2;
    return c;
}

// Large tables are aligned to 2 MB and, on Linux, asked to live on huge pages: a probe is a
// random access into the whole table, and the page walks cost more than the probe itself.
static const size_t TableAlign = size_t(1) << 21;

static TTSlot *table_alloc(size_t size) {
    const size_t align = size >= TableAlign ? TableAlign : 64;
#if defined(_WIN32)
    return static_cast<TTSlot *>(_aligned_malloc(size, align));
#else
    void *p = nullptr;
    if (posix_memalign(&p, align, size))
        return nullptr;
#if defined(MADV_HUGEPAGE)
    if (align == TableAlign)
        madvise(p, size, MADV_HUGEPAGE);
#endif
    return static_cast<TTSlot *>(p);
#endif
}

static void table_release(TTSlot *table) {
#if defined(_WIN32)
    _aligned_free(table);
#else
    free(table);
#endif
}

bool tt_resize(uint64_t bytes) {
    uint64_t count = slot_count(bytes);
    if (count == 0)
        count = 1;
    if (count == TT.count)
        return true;

    // Try the wanted size first, then ever smaller powers of two; keep the old table as the
    // last resort, so a search always has one.
    for (uint64_t c = count; c >= 1; c /= 2) {
        const uint64_t size = c * sizeof(TTSlot);
        if (size != size_t(size))
            continue;
        if (c == TT.count)
            return false;
        TTSlot *table = table_alloc(size_t(size));
        if (!table)
            continue;
        // The leading slots that both sizes share keep their entries. No search runs meanwhile,
        // so the slots are copied and cleared as the plain bytes they are then.
        const uint64_t kept = std::min(c, TT.count);
        if (kept)
            memcpy(static_cast<void *>(table), TT.table, size_t(kept * sizeof(TTSlot)));
        memset(static_cast<void *>(table + kept), 0, size_t((c - kept) * sizeof(TTSlot)));
        table_release(TT.table);
        TT.table = table;
        TT.count = c;
        return c == count;
    }
    return false;
}

static TTSlot &slot_of(uint64_t key) { return TT.table[uint32_t(key) & (TT.count - 1)]; }

static uint64_t pack(const TTEntry &e) {
    return uint64_t(uint16_t(e.eval)) | uint64_t(uint16_t(e.score)) << 16 | uint64_t(e.move) << 32 |
           uint64_t(uint8_t(e.depth)) << 48 | uint64_t(e.generation) << 56;
}

TTEntry tt_entry(const TTSlot &slot) {
    const uint64_t data = slot.data.load(std::memory_order_relaxed);
    TTEntry e;
    e.key_bound = slot.check.load(std::memory_order_relaxed) ^ data;
    e.eval = int16_t(data);
    e.score = int16_t(data >> 16);
    e.move = Move(data >> 32);
    e.depth = int8_t(data >> 48);
    e.generation = uint8_t(data >> 56);
    return e;
}

static void store(TTSlot &slot, const TTEntry &e) {
    const uint64_t data = pack(e);
    slot.data.store(data, std::memory_order_relaxed);
    slot.check.store(e.key_bound ^ data, std::memory_order_relaxed);
}

std::optional<TTEntry> tt_find(uint64_t key) {
    assert(TT.count);
    const TTEntry e = tt_entry(slot_of(key));
    if (e.key() != (key & TTEntry::KeyMask))
        return std::nullopt;
    return e;
}

void tt_refresh(const TTEntry &entry) {
    TTEntry e = entry;
    e.generation = TT.generation;
    store(slot_of(e.key()), e);
}

void tt_write(uint64_t key, int depth, Bound bound, int score, int eval, Move move, int ply) {
    assert(TT.count);
    TTSlot &slot = slot_of(key);
    const TTEntry old = tt_entry(slot);
    if (old.key() == (key & TTEntry::KeyMask) && depth < old.depth &&
        old.generation == TT.generation)
        return;

    // Mate scores are stored counted from this node, so that any ply reads back the right distance.
    if (score >= MATE_IN_MAX_PLY)
        score += ply;
    else if (score <= -MATE_IN_MAX_PLY)
        score -= ply;

    TTEntry e;
    e.key_bound = (key & TTEntry::KeyMask) | (uint64_t(bound) << 62);
    e.eval = int16_t(eval);
    e.score = int16_t(score);
    e.move = move;
    e.depth = int8_t(depth);
    e.generation = TT.generation;
    store(slot, e);
}

void tt_clear() {
    if (TT.table)
        memset(static_cast<void *>(TT.table), 0, size_t(TT.count * sizeof(TTSlot)));
}

void tt_reset() {
    tt_clear();
    TT.generation = 0;
}

void tt_free() {
    table_release(TT.table);
    TT.table = nullptr;
    TT.count = 0;
}

int score_from_tt(int score, int ply) {
    if (score >= MATE_IN_MAX_PLY)
        return score - ply;
    if (score <= -MATE_IN_MAX_PLY)
        return score + ply;
    return score;
}

bool can_return_tt(bool is_pv, const TTEntry &entry, int depth, int beta, int ply) {
    const int s = score_from_tt(entry.score, ply);
    if (is_pv)
        return entry.depth >= depth && entry.bound() == BoundExact;
    return (entry.depth >= depth || s >= std::max(beta, MATE_IN_MAX_PLY) ||
            s < std::min(beta, -MATE_IN_MAX_PLY)) &&
           ((entry.bound() == BoundLower && s >= beta) ||
            (entry.bound() == BoundUpper && s < beta));
}
