// fuzz_check: what the fuzz targets share: start-up, a from-scratch check of a position against
// everything its state claims, a move generator of its own to hold the real one to, a bounded
// search with its move checked. A finding ends the run with abort(), which libFuzzer records as
// a crash, after a line on stderr saying what was wrong and where.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The entry points libFuzzer (or tests/fuzz_replay.cpp) calls.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

#include "bitboard.h"
#include "board.h"
#include "defs.h"
#include "magic.h"
#include "movegen.h"
#include "psq.h"
#include "search.h"

// The engine's output goes to /dev/null, so findings are told on stderr.
[[noreturn]] inline void fuzz_fail(const char *what, const Board *B) {
    fprintf(stderr, "fuzz check failed: %s\n", what);
    if (B && B->initialized) {
        char fen[100];
        write_fen(B, fen);
        fprintf(stderr, "position: %s (ply %d)\n", fen, int(B->st - B->game_stack));
    }
    abort();
}

inline void fuzz_init() {
    init_bitboards();
    init_psq();
    init_zobrist();
}

// Squares of colour `by` that attack sq, for the given pieces and occupancy.
inline Bitboard fuzz_attackers(const Bitboard bb[2][6], int by, int sq, Bitboard occ) {
    return (PawnAttacks[opp_color(by)][sq] & bb[by][Pawn]) | (KnightAttacks[sq] & bb[by][Knight]) |
           (KingAttacks[sq] & bb[by][King]) |
           (bishop_attack(sq, occ) & (bb[by][Bishop] | bb[by][Queen])) |
           (rook_attack(sq, occ) & (bb[by][Rook] | bb[by][Queen]));
}

