#!/usr/bin/env python3
"""The search on several threads: nodes per second from fixed positions at each thread count, and
the time to reach a depth from ten positions (each with a new table), as the README tables them.

usage: bench/threads.py ENGINE [--threads 1,2,4,8] [--movetime 3000] [--depth 14]
                               [--depth-threads 1,2,4]
"""
import argparse
import os
import re
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from engine_pipe import Engine  # noqa: E402

SPEED_FENS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19",
    "rq3rk1/ppp2ppp/1bnpb3/3N2B1/3NP3/7P/PPPQ1PP1/2KR3R w - - 7 14",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
]
DEPTH_FENS = [
    "r1bqkbnr/pp1ppppp/2n5/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19",
    "rq3rk1/ppp2ppp/1bnpb3/3N2B1/3NP3/7P/PPPQ1PP1/2KR3R w - - 7 14",
    "r1bq1r1k/1pp1n1pp/1p1p4/4p2Q/4Pp2/1BNP4/PPP2PPP/3R1RK1 w - - 2 14",
    "r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - - 2 15",
    "r1bbk1nr/pp3p1p/2n5/1N4p1/2Np1B2/8/PPP2PPP/2KR1B1R w kq - 0 13",
    "r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16",
    "4r1k1/r1q2ppp/ppp2n2/4P3/5Rb1/1N1BQ3/PPP3PP/R5K1 w - - 1 17",
]
COUNTS = re.compile(r" nodes (\d+) nps \d+ hashfull \d+ time (\d+)")


def engine(path, threads):
    e = Engine(path, timeout=600)
    e.send(f"setoption name Threads value {threads}", "setoption name Hash value 256")
    e.sync()
    return e


def main():
    p = argparse.ArgumentParser()
    p.add_argument("engine")
    p.add_argument("--threads", default="1,2,4,8")
    p.add_argument("--movetime", type=int, default=3000)
    p.add_argument("--depth", type=int, default=14)
    p.add_argument("--depth-threads", default="1,2,4")
    args = p.parse_args()

    first = None
    for t in [int(x) for x in args.threads.split(",")]:
        e = engine(args.engine, t)
        nodes = ms = 0
        for fen in SPEED_FENS:
            e.send("ucinewgame", f"position fen {fen}")
            _, lines, _ = e.go(f"movetime {args.movetime}")
            last = [m for m in map(COUNTS.search, lines) if m][-1]
            nodes += int(last.group(1))
            ms += int(last.group(2))
        e.close()
        nps = nodes * 1000 // max(ms, 1)
        first = first or nps
        print(f"{t} threads: {nps:,} nodes per second ({nps / first:.2f}x)", flush=True)

    base = None
    for t in [int(x) for x in args.depth_threads.split(",")]:
        times = []
        for fen in DEPTH_FENS:
            e = engine(args.engine, t)
            e.send(f"position fen {fen}")
            _, lines, _ = e.go(f"depth {args.depth}")
            times.append([int(m.group(2)) for m in map(COUNTS.search, lines) if m][-1])
            e.close()
        total = sum(times)
        base = base or total
        print(f"{t} threads: depth {args.depth} in {total / 1000:.2f} s over {len(times)} "
              f"positions, median {statistics.median(times) / 1000:.2f} s ({base / total:.2f}x)",
              flush=True)


if __name__ == "__main__":
    main()
