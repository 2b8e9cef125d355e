// board: the position with its stack of per-ply states, FEN text, keys, the attack/check/pin
// state and the check of all of it from scratch, make and unmake, draw detection and static
// exchange. Move text lives in move, move generation in movegen.
#pragma once

#include <cstddef>

#include "bitboard.h"
#include "defs.h"

// Entries a search may need above the current one: its plies and the principal-variation walk.
constexpr int SearchStackReserve = 128;
// The longest game the rules allow: the 75-move rule ends every game within 8848.5 moves. A
// "position" line carries any such game, with the search's room still above it; only the pages
// a game reaches are ever touched.
constexpr int LongestGame = 17697;
constexpr int GameStackSize = LongestGame + 1 + SearchStackReserve;

// With the move counters: a position written back from it compares whole.
constexpr char StartFen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

enum { OO = 1, OOO = 2 };

extern const char PieceLabel[2][7];

extern bool ZobristInitialized;
extern uint64_t zob[2][6][64], zob_turn, zob_castle[16], zob_ep[64];

struct RandState {
    uint64_t a, b, c, d;
};

// One entry per ply; undo just steps back to the entry below, so it holds no pointers. As in
// Stockfish's StateInfo, the fields fall in two parts at `filled`: play copies the part above it
// from the entry below and then updates it for the move, and it starts the part from `filled` on
// empty, to be filled on demand. A field that a move carries over belongs above `filled`.
struct BoardState {
    // Copied by play, then updated.
    int piece;    // kind that made the move leading here
    int capture;  // kind taken on the target square (NoPiece for en passant)
    int epsq;
    int crights;  // bit 2*color: king side, bit 2*color+1: queen side
    Move last_move;
    uint64_t key;    // pieces and side to move
    uint64_t kpkey;  // pawns and kings
    Bitboard pinned, checkers, occ;
    Eval psq[2];
    int piece_psq[2];  // opening psq of the pieces other than pawns, king included
    int rule50;

    // Not copied by play (the null move copies the maps too, which it leaves valid).
    // Each filled on its first read after a move, as `filled` (StateFill bits) records: the
    // discovered-check candidates for the check test (discovered_checkers), the squares the side
    // not to move attacks for move generation (attacked_squares: right on the KingArea of the
    // side to move, which is all that move generation asks about), the maps by colour and kind,
    // [NoPiece] the union, for the evaluation (attack_maps).
    mutable int filled;
    mutable Bitboard dcheckers, attacked;
    mutable Bitboard attacks[2][7];
};

// play copies this much of an entry: everything above `filled`.
constexpr size_t StateCopied = offsetof(BoardState, filled);
// The part below the boundary is exactly `filled` and the three sets it speaks for, in this
// order and ending the entry: a field added there would silently start every ply as zero.
static_assert(offsetof(BoardState, dcheckers) <= StateCopied + sizeof(Bitboard) &&
                  offsetof(BoardState, attacked) ==
                      offsetof(BoardState, dcheckers) + sizeof(Bitboard) &&
                  offsetof(BoardState, attacks) ==
                      offsetof(BoardState, attacked) + sizeof(Bitboard) &&
                  sizeof(BoardState) == offsetof(BoardState, attacks) + sizeof(BoardState::attacks),
              "a field below `filled` is not copied by play: put it above, or fill it on demand");

enum StateFill { FilledDcheckers = 1, FilledAttacked = 2, FilledMaps = 4 };

struct EvalCaches;

struct Board {
    Bitboard b[2][6];
    Bitboard all[2];
    int turn;
    int piece_on[64];
    int king_pos[2];
    BoardState game_stack[GameStackSize];
    BoardState *st;
    bool initialized;
    // The evaluation's caches for a board that a helper thread of the search owns (eval.h);
    // none for every other board, which uses the evaluation's own.
    EvalCaches *caches = nullptr;
};

void init_zobrist();
uint64_t rand64();
extern RandState Rand;

inline int color_on(const Board *B, int sq) {
    assert(B->initialized && square_ok(sq));
    return (B->all[White] & SquareBB[sq])   ? White
           : (B->all[Black] & SquareBB[sq]) ? Black
                                            : NoColor;
}

inline Bitboard get_RQ(const Board *B, int color) {
    assert(B->initialized && color_ok(color));
    return B->b[color][Rook] | B->b[color][Queen];
}

inline Bitboard get_BQ(const Board *B, int color) {
    assert(B->initialized && color_ok(color));
    return B->b[color][Bishop] | B->b[color][Queen];
}

