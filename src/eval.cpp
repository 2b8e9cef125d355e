// eval: every term adds into one tally of opening and endgame values per colour; only the blend
// at the end turns it into one score for the side to move.
#include "eval.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bitboard.h"
#include "psq.h"

// Every term counts bits. Where a program can pick a version of a function when it starts (ELF
// on x86), the terms that count are built twice, with the processor's bit-count instruction and
// without it, and a processor that has the instruction runs the first: a count is then one
// instruction instead of a dozen. The counts, and so every score, are the same in both. (Clang 14
// leaves such a function without its plain name, so that other files cannot call it: GCC only.)
#if defined(__GNUC__) && !defined(__clang__) && defined(__ELF__) &&                                \
    (defined(__x86_64__) || defined(__i386__))
#define COUNTING __attribute__((target_clones("popcnt", "default")))
static inline int bits(Bitboard b) { return __builtin_popcountll(b); }
// The instruction counts any set: the short count has nothing left to save.
static inline int bits_max15(Bitboard b) { return bits(b); }
#else
#define COUNTING
static inline int bits(Bitboard b) { return count_bit(b); }
static inline int bits_max15(Bitboard b) { return count_bit_max15(b); }
#endif

// Every weight of the evaluation, as {opening, endgame} where the term has both. Penalties are
// written negative, all but the loose piece's, which is subtracted together with a share of the
// piece's value.
// clang-format off
static constexpr Eval Tempo                  = {   9,   4 };  // for the side to move
static constexpr Eval BishopPair             = {  50,  50 };

// Mobility, per square reached beyond a par (what an average piece of the kind reaches). A queen
// counts twice, along lines and along diagonals.
static constexpr Eval Mobility[6] = {
    //    P           N           B           R           Q           K
    {   0,   0 }, {   4,   4 }, {   5,   5 }, {   2,   4 }, {   1,   2 }, {   0,   0 }
};
static constexpr int  KnightPar              = 3;
static constexpr int  LinePar                = 5;
static constexpr int  DiagonalPar            = 4;

// A rook on a file without own pawns, by [open file][the enemy king on the file].
static constexpr Eval RookFile[2][2] = {
    { {   8,   4 }, {  12,   6 } },  // half-open: only enemy pawns on it
    { {  16,   8 }, {  24,  12 } },  // open
};
static constexpr Eval RookOnSeventh          = {  20,  40 };
static constexpr Eval QueenOnSeventh         = {  10,  20 };
// On an outpost, and that much more where an own pawn defends it.
static constexpr Eval KnightOutpost          = {   2,   2 };
static constexpr Eval KnightOutpostDefended  = {   3,   3 };
static constexpr Eval BishopOutpost          = {   1,   1 };
static constexpr Eval BishopOutpostDefended  = {   2,   2 };
// Files c to f, from the fourth to the sixth rank as each side sees the board.
static const Bitboard OutpostZone[2] = {0x3c3c3c000000, 0x3c3c3c0000};

// Pawn structure. Isolated and backward pawns cost more [on an open file], where enemy pieces
// can attack them from the front.
static constexpr Eval Doubled                = { -10, -20 };
static constexpr Eval Isolated[2]            = { { -10, -20 }, { -20, -20 } };
static constexpr Eval Backward[2]            = { {  -8, -10 }, { -16, -10 } };
static constexpr Eval Connected              = {   5,   0 };
static constexpr Eval Storm                  = {   3,   0 };  // ahead of their king, in their half
// A candidate gains this, endgame, times the square of its rank, less a rank per step by which
// the enemy king is nearer to it than ours.
static constexpr int  Candidate              = 1;

