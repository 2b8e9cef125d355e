"""What a search reports as a GUI reads it: mates in moves, the counts of each line (seldepth,
nps, hashfull) and the ones a long iteration prints while it runs, the variation the search
found, several lines (MultiPV), a root narrowed by searchmoves, a search for a mate, and a table
emptied by "Clear Hash".

usage: test_reports.py ENGINE [BUILD] [--case NAME] | test_reports.py --list
"""
import time

from uci_driver import BESTMOVE, Suite, info_progress, info_scores, with_moves

suite = Suite("test_reports")
test = suite.test

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"
# Two legal moves only: the pawn's, the rook holding the king.
TWO_MOVES = "kr6/8/8/8/8/8/P7/K7 w - - 0 1"
# Mates for White, found by the side to move (positive) or against it (negative), in moves.
MATES = [
    ("7k/8/6K1/8/8/8/8/R7 w - - 0 1", 1),
    ("8/8/8/8/7k/8/5K2/1Q6 w - - 0 1", 2),
    ("8/8/4K1k1/8/8/Q7/8/8 w - - 0 1", 3),
    ("k7/8/1K6/8/8/8/8/7R b - - 0 1", -1),
    ("8/8/8/8/7Q/8/8/1k1K4 b - - 0 1", -3),
]
# Quiet middlegames, where a variation is long when the search keeps it.
MIDDLEGAMES = [
    "r1bqkbnr/pp1ppppp/2n5/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "rnbqkb1r/ppp1nppp/4p3/3p4/5P2/4PN2/PPPP2PP/RNBQKB1R w KQkq - 0 4",
    "r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - - 2 15",
    "4k2r/1pb2ppp/1p2p3/1R1p4/3P4/2r1PN2/P4PPP/1R4K1 b - - 3 22",
]


def mirrored(fen):
    """The same position with the colours swapped and the board turned: the other side's mate."""
    board, side, *rest = fen.split()
    rows = "/".join(reversed(board.split("/"))).swapcase()
    return " ".join([rows, "b" if side == "w" else "w"] + rest)



def refusals(e, fen, moves):
    """What the engine says to the moves played from the position: nothing when all are legal."""
    return e.command(with_moves(f"position fen {fen}", moves))


def legal_move_count(e, fen, moves=()):
    e.command(with_moves(f"position fen {fen}", list(moves)))
    out = e.command("perft 1")
    return int(out[-1].split(" = ")[1])


@test
def mates_are_given_in_moves(ctx):
    e = ctx.ready()
    for fen, moves in MATES + [(mirrored(f), n) for f, n in MATES]:
        e.command(f"position fen {fen}")
        best, lines, _ = e.go("depth 12")
        scores = info_scores(lines)
        last = scores[-1] if scores else {}
        ctx.check(last.get("mate") == moves and f"score mate {moves} " in last.get("line", ""),
                  f"{fen}: the last line {last.get('line')}, expected mate {moves}")
        # The whole line to the mate, every move of it legal, and no move left at its end. With
        # several threads a line may end early, where another thread's result in the table ends
        # it and is overwritten before the report reads it.
        pv = last.get("pv", [])
        plies = 2 * moves - 1 if moves > 0 else -2 * moves
        whole = ctx.suite.threads > 1 or (len(pv) == plies and legal_move_count(e, fen, pv) == 0)
        ctx.check(whole and pv and pv[0] == best and len(pv) <= plies and
                  refusals(e, fen, pv) == [],
                  f"{fen}: the mating line {pv}, expected {plies} plies ending in mate")
    # A root already mated has no move: mate 0, and no variation.
    e.command("position fen R6k/6pp/8/8/8/8/8/6K1 b - - 0 1")
    best, lines, _ = e.go("depth 2")
    scores = info_scores(lines)
    ctx.check(best == "0000" and scores and all(s["mate"] == 0 and not s["pv"] for s in scores),
              f"a mated root: {[s['line'] for s in scores][-1:]}, bestmove {best}")
    # Far from a mate every score is in centipawns.
    e.command("position startpos")
    _, lines, _ = e.go("depth 6")
    ctx.check(all(s["mate"] is None for s in info_scores(lines)), "a mate in the start position")


@test
def every_line_carries_its_counts(ctx):
    e = ctx.ready()
    for fen in MIDDLEGAMES[:2]:
        e.command(f"position fen {fen}")
        _, lines, _ = e.go("depth 9")
        scores = info_scores(lines)
        ctx.check(len(scores) == 9, f"{fen}: {len(scores)} lines for 9 iterations")
        for s in scores:
            ctx.check(s["seldepth"] >= s["depth"], f"seldepth below the depth: {s['line']}")
            ctx.check(s["nps"] == s["nodes"] * 1000 // max(s["time"], 1),
                      f"nps against nodes and time: {s['line']}")
            ctx.check(0 <= s["hashfull"] <= 1000, f"hashfull out of range: {s['line']}")
        ctx.check(max(s["seldepth"] for s in scores) > 9, f"{fen}: no line went past its depth")


