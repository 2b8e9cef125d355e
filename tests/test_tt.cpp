// Transposition table: the size rule, resizing that keeps the leading slots, the replacement rule,
// mate scores counted from the node, and when a hit may end a node.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "tt.h"

namespace {

constexpr uint64_t MB = uint64_t(1) << 20;

// Every test starts from a fresh 1 MB table and leaves one behind for whoever runs next.
class TTTest : public testing::Test {
protected:
    void SetUp() override {
        tt_free();
        ASSERT_TRUE(tt_resize(MB));
        saved_generation = TT.generation;
    }
    void TearDown() override {
        TT.generation = saved_generation;
        tt_free();
        tt_resize(MB);
    }
    uint8_t saved_generation = 0;
};

bool slot_is_zero(const TTSlot *slot) {
    static const unsigned char zero[sizeof(TTSlot)] = {};
    return !memcmp(static_cast<const void *>(slot), zero, sizeof(TTSlot));
}

TEST_F(TTTest, SizeRule) {
    const struct {
        uint64_t bytes, count;
    } cases[] = {
        {16, 1},
        {31, 1},
        {32, 2},
        {47, 2},
        {48, 2},
        {64, 4},
        {MB - 1, 32768},
        {MB, 65536},
        {MB + 15, 65536},
        {MB + 16, 65536},
        {2 * MB, 131072},
        {3 * MB, 131072},
        {32 * MB, 2097152},
    };
    for (const auto &c : cases) {
        tt_free();
        EXPECT_TRUE(tt_resize(c.bytes)) << c.bytes << " bytes";
        EXPECT_EQ(TT.count, c.count) << c.bytes << " bytes";
        ASSERT_NE(TT.table, nullptr) << c.bytes << " bytes";
        // Fresh memory reads as empty slots.
        for (uint64_t i = 0; i < TT.count; i += TT.count / 4 + 1)
            EXPECT_TRUE(slot_is_zero(&TT.table[i])) << c.bytes << " bytes, slot " << i;
    }
}

// Fewer than 16 bytes gives no slot by the size rule; the engine still keeps a table to search
// with.
TEST_F(TTTest, TinyBudgetStillLeavesATable) {
    for (uint64_t bytes : {uint64_t(0), uint64_t(1), uint64_t(15)}) {
        tt_free();
        tt_resize(bytes);
        EXPECT_GE(TT.count, 1u) << bytes << " bytes";
        EXPECT_NE(TT.table, nullptr) << bytes << " bytes";
    }
}

TEST_F(TTTest, UnchangedSizeKeepsTableAndContents) {
    const uint64_t key = 0x123456789abcdefULL;
    tt_write(key, 9, BoundLower, 77, -5, pack_move(E2, E4), 0);
    const TTSlot *table = TT.table;
    for (uint64_t bytes : {MB, MB + 100, 2 * MB - 1}) {
        EXPECT_TRUE(tt_resize(bytes));
        EXPECT_EQ(TT.table, table) << bytes << " bytes: no reallocation";
        EXPECT_EQ(TT.count, 65536u);
        const std::optional<TTEntry> e = tt_find(key);
        ASSERT_TRUE(e) << bytes << " bytes";
        EXPECT_EQ(e->score, 77);
        EXPECT_EQ(e->depth, 9);
    }
}

// The new half must be cleared even when the allocator hands back memory that held old slots:
// shrinking a dirty heap block and growing it again makes that likely (small blocks stay in the
// heap, where the released tail keeps its bytes). 16 KB is 1024 slots.
TEST_F(TTTest, ResizeKeepsLeadingSlotsAndZeroesTheNewHalf) {
    const uint64_t small = 16 * 1024;
    ASSERT_TRUE(tt_resize(2 * small));
    memset(static_cast<void *>(TT.table), 0xA5, size_t(TT.count * sizeof(TTSlot)));
    ASSERT_TRUE(tt_resize(small));
    ASSERT_EQ(TT.count, 1024u);

    const uint64_t low = 0x0000beef00000123ULL;   // bit 10 clear: stays in the leading half
    const uint64_t high = 0x0000beef00000765ULL;  // bit 10 set: moves to the new half
    tt_write(low, 3, BoundExact, 10, 0, pack_move(G1, F3), 0);
    tt_write(high, 5, BoundExact, 30, 0, pack_move(D2, D4), 0);
    ASSERT_TRUE(tt_find(low));
    ASSERT_TRUE(tt_find(high));

    const size_t leading = size_t(TT.count * sizeof(TTSlot));
    std::vector<unsigned char> before(leading);
    memcpy(before.data(), static_cast<const void *>(TT.table), leading);

    ASSERT_TRUE(tt_resize(2 * small));
    ASSERT_EQ(TT.count, 2048u);
    EXPECT_EQ(memcmp(before.data(), static_cast<const void *>(TT.table), leading), 0)
        << "the leading slots changed";
    uint64_t dirty = 0;
    for (uint64_t i = 1024; i < TT.count; i++)
        dirty += !slot_is_zero(&TT.table[i]);
    EXPECT_EQ(dirty, 0u) << "slots of the new half that are not zero";

    const std::optional<TTEntry> e = tt_find(low);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->score, 10);
    // Slots are never moved: the entry for high is still in the leading half, but high now
    // selects a slot in the new half and is not found any more.
    EXPECT_FALSE(tt_find(high));