// Recomputes from the pieces alone what play and load_fen keep incrementally; returns the first
// disagreement, nullptr when there is none.
inline const char *fuzz_board_problem(const Board *B) {
    if (!B->initialized)
        return "not initialized";
    if (B->st < B->game_stack || B->st >= B->game_stack + GameStackSize)
        return "state pointer outside the stack";
    if (B->turn != White && B->turn != Black)
        return "side to move";
    const BoardState *st = B->st;
    const int us = B->turn, them = opp_color(us);

    Bitboard seen = 0;
    for (int c = White; c <= Black; c++) {
        Bitboard all = 0;
        for (int p = Pawn; p <= King; p++) {
            if (B->b[c][p] & seen)
                return "a square holds two pieces";
            seen |= B->b[c][p];
            all |= B->b[c][p];
        }
        if (all != B->all[c])
            return "colour set differs from its pieces";
        if (count_bit(B->b[c][King]) != 1 || first_bit(B->b[c][King]) != B->king_pos[c])
            return "king position";
        if (B->b[c][Pawn] & (RankBB[Rank1] | RankBB[Rank8]))
            return "pawn on the first or last rank";
    }
    if (st->occ != (B->all[White] | B->all[Black]))
        return "occupancy";
    for (int sq = 0; sq < 64; sq++) {
        const int piece = B->piece_on[sq];
        if (piece == NoPiece) {
            if (seen & SquareBB[sq])
                return "piece_on says empty where a piece stands";
        } else if (!piece_ok(piece) ||
                   !((B->b[White][piece] | B->b[Black][piece]) & SquareBB[sq]))
            return "piece_on differs from the bitboards";
    }

    if (calc_key(B) != st->key)
        return "key";
    if (calc_kpkey(B) != st->kpkey)
        return "pawn and king key";
    if (!psq_ok(B))
        return "piece-square totals";
    for (int c = White; c <= Black; c++) {
        int sum = 0;
        for (int p = Knight; p <= King; p++)
            for (Bitboard b = B->b[c][p]; b;)
                sum += get_psqtab(c, Opening, p, pop_bit(&b));
        if (sum != st->piece_psq[c])
            return "piece-square total of the pieces";
    }

    if (st->crights & ~15)
        return "castling rights";
    static const struct {
        int bit, color, king, rook;
    } Rights[4] = {{1, White, E1, H1}, {2, White, E1, A1}, {4, Black, E8, H8}, {8, Black, E8, A8}};
    for (const auto &rt : Rights)
        if ((st->crights & rt.bit) &&
            (!(B->b[rt.color][King] & SquareBB[rt.king]) || !(B->b[rt.color][Rook] & SquareBB[rt.rook])))
            return "castling right without its king and rook at home";
    if (st->epsq != NoSquare) {
        if (!square_ok(st->epsq))
            return "en passant square out of range";
        const int ep = st->epsq, up = us == White ? 8 : -8;
        if (rank(ep) != (us == White ? Rank6 : Rank3) || (st->occ & SquareBB[ep]) ||
            (st->occ & SquareBB[ep + up]) || !(B->b[them][Pawn] & SquareBB[ep - up]))
            return "en passant square no double push can have made";
    }
    if (st->rule50 < 0 || st->rule50 > int(st - B->game_stack))
        return "rule50 counts past the loaded position";

    const Bitboard occ = st->occ;
    for (int c = White; c <= Black; c++) {
        Bitboard a[7] = {};
        for (int p = Knight; p <= King; p++)
            for (Bitboard b = B->b[c][p]; b;)
                a[p] |= piece_attack(p, pop_bit(&b), occ);
        for (Bitboard b = B->b[c][Pawn]; b;)
            a[Pawn] |= PawnAttacks[c][pop_bit(&b)];
        for (int p = Pawn; p <= King; p++)
            a[NoPiece] |= a[p];
        for (int p = Pawn; p <= NoPiece; p++)
            if (a[p] != st->attacks[c][p])
                return "attack sets";
    }
    if (st->attacked != st->attacks[them][NoPiece])
        return "attacked squares";
    if (st->checkers != fuzz_attackers(B->b, them, B->king_pos[us], occ))
        return "checkers";
    if (fuzz_attackers(B->b, us, B->king_pos[them], occ))
        return "the side not to move is in check";
    if (st->pinned != hidden_checkers(B, 1, us) || st->dcheckers != hidden_checkers(B, 0, us))
        return "pins or discovered-check candidates";

    // Pins recomputed ray by ray: a lone piece of ours between our king and an enemy slider.
    Bitboard pinned = 0;
    const int ksq = B->king_pos[us];
    for (int sq = 0; sq < 64; sq++) {
        const bool diagonal = BPseudoAttacks[ksq] & SquareBB[sq], straight = RPseudoAttacks[ksq] & SquareBB[sq];
        const Bitboard sliders = diagonal ? (B->b[them][Bishop] | B->b[them][Queen])
                                 : straight ? (B->b[them][Rook] | B->b[them][Queen])
                                            : 0;
        if (!(sliders & SquareBB[sq]))
            continue;
        const Bitboard between = Between[ksq][sq] & ~SquareBB[sq] & occ;
        if (count_bit(between) == 1 && (between & B->all[us]))
            pinned |= between;
    }
    if (pinned != st->pinned)
        return "pinned pieces";
    return nullptr;
}

inline void fuzz_check_board(const Board *B, const char *when) {
    if (const char *problem = fuzz_board_problem(B)) {
        char what[200];
        snprintf(what, sizeof(what), "%s: %s", when, problem);
        fuzz_fail(what, B);
    }
}