// Passed pawns, by r, the relative rank less one (0 on the second rank, 5 on the seventh), and by
// advance = r * (r - 1), which stays 0 until the fourth rank: only then is a passer a threat.
static constexpr int  PassedOpening          = 8;  // times advance
static constexpr int  PassedEndgame          = 4;  // times r * r
static constexpr int  PassedEndgameBase      = 4;
static constexpr int  PassedConnected        = 6;  // endgame, times r
// The kings' distances to the square in front, endgame, times advance: the enemy king's counts
// twice, ours once; ours to the square after it is subtracted at half weight.
static constexpr int  EnemyKingDistance      = 2;
static constexpr int  OwnKingDistance        = 1;
static constexpr int  OwnKingTwoAheadDivisor = 2;
// Against king and pawns, a passer the king cannot catch scores nearly a queen, less per step
// it still has to go.
static constexpr int  Unstoppable            = 1000;
static constexpr int  UnstoppablePerStep     = 100;
// The path to promotion, endgame, times advance, by its squares: none held or attacked by them
// and all covered by us; none held or attacked by them; all of theirs covered by us too; others.
static constexpr int  PathFree               = 7;
static constexpr int  PathUnblocked          = 6;
static constexpr int  PathDefended           = 5;
static constexpr int  PathContested          = 3;

// A loose piece costs a 32nd of its material value, rounded down, and this much more.
static constexpr int  LooseShare             = 32;
static constexpr Eval LoosePenalty           = {   5,  10 };

// King safety, opening only: each attacker's weight per square of the king's zone it hits (a
// queen counts as a rook and as a bishop), and what each pawn missing from the shield costs.
static constexpr int  PawnAttackWeight       = 2;
static constexpr int  KnightAttackWeight     = 3;
static constexpr int  DiagonalAttackWeight   = 3;
static constexpr int  LineAttackWeight       = 4;
static constexpr int  FullShield             = 3;  // squares in front of the king
static constexpr int  MissingShieldWeight    = 3;
// clang-format on

// The scale of the game phase: the opening material of both armies at the start, pawns included,
// 2 * (8 * 85 + 4 * 340 + 2 * 550 + 1100). What it scales is the opening piece-square total of
// the pieces without the pawns, kings included, which is 6860 at the start: the start position is
// blended about four parts opening to one part endgame, and the endgame share grows as pieces go.
static const int PhaseTotal = 8480;

static constexpr Eval operator+(Eval a, Eval b) { return {a.op + b.op, a.eg + b.eg}; }
static constexpr Eval operator*(int k, Eval w) { return {k * w.op, k * w.eg}; }
static inline void operator+=(Eval &a, Eval b) { a = a + b; }

static inline void add(EvalTally *e, int color, int op, int eg) {
    e->op[color] = int16_t(e->op[color] + op);
    e->eg[color] = int16_t(e->eg[color] + eg);
}

static inline void add(EvalTally *e, int color, Eval w) { add(e, color, w.op, w.eg); }

void add_eval(EvalTally *e1, const EvalTally *e2) {
    assert(e1 && e2);
    for (int c = White; c <= Black; c++)
        add(e1, c, e2->op[c], e2->eg[c]);
}

// Relative rank: 0 on the colour's own back rank, 7 on its promotion rank.
static inline int rel_rank(int color, int sq) { return color == White ? rank(sq) : 7 - rank(sq); }

// Material

COUNTING static bool drawish_material(const Board *B) {
    int knights[2], rooks[2], queens[2], minors[2];
    for (int c = White; c <= Black; c++) {
        knights[c] = bits(B->b[c][Knight]);
        rooks[c] = bits(B->b[c][Rook]);
        queens[c] = bits(B->b[c][Queen]);
        minors[c] = knights[c] + bits(B->b[c][Bishop]);
    }

    // Equal heavy pieces, at most one each, and minor pieces within one of each other (or a knight
    // pair against at most two): neither side can force a win.
    const bool same_heavy = queens[White] == queens[Black] && rooks[White] == rooks[Black];
    const bool one_heavy = queens[White] + rooks[White] <= 1 || queens[Black] + rooks[Black] <= 1;
    const bool minors_even = abs(minors[White] - minors[Black]) <= 1 ||
                             (knights[White] == 2 && minors[Black] <= 2) ||
                             (knights[Black] == 2 && minors[White] <= 2);
    if (same_heavy && one_heavy && minors_even)
        return true;

    // An exchange up against one or two minor pieces; a queen against two rooks.
    for (int us = White; us <= Black; us++) {
        const int them = opp_color(us);
        if (queens[us] == queens[them] && rooks[us] == rooks[them] + 1 &&
            (minors[them] == minors[us] + 1 || minors[them] == minors[us] + 2))
            return true;
        if (queens[us] == queens[them] + 1 && rooks[them] == rooks[us] + 2 &&
            minors[us] == minors[them])
            return true;
    }
    return false;
}

