// board: placing pieces, FEN text, Zobrist keys, the attack/check/pin state kept per ply and its
// check from scratch, make and unmake, draw detection and the static exchange. The state stack
// makes undo a pointer step.
#include "board.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "psq.h"

const char PieceLabel[2][7] = {"PNBRQK", "pnbrqk"};

bool ZobristInitialized = false;
uint64_t zob[2][6][64], zob_turn, zob_castle[16], zob_ep[64];

// The generator's state is a fixed constant, so every run and every build has the same keys.
RandState Rand = {0x5BC5CD8748BE9FE8, 0x05164ED10AA17C81, 0x105730377A2A0E9C, 0xE6B137ACAE0D8B76};

static inline uint64_t rot(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

uint64_t rand64() {
    const uint64_t e = Rand.a - rot(Rand.b, 7);
    Rand.a = Rand.b ^ rot(Rand.c, 13);
    Rand.b = Rand.c + rot(Rand.d, 37);
    Rand.c = Rand.d + e;
    Rand.d = e + Rand.a;
    return Rand.d;
}

void init_zobrist() {
    if (ZobristInitialized)
        return;
    for (int c = White; c <= Black; c++)
        for (int p = Pawn; p <= King; p++)
            for (int sq = 0; sq < 64; sq++)
                zob[c][p][sq] = rand64();
    zob_turn = rand64();
    for (int i = 0; i < 16; i++)
        zob_castle[i] = rand64();
    for (int sq = 0; sq < 64; sq++)
        zob_ep[sq] = rand64();
    ZobristInitialized = true;
}

uint64_t get_key(const Board *B) {
    assert(B->initialized);
    const BoardState *st = B->st;
    return st->key ^ zob_castle[st->crights] ^ (st->epsq == NoSquare ? 0 : zob_ep[st->epsq]);
}

uint64_t calc_key(const Board *B) {
    uint64_t key = B->turn == Black ? zob_turn : 0;
    for (int c = White; c <= Black; c++)
        for (int p = Pawn; p <= King; p++)
            for (Bitboard b = B->b[c][p]; b;)
                key ^= zob[c][p][pop_bit(&b)];
    return key;
}

uint64_t calc_kpkey(const Board *B) {
    uint64_t key = 0;
    for (int c = White; c <= Black; c++)
        for (int p : {Pawn, King})
            for (Bitboard b = B->b[c][p]; b;)
                key ^= zob[c][p][pop_bit(&b)];
    return key;
}

// The piece-square sums from scratch, against the running ones that play and undo keep.
int calc_psq(const Board *B, int color, Phase phase) {
    assert(PSQInitialized && phase_ok(phase));
    int sum = 0;
    for (int p = Pawn; p <= King; p++)
        for (Bitboard b = B->b[color][p]; b;)
            sum += get_psqtab(color, phase, p, pop_bit(&b));
    return sum;
}

bool psq_ok(const Board *B) {
    for (int c = White; c <= Black; c++)
        if (calc_psq(B, c, Opening) != B->st->psq[c].op ||
            calc_psq(B, c, Endgame) != B->st->psq[c].eg)
            return false;
    return true;
}

// set_square and clear_square with update_st fixed, so that play and undo, which call them on
// every move, have them inlined without the test.
template <bool UpdateState> static inline void place(Board *B, int color, int piece, int sq) {
    assert(B->initialized);
    assert(square_ok(sq) && color_ok(color) && piece_ok(piece) && B->piece_on[sq] == NoPiece);
    B->b[color][piece] |= SquareBB[sq];
    B->all[color] |= SquareBB[sq];
    B->piece_on[sq] = piece;
    if (UpdateState) {
        BoardState *st = B->st;
        st->occ |= SquareBB[sq];
        st->key ^= zob[color][piece][sq];
        if (piece == Pawn || piece == King)
            st->kpkey ^= zob[color][piece][sq];
        const Eval v = psq_pair(color, piece, sq);
        st->psq[color].op += v.op;
        st->psq[color].eg += v.eg;
        if (piece != Pawn)
            st->piece_psq[color] += v.op;
    }
}

template <bool UpdateState> static inline void lift(Board *B, int color, int piece, int sq) {
    assert(B->initialized);
    assert(square_ok(sq) && color_ok(color) && piece_ok(piece) && B->piece_on[sq] == piece);
    B->b[color][piece] &= ~SquareBB[sq];
    B->all[color] &= ~SquareBB[sq];
    B->piece_on[sq] = NoPiece;
    if (UpdateState) {
        BoardState *st = B->st;
        st->occ &= ~SquareBB[sq];
        st->key ^= zob[color][piece][sq];
        if (piece == Pawn || piece == King)
            st->kpkey ^= zob[color][piece][sq];
        const Eval v = psq_pair(color, piece, sq);
        st->psq[color].op -= v.op;
        st->psq[color].eg -= v.eg;
        if (piece != Pawn)
            st->piece_psq[color] -= v.op;
    }
}

// lift from fsq and place on tsq in one: each board set and key changes once.
template <bool UpdateState>
static inline void shift_piece(Board *B, int color, int piece, int fsq, int tsq) {
    assert(B->initialized && square_ok(fsq) && square_ok(tsq) && color_ok(color));
    assert(piece_ok(piece) && B->piece_on[fsq] == piece && B->piece_on[tsq] == NoPiece);
    const Bitboard both = SquareBB[fsq] | SquareBB[tsq];
    B->b[color][piece] ^= both;
    B->all[color] ^= both;
    B->piece_on[fsq] = NoPiece;
    B->piece_on[tsq] = piece;
    if (UpdateState) {
        BoardState *st = B->st;
        st->occ ^= both;
        const uint64_t key = zob[color][piece][fsq] ^ zob[color][piece][tsq];
        st->key ^= key;
        if (piece == Pawn || piece == King)
            st->kpkey ^= key;
        const Eval to = psq_pair(color, piece, tsq), from = psq_pair(color, piece, fsq);
        const int op = to.op - from.op;
        st->psq[color].op += op;
        st->psq[color].eg += to.eg - from.eg;
        if (piece != Pawn)
            st->piece_psq[color] += op;
    }
}

void set_square(Board *B, int color, int piece, int sq, bool update_st) {
    if (update_st)
        place<true>(B, color, piece, sq);
    else
        place<false>(B, color, piece, sq);
}

void clear_square(Board *B, int color, int piece, int sq, bool update_st) {
    if (update_st)
        lift<true>(B, color, piece, sq);
    else
        lift<false>(B, color, piece, sq);
}

void reset_board(Board *B) {
    assert(BitboardInitialized && ZobristInitialized);
    // The stack above its first entry is written by play before it is read: clearing it would
    // touch every page of a stack sized for the longest game.
    memset(static_cast<void *>(B), 0, offsetof(Board, game_stack) + sizeof(BoardState));
    for (int sq = 0; sq < 64; sq++)
        B->piece_on[sq] = NoPiece;
    B->st = B->game_stack;
    B->st->epsq = NoSquare;
    B->st->last_move = NoMove;
    B->initialized = true;
}

void board_copy(Board *dst, const Board *src) {
    // Only the states the game has used: the rest of the stack is written before it is read.
    const ptrdiff_t used = src->st - src->game_stack;
    memcpy(static_cast<void *>(dst), src, offsetof(Board, game_stack));
    memcpy(static_cast<void *>(dst->game_stack), src->game_stack,
           size_t(used + 1) * sizeof(BoardState));
    dst->st = dst->game_stack + used;
    dst->initialized = src->initialized;
}

static Bitboard pawn_attacks(int color, Bitboard pawns) {
    return color == White ? ((pawns & ~FileBB[FileA]) << 7) | ((pawns & ~FileBB[FileH]) << 9)
                          : ((pawns & ~FileBB[FileA]) >> 9) | ((pawns & ~FileBB[FileH]) >> 7);
}

void calc_attacks(const Board *B) {
    assert(B->initialized);
    const BoardState *st = B->st;
    const Bitboard occ = st->occ;
    for (int c = White; c <= Black; c++) {
        Bitboard *a = st->attacks[c];
        Bitboard b;

        a[King] = KingAttacks[B->king_pos[c]];

        a[Knight] = 0;
        for (b = B->b[c][Knight]; b;)
            a[Knight] |= KnightAttacks[pop_bit(&b)];

        a[Bishop] = 0;
        for (b = B->b[c][Bishop]; b;)
            a[Bishop] |= bishop_attack(pop_bit(&b), occ);

        a[Rook] = 0;
        for (b = B->b[c][Rook]; b;)
            a[Rook] |= rook_attack(pop_bit(&b), occ);

        a[Queen] = 0;
        for (b = B->b[c][Queen]; b;) {
            const int sq = pop_bit(&b);
            a[Queen] |= bishop_attack(sq, occ) | rook_attack(sq, occ);
        }

        a[Pawn] = pawn_attacks(c, B->b[c][Pawn]);

        a[NoPiece] = a[King] | a[Knight] | a[Bishop] | a[Rook] | a[Queen] | a[Pawn];
    }
    st->attacked = st->attacks[opp_color(B->turn)][NoPiece];
    st->filled |= FilledAttacked | FilledMaps;
}

// The union of the maps of one side where the other king may go: the pieces that cannot reach
// that area are left out, so the squares further off may be missing.
static Bitboard attacked_near_king(const Board *B, int color) {
    const Bitboard occ = B->st->occ;
    const int ksq = B->king_pos[opp_color(color)];
    Bitboard a = KingAttacks[B->king_pos[color]] | pawn_attacks(color, B->b[color][Pawn]);
    for (Bitboard b = B->b[color][Knight] & KnightReach[ksq]; b;)
        a |= KnightAttacks[pop_bit(&b)];
    for (Bitboard b = get_BQ(B, color) & BishopReach[ksq]; b;)
        a |= bishop_attack(pop_bit(&b), occ);
    for (Bitboard b = get_RQ(B, color) & RookReach[ksq]; b;)
        a |= rook_attack(pop_bit(&b), occ);
    return a;
}

Bitboard fill_attacked(const Board *B) {
    assert(B->initialized && !(B->st->filled & FilledAttacked));
    B->st->attacked = attacked_near_king(B, opp_color(B->turn));
    B->st->filled |= FilledAttacked;
    return B->st->attacked;
}

Bitboard fill_dcheckers(const Board *B) {
    assert(B->initialized && !(B->st->filled & FilledDcheckers));
    B->st->dcheckers = hidden_checkers(B, B->turn);
    B->st->filled |= FilledDcheckers;
    return B->st->dcheckers;
}

Bitboard hidden_checkers(const Board *B, int color) {
    assert(B->initialized && color_ok(color));
    const int ksq = B->king_pos[opp_color(color)];
    Bitboard candidates =
        (get_BQ(B, color) & BPseudoAttacks[ksq]) | (get_RQ(B, color) & RPseudoAttacks[ksq]);
    Bitboard result = 0;
    while (candidates) {
        const int sq = pop_bit(&candidates);
        const Bitboard blockers = B->st->occ & Between[ksq][sq] & ~SquareBB[sq];
        if (blockers && !(blockers & (blockers - 1)) && (blockers & B->all[color]))
            result |= blockers;
    }
    return result;
}

// What every node reads about the side to move, pins and checkers; the rest waits for its reader.
// Both come from one walk over the enemy sliders that line up with the king: one with nothing
// between checks, one with a lone piece of ours between pins it.
static void update_attack_state(Board *B) {
    BoardState *st = B->st;
    const int us = B->turn, them = opp_color(us), ksq = B->king_pos[us];
    Bitboard candidates =
        (get_BQ(B, them) & BPseudoAttacks[ksq]) | (get_RQ(B, them) & RPseudoAttacks[ksq]);
    Bitboard pinned = 0, checkers = (PawnAttacks[us][ksq] & B->b[them][Pawn]) |
                                    (KnightAttacks[ksq] & B->b[them][Knight]);
    while (candidates) {
        const int sq = pop_bit(&candidates);
        const Bitboard blockers = st->occ & Between[ksq][sq] & ~SquareBB[sq];
        if (!blockers)
            checkers |= SquareBB[sq];
        else if (!(blockers & (blockers - 1)) && (blockers & B->all[us]))
            pinned |= blockers;
    }
    st->pinned = pinned;
    st->checkers = checkers;
    // Only a null move arrives here with anything filled: the maps hold, but the sides swapped.
    st->filled &= FilledMaps;
    if (st->filled) {
        st->attacked = st->attacks[opp_color(us)][NoPiece];
        st->filled |= FilledAttacked;
    }
}

// The squares of colour `by` that attack sq, from the bitboards alone: for placements that are
// not a Board yet (a FEN being vetted) as well as for the check below.
static Bitboard attackers_to(const Bitboard bb[2][6], int by, int sq, Bitboard occ) {
    return (PawnAttacks[opp_color(by)][sq] & bb[by][Pawn]) | (KnightAttacks[sq] & bb[by][Knight]) |
           (KingAttacks[sq] & bb[by][King]) |
           (bishop_attack(sq, occ) & (bb[by][Bishop] | bb[by][Queen])) |
           (rook_attack(sq, occ) & (bb[by][Rook] | bb[by][Queen]));
}

// Each castling right (its bit in crights) with the home squares of its king and its rook.
static constexpr struct CastleHome {
    int bit, color, king, rook;
} CastleHomes[4] = {{1, White, E1, H1}, {2, White, E1, A1}, {4, Black, E8, H8}, {8, Black, E8, A8}};

// A castling right needs its king and its rook at home: a right without them could never be used
// and would only make the key differ.
static int plausible_crights(const Bitboard bb[2][6], int crights) {
    for (const auto &h : CastleHomes)
        if (!(bb[h.color][King] & SquareBB[h.king]) || !(bb[h.color][Rook] & SquareBB[h.rook]))
            crights &= ~h.bit;
    return crights;
}

// Whether a double push of the side not to move can have left en passant square ep: on its
// rank, empty, the pawn's start square empty and the pawn just past it.
static bool plausible_epsq(const Bitboard bb[2][6], Bitboard occ, int us, int ep) {
    const int up = us == White ? 8 : -8;
    return rank(ep) == (us == White ? Rank6 : Rank3) && !(occ & SquareBB[ep]) &&
           !(occ & SquareBB[ep + up]) && (bb[opp_color(us)][Pawn] & SquareBB[ep - up]);
}

// The pieces of `color` that alone stand between the king on ksq and a slider of slider_color:
// found by lifting each one off the board and looking for a slider that then reaches the king,
// not by walking the squares between as hidden_checkers does.
static Bitboard lone_shields(const Board *B, int ksq, int color, int slider_color) {
    const Bitboard occ = B->st->occ, bq = get_BQ(B, slider_color), rq = get_RQ(B, slider_color);
    const Bitboard reached = (bishop_attack(ksq, occ) & bq) | (rook_attack(ksq, occ) & rq);
    Bitboard shields = 0;
    for (Bitboard b = B->all[color] & (BPseudoAttacks[ksq] | RPseudoAttacks[ksq]); b;) {
        const int sq = pop_bit(&b);
        const Bitboard lifted = occ & ~SquareBB[sq];
        const Bitboard behind = (bishop_attack(ksq, lifted) & bq) | (rook_attack(ksq, lifted) & rq);
        if (behind & ~reached & ~SquareBB[sq])
            shields |= SquareBB[sq];
    }
    return shields;
}

static const char *placement_problem(const Board *B) {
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
        if (!square_ok(B->king_pos[c]) || B->b[c][King] != SquareBB[B->king_pos[c]])
            return "king position";
        if (count_bit(B->b[c][Pawn]) > 8 || count_bit(all) > 16)
            return "more than 8 pawns or 16 pieces for a side";
        if (B->b[c][Pawn] & (RankBB[Rank1] | RankBB[Rank8]))
            return "pawn on the first or last rank";
    }
    if (B->st->occ != seen)
        return "occupancy";
    // Each piece found in the mailbox, and the mailbox holding no more pieces than that: a count
    // over all squares without a branch costs far less than testing them one by one.
    int listed = 0;
    for (int sq = 0; sq < 64; sq++)
        listed += B->piece_on[sq] != NoPiece;
    if (listed != count_bit(seen))
        return "piece_on differs from the bitboards";
    for (int p = Pawn; p <= King; p++)
        for (Bitboard b = B->b[White][p] | B->b[Black][p]; b;)
            if (B->piece_on[pop_bit(&b)] != p)
                return "piece_on differs from the bitboards";
    return nullptr;
}

