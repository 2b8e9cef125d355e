#!/usr/bin/env python3
"""Search speed of the command-line benchmark: runs `<engine> bench` a few times and prints the
node total, the time and the nodes per second of each run, then the best and the median.

The node total is the engine's fingerprint, so every run must print the same one; a run that
differs is reported, because then the figures no longer compare like with like. The benchmark
never fails on a speed figure: it exits non-zero only when the engine cannot be run or read.

usage: bench.py ENGINE [--runs N]
"""

import argparse
import re
import statistics
import subprocess
import sys
import time

TOTAL_LINE = re.compile(r"^nodes = (\d+)\ttime = ([0-9.]+)\s*$", re.MULTILINE)


def run_once(engine):
    """One benchmark run: (nodes, engine time in s, wall time in s)."""
    start = time.perf_counter()
    with open("/dev/null", "rb") as devnull:
        proc = subprocess.run([engine, "bench"], stdin=devnull, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
    wall = time.perf_counter() - start
    match = TOTAL_LINE.search(proc.stdout)
    if proc.returncode != 0 or not match:
        sys.stderr.write(proc.stdout[-2000:] + proc.stderr[-2000:])
        sys.exit("bench.py: %s bench gave no \"nodes = N\\ttime = T\" line (exit status %d)"
                 % (engine, proc.returncode))
    return int(match.group(1)), float(match.group(2)), wall


def nps(nodes, seconds):
    return nodes / seconds if seconds > 0 else float("inf")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("engine")
    parser.add_argument("--runs", type=int, default=3, help="number of runs (default 3)")
    args = parser.parse_args()
    runs = max(1, args.runs)

    results = []
    print("%-5s %10s %10s %10s %12s" % ("run", "nodes", "time(s)", "wall(s)", "nps"))
    for i in range(runs):
        nodes, seconds, wall = run_once(args.engine)
        results.append((nodes, seconds, wall))
        print("%-5d %10d %10.3f %10.3f %12.0f" % (i + 1, nodes, seconds, wall, nps(nodes, seconds)))

    totals = sorted({r[0] for r in results})
    times = [r[1] for r in results]
    nodes = results[0][0]
    best, median = min(times), statistics.median(times)
    print()
    if len(totals) == 1:
        print("nodes      %d (identical in all %d runs)" % (nodes, runs))
    else:
        print("nodes      NOT IDENTICAL across runs: %s" % ", ".join(str(t) for t in totals))
    print("best       %.3f s  %.0f nps" % (best, nps(nodes, best)))
    print("median     %.3f s  %.0f nps" % (median, nps(nodes, median)))


if __name__ == "__main__":
    main()