@test
def hashfull_rises_over_a_long_search(ctx):
    e = ctx.ready("setoption name Hash value 1", "position startpos")
    e.send("go infinite")
    start = time.monotonic()
    lines = []
    while time.monotonic() - start < 3 and not (info_scores(lines[-1:]) and
                                               info_scores(lines[-1:])[0]["hashfull"] >= 900):
        lines.append(e.read_line(e.timeout))
    e.send("stop")
    _, rest = e.expect(BESTMOVE)
    full = [s["hashfull"] for s in info_scores(lines + rest)]
    # The helpers of a search on several threads fill the table from the start.
    ctx.check(full and (full[0] == 0 or ctx.suite.threads > 1),
              f"the first iteration's hashfull: {full[:1]}")
    ctx.check(full == sorted(full), f"hashfull fell during the search: {full}")
    ctx.check(full and full[-1] >= 500, f"a 1 MB table after a long search: hashfull {full}")
    # A new search counts only what it writes itself.
    _, lines, _ = e.go("depth 1")
    ctx.check([s["hashfull"] for s in info_scores(lines)] == [0] or ctx.suite.threads > 1,
              "hashfull of the next search")


@test
def a_long_iteration_shows_its_counts(ctx):
    e = ctx.ready("position startpos")
    e.send("go infinite")
    # At least 3.5 s, and on until an iteration has run past a second: on a slow machine the
    # iterations of the first seconds may each end within one.
    lines, start = [], time.monotonic()
    while time.monotonic() - start < 3.5 or (not info_progress(lines) and
                                            time.monotonic() - start < 30):
        lines.append(e.read_line(e.timeout))
    e.send("stop")
    e.expect(BESTMOVE)
    progress = info_progress(lines)
    ctx.check(progress, "no counts while a long iteration ran")
    scores = info_scores(lines)
    for p in progress:
        ctx.check(p["time"] >= 1000 and p["nps"] == p["nodes"] * 1000 // max(p["time"], 1) and
                  p["seldepth"] >= p["depth"] - 1,
                  f"counts while it runs: {p}")
    # About once a second: no line with counts is more than two seconds after the one before.
    times = sorted([p["time"] for p in progress] + [s["time"] for s in scores])
    gaps = [b - a for a, b in zip(times, times[1:]) if b >= 1000]
    ctx.check(gaps and max(gaps) <= 2000, f"the gaps between the lines with counts: {gaps}")
    # A quiet search prints none of them.
    e.command("setoption name Verbose value false", "position startpos")
    e.send("go infinite")
    time.sleep(1.5)
    e.send("stop")
    _, quiet = e.expect(BESTMOVE)
    ctx.check(not info_progress(quiet), f"counts from a quiet search: {info_progress(quiet)}")


@test
def the_variation_is_the_searchs(ctx):
    e = ctx.ready()
    for fen in MIDDLEGAMES:
        e.command("ucinewgame", f"position fen {fen}")
        best, lines, _ = e.go("depth 10")
        for s in info_scores(lines):
            ctx.check(refusals(e, fen, s["pv"]) == [],
                      f"{fen}: an illegal move in the variation {s['line']}")
        last = info_scores(lines)[-1]
        ctx.check(last["pv"][0] == best, f"{fen}: the variation {last['pv']}, bestmove {best}")
        # The search's own line is as long as it went; the table alone often gave a move or two.
        # (With several threads the table ends lines where another thread's results stand.)
        ctx.check(len(last["pv"]) >= 6 or ctx.suite.threads > 1,
                  f"{fen}: a variation of {len(last['pv'])} moves at depth 10: {last['line']}")
        # The ponder move is the variation's second move.
        ctx.check(e.ponder == last["pv"][1], f"{fen}: ponder {e.ponder}, variation {last['pv']}")


@test
def several_lines(ctx):
    e = ctx.ready("setoption name MultiPV value 3", "position startpos")
    best, lines, _ = e.go("depth 6")
    scores = info_scores(lines)
    for depth in range(1, 7):
        at = [s for s in scores if s["depth"] == depth]
        ctx.check([s["multipv"] for s in at] == [1, 2, 3] and
                  all(f"info multipv {s['multipv']} score " in s["line"] for s in at),
                  f"depth {depth}: lines {[s['line'] for s in at]}")
        ctx.check(len({s["pv"][0] for s in at}) == 3, f"depth {depth}: the same first move twice")
        ctx.check([s["score"] for s in at] == sorted((s["score"] for s in at), reverse=True),
                  f"depth {depth}: the lines are not best first: {[s['score'] for s in at]}")
        for s in at:
            ctx.check(refusals(e, START, s["pv"]) == [], f"an illegal variation: {s['line']}")
    ctx.check(best == scores[-3]["pv"][0], f"bestmove {best}, first line {scores[-3]['line']}")
    # With fewer legal moves than lines asked for, every move is a line.
    e.command(f"position fen {TWO_MOVES}")
    best, lines, _ = e.go("depth 5")
    scores = info_scores(lines)
    last = [s for s in scores if s["depth"] == 5]
    ctx.check([s["multipv"] for s in last] == [1, 2] and
              {s["pv"][0] for s in last} == {"a2a3", "a2a4"} and best == last[0]["pv"][0],
              f"two legal moves, three lines asked: {[s['line'] for s in last]}")
    # One line prints as a single line always has, without a number.
    e.command("setoption name MultiPV value 1", "position startpos")
    _, lines, _ = e.go("depth 4")
    ctx.check(all("multipv" not in l for l in lines) and len(info_scores(lines)) == 4,
              f"MultiPV 1: {lines[-2:]}")


