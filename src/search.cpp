// search: principal-variation alpha-beta with quiescence at the leaves, driven depth by depth by
// id_loop. A search stops only through the abort flag, which every node tests between moves; the
// limits and the call of the command loop's poll close the file.
#include "search.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "eval.h"
#include "move.h"
#include "movegen.h"
#include "psq.h"
#include "strength.h"
#include "threads.h"
#include "tt.h"
#include "uci_option.h"

SearchControl SC;

// A monotonic wall clock: the processor clock runs slow whenever the engine shares the CPU, and a
// budget measured in it oversteps the game clock.
int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The alpha-beta search.

[[maybe_unused]] static bool alpha_beta_ok(int alpha, int beta, bool is_pv) {
    return -INF <= alpha && alpha < beta && beta <= INF && (is_pv || beta == alpha + 1);
}

// Margins of the pruning steps, all in centipawns.
static const int RazorMargin = 170;
static const int RazorDepthStep = 85;      // times (depth - 1), quartered
static const int StaticPruneMargin = 340;  // per ply of depth
static const int IIDMargin = 85;
static const int FutilityMargin = 100;
static const int DeltaMargin = 25;

// Nodes deeper than this score as draws before they make a move, a margin below the MAX_PLY
// per-ply records and stack entries above the game that a search has: each node writes its
// child's record as well as its own.
static const int MaxSearchPly = 125;
// The null move takes at least this many plies off, half the depth once that is more.
static const int NullReduction = 4;
// The root names its current move only after this many nodes: a fast search would print little
// else.
static const uint64_t CurrMoveNodes = 65535;
// best_idx until a searched move sets the node's score.
static const int NoIndex = -1;

// The material a capture or promotion wins if nothing is taken back, for the futility tests.
static inline int capture_value(const Board *B, Move m) {
    int value = Material[B->piece_on[move_tsq(m)]].eg;
    if (move_ep(m))
        value += Material[Pawn].eg;
    else if (move_prom(m) != NoPiece)
        value += Material[move_prom(m)].eg - Material[Pawn].op;
    return value;
}

// Asks for the table slots of the position after m before making it, so that the fetch from
// memory overlaps the work still to come before the probes, and they find the slots in the cache.
static inline MoveKeys prefetch_after(const Board *B, Move m) {
    const MoveKeys next = keys_after(B, m);
    tt_prefetch(next.key);
    eval_prefetch(B, next.key);
    pawn_prefetch(B, next.kpkey);
    return next;
}

static inline void play_prefetched(Board *B, Move m, MoveKeys next) {
    play(B, m);
    assert(get_key(B) == next.key && B->st->kpkey == next.kpkey);
    (void)next;
}

static inline void play_prefetched(Board *B, Move m) {
    play_prefetched(B, m, prefetch_after(B, m));
}

// A move that raised alpha at a node of the principal variation: the node's line is the move and
// then its child's line.
static inline void update_pv(SearchInfo *si, Move m) {
    const SearchInfo *child = si + 1;
    const int len = std::min(child->pv_len, MAX_PLY - 1);
    si->pv[0] = m;
    memcpy(si->pv + 1, child->pv, size_t(len) * sizeof(Move));
    si->pv_len = len + 1;
}

// A node of the principal variation that the table ends: its line is the move the entry names,
// which the report checks and carries on from the table, as the entry may be overwritten by then.
static inline void cut_line(SearchInfo *si, bool is_pv, Move m) {
    if (is_pv && m != NoMove) {
        si->pv[0] = m;
        si->pv_len = 1;
    }
}

static bool contains(const Move *list, int count, Move m) {
    return std::find(list, list + count, m) != list + count;
}

// The root moves that the thread of this record searches: a helper keeps its own copy.
static inline const RootFilter &root_filter(const SearchInfo *si) {
    return si->thread ? si->thread->root : SC.root;
}

// Whether the current line searches this root move.
static bool root_allowed(const RootFilter &f, Move m) {
    if (f.only_count && !contains(f.only, f.only_count, m))
        return false;
    return !contains(f.excluded, f.excluded_count, m);
}

