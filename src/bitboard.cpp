// bitboard: fills the constant square-set tables once at start, after the sliding-attack blocks
// (the empty-board slider tables are read from them).
#include "bitboard.h"

#include <algorithm>

// Turns square geometry into lookup tables, with bit 8 * rank + file standing for a square, so a1
// is bit 0 and h8 bit 63. The tables build on one another, so the order of the loops matters:
// single squares, files and ranks come first, then the spans ahead of a pawn, then piece attacks,
// and last the sets around a king. A repeated call to init_bitboards returns at once.
bool BitboardInitialized = false;

Bitboard SquareBB[64], FileBB[8], RankBB[8], AdjacentFilesBB[8], ThreeFilesBB[8];
Bitboard PromotionRankBB[2], StartRankBB[2], InFrontBB[2][8];
Bitboard SquaresInFront[2][64], PawnSpan[2][64], PassedPawnMask[2][64];
uint8_t KingDistance[64][64];
Bitboard KingAttacks[64], KnightAttacks[64], PawnAttacks[2][64];
Bitboard BPseudoAttacks[64], RPseudoAttacks[64];
Bitboard KingArea[64], KnightReach[64], BishopReach[64], RookReach[64];
Bitboard KingFrontSquares[2][64], KingRingPawnAttacks[2][64];
Bitboard Between[64][64], Direction[64][64];
int DeBruijnIndex[64];