static const char *state_problem(const Board *B) {
    const BoardState *st = B->st;
    const int us = B->turn;
    if (st->crights & ~15)
        return "castling rights";
    if (plausible_crights(B->b, st->crights) != st->crights)
        return "castling right without its king and rook at home";
    if (st->epsq != NoSquare &&
        (!square_ok(st->epsq) || !plausible_epsq(B->b, st->occ, us, st->epsq)))
        return "en passant square no double push can have made";
    if (st->rule50 < 0 || st->rule50 > int(st - B->game_stack))
        return "rule50 counts past the loaded position";
    if (attackers_to(B->b, us, B->king_pos[opp_color(us)], st->occ))
        return "the side not to move is in check";
    return nullptr;
}

// What play and load_fen keep incrementally, recomputed from the pieces.
static const char *derived_problem(const Board *B) {
    const BoardState *st = B->st;
    const int us = B->turn, them = opp_color(us);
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

    // Read before the maps: filling them would overwrite what the move generator was given.
    const Bitboard attacked = attacked_squares(B);
    for (int c = White; c <= Black; c++) {
        Bitboard a[7] = {};
        for (Bitboard b = B->b[c][Pawn]; b;)
            a[Pawn] |= PawnAttacks[c][pop_bit(&b)];
        for (int p = Knight; p <= King; p++)
            for (Bitboard b = B->b[c][p]; b;)
                a[p] |= piece_attack(p, pop_bit(&b), st->occ);
        for (int p = Pawn; p <= King; p++)
            a[NoPiece] |= a[p];
        for (int p = Pawn; p <= NoPiece; p++)
            if (a[p] != attack_maps(B)[c][p])
                return "attack sets";
    }
    if ((attacked ^ attack_maps(B)[them][NoPiece]) & KingArea[B->king_pos[us]])
        return "attacked squares";
    if (st->checkers != attackers_to(B->b, them, B->king_pos[us], st->occ))
        return "checkers";
    if (st->pinned != lone_shields(B, B->king_pos[us], us, them))
        return "pinned pieces";
    if (discovered_checkers(B) != lone_shields(B, B->king_pos[them], us, us))
        return "discovered-check candidates";
    return nullptr;
}