int search(Board *B, int alpha, int beta, int depth, int ply, bool is_pv, SearchInfo *si) {
    // Step 1. Out of depth: resolve captures instead.
    if (depth <= 0)
        return qsearch(B, alpha, beta, depth, ply, is_pv, si);
    assert(alpha_beta_ok(alpha, beta, is_pv));
    assert(depth > 0 && ply >= 0);

    // Steps 2-4. Draws and the depth limit end the node before it is counted. The root is
    // searched even when it repeats, or there would be no move to play.
    const bool in_check = board_is_check(B);
    if (ply > 0 && board_is_draw(B))
        return 0;
    if (ply > MaxSearchPly)
        return 0;

    // Step 5. Count the node; every 512th also checks the limits and polls the input.
    count_node(si);
    if (!si->thread && ply > SC.seldepth)
        SC.seldepth = ply;

    // Step 6. Mate-distance pruning: no line from here can beat a mate already found nearer.
    const int old_alpha = alpha;
    alpha = std::max(alpha, ply - MATE);
    beta = std::min(beta, MATE - ply - 1);
    if (alpha >= beta)
        return alpha;

    // Step 7. Transposition table: a move to try first, a cached evaluation, maybe a cut-off.
    const uint64_t key = get_key(B);
    int static_eval;
    if (const std::optional<TTEntry> entry = tt_find(key)) {
        if (entry->depth > 0)
            si->tt_move = entry->move;
        static_eval = entry->eval;
        if (ply > 0 && can_return_tt(is_pv, *entry, depth, beta, ply)) {
            tt_refresh(*entry);
            cut_line(si, is_pv, entry->move);
            return score_from_tt(entry->score, ply);
        }
    } else
        static_eval = in_check ? -INF : cached_eval(B, key);

    const bool beta_not_mate = !is_mate_score(beta);

    // Step 8. Razoring and static pruning near the leaves: far below beta, ask a quiescence
    // search whether anything can be saved; far above, assume the position holds.
    if (depth <= 3 && !is_pv && beta_not_mate && !in_check) {
        const int threshold = beta - (((depth - 1) * RazorDepthStep) >> 2) - RazorMargin;
        if (static_eval < threshold) {
            const int v = qsearch(B, threshold - 1, threshold, 0, ply + 1, false, si + 1);
            if (v < threshold)
                return v;
        }
        if (static_eval - StaticPruneMargin * depth >= beta)
            return static_eval - StaticPruneMargin * depth;
    }

    // Step 9. Null move: if passing still fails high, a real move will too. Not without pieces,
    // where passing would hide zugzwang.
    if (depth >= 2 && !is_pv && !in_check && beta_not_mate && B->st->piece_psq[B->turn]) {
        const int R = std::max(NullReduction, depth / 2);
        if (R >= depth || static_eval >= beta) {
            play_prefetched(B, NoMove);
            const int v = -search(B, -beta, -alpha, depth - R, ply + 1, false, si + 1);
            undo(B);
            if (v >= beta)
                return v >= MATE_IN_MAX_PLY ? beta : v;
        }
    }

    // Step 10. Internal iterative deepening: without a table move, a shallower search finds one.
    if ((is_pv ? depth >= 4 : depth >= 7) && si->tt_move == NoMove) {
        if (is_pv)
            search(B, alpha, beta, depth - 2, ply, true, si);
        else if (!in_check && static_eval + IIDMargin >= beta)
            search(B, alpha, beta, depth / 2, ply, false, si);
        si->tt_move = si->best;
    }

    // Step 11. The move loop. A node of the principal variation starts its line afresh: the
    // shallower search above may have written one.
    MoveSort msl;
    sort_init(B, GenAll, &msl, si);
    int best_score = -INF, best_idx = NoIndex;
    const int us = B->turn, them = opp_color(us);
    if (is_pv)
        si->pv_len = 0;
    // Root moves that the current line leaves out; they take no number.
    int skipped = 0;

    MoveSortEntry *e;
    while (alpha < beta && (e = next_move(&msl))) {
        // Steps 12-14. Stop between moves once the search is called off; record the move, which
        // a first iteration cut short answers with; learn whether it checks. What it wins (the
        // move order valued only the captures) is asked through entry_see by the extension and
        // the reduction, only where their cheaper tests leave the answer open.
        const Move m = e->m;
        if (SC.abort_search)
            return best_score;
        if (ply == 0 && root_filter(si).active && !root_allowed(root_filter(si), m)) {
            skipped++;
            continue;
        }
        const int n = msl.idx - skipped;
        si->m = m;
        // The fetch has all of steps 14-19 to arrive in; a pruned move wastes one prefetch.
        const MoveKeys next = prefetch_after(B, m);
        const CheckKind check = gives_check(B, m);

        // Step 15. The root names the move it searches, once the search has run long enough
        // for the line to be worth printing.
        if (ply == 0 && !si->thread && verbose && SC.node_count > CurrMoveNodes) {
            char text[8];
            move_to_string(B, m, text, false);
            printf("info currmove %s currmovenumber %d\n", text, n);
        }

        // Step 16. Extend forced replies and checks that do not lose material.
        const int ext = msl.count == 1 || check == DiscoveredCheck ||
                        (check == DirectCheck && entry_see(B, e) >= 0);

        // Step 17. Futility at the frontier: a quiet move cannot lift a hopeless score.
        if (!is_pv && !ext && depth == 1 && check == NoCheck && !in_check) {
            const int value = static_eval + FutilityMargin + capture_value(B, m);
            if (value <= alpha) {
                best_score = std::max(best_score, value);
                continue;
            }
        }

        // Step 18. What the move is, for the reduction. An extended, first or killer move is never
        // reduced, so only the others need to know whether they are bad or dangerous.
        const int fsq = move_fsq(m), tsq = move_tsq(m), piece = B->piece_on[fsq];
        const bool first = n == 1;
        const bool tactical = is_tactical(B, m);
        const bool killer = move_equal(m, si->killer[0]) || move_equal(m, si->killer[1]);
        bool reduce = !ext && !first && !killer;
        if (reduce) {
            bool bad;
            if (tactical)
                bad = entry_see(B, e) < 0;
            else {
                const int h = get_history(history_of(si), B, m);
                bad = h < 0 || (h == 0 && entry_see(B, e) < 0);
            }
            const bool dangerous = piece == Pawn && (EnemyHalfBB[us] & SquareBB[tsq]) &&
                                   !(PassedPawnMask[us][tsq] & B->b[them][Pawn]) &&
                                   !(SquaresInFront[us][tsq] & B->b[us][Pawn]) &&
                                   entry_see(B, e) >= 0;
            reduce = bad && !dangerous;
        }

        // Step 19. Late-move reduction: bad late moves are searched shallower first.
        si->reduction = reduce ? 1 : 0;
        if (si->reduction == 1 && !tactical && n >= 4 && !is_castling(piece, fsq, tsq))
            si->reduction = 2;

        // Steps 20-22. Search the move: the first of a PV node with the full window, the others
        // with a null window, re-searched when they surprise.
        const int new_depth = depth - 1 + ext;
        play_prefetched(B, m, next);
        if (is_pv)
            (si + 1)->pv_len = 0;
        int v;
        if (is_pv && n == 1)
            v = -search(B, -beta, -alpha, new_depth, ply + 1, true, si + 1);
        else {
            v = -search(B, -alpha - 1, -alpha, new_depth - si->reduction, ply + 1, false, si + 1);
            if (v > alpha)
                v = -search(B, -beta, -alpha, new_depth - si->reduction, ply + 1, is_pv, si + 1);
            if (v >= beta && si->reduction > 0)
                v = -search(B, -beta, -alpha, new_depth, ply + 1, is_pv, si + 1);
        }
        undo(B);

        // Step 23. A better score makes the move the node's best, and its index tells step 30
        // which quiet moves were tried in vain before it.
        assert(best_score <= alpha);
        if (v > best_score) {
            best_score = v;
            best_idx = msl.idx - 1;
            si->best = m;
            if (v > alpha) {
                alpha = v;
                if (is_pv)
                    update_pv(si, m);
            }
        }
        // Step 24. A move that reaches beta ends the loop through its condition: the parent
        // will not play into this node, so the rest need no search.
    }

    // Step 25. Stopped: the scores are meaningless, store nothing.
    if (SC.abort_search)
        return best_score;

    // Step 26. No legal move: mate or stalemate.
    if (!msl.count)
        return in_check ? ply - MATE : 0;

    // Step 27. At the root a forced move or a mate within reach ends the search after this
    // iteration; with several lines, only the forced move: the lines below a mate still deepen.
    // Only the main thread decides that the search is over.
    if (ply == 0 && !si->thread &&
        (msl.count == 1 ||
         (SC.lines == 1 && (best_score >= MATE - depth || best_score <= depth - MATE)))) {
        SC.abort_search = true;
        SC.root_done = true;
    }

    // Steps 28-29. Store the result with what it is worth: at or below the alpha the node began
    // with, every move failed low and it is an upper bound; at or above beta a move cut the rest
    // off and it is a lower bound; in between it is exact.
    const Bound bound = best_score <= old_alpha ? BoundUpper
                        : best_score >= beta    ? BoundLower
                                                : BoundExact;
    // A line below the first searched the root without its best moves: its result is not the
    // root's.
    if (ply > 0 || !root_filter(si).excluded_count)
        tt_write(key, depth, bound, best_score, static_eval, si->best, ply);

    // Step 30. Killers and history reward the quiet best move and punish the quiet moves that
    // were tried before it.
    if (best_idx != NoIndex && !is_tactical(B, si->best)) {
        assert(move_equal(si->best, msl.ms[best_idx].m));
        History &h = history_of(si);
        update_killers(si, si->best);
        history_update(h, B, si->best, depth * depth);
        for (int i = 0; i < best_idx; i++)
            if (!is_tactical(B, msl.ms[i].m) &&
                (ply > 0 || !root_filter(si).active || root_allowed(root_filter(si), msl.ms[i].m)))
                history_update(h, B, msl.ms[i].m, -depth * depth);
    }

    // Step 31. Fail soft: a score outside the window tells the parent more than the bound it
    // crossed, and the table keeps it too.
    return best_score;
}

