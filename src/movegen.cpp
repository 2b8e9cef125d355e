// movegen: the generators visit pieces and destinations lowest square first; the order of the
// lists (and with it the tie-breaks of move ordering) follows from that.
#include "movegen.h"

#include "move.h"

Move *make_piece_move(const Board *B, int fsq, Bitboard tss, Move *mlist) {
    // A pinned piece may only slide along the line through its king, up to the pinner.
    if (B->st->pinned & SquareBB[fsq])
        tss &= Direction[B->king_pos[B->turn]][fsq];
    while (tss) {
        const int tsq = pop_bit(&tss);
        assert(square_ok(fsq) && square_ok(tsq));
        *mlist++ = make_move(fsq, tsq);
    }
    return mlist;
}

Move *gen_piece_moves(const Board *B, Bitboard targets, Move *mlist, bool king_moves) {
    const int us = B->turn;
    const Bitboard occ = B->st->occ;
    assert(!king_moves || !board_is_check(B));
    assert(!(targets & B->all[us]));
    Bitboard b;

    for (b = B->b[us][Knight]; b;) {
        const int fsq = pop_bit(&b);
        mlist = make_piece_move(B, fsq, KnightAttacks[fsq] & targets, mlist);
    }
    for (b = get_RQ(B, us); b;) {
        const int fsq = pop_bit(&b);
        mlist = make_piece_move(B, fsq, rook_attack(fsq, occ) & targets, mlist);
    }
    for (b = get_BQ(B, us); b;) {
        const int fsq = pop_bit(&b);
        mlist = make_piece_move(B, fsq, bishop_attack(fsq, occ) & targets, mlist);
    }
    if (king_moves) {
        const int ksq = B->king_pos[us];
        mlist = make_piece_move(B, ksq, KingAttacks[ksq] & targets & ~B->st->attacked, mlist);
    }
    return mlist;
}

// Appends one pawn move after the pin and en passant tests, with its promotions.
static Move *emit_pawn_move(const Board *B, int fsq, int tsq, Move *mlist, bool under_promotions) {
    const int us = B->turn, them = opp_color(us), ksq = B->king_pos[us];
    assert(square_ok(fsq) && square_ok(tsq));

    if ((B->st->pinned & SquareBB[fsq]) && !(Direction[ksq][fsq] & SquareBB[tsq]))
        return mlist;

    const bool ep = tsq == B->st->epsq;
    if (ep) {
        // Both pawns leave their squares: the king must not be exposed along a rank or diagonal.
        const int csq = us == White ? tsq - 8 : tsq + 8;
        const Bitboard occ = (B->st->occ & ~SquareBB[fsq] & ~SquareBB[csq]) | SquareBB[tsq];
        if ((rook_attack(ksq, occ) & get_RQ(B, them)) ||
            (bishop_attack(ksq, occ) & get_BQ(B, them)))
            return mlist;
    }

    if (PromotionRankBB[us] & SquareBB[tsq]) {
        *mlist++ = make_move(fsq, tsq, Queen);
        if (under_promotions) {
            *mlist++ = make_move(fsq, tsq, Knight);
            *mlist++ = make_move(fsq, tsq, Rook);
            *mlist++ = make_move(fsq, tsq, Bishop);
        }
    } else
        *mlist++ = make_move(fsq, tsq, NoPiece, ep);
    return mlist;
}

Move *make_pawn_moves(const Board *B, Bitboard targets, Move *mlist, bool under_promotions) {
    const int us = B->turn, them = opp_color(us);
    const Bitboard pawns = B->b[us][Pawn], empty = ~B->st->occ;
    const Bitboard capture_sq = B->all[them] | get_epsq_bb(B);
    Bitboard push1, push2, cap_a, cap_h;

    if (us == White) {
        push1 = (pawns << 8) & empty;
        push2 = ((((pawns & StartRankBB[White]) << 8) & empty) << 8) & empty;
        cap_a = ((pawns & ~FileBB[FileA]) << 7) & capture_sq;
        cap_h = ((pawns & ~FileBB[FileH]) << 9) & capture_sq;
    } else {
        push1 = (pawns >> 8) & empty;
        push2 = ((((pawns & StartRankBB[Black]) >> 8) & empty) >> 8) & empty;
        cap_a = ((pawns & ~FileBB[FileA]) >> 9) & capture_sq;
        cap_h = ((pawns & ~FileBB[FileH]) >> 7) & capture_sq;
    }

    const int up = us == White ? 8 : -8;
    const int from_a = us == White ? -7 : 9, from_h = us == White ? -9 : 7;
    Bitboard dests = targets & (push1 | push2 | cap_a | cap_h);
    while (dests) {
        const int tsq = pop_bit(&dests);
        const Bitboard bit = SquareBB[tsq];
        if (push1 & bit)
            mlist = emit_pawn_move(B, tsq - up, tsq, mlist, under_promotions);
        else if (push2 & bit)
            mlist = emit_pawn_move(B, tsq - 2 * up, tsq, mlist, under_promotions);
        else {
            if (cap_a & bit)
                mlist = emit_pawn_move(B, tsq + from_a, tsq, mlist, under_promotions);
            if (cap_h & bit)
                mlist = emit_pawn_move(B, tsq + from_h, tsq, mlist, under_promotions);
        }
    }
    return mlist;
}