const char *board_problem(const Board *B, BoardCheck level) {
    if (!B->initialized)
        return "not initialized";
    if (B->st < B->game_stack || B->st >= B->game_stack + GameStackSize)
        return "state pointer outside the stack";
    if (!color_ok(B->turn))
        return "side to move";
    const char *problem = placement_problem(B);
    if (!problem)
        problem = state_problem(B);
    if (!problem && level == CheckFull)
        problem = derived_problem(B);
    return problem;
}

// FEN text

struct FenPosition {
    int piece[64], color[64];
    int turn, crights, epsq;
};

static const char *skip_blanks(const char *s) {
    while (*s == ' ')
        s++;
    return s;
}

static const char *parse_fen(const char *s, FenPosition *fp) {
    for (int sq = 0; sq < 64; sq++)
        fp->piece[sq] = NoPiece, fp->color[sq] = NoColor;

    s = skip_blanks(s);
    int r = Rank8, f = FileA;
    for (; *s && *s != ' '; s++) {
        const char c = *s;
        if (c >= '1' && c <= '8') {
            f += c - '0';
            if (f > 8)
                return "a rank overruns";
        } else if (c == '/') {
            if (f != 8)
                return "a rank is short";
            if (r == Rank1)
                return "too many ranks";
            r--, f = FileA;
        } else {
            const char *w = strchr(PieceLabel[White], c), *b = strchr(PieceLabel[Black], c);
            if (!c || (!w && !b))
                return "a letter that is no piece";
            if (f > FileH)
                return "a rank overruns";
            const int sq = square(r, f++);
            fp->color[sq] = w ? White : Black;
            fp->piece[sq] = int(w ? w - PieceLabel[White] : b - PieceLabel[Black]);
        }
    }
    if (r != Rank1 || f != 8)
        return "the placement is short";

    s = skip_blanks(s);
    if (*s != 'w' && *s != 'b')
        return *s ? "the side to move is not w or b" : "missing side to move";
    fp->turn = *s++ == 'w' ? White : Black;
    if (*s != ' ')
        return "the side to move is not w or b";

    s = skip_blanks(s);
    fp->crights = 0;
    if (!*s)
        return "missing castling field";
    if (*s == '-')
        s++;
    else {
        static const char Letters[] = "KQkq";
        int next = 0;
        for (; *s && *s != ' '; s++) {
            const char *p = strchr(Letters + next, *s);
            if (!*s || !p)
                return "a castling field out of order or with other letters";
            next = int(p - Letters) + 1;
            fp->crights |= 1 << (next - 1);
        }
    }
    if (*s != ' ')
        return *s ? "a castling field out of order or with other letters"
                  : "missing en passant field";

    s = skip_blanks(s);
    if (!*s)
        return "missing en passant field";
    if (*s == '-') {
        fp->epsq = NoSquare;
        s++;
    } else {
        if (s[0] < 'a' || s[0] > 'h' || s[1] < '1' || s[1] > '8')
            return "a malformed en passant square";
        fp->epsq = square(s[1] - '1', s[0] - 'a');
        s += 2;
    }
    if (*s && *s != ' ')
        return "a malformed en passant square";
    return nullptr;
}