// The quiescence search.

int qsearch(Board *B, int alpha, int beta, int depth, int ply, bool is_pv, SearchInfo *si) {
    assert(alpha_beta_ok(alpha, beta, is_pv));
    assert(depth <= 0 && ply >= 0);

    // Steps 1-4. Unlike the main search, the node is counted before its draw test.
    const bool in_check = board_is_check(B);
    count_node(si);
    if (!si->thread && ply > SC.seldepth)
        SC.seldepth = ply;
    if (board_is_draw(B))
        return 0;
    if (ply > MaxSearchPly)
        return 0;

    // Step 5. Mate-distance pruning.
    const int old_alpha = alpha;
    alpha = std::max(alpha, ply - MATE);
    beta = std::min(beta, MATE - ply - 1);
    if (alpha >= beta)
        return alpha;

    // Step 6. Transposition table, at every ply. The evaluation is worked out before the probe is
    // read, though a hit replaces it with the stored one: the slot, asked for before the move was
    // made, arrives during the evaluation instead of stalling the probe. Most quiescence nodes
    // miss the table and need the evaluation anyway.
    const uint64_t key = get_key(B);
    const int own_eval = in_check ? -INF : cached_eval(B, key);
    int static_eval;
    if (const std::optional<TTEntry> entry = tt_find(key)) {
        if (can_return_tt(is_pv, *entry, depth, beta, ply)) {
            tt_refresh(*entry);
            cut_line(si, is_pv, entry->move);
            return score_from_tt(entry->score, ply);
        }
        si->tt_move = entry->move;
        static_eval = entry->eval;
    } else
        static_eval = own_eval;

    // Step 7. Stand pat: the side to move need not capture.
    int best_score = static_eval;
    if (static_eval > alpha) {
        assert(!in_check);
        if (static_eval >= beta)
            return static_eval;
        alpha = static_eval;
    }

    // Step 8. Captures and promotions; at the first ply also castling and quiet checks.
    MoveSort msl;
    sort_init(B, depth == 0 ? GenCapturesChecks : GenCaptures, &msl, si);
    const int fut_base = static_eval + DeltaMargin;

    MoveSortEntry *e;
    while (alpha < beta && (e = next_move(&msl))) {
        // Steps 9-11. As in the main search: stop once called off, keep the move, and learn
        // whether it checks; what it wins is asked only by the pruning that reads it.
        const Move m = e->m;
        if (SC.abort_search)
            return best_score;
        si->m = m;
        // As in the main search: the fetch overlaps the check test, the exchange and the pruning.
        const MoveKeys next = prefetch_after(B, m);
        const CheckKind check = gives_check(B, m);

        // Step 12. Pruning, outside the principal variation only.
        if (!is_pv) {
            if (!in_check) {
                if (check == NoCheck) {
                    // Delta: even winning the piece on the target would not reach alpha.
                    const int value = fut_base + capture_value(B, m);
                    if (value <= alpha) {
                        best_score = std::max(best_score, value);
                        continue;
                    }
                    if (depth < 0 && fut_base <= alpha) {
                        if (entry_see(B, e) <= 0)
                            continue;
                    } else if (entry_see(B, e) < 0)
                        continue;
                } else if (check == DirectCheck && entry_see(B, e) < 0)
                    continue;
            } else if (check != DiscoveredCheck && !is_tactical(B, m) &&
                       best_score > -MATE_IN_MAX_PLY && entry_see(B, e) < 0)
                continue;
        }

        // Steps 13-14. One ply deeper, and one step further below depth 0, where the quiet checks
        // are no longer tried; a better score raises alpha as in the main search.
        play_prefetched(B, m, next);
        if (is_pv)
            (si + 1)->pv_len = 0;
        const int v = -qsearch(B, -beta, -alpha, depth - 1, ply + 1, is_pv, si + 1);
        undo(B);

        assert(best_score <= alpha);
        if (v > best_score) {
            best_score = v;
            si->best = m;
            if (v > alpha) {
                alpha = v;
                if (is_pv)
                    update_pv(si, m);
            }
        }
    }

    // Step 15. Stopped: the scores are meaningless. A node without a move to try is mated in
    // check or else rests on its stand pat; both are found again at once, so neither is stored.
    if (SC.abort_search)
        return best_score;
    if (!msl.count)
        return in_check ? ply - MATE : best_score;

    // Steps 16-18. Store the result and its bound as the main search does, at depth 0 where the
    // quiet checks were tried and -1 below, so that a probe at depth 0 never takes a result that
    // did not look at them.
    const Bound bound = best_score <= old_alpha ? BoundUpper
                        : best_score >= beta    ? BoundLower
                                                : BoundExact;
    tt_write(key, depth == 0 ? 0 : -1, bound, best_score, static_eval, si->best, ply);
    return best_score;
}

