#!/usr/bin/env python3
"""What the search reports, measured: the figures the README gives for the variation, MultiPV and
the node counts that a change must keep.

usage: bench/reports.py nodes OLD NEW [--depth 9] [--count 60]
           the same depth-limited searches on two engines, the table carried from search to search
           as in a game: every iteration's depth and nodes and every bestmove must agree
       bench/reports.py variation ENGINE [--depth 12] [--count 20]
           the length of the last variation at a depth, over positions from the openings
       bench/reports.py multipv ENGINE [--depth 12]
           the nodes to reach a depth from five positions with MultiPV 1, 3 and 5
       bench/reports.py clock GAMES.pgn [--moves 40 --seconds 10]
           the mean time each move took by its number in the game, from fastchess's PGN, and the
           time left at each control of a moves-per-period game
"""
import argparse
import collections
import os
import random
import re
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
from engine_pipe import Engine  # noqa: E402

OPENINGS = os.path.join(HERE, "..", "..", "shared", "openings", "noob_3moves-20k.epd")
MULTIPV_FENS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkbnr/pp1ppppp/2n5/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - - 2 15",
    "4k2r/1pb2ppp/1p2p3/1R1p4/3P4/2r1PN2/P4PPP/1R4K1 b - - 3 22",
]
ITERATION = re.compile(r"info (?:multipv 1 )?score \S+ -?\d+ depth (\d+) .*?\bnodes (\d+) ")


def openings(path, count, seed):
    fens = [line.strip() for line in open(path) if line.strip()]
    random.Random(seed).shuffle(fens)
    return fens[:count]


def searches(path, fens, depth):
    e = Engine(path, (), 300)
    e.send("uci")
    e.sync()
    seen = []
    for fen in fens:
        e.send(f"position fen {fen}")
        best, lines, _ = e.go(f"depth {depth}")
        seen += [(int(m[1]), int(m[2])) for m in map(ITERATION.match, lines) if m]
        seen.append(best)
    e.send("quit")
    return seen


def nodes(args):
    fens = openings(args.openings, args.count, 1)
    old, new = searches(args.old, fens, args.depth), searches(args.new, fens, args.depth)
    for i, (a, b) in enumerate(zip(old, new)):
        if a != b:
            print(f"differ at item {i}: {a} against {b}")
            return 1
    if len(old) != len(new):
        print(f"differ in length: {len(old)} against {len(new)}")
        return 1
    print(f"the same: {len(fens)} positions at depth {args.depth}, {len(old)} items")
    return 0


def variation(args):
    e = Engine(args.engine, (), 300)
    e.send("uci")
    e.sync()
    lengths = []
    for fen in openings(args.openings, args.count, 7):
        e.send("ucinewgame", f"position fen {fen}")
        _, lines, _ = e.go(f"depth {args.depth}")
        last = [line for line in lines if " pv " in line][-1]
        lengths.append(len(last.split(" pv ")[1].split()))
    e.send("quit")
    print(f"depth {args.depth}, {len(lengths)} positions: lengths {lengths}")
    print(f"min {min(lengths)}, median {statistics.median(lengths)}, "
          f"mean {statistics.mean(lengths):.1f}, max {max(lengths)}")
    return 0


def multipv(args):
    print("| position | MultiPV 1 | MultiPV 3 | MultiPV 5 |\n|---|---|---|---|")
    total = [0, 0, 0]
    for fen in MULTIPV_FENS:
        row = []
        for i, k in enumerate((1, 3, 5)):
            e = Engine(args.engine, (), 600)
            e.send("setoption name Verbose value false", f"setoption name MultiPV value {k}",
                   f"position fen {fen}")
            _, lines, seconds = e.go(f"depth {args.depth}")
            counted = [line for line in lines if " nodes " in line]
            n = int(re.search(r" nodes (\d+)", counted[-1])[1])
            row.append(f"{n:,} ({seconds:.2f} s)")
            total[i] += n
            e.send("quit")
        print(f"| {fen.split()[0][:20]}… | " + " | ".join(row) + " |")
    print("| total | " + " | ".join(f"{t:,} (×{t / total[0]:.2f})" for t in total) + " |")
    return 0


def clock(args):
    by_move = collections.defaultdict(list)
    left = []
    for game in open(args.games).read().split("[Event ")[1:]:
        body = game.split("\n\n", 1)[1]
        times = [float(t) for t in re.findall(r"\{[^}]*? ([0-9.]+)s\}", body)]
        for side in (0, 1):
            own = times[side::2]
            for i, t in enumerate(own):
                by_move[i + 1].append(t)
            for period in range(len(own) // args.moves):
                left.append(args.seconds * (period + 1) - sum(own[:args.moves * (period + 1)]))
    shown = [1, 5, 10, 20, 30, 35, 38, 39, 40, 41, 60, 79, 80]
    print("| move | " + " | ".join(map(str, shown)) + " |\n|---|" + "---|" * len(shown))
    cells = [f"{statistics.mean(by_move[m]):.3f} s ({len(by_move[m])})" if by_move[m] else "-"
             for m in shown]
    print("| mean time (moves) | " + " | ".join(cells) + " |")
    if left:
        print(f"time left at a control: min {min(left):.3f} s, "
              f"median {statistics.median(left):.3f} s, over {len(left)} controls")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--openings", default=OPENINGS)
    sub = parser.add_subparsers(dest="what", required=True)
    p = sub.add_parser("nodes")
    p.add_argument("old")
    p.add_argument("new")
    p.add_argument("--depth", type=int, default=9)
    p.add_argument("--count", type=int, default=60)
    p = sub.add_parser("variation")
    p.add_argument("engine")
    p.add_argument("--depth", type=int, default=12)
    p.add_argument("--count", type=int, default=20)
    p = sub.add_parser("multipv")
    p.add_argument("engine")
    p.add_argument("--depth", type=int, default=12)
    p = sub.add_parser("clock")
    p.add_argument("games")
    p.add_argument("--moves", type=int, default=40)
    p.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()
    run = {"nodes": nodes, "variation": variation, "multipv": multipv, "clock": clock}
    return run[args.what](args)


if __name__ == "__main__":
    sys.exit(main())
