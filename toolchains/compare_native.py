#!/usr/bin/env python3
"""Compares a cross build of the engine with the native one: same node counts, scores and moves.

  compare_native.py NATIVE TARGET            the whole command-line benchmark on both
  compare_native.py NATIVE TARGET --short N  the first N benchmark positions through the protocol
                                             ("position fen" + "go depth"), at their depths minus
                                             --cut, and a few perft counts: for a target that runs
                                             the full benchmark too slowly under its emulator

TARGET may be any command path that starts the engine, such as a build's tolvane-<target>-run
script. Every search's last "info score" line must agree in score, depth, nodes and first move;
a difference is a bug of the target build (undefined behaviour, a 32/64-bit dependence, an
uninitialised read), never a tolerance. Exit status 0 when everything agrees, 1 otherwise.
"""
import argparse
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from engine_pipe import BESTMOVE, Engine  # noqa: E402

# A score line's score, depth, nodes and first move; the rest (seldepth, speed, time) may differ.
INFO = re.compile(r"info score (?:cp|mate) (-?\d+) depth (\d+) seldepth \d+ nodes (\d+) .*?"
                  r"time \d+(?: pv (\S*).*)?")
ROW = re.compile(r"fen: (.*), depth: (\d+)")
TOTAL = re.compile(r"nodes = (\d+)\ttime = .*")
PERFT = re.compile(r"perft\((\d+)\) = (\d+)")

# Start position, the castling-rich middlegame, the rook ending, promotions and checks.
PERFTS = [
    ("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4),
    ("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 3),
    ("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 5),
    ("r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4),
]


def lines_of(text):
    # A Windows build may end its lines with "\r\n"; the figures are what is compared here.
    return [line.rstrip("\r") for line in text.split("\n")]


def run_bench(engine, timeout):
    """The benchmark rows as (fen, depth, last info) and its node total."""
    out = subprocess.run([engine, "bench"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         timeout=timeout, check=True).stdout.decode("latin-1")
    rows, total, info = [], None, None
    for line in lines_of(out):
        if ROW.fullmatch(line):
            if rows:
                rows[-1][2] = info
            fen, depth = ROW.fullmatch(line).groups()
            rows.append([fen, int(depth), None])
            info = None
        elif INFO.fullmatch(line):
            info = INFO.fullmatch(line).groups()
        elif TOTAL.fullmatch(line):
            total = int(TOTAL.fullmatch(line).group(1))
            if rows:
                rows[-1][2] = info
    if total is None or not rows:
        raise RuntimeError(f"{engine} bench printed no benchmark:\n{out[-2000:]}")
    return rows, total


def start_engine(path, timeout):
    """An engine driven line by line: each search waits for its "bestmove"."""
    return Engine(path, timeout=timeout, strip_cr=True, stderr=None)


def search(engine, fen, depth):
    """The last "info score" line of one search, as its groups."""
    engine.send("position fen " + fen, f"go depth {depth}")
    _, before = engine.expect(BESTMOVE)
    found = [m.groups() for m in map(INFO.fullmatch, before) if m]
    return found[-1] if found else None


def perft(engine, fen, depth):
    engine.send("position fen " + fen, f"perft {depth}")
    return int(engine.expect(PERFT)[0].group(2))


def show(info):
    return "-" if info is None else f"cp {info[0]} depth {info[1]} nodes {info[2]} pv {info[3]}"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("native")
    ap.add_argument("target")
    ap.add_argument("--short", type=int, metavar="N", help="first N positions through the protocol")
    ap.add_argument("--cut", type=int, default=0, help="plies taken off each depth with --short")
    ap.add_argument("--timeout", type=float, default=600.0, help="seconds per run or reply")
    args = ap.parse_args()

    start = time.monotonic()
    rows, native_total = run_bench(args.native, args.timeout)
    bad = 0

    def compare(what, native, target):
        nonlocal bad
        same = native == target
        bad += not same
        print(f"{what:<36} {str(native):>40} {str(target):>40}  {'same' if same else 'DIFFERS'}")

    print(f"{'':<36} {'native':>40} {'target':>40}")
    if args.short is None:
        target_rows, target_total = run_bench(args.target, args.timeout)
        if len(target_rows) != len(rows):
            compare("benchmark positions", len(rows), len(target_rows))
        for i, (row, target_row) in enumerate(zip(rows, target_rows), 1):
            compare(f"bench {i:2} depth {row[1]}", show(row[2]), show(target_row[2]))
        compare("bench node total", native_total, target_total)
    else:
        native = start_engine(args.native, args.timeout)
        target = start_engine(args.target, args.timeout)
        try:
            totals = [0, 0]
            for i, (fen, depth, _) in enumerate(rows[:args.short], 1):
                depth = max(1, depth - args.cut)
                a, b = search(native, fen, depth), search(target, fen, depth)
                compare(f"position {i:2} go depth {depth}", show(a), show(b))
                totals[0] += int(a[2]) if a else 0
                totals[1] += int(b[2]) if b else 0
            compare(f"node total of positions 1-{min(args.short, len(rows))}", *totals)
            for fen, depth in PERFTS:
                compare(f"perft {depth} {fen[:34]}", perft(native, fen, depth),
                        perft(target, fen, depth))
        finally:
            native.close()
            target.close()
    print(f"{args.target}: {'all same' if not bad else f'{bad} differences'} "
          f"(native bench total {native_total}), {time.monotonic() - start:.1f} s")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