// Refuses what the engine cannot play safely, drops rights and en passant squares that no game
// can have produced.
static const char *check_fen_position(FenPosition *fp) {
    Bitboard bb[2][6] = {}, occ = 0;
    int kings[2] = {0, 0}, pawns[2] = {0, 0}, pieces[2] = {0, 0}, king_sq[2] = {0, 0};
    for (int sq = 0; sq < 64; sq++) {
        const int p = fp->piece[sq], c = fp->color[sq];
        if (p == NoPiece)
            continue;
        bb[c][p] |= SquareBB[sq];
        occ |= SquareBB[sq];
        pieces[c]++;
        if (p == King)
            kings[c]++, king_sq[c] = sq;
        if (p == Pawn) {
            pawns[c]++;
            if (rank(sq) == Rank1 || rank(sq) == Rank8)
                return "a pawn on the first or last rank";
        }
    }
    if (kings[White] != 1 || kings[Black] != 1)
        return "not exactly one king per side";
    if (pawns[White] > 8 || pawns[Black] > 8)
        return "more than 8 pawns for a side";
    if (pieces[White] > 16 || pieces[Black] > 16)
        return "more than 16 pieces for a side";

    const int us = fp->turn;
    if (attackers_to(bb, us, king_sq[opp_color(us)], occ))
        return "the side not to move is in check";

    fp->crights = plausible_crights(bb, fp->crights);
    if (fp->epsq != NoSquare && !plausible_epsq(bb, occ, us, fp->epsq))
        fp->epsq = NoSquare;
    return nullptr;
}

