// movegen: the generators visit pieces and destinations lowest square first, and each kind of
// list calls them in a fixed order; the order of the lists (and with it the tie-breaks of move
// ordering) follows from that.
#include "movegen.h"

#include "move.h"

// The generators are inlined into each kind's list: perft runs the legal list at every node, and a
// call's entry and exit cost as much as a piece's moves.
#if defined(__GNUC__)
#define PERFT_INLINE __attribute__((always_inline)) inline
#else
#define PERFT_INLINE inline
#endif

// The moves from fsq to each of tss, which the caller has found legal.
static Move *emit_moves(int fsq, Bitboard tss, Move *mlist) {
    // The origin and the empty promotion field are the same for every move: only the target's
    // field, zero in `from`, is filled in per move.
    const Move from = pack_move(fsq, A1);
    while (tss) {
        const int tsq = pop_bit(&tss);
        assert(square_ok(fsq) && square_ok(tsq));
        *mlist++ = Move(from | tsq << 6);
    }
    return mlist;
}

static Move *emit_piece_moves(const Board *B, int fsq, Bitboard tss, Move *mlist) {
    // A pinned piece may only slide along the line through its king, up to the pinner.
    if (B->st->pinned & SquareBB[fsq])
        tss &= Direction[B->king_pos[B->turn]][fsq];
    return emit_moves(fsq, tss, mlist);
}

// With no piece pinned, which is most nodes, the sliders skip the pin test: a template argument.
template <bool AnyPinned>
PERFT_INLINE static Move *gen_slider_moves(const Board *B, Bitboard targets, Move *mlist) {
    const int us = B->turn;
    const Bitboard occ = B->st->occ;
    Bitboard b;
    for (b = get_RQ(B, us); b;) {
        const int fsq = pop_bit(&b);
        const Bitboard tss = rook_attack(fsq, occ) & targets;
        mlist = AnyPinned ? emit_piece_moves(B, fsq, tss, mlist) : emit_moves(fsq, tss, mlist);
    }
    for (b = get_BQ(B, us); b;) {
        const int fsq = pop_bit(&b);
        const Bitboard tss = bishop_attack(fsq, occ) & targets;
        mlist = AnyPinned ? emit_piece_moves(B, fsq, tss, mlist) : emit_moves(fsq, tss, mlist);
    }
    return mlist;
}

PERFT_INLINE static Move *gen_piece_moves(const Board *B, Bitboard targets, Move *mlist,
                                          bool king_moves) {
    const int us = B->turn;
    assert(!king_moves || !board_is_check(B));
    assert(!(targets & B->all[us]));

    // A pinned knight has no move: none of its jumps stays on the line through its king.
    for (Bitboard b = B->b[us][Knight] & ~B->st->pinned; b;) {
        const int fsq = pop_bit(&b);
        mlist = emit_moves(fsq, KnightAttacks[fsq] & targets, mlist);
    }
    mlist = B->st->pinned ? gen_slider_moves<true>(B, targets, mlist)
                          : gen_slider_moves<false>(B, targets, mlist);
    if (king_moves) {
        const int ksq = B->king_pos[us];
        // A king hemmed in by its own pieces never needs the other side's attacks filled. The
        // king itself is never among the pinned pieces.
        const Bitboard king_dests = KingAttacks[ksq] & targets;
        if (king_dests)
            mlist = emit_moves(ksq, king_dests & ~attacked_squares(B), mlist);
    }
    return mlist;
}

// The side to move is a template argument: every shift and offset below is a constant then.
template <int Us> constexpr int Up = Us == White ? 8 : -8;
// From the target square back to the pawn that takes towards the a-file and towards the h-file.
template <int Us> constexpr int FromA = Us == White ? -7 : 9;
template <int Us> constexpr int FromH = Us == White ? -9 : 7;

template <int D> Bitboard shift_up(Bitboard b) { return D > 0 ? b << D : b >> -D; }