// Iterative deepening.

// The deepest iteration: the table keeps depths in eight signed bits.
static const int MaxDepth = 127;
// Half the width of the first aspiration window, in centipawns; each failure widens it by half.
static const int AspirationWindow = 16;
// How often a long iteration tells its counts, in milliseconds.
static const int64_t ProgressInterval = 1000;
// The slots that hashfull samples: the table's first ones, as engines usually do.
static const uint64_t HashfullSample = 1000;

int hashfull() {
    const uint64_t n = std::min(HashfullSample, TT.count);
    if (!n)
        return 0;
    uint64_t used = 0;
    for (uint64_t i = 0; i < n; i++) {
        const TTEntry e = tt_entry(TT.table[i]);
        used += e.key_bound && e.generation == TT.generation;
    }
    return int(used * 1000 / n);
}

static uint64_t nodes_per_second(uint64_t nodes, int64_t elapsed) {
    return nodes * 1000 / uint64_t(std::max<int64_t>(elapsed, 1));
}

// The counts that every line with them carries, from "depth" to "time".
static void print_counts(int64_t now) {
    const int64_t elapsed = now - SC.start_time;
    const uint64_t nodes = total_nodes();
    // A hit in the table near the root ends a line early on a result that an earlier search took
    // deeper: the line reaches the iteration's depth at least.
    const int seldepth = std::max(SC.seldepth, SC.depth);
    printf(" depth %d seldepth %d nodes " FMT_U64 " nps " FMT_U64 " hashfull %d time %" PRId64,
           SC.depth, seldepth, nodes, nodes_per_second(nodes, elapsed), hashfull(), elapsed);
    SC.last_info = now;
}