COUNTING void eval_material(const Board *B, EvalTally *e) {
    if (!(B->b[White][Pawn] | B->b[Black][Pawn]) && drawish_material(B)) {
        // Without pawns such material cannot win: only the kings' placement is left to judge.
        for (int c = White; c <= Black; c++)
            add(e, c, get_psqtab(c, Opening, King, B->king_pos[c]),
                get_psqtab(c, Endgame, King, B->king_pos[c]));
        return;
    }
    for (int c = White; c <= Black; c++) {
        add(e, c, B->st->psq[c].op, B->st->psq[c].eg);
        if (bits(B->b[c][Bishop]) >= 2)
            add(e, c, BishopPair);
    }
}

// Mobility

COUNTING void eval_mobility(const Board *B, EvalTally *e) {
    const auto &attacks = attack_maps(B);
    const Bitboard occ = B->st->occ;
    for (int us = White; us <= Black; us++) {
        const int them = opp_color(us);
        // Squares guarded by enemy pawns are no real choice; own pieces count as reachable.
        const Bitboard area = ~(B->b[us][Pawn] | attacks[them][Pawn]);
        // Rooks and queens see through their own rooks, so doubled rooks are not penalised;
        // bishops and queens likewise through their own bishops.
        const Bitboard rook_occ = occ & ~B->b[us][Rook], bishop_occ = occ & ~B->b[us][Bishop];
        // Each kind's squares beyond par are summed and weighted once, which gives the tally
        // that weighting each piece would. A queen's lines and diagonals never share a square.
        int knights = 0, rooks = 0, bishops = 0, queens = 0;
        Bitboard b;
        for (b = B->b[us][Knight]; b;)
            knights += bits_max15(KnightAttacks[pop_bit(&b)] & area) - KnightPar;
        for (b = B->b[us][Rook]; b;)
            rooks += bits_max15(rook_attack(pop_bit(&b), rook_occ) & area) - LinePar;
        for (b = B->b[us][Bishop]; b;)
            bishops += bits_max15(bishop_attack(pop_bit(&b), bishop_occ) & area) - DiagonalPar;
        for (b = B->b[us][Queen]; b;) {
            const int sq = pop_bit(&b);
            const Bitboard reach = rook_attack(sq, rook_occ) | bishop_attack(sq, bishop_occ);
            queens += bits(reach & area) - LinePar - DiagonalPar;
        }
        add(e, us,
            knights * Mobility[Knight] + rooks * Mobility[Rook] + bishops * Mobility[Bishop] +
                queens * Mobility[Queen]);
    }
}

// Pieces: rooks on files and on the seventh, outposts

COUNTING void eval_pieces(const Board *B, EvalTally *e) {
    const auto &attacks = attack_maps(B);
    for (int us = White; us <= Black; us++) {
        const int them = opp_color(us);
        const Bitboard our_pawns = B->b[us][Pawn], their_pawns = B->b[them][Pawn];

        for (Bitboard b = B->b[us][Rook]; b;) {
            const int sq = pop_bit(&b);
            const Bitboard f = file_bb(sq);
            if (f & our_pawns)
                continue;
            const bool open = !(f & their_pawns), king_file = f & B->b[them][King];
            add(e, us, RookFile[open][king_file]);
        }

        const Bitboard seventh = StartRankBB[them];
        if ((get_RQ(B, us) & seventh) &&
            ((B->b[them][King] & PromotionRankBB[us]) || (their_pawns & seventh))) {
            const int rooks = bits(B->b[us][Rook] & seventh);
            const int queens = bits(B->b[us][Queen] & seventh);
            add(e, us, rooks * RookOnSeventh + queens * QueenOnSeventh);
        }

        const Bitboard outposts = OutpostZone[us] & ~attacks[them][Pawn];
        const Bitboard defended = attacks[us][Pawn];
        const Bitboard knights = B->b[us][Knight] & outposts, bishops = B->b[us][Bishop] & outposts;
        // The zone has twelve squares: the short count is exact.
        add(e, us,
            bits_max15(knights) * KnightOutpost +
                bits_max15(knights & defended) * KnightOutpostDefended +
                bits_max15(bishops) * BishopOutpost +
                bits_max15(bishops & defended) * BishopOutpostDefended);
    }
}