// Appends one pawn move after the pin and en passant tests, with its promotions.
template <int Us>
static Move *emit_pawn_move(const Board *B, int fsq, int tsq, Move *mlist, bool under_promotions) {
    constexpr int Them = Us ^ 1;
    const int ksq = B->king_pos[Us];
    assert(square_ok(fsq) && square_ok(tsq));

    if ((B->st->pinned & SquareBB[fsq]) && !(Direction[ksq][fsq] & SquareBB[tsq]))
        return mlist;

    const bool ep = tsq == B->st->epsq;
    if (ep) {
        // Both pawns leave their squares: the king must not be exposed along a rank or diagonal.
        const int csq = ep_victim(Us, tsq);
        const Bitboard occ = (B->st->occ & ~SquareBB[fsq] & ~SquareBB[csq]) | SquareBB[tsq];
        if ((rook_attack(ksq, occ) & get_RQ(B, Them)) ||
            (bishop_attack(ksq, occ) & get_BQ(B, Them)))
            return mlist;
    }

    if (PromotionRankBB[Us] & SquareBB[tsq]) {
        *mlist++ = pack_move(fsq, tsq, Queen);
        if (under_promotions) {
            *mlist++ = pack_move(fsq, tsq, Knight);
            *mlist++ = pack_move(fsq, tsq, Rook);
            *mlist++ = pack_move(fsq, tsq, Bishop);
        }
    } else
        *mlist++ = pack_move(fsq, tsq, NoPiece, ep);
    return mlist;
}

template <int Us>
PERFT_INLINE static Move *gen_pawn_moves(const Board *B, Bitboard targets, Move *mlist,
                                         bool under_promotions) {
    constexpr int Them = Us ^ 1, Up = ::Up<Us>, FromA = ::FromA<Us>, FromH = ::FromH<Us>;
    const Bitboard pawns = B->b[Us][Pawn], empty = ~B->st->occ, epsq_bb = get_epsq_bb(B);
    const Bitboard capture_sq = B->all[Them] | epsq_bb;
    const Bitboard third_rank = RankBB[Us == White ? Rank3 : Rank6];

    const Bitboard push1 = shift_up<Up>(pawns) & empty;
    const Bitboard push2 = shift_up<Up>(push1 & third_rank) & empty;
    const Bitboard cap_a = shift_up<-FromA>(pawns & ~FileBB[FileA]) & capture_sq;
    const Bitboard cap_h = shift_up<-FromH>(pawns & ~FileBB[FileH]) & capture_sq;

    // Promotions, en passant and the moves of pinned pawns take the full test, one by one. The
    // squares a pinned pawn could reach are an over-estimate; the full test sorts them out.
    const Bitboard pinned = pawns & B->st->pinned;
    const Bitboard pinned_reach = shift_up<Up>(pinned | shift_up<Up>(pinned)) |
                                  shift_up<-FromA>(pinned) | shift_up<-FromH>(pinned);
    const Bitboard careful = PromotionRankBB[Us] | epsq_bb | pinned_reach;

    // The list runs by target square. Plain pushes are the bulk: they go out in runs, up to the
    // next square that takes a capture or the full test.
    const Bitboard pushes = targets & (push1 | push2);
    Bitboard plain = pushes & ~careful;
    Bitboard others = targets & ((cap_a | cap_h) | (pushes & careful));
    while (true) {
        const Bitboard below = others ? (others & (0 - others)) - 1 : ~Bitboard(0);
        for (Bitboard b = plain & below; b;) {
            const int tsq = pop_bit(&b);
            const int steps = 1 + int((push2 >> tsq) & 1);
            *mlist++ = pack_move(tsq - steps * Up, tsq);
        }
        if (!others)
            return mlist;
        plain &= ~below;

        const int tsq = pop_bit(&others);
        const Bitboard bit = SquareBB[tsq];
        if (careful & bit) {
            if (push1 & bit)
                mlist = emit_pawn_move<Us>(B, tsq - Up, tsq, mlist, under_promotions);
            else if (push2 & bit)
                mlist = emit_pawn_move<Us>(B, tsq - 2 * Up, tsq, mlist, under_promotions);
            else {
                if (cap_a & bit)
                    mlist = emit_pawn_move<Us>(B, tsq + FromA, tsq, mlist, under_promotions);
                if (cap_h & bit)
                    mlist = emit_pawn_move<Us>(B, tsq + FromH, tsq, mlist, under_promotions);
            }
            continue;
        }
        // A plain capture, from one side or both: each is written and kept only if it is a move.
        *mlist = pack_move(tsq + FromA, tsq);
        mlist += cap_a & bit ? 1 : 0;
        *mlist = pack_move(tsq + FromH, tsq);
        mlist += cap_h & bit ? 1 : 0;
    }
}

