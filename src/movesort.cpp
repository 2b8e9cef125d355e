// movesort: exchange values are computed at generation only where the kind of list orders
// captures by them; the deeper quiescence plies make do with the cheap MVV/LVA order.
#include "movesort.h"

#include <algorithm>

#include "move.h"

History history;

static const int MvvOrder[7] = {1, 2, 2, 3, 4, 0, 0};
static const int LvaOrder[6] = {4, 3, 3, 2, 1, 5};
static const int HistoryMax = 2000;
static const int TTMoveScore = INF * 2000;
static const int Killer1Score = 1999, Killer2Score = 1998;

void sort_init(const Board *B, GenType kind, MoveSort *msl, const SearchInfo *si) {
    Move mlist[MaxMoves];
    const int count = int(gen_moves(B, kind, mlist) - mlist);
    msl->count = count;
    msl->idx = 0;

    const bool mvv_lva = kind == GenCaptures && !board_is_check(B);
    const History &h = history_of(si);
    for (int i = 0; i < count; i++) {
        const Move m = mlist[i];
        MoveSortEntry *e = &msl->ms[i];
        e->m = m;
        e->see = -INF;
        if (m == si->tt_move)
            e->score = TTMoveScore;
        else if (is_tactical(B, m)) {
            if (mvv_lva)
                e->score = (MvvOrder[B->piece_on[move_tsq(m)]] + MvvOrder[move_prom(m)]) * 8 +
                           LvaOrder[B->piece_on[move_fsq(m)]];
            else {
                e->see = see_move(B, m);
                e->score = e->see * 2000 / 85;
            }
        } else if (m == si->killer[0])
            e->score = Killer1Score;
        else if (m == si->killer[1])
            e->score = Killer2Score;
        else
            e->score = get_history(h, B, m);
    }
}

int get_history(const History &h, const Board *B, Move m) {
    assert(!is_tactical(B, m));
    return h[B->turn][B->piece_on[move_fsq(m)]][move_tsq(m)];
}

void history_update(History &h, const Board *B, Move m, int bonus) {
    assert(!is_tactical(B, m));
    int &entry = h[B->turn][B->piece_on[move_fsq(m)]][move_tsq(m)];
    entry = std::min(HistoryMax, std::max(-HistoryMax, entry + bonus));
}

void update_killers(SearchInfo *si, Move m) {
    if (!move_equal(m, si->killer[0])) {
        si->killer[1] = si->killer[0];
        si->killer[0] = m;
    }
}
