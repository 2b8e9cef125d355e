// psq: the table is shaped by a few small per-rank and per-file profiles rather than written out.
#include "psq.h"

#include "bitboard.h"

bool PSQInitialized = false;
Eval PsqPair[2][6][64];

// clang-format off
const Eval Material[7] = {
    //  opening endgame
    {     85,    100 },  // pawn
    {    340,    340 },  // knight
    {    340,    340 },  // bishop
    {    550,    550 },  // rook
    {   1100,   1100 },  // queen
    {      0,      0 },  // king
    {      0,      0 },  // none
};

static const int Center[8]     = { -3, -1,  0,  1,  1,  0, -1, -3 };
static const int KnightRank[8] = { -2, -1,  0,  1,  2,  3,  2,  1 };
static const int KingFile[8]   = {  3,  4,  2,  0,  0,  2,  4,  3 };
static const int KingRank[8]   = {  1,  0, -2, -3, -4, -5, -6, -7 };
// clang-format on

void init_psq() {
    if (PSQInitialized)
        return;
    // Entry j is what a black piece on square j reads (a white one reads the mirrored square), so
    // the squares below are named as Black sees them: Black's d4 and e4 are White's d5 and e5.
    for (int j = 0; j < 64; j++) {
        const int r = j / 8, f = j % 8;
        const int centre = Center[f] + Center[r];
        // A centre pawn is worth most on its fifth rank, and something on the ranks either side.
        const bool pawn_fifth = j == D4 || j == E4;
        const bool pawn_beside_fifth = j == D3 || j == E3 || j == D5 || j == E5;
        // A knight in a corner of its own back rank is all but out of play.
        const bool knight_home_corner = j == A8 || j == H8;
        int o[6], e[6];

        o[Pawn] = 5 * Center[f] + (pawn_fifth ? 20 : 0) + (pawn_beside_fifth ? 10 : 0);
        e[Pawn] = 0;

        e[Knight] = 5 * centre;
        o[Knight] = e[Knight] + 5 * KnightRank[r] - (knight_home_corner ? 100 : 0);

        o[Bishop] = 2 * centre - (r == 0 ? 10 : 0) + (r == f || r + f == 7 ? 4 : 0);
        e[Bishop] = 3 * centre;

        o[Rook] = 3 * Center[f];
        e[Rook] = 0;

        o[Queen] = r == 0 ? -5 : 0;
        e[Queen] = 4 * centre;

        o[King] = 10 * (KingFile[f] + KingRank[r]);
        e[King] = 12 * centre;

        for (int p = Pawn; p <= King; p++) {
            const Eval v = {Material[p].op + o[p], Material[p].eg + e[p]};
            PsqPair[Black][p][j] = v;
            PsqPair[White][p][j ^ 56] = v;
        }
    }
    PSQInitialized = true;
}