const char *load_fen(Board *B, const char *fen) {
    assert(fen);
    FenPosition fp;
    const char *error = parse_fen(fen, &fp);
    if (!error)
        error = check_fen_position(&fp);
    if (error)
        return error;

    reset_board(B);
    for (int sq = 0; sq < 64; sq++)
        if (fp.piece[sq] != NoPiece) {
            set_square(B, fp.color[sq], fp.piece[sq], sq, true);
            if (fp.piece[sq] == King)
                B->king_pos[fp.color[sq]] = sq;
        }
    B->turn = fp.turn;
    if (B->turn == Black)
        B->st->key ^= zob_turn;
    B->st->crights = fp.crights;
    B->st->epsq = fp.epsq;
    update_attack_state(B);
    // Filled at once, so that the check below compares what load left, not its own fill.
    calc_attacks(B);
    fill_dcheckers(B);
    assert(!board_problem(B, CheckFull));
    return nullptr;
}

void write_fen(const Board *B, char *fen) {
    assert(B->initialized && fen);
    char *s = fen;
    for (int r = Rank8; r >= Rank1; r--) {
        int empty = 0;
        for (int f = FileA; f <= FileH; f++) {
            const int sq = square(r, f);
            if (B->piece_on[sq] == NoPiece) {
                empty++;
                continue;
            }
            if (empty)
                *s++ = char('0' + empty), empty = 0;
            *s++ = PieceLabel[color_on(B, sq)][B->piece_on[sq]];
        }
        if (empty)
            *s++ = char('0' + empty);
        if (r > Rank1)
            *s++ = '/';
    }
    *s++ = ' ';
    *s++ = B->turn == White ? 'w' : 'b';
    *s++ = ' ';
    if (!B->st->crights)
        *s++ = '-';
    for (int i = 0; i < 4; i++)
        if (B->st->crights & (1 << i))
            *s++ = "KQkq"[i];
    *s++ = ' ';
    if (B->st->epsq == NoSquare)
        *s++ = '-';
    else {
        *s++ = char('a' + file(B->st->epsq));
        *s++ = char('1' + rank(B->st->epsq));
    }
    *s = '\0';
}