static void print_progress(int64_t now) {
    printf("info");
    print_counts(now);
    printf("\n");
}

// One root line of an iteration: its score and the variation the search found for it, with the
// aspiration window that its next iteration starts from.
struct RootLine {
    int score;
    int alpha, beta;
    int pv_len;
    Move pv[MAX_PLY];
};

// Lines are numbered from 0, the best; a search with a single line prints no number.
static void report(Board *B, const RootLine &line, int index) {
    printf("info");
    if (SC.lines > 1)
        printf(" multipv %d", index + 1);
    // A score beyond every mate is no result: a first iteration cut short before its first move
    // was done.
    if (is_mate_score(line.score) && std::abs(line.score) <= MATE)
        // In moves, not plies: positive when the side to move mates, negative when it is mated.
        printf(" score mate %d",
               line.score > 0 ? (MATE - line.score + 1) / 2 : -((MATE + line.score) / 2));
    else
        printf(" score cp %d", line.score);
    print_counts(now_ms());

    // The variation is the one the search found, each move checked again, and where it ends
    // early (at a hit in the table, or a first iteration cut short) the table's exact entries
    // carry it on. It starts with the move that "bestmove" will name. The root is not tested for
    // a draw: a root that repeats the game would otherwise never show a variation.
    // A quiet search prints one move of it, but keeps it whole for the ponder move.
    char text[MAX_PLY * 6 + 8] = " pv";
    char *s = text + 3;
    Move moves[MAX_PLY];
    const int shown = verbose ? MAX_PLY : 1;
    bool from_search = true;
    int len = 0;
    while (len < MAX_PLY) {
        if (len > 0 && board_is_draw(B))
            break;
        Move m = NoMove;
        if (from_search && len < line.pv_len)
            m = line.pv[len];
        if (m == NoMove || !move_is_legal(B, m)) {
            from_search = false;
            const std::optional<TTEntry> entry = tt_find(get_key(B));
            if (!entry || entry->bound() != BoundExact || !move_is_legal(B, entry->move))
                break;
            m = entry->move;
        }
        if (len < shown) {
            *s++ = ' ';
            move_to_string(B, m, s, false);
            s += strlen(s);
        }
        play(B, m);
        moves[len++] = m;
    }
    for (int i = 0; i < len; i++)
        undo(B);
    // A root without a legal move has no variation to name, not an empty one.
    printf("%s\n", len > 0 ? text : "");

    if (index == 0) {
        SC.pv_len = len;
        memcpy(SC.pv, moves, size_t(len) * sizeof(Move));
    }
}

