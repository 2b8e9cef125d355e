// move: text forms and the gives-check test, which reads the discovered-check candidates that the
// state already holds instead of making the move.
#include "move.h"

#include <cstring>

// Works on the position before the move, which is never made: each test below adjusts a copy of
// the occupancy only as far as its kind of move needs.
CheckKind gives_check(const Board *B, Move m) {
    assert(B->initialized);
    const int us = B->turn, fsq = move_fsq(m), tsq = move_tsq(m), prom = move_prom(m);
    const int ksq = B->king_pos[opp_color(us)];
    const int piece = B->piece_on[fsq];
    const Bitboard occ = B->st->occ;

    // Discovered check first: it also covers a move that checks both ways at once.
    if ((discovered_checkers(B) & SquareBB[fsq]) && !(Direction[ksq][fsq] & SquareBB[tsq]))
        return DiscoveredCheck;

    // Promotions wait for the test below, which needs the pawn's own square emptied first.
    if (prom == NoPiece) {
        // The occupancy before the move serves: fsq cannot lie between tsq and the king, or that
        // king would already be in check.
        const Bitboard attacks =
            piece == Pawn ? PawnAttacks[us][tsq] : piece_attack(piece, tsq, occ);
        if (attacks & SquareBB[ksq])
            return DirectCheck;
    }

    if (!move_ep(m)) {
        if (is_castling(piece, fsq, tsq)) {
            // The rook gives the check here, so the line is traced back from the enemy king with
            // the castling king lifted off: with kings on e1 and a1, castling short checks along
            // the first rank through e1 to f1.
            const int rsq = castling_rook(fsq, tsq).tsq;
            const Bitboard rook_rays = rook_attack(ksq, occ & ~SquareBB[fsq]);
            return (rook_rays & (get_RQ(B, us) | SquareBB[rsq])) ? DirectCheck : NoCheck;
        }
        if (prom != NoPiece) {
            // With a pawn on e7 and the enemy king on e5, e8=Q checks through e7, so that square
            // must count as empty.
            const Bitboard attacks = piece_attack(prom, tsq, occ & ~SquareBB[fsq]);
            return (attacks & SquareBB[ksq]) ? DirectCheck : NoCheck;
        }
        return NoCheck;
    }

    // Two pawns leave the board squares at once, which no single-blocker test sees: with e5xd6, a
    // king on a5 and a rook on h5, the rank opens only when both d5 and e5 are cleared.
    const int csq = ep_victim(us, tsq);
    const Bitboard after = (occ & ~SquareBB[fsq] & ~SquareBB[csq]) | SquareBB[tsq];
    if ((rook_attack(ksq, after) & get_RQ(B, us)) || (bishop_attack(ksq, after) & get_BQ(B, us)))
        return DiscoveredCheck;
    return NoCheck;
}

// Returns the position after the two characters, so calls can be chained; the caller writes the
// terminator.
static char *write_square(char *s, int sq) {
    *s++ = char('a' + file(sq));
    *s++ = char('1' + rank(sq));
    return s;
}

// B must be the position before the move. The longest text, as in e5xd6/ep+, takes 10 bytes with
// its terminator.
void move_to_string(const Board *B, Move m, char *s, bool pretty) {
    assert(B->initialized && s);
    const int fsq = move_fsq(m), tsq = move_tsq(m), prom = move_prom(m);

    if (m == NoMove) {
        // Said when a search has no legal root move: the protocol's null move.
        strcpy(s, "0000");
        return;
    }

    if (!pretty) {
        s = write_square(write_square(s, fsq), tsq);
        if (prom < NoPiece)
            *s++ = PieceLabel[Black][prom];
        *s = '\0';
        return;
    }

    const bool check = gives_check(B, m) != NoCheck;
    const int piece = B->piece_on[fsq];
    if (is_castling(piece, fsq, tsq)) {
        strcpy(s, tsq > fsq ? "OO" : "OOO");
        if (check)
            strcat(s, "+");
        return;
    }
    if (piece != Pawn)
        *s++ = PieceLabel[White][piece];
    s = write_square(s, fsq);
    if (B->piece_on[tsq] != NoPiece || move_ep(m))
        *s++ = 'x';
    s = write_square(s, tsq);
    // The advance by 3 lands on the terminator just copied, so a check sign overwrites it.
    if (move_ep(m)) {
        strcpy(s, "/ep");
        s += 3;
    } else if (prom != NoPiece) {
        *s++ = '=';
        *s++ = PieceLabel[White][prom];
    }
    if (check)
        *s++ = '+';
    *s = '\0';
}

// Checks form only, not legality. A short string fails at its terminator, before anything beyond
// it is read.
bool move_text_ok(const char *s) {
    for (int i = 0; i < 4; i += 2)
        if (s[i] < 'a' || s[i] > 'h' || s[i + 1] < '1' || s[i + 1] > '8')
            return false;
    return s[4] == '\0' || s[4] == ' ' ||
           ((s[4] == 'n' || s[4] == 'b' || s[4] == 'r' || s[4] == 'q') &&
            (s[5] == '\0' || s[5] == ' '));
}

// The text must already have the form move_text_ok accepts; only asserts check it here.
Move string_to_move(const Board *B, const char *s) {
    assert(B->initialized && s);
    assert(rank_file_ok(s[1] - '1', s[0] - 'a') && rank_file_ok(s[3] - '1', s[2] - 'a'));
    const int fsq = square(s[1] - '1', s[0] - 'a'), tsq = square(s[3] - '1', s[2] - 'a');
    int prom = NoPiece;
    if (s[4] != '\0' && s[4] != ' ') {
        const char *p = strchr(PieceLabel[Black], s[4]);
        prom = p ? int(p - PieceLabel[Black]) : NoPiece;
        assert(Knight <= prom && prom < King);
    }
    // The text carries no en passant mark, so it comes from the board; without it the move would
    // not equal the generated one.
    const int ep = B->piece_on[fsq] == Pawn && tsq == B->st->epsq;
    return pack_move(fsq, tsq, prom, ep);
}