@test
def searchmoves_narrow_the_root(ctx):
    e = ctx.ready("position startpos")
    cases = [  # arguments, the moves allowed (None: all), messages before the search
        ("depth 5 searchmoves a2a3", {"a2a3"}, []),
        ("searchmoves h2h3 b1a3 depth 5", {"h2h3", "b1a3"}, []),
        # The list ends at the first word that is no legal move here: a keyword goes on as one.
        ("searchmoves g2g3 e7e5 depth 4", {"g2g3"},
         ['parse_go(): searchmoves: "e7e5" is no legal move here']),
        ("searchmoves e2e5 depth 4", None,
         ['parse_go(): searchmoves: "e2e5" is no legal move here']),
        ("depth 4 searchmoves", None, []),
    ]
    for args, allowed, messages in cases:
        best, lines, _ = e.go(args)
        scores = info_scores(lines)
        ctx.check(lines[:len(messages)] == messages and scores,
                  f"go {args}: printed {lines[:3]}")
        firsts = {s["pv"][0] for s in scores}
        if allowed is None:
            ctx.check(best not in ("0000",) and refusals(e, START, [best]) == [],
                      f"go {args}: bestmove {best}")
        else:
            ctx.check(best in allowed and firsts <= allowed,
                      f"go {args}: bestmove {best}, variations start with {firsts}")
        e.command("position startpos")
    # With several lines, the lines are drawn from the moves named.
    e.command("setoption name MultiPV value 3")
    best, lines, _ = e.go("depth 4 searchmoves e2e4 d2d4")
    last = [s for s in info_scores(lines) if s["depth"] == 4]
    ctx.check(sorted(s["pv"][0] for s in last) == ["d2d4", "e2e4"],
              f"MultiPV 3 over two searchmoves: {[s['line'] for s in last]}")


@test
def a_search_for_a_mate(ctx):
    e = ctx.ready()
    # It ends once it has its mate, without a "stop".
    fen, moves = MATES[1]
    e.command(f"position fen {fen}")
    best, lines, _ = e.go("mate 2", timeout=e.timeout)
    ctx.check(info_scores(lines)[-1]["mate"] == 2, f"go mate 2: {lines[-1:]}")
    # Without one it goes on until told, as an infinite search does.
    e.command("position startpos")
    e.send("go mate 2")
    time.sleep(0.5)
    out = e.sync()
    ctx.check(not any(l.startswith("bestmove") for l in out), "go mate 2 without a mate answered")
    e.send("stop")
    best, _ = e.expect(BESTMOVE)
    ctx.check(refusals(e, START, [best.group(1)]) == [], f"bestmove {best.group(1)} after stop")
    # A mate farther than asked for is no reason to answer either.
    e.command(f"position fen {MATES[2][0]}")
    e.send("go mate 2")
    time.sleep(0.5)
    ctx.check(not any(l.startswith("bestmove") for l in e.sync()), "a mate in 3 for go mate 2")
    e.send("stop")
    e.expect(BESTMOVE)


@suite.test(one_thread=True)
def clear_hash_empties_the_table(ctx):
    fen = MIDDLEGAMES[0]
    e = ctx.ready(f"position fen {fen}")
    _, lines, _ = e.go("depth 9")
    first = info_scores(lines)[-1]["nodes"]
    _, lines, _ = e.go("depth 9")
    again = info_scores(lines)[-1]["nodes"]
    ctx.check(again != first, "the table did not help the same search again")
    # After a search: the same search visits the nodes it visited with an empty table.
    e.command("setoption name Clear Hash")
    _, lines, _ = e.go("depth 9")
    ctx.check(info_scores(lines)[-1]["nodes"] == first,
              f"after Clear Hash: {info_scores(lines)[-1]['nodes']} nodes, {first} when new")
    # During a search the running search keeps its table; it is emptied once it has answered.
    e.command("position startpos")
    e.send("go infinite")
    time.sleep(0.3)
    e.send("setoption name clear hash")
    time.sleep(0.3)
    e.send("stop")
    e.expect(BESTMOVE)
    e.command(f"position fen {fen}")
    _, lines, _ = e.go("depth 9")
    ctx.check(info_scores(lines)[-1]["nodes"] == first,
              f"after Clear Hash during a search: {info_scores(lines)[-1]['nodes']} nodes")
    ctx.check(e.command("setoption name Clear Hash value now") == [], "a button with a value")


if __name__ == "__main__":
    suite.run(jobs=4)
