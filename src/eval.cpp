// eval: every term adds into one tally of opening and endgame values per colour; only the blend
// at the end turns it into one score for the side to move.
#include "eval.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bitboard.h"
#include "psq.h"

// clang-format off
static const int MobilityWeight[2][6] = {
    // P  N  B  R  Q  K
    {  0, 4, 5, 2, 1, 0 },
    {  0, 4, 5, 4, 2, 0 }
};
// clang-format on

static const int TempoOp = 9, TempoEg = 4;
static const int BishopPair = 50;
static const int PhaseTotal = 8480;  // opening value of all pieces but pawns at the start, nearly
static const Bitboard OutpostZone[2] = {0x3c3c3c000000, 0x3c3c3c0000};

static inline void add(EvalTally *e, int color, int op, int eg) {
    e->op[color] = int16_t(e->op[color] + op);
    e->eg[color] = int16_t(e->eg[color] + eg);
}

void add_eval(EvalTally *e1, const EvalTally *e2) {
    assert(e1 && e2);
    for (int c = White; c <= Black; c++)
        add(e1, c, e2->op[c], e2->eg[c]);
}

// Relative rank: 0 on the colour's own back rank, 7 on its promotion rank.
static inline int rel_rank(int color, int sq) { return color == White ? rank(sq) : 7 - rank(sq); }

// ---------------------------------------------------------------------------------------------
// Material

static bool drawish_material(const Board *B) {
    int N[2], R[2], Q[2], m[2];
    for (int c = White; c <= Black; c++) {
        N[c] = count_bit(B->b[c][Knight]);
        R[c] = count_bit(B->b[c][Rook]);
        Q[c] = count_bit(B->b[c][Queen]);
        m[c] = N[c] + count_bit(B->b[c][Bishop]);
    }
    const int W = White, K = Black;

    if (Q[W] == Q[K] && R[W] == R[K] && (Q[W] + R[W] <= 1 || Q[K] + R[K] <= 1) &&
        (abs(m[W] - m[K]) <= 1 || (N[W] == 2 && m[K] <= 2) || (N[K] == 2 && m[W] <= 2)))
        return true;

    for (int us = White; us <= Black; us++) {
        const int them = opp_color(us);
        if (Q[us] == Q[them] && R[us] == R[them] + 1 &&
            (m[them] == m[us] + 1 || m[them] == m[us] + 2))
            return true;
        if (Q[us] == Q[them] + 1 && R[them] == R[us] + 2 && m[us] == m[them])
            return true;
    }
    return false;
}

void eval_material(const Board *B, EvalTally *e) {
    if (!(B->b[White][Pawn] | B->b[Black][Pawn]) && drawish_material(B)) {
        // Without pawns such material cannot win: only the kings' placement is left to judge.
        for (int c = White; c <= Black; c++) {
            e->op[c] = int16_t(get_psqtab(c, Opening, King, B->king_pos[c]));
            e->eg[c] = int16_t(get_psqtab(c, Endgame, King, B->king_pos[c]));
        }
        return;
    }
    for (int c = White; c <= Black; c++) {
        add(e, c, B->st->psq[c].op, B->st->psq[c].eg);
        if (count_bit(B->b[c][Bishop]) >= 2)
            add(e, c, BishopPair, BishopPair);
    }
}

// ---------------------------------------------------------------------------------------------
// Mobility