// Pawns and their cache

PawnEntry PawnTable[PawnTableSize];
static bool PawnTableFresh = true;

COUNTING static void compute_pawn_entry(const Board *B, PawnEntry *entry) {
    for (int us = White; us <= Black; us++) {
        const int them = opp_color(us);
        const int ksq_us = B->king_pos[us], ksq_them = B->king_pos[them];
        const Bitboard our_pawns = B->b[us][Pawn], their_pawns = B->b[them][Pawn];
        const int up = us == White ? 8 : -8;
        Eval score = {0, 0};

        for (Bitboard b = our_pawns; b;) {
            const int sq = pop_bit(&b), push = sq + up, rel = rel_rank(us, sq);

            const bool doubled = SquaresInFront[us][sq] & our_pawns;
            const bool open = !(SquaresInFront[us][sq] & (our_pawns | their_pawns));
            const bool passed = open && !(PassedPawnMask[us][sq] & their_pawns);
            const Bitboard neighbours = our_pawns & adjacent_files_bb(sq);
            const bool isolated = !neighbours;
            const bool connected = neighbours & (RankBB[rank(sq)] | RankBB[rank(sq - up)]);
            const bool backward =
                !passed && !isolated && !connected && !(neighbours & InFrontBB[them][rank(sq)]) &&
                !(their_pawns & PawnAttacks[us][sq]) && (their_pawns & PawnAttacks[us][push]);
            const bool storm = !(SquaresInFront[us][sq] & our_pawns) &&
                               (PassedPawnMask[them][ksq_them] & SquareBB[sq]) &&
                               (EnemyHalfBB[us] & SquareBB[sq]);
            const bool candidate =
                !passed && connected && open && bits(PawnSpan[us][sq] & their_pawns) <= 1;

            if (doubled)
                score += Doubled;
            if (isolated)
                score += Isolated[open];
            if (backward)
                score += Backward[open];
            if (connected)
                score += Connected;
            if (storm)
                score += Storm;

            if (candidate) {
                int r = rel;
                const int dist_us = king_dist(ksq_us, sq), dist_them = king_dist(ksq_them, sq);
                if (dist_them < dist_us)
                    r -= dist_us - dist_them;
                r = std::max(r, 0);
                score.eg += Candidate * r * r;
            } else if (passed) {
                entry->passers |= SquareBB[sq];
                const int r = rel - 1, advance = r * (r - 1);
                score.op += PassedOpening * advance;
                score.eg += PassedEndgame * r * r + PassedEndgameBase;
                if (advance > 0) {
                    score.eg += advance * (EnemyKingDistance * king_dist(push, ksq_them) -
                                           OwnKingDistance * king_dist(push, ksq_us));
                    const int two_ahead = push + up;
                    if (square_ok(two_ahead))
                        score.eg -=
                            (advance * king_dist(two_ahead, ksq_us)) / OwnKingTwoAheadDivisor;
                }
                if (connected)
                    score.eg += PassedConnected * r;
            }
        }
        add(&entry->eval, us, score);
    }
}