void print_board(const Board *B) {
    assert(B->initialized);
    for (int r = Rank8; r >= Rank1; r--) {
        char line[17];
        for (int f = FileA; f <= FileH; f++) {
            const int sq = square(r, f);
            line[2 * f] = ' ';
            line[2 * f + 1] = B->piece_on[sq] != NoPiece
                                  ? PieceLabel[color_on(B, sq)][B->piece_on[sq]]
                              : sq == B->st->epsq ? '*'
                                                  : '.';
        }
        line[16] = '\0';
        printf("%s\n", line);
    }
    printf("\n");
}

// Make and unmake

// The castling rights a move from or to each square leaves. A right stands only while its king
// and rook are at home (load_fen and play keep it so), so any move from or to one of those
// squares gives it up, as play's rules do.
static constexpr struct CastleKeepTable {
    int rights[64];
    constexpr CastleKeepTable() : rights() {
        for (int sq = 0; sq < 64; sq++)
            rights[sq] = 15;
        for (const auto &h : CastleHomes) {
            rights[h.king] &= ~h.bit;
            rights[h.rook] &= ~h.bit;
        }
    }
} CastleKeep;

void play(Board *B, Move m) {
    assert(B->initialized);
    const int us = B->turn, them = opp_color(us);

    BoardState *st = B->st + 1;
    if (m == NoMove) {
        assert(!board_is_check(B));
        *st = *B->st;
        B->st = st;
        st->last_move = m;
        st->rule50++;
        st->epsq = NoSquare;
        st->capture = NoPiece;
        st->piece = NoPiece;
    } else {
        const int fsq = move_fsq(m), tsq = move_tsq(m), prom = move_prom(m);
        const int piece = B->piece_on[fsq], capture = B->piece_on[tsq];
        memcpy(static_cast<void *>(st), B->st, StateCopied);
        st->filled = 0;
        B->st = st;
        st->last_move = m;
        st->capture = capture;
        st->piece = piece;
        st->rule50 = capture != NoPiece || piece == Pawn ? 0 : st->rule50 + 1;
        st->epsq = NoSquare;
        st->crights &= CastleKeep.rights[fsq] & CastleKeep.rights[tsq];

        if (capture != NoPiece)
            lift<true>(B, them, capture, tsq);
        if (prom == NoPiece)
            shift_piece<true>(B, us, piece, fsq, tsq);
        else {
            lift<true>(B, us, piece, fsq);
            place<true>(B, us, prom, tsq);
        }

        if (piece == Pawn) {
            if (tsq == (us == White ? fsq + 16 : fsq - 16))
                st->epsq = (fsq + tsq) / 2;
            else if (move_ep(m))
                lift<true>(B, them, Pawn, ep_victim(us, tsq));
        } else if (piece == King) {
            B->king_pos[us] = tsq;
            if (is_castling(piece, fsq, tsq)) {
                const RookMove rook = castling_rook(fsq, tsq);
                shift_piece<true>(B, us, Rook, rook.fsq, rook.tsq);
            }
        }
    }

    B->turn = them;
    st->key ^= zob_turn;
    update_attack_state(B);
    // The keys and totals that play updates by difference are where its slips would hide: they
    // are recomputed after every move, the rest of the full check only after a load.
    assert(!board_problem(B, CheckFast));
    assert(calc_key(B) == st->key && calc_kpkey(B) == st->kpkey && psq_ok(B));
}

