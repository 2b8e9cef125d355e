// magic: fills the attack blocks once at start. Each square's block holds 2^(64 - shift) sets,
// indexed by the masked occupancy times the square's multiplier.
#include "magic.h"

// Builds the lookup tables that give a rook's or bishop's attack set from a single multiply and
// shift. init_magics runs fill_blocks for the bishops and then the rooks. For each square it
// derives the mask, enumerates every occupancy of the masked squares and stores the set that
// ray_walk finds by stepping. Both piece types share one static array, and the per-square pointers
// lead into it. The lookups in magic.h repeat the same mask, multiply and shift, so they are valid
// only once init_magics has finished.
bool MagicInitialized = false;

Bitboard RookMask[64], BishopMask[64];
Bitboard *RookAttackTable[64], *BishopAttackTable[64];

// 5248 bishop entries, then a rook region of 100352 entries (the rook blocks use 96256).
static Bitboard AttackStore[105600];
// Equals the sum of 2^(64 - shift) over BishopShift: 4 * 64 + 44 * 32 + 12 * 128 + 4 * 512 = 5248.
// A changed bishop shift changes it too.
static const int BishopRegion = 5248;

// clang-format off
const int BishopShift[64] = {
    58, 59, 59, 59, 59, 59, 59, 58,
    59, 59, 59, 59, 59, 59, 59, 59,
    59, 59, 57, 57, 57, 57, 59, 59,
    59, 59, 57, 55, 55, 57, 59, 59,
    59, 59, 57, 55, 55, 57, 59, 59,
    59, 59, 57, 57, 57, 57, 59, 59,
    59, 59, 59, 59, 59, 59, 59, 59,
    58, 59, 59, 59, 59, 59, 59, 58
};

// a8, b8, c8 and h8 take one index bit fewer than their masks have squares: the occupancies that
// collide there always share one attack set.
const int RookShift[64] = {
    52, 53, 53, 53, 53, 53, 53, 52,
    53, 54, 54, 54, 54, 54, 54, 53,
    53, 54, 54, 54, 54, 54, 54, 53,
    53, 54, 54, 54, 54, 54, 54, 53,
    53, 54, 54, 54, 54, 54, 54, 53,
    53, 54, 54, 54, 54, 54, 54, 53,
    53, 54, 54, 54, 54, 54, 54, 53,
    53, 54, 54, 53, 53, 53, 53, 53
};

// Each multiplier belongs with the shift of the same square. Changing either requires that no two
// occupancies with different attack sets land on one index.
const Bitboard BishopMagic[64] = {
    0x0002020202020200, 0x0002020202020000, 0x0004010202000000, 0x0004040080000000,
    0x0001104000000000, 0x0000821040000000, 0x0000410410400000, 0x0000104104104000,
    0x0000040404040400, 0x0000020202020200, 0x0000040102020000, 0x0000040400800000,
    0x0000011040000000, 0x0000008210400000, 0x0000004104104000, 0x0000002082082000,
    0x0004000808080800, 0x0002000404040400, 0x0001000202020200, 0x0000800802004000,
    0x0000800400A00000, 0x0000200100884000, 0x0000400082082000, 0x0000200041041000,
    0x0002080010101000, 0x0001040008080800, 0x0000208004010400, 0x0000404004010200,
    0x0000840000802000, 0x0000404002011000, 0x0000808001041000, 0x0000404000820800,
    0x0001041000202000, 0x0000820800101000, 0x0000104400080800, 0x0000020080080080,
    0x0000404040040100, 0x0000808100020100, 0x0001010100020800, 0x0000808080010400,
    0x0000820820004000, 0x0000410410002000, 0x0000082088001000, 0x0000002011000800,
    0x0000080100400400, 0x0001010101000200, 0x0002020202000400, 0x0001010101000200,
    0x0000410410400000, 0x0000208208200000, 0x0000002084100000, 0x0000000020880000,
    0x0000001002020000, 0x0000040408020000, 0x0004040404040000, 0x0002020202020000,
    0x0000104104104000, 0x0000002082082000, 0x0000000020841000, 0x0000000000208800,
    0x0000000010020200, 0x0000000404080200, 0x0000040404040400, 0x0002020202020200
};

