"""The command-line benchmark: its sixteen searches in order, their quiet info lines, the node
total (the engine's fingerprint, kept in bench.sig next to this script) and what the command loop
is like after it. Started from a script with no input at all it must still run to its end.

usage: test_bench.py ENGINE [BUILD] [--case NAME] | test_bench.py --list
"""
import os
import re
import subprocess

from uci_driver import BANNER, Suite, info_scores

suite = Suite("test_bench")

SIGNATURE = int(open(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                  "bench.sig")).read().split()[0])
POSITIONS = [
    ("r1bqkbnr/pp1ppppp/2n5/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -", 12),
    ("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 11),
    ("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 12),
    ("4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19", 12),
    ("rq3rk1/ppp2ppp/1bnpb3/3N2B1/3NP3/7P/PPPQ1PP1/2KR3R w - - 7 14", 12),
    ("r1bq1r1k/1pp1n1pp/1p1p4/4p2Q/4Pp2/1BNP4/PPP2PPP/3R1RK1 w - - 2 14", 12),
    ("r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - - 2 15", 12),
    ("r1bbk1nr/pp3p1p/2n5/1N4p1/2Np1B2/8/PPP2PPP/2KR1B1R w kq - 0 13", 11),
    ("r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16", 12),
    ("4r1k1/r1q2ppp/ppp2n2/4P3/5Rb1/1N1BQ3/PPP3PP/R5K1 w - - 1 17", 12),
    ("2rqkb1r/ppp2p2/2npb1p1/1N1Nn2p/2P1PP2/8/PP2B1PP/R1BQK2R b KQ - 0 11", 12),
    ("r1bq1r1k/b1p1npp1/p2p3p/1p6/3PP3/1B2NN2/PP3PPP/R2Q1RK1 w - - 1 16", 11),
    ("3r1rk1/p5pp/bpp1pp2/8/q1PP1P2/b3P3/P2NQRPP/1R2B1K1 b - - 6 22", 12),
    ("r1q2rk1/2p1bppp/2Pp4/p6b/Q1PNp3/4B3/PP1R1PPP/2K4R w - - 2 18", 12),
    ("4k2r/1pb2ppp/1p2p3/1R1p4/3P4/2r1PN2/P4PPP/1R4K1 b - - 3 22", 12),
    ("3q2k1/pb3p1p/4pbp1/2r5/PpN2N2/1P2P2P/5PP1/Q2R2K1 b - - 4 26", 12),
]
FEN_LINE = re.compile(r"fen: (.*), depth: (-?\d+)")
TOTAL_LINE = re.compile(r"nodes = (\d+)\ttime = (\d+\.\d{6})")


def bench_timeout(ctx):
    return 240 if ctx.checking else 120


def check_report(ctx, lines, what, complete=True):
    """Checks the benchmark's part of the output (up to its total line) and returns the total
    and the lines that follow it."""
    blocks, total, rest = [], None, []
    for i, line in enumerate(lines):
        m = FEN_LINE.fullmatch(line)
        t = TOTAL_LINE.fullmatch(line)
        if m:
            blocks.append((m.group(1), int(m.group(2)), []))
        elif t:
            total, rest = int(t.group(1)), lines[i + 1:]
            break
        elif blocks:
            blocks[-1][2].append(line)
        else:
            ctx.check(False, f"{what}: line {line!r} before the first position")
    ctx.check([(fen, depth) for fen, depth, _ in blocks] == POSITIONS,
              f"{what}: positions {[(f, d) for f, d, _ in blocks]}")
    ctx.require(total is not None, f"{what}: no total line; last lines {lines[-3:]}")
    last_nodes = 0
    for fen, depth, block in blocks:
        scores = info_scores(block)
        others = [l for l in block if not l.startswith("info score ")]
        # The benchmark searches quietly: no "info depth" lines, one move of variation.
        ctx.check(others == [], f"{what}, {fen}: other lines {others[:3]}")
        ctx.check(all(len(s["pv"]) <= 1 for s in scores), f"{what}, {fen}: long variations")
        depths = [s["depth"] for s in scores]
        if complete:
            ctx.check(depths == list(range(1, depth + 1)), f"{what}, {fen}: depths {depths}")
        last_nodes += scores[-1]["nodes"] if scores else 0
    if complete:
        # Nothing is searched after the last report of each position.
        ctx.check(last_nodes == total,
                  f"{what}: total {total}, but the last info lines add up to {last_nodes}")
    return total, rest


def check_notice(ctx, rest, what):
    ctx.check(len(rest) >= 1 and "GPL" in rest[0] and BANNER not in rest,
              f"{what}: after the total {rest[:3]}")


@suite.test
def bench_without_input(ctx):
    result = subprocess.run([ctx.path, "bench"], stdin=subprocess.DEVNULL, capture_output=True,
                            timeout=bench_timeout(ctx))
    lines = result.stdout.decode("latin-1").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    ctx.check(result.returncode == 0, f"exit status {result.returncode}")
    ctx.check(result.stderr == b"", f"stderr {result.stderr[:300]!r}")
    ctx.check(not any(l.startswith("bestmove") for l in lines), "a bestmove line")
    total, rest = check_report(ctx, lines, "bench < /dev/null")
    ctx.check(total == SIGNATURE, f"bench total {total}, signature {SIGNATURE}")
    check_notice(ctx, rest, "bench < /dev/null")
    ctx.check(len(rest) == 1, f"lines after the rights notice: {rest[1:]}")


@suite.test
def command_loop_after_bench(ctx):
    e = ctx.start(["bench"], timeout=bench_timeout(ctx))
    # Input during the benchmark is polled as in any search; "isready" leaves it undisturbed.
    e.send("isready")
    _, before = e.expect("readyok")
    ctx.check(not any(TOTAL_LINE.fullmatch(l) for l in before),
              "isready was answered only after the benchmark")
    found, more = e.expect(TOTAL_LINE.pattern)
    notice = e.read_line()
    ctx.check(notice is not None and "GPL" in notice, f"rights notice {notice!r}")
    total, _ = check_report(ctx, before + more + [found.group(0)], "bench through a pipe")
    ctx.check(total == SIGNATURE, f"bench total {total} with isready polled, signature {SIGNATURE}")

    # The benchmark used a board of its own and left the option table alone.
    ctx.check(e.command("eval") == ["eval(): no position has been loaded"], "a position is loaded")
    listing = e.command("uci")
    ctx.check("option name Verbose type check default true" in listing, f"uci: {listing}")
    # ... but it leaves the searches quiet until Verbose is set again.
    e.command("position startpos")
    for setting, verbose in [(None, False), ("setoption name Verbose value true", True)]:
        if setting:
            ctx.check(e.command(setting) == [], "setoption printed something")
        best, lines, _ = e.go("depth 2")
        depth_lines = [l for l in lines if l.startswith("info depth")]
        scores = info_scores(lines)
        ctx.check(len(scores) == 2, f"{setting}: info lines {lines}")
        if verbose:
            ctx.check(depth_lines == ["info depth 1", "info depth 2"], f"{setting}: {lines}")
        else:
            ctx.check(depth_lines == [] and all(len(s["pv"]) <= 1 for s in scores),
                      f"after bench: {lines}")
        ctx.check(e.command(f"position startpos moves {best}") == [], f"bestmove {best} refused")
        e.command("position startpos")
    ctx.check(e.finish() == [], "output after quit")


@suite.test
def stop_and_quit_during_bench(ctx):
    # "stop" cuts one position's search short; the benchmark goes on with the next.
    e = ctx.start(["bench"], timeout=bench_timeout(ctx))
    found, before = e.expect(r"info score cp -?\d+ depth 3 .*")
    e.send("stop")
    total_found, after = e.expect(TOTAL_LINE.pattern)
    lines = before + [found.group(0)] + after + [total_found.group(0)]
    total, _ = check_report(ctx, lines, "bench with stop", complete=False)
    ctx.check(total < SIGNATURE, f"stop did not shorten the benchmark: total {total}")
    check_notice(ctx, e.finish(), "bench with stop")

    # "quit" ends the program at once, without a total.
    e = ctx.start(["bench"], timeout=bench_timeout(ctx))
    e.expect(re.escape(f"fen: {POSITIONS[1][0]}, depth: {POSITIONS[1][1]}"))
    e.send("quit")
    rest = e.rest()
    status = e.wait_exit()
    ctx.check(status == 0 and not any(TOTAL_LINE.fullmatch(l) for l in rest),
              f"quit during bench: status {status}, then {rest[-2:]}")


if __name__ == "__main__":
    suite.run(jobs=3)
