#!/usr/bin/env python3
"""Search speed side by side: nodes per second from the start position at a fixed move time.

Each run starts the engine afresh, so that no table or history carries over from the run before,
and gives it one thread and Hash 32 (the options it does not offer are left alone), then
"position startpos" and "go movetime T". Its speed is the node count over the time of its
last "info" line that gives both, so each engine is judged by its own count of its own work. Runs
go round the engines in turn, so that a burst of load on the shared machine spreads over all of
them; the median run counts. The first engine is the one the ratios are about.

It never fails on a figure; an engine that cannot be started or stops answering is left out.

usage: uci_speed.py [--movetime MS] [--runs N] NAME=PATH [NAME=PATH ...]
"""

import argparse
import os
import re
import statistics
import subprocess
import sys

# The engine pipe is shared with the tests and tools; no byte-code cache is left in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from engine_pipe import Engine, EngineError  # noqa: E402

OPTION_NAME = re.compile(r"^option name (.+?) type ")
# Settings that keep the comparison fair: one thread, the same table size, no book, no pondering.
SETTINGS = [("Threads", "1"), ("Hash", "32"), ("OwnBook", "false"), ("Ponder", "false")]


def info_field(words, name):
    try:
        return int(words[words.index(name) + 1])
    except (ValueError, IndexError):
        return None


def start_engine(name, path):
    engine = Engine(path, timeout=30.0, name=name, strip_cr=True,
                    stderr=subprocess.DEVNULL)
    engine.send("uci")
    _, lines = engine.expect(lambda line: line.strip() == "uciok", 30.0)
    offered = {m.group(1) for m in map(OPTION_NAME.match, lines) if m}
    for option, value in SETTINGS:
        if option in offered:
            engine.send("setoption name %s value %s" % (option, value))
    engine.sync()
    return engine


def search_speed(engine, movetime):
    """(nodes, ms) of the last info line of one search that has both."""
    engine.send("ucinewgame")
    engine.send("position startpos")
    engine.sync()
    engine.send("go movetime %d" % movetime)
    _, lines = engine.expect(lambda line: line.startswith("bestmove"), movetime / 1000.0 + 30.0)
    best = None
    for line in lines:
        words = line.split()
        if not words or words[0] != "info":
            continue
        nodes, ms = info_field(words, "nodes"), info_field(words, "time")
        if nodes is not None and ms:
            best = (nodes, ms)
    if best is None:
        raise EngineError("%s: no info line with nodes and time" % engine.name)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("engines", nargs="+", metavar="NAME=PATH")
    parser.add_argument("--movetime", type=int, default=3000, help="ms per search (default 3000)")
    parser.add_argument("--runs", type=int, default=3, help="searches per engine (default 3)")
    args = parser.parse_args()

    engines = []  # [name, path, speeds], None for speeds once the engine is left out
    for entry in args.engines:
        name, _, path = entry.partition("=")
        if not path:
            parser.error("engines are given as NAME=PATH, not %r" % entry)
        engines.append([name, path, []])

    print("start position, go movetime %d, one thread, Hash 32, %d runs each"
          % (args.movetime, args.runs))
    for run in range(max(1, args.runs)):
        for entry in engines:
            name, path, speeds = entry
            if speeds is None:
                continue
            engine = None
            try:
                engine = start_engine(name, path)
                nodes, ms = search_speed(engine, args.movetime)
            except EngineError as err:
                print("%s left out: %s" % (name, err))
                entry[2] = None
                continue
            finally:
                if engine is not None:
                    engine.close(5.0)
            speeds.append(nodes * 1000.0 / ms)
            print("  run %d  %-10s %10d nodes in %5d ms  %10.0f nps"
                  % (run + 1, name, nodes, ms, speeds[-1]), flush=True)

    medians = {}
    for name, _, speeds in engines:
        if speeds:
            medians[name] = statistics.median(speeds)
            print("%-10s median %10.0f nps" % (name, medians[name]))

    first = engines[0][0]
    if first not in medians:
        print("no figure for %s: no ratios" % first)
        return 0
    for name, _, _ in engines[1:]:
        if name in medians:
            print("nps ratio %s/%s: %.3f" % (first, name, medians[first] / medians[name]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
