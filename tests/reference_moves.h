// reference_moves: the legal moves by the rules alone, which the unit tests and the fuzz targets
// hold the engine's generator to. It reads the mailbox, the side to move, the rights and the en
// passant square, and nothing else of the engine: no bitboard, no table, no pin or check state.
// Every pseudo-legal move by stepping and walking on the mailbox, kept when the mover's king is
// not attacked afterwards. No test framework behind it, so that the fuzz targets use it too.
#pragma once

#include <algorithm>

#include "board.h"
#include "defs.h"

// Room for the pseudo-legal moves of any position load_fen accepts: at most 16 pieces a side, so
// a king and 15 queens at the very most, 8 + 15 * 27 moves.
constexpr int ReferenceRoom = 512;

namespace reference {

struct Mailbox {
    int piece[64], color[64];
    int turn, crights, epsq;
};

inline Mailbox mailbox_of(const Board *B) {
    Mailbox p;
    for (int sq = 0; sq < 64; sq++) {
        p.piece[sq] = B->piece_on[sq];
        p.color[sq] = color_on(B, sq);
    }
    p.turn = B->turn;
    p.crights = B->st->crights;
    p.epsq = B->st->epsq;
    return p;
}

inline bool on_board(int r, int f) { return r >= 0 && r < 8 && f >= 0 && f < 8; }

constexpr int Lines[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
constexpr int Jumps[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                             {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};

inline bool attacked_by(const Mailbox &p, int sq, int by) {
    const int r = sq / 8, f = sq % 8;
    auto holds = [&](int rr, int ff, int piece) {
        return on_board(rr, ff) && p.piece[8 * rr + ff] == piece && p.color[8 * rr + ff] == by;
    };
    const int behind = by == White ? -1 : 1;  // an attacking pawn stands one rank behind sq
    if (holds(r + behind, f - 1, Pawn) || holds(r + behind, f + 1, Pawn))
        return true;
    for (int i = 0; i < 8; i++)
        if (holds(r + Jumps[i][0], f + Jumps[i][1], Knight) ||
            holds(r + Lines[i][0], f + Lines[i][1], King))
            return true;
    for (int d = 0; d < 8; d++)
        for (int rr = r + Lines[d][0], ff = f + Lines[d][1]; on_board(rr, ff);
             rr += Lines[d][0], ff += Lines[d][1]) {
            const int s = 8 * rr + ff;
            if (p.piece[s] == NoPiece)
                continue;
            if (p.color[s] == by && (p.piece[s] == Queen || p.piece[s] == (d < 4 ? Rook : Bishop)))
                return true;
            break;
        }
    return false;
}

inline int king_square(const Mailbox &p, int color) {
    for (int sq = 0; sq < 64; sq++)
        if (p.piece[sq] == King && p.color[sq] == color)
            return sq;
    return NoSquare;
}

inline bool leaves_king_safe(const Mailbox &p, Move m) {
    Mailbox q = p;
    const int fsq = move_fsq(m), tsq = move_tsq(m), us = p.turn;
    if (move_ep(m)) {
        const int captured = 8 * (fsq / 8) + tsq % 8;  // beside the capturer
        q.piece[captured] = NoPiece, q.color[captured] = NoColor;
    }
    q.piece[tsq] = move_prom(m) != NoPiece ? move_prom(m) : p.piece[fsq];
    q.color[tsq] = us;
    q.piece[fsq] = NoPiece, q.color[fsq] = NoColor;
    return !attacked_by(q, king_square(q, us), opp_color(us));
}

// The pseudo-legal moves of the side to move; returns the number written.
inline int pseudo_moves(const Mailbox &p, Move *mlist) {
    const int us = p.turn, them = opp_color(us);
    int n = 0;
    auto add_pawn = [&](int fsq, int tsq, int ep) {
        if (tsq / 8 == Rank1 || tsq / 8 == Rank8)
            for (int prom : {Queen, Knight, Rook, Bishop})
                mlist[n++] = pack_move(fsq, tsq, prom);
        else
            mlist[n++] = pack_move(fsq, tsq, NoPiece, ep);
    };
    for (int sq = 0; sq < 64; sq++) {
        if (p.color[sq] != us)
            continue;
        const int r = sq / 8, f = sq % 8, piece = p.piece[sq];
        if (piece == Pawn) {
            const int up = us == White ? 1 : -1, start = us == White ? Rank2 : Rank7;
            if (on_board(r + up, f) && p.piece[8 * (r + up) + f] == NoPiece) {
                add_pawn(sq, 8 * (r + up) + f, 0);
                if (r == start && p.piece[8 * (r + 2 * up) + f] == NoPiece)
                    add_pawn(sq, 8 * (r + 2 * up) + f, 0);
            }
            for (int df : {-1, 1}) {
                if (!on_board(r + up, f + df))
                    continue;
                const int tsq = 8 * (r + up) + f + df;
                if (p.color[tsq] == them)
                    add_pawn(sq, tsq, 0);
                else if (tsq == p.epsq)
                    add_pawn(sq, tsq, 1);
            }
        } else if (piece == Knight || piece == King) {
            for (int i = 0; i < 8; i++) {
                const int *step = piece == Knight ? Jumps[i] : Lines[i];
                if (on_board(r + step[0], f + step[1]) &&
                    p.color[8 * (r + step[0]) + f + step[1]] != us)
                    mlist[n++] = pack_move(sq, 8 * (r + step[0]) + f + step[1]);
            }
        } else
            for (int d = piece == Bishop ? 4 : 0; d < (piece == Rook ? 4 : 8); d++)
                for (int rr = r + Lines[d][0], ff = f + Lines[d][1]; on_board(rr, ff);
                     rr += Lines[d][0], ff += Lines[d][1]) {
                    if (p.color[8 * rr + ff] == us)
                        break;
                    mlist[n++] = pack_move(sq, 8 * rr + ff);
                    if (p.color[8 * rr + ff] == them)
                        break;
                }
    }
    // Castling: right held, king and rook at home, the squares between empty, and the king's
    // square and the two it crosses not attacked.
    const int home = us == White ? E1 : E8;
    if (p.piece[home] == King && p.color[home] == us && !attacked_by(p, home, them)) {
        auto rook_at = [&](int sq) { return p.piece[sq] == Rook && p.color[sq] == us; };
        if ((p.crights & make_crights(us, OO)) && rook_at(home + 3) &&
            p.piece[home + 1] == NoPiece && p.piece[home + 2] == NoPiece &&
            !attacked_by(p, home + 1, them) && !attacked_by(p, home + 2, them))
            mlist[n++] = pack_move(home, home + 2);
        if ((p.crights & make_crights(us, OOO)) && rook_at(home - 4) &&
            p.piece[home - 1] == NoPiece && p.piece[home - 2] == NoPiece &&
            p.piece[home - 3] == NoPiece && !attacked_by(p, home - 1, them) &&
            !attacked_by(p, home - 2, them))
            mlist[n++] = pack_move(home, home - 2);
    }
    return n;
}

}  // namespace reference

// Writes the legal moves of B to mlist (room for ReferenceRoom moves) in ascending order of the
// move record, and returns their number.
inline int reference_moves(const Board *B, Move *mlist) {
    const reference::Mailbox p = reference::mailbox_of(B);
    const int n = reference::pseudo_moves(p, mlist);
    int legal = 0;
    for (int i = 0; i < n; i++)
        if (reference::leaves_king_safe(p, mlist[i]))
            mlist[legal++] = mlist[i];
    std::sort(mlist, mlist + legal);
    return legal;
}