Move *gen_castling(const Board *B, Move *mlist) {
    assert(!board_is_check(B));
    const int us = B->turn, k = B->king_pos[us];
    const Bitboard occ = B->st->occ, attacked = B->st->attacked;

    if (B->st->crights & make_crights(us, OO)) {
        const Bitboard path = SquareBB[k + 1] | SquareBB[k + 2];
        if (!(occ & path) && !(attacked & path))
            *mlist++ = make_move(k, k + 2);
    }
    if (B->st->crights & make_crights(us, OOO)) {
        // The square next to the rook may be attacked: the king never crosses it.
        const Bitboard path = SquareBB[k - 1] | SquareBB[k - 2];
        if (!(attacked & path) && !(occ & (path | SquareBB[k - 3])))
            *mlist++ = make_move(k, k - 2);
    }
    return mlist;
}

Move *gen_evasion(const Board *B, Move *mlist) {
    assert(board_is_check(B));
    const int us = B->turn, k = B->king_pos[us];
    const Bitboard checkers = B->st->checkers;

    // The king itself blocks the checking line, so the squares behind it are not in attacked.
    Bitboard king_dests = KingAttacks[k] & ~B->all[us] & ~B->st->attacked;
    for (Bitboard b = checkers; b;) {
        const int csq = pop_bit(&b);
        if (is_slider(B->piece_on[csq]))
            king_dests &= ~Direction[csq][k];
    }
    mlist = make_piece_move(B, k, king_dests, mlist);

    if (checkers & (checkers - 1))
        return mlist;

    const int csq = first_bit(checkers);
    const int checker = B->piece_on[csq];
    const Bitboard targets = is_slider(checker) ? Between[k][csq] : SquareBB[csq];
    mlist = gen_piece_moves(B, targets, mlist, false);

    // The checking pawn may be taken en passant, but only if it is the pawn that just made the
    // double step: a position loaded from text can pair an en passant square with another pawn's
    // check, and taking en passant there would leave the king in check.
    Bitboard pawn_targets = targets;
    const int epsq = B->st->epsq;
    if (checker == Pawn && epsq != NoSquare && csq == (us == White ? epsq - 8 : epsq + 8))
        pawn_targets |= SquareBB[epsq];
    return make_pawn_moves(B, pawn_targets, mlist, true);
}

Move *gen_quiet_checks(const Board *B, Move *mlist) {
    assert(!board_is_check(B));
    const int us = B->turn, e = B->king_pos[opp_color(us)];
    const Bitboard occ = B->st->occ, dcheckers = B->st->dcheckers;
    const Bitboard bishop_sq = bishop_attack(e, occ), rook_sq = rook_attack(e, occ);

    for (int piece = Knight; piece <= Queen; piece++) {
        const Bitboard check_sq = piece == Knight   ? KnightAttacks[e]
                                  : piece == Bishop ? bishop_sq
                                  : piece == Rook   ? rook_sq
                                                    : bishop_sq | rook_sq;
        for (Bitboard b = B->b[us][piece]; b;) {
            const int fsq = pop_bit(&b);
            Bitboard tss = piece_attack(piece, fsq, occ);
            if (dcheckers & SquareBB[fsq])
                tss &= check_sq | ~Direction[e][fsq];
            else
                tss &= check_sq;
            mlist = make_piece_move(B, fsq, tss & ~occ, mlist);
        }
    }
    return mlist;
}

Move *gen_moves(const Board *B, Move *mlist) {
    if (board_is_check(B))
        return gen_evasion(B, mlist);
    const Bitboard targets = ~B->all[B->turn];
    mlist = gen_castling(B, mlist);
    mlist = gen_piece_moves(B, targets, mlist, true);
    return make_pawn_moves(B, targets, mlist, true);
}

// Moves read back from the table may come from another position that shares the slot: membership
// in the legal list is the one answer that cannot be fooled.
bool move_is_legal(const Board *B, Move m) {
    Move mlist[MaxMoves];
    const Move *end = gen_moves(B, mlist);
    for (const Move *p = mlist; p < end; p++)
        if (*p == m)
            return true;
    return false;
}
