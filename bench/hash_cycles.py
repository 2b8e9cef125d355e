#!/usr/bin/env python3
"""The table's memory over repeated resizes: sets Hash to 1, to the largest size the engine offers
(read from its "option name Hash" line) and back to 1, N times, and prints the engine's resident
memory after each step. A table that leaks, or an allocator that cannot reuse what it was given
back, shows as memory that climbs from cycle to cycle; a flat column is the goal. Each step ends
with "isready", which makes the new table before it answers.

usage: hash_cycles.py ENGINE [--cycles N]

ENGINE is a path or a command line, as for the protocol tests (build-wasm/tolvane: the engine
under Node.js, whose resident memory includes Node.js's own). Needs /proc (Linux). It never fails
on a figure; it prints them, and the spread of the last step of each cycle at the end.
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from engine_pipe import Engine  # noqa: E402


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("engine")
    ap.add_argument("--cycles", type=int, default=50)
    args = ap.parse_args()

    e = Engine(args.engine, timeout=120.0)
    e.send("uci")
    _, listing = e.expect("uciok")
    top = next((re.search(r" max (\d+)$", l) for l in listing if l.startswith("option name Hash")),
               None)
    if not top:
        sys.exit(f"hash_cycles: no Hash option with a max in {listing!r}")
    largest = int(top.group(1))

    def step(mb):
        out = e.command(f"setoption name Hash value {mb}", "isready")
        failed = [l for l in out if "could not be allocated" in l]
        return e.rss_kb() // 1024, failed

    print(f"Hash 1 -> {largest} -> 1, {args.cycles} times; resident MB after each step")
    lows, highs = [], []
    for cycle in range(1, args.cycles + 1):
        high, failed_high = step(largest)
        low, failed_low = step(1)
        highs.append(high)
        lows.append(low)
        note = "  " + "; ".join(failed_high + failed_low) if failed_high or failed_low else ""
        print(f"cycle {cycle:3}: at {largest} MB {high:6} MB, at 1 MB {low:6} MB{note}", flush=True)
    e.close()
    print(f"at {largest} MB: {min(highs)} to {max(highs)} MB; "
          f"at 1 MB: {min(lows)} to {max(lows)} MB; "
          f"first cycle {highs[0]}/{lows[0]}, last {highs[-1]}/{lows[-1]}")


if __name__ == "__main__":
    main()