    // Shrinking keeps the leading slots as well.
    ASSERT_TRUE(tt_resize(small));
    EXPECT_EQ(memcmp(before.data(), static_cast<const void *>(TT.table), leading), 0);
    EXPECT_TRUE(tt_find(high));
}

// The sizes the "Hash" option gives: 1 MB to 2 MB doubles the slots the same way.
TEST_F(TTTest, GrowingFromOneToTwoMegabytes) {
    const uint64_t low = 0x0000beef00001234ULL, high = 0x0000beef00015678ULL;
    tt_write(low, 3, BoundExact, 10, 0, pack_move(G1, F3), 0);
    tt_write(high, 5, BoundExact, 30, 0, pack_move(D2, D4), 0);
    ASSERT_TRUE(tt_resize(2 * MB));
    EXPECT_EQ(TT.count, 131072u);
    ASSERT_TRUE(tt_find(low));
    EXPECT_EQ(tt_find(low)->move, pack_move(G1, F3));
    EXPECT_FALSE(tt_find(high));
    uint64_t dirty = 0;
    for (uint64_t i = 65536; i < TT.count; i++)
        dirty += !slot_is_zero(&TT.table[i]);
    EXPECT_EQ(dirty, 0u);
}

TEST_F(TTTest, WriteStoresEveryField) {
    TT.generation = 42;
    const uint64_t key = 0x3fedcba987654321ULL;
    const Move m = pack_move(E7, E8, Queen);
    tt_write(key, -1, BoundUpper, -1234, -INF, m, 0);
    const std::optional<TTEntry> e = tt_find(key);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->key(), key & TTEntry::KeyMask);
    EXPECT_EQ(e->bound(), BoundUpper);
    EXPECT_EQ(e->eval, -INF);
    EXPECT_EQ(e->score, -1234);
    EXPECT_EQ(e->move, m);
    EXPECT_EQ(e->depth, -1);
    EXPECT_EQ(e->generation, 42);

    // Only 62 bits of the key are compared: the top two bits hold the bound.
    const std::optional<TTEntry> same = tt_find(key | (uint64_t(3) << 62));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->key_bound, e->key_bound);
    EXPECT_FALSE(tt_find(key ^ 1));
    EXPECT_FALSE(tt_find(key ^ (uint64_t(1) << 61))) << "bit 61 belongs to the key";
}

