"""A search on several threads, as a controller drives it: the Threads option, every limit and
stop ending every thread, no thread at work between searches or after quit, node counts over
all threads, and the commands that change what the threads share (Hash, Clear Hash, ucinewgame,
Threads itself) between searches. The ThreadSanitizer build runs this script too (make tsan).

usage: test_threads.py ENGINE [BUILD] [--case NAME] | test_threads.py --list
"""
import re
import os
import time

from uci_driver import BANNER, BESTMOVE, Suite, info_scores, option_line, with_moves

suite = Suite("test_threads")


def test(fn):
    # Each case sets the threads it runs on itself: a run of the suites on several threads leaves
    # the script out.
    return suite.test(fn, one_thread=True)


START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"
MATE_IN_ONE = "7k/8/6K1/8/8/8/8/R7 w - - 0 1"
THREADS = 4


def fresh(ctx, threads=THREADS, *setup):
    return ctx.ready(f"setoption name Threads value {threads}", *setup)


def legal(e, position, moves):
    return e.command(with_moves(position, moves)) == []


def cpu_seconds(e):
    """The processor time the engine's process has used so far, where /proc tells it."""
    try:
        with open(f"/proc/{e.proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return None


@test
def the_threads_option(ctx):
    e = ctx.start()
    e.expect(BANNER)
    listing = e.command("uci")
    ctx.check(option_line(listing, "Threads") ==
              f"option name Threads type spin default 1 min 1 max {ctx.threads_max}",
              f"the Threads line: {option_line(listing, 'Threads')}")
    for value, shown in [("4", min(4, ctx.threads_max)), ("0", 1), ("100000", ctx.threads_max),
                         ("abc", 1), ("2", min(2, ctx.threads_max))]:
        said = e.command(f"setoption name Threads value {value}")
        # Where the address space cannot hold every thread's stack (a 32-bit build asked
        # for the most), the engine says how many it got and keeps them: the listing
        # shows that number.
        got = re.fullmatch(r"info string (\d+) threads could not be started, using (\d+)",
                           said[0]) if len(said) == 1 else None
        if got and int(got[1]) == shown and 1 <= int(got[2]) < shown:
            shown = int(got[2])
        else:
            ctx.check(said == [], f"Threads {value}: printed {said}")
        ctx.check(option_line(e.command("uci"), "Threads").split()[6] == str(shown),
                  f"Threads {value}: listed as {option_line(e.command('uci'), 'Threads')}")
    e.command("setoption name Threads value 1")


@test
def every_limit_ends_every_thread(ctx):
    e = fresh(ctx)
    slow = 3 if ctx.checking else 1
    cases = [  # go arguments, the most seconds it may take
        ("depth 9", 30 * slow),
        ("movetime 300", 2 * slow),
        ("wtime 2000 btime 2000", 2 * slow),
        ("nodes 200000", 30 * slow),
        ("wtime 2000 btime 2000 movestogo 40", 2 * slow),
    ]
    for args, most in cases:
        e.command("position startpos moves e2e4")
        best, lines, seconds = e.go(args, timeout=e.timeout * 2)
        ctx.check(seconds <= most, f"go {args}: {seconds:.2f} s")
        ctx.check(best != "0000" and legal(e, "position startpos moves e2e4", [best]),
                  f"go {args}: bestmove {best}")
        scores = info_scores(lines)
        ctx.check(scores and all(s["nodes"] >= 0 for s in scores), f"go {args}: {lines[-1:]}")
        if args.startswith("nodes"):
            # Every thread's nodes count: the search stops soon after their sum reaches the
            # limit, and reports no iteration that went beyond it.
            ctx.check(scores[-1]["nodes"] < 300000, f"go {args}: {scores[-1]['line']}")
    # A search that ends by itself (a mate at once) ends its helpers too.
    e.command(f"position fen {MATE_IN_ONE}")
    best, _, _ = e.go("depth 20")
    ctx.check(best == "a1a8", f"the mate in one: {best}")


@test
def stop_and_ponderhit_reach_every_thread(ctx):
    e = fresh(ctx)
    for round in range(3):
        e.command("position startpos")
        e.send("go infinite")
        time.sleep(0.3)
        start = time.monotonic()
        e.send("stop")
        found, before = e.expect(BESTMOVE)
        ctx.check(time.monotonic() - start < 1.0, f"round {round}: stop took long")
        ctx.check(legal(e, "position startpos", [found.group(1)]), f"bestmove {found.group(1)}")
    # Pondering on every thread, then the expected reply.
    e.command("position startpos moves e2e4 e7e5")
    e.send("go ponder wtime 4000 btime 4000")
    time.sleep(0.5)
    start = time.monotonic()
    e.send("ponderhit")
    found, _ = e.expect(BESTMOVE)
    ctx.check(time.monotonic() - start < 1.0, "ponderhit did not turn into a timed move")
    # And a ponder search that stop ends.
    e.send("go ponder wtime 4000 btime 4000")
    time.sleep(0.3)
    e.send("stop")
    e.expect(BESTMOVE)
    # Several lines on several threads are still right: distinct, legal, best first.
    e.command("setoption name MultiPV value 3", "position startpos")
    best, lines, _ = e.go("depth 8")
    last = [s for s in info_scores(lines) if s["depth"] == 8]
    ctx.check([s["multipv"] for s in last] == [1, 2, 3] and
              len({s["pv"][0] for s in last}) == 3 and
              all(legal(e, "position startpos", s["pv"]) for s in last) and
              best == last[0]["pv"][0],
              f"MultiPV 3 on {THREADS} threads: {[s['line'] for s in last]}")


@test
def no_thread_works_between_searches(ctx):
    e = fresh(ctx, THREADS, "position startpos")
    e.go("movetime 500")
    before = cpu_seconds(e)
    if before is None:
        return
    time.sleep(1.0)
    used = cpu_seconds(e) - before
    ctx.check(used < 0.2, f"{used:.2f} s of processor time between searches on {THREADS} threads")
    # Nor after a search that holds its answer.
    e.send("go infinite depth 3")
    time.sleep(0.2)
    before = cpu_seconds(e)
    time.sleep(1.0)
    used = cpu_seconds(e) - before
    ctx.check(used < 0.2, f"{used:.2f} s of processor time with the answer held")
    e.send("stop")
    e.expect(BESTMOVE)


@test
def what_the_threads_share_changes_between_searches(ctx):
    e = fresh(ctx)
    steps = [
        ["setoption name Hash value 8", "isready"],
        ["setoption name Clear Hash"],
        ["ucinewgame", "isready"],
        ["setoption name Threads value 2", "isready"],
        ["setoption name Hash value 2", "setoption name Threads value 4", "isready"],
        ["setoption name Threads value 1"],
        ["setoption name Threads value 4"],
    ]
    for i, commands in enumerate(steps):
        e.command(*commands)
        e.command("position startpos moves d2d4")
        best, _, _ = e.go("movetime 150")
        ctx.check(legal(e, "position startpos moves d2d4", [best]),
                  f"after {commands}: bestmove {best}")
    # Changed during a search, the options take effect after it: the search goes on.
    e.command("position startpos")
    e.send("go infinite")
    time.sleep(0.2)
    e.send("setoption name Threads value 3", "setoption name Hash value 16",
           "setoption name Clear Hash", "isready")
    e.expect("readyok")
    time.sleep(0.2)
    e.send("stop")
    e.expect(BESTMOVE)
    e.sync()
    best, _, _ = e.go("depth 6")
    ctx.check(legal(e, "position startpos", [best]), f"after the changes: bestmove {best}")


@test
def the_end_ends_every_thread(ctx):
    for ending in [b"quit\n", b"\n", None]:
        e = fresh(ctx, THREADS, "position startpos")
        e.send("go infinite")
        time.sleep(0.3)
        if ending is None:
            e.close_input()
        else:
            e.send_raw(ending)
        start = time.monotonic()
        status = e.wait_exit()
        ctx.check(status == 0 and time.monotonic() - start < 5,
                  f"{ending!r} during a search on {THREADS} threads: status {status}")


if __name__ == "__main__":
    suite.run(jobs=4)
