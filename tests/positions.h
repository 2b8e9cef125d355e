// positions: the FEN texts the unit tests and the fuzz targets share, the classic perft positions
// among them. Plain constants with no test framework behind them, so that the fuzz targets, which
// are built without one, read them as well; tests/helpers.h brings them to every test file.
#pragma once

// The start position is the engine's own StartFen, from board.h.
#include "board.h"

// Castling both ways, en passant, promotions and pins within a few plies; four fields only, so
// that it writes back as it reads.
constexpr char KiwipeteFen[] = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
// Rooks and pawns: double pushes whose en passant capture would bare a king along its rank.
constexpr char EndgameFen[] = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -";
// White in check, with promotions and under-promotions on both sides.
constexpr char CheckPromotionFen[] =
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1";
// A pawn that promotes by capturing, and a black knight that forks queen and rook.
constexpr char PromotionCaptureFen[] = "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8";
// A quiet middle game, a knight on each side pinned to its queen.
constexpr char MiddlegameFen[] =
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";

// The classic perft positions: many castling, en passant and promotion cases in a few FENs.
constexpr const char *ClassicFens[] = {
    StartFen, KiwipeteFen, EndgameFen, CheckPromotionFen, PromotionCaptureFen, MiddlegameFen,
};