void undo(Board *B) {
    assert(B->initialized);
    const BoardState *st = B->st;
    const int them = B->turn, us = opp_color(them);
    const Move m = st->last_move;

    if (m == NoMove)
        assert(!board_is_check(B));
    else {
        const int fsq = move_fsq(m), tsq = move_tsq(m);
        const int piece = st->piece, capture = st->capture;
        if (move_prom(m) == NoPiece)
            shift_piece<false>(B, us, piece, tsq, fsq);
        else {
            lift<false>(B, us, move_prom(m), tsq);
            place<false>(B, us, piece, fsq);
        }
        if (capture != NoPiece)
            place<false>(B, them, capture, tsq);
        if (piece == King) {
            B->king_pos[us] = fsq;
            if (is_castling(piece, fsq, tsq)) {
                const RookMove rook = castling_rook(fsq, tsq);
                shift_piece<false>(B, us, Rook, rook.tsq, rook.fsq);
            }
        } else if (move_ep(m))
            place<false>(B, them, Pawn, ep_victim(us, tsq));
    }

    B->turn = us;
    B->st--;
    assert(!board_problem(B, CheckFast));
}

MoveKeys keys_after(const Board *B, Move m) {
    assert(B->initialized);
    const BoardState *st = B->st;
    const int us = B->turn, them = opp_color(us);
    uint64_t key = st->key ^ zob_turn, kpkey = st->kpkey;
    int crights = st->crights, epsq = NoSquare;

    if (m != NoMove) {
        const int fsq = move_fsq(m), tsq = move_tsq(m);
        const int piece = B->piece_on[fsq], capture = B->piece_on[tsq];
        const int lands = move_prom(m) == NoPiece ? piece : move_prom(m);
        key ^= zob[us][piece][fsq] ^ zob[us][lands][tsq];
        if (piece == Pawn || piece == King)
            kpkey ^= zob[us][piece][fsq];
        if (lands == Pawn || lands == King)
            kpkey ^= zob[us][lands][tsq];
        if (capture != NoPiece) {
            key ^= zob[them][capture][tsq];
            if (capture == Pawn)
                kpkey ^= zob[them][Pawn][tsq];
        }
        if (move_ep(m)) {
            const int csq = ep_victim(us, tsq);
            key ^= zob[them][Pawn][csq];
            kpkey ^= zob[them][Pawn][csq];
        } else if (piece == Pawn && (tsq == fsq + 16 || fsq == tsq + 16))
            epsq = (fsq + tsq) / 2;
        else if (is_castling(piece, fsq, tsq)) {
            const RookMove rook = castling_rook(fsq, tsq);
            key ^= zob[us][Rook][rook.fsq] ^ zob[us][Rook][rook.tsq];
        }
        crights &= CastleKeep.rights[fsq] & CastleKeep.rights[tsq];
    }

    key ^= zob_castle[crights] ^ (epsq == NoSquare ? 0 : zob_ep[epsq]);
    return {key, kpkey};
}

bool board_is_draw(const Board *B) {
    assert(B->initialized);
    const BoardState *st = B->st;

    if (!(B->b[White][Pawn] | B->b[Black][Pawn]) &&
        st->piece_psq[White] + st->piece_psq[Black] <= 340)
        return true;

    if (st->rule50 > 99)
        return true;

    // Only positions with the same side to move can repeat, and never across a capture or a pawn
    // move, which reset rule50.
    if (st->rule50 > 3)
        for (int k = 4; k <= st->rule50; k += 2)
            if ((st - k)->key == st->key)
                return true;

    return false;
}

