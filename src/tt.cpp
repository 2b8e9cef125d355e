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

static TTEntry *table_alloc(size_t size) {
    const size_t align = size >= TableAlign ? TableAlign : 64;
#if defined(_WIN32)
    return static_cast<TTEntry *>(_aligned_malloc(size, align));
#else
    void *p = nullptr;
    if (posix_memalign(&p, align, size))
        return nullptr;
#if defined(MADV_HUGEPAGE)
    if (align == TableAlign)
        madvise(p, size, MADV_HUGEPAGE);
#endif
    return static_cast<TTEntry *>(p);
#endif
}

static void table_release(TTEntry *table) {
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
        const uint64_t size = c * sizeof(TTEntry);
        if (size != size_t(size))
            continue;
        if (c == TT.count)
            return false;
        TTEntry *table = table_alloc(size_t(size));
        if (!table)
            continue;
        // The leading slots that both sizes share keep their entries.
        const uint64_t kept = std::min(c, TT.count);
        if (kept)
            memcpy(table, TT.table, size_t(kept * sizeof(TTEntry)));
        memset(table + kept, 0, size_t((c - kept) * sizeof(TTEntry)));
        table_release(TT.table);
        TT.table = table;
        TT.count = c;
        return c == count;
    }
    return false;
}

TTEntry *tt_find(uint64_t key) {
    assert(TT.count);
    TTEntry *slot = &TT.table[uint32_t(key) & (TT.count - 1)];
    return slot->key() == (key & TTEntry::KeyMask) ? slot : nullptr;
}

void tt_write(uint64_t key, int depth, Bound bound, int score, int eval, Move move, int ply) {
    assert(TT.count);
    TTEntry *slot = &TT.table[uint32_t(key) & (TT.count - 1)];
    if (slot->key() == (key & TTEntry::KeyMask) && depth < slot->depth &&
        slot->generation == TT.generation)
        return;

    // Mate scores are stored counted from this node, so that any ply reads back the right distance.
    if (score >= MATE_IN_MAX_PLY)
        score += ply;
    else if (score <= -MATE_IN_MAX_PLY)
        score -= ply;

    slot->key_bound = (key & TTEntry::KeyMask) | (uint64_t(bound) << 62);
    slot->eval = int16_t(eval);
    slot->score = int16_t(score);
    slot->move = move;
    slot->depth = int8_t(depth);
    slot->generation = TT.generation;
}

void tt_clear() {
    if (TT.table)
        memset(TT.table, 0, size_t(TT.count * sizeof(TTEntry)));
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

bool can_return_tt(bool is_pv, const TTEntry *entry, int depth, int beta, int ply) {
    const int s = score_from_tt(entry->score, ply);
    if (is_pv)
        return entry->depth >= depth && entry->bound() == BoundExact;
    return (entry->depth >= depth || s >= std::max(beta, MATE_IN_MAX_PLY) ||
            s < std::min(beta, -MATE_IN_MAX_PLY)) &&
           ((entry->bound() == BoundLower && s >= beta) ||
            (entry->bound() == BoundUpper && s < beta));
}
