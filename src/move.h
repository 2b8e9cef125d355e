// move: the move's properties on a board (tactical, that is capture or promotion; gives-check) and
// its two text forms. The 16-bit record itself is in defs; generating moves is movegen's.
#pragma once

#include "board.h"
#include "defs.h"

// A capture (en passant included) or a promotion: the moves that exchange values order and that
// killers and history leave alone.
inline bool is_tactical(const Board *B, Move m) {
    return B->piece_on[move_tsq(m)] != NoPiece || move_ep(m) || move_prom(m) != NoPiece;
}

// What a move does to the enemy king. A discovered check is told apart: it holds even where the
// moved piece can be taken, since the reply must meet the check first. A move that checks both
// ways counts as discovered.
enum CheckKind { NoCheck, DirectCheck, DiscoveredCheck };

CheckKind gives_check(const Board *B, Move m);

// pretty false: the protocol form (e2e4, e7e8q); true: the descriptive form (Nb1xc3, e7e8=Q+).
void move_to_string(const Board *B, Move m, char *s, bool pretty);
Move string_to_move(const Board *B, const char *s);
// Whether s starts with a well-formed protocol move text (squares a1-h8, optional n/b/r/q).
bool move_text_ok(const char *s);