inline Bitboard get_all_RQ(const Board *B) {
    assert(B->initialized);
    return get_RQ(B, White) | get_RQ(B, Black);
}

inline Bitboard get_all_BQ(const Board *B) {
    assert(B->initialized);
    return get_BQ(B, White) | get_BQ(B, Black);
}

inline Bitboard get_epsq_bb(const Board *B) {
    assert(B->initialized);
    return B->st->epsq == NoSquare ? 0 : SquareBB[B->st->epsq];
}

inline bool board_is_check(const Board *B) {
    assert(B->initialized);
    return B->st->checkers != 0;
}

inline int make_crights(int color, int cflag) {
    assert(color_ok(color) && !(cflag & ~(1 | 2)));
    return cflag << (2 * color);
}

// Castling is the one move of a king by two files; the generator makes no other.
inline bool is_castling(int piece, int fsq, int tsq) {
    return piece == King && (tsq == fsq + 2 || fsq == tsq + 2);
}

// The rook's part of the castling whose king goes from fsq to tsq: from its corner to the square
// the king crosses (Ethereal's castleRookFrom and castleRookTo).
struct RookMove {
    int fsq, tsq;
};
inline RookMove castling_rook(int fsq, int tsq) {
    assert(square_ok(fsq) && square_ok(tsq) && (tsq == fsq + 2 || fsq == tsq + 2));
    return tsq > fsq ? RookMove{fsq + 3, fsq + 1} : RookMove{fsq - 4, fsq - 1};
}

// Moves the stack may still take before a search would lack room.
inline int stack_room(const Board *B) {
    return int(B->game_stack + GameStackSize - 1 - B->st) - SearchStackReserve;
}

void set_square(Board *B, int color, int piece, int sq, bool update_st);
void clear_square(Board *B, int color, int piece, int sq, bool update_st);

void reset_board(Board *B);
// The position and its history as another board has them, for a search of its own; the copy
// keeps its own caches.
void board_copy(Board *dst, const Board *src);
// Returns nullptr when the text loaded, else what is wrong with it; B is untouched then.
const char *load_fen(Board *B, const char *fen);
void write_fen(const Board *B, char *fen);
void print_board(const Board *B);

uint64_t get_key(const Board *B);
uint64_t calc_key(const Board *B);
uint64_t calc_kpkey(const Board *B);
int calc_psq(const Board *B, int color, Phase phase);
bool psq_ok(const Board *B);

void calc_attacks(const Board *B);
Bitboard fill_attacked(const Board *B);
Bitboard fill_dcheckers(const Board *B);

inline Bitboard discovered_checkers(const Board *B) {
    assert(B->initialized);
    return (B->st->filled & FilledDcheckers) ? B->st->dcheckers : fill_dcheckers(B);
}

// Exact only on KingArea[king of the side to move].
inline Bitboard attacked_squares(const Board *B) {
    assert(B->initialized);
    return (B->st->filled & FilledAttacked) ? B->st->attacked : fill_attacked(B);
}

inline const Bitboard (&attack_maps(const Board *B))[2][7] {
    assert(B->initialized);
    if (!(B->st->filled & FilledMaps))
        calc_attacks(B);
    return B->st->attacks;
}

// The pieces of `color` that alone stand between one of its sliders and the other king: moving
// one off that line gives check.
Bitboard hidden_checkers(const Board *B, int color);

// How much board_problem recomputes. Fast: the placement against itself (bitboards, mailbox,
// kings, counts) and the plain fields of the state (rights, en passant square, rule50, the side
// not to move out of check), cheap enough for every make and unmake. Full: also the keys, the
// piece-square totals and the attack, check and pin state, recomputed from the pieces.
enum BoardCheck { CheckFast, CheckFull };

// nullptr when the position holds together, else the first thing found wrong. The checking build
// asserts the fast check after every make and unmake, with the keys and piece-square totals
// after every make, and the full one after every load and at the root of every search; tests and
// fuzz targets call it wherever they want to know.
const char *board_problem(const Board *B, BoardCheck level);

void play(Board *B, Move m);
void undo(Board *B);

// The keys play(B, m) will leave (get_key's and the pawn-and-king key), found without making the
// move, so that the searcher can fetch the slots they probe while play does its work. NoMove is
// the null move.
struct MoveKeys {
    uint64_t key, kpkey;
};
MoveKeys keys_after(const Board *B, Move m);

bool board_is_draw(const Board *B);

int see_move(const Board *B, Move m);
int full_see(const Board *B, int fsq, int tsq);