enum class LineEnd { Done, Dropped };

// One root line of iteration d in its aspiration window, widened until the score falls inside.
static LineEnd search_line(Board *B, int d, RootLine *line, SearchInfo *ss) {
    int delta = AspirationWindow;
    while (true) {
        const int score = search(B, line->alpha, line->beta, d, 0, true, ss);
        line->score = score;
        if (line->alpha < score && score < line->beta) {
            if (d > 3 && !is_mate_score(score)) {
                line->alpha = std::max(score - delta, -INF);
                line->beta = std::min(score + delta, INF);
            }
            // An iteration cut short by a limit or "stop" is dropped, beyond the first; one
            // that the root itself ended has completed.
            if (SC.abort_search && !SC.root_done && d > 1)
                return LineEnd::Dropped;
            return LineEnd::Done;
        }
        if (score >= line->beta)
            line->beta = std::min(line->beta + delta, INF);
        else
            line->alpha = std::max(line->alpha - delta, -INF);
        delta += delta / 2;
        if (SC.abort_search) {
            // A mate (or a forced move) found outside the window is only a bound: widen and
            // search again rather than report a wrong distance.
            if (SC.root_done) {
                SC.abort_search = SC.root_done = false;
                continue;
            }
            if (d == 1)
                return LineEnd::Done;
            return LineEnd::Dropped;
        }
    }
}

// The root lines of the current search; the first is the engine's choice.
static RootLine Lines[MaxMoves];

// The root moves there are to search, with the searchmoves list that narrows them.
static int root_moves(const Board *B, const SearchLimits &limits) {
    Move mlist[MaxMoves];
    const Move *end = gen_moves(B, GenLegal, mlist);
    RootFilter &f = SC.root;
    f.only_count = 0;
    for (int i = 0; i < limits.move_count; i++)
        if (std::find(static_cast<const Move *>(mlist), end, limits.moves[i]) != end &&
            !contains(f.only, f.only_count, limits.moves[i]))
            f.only[f.only_count++] = limits.moves[i];
    return f.only_count ? f.only_count : int(end - mlist);
}

// The helpers' own data, made with the "Threads" option; entry i - 1 is helper i's.
static SearchThread *Helpers[MaxThreads];
static int HelperCount = 0;

// The lines of the last iteration reported.
static int LinesReported = 0;