void eval_mobility(const Board *B, EvalTally *e) {
    const Bitboard occ = B->st->occ;
    for (int us = White; us <= Black; us++) {
        const int them = opp_color(us);
        // Squares guarded by enemy pawns are no real choice; own pieces count as reachable.
        const Bitboard area = ~(B->b[us][Pawn] | B->st->attacks[them][Pawn]);
        Bitboard b;

        for (b = B->b[us][Knight]; b;) {
            const int n = count_bit_max15(KnightAttacks[pop_bit(&b)] & area);
            add(e, us, 4 * (n - 3), 4 * (n - 3));
        }

        // Rooks and queens see through their own rooks, so doubled rooks are not penalised.
        const Bitboard rook_occ = occ & ~B->b[us][Rook];
        for (b = get_RQ(B, us); b;) {
            const int sq = pop_bit(&b), piece = B->piece_on[sq];
            const int n = count_bit_max15(rook_attack(sq, rook_occ) & area);
            add(e, us, (n - 5) * MobilityWeight[Opening][piece], (n - 5) * MobilityWeight[Endgame][piece]);
        }

        const Bitboard bishop_occ = occ & ~B->b[us][Bishop];
        for (b = get_BQ(B, us); b;) {
            const int sq = pop_bit(&b), piece = B->piece_on[sq];
            const int n = count_bit_max15(bishop_attack(sq, bishop_occ) & area);
            add(e, us, (n - 4) * MobilityWeight[Opening][piece], (n - 4) * MobilityWeight[Endgame][piece]);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Pieces: rooks on files and on the seventh, outposts

void eval_pieces(const Board *B, EvalTally *e) {
    for (int us = White; us <= Black; us++) {
        const int them = opp_color(us);
        const Bitboard our_pawns = B->b[us][Pawn], their_pawns = B->b[them][Pawn];

        for (Bitboard b = B->b[us][Rook]; b;) {
            const int sq = pop_bit(&b);
            const Bitboard f = file_bb(sq);
            if (f & our_pawns)
                continue;
            const bool king_file = f & B->b[them][King];
            if (f & their_pawns)
                add(e, us, king_file ? 12 : 8, king_file ? 6 : 4);
            else
                add(e, us, king_file ? 24 : 16, king_file ? 12 : 8);
        }

        const Bitboard seventh = StartRankBB[them];
        if ((get_RQ(B, us) & seventh) &&
            ((B->b[them][King] & PromotionRankBB[us]) || (their_pawns & seventh))) {
            const int rooks = count_bit(B->b[us][Rook] & seventh);
            const int queens = count_bit(B->b[us][Queen] & seventh);
            add(e, us, 20 * rooks + 10 * queens, 40 * rooks + 20 * queens);
        }

        const Bitboard outposts = OutpostZone[us] & ~B->st->attacks[them][Pawn];
        const Bitboard defended = B->st->attacks[us][Pawn];
        const Bitboard knights = B->b[us][Knight] & outposts, bishops = B->b[us][Bishop] & outposts;
        const int bonus = 2 * count_bit(knights) + 3 * count_bit(knights & defended) +
                          count_bit(bishops) + 2 * count_bit(bishops & defended);
        add(e, us, bonus, bonus);
    }
}

// ---------------------------------------------------------------------------------------------
// Pawns and their cache

PawnEntry PawnTable[PawnTableSize];
static bool PawnTableFresh = true;

static void compute_pawn_entry(const Board *B, PawnEntry *entry) {
    for (int us = White; us <= Black; us++) {
        const int them = opp_color(us);
        const int ksq_us = B->king_pos[us], ksq_them = B->king_pos[them];
        const Bitboard our_pawns = B->b[us][Pawn], their_pawns = B->b[them][Pawn];
        const int up = us == White ? 8 : -8;
        int op = 0, eg = 0;

        for (Bitboard b = our_pawns; b;) {
            const int s = pop_bit(&b), push = s + up, rr = rel_rank(us, s);

            const bool doubled = SquaresInFront[us][s] & our_pawns;
            const bool open = !(SquaresInFront[us][s] & (our_pawns | their_pawns));
            const bool passed = open && !(PassedPawnMask[us][s] & their_pawns);
            const Bitboard neighbours = our_pawns & adjacent_files_bb(s);
            const bool isolated = !neighbours;
            const bool connected = neighbours & (RankBB[rank(s)] | RankBB[rank(s - up)]);
            const bool backward = !passed && !isolated && !connected &&
                                  !(neighbours & InFrontBB[them][rank(s)]) &&
                                  !(their_pawns & PawnAttacks[us][s]) &&
                                  (their_pawns & PawnAttacks[us][push]);
            const bool storm = !(SquaresInFront[us][s] & our_pawns) &&
                               (PassedPawnMask[them][ksq_them] & SquareBB[s]) &&
                               (EnemyHalfBB[us] & SquareBB[s]);
            const bool candidate =
                !passed && connected && open && count_bit(PawnSpan[us][s] & their_pawns) <= 1;

            if (doubled)
                op -= 10, eg -= 20;
            if (isolated)
                op -= open ? 20 : 10, eg -= 20;
            if (backward)
                op -= open ? 16 : 8, eg -= 10;
            if (connected)
                op += 5;
            if (storm)
                op += 3;

            if (candidate) {
                int r = rr;
                const int du = king_dist(ksq_us, s), dt = king_dist(ksq_them, s);
                if (dt < du)
                    r -= du - dt;
                r = std::max(r, 0);
                eg += r * r;
            } else if (passed) {
                entry->passers |= SquareBB[s];
                const int r = rr - 1, D = r * (r - 1);
                op += 8 * D;
                eg += 4 * r * r + 4;
                if (D > 0) {
                    eg += D * (2 * king_dist(push, ksq_them) - king_dist(push, ksq_us));
                    const int two = push + up;
                    if (square_ok(two))
                        eg -= (D * king_dist(two, ksq_us)) / 2;
                }
                if (connected)
                    eg += 6 * r;
            }
        }
        add(&entry->eval, us, op, eg);
    }
}

// What depends on the pieces too: whether a passed pawn can run, or cannot be caught at all.
static void eval_passers(const Board *B, Bitboard passers, EvalTally *e) {
    const Bitboard occ = B->st->occ;
    while (passers) {
        const int d = pop_bit(&passers);
        const int us = color_on(B, d), them = opp_color(us);
        const int r = rel_rank(us, d) - 1, D = r * (r - 1);
        const int promo = square(us == White ? Rank8 : Rank1, file(d));

        const int tempo = B->turn == them ? 1 : 0;
        if (B->all[them] == (B->b[them][King] | B->b[them][Pawn]) &&
            king_dist(d, promo) < king_dist(B->king_pos[them], promo) - tempo) {
            add(e, us, 0, 1000 - 100 * king_dist(d, promo));
            continue;
        }

        if (D > 0 && !(occ & SquareBB[pawn_push(us, d)])) {
            const Bitboard front = InFrontBB[us][rank(d)];
            const Bitboard file_line = rook_attack(d, occ) & file_bb(d);
            Bitboard good, bad;
            if (file_line & get_RQ(B, them)) {
                bad = front;
                good = front & B->st->attacks[us][NoPiece];
            } else {
                good = (file_line & get_RQ(B, us)) ? front : front & B->st->attacks[us][NoPiece];
                bad = front & (B->all[them] | B->st->attacks[them][NoPiece]);
            }
            const int factor = !bad && good == front ? 7 : !bad ? 6 : !(bad & ~good) ? 5 : 3;
            add(e, us, 0, D * factor);
        }
    }
}

void eval_pawns(const Board *B, EvalTally *e) {
    if (PawnTableFresh) {
        memset(PawnTable, 0, sizeof(PawnTable));
        PawnTableFresh = false;
    }
    const uint64_t key = B->st->kpkey;
    PawnEntry *entry = &PawnTable[key & (PawnTableSize - 1)];
    if (entry->key != key) {
        memset(entry, 0, sizeof(*entry));
        compute_pawn_entry(B, entry);
        entry->key = key;
    }
    add_eval(e, &entry->eval);
    eval_passers(B, entry->passers, e);
}

// ---------------------------------------------------------------------------------------------
// Loose pieces

void eval_loose(const Board *B, EvalTally *e) {
    for (int us = White; us <= Black; us++) {
        const int them = opp_color(us);
        const Bitboard *ours = B->st->attacks[us], *theirs = B->st->attacks[them];
        const Bitboard pieces = B->all[us] & ~B->b[us][Pawn];
        Bitboard loose = theirs[NoPiece] & ((pieces & (~ours[Pawn] | theirs[Pawn])) |
                                            (B->b[us][Pawn] & ~ours[NoPiece]));
        while (loose) {
            const int p = B->piece_on[pop_bit(&loose)];
            add(e, us, -(Material[Opening][p] / 32 + 5), -(Material[Endgame][p] / 32 + 10));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// King safety (opening only)

void eval_safety(const Board *B, EvalTally *e) {
    const Bitboard occ = B->st->occ;
    for (int us = White; us <= Black; us++) {
        const int them = opp_color(us), k = B->king_pos[us];
        const Bitboard *ours = B->st->attacks[us], *theirs = B->st->attacks[them];
        const Bitboard zone = KingAttacks[k];
        const Bitboard usable = ~B->b[them][Pawn] & ~ours[Pawn];
        const Bitboard defended = ours[Knight] | ours[Bishop] | ours[Rook] | ours[Queen];
        int count = 0, weight = 0;
        Bitboard b;

        for (b = (zone | KnightAttacks[k]) & usable & theirs[Knight]; b;) {
            const int sq = pop_bit(&b);
            const int o = count_bit(KnightAttacks[sq] & B->b[them][Knight]);
            if (o > 0)
                count += o - ((defended & SquareBB[sq]) ? 1 : 0), weight += 3 * o;
        }

        // Batteries count fully: the attackers' own sliders are taken off the board.
        const Bitboard their_RQ = get_RQ(B, them), their_BQ = get_BQ(B, them);
        for (b = zone & usable & (theirs[Rook] | theirs[Queen]); b;) {
            const int sq = pop_bit(&b);
            const int o = count_bit(rook_attack(sq, occ & ~their_RQ) & their_RQ);
            if (o > 0)
                count += o - ((defended & SquareBB[sq]) ? 1 : 0), weight += 4 * o;
        }
        for (b = zone & usable & (theirs[Bishop] | theirs[Queen]); b;) {
            const int sq = pop_bit(&b);
            const int o = count_bit(bishop_attack(sq, occ & ~their_BQ) & their_BQ);
            if (o > 0)
                count += o - ((defended & SquareBB[sq]) ? 1 : 0), weight += 3 * o;
        }

        for (b = B->b[them][Pawn] & KingRingPawnAttacks[us][k]; b;) {
            const int o = count_bit(PawnAttacks[them][pop_bit(&b)] & zone & usable);
            count += o, weight += 2 * o;
        }

        const int d = us == White ? std::min(king_dist(k, G1), king_dist(k, B1))
                                  : std::min(king_dist(k, G8), king_dist(k, B8));
        const int s = count_bit(B->b[us][Pawn] & KingFrontSquares[us][k]);
        add(e, us, -(count + d + (3 - s)) * (weight + 3 * (3 - s)), 0);
    }
}

// ---------------------------------------------------------------------------------------------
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

static void add_tempo(const Board *B, EvalTally *e) { add(e, B->turn, TempoOp, TempoEg); }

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
