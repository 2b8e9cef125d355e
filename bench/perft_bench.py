#!/usr/bin/env python3
"""Perft speed: leaves per second on six classic positions at fixed depths.

Drives the engine through a pipe ("position fen ...", then "perft N"), times each count by the
wall clock from the command to the total line, shows the engine's own "time(ms)" beside it and
checks every count against the known total. With --stockfish it times Debian's stockfish on the
same positions ("go perft N", one thread) and prints the time ratio; a ratio below 1 means Tolvane
is the faster. Leaves are counted from the move list one level above them in both engines, so the
figure measures move generation and make/unmake.

A wrong count is a broken move generator, not a slow one: the script then exits with status 1.
It never fails on a speed figure.

usage: perft_bench.py ENGINE [--stockfish [--stockfish-path PATH]] [--runs N]
"""

import argparse
import os
import re
import subprocess
import sys
import time

# The engine pipe is shared with the tests and tools; no byte-code cache is left in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from engine_pipe import Engine, EngineError  # noqa: E402

# name, FEN, depth, leaves
POSITIONS = [
    ("start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6, 119060324),
    ("kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 5,
     193690690),
    ("endgame", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 7, 178633661),
    ("promotions", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 6,
     706045033),
    ("checks", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 5, 89941194),
    ("middlegame", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 5,
     164075551),
]

PERFT_TIMEOUT = 900.0
TOTAL_LINE = re.compile(r"^perft\((\d+)\) = (\d+)$")
TIME_LINE = re.compile(r"^time\(ms\) = (-?\d+)$")
SF_TOTAL_LINE = re.compile(r"^Nodes searched: (\d+)$")
DEFAULT_STOCKFISH = "/usr/games/stockfish"


def tolvane_perft(engine, fen, depth):
    """(leaves, wall time in s, the engine's own time in ms)."""
    engine.send("position fen " + fen)
    complaints = [line for line in engine.sync() if line.strip()]
    if complaints:
        raise EngineError("%s: position refused: %s" % (engine.name, complaints[0]))
    start = time.perf_counter()
    engine.send("perft %d" % depth)
    found, before = engine.expect(TOTAL_LINE, PERFT_TIMEOUT)
    wall = time.perf_counter() - start
    engine_ms = None
    for line in before:
        match = TIME_LINE.match(line)
        if match:
            engine_ms = int(match.group(1))
    return int(found.group(2)), wall, engine_ms


def stockfish_perft(engine, fen, depth):
    """(leaves, wall time in s)."""
    engine.send("position fen " + fen)
    engine.sync()
    start = time.perf_counter()
    engine.send("go perft %d" % depth)
    found, _ = engine.expect(SF_TOTAL_LINE, PERFT_TIMEOUT)
    wall = time.perf_counter() - start
    return int(found.group(1)), wall


def start_engine(path, name):
    return Engine(path, timeout=30.0, name=name, strip_cr=True, stderr=subprocess.DEVNULL)


def start_stockfish(path):
    engine = start_engine(path, "stockfish")
    engine.send("uci")
    engine.expect(lambda line: line.strip() == "uciok", 30.0)
    engine.send("setoption name Threads value 1")
    engine.sync()
    return engine


def rate(leaves, seconds):
    return leaves / seconds if seconds > 0 else float("inf")


def fastest(results):
    """The fastest of several runs of one count; every run must give the same count."""
    counts = {r[0] for r in results}
    if len(counts) != 1:
        raise EngineError("the count changed between runs: %s" % sorted(counts))
    return min(results, key=lambda r: r[1])


def best_of(runs, measures):
    """The fastest run of each measure, the measures taking turns: a slow spell of the machine
    then meets both engines, not only the one that happened to run during it."""
    results = [[] for _ in measures]
    for _ in range(runs):
        for measure, found in zip(measures, results):
            found.append(measure())
    return [fastest(found) for found in results]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("engine")
    parser.add_argument("--stockfish", action="store_true",
                        help="also time Debian's stockfish on the same positions")
    parser.add_argument("--stockfish-path", default=DEFAULT_STOCKFISH)
    parser.add_argument("--runs", type=int, default=1,
                        help="runs per position and engine, the engines taking turns; the fastest "
                        "counts (default 1)")
    args = parser.parse_args()
    runs = max(1, args.runs)

    tolvane = None
    try:
        tolvane = start_engine(args.engine, "tolvane")
        tolvane.sync()  # past the banner, so that any later line is an answer
    except EngineError as err:
        print("perft_bench.py: %s" % err)
        if tolvane:
            tolvane.close(5.0)
        return 1

    sf = None
    if args.stockfish:
        if os.access(args.stockfish_path, os.X_OK):
            try:
                sf = start_stockfish(args.stockfish_path)
            except EngineError as err:
                print("stockfish left out: %s" % err)
        else:
            print("stockfish left out: %s is not there (apt-get install stockfish)"
                  % args.stockfish_path)

    header = "%-11s %5s %10s %-5s %8s %10s %12s" % (
        "position", "depth", "leaves", "count", "wall(s)", "engine(ms)", "leaves/s")
    if sf:
        header += " %8s %12s %7s" % ("sf(s)", "sf leaves/s", "T/SF")
    print(header)

    wrong = 0
    total_leaves = total_wall = total_sf = 0.0
    five_wall = five_sf = 0.0
    try:
        for i, (name, fen, depth, expected) in enumerate(POSITIONS):
            measures = [lambda: tolvane_perft(tolvane, fen, depth)]
            if sf:
                measures.append(lambda: stockfish_perft(sf, fen, depth))
            best = best_of(runs, measures)
            leaves, wall, engine_ms = best[0]
            ok = leaves == expected
            wrong += not ok
            total_leaves += leaves
            total_wall += wall
            row = "%-11s %5d %10d %-5s %8.3f %10s %12.0f" % (
                name, depth, leaves, "ok" if ok else "WRONG", wall,
                "-" if engine_ms is None else engine_ms, rate(leaves, wall))
            if sf:
                sf_leaves, sf_wall = best[1]
                if sf_leaves != expected:
                    row += " (stockfish counted %d)" % sf_leaves
                total_sf += sf_wall
                row += " %8.3f %12.0f %7.3f" % (sf_wall, rate(sf_leaves, sf_wall),
                                                 wall / sf_wall if sf_wall > 0 else float("inf"))
            # The first five are the positions whose stockfish times are usually quoted.
            if i < 5:
                five_wall += wall
                five_sf += sf_wall if sf else 0.0
            print(row, flush=True)
            if not ok:
                print("  expected %d leaves for %s" % (expected, fen))
    except EngineError as err:
        print("perft_bench.py: %s" % err)
        return 1
    finally:
        tolvane.close(5.0)
        if sf:
            sf.close(5.0)

    total = "%-11s %5s %10d %-5s %8.3f %10s %12.0f" % (
        "total", "", total_leaves, "ok" if not wrong else "WRONG", total_wall, "",
        rate(total_leaves, total_wall))
    if sf:
        total += " %8.3f %12.0f %7.3f" % (total_sf, rate(total_leaves, total_sf),
                                         total_wall / total_sf)
    print(total)
    if sf:
        print("time ratio Tolvane/stockfish: %.3f on all six, %.3f on the first five"
              % (total_wall / total_sf, five_wall / five_sf))
    if wrong:
        print("%d count(s) wrong" % wrong)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