// The legal moves by the rules alone: every pseudo-legal move, kept when the mover's king is not
// attacked once the pieces have moved. Knows nothing of the engine's pins, checkers or tables of
// the state. Returns the number of moves written to mlist (sorted).
inline int fuzz_legal_moves(const Board *B, Move *mlist) {
    const int us = B->turn, them = opp_color(us);
    const Bitboard occ = B->all[White] | B->all[Black];
    const int up = us == White ? 8 : -8;
    Move pseudo[512];
    int n = 0;

    for (int p = Knight; p <= King; p++)
        for (Bitboard b = B->b[us][p]; b;) {
            const int fsq = pop_bit(&b);
            for (Bitboard t = piece_attack(p, fsq, occ) & ~B->all[us]; t;)
                pseudo[n++] = make_move(fsq, pop_bit(&t));
        }
    for (Bitboard b = B->b[us][Pawn]; b;) {
        const int fsq = pop_bit(&b);
        int targets[4], k = 0;
        const int one = fsq + up;
        if (!(occ & SquareBB[one])) {
            targets[k++] = one;
            const bool start = rank(fsq) == (us == White ? Rank2 : Rank7);
            if (start && !(occ & SquareBB[one + up]))
                targets[k++] = one + up;
        }
        for (Bitboard t = PawnAttacks[us][fsq] & B->all[them]; t;)
            targets[k++] = pop_bit(&t);
        for (int i = 0; i < k; i++) {
            const int tsq = targets[i];
            if (rank(tsq) == Rank1 || rank(tsq) == Rank8)
                for (int prom = Knight; prom <= Queen; prom++)
                    pseudo[n++] = make_move(fsq, tsq, prom);
            else
                pseudo[n++] = make_move(fsq, tsq);
        }
        if (B->st->epsq != NoSquare && (PawnAttacks[us][fsq] & SquareBB[B->st->epsq]))
            pseudo[n++] = make_move(fsq, B->st->epsq, NoPiece, 1);
    }
    const int ksq = B->king_pos[us];
    const bool in_check = fuzz_attackers(B->b, them, ksq, occ) != 0;
    const int home = us == White ? E1 : E8;
    if (!in_check && ksq == home) {
        const bool oo = B->st->crights & make_crights(us, OO), ooo = B->st->crights & make_crights(us, OOO);
        if (oo && !(occ & (SquareBB[home + 1] | SquareBB[home + 2])) &&
            !fuzz_attackers(B->b, them, home + 1, occ) && !fuzz_attackers(B->b, them, home + 2, occ))
            pseudo[n++] = make_move(home, home + 2);
        if (ooo && !(occ & (SquareBB[home - 1] | SquareBB[home - 2] | SquareBB[home - 3])) &&
            !fuzz_attackers(B->b, them, home - 1, occ) && !fuzz_attackers(B->b, them, home - 2, occ))
            pseudo[n++] = make_move(home, home - 2);
    }

    int legal = 0;
    for (int i = 0; i < n; i++) {
        const Move m = pseudo[i];
        const int fsq = move_fsq(m), tsq = move_tsq(m);
        Bitboard bb[2][6];
        memcpy(bb, B->b, sizeof(bb));
        const int piece = B->piece_on[fsq];
        for (int p = Pawn; p <= King; p++)
            bb[them][p] &= ~SquareBB[tsq];
        if (move_ep(m))
            bb[them][Pawn] &= ~SquareBB[tsq - up];
        bb[us][piece] &= ~SquareBB[fsq];
        bb[us][move_prom(m) == NoPiece ? piece : move_prom(m)] |= SquareBB[tsq];
        Bitboard after = 0;
        for (int c = White; c <= Black; c++)
            for (int p = Pawn; p <= King; p++)
                after |= bb[c][p];
        const int king = piece == King ? tsq : ksq;
        if (!fuzz_attackers(bb, them, king, after))
            mlist[legal++] = m;
    }
    std::sort(mlist, mlist + legal);
    return legal;
}

// Holds the engine's generator to the one above; returns the number of legal moves.
inline int fuzz_check_moves(const Board *B, const char *when) {
    Move mine[MaxMoves * 2], theirs[MaxMoves];
    const int n = fuzz_legal_moves(B, mine);
    const Move *end = gen_moves(B, theirs);
    const int count = int(end - theirs);
    std::sort(theirs, theirs + count);
    if (count != n || !std::equal(theirs, theirs + count, mine)) {
        char what[200];
        snprintf(what, sizeof(what), "%s: gen_moves gives %d moves, the rules %d", when, count, n);
        fuzz_fail(what, B);
    }
    return count;
}

// A search of at most 512 nodes: the node limit stops it at the first look at the limits, before
// the input would be polled. A search that was not cut short must name a legal move whenever
// there is one; a cut one may name none, but never an illegal one.
inline void fuzz_search(Board *B, int depth, const char *when) {
    Move mlist[MaxMoves];
    const bool has_moves = gen_moves(B, mlist) != mlist;
    SC.searching = true;
    const Move best = id_loop(B, 0, 512, depth);
    SC.searching = false;
    char what[200];
    const char *problem = nullptr;
    if (SC.quit)
        problem = "the search read input";
    else if (best != NoMove && !move_is_legal(B, best))
        problem = "the search returned an illegal move";
    else if (best == NoMove && has_moves && (!SC.abort_search || SC.root_done))
        problem = "a finished search returned no move, with legal moves at hand";
    if (problem) {
        snprintf(what, sizeof(what), "%s: %s", when, problem);
        fuzz_fail(what, B);
    }
}
