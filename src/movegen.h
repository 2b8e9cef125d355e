// movegen: legal move generation, one entry for every kind of list (the legal list of perft and
// the legality test, and the three lists of the search), each in an order of its own. Every
// generator appends legal moves only, read off the pin and attack state of the position. Move
// text and the gives-check test are in move; ordering the list is movesort's.
#pragma once

#include "board.h"
#include "defs.h"

// Callers reserve room for this many moves; no position has more than 218 legal moves.
constexpr int MaxMoves = 256;

// What a list is for. Out of check:
//   GenLegal           every legal move: castling, pieces, pawns (perft, move_is_legal)
//   GenAll             every legal move for the search: pieces, pawns, castling
//   GenCapturesChecks  captures and queen promotions (pieces, pawns), castling, then the quiet
//                      checks of knights, bishops, rooks and queens: the first quiescence ply
//   GenCaptures        captures and queen promotions (pieces, pawns): the deeper quiescence plies
// In check every kind is the list of evasions, the king's moves first.
enum GenType { GenLegal, GenAll, GenCapturesChecks, GenCaptures };

Move *gen_moves(const Board *B, GenType kind, Move *mlist);

bool move_is_legal(const Board *B, Move m);