// The main thread's iterations, from the first on, until a limit, the root or the last depth ends
// them; returns the best move of the last one reported.
static Move iterate(Board *B, const SearchLimits &limits, SearchInfo *ss) {
    const int max_depth =
        limits.depth == 0 ? MaxDepth : std::min(std::max(limits.depth, 1), MaxDepth);
    Move best = NoMove;
    if (verbose)
        printf("info depth %d\n", 1);

    for (int d = 1;;) {
        SC.depth = d;
        SC.seldepth = 0;
        // Each line searches the root without the moves of the lines above it.
        int done = 0;
        for (int i = 0; i < SC.lines; i++) {
            SC.root.excluded_count = i;
            SC.root.active = SC.root.only_count > 0 || i > 0;
            if (search_line(B, d, &Lines[i], ss) == LineEnd::Dropped)
                return best;
            // A line below the first that a limit cut short is left out.
            if (SC.abort_search && !SC.root_done && i > 0)
                break;
            // A first iteration stopped inside its first root move has no best move yet; it
            // answers with the move it was searching, the one the move order put first, rather
            // than with none at all.
            if (ss[0].best == NoMove)
                ss[0].best = ss[0].m;
            RootLine &line = Lines[i];
            if (ss[0].pv_len > 0 && ss[0].pv[0] == ss[0].best) {
                line.pv_len = ss[0].pv_len;
                memcpy(line.pv, ss[0].pv, size_t(line.pv_len) * sizeof(Move));
            } else {
                line.pv_len = 1;
                line.pv[0] = ss[0].best;
            }
            SC.root.excluded[i] = ss[0].best;
            done = i + 1;
            if (SC.abort_search)
                break;
        }

        // The lines come out best first; a later line may have scored above an earlier one.
        std::stable_sort(Lines, Lines + done,
                         [](const RootLine &a, const RootLine &b) { return a.score > b.score; });
        for (int i = 0; i < done; i++)
            report(B, Lines[i], i);
        LinesReported = done;
        best = Lines[0].pv[0];

        if (limits.mate && Lines[0].score >= MATE - (2 * limits.mate - 1)) {
            SC.mate_found = true;
            return best;
        }
        if (SC.abort_search)
            return best;
        // The helpers' nodes count against a node limit too, and with their results in the table
        // the main thread may finish iterations in fewer nodes than its next look at the limits.
        if (HelperCount && SC.max_nodes && total_nodes() >= SC.max_nodes)
            return best;
        if (++d > max_depth)
            return best;
        if (verbose)
            printf("info depth %d\n", d);
    }
}

// Helper threads.

uint64_t total_nodes() {
    uint64_t nodes = SC.node_count;
    for (int i = 0; i < HelperCount; i++)
        nodes += Helpers[i]->nodes.load(std::memory_order_relaxed);
    return nodes;
}

// A helper searches the root iteration by iteration, as the main thread does, and every other
// helper one ply deeper, so that the threads spread over two depths and fill the table with what
// the main thread's next iteration needs. It stops when the main thread says so; its results
// reach the answer only through the table.
static void helper_work(int index) {
    SearchThread &t = *Helpers[index - 1];
    Board *B = t.board;
    int alpha = -INF, beta = INF;
    for (int d = 1 + (index & 1); d <= MaxDepth && !SC.abort_search; d++) {
        int delta = AspirationWindow;
        while (true) {
            const int score = search(B, alpha, beta, d, 0, true, t.ss);
            if (SC.abort_search)
                return;
            if (alpha < score && score < beta) {
                if (d > 3 && !is_mate_score(score)) {
                    alpha = std::max(score - delta, -INF);
                    beta = std::min(score + delta, INF);
                }
                break;
            }
            if (score >= beta)
                beta = std::min(beta + delta, INF);
            else
                alpha = std::max(alpha - delta, -INF);
            delta += delta / 2;
        }
    }
}

// Each helper starts from the main thread's root, with what it searches there and nothing of its
// last search but its evaluation caches, whose hits are exact whenever they come.
static void prepare_helper(SearchThread &t, const Board *B) {
    board_copy(t.board, B);
    memset(t.ss, 0, sizeof(t.ss));
    for (SearchInfo &si : t.ss) {
        si.history = &t.history;
        si.thread = &t;
    }
    memset(t.history, 0, sizeof(t.history));
    t.root = SC.root;
    t.root.excluded_count = 0;
    t.nodes.store(0, std::memory_order_relaxed);
}

static void free_helper(SearchThread *t) {
    if (!t)
        return;
    delete t->board;
    free(t->caches);
    delete t;
}

int search_threads(int count) {
    count = std::max(1, std::min(count, MaxThreads));
    helpers_resize(0, nullptr);
    for (int i = 0; i < HelperCount; i++)
        free_helper(Helpers[i]);
    HelperCount = 0;
    if (count == 1 || !threads_available())
        return 1;
    for (int i = 0; i < count - 1; i++) {
        SearchThread *t = new (std::nothrow) SearchThread;
        Board *board = t ? new (std::nothrow) Board : nullptr;
        auto *caches = static_cast<EvalCaches *>(calloc(1, sizeof(EvalCaches)));
        if (!t || !board || !caches) {
            delete t;
            delete board;
            free(caches);
            break;
        }
        t->index = i + 1;
        t->nodes.store(0, std::memory_order_relaxed);
        t->board = board;
        t->caches = caches;
        board->caches = caches;
        Helpers[HelperCount++] = t;
    }
    const int made = helpers_resize(HelperCount, helper_work);
    while (HelperCount > made)
        free_helper(Helpers[--HelperCount]);
    return HelperCount + 1;
}