const Bitboard RookMagic[64] = {
    0x0080001020400080, 0x0040001000200040, 0x0080081000200080, 0x0080040800100080,
    0x0080020400080080, 0x0080010200040080, 0x0080008001000200, 0x0080002040800100,
    0x0000800020400080, 0x0000400020005000, 0x0000801000200080, 0x0000800800100080,
    0x0000800400080080, 0x0000800200040080, 0x0000800100020080, 0x0000800040800100,
    0x0000208000400080, 0x0000404000201000, 0x0000808010002000, 0x0000808008001000,
    0x0000808004000800, 0x0000808002000400, 0x0000010100020004, 0x0000020000408104,
    0x0000208080004000, 0x0000200040005000, 0x0000100080200080, 0x0000080080100080,
    0x0000040080080080, 0x0000020080040080, 0x0000010080800200, 0x0000800080004100,
    0x0000204000800080, 0x0000200040401000, 0x0000100080802000, 0x0000080080801000,
    0x0000040080800800, 0x0000020080800400, 0x0000020001010004, 0x0000800040800100,
    0x0000204000808000, 0x0000200040008080, 0x0000100020008080, 0x0000080010008080,
    0x0000040008008080, 0x0000020004008080, 0x0000010002008080, 0x0000004081020004,
    0x0000204000800080, 0x0000200040008080, 0x0000100020008080, 0x0000080010008080,
    0x0000040008008080, 0x0000020004008080, 0x0000800100020080, 0x0000800041000080,
    0x00FFFCDDFCED714A, 0x007FFCDDFCED714A, 0x003FFFCDFFD88096, 0x0000040810002101,
    0x0001000204080011, 0x0001000204000801, 0x0001000082000401, 0x0001FFFAABFAD1A2
};
// clang-format on

static const int RookDirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
// Each pair is a rank step and a file step, in the order ray_walk adds them.
static const int BishopDirs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

// Walks each ray from sq one square at a time; with mask set the last square of each ray is
// left out, which gives the relevant-occupancy mask.
static Bitboard ray_walk(int sq, Bitboard occ, const int dirs[4][2], bool mask) {
    Bitboard result = 0;
    for (int d = 0; d < 4; d++) {
        int r = sq / 8 + dirs[d][0], f = sq % 8 + dirs[d][1];
        while (rank_file_ok(r, f)) {
            int nr = r + dirs[d][0], nf = f + dirs[d][1];
            // A piece on a ray's last square cannot shorten the ray, so leaving it out halves the
            // table without losing information. For a rook on a1 the mask keeps b1 to g1 and a2 to
            // a7, 12 squares.
            if (mask && !rank_file_ok(nr, nf))
                break;
            Bitboard bit = Bitboard(1) << (8 * r + f);
            result |= bit;
            // Tested after the bit is set, so the first blocker counts as attacked, whichever side
            // owns it.
            if (occ & bit)
                break;
            r = nr, f = nf;
        }
    }
    return result;
}

static Bitboard *fill_blocks(Bitboard *store, Bitboard masks[64], Bitboard *tables[64],
                             const Bitboard magics[64], const int shifts[64],
                             const int dirs[4][2]) {
    for (int sq = 0; sq < 64; sq++) {
        masks[sq] = ray_walk(sq, 0, dirs, true);
        tables[sq] = store;

        // Twelve is the most a mask can hold, reached by a rook in a corner; a bishop's has at
        // most nine.
        int squares[12], n = 0;
        for (int s = 0; s < 64; s++)
            if (masks[sq] & (Bitboard(1) << s))
                squares[n++] = s;

        // Bit k of i decides whether squares[k] is occupied, so i runs through every subset, from
        // empty to full. For the rook on a1, i = 5 puts pieces on b1 and d1.
        for (uint32_t i = 0; i < (1u << n); i++) {
            Bitboard occ = 0;
            for (int k = 0; k < n; k++)
                if (i & (1u << k))
                    occ |= Bitboard(1) << squares[k];
            // Colliding occupancies overwrite each other silently, which is harmless only while
            // their attack sets are equal.
            store[(occ * magics[sq]) >> shifts[sq]] = ray_walk(sq, occ, dirs, false);
        }
        // Advances by the index range, not by the number of subsets: a8's rook has 4096 subsets
        // but only 2048 entries.
        store += Bitboard(1) << (64 - shifts[sq]);
    }
    return store;
}

void init_magics() {
    if (MagicInitialized)
        return;
    Bitboard *end = fill_blocks(AttackStore, BishopMask, BishopAttackTable, BishopMagic,
                                BishopShift, BishopDirs);
    // The rook blocks start at the fixed offset, so bishop blocks running past it would be
    // overwritten.
    assert(end == AttackStore + BishopRegion);
    end = fill_blocks(AttackStore + BishopRegion, RookMask, RookAttackTable, RookMagic, RookShift,
                      RookDirs);
    assert(end <= AttackStore + sizeof(AttackStore) / sizeof(AttackStore[0]));
    (void)end;
    // Set last, so the asserts in the lookups hold only with both sets of tables filled.
    MagicInitialized = true;
}