// Static exchange

static const int SEEValue[7] = {85, 340, 340, 550, 1100, 17000, 0};

int see_move(const Board *B, Move m) {
    assert(B->initialized);
    const int fsq = move_fsq(m), tsq = move_tsq(m), prom = move_prom(m);
    // Every promotion is valued as a queen's gain at once, whatever stands on or defends tsq.
    const int gain =
        prom == NoPiece ? Material[B->piece_on[tsq]].op : Material[prom].op - Material[Pawn].op;
    const int mover = Material[B->piece_on[fsq]].op;
    if (mover < gain)
        return gain - mover;
    return full_see(B, fsq, tsq);
}

int full_see(const Board *B, int fsq, int tsq) {
    assert(B->initialized && square_ok(fsq) && square_ok(tsq));
    const int us = color_on(B, fsq), them = opp_color(us);
    Bitboard occ = B->st->occ;
    int piece = B->piece_on[fsq], capture;

    if (tsq == B->st->epsq && piece == Pawn) {
        capture = Pawn;
        occ &= ~SquareBB[ep_victim(us, tsq)];
    } else
        capture = B->piece_on[tsq];
    assert(capture != King);

    int swap_list[34];
    swap_list[0] = SEEValue[capture];

    // Only one side's pawns can ever capture onto this rank, so the flag serves both sides.
    const bool promo_square = PromotionRankBB[us] & SquareBB[tsq];
    if (piece == Pawn && promo_square) {
        swap_list[0] += SEEValue[Queen] - SEEValue[Pawn];
        piece = Queen;
    }

    // Nothing of theirs reaches tsq, now or through fsq once it is empty: the capture stands. (A
    // slider that could see through fsq attacks it; en passant empties a second square.) Only
    // maps the evaluation has filled are asked: filling them here would cost more than it saves.
    const Bitboard *theirs = B->st->attacks[them];
    if ((B->st->filled & FilledMaps) && !(theirs[NoPiece] & SquareBB[tsq]) &&
        !((theirs[Bishop] | theirs[Rook] | theirs[Queen]) & SquareBB[fsq]) && occ == B->st->occ)
        return swap_list[0];

    occ &= ~SquareBB[fsq];
    const Bitboard RQ = get_all_RQ(B), BQ = get_all_BQ(B);
    Bitboard attackers = (PawnAttacks[White][tsq] & B->b[Black][Pawn]) |
                         (PawnAttacks[Black][tsq] & B->b[White][Pawn]) |
                         (KnightAttacks[tsq] & (B->b[White][Knight] | B->b[Black][Knight])) |
                         (KingAttacks[tsq] & (B->b[White][King] | B->b[Black][King])) |
                         (bishop_attack(tsq, occ) & BQ) | (rook_attack(tsq, occ) & RQ);

    int side = them;
    if (!(attackers & B->all[side]))
        return swap_list[0];

    int sl_idx = 1;
    while (true) {
        int kind = Pawn;
        Bitboard b;
        while (!(b = attackers & B->b[side][kind]))
            kind++;
        occ &= ~(b & (~b + 1));
        // Taking the capturer away can uncover only the sliders behind it, along the line it
        // stood on: diagonals behind pawns and bishops, ranks and files behind rooks; knights
        // stand on no line with tsq. Queens and kings may stand on either.
        if (kind != Knight && kind != Rook)
            attackers |= bishop_attack(tsq, occ) & BQ;
        if (kind >= Rook)
            attackers |= rook_attack(tsq, occ) & RQ;
        attackers &= occ;

        assert(sl_idx < 32);
        swap_list[sl_idx] = SEEValue[piece] - swap_list[sl_idx - 1];
        if (kind == Pawn && promo_square) {
            swap_list[sl_idx] += SEEValue[Queen] - SEEValue[Pawn];
            piece = Queen;
        } else
            piece = kind;

        side = opp_color(side);
        if (kind == King && (attackers & B->all[side])) {
            // The king's capture was illegal: it would be taken.
            swap_list[++sl_idx] = SEEValue[King];
            break;
        }
        if (!(attackers & B->all[side]))
            break;
        sl_idx++;
    }

    for (int k = sl_idx - 1; k >= 0; k--)
        swap_list[k] = std::min(swap_list[k], -swap_list[k + 1]);
    // The move list keeps exchange values in 16 bits, beside the -INF it uses for "not yet".
    assert(swap_list[0] > -INF && swap_list[0] < INF);
    return swap_list[0];
}