PERFT_INLINE static Move *gen_castling(const Board *B, Move *mlist) {
    assert(!board_is_check(B));
    const int us = B->turn, k = B->king_pos[us];
    const Bitboard occ = B->st->occ;

    // The attacks are asked for only once the path is clear: they may not be filled yet.
    if (B->st->crights & make_crights(us, OO)) {
        const Bitboard path = SquareBB[k + 1] | SquareBB[k + 2];
        if (!(occ & path) && !(attacked_squares(B) & path))
            *mlist++ = pack_move(k, k + 2);
    }
    if (B->st->crights & make_crights(us, OOO)) {
        // The square next to the rook may be attacked: the king never crosses it.
        const Bitboard path = SquareBB[k - 1] | SquareBB[k - 2];
        if (!(occ & (path | SquareBB[k - 3])) && !(attacked_squares(B) & path))
            *mlist++ = pack_move(k, k - 2);
    }
    return mlist;
}

template <int Us> static Move *gen_evasions(const Board *B, Move *mlist) {
    assert(board_is_check(B) && B->turn == Us);
    const int us = Us, k = B->king_pos[us];
    const Bitboard checkers = B->st->checkers;

    // The king itself blocks the checking line, so the squares behind it are not in attacked.
    Bitboard king_dests = KingAttacks[k] & ~B->all[us] & ~attacked_squares(B);
    for (Bitboard b = checkers; b;) {
        const int csq = pop_bit(&b);
        if (is_slider(B->piece_on[csq]))
            king_dests &= ~Direction[csq][k];
    }
    mlist = emit_piece_moves(B, k, king_dests, mlist);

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
    if (checker == Pawn && epsq != NoSquare && csq == ep_victim(us, epsq))
        pawn_targets |= SquareBB[epsq];
    return gen_pawn_moves<Us>(B, pawn_targets, mlist, true);
}

static Move *gen_quiet_checks(const Board *B, Move *mlist) {
    assert(!board_is_check(B));
    const int us = B->turn, e = B->king_pos[opp_color(us)];
    const Bitboard occ = B->st->occ, dcheckers = discovered_checkers(B);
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
            mlist = emit_piece_moves(B, fsq, tss & ~occ, mlist);
        }
    }
    return mlist;
}

// Each kind's order is part of the engine's behaviour, not a detail: the search breaks ties in
// its move order by list position, and the perft command prints the legal list as it comes.
// Giving the search's full list the legal list's order (castling first) moves the bench
// signature. test_movegen pins every kind's list move by move.
template <int Us, GenType Kind> static Move *gen_kind(const Board *B, Move *mlist) {
    constexpr int Them = Us ^ 1;
    const Bitboard targets = ~B->all[Us];
    if constexpr (Kind == GenLegal) {
        mlist = gen_castling(B, mlist);
        mlist = gen_piece_moves(B, targets, mlist, true);
        return gen_pawn_moves<Us>(B, targets, mlist, true);
    }
    if constexpr (Kind == GenAll) {
        mlist = gen_piece_moves(B, targets, mlist, true);
        mlist = gen_pawn_moves<Us>(B, targets, mlist, true);
        return gen_castling(B, mlist);
    }
    // Captures and the pushes to the last rank, promoting to a queen only: the quiescence search
    // looks no further. En passant goes with the quiet moves.
    mlist = gen_piece_moves(B, B->all[Them], mlist, true);
    mlist = gen_pawn_moves<Us>(B, (B->all[Them] | PromotionRankBB[Us]) & targets, mlist, false);
    if constexpr (Kind == GenCapturesChecks) {
        mlist = gen_castling(B, mlist);
        mlist = gen_quiet_checks(B, mlist);
    }
    return mlist;
}

template <int Us> static Move *gen_side(const Board *B, GenType kind, Move *mlist) {
    // In check every kind is the whole list of evasions: the search must see every way out.
    if (board_is_check(B))
        return gen_evasions<Us>(B, mlist);
    switch (kind) {
    case GenLegal:
        return gen_kind<Us, GenLegal>(B, mlist);
    case GenAll:
        return gen_kind<Us, GenAll>(B, mlist);
    case GenCapturesChecks:
        return gen_kind<Us, GenCapturesChecks>(B, mlist);
    case GenCaptures:
        return gen_kind<Us, GenCaptures>(B, mlist);
    }
    assert(false);
    return mlist;
}

Move *gen_moves(const Board *B, GenType kind, Move *mlist) {
    return B->turn == White ? gen_side<White>(B, kind, mlist) : gen_side<Black>(B, kind, mlist);
}

// Moves read back from the table may come from another position that shares the slot: membership
// in the legal list is the one answer that cannot be fooled.
bool move_is_legal(const Board *B, Move m) {
    Move mlist[MaxMoves];
    const Move *end = gen_moves(B, GenLegal, mlist);
    for (const Move *p = mlist; p < end; p++)
        if (*p == m)
            return true;
    return false;
}
