#!/usr/bin/env python3
"""Soak: the engine plays complete games against itself through pipes, driven as a tournament
manager drives it, with every move checked for legality by a third engine process (the referee)
and every answer checked against the time budget the engine gives itself.

usage: tools/soak.py ENGINE [--opponent ENGINE] [--games N] [--time MS] [--inc MS] [--jobs J]
                     [--max-plies P]

Reports games played, illegal moves, time overruns, time losses, crashes, the largest overrun of
the budget in milliseconds, and the engines' resident memory at the start and the end.

With --opponent the engine plays that one instead, with White in the even games and Black in the
odd ones, and the opponent referees; the figures are then also given for each of the two. An
ENGINE that is not a file is a command line, such as "qemu-arm build-arm/tolvane-arm", so that a
build for another machine plays through its emulator.
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys
import threading
import time

from engine_pipe import Engine, EngineError


def start_engine(command):
    """An engine on its pipe; a crash or a hang shows as an EngineError at the next wait."""
    return Engine(command, timeout=30.0, strip_cr=True, stderr=subprocess.DEVNULL)


def wait_for(engine, prefix, timeout=None):
    """(the first line that starts with prefix, the lines before it)."""
    return engine.expect(lambda line: line if line.startswith(prefix) else None, timeout)


def budget_ms(time_left, inc):
    if time_left + inc < 1:
        return 0
    return min(inc + int(time_left / 40), time_left - 25)


# What each side's figures are counted under: the totals, and per engine when they differ.
SIDE_KEYS = ("moves", "illegal", "overruns", "time_losses", "crashes", "bad_exit")


def position_command(moves):
    return "position startpos moves " + " ".join(moves) if moves else "position startpos"


def count(stats, role, key, n=1):
    stats[key] += n
    stats["by"][role][key] += n


def play_game(paths, roles, game_no, args, stats, lock):
    """paths and roles: White's and Black's; the referee is the opponent when there is one."""
    players = [start_engine(paths[0]), start_engine(paths[1])]
    referee = start_engine(args.opponent or args.engine)
    referee_role = "opponent" if args.opponent else "engine"
    for e in players + [referee]:
        e.send("uci")
        wait_for(e, "uciok")
        e.send("isready")
        wait_for(e, "readyok")
    rss_start = [e.rss_kb() for e in players]
    moves, clocks, seen = [], [args.time, args.time], {}
    result = "cap"
    waiting = referee_role
    try:
        for ply in range(args.max_plies):
            side = ply % 2
            # The referee says whether the game is over and what position this is.
            waiting = referee_role
            referee.send(position_command(moves))
            referee.send("perft 1")
            count_line, before = wait_for(referee, "perft(1) = ")
            if any("illegal" in b or "load_fen" in b for b in before):
                with lock:
                    count(stats, roles[1 - side], "illegal")
                result = "illegal"
                break
            if count_line.endswith(" 0"):
                result = "no legal move"
                break
            referee.send("eval")
            fen_line, _ = wait_for(referee, "fen: ")
            wait_for(referee, "=> eval")
            fen = fen_line[5:]
            seen[fen] = seen.get(fen, 0) + 1
            if seen[fen] >= 3:
                result = "repetition"
                break

            engine, role = players[side], roles[side]
            waiting = role
            if ply < 2:
                engine.send("ucinewgame")
            engine.send(position_command(moves))
            start = time.monotonic()
            engine.send(f"go wtime {clocks[0]} btime {clocks[1]} winc {args.inc} binc {args.inc}")
            line, _ = wait_for(engine, "bestmove", timeout=max(5.0, clocks[side] / 1000 * 3))
            elapsed = int((time.monotonic() - start) * 1000)
            budget = budget_ms(clocks[side], args.inc)
            overrun = elapsed - max(budget, 0)
            with lock:
                count(stats, role, "moves")
                for where in (stats, stats["by"][role]):
                    where["max_overrun"] = max(where["max_overrun"], overrun)
                if elapsed > max(budget, 0) + args.margin:
                    count(stats, role, "overruns")
            clocks[side] -= elapsed
            if clocks[side] < 0:
                with lock:
                    count(stats, role, "time_losses")
                result = "time loss"
                break
            clocks[side] += args.inc
            move = line.split()[1]
            if move == "0000":
                with lock:
                    count(stats, role, "illegal")
                result = "bestmove 0000 with legal moves left"
                break
            moves.append(move)
    except EngineError as exc:
        with lock:
            count(stats, waiting, "crashes")
        result = f"crash or hang: {exc!r}"
    rss_end = [e.rss_kb() for e in players]
    for e, role in zip(players + [referee], list(roles) + [referee_role]):
        if e.close(10.0) != 0:
            with lock:
                count(stats, role, "bad_exit")
    with lock:
        stats["games"] += 1
        stats["rss_start"] = max(stats["rss_start"], *rss_start)
        stats["rss_end"] = max(stats["rss_end"], *rss_end)
        if args.verbose:
            print(f"game {game_no}: {len(moves)} plies, {result}", flush=True)
    return result


def colours(args, game_no):
    """(White, Black) as (command, role) pairs."""
    if not args.opponent:
        return (args.engine, args.engine), ("engine", "engine")
    if game_no % 2 == 0:
        return (args.engine, args.opponent), ("engine", "opponent")
    return (args.opponent, args.engine), ("opponent", "engine")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("engine")
    p.add_argument("--opponent", help="another engine for ENGINE to play, instead of itself")
    p.add_argument("--games", type=int, default=500)
    p.add_argument("--time", type=int, default=1000)
    p.add_argument("--inc", type=int, default=10)
    p.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 3))
    p.add_argument("--max-plies", type=int, default=300)
    p.add_argument("--margin", type=int, default=50,
                   help="ms beyond the budget that count as an overrun")
    p.add_argument("--verbose", action="store_true")
    args = p.parse_args()

    stats = dict(games=0, moves=0, illegal=0, overruns=0, time_losses=0, crashes=0, bad_exit=0,
                 max_overrun=-10**9, rss_start=0, rss_end=0)
    stats["by"] = {role: dict({k: 0 for k in SIDE_KEYS}, max_overrun=-10**9)
                   for role in ("engine", "opponent")}
    lock = threading.Lock()
    start = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = list(pool.map(lambda g: play_game(*colours(args, g), g, args, stats, lock),
                                range(args.games)))
    ends = {}
    for r in results:
        ends[r] = ends.get(r, 0) + 1
    print(f"games played: {stats['games']} ({args.time} ms + {args.inc} ms, {args.jobs} at a time, "
          f"{time.monotonic() - start:.0f} s)")
    print(f"moves: {stats['moves']}  illegal moves: {stats['illegal']}  time overruns "
          f"(> budget + {args.margin} ms): {stats['overruns']}  "
          f"time losses: {stats['time_losses']}  "
          f"crashes: {stats['crashes']}  bad exits: {stats['bad_exit']}")
    print(f"largest overrun of the budget: {stats['max_overrun']} ms")
    print(f"resident memory (largest, kB): at the start {stats['rss_start']}, "
          f"at the end {stats['rss_end']}")
    print("game ends: " + ", ".join(f"{k}: {v}" for k, v in sorted(ends.items())))
    if args.opponent:
        for role, path in (("engine", args.engine), ("opponent", args.opponent)):
            by = stats["by"][role]
            print(f"{role} {path}: moves: {by['moves']}  illegal moves: {by['illegal']}  "
                  f"time overruns: {by['overruns']}  time losses: {by['time_losses']}  "
                  f"crashes: {by['crashes']}  bad exits: {by['bad_exit']}  "
                  f"largest overrun of the budget: {by['max_overrun']} ms")
    bad = stats["illegal"] + stats["time_losses"] + stats["crashes"] + stats["bad_exit"]
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