// What depends on the pieces too: whether a passed pawn can run, or cannot be caught at all.
static void eval_passers(const Board *B, Bitboard passers, EvalTally *e) {
    const auto &attacks = attack_maps(B);
    const Bitboard occ = B->st->occ;
    while (passers) {
        const int sq = pop_bit(&passers);
        const int us = color_on(B, sq), them = opp_color(us);
        const int r = rel_rank(us, sq) - 1, advance = r * (r - 1);
        const int promo = square(us == White ? Rank8 : Rank1, file(sq));

        const int tempo = B->turn == them ? 1 : 0;
        if (B->all[them] == (B->b[them][King] | B->b[them][Pawn]) &&
            king_dist(sq, promo) < king_dist(B->king_pos[them], promo) - tempo) {
            add(e, us, 0, Unstoppable - UnstoppablePerStep * king_dist(sq, promo));
            continue;
        }

        if (advance > 0 && !(occ & SquareBB[pawn_push(us, sq)])) {
            const Bitboard front = InFrontBB[us][rank(sq)];
            const Bitboard file_line = rook_attack(sq, occ) & file_bb(sq);
            Bitboard good, bad;
            if (file_line & get_RQ(B, them)) {
                bad = front;
                good = front & attacks[us][NoPiece];
            } else {
                good = (file_line & get_RQ(B, us)) ? front : front & attacks[us][NoPiece];
                bad = front & (B->all[them] | attacks[them][NoPiece]);
            }
            const int path = !bad && good == front ? PathFree
                             : !bad                ? PathUnblocked
                             : !(bad & ~good)      ? PathDefended
                                                   : PathContested;
            add(e, us, 0, advance * path);
        }
    }
}

void eval_pawns(const Board *B, EvalTally *e) {
    if (!B->caches && PawnTableFresh) {
        memset(PawnTable, 0, sizeof(PawnTable));
        PawnTableFresh = false;
    }
    const uint64_t key = B->st->kpkey;
    PawnEntry *entry = &pawn_table(B)[key & (PawnTableSize - 1)];
    if (entry->key != key) {
        memset(entry, 0, sizeof(*entry));
        compute_pawn_entry(B, entry);
        entry->key = key;
    }
    add_eval(e, &entry->eval);
    eval_passers(B, entry->passers, e);
}

// Loose pieces

void eval_loose(const Board *B, EvalTally *e) {
    const auto &attacks = attack_maps(B);
    for (int us = White; us <= Black; us++) {
        const int them = opp_color(us);
        const Bitboard *ours = attacks[us], *theirs = attacks[them];
        const Bitboard pieces = B->all[us] & ~B->b[us][Pawn];
        Bitboard loose = theirs[NoPiece] & ((pieces & (~ours[Pawn] | theirs[Pawn])) |
                                            (B->b[us][Pawn] & ~ours[NoPiece]));
        while (loose) {
            const int p = B->piece_on[pop_bit(&loose)];
            add(e, us, -(Material[p].op / LooseShare + LoosePenalty.op),
                -(Material[p].eg / LooseShare + LoosePenalty.eg));
        }
    }
}

// King safety (opening only)

COUNTING void eval_safety(const Board *B, EvalTally *e) {
    const auto &attacks = attack_maps(B);
    const Bitboard occ = B->st->occ;
    for (int us = White; us <= Black; us++) {
        const int them = opp_color(us), ksq = B->king_pos[us];
        const Bitboard *ours = attacks[us], *theirs = attacks[them];
        const Bitboard zone = KingAttacks[ksq];
        const Bitboard usable = ~B->b[them][Pawn] & ~ours[Pawn];
        const Bitboard defended = ours[Knight] | ours[Bishop] | ours[Rook] | ours[Queen];
        // Attackers of the zone, less one on each square a piece of ours defends, and their weight.
        // Every set counted here lies within the attacks of one square or the king's three shield
        // squares, so the short count is exact.
        int count = 0, weight = 0;
        Bitboard b;

        for (b = (zone | KnightAttacks[ksq]) & usable & theirs[Knight]; b;) {
            const int sq = pop_bit(&b);
            const int n = bits_max15(KnightAttacks[sq] & B->b[them][Knight]);
            if (n > 0) {
                count += n - ((defended & SquareBB[sq]) ? 1 : 0);
                weight += KnightAttackWeight * n;
            }
        }

        // Batteries count fully: the attackers' own sliders are taken off the board.
        const Bitboard their_RQ = get_RQ(B, them), their_BQ = get_BQ(B, them);
        for (b = zone & usable & (theirs[Rook] | theirs[Queen]); b;) {
            const int sq = pop_bit(&b);
            const int n = bits_max15(rook_attack(sq, occ & ~their_RQ) & their_RQ);
            if (n > 0) {
                count += n - ((defended & SquareBB[sq]) ? 1 : 0);
                weight += LineAttackWeight * n;
            }
        }
        for (b = zone & usable & (theirs[Bishop] | theirs[Queen]); b;) {
            const int sq = pop_bit(&b);
            const int n = bits_max15(bishop_attack(sq, occ & ~their_BQ) & their_BQ);
            if (n > 0) {
                count += n - ((defended & SquareBB[sq]) ? 1 : 0);
                weight += DiagonalAttackWeight * n;
            }
        }

        for (b = B->b[them][Pawn] & KingRingPawnAttacks[us][ksq]; b;) {
            const int n = bits_max15(PawnAttacks[them][pop_bit(&b)] & zone & usable);
            count += n, weight += PawnAttackWeight * n;
        }

        // A king away from its castled squares, or with pawns gone from its shield, is exposed.
        const int off_home = us == White ? std::min(king_dist(ksq, G1), king_dist(ksq, B1))
                                         : std::min(king_dist(ksq, G8), king_dist(ksq, B8));
        const int missing = FullShield - bits_max15(B->b[us][Pawn] & KingFrontSquares[us][ksq]);
        add(e, us, -(count + off_home + missing) * (weight + MissingShieldWeight * missing), 0);
    }
}