TEST_F(TTTest, ReplacementRule) {
    enum { Same, Older, Other };
    const struct {
        int old_depth, age, new_depth;
        bool replaced;
        const char *what;
    } cases[] = {
        {5, Same, 4, false, "shallower result for the same position in this search"},
        {5, Same, 5, true, "equal depth replaces"},
        {5, Same, 6, true, "deeper replaces"},
        {5, Older, 1, true, "an earlier search's entry gives way to anything"},
        {100, Older, -1, true, "even to a quiescence result"},
        {1, Same, 0, false, "quiescence depth 0 never replaces a search entry of this search"},
        {1, Same, -1, false, "nor does depth -1"},
        {0, Same, -1, false, "depth -1 does not replace depth 0"},
        {0, Same, 0, true, "depth 0 replaces depth 0"},
        {-1, Same, -1, true, "depth -1 replaces depth -1"},
        {100, Other, 1, true, "another position in the slot is always overwritten"},
    };
    const uint64_t key = 0x00c0ffee00002468ULL;
    const uint64_t other = key ^ (uint64_t(0x5a) << 40);  // same slot, different position
    for (const auto &c : cases) {
        tt_clear();
        TT.generation = 7;
        const uint64_t first = c.age == Other ? other : key;
        tt_write(first, c.old_depth, BoundLower, 111, 1, pack_move(A2, A3), 0);
        if (c.age == Older)
            TT.generation = 8;
        tt_write(key, c.new_depth, BoundUpper, 222, 2, pack_move(H2, H3), 0);
        const TTEntry slot = tt_entry(TT.table[uint32_t(key) & (TT.count - 1)]);
        const TTEntry *e = &slot;
        if (c.replaced) {
            EXPECT_EQ(e->key(), key & TTEntry::KeyMask) << c.what;
            EXPECT_EQ(e->score, 222) << c.what;
            EXPECT_EQ(e->depth, c.new_depth) << c.what;
            EXPECT_EQ(e->bound(), BoundUpper) << c.what;
            EXPECT_EQ(e->move, pack_move(H2, H3)) << c.what;
            EXPECT_EQ(e->generation, TT.generation) << c.what;
        } else {
            EXPECT_EQ(e->score, 111) << c.what;
            EXPECT_EQ(e->depth, c.old_depth) << c.what;
            EXPECT_EQ(e->bound(), BoundLower) << c.what;
            EXPECT_EQ(e->move, pack_move(A2, A3)) << c.what;
        }
    }
}

TEST_F(TTTest, GenerationWrapsAround) {
    const uint64_t key = 0x1111222233334444ULL;
    TT.generation = 255;
    tt_write(key, 20, BoundExact, 5, 0, NoMove, 0);
    TT.generation = uint8_t(TT.generation + 1);
    EXPECT_EQ(TT.generation, 0);
    tt_write(key, 1, BoundExact, 6, 0, NoMove, 0);
    const std::optional<TTEntry> e = tt_find(key);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->score, 6) << "an entry of generation 255 belongs to an earlier search than 0";
    EXPECT_EQ(e->generation, 0);
}

TEST_F(TTTest, ScoreFromTT) {
    const struct {
        int stored, ply, expected;
    } cases[] = {
        {MATE - 10, 3, MATE - 13},
        {-(MATE - 10), 3, -(MATE - 13)},
        {29871, 5, 29871},
        {-29871, 5, -29871},
        {29872, 1, 29871},
        {-29872, 1, -29871},
        {MATE - 1, 0, MATE - 1},
        {0, 7, 0},
        {850, 12, 850},
        {-850, 12, -850},
    };
    for (const auto &c : cases)
        EXPECT_EQ(score_from_tt(c.stored, c.ply), c.expected)
            << "stored " << c.stored << " read at ply " << c.ply;
}

// A mate found k plies below a node at ply p has the score MATE - p - k from the root. The table
// keeps it as MATE - k, so that the same position reached at another ply q reads MATE - q - k.
TEST_F(TTTest, MateScoresRoundTripThroughTheTable) {
    const uint64_t key = 0x0abc0abc0abc0abcULL;
    for (int p : {0, 1, 3, 10, 40, 90})
        for (int k : {1, 2, 5, 20}) {
            for (int sign : {1, -1}) {
                const int score = sign * (MATE - p - k);
                tt_clear();
                tt_write(key, 4, BoundExact, score, 0, NoMove, p);
                const std::optional<TTEntry> e = tt_find(key);
                ASSERT_TRUE(e);
                EXPECT_EQ(e->score, sign * (MATE - k))
                    << "stored at ply " << p << ", mate in " << k;
                EXPECT_EQ(score_from_tt(e->score, p), score) << "ply " << p << ", mate in " << k;
                for (int q : {0, 2, 7, 30})
                    EXPECT_EQ(score_from_tt(e->score, q), sign * (MATE - q - k))
                        << "stored at ply " << p << ", read at ply " << q << ", mate in " << k;
            }
        }
    // Ordinary scores, up to the edge of the mate band, are stored as they are.
    for (int score : {0, 1, -1, 500, -500, 29871, -29871})
        for (int p : {0, 5, 60}) {
            tt_clear();
            tt_write(key, 4, BoundExact, score, 0, NoMove, p);
            const std::optional<TTEntry> e = tt_find(key);
            ASSERT_TRUE(e);
            EXPECT_EQ(e->score, score) << "ply " << p;
            EXPECT_EQ(score_from_tt(e->score, p), score) << "ply " << p;
        }
}