// A level below full strength plays one of the last iteration's lines, drawn as the level says; the
// ponder move is that line's reply, when it is legal.
static Move weakened_choice(Board *B, const Strength &weak, Move best) {
    if (LinesReported < 2)
        return best;
    int scores[MaxMoves];
    for (int i = 0; i < LinesReported; i++)
        scores[i] = Lines[i].score;
    const RootLine &line = Lines[choose_line(scores, LinesReported, weak)];
    SC.pv_len = 1;
    SC.pv[0] = line.pv[0];
    if (line.pv_len > 1 && move_is_legal(B, line.pv[0])) {
        play(B, line.pv[0]);
        if (move_is_legal(B, line.pv[1]))
            SC.pv[SC.pv_len++] = line.pv[1];
        undo(B);
    }
    return line.pv[0];
}

Move id_loop(Board *B, const SearchLimits &asked) {
    // The moves of a "position" line are checked only in part as they are played; the root is
    // checked whole once a search, which costs nothing beside the search.
    assert(B && !board_problem(B, CheckFull));
    // A level searches no deeper and no longer than it needs, over the lines it chooses from.
    SearchLimits limits = asked;
    Strength weak{};
    if (asked.elo) {
        weak = strength_of(asked.elo);
        const int depth = level_depth(weak);
        limits.depth = asked.depth ? std::min(asked.depth, depth) : depth;
        limits.nodes = asked.nodes ? std::min(asked.nodes, weak.nodes) : weak.nodes;
        limits.lines = std::max(asked.lines, weak.lines);
    }
    SC.start_time = SC.last_info = now_ms();
    SC.time_allowed = limits.time_ms;
    SC.node_count = 0;
    SC.max_nodes = limits.nodes;
    SC.limited = limits.time_ms != 0 || limits.nodes != 0 || limits.depth != 0;
    SC.mate_found = false;
    SC.lines = std::max(1, std::min(limits.lines, root_moves(B, limits)));
    SC.root.excluded_count = 0;
    SC.root.active = SC.root.only_count > 0;
    SC.pv_len = 0;

    tt_new_search();
    SC.abort_search = false;
    SC.root_done = false;
    static SearchInfo ss[MAX_PLY];
    memset(ss, 0, sizeof(ss));
    memset(history, 0, sizeof(history));
    for (int i = 0; i < SC.lines; i++) {
        Lines[i].alpha = -INF;
        Lines[i].beta = INF;
    }

    LinesReported = 0;
    // A clock already spent leaves time for the first iteration alone: waking the helpers would
    // only cost what the move no longer has.
    const bool helped = HelperCount && limits.time_ms >= 0;
    for (int i = 0; i < HelperCount; i++) {
        if (helped)
            prepare_helper(*Helpers[i], B);
        else
            Helpers[i]->nodes.store(0, std::memory_order_relaxed);
    }
    if (helped)
        helpers_start();
    Move best = iterate(B, limits, ss);
    // However the main thread's search ended, every helper stops with it, before the answer.
    if (helped) {
        SC.abort_search = true;
        helpers_wait();
    }
    if (asked.elo && best != NoMove)
        best = weakened_choice(B, weak, best);
    return best;
}

// Limits: the node and time limits, and the poll that lets commands arrive meanwhile.

// Who reads the input during a search is the command loop's business: it registers its poll here.
static SearchPoll Poll = nullptr;

void set_search_poll(SearchPoll poll) { Poll = poll; }

bool out_of_time() { return SC.time_allowed && now_ms() - SC.start_time >= SC.time_allowed; }

void check_limits() {
    if (SC.max_nodes && total_nodes() >= SC.max_nodes)
        SC.abort_search = true;
    else if (out_of_time())
        SC.abort_search = true;
    else {
        // A long iteration shows that it is still at work, about once a second.
        if (verbose) {
            const int64_t now = now_ms();
            if (now - SC.last_info >= ProgressInterval)
                print_progress(now);
        }
        if (Poll)
            Poll();
    }
}