// Driver

static int blend(const Board *B, const EvalTally *e) {
    const int us = B->turn, them = opp_color(us);
    const float x = float(B->st->piece_psq[White] + B->st->piece_psq[Black]) / float(PhaseTotal);
    float w_e = 1.0f - x, w_o;
    if (w_e >= 1.0f)
        w_e = 1.0f, w_o = 0.0f;
    else if (w_e <= 0.0f)
        w_e = 0.0f, w_o = 1.0f;
    else
        w_o = 1.0f - w_e;
    const int d_o = e->op[us] - e->op[them], d_e = e->eg[us] - e->eg[them];
    const float score = w_o * float(d_o) + w_e * float(d_e);
    return int(score);
}

static void add_tempo(const Board *B, EvalTally *e) { add(e, B->turn, Tempo); }

int calc_eval(const Board *B) {
    assert(B->initialized && !board_is_check(B));
    EvalTally e = {{0, 0}, {0, 0}};
    eval_material(B, &e);
    eval_mobility(B, &e);
    eval_pieces(B, &e);
    eval_pawns(B, &e);
    eval_loose(B, &e);
    eval_safety(B, &e);
    add_tempo(B, &e);
    return blend(B, &e);
}

uint64_t EvalCache[EvalCacheSize];
static const uint64_t EvalCacheScoreMask = 0xffff;

int cached_eval(const Board *B, uint64_t key) {
    assert(key == get_key(B));
    uint64_t *slot = &eval_cache(B)[key & (EvalCacheSize - 1)];
    if (!((*slot ^ key) & ~EvalCacheScoreMask))
        return int16_t(*slot & EvalCacheScoreMask);
    const int score = calc_eval(B);
    // A score that does not fit the slot is never cached, so every hit returns what calc_eval
    // would.
    if (score == int16_t(score))
        *slot = (key & ~EvalCacheScoreMask) | uint16_t(score);
    return score;
}

void print_eval(const Board *B) {
    static const struct {
        const char *name;
        void (*term)(const Board *, EvalTally *);
    } Terms[] = {{"material", eval_material}, {"mobility", eval_mobility}, {"pieces", eval_pieces},
                 {"pawns", eval_pawns},       {"loose", eval_loose},       {"safety", eval_safety}};

    EvalTally total = {{0, 0}, {0, 0}};
    for (const auto &t : Terms) {
        EvalTally e = {{0, 0}, {0, 0}};
        t.term(B, &e);
        printf("%s = W(%d, %d) B(%d, %d)\n", t.name, e.op[White], e.eg[White], e.op[Black],
               e.eg[Black]);
        add_eval(&total, &e);
    }
    add_tempo(B, &total);
    const int result = blend(B, &total);
    printf("total = W(%d, %d) B(%d, %d)\n", total.op[White], total.eg[White], total.op[Black],
           total.eg[Black]);
    printf("=> eval: %d\n", result);
    assert(board_is_check(B) || result == calc_eval(B));
}