TEST_F(TTTest, CanReturnTT) {
    const struct {
        bool is_pv;
        int bound, score, entry_depth, depth, ply;
        bool cuts;
        const char *what;
    } cases[] = {
        // Outside the principal variation, beta 10.
        {false, BoundLower, 15, 5, 5, 2, true, "lower bound above beta, deep enough"},
        {false, BoundLower, 15, 4, 5, 2, false, "lower bound above beta, too shallow"},
        {false, BoundLower, 10, 5, 5, 2, true, "a lower bound equal to beta cuts"},
        {false, BoundLower, 5, 9, 5, 2, false, "lower bound below beta"},
        {false, BoundLower, MATE - 5, 1, 5, 2, true, "a mate cuts whatever its depth"},
        {false, BoundUpper, 5, 5, 5, 2, true, "upper bound below beta, deep enough"},
        {false, BoundUpper, 5, 4, 5, 2, false, "upper bound below beta, too shallow"},
        {false, BoundUpper, 10, 9, 5, 2, false, "an upper bound equal to beta does not"},
        {false, BoundUpper, 15, 9, 5, 2, false, "upper bound above beta"},
        {false, BoundUpper, -(MATE - 5), 0, 5, 2, true, "being mated cuts whatever the depth"},
        {false, BoundUpper, -(MATE - 5), -1, 5, 2, true, "even from a quiescence entry"},
        {false, BoundExact, 10, 9, 5, 2, false, "an exact entry never ends a non-PV node"},
        {false, BoundExact, MATE - 5, 9, 5, 2, false, "not even a mate"},
        // The mate test reads the score at the node's ply: 29875 at ply 5 is 29870, no mate.
        {false, BoundLower, 29875, 1, 5, 5, false, "mate band left after the ply correction"},
        {false, BoundLower, 29875, 1, 5, 3, true, "still a mate at ply 3 (29872)"},
        {false, BoundUpper, -29875, 1, 5, 5, false, "the same for being mated"},
        {false, BoundLower, 15, 0, 0, 0, true, "quiescence node at depth 0, entry at depth 0"},
        {false, BoundLower, 15, -1, 0, 0, false, "a depth -1 entry is too shallow for depth 0"},
        // On the principal variation only an exact entry deep enough ends the node.
        {true, BoundExact, 3, 5, 5, 2, true, "PV: exact and deep enough"},
        {true, BoundExact, 3, 4, 5, 2, false, "PV: exact but too shallow"},
        {true, BoundExact, MATE - 5, 1, 5, 2, false, "PV: a shallow mate does not cut"},
        {true, BoundLower, 50, 9, 5, 2, false, "PV: a bound does not cut"},
        {true, BoundUpper, -50, 9, 5, 2, false, "PV: nor an upper bound"},
    };
    for (const auto &c : cases) {
        TTEntry e = {};
        e.key_bound = 0x1234 | (uint64_t(c.bound) << 62);
        e.score = int16_t(c.score);
        e.depth = int8_t(c.entry_depth);
        EXPECT_EQ(can_return_tt(c.is_pv, e, c.depth, 10, c.ply), c.cuts) << c.what;
    }
}

TEST_F(TTTest, ClearEmptiesEverySlot) {
    const uint64_t last = 5000 * 0x9E3779B97F4A7C15ULL;
    for (uint64_t i = 1; i <= 5000; i++)
        tt_write(i * 0x9E3779B97F4A7C15ULL, int(i % 20), BoundLower, int(i), 3, pack_move(A2, A4),
                 0);
    ASSERT_TRUE(tt_find(last));
    const TTSlot *table = TT.table;
    tt_clear();
    EXPECT_EQ(TT.table, table);
    EXPECT_EQ(TT.count, 65536u);
    uint64_t dirty = 0;
    for (uint64_t i = 0; i < TT.count; i++)
        dirty += !slot_is_zero(&TT.table[i]);
    EXPECT_EQ(dirty, 0u);
    EXPECT_FALSE(tt_find(last));
}

TEST_F(TTTest, FreeReleasesAndResizeStartsAfresh) {
    tt_write(0x42424242ULL, 3, BoundExact, 1, 0, NoMove, 0);
    tt_free();
    EXPECT_EQ(TT.table, nullptr);
    EXPECT_EQ(TT.count, 0u);
    tt_free();  // twice is harmless
    EXPECT_EQ(TT.count, 0u);
    ASSERT_TRUE(tt_resize(MB));
    EXPECT_EQ(TT.count, 65536u);
    EXPECT_FALSE(tt_find(0x42424242ULL));
}

}  // namespace
