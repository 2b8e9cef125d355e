"""The clock as tournaments and servers set it: moves to the time control, the time kept back for
the network (Move Overhead), an increment without its clock, and pondering as a GUI drives it
(go ponder, then ponderhit or stop). Times are bounded generously: a test catches a budget that
is plainly wrong, not one a few milliseconds off.

usage: test_clock.py ENGINE [BUILD] [--case NAME] | test_clock.py --list
"""
import time

from uci_driver import BESTMOVE, Suite, with_moves

suite = Suite("test_clock")
test = suite.test

MATE_IN_ONE = "7k/8/6K1/8/8/8/8/R7 w - - 0 1"
SINGLE_MOVE = "k7/8/1K6/8/8/8/8/7R b - - 0 1"



def timed_go(e, args, position="position startpos"):
    e.command(position)
    best, lines, seconds = e.go(args, timeout=e.timeout)
    return best, seconds


def answered_yet(e):
    """Whether a bestmove came before the engine answers an "isready"."""
    return any(l.startswith("bestmove") for l in e.sync())


@test
def moves_to_go_spread_the_clock(ctx):
    e = ctx.ready()
    # With 2 s left: nine tenths of it for the last move before the control, half that for the
    # one before, a tenth of what a move of forty gets at forty.
    spent = {}
    for moves, low, high in [(1, 1.2, 1.97), (2, 0.6, 1.3), (10, 0.08, 0.6), (40, 0.0, 0.4)]:
        _, spent[moves] = timed_go(e, f"wtime 2000 btime 2000 movestogo {moves}")
        ctx.check(low <= spent[moves] <= high,
                  f"movestogo {moves} with 2 s: {spent[moves]:.2f} s, expected {low}-{high} s")
    ctx.check(spent[1] > spent[2] > spent[10] > spent[40], f"times {spent}")
    # Black's clock for Black.
    _, seconds = timed_go(e, "wtime 100 btime 2000 movestogo 1", "position startpos moves e2e4")
    ctx.check(1.2 <= seconds <= 1.97, f"Black with 2 s and one move to go: {seconds:.2f} s")


@test
def move_overhead_keeps_time_back(ctx):
    cases = [  # overhead, go, seconds the move may take at least and at most
        # 40 s left: 1 s a move, less the overhead beyond 25 ms, down to half.
        (0, "wtime 40000 btime 40000", 0.8, 1.6),
        (1000, "wtime 40000 btime 40000", 0.35, 0.8),
        # Near the flag the clock's last `overhead` milliseconds are never reached.
        (0, "wtime 1100 btime 1100 movestogo 1", 0.8, 1.09),
        (1000, "wtime 1100 btime 1100 movestogo 1", 0.0, 0.4),
    ]
    for overhead, args, low, high in cases:
        e = ctx.ready(f"setoption name Move Overhead value {overhead}")
        _, seconds = timed_go(e, args)
        ctx.check(low <= seconds <= high,
                  f"Move Overhead {overhead}, go {args}: {seconds:.2f} s, expected {low}-{high} s")
        e.close()
    # A move time is the controller's own: no overhead comes off it.
    e = ctx.ready("setoption name Move Overhead value 1000")
    _, seconds = timed_go(e, "movetime 500")
    ctx.check(0.45 <= seconds <= 1.0, f"movetime 500 with Move Overhead 1000: {seconds:.2f} s")


@test
def an_increment_is_no_clock(ctx):
    # Without the side's clock there is no time limit, whatever the increments say.
    e = ctx.ready()
    for args in ["winc 100 binc 100", "btime 1000 winc 100"]:
        e.command("position startpos")
        e.send(f"go {args}")
        time.sleep(0.5)
        ctx.check(not answered_yet(e), f"go {args} answered on its own")
        e.send("stop")
        e.expect(BESTMOVE)
    # With the clock given, the increment counts.
    _, seconds = timed_go(e, "wtime 1000 winc 500")
    ctx.check(0.3 <= seconds <= 0.9, f"go wtime 1000 winc 500: {seconds:.2f} s")


@test
def ponderhit_turns_into_a_timed_move(ctx):
    e = ctx.ready()
    # The GUI has played the expected reply: the engine ponders on the position after it.
    e.command("position startpos moves e2e4 e7e5")
    e.send("go ponder wtime 4000 btime 4000")
    time.sleep(1.0)
    ctx.check(not answered_yet(e), "a pondering search answered on its own")
    # Its clock starts at ponderhit: 4 s / 40 = 100 ms from then, not from the "go".
    start = time.monotonic()
    e.send("ponderhit")
    found, before = e.expect(BESTMOVE)
    seconds = time.monotonic() - start
    ctx.check(0.05 <= seconds <= 0.6, f"bestmove {seconds:.2f} s after ponderhit, budget 0.1 s")
    best, ponder = found.group(1), found.group(2)
    ctx.check(ponder is not None and
              e.command(with_moves("position startpos moves e2e4 e7e5", [best, ponder])) == [],
              f"bestmove {best} ponder {ponder}")


@test
def a_pondering_search_never_answers_by_itself(ctx):
    e = ctx.ready()
    # A mate found and a single legal move end the iterations, not the pondering.
    for fen in [MATE_IN_ONE, SINGLE_MOVE]:
        e.command(f"position fen {fen}")
        e.send("go ponder wtime 60000 btime 60000")
        time.sleep(0.5)
        ctx.check(not answered_yet(e), f"{fen}: the pondering search answered on its own")
        start = time.monotonic()
        e.send("ponderhit")
        found, _ = e.expect(BESTMOVE)
        ctx.check(time.monotonic() - start < 0.5, f"{fen}: the finished search kept its answer")
    # A node or depth limit still answers only at ponderhit.
    e.command("position startpos")
    e.send("go ponder depth 3")
    time.sleep(0.5)
    ctx.check(not answered_yet(e), "go ponder depth 3 answered on its own")
    e.send("ponderhit")
    e.expect(BESTMOVE)


@test
def stop_ends_a_ponder_search_at_once(ctx):
    e = ctx.ready("position startpos moves d2d4")
    e.send("go ponder wtime 60000 btime 60000 winc 1000 binc 1000")
    time.sleep(0.5)
    start = time.monotonic()
    e.send("stop")
    found, _ = e.expect(BESTMOVE)
    ctx.check(time.monotonic() - start < 0.5, "stop took long to end the pondering search")
    ctx.check(e.command(with_moves("position startpos moves d2d4", found.group(1))) == [],
              f"bestmove {found.group(1)} after stop")
    # Outside a search a ponderhit does nothing.
    ctx.check(e.command("ponderhit") == [], "ponderhit between searches printed something")


if __name__ == "__main__":
    suite.run(jobs=4)
