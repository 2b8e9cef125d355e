// movegen: legal move generation by kind (pieces, pawns, castling, evasions, quiet checks). Every
// generator appends legal moves only, read off the pin and attack state of the position. Move text
// and the gives-check test are in move.
#pragma once

#include "board.h"
#include "defs.h"

// Callers reserve room for this many moves; no position has more than 218 legal moves.
constexpr int MaxMoves = 256;

Move *make_piece_move(const Board *B, int fsq, Bitboard tss, Move *mlist);
Move *gen_piece_moves(const Board *B, Bitboard targets, Move *mlist, bool king_moves);
Move *make_pawn_moves(const Board *B, Bitboard targets, Move *mlist, bool under_promotions);
Move *gen_castling(const Board *B, Move *mlist);
Move *gen_evasion(const Board *B, Move *mlist);
Move *gen_quiet_checks(const Board *B, Move *mlist);
Move *gen_moves(const Board *B, Move *mlist);

bool move_is_legal(const Board *B, Move m);
