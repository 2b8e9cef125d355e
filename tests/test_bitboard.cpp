// Board primitives: the fast bit scans against their portable forms, the constant square-set
// tables at their edges, and every magic lookup against a ray walk written here from scratch.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bitboard.h"
#include "defs.h"
#include "helpers.h"
#include "magic.h"

namespace {

std::string sq_name(int sq) { return std::string(1, char('a' + sq % 8)) + char('1' + sq / 8); }

bool on_board(int r, int f) { return r >= 0 && r < 8 && f >= 0 && f < 8; }

// Attacks of a slider by walking each ray one square at a time, stopping after the first
// occupied square: the definition the magic blocks must reproduce for every occupancy.
const int RookRays[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
const int BishopRays[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

Bitboard walk_rays(int sq, Bitboard occ, const int (*rays)[2]) {
    Bitboard b = 0;
    for (int d = 0; d < 4; d++)
        for (int r = sq / 8 + rays[d][0], f = sq % 8 + rays[d][1]; on_board(r, f);
             r += rays[d][0], f += rays[d][1]) {
            b |= Bitboard(1) << (8 * r + f);
            if (occ & (Bitboard(1) << (8 * r + f)))
                break;
        }
    return b;
}

// The relevant occupancy: each ray without its last square at the board edge.
Bitboard walk_mask(int sq, const int (*rays)[2]) {
    Bitboard b = 0;
    for (int d = 0; d < 4; d++)
        for (int r = sq / 8 + rays[d][0], f = sq % 8 + rays[d][1];
             on_board(r + rays[d][0], f + rays[d][1]); r += rays[d][0], f += rays[d][1])
            b |= Bitboard(1) << (8 * r + f);
    return b;
}

// The values the bit tests run over: every single bit, the full set, and random words of several
// densities from a fixed seed. The raw generator output is used, never a distribution: those
// differ between standard libraries.
std::vector<Bitboard> sample_words() {
    std::vector<Bitboard> v;
    for (int i = 0; i < 64; i++)
        v.push_back(Bitboard(1) << i);
    v.push_back(~Bitboard(0));
    v.push_back(0x8000000000000001);
    v.push_back(0x5555555555555555);
    v.push_back(0xAAAAAAAAAAAAAAAA);
    std::mt19937_64 rng(20240611);
    for (int i = 0; i < 20000; i++) {
        const Bitboard a = rng(), b = rng(), c = rng();
        v.push_back(a);
        v.push_back(a & b);
        v.push_back(a & b & c);
        v.push_back(a | b);
        v.push_back(a >> (c & 63));
    }
    return v;
}

TEST(BitScan, BuiltinsAgreeWithPortableForms) {
    for (Bitboard b : sample_words()) {
        ASSERT_EQ(count_bit(b), count_bit_portable(b)) << hex(b);
        ASSERT_EQ(count_bit_swar(b), count_bit_portable(b)) << hex(b);
        if (!b)
            continue;
        ASSERT_EQ(first_bit(b), first_bit_portable(b)) << hex(b);
        // Independent of both: the lowest set bit by plain testing.
        int low = 0;
        while (!((b >> low) & 1))
            low++;
        ASSERT_EQ(first_bit(b), low) << hex(b);
        Bitboard c = b;
        ASSERT_EQ(pop_bit(&c), low) << hex(b);
        ASSERT_EQ(c, b & (b - 1)) << hex(b);
    }
    EXPECT_EQ(count_bit(0), 0);
    EXPECT_EQ(count_bit_portable(0), 0);
}

TEST(BitScan, DocumentedValues) {
    EXPECT_EQ(first_bit(Bitboard(1) << 63), 63);
    EXPECT_EQ(first_bit_portable(Bitboard(1) << 63), 63);
    EXPECT_EQ(first_bit(bb({A2, A3})), 8);
    EXPECT_EQ(count_bit(~Bitboard(0)), 64);
    EXPECT_EQ(count_bit_portable(~Bitboard(0)), 64);

    Bitboard all = ~Bitboard(0);
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(pop_bit(&all), i);
    EXPECT_EQ(all, 0u);
}

TEST(BitScan, DeBruijnIndexInvertsTheMultiplier) {
    bool seen[64] = {};
    for (int i = 0; i < 64; i++) {
        const int slot = int((DeBruijn << i) >> 58);
        EXPECT_EQ(DeBruijnIndex[slot], i) << "slot " << slot;
        EXPECT_FALSE(seen[slot]) << "slot " << slot << " reached twice";
        seen[slot] = true;
    }
}

// The sparse count must be exact for every set of at most 15 bits, including the densest words
// of that size (15 adjacent bits at every offset, and bits at both ends of the word).
TEST(BitScan, CountMax15IsExactUpTo15Bits) {
    std::mt19937_64 rng(7);
    for (int n = 0; n <= 15; n++)
        for (int trial = 0; trial < 2000; trial++) {
            Bitboard b = 0;
            while (count_bit_portable(b) < n)
                b |= Bitboard(1) << (rng() & 63);
            ASSERT_EQ(count_bit_max15(b), n) << hex(b);
        }
    for (int shift = 0; shift <= 49; shift++) {
        const Bitboard b = Bitboard(0x7FFF) << shift;
        ASSERT_EQ(count_bit_max15(b), 15) << hex(b);
    }
    EXPECT_EQ(count_bit_max15(0xFFF0000000000007), 15);
}

TEST(Bitboard, ShiftBit) {
    const Bitboard b = bb({A1, H1, E4, A8, H8});
    EXPECT_EQ(shift_bit(b, 8), bb({A2, H2, E5}));
    EXPECT_EQ(shift_bit(b, -8), bb({E3, A7, H7}));
    EXPECT_EQ(shift_bit(b, 1), bb({B1, F4, B8}) | (Bitboard(1) << A2));  // h1 wraps onto a2
    EXPECT_EQ(shift_bit(b, -63), 1u);
    EXPECT_EQ(shift_bit(b, 63), Bitboard(1) << 63);
}

TEST(Bitboard, CoreTypes) {
    EXPECT_EQ(square(7, 7), H8);
    EXPECT_EQ(square(0, 0), A1);
    EXPECT_EQ(rank(H8), 7);
    EXPECT_EQ(file(H8), 7);
    EXPECT_EQ(rank(E4), Rank4);
    EXPECT_EQ(file(E4), FileE);
    EXPECT_EQ(opp_color(White), Black);
    EXPECT_EQ(opp_color(Black), White);
    EXPECT_FALSE(piece_ok(NoPiece));
    EXPECT_FALSE(piece_ok(-1));
    EXPECT_TRUE(piece_ok(King));
    EXPECT_TRUE(is_slider(Queen));
    EXPECT_TRUE(is_slider(Bishop));
    EXPECT_TRUE(is_slider(Rook));
    EXPECT_FALSE(is_slider(King));
    EXPECT_FALSE(is_slider(Knight));
    EXPECT_FALSE(is_slider(Pawn));
    EXPECT_FALSE(square_ok(NoSquare));
    EXPECT_FALSE(square_ok(-1));
    EXPECT_TRUE(square_ok(H8));
    EXPECT_FALSE(color_ok(NoColor));
    EXPECT_FALSE(rank_file_ok(8, 0));
    EXPECT_FALSE(rank_file_ok(0, -1));
    EXPECT_TRUE(is_mate_score(29872));
    EXPECT_FALSE(is_mate_score(29871));
    EXPECT_TRUE(is_mate_score(-29872));
    EXPECT_FALSE(is_mate_score(-29871));
    EXPECT_TRUE(is_mate_score(MATE));
}

TEST(Bitboard, TableEdgeCases) {
    struct Case {
        const char *name;
        Bitboard actual, expected;
    };
    const Bitboard diag_a1h8 = bb({B2, C3, D4, E5, F6, G7, H8});
    const Case cases[] = {
        {"Between[A1][H8]", Between[A1][H8], diag_a1h8},
        {"Between[H8][A1]", Between[H8][A1], bb({G7, F6, E5, D4, C3, B2, A1})},
        {"Between[A1][B3]", Between[A1][B3], 0},
        {"Between[A1][B2]", Between[A1][B2], bb({B2})},
        {"Between[A1][A1]", Between[A1][A1], 0},
        {"Between[E4][E8]", Between[E4][E8], bb({E5, E6, E7, E8})},
        {"Between[H1][A1]", Between[H1][A1], bb({G1, F1, E1, D1, C1, B1, A1})},
        {"Between[A8][H1]", Between[A8][H1], bb({B7, C6, D5, E4, F3, G2, H1})},
        {"Between[H7][A8]", Between[H7][A8], 0},  // looks close, shares no line
        {"Direction[A1][C3]", Direction[A1][C3], diag_a1h8},
        {"Direction[C3][A1]", Direction[C3][A1], bb({B2, A1})},
        {"Direction[E4][E4]", Direction[E4][E4], 0},
        {"Direction[E4][F6]", Direction[E4][F6], 0},
        {"Direction[D4][D6]", Direction[D4][D6], bb({D5, D6, D7, D8})},
        {"Direction[H1][G1]", Direction[H1][G1], bb({G1, F1, E1, D1, C1, B1, A1})},
        {"PawnAttacks[White][A2]", PawnAttacks[White][A2], bb({B3})},
        {"PawnAttacks[White][H2]", PawnAttacks[White][H2], bb({G3})},
        {"PawnAttacks[White][E4]", PawnAttacks[White][E4], bb({D5, F5})},
        {"PawnAttacks[Black][H8]", PawnAttacks[Black][H8], bb({G7})},
        {"PawnAttacks[Black][A7]", PawnAttacks[Black][A7], bb({B6})},
        {"PawnAttacks[White][H8]", PawnAttacks[White][H8], 0},
        {"PawnAttacks[Black][A1]", PawnAttacks[Black][A1], 0},
        {"InFrontBB[White][Rank1]", InFrontBB[White][Rank1], 0xFFFFFFFFFFFFFF00},
        {"InFrontBB[White][Rank8]", InFrontBB[White][Rank8], 0},
        {"InFrontBB[Black][Rank1]", InFrontBB[Black][Rank1], 0},
        {"InFrontBB[Black][Rank8]", InFrontBB[Black][Rank8], 0x00FFFFFFFFFFFFFF},
        {"InFrontBB[White][Rank4]", InFrontBB[White][Rank4], 0xFFFFFFFF00000000},
        {"InFrontBB[Black][Rank4]", InFrontBB[Black][Rank4], 0x0000000000FFFFFF},
        {"PassedPawnMask[White][E4]", PassedPawnMask[White][E4],
         bb({D5, E5, F5, D6, E6, F6, D7, E7, F7, D8, E8, F8})},
        {"PassedPawnMask[Black][A5]", PassedPawnMask[Black][A5],
         bb({A4, B4, A3, B3, A2, B2, A1, B1})},
        {"PassedPawnMask[White][H7]", PassedPawnMask[White][H7], bb({G8, H8})},
        {"SquaresInFront[White][E2]", SquaresInFront[White][E2], bb({E3, E4, E5, E6, E7, E8})},
        {"SquaresInFront[Black][E2]", SquaresInFront[Black][E2], bb({E1})},
        {"PawnSpan[White][A6]", PawnSpan[White][A6], bb({B7, B8})},
        {"PawnSpan[Black][H3]", PawnSpan[Black][H3], bb({G2, G1})},
        {"AdjacentFilesBB[FileA]", AdjacentFilesBB[FileA], FileBB[FileB]},
        {"AdjacentFilesBB[FileH]", AdjacentFilesBB[FileH], FileBB[FileG]},
        {"AdjacentFilesBB[FileD]", AdjacentFilesBB[FileD], FileBB[FileC] | FileBB[FileE]},
        {"ThreeFilesBB[FileA]", ThreeFilesBB[FileA], FileBB[FileA] | FileBB[FileB]},
        {"ThreeFilesBB[FileH]", ThreeFilesBB[FileH], FileBB[FileG] | FileBB[FileH]},
        {"FileBB[FileC]", FileBB[FileC], 0x0404040404040404},
        {"RankBB[Rank3]", RankBB[Rank3], 0x0000000000FF0000},
        {"PromotionRankBB[White]", PromotionRankBB[White], 0xFF00000000000000},
        {"PromotionRankBB[Black]", PromotionRankBB[Black], 0x00000000000000FF},
        {"StartRankBB[White]", StartRankBB[White], 0x000000000000FF00},
        {"StartRankBB[Black]", StartRankBB[Black], 0x00FF000000000000},
        {"KnightAttacks[A1]", KnightAttacks[A1], bb({B3, C2})},
        {"KnightAttacks[H8]", KnightAttacks[H8], bb({G6, F7})},
        {"KnightAttacks[B7]", KnightAttacks[B7], bb({D8, D6, A5, C5})},
        {"KnightAttacks[G2]", KnightAttacks[G2], bb({E1, E3, F4, H4})},
        {"KingAttacks[A1]", KingAttacks[A1], bb({A2, B1, B2})},
        {"KingAttacks[H8]", KingAttacks[H8], bb({G8, G7, H7})},
        {"KingAttacks[A5]", KingAttacks[A5], bb({A4, B4, B5, A6, B6})},
        {"KingFrontSquares[White][E1]", KingFrontSquares[White][E1], bb({D2, E2, F2})},
        {"KingFrontSquares[Black][E1]", KingFrontSquares[Black][E1], 0},
        {"KingFrontSquares[Black][H8]", KingFrontSquares[Black][H8], bb({G7, H7})},
        {"KingRingPawnAttacks[White][A1]", KingRingPawnAttacks[White][A1],
         bb({A2, B3, A3, C2, C3})},
        {"RPseudoAttacks[A1]", RPseudoAttacks[A1], (FileBB[FileA] | RankBB[Rank1]) & ~bb({A1})},
        {"BPseudoAttacks[A1]", BPseudoAttacks[A1], diag_a1h8},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hex(c.actual), hex(c.expected)) << c.name;

    EXPECT_EQ(king_dist(A1, H8), 7);
    EXPECT_EQ(king_dist(A1, B3), 2);
    EXPECT_EQ(king_dist(E4, E4), 0);
    EXPECT_EQ(int(KingDistance[H1][A8]), 7);
    for (int sq = 0; sq < 64; sq++) {
        EXPECT_EQ(PassedPawnMask[White][square(Rank8, file(sq))], 0u);
        EXPECT_EQ(PassedPawnMask[Black][square(Rank1, file(sq))], 0u);
    }
}

// The whole of Between, Direction and KingDistance from plain geometry: a pair shares a line when
// the rank and file steps are equal or one is zero; the squares of the segment and of the ray
// follow from the step.
TEST(Bitboard, LineTablesMatchGeometry) {
    for (int a = 0; a < 64; a++)
        for (int b = 0; b < 64; b++) {
            const int dr = rank(b) - rank(a), df = file(b) - file(a);
            const int adr = dr < 0 ? -dr : dr, adf = df < 0 ? -df : df;
            const int dist = adr > adf ? adr : adf;
            ASSERT_EQ(king_dist(a, b), dist) << sq_name(a) << " " << sq_name(b);

            Bitboard between = 0, ray = 0;
            if (a != b && (dr == 0 || df == 0 || adr == adf)) {
                const int sr = (dr > 0) - (dr < 0), sf = (df > 0) - (df < 0);
                for (int k = 1; on_board(rank(a) + k * sr, file(a) + k * sf); k++) {
                    const int sq = square(rank(a) + k * sr, file(a) + k * sf);
                    ray |= Bitboard(1) << sq;
                    if (k <= dist)
                        between |= Bitboard(1) << sq;
                }
            }
            ASSERT_EQ(hex(Between[a][b]), hex(between)) << "Between " << sq_name(a) << sq_name(b);
            ASSERT_EQ(hex(Direction[a][b]), hex(ray)) << "Direction " << sq_name(a) << sq_name(b);
        }
}

// A wrap across the board edge in a step table shows up as a wrong total: a knight has 336 moves
// on an empty board and a king 420; a pawn of each colour 98 captures.
TEST(Bitboard, StepTablesHaveNoWraps) {
    int knight = 0, king = 0, pawn[2] = {0, 0};
    for (int sq = 0; sq < 64; sq++) {
        knight += count_bit(KnightAttacks[sq]);
        king += count_bit(KingAttacks[sq]);
        for (int c = White; c <= Black; c++)
            pawn[c] += count_bit(PawnAttacks[c][sq]);
        for (Bitboard b = KnightAttacks[sq] | KingAttacks[sq]; b;) {
            const int to = pop_bit(&b);
            ASSERT_LE(abs(file(to) - file(sq)), 2) << sq_name(sq) << " " << sq_name(to);
        }
    }
    EXPECT_EQ(knight, 336);
    EXPECT_EQ(king, 420);
    // Pawns on the last rank attack nothing ahead of them; the other 56 squares give 98 each.
    EXPECT_EQ(pawn[White], 98);
    EXPECT_EQ(pawn[Black], 98);
}

// The king's area holds its steps and both castling crossings; a piece is in reach of the area
// exactly when its empty-board attacks meet it, so leaving the others out can hide no attack.
TEST(Bitboard, KingAreaAndReach) {
    const struct {
        int sq;
        Bitboard area;
    } areas[] = {
        {E1, SquareBB[C1] | SquareBB[D1] | SquareBB[F1] | SquareBB[G1] | SquareBB[D2] |
                 SquareBB[E2] | SquareBB[F2]},
        {A1, SquareBB[B1] | SquareBB[C1] | SquareBB[A2] | SquareBB[B2]},
        {G8,
         SquareBB[E8] | SquareBB[F8] | SquareBB[H8] | SquareBB[F7] | SquareBB[G7] | SquareBB[H7]},
    };
    for (const auto &c : areas)
        EXPECT_EQ(hex(KingArea[c.sq]), hex(c.area)) << sq_name(c.sq);

    for (int ksq = 0; ksq < 64; ksq++)
        for (int sq = 0; sq < 64; sq++) {
            const Bitboard area = KingArea[ksq], bit = SquareBB[sq];
            EXPECT_EQ(!!(KnightReach[ksq] & bit), !!(KnightAttacks[sq] & area));
            EXPECT_EQ(!!(BishopReach[ksq] & bit), !!(walk_rays(sq, 0, BishopRays) & area));
            EXPECT_EQ(!!(RookReach[ksq] & bit), !!(walk_rays(sq, 0, RookRays) & area))
                << sq_name(ksq) << " " << sq_name(sq);
        }
}

TEST(Magic, MasksAndShifts) {
    for (int sq = 0; sq < 64; sq++) {
        EXPECT_EQ(hex(RookMask[sq]), hex(walk_mask(sq, RookRays))) << sq_name(sq);
        EXPECT_EQ(hex(BishopMask[sq]), hex(walk_mask(sq, BishopRays))) << sq_name(sq);
        EXPECT_EQ(64 - BishopShift[sq], count_bit(BishopMask[sq])) << sq_name(sq);
        // Four eighth-rank squares index with one bit fewer than their masks hold.
        const bool shortened = sq == A8 || sq == B8 || sq == C8 || sq == H8;
        EXPECT_EQ(64 - RookShift[sq], count_bit(RookMask[sq]) - (shortened ? 1 : 0)) << sq_name(sq);
    }
    EXPECT_EQ(count_bit(RookMask[A8]), 12);
    EXPECT_EQ(count_bit(RookMask[B8]), 11);
    EXPECT_EQ(count_bit(RookMask[C8]), 11);
    EXPECT_EQ(count_bit(RookMask[H8]), 12);
}

// Every subset of every mask, looked up, equals the ray walk; each subset is also looked up with
// random noise outside the mask (the square itself, the edges), which must change nothing. A
// collision on a shortened square or two overlapping blocks would break some subset here.
TEST(Magic, EverySubsetMatchesTheRayWalk) {
    std::mt19937_64 rng(99);
    for (int sq = 0; sq < 64; sq++)
        for (int kind = 0; kind < 2; kind++) {
            const Bitboard mask = kind ? RookMask[sq] : BishopMask[sq];
            const int(*rays)[2] = kind ? RookRays : BishopRays;
            int subsets = 0;
            Bitboard occ = 0;
            do {
                const Bitboard expected = walk_rays(sq, occ, rays);
                const Bitboard noisy = occ | (rng() & ~mask);
                const Bitboard got = kind ? rook_attack(sq, occ) : bishop_attack(sq, occ);
                const Bitboard got_noisy = kind ? rook_attack(sq, noisy) : bishop_attack(sq, noisy);
                ASSERT_EQ(hex(got), hex(expected))
                    << (kind ? "rook " : "bishop ") << sq_name(sq) << " occ " << hex(occ);
                ASSERT_EQ(hex(got_noisy), hex(expected))
                    << (kind ? "rook " : "bishop ") << sq_name(sq) << " occ " << hex(noisy);
                subsets++;
                occ = (occ - mask) & mask;  // next subset of the mask
            } while (occ);
            ASSERT_EQ(subsets, 1 << count_bit(mask)) << sq_name(sq);
        }
}

TEST(Magic, DocumentedLookups) {
    EXPECT_EQ(hex(rook_attack(A1, 0)), hex((FileBB[FileA] | RankBB[Rank1]) & ~bb({A1})));
    EXPECT_EQ(count_bit(rook_attack(A1, 0)), 14);
    EXPECT_EQ(hex(bishop_attack(A1, 0)), hex(bb({B2, C3, D4, E5, F6, G7, H8})));
    EXPECT_EQ(hex(rook_attack(A1, bb({A3, C1}))), hex(bb({A2, A3, B1, C1})));
    EXPECT_EQ(hex(rook_attack(A1, bb({A1, A8, H1}))), hex(rook_attack(A1, 0)));
    // On a8 these two occupancies share an index; both must read the true set.
    const Bitboard a8 = bb({B8}) | (FileBB[FileA] & ~bb({A8}));
    EXPECT_EQ(hex(rook_attack(A8, bb({B8}))), hex(a8));
    EXPECT_EQ(hex(rook_attack(A8, bb({B8, C8}))), hex(a8));
    for (int sq = 0; sq < 64; sq++) {
        EXPECT_EQ(RPseudoAttacks[sq], rook_attack(sq, 0)) << sq_name(sq);
        EXPECT_EQ(BPseudoAttacks[sq], bishop_attack(sq, 0)) << sq_name(sq);
    }
}

TEST(Magic, PieceAttackServesEveryKind) {
    std::mt19937_64 rng(5);
    for (int i = 0; i < 2000; i++) {
        const int sq = int(rng() & 63);
        const Bitboard occ = rng() & rng();
        ASSERT_EQ(piece_attack(Queen, sq, occ),
                  walk_rays(sq, occ, RookRays) | walk_rays(sq, occ, BishopRays))
            << sq_name(sq) << " occ " << hex(occ);
        ASSERT_EQ(piece_attack(Rook, sq, occ), walk_rays(sq, occ, RookRays));
        ASSERT_EQ(piece_attack(Bishop, sq, occ), walk_rays(sq, occ, BishopRays));
        ASSERT_EQ(piece_attack(Knight, sq, occ), KnightAttacks[sq]);
        ASSERT_EQ(piece_attack(King, sq, occ), KingAttacks[sq]);
    }
}

}  // namespace