void init_bitboards() {
    if (BitboardInitialized)
        return;
    init_magics();

    constexpr Bitboard NotA = 0xFEFEFEFEFEFEFEFE, NotH = 0x7F7F7F7F7F7F7F7F;
    constexpr Bitboard NotAB = 0xFCFCFCFCFCFCFCFC, NotGH = 0x3F3F3F3F3F3F3F3F;

    for (int i = 0; i < 64; i++) {
        // Multiplying DeBruijn by a lone bit i is the same as shifting it left by i; the top six
        // bits then differ for each i, so all 64 entries get filled.
        DeBruijnIndex[(DeBruijn << i) >> 58] = i;
        SquareBB[i] = Bitboard(1) << i;
    }

    for (int i = 0; i < 8; i++) {
        FileBB[i] = 0x0101010101010101ULL << i;
        RankBB[i] = 0xFFULL << (8 * i);
    }
    for (int f = 0; f < 8; f++) {
        AdjacentFilesBB[f] = (f > FileA ? FileBB[f - 1] : 0) | (f < FileH ? FileBB[f + 1] : 0);
        ThreeFilesBB[f] = AdjacentFilesBB[f] | FileBB[f];
    }
    PromotionRankBB[White] = RankBB[Rank8];
    PromotionRankBB[Black] = RankBB[Rank1];
    StartRankBB[White] = RankBB[Rank2];
    StartRankBB[Black] = RankBB[Rank7];
    // The rank itself is left out: for r = 3 White gets ranks 4 to 7 and Black 0 to 2, counted
    // from zero. A pawn's last rank gives an empty set.
    for (int r = 0; r < 8; r++) {
        InFrontBB[White][r] = InFrontBB[Black][r] = 0;
        for (int q = r + 1; q < 8; q++)
            InFrontBB[White][r] |= RankBB[q];
        for (int q = r - 1; q >= 0; q--)
            InFrontBB[Black][r] |= RankBB[q];
    }

    for (int c = White; c <= Black; c++)
        for (int sq = 0; sq < 64; sq++) {
            SquaresInFront[c][sq] = InFrontBB[c][rank(sq)] & FileBB[file(sq)];
            PawnSpan[c][sq] = InFrontBB[c][rank(sq)] & AdjacentFilesBB[file(sq)];
            PassedPawnMask[c][sq] = InFrontBB[c][rank(sq)] & ThreeFilesBB[file(sq)];
        }

    for (int a = 0; a < 64; a++)
        for (int b = 0; b < 64; b++)
            KingDistance[a][b] = uint8_t(std::max(abs(rank(a) - rank(b)), abs(file(a) - file(b))));

    for (int sq = 0; sq < 64; sq++) {
        Bitboard b = SquareBB[sq];
        // The masks drop bits that wrap round the board edge: h1 (bit 7) shifted left by 1 lands
        // on a2 (bit 8), which NotA clears. Shifts by 8 keep the file and need no mask.
        KingAttacks[sq] = ((b << 1) & NotA) | ((b >> 1) & NotH) | ((b << 7) & NotH) |
                          ((b >> 7) & NotA) | (b << 8) | (b >> 8) | ((b << 9) & NotA) |
                          ((b >> 9) & NotH);
        // Jumps of two files can wrap onto two files, hence the wider masks: a1 << 6 gives g1,
        // cleared by NotGH.
        KnightAttacks[sq] = ((b << 6) & NotGH) | ((b >> 6) & NotAB) | ((b << 10) & NotAB) |
                            ((b >> 10) & NotGH) | ((b << 15) & NotH) | ((b >> 15) & NotA) |
                            ((b << 17) & NotA) | ((b >> 17) & NotH);
        PawnAttacks[White][sq] = ((b << 7) & NotH) | ((b << 9) & NotA);
        PawnAttacks[Black][sq] = ((b >> 9) & NotH) | ((b >> 7) & NotA);
        BPseudoAttacks[sq] = BishopAttackTable[sq][0];
        RPseudoAttacks[sq] = RookAttackTable[sq][0];
    }

    for (int sq = 0; sq < 64; sq++)
        for (int c = White; c <= Black; c++) {
            KingFrontSquares[c][sq] = KingAttacks[sq] & PassedPawnMask[c][sq];
            KingRingPawnAttacks[c][sq] = 0;
            // Joins the attacks of c's pawns placed on each square next to the king; b &= b - 1
            // drops the lowest bit.
            for (Bitboard b = KingAttacks[sq]; b; b &= b - 1)
                KingRingPawnAttacks[c][sq] |= PawnAttacks[c][first_bit_portable(b)];
        }

    for (int sq = 0; sq < 64; sq++) {
        KingArea[sq] = KingAttacks[sq];
        // The file tests keep the two-step squares on the king's rank: e1 adds c1 and g1, while g1
        // + 2 would be a2.
        if (file(sq) >= FileC)
            KingArea[sq] |= SquareBB[sq - 2];
        if (file(sq) <= FileF)
            KingArea[sq] |= SquareBB[sq + 2];
        KnightReach[sq] = BishopReach[sq] = RookReach[sq] = 0;
        // Attacks are symmetric, so these are also the squares from which a piece hits the area on
        // an empty board.
        for (Bitboard b = KingArea[sq]; b; b &= b - 1) {
            const int s = first_bit_portable(b);
            KnightReach[sq] |= KnightAttacks[s];
            BishopReach[sq] |= BPseudoAttacks[s];
            RookReach[sq] |= RPseudoAttacks[s];
        }
    }

    // Pairs not on a common line keep the empty set.
    for (int a = 0; a < 64; a++)
        for (int b = 0; b < 64; b++)
            Between[a][b] = Direction[a][b] = 0;
    for (int a = 0; a < 64; a++)
        for (int dr = -1; dr <= 1; dr++)
            for (int df = -1; df <= 1; df++) {
                if (!dr && !df)
                    continue;
                Bitboard ray = 0;
                int r = rank(a) + dr, f = file(a) + df;
                for (; rank_file_ok(r, f); r += dr, f += df) {
                    ray |= SquareBB[square(r, f)];
                    // Leaves out a but includes b: from a1 to d4 it holds b2, c3 and d4.
                    Between[a][square(r, f)] = ray;
                }
                // Needs the finished ray, since each square on it gets the whole line to the edge.
                for (Bitboard b = ray; b; b &= b - 1)
                    Direction[a][first_bit_portable(b)] = ray;
            }

    BitboardInitialized = true;
}
