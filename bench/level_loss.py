#!/usr/bin/env python3
"""How much the engine's levels lose against its full strength: in positions from games, each
level's move is scored by the full engine at a fixed depth against the full engine's own best,
and the losses are tabled by size, level by level.

usage: bench/level_loss.py ENGINE [--openings FILE] [--positions 200] [--levels 600,1200,1800]
                           [--depth 12] [--seed 1]

Each position is a game's: an opening from the file, then 8 to 40 plies that the full engine
plays against itself at depth 6. A level answers as on a 5 + 3 clock. The full engine searches
the position to the depth for its best score, and the position after the level's move one ply
less for the score of that move; the loss is the difference, from the mover's side.
"""
import argparse
import os
import random
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from engine_pipe import Engine  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OPENINGS = os.path.join(HERE, "..", "..", "shared", "openings", "noob_3moves-20k.epd")
SCORE = re.compile(r"info (?:multipv 1 )?score (cp|mate) (-?\d+) ")
BUCKETS = [(0, 0, "0"), (1, 50, "1-50"), (51, 100, "51-100"), (101, 200, "101-200"),
           (201, 400, "201-400"), (401, 10**9, "over 400")]


def last_score(lines):
    """The last score of a search, in centipawns, a mate as a large number."""
    for line in reversed(lines):
        m = SCORE.match(line)
        if m:
            value = int(m.group(2))
            if m.group(1) == "mate":
                return 30000 - 2 * value if value > 0 else -30000 - 2 * value
            return value
    return None


def position(fen, moves):
    return f"position fen {fen}" + (" moves " + " ".join(moves) if moves else "")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("engine")
    p.add_argument("--openings", default=OPENINGS)
    p.add_argument("--positions", type=int, default=200)
    p.add_argument("--levels", default="600,1200,1800")
    p.add_argument("--depth", type=int, default=12)
    p.add_argument("--seed", type=int, default=1)
    args = p.parse_args()
    rng = random.Random(args.seed)
    openings = [l.strip() for l in open(args.openings) if l.strip()]
    full = Engine(args.engine, timeout=300)
    full.send("uci", "setoption name Hash value 64")
    full.sync()
    levels = [int(x) for x in args.levels.split(",")]
    players = {}
    for elo in levels:
        e = Engine(args.engine, timeout=300)
        e.send("uci", "setoption name UCI_LimitStrength value true",
               f"setoption name UCI_Elo value {elo}")
        e.sync()
        players[elo] = e
    losses = {elo: [] for elo in levels}
    done = 0
    while done < args.positions:
        fen = rng.choice(openings)
        moves = []
        for _ in range(rng.randint(8, 40)):
            full.send(position(fen, moves))
            best, _, _ = full.go("depth 6")
            if best == "0000":
                break
            moves.append(best)
        full.send("ucinewgame", position(fen, moves))
        best, lines, _ = full.go(f"depth {args.depth}")
        best_score = last_score(lines)
        if best == "0000" or best_score is None or abs(best_score) > 2000:
            continue
        for elo in levels:
            players[elo].send(position(fen, moves))
            move, _, _ = players[elo].go("wtime 300000 btime 300000 winc 3000 binc 3000")
            if move == best:
                losses[elo].append(0)
                continue
            full.send(position(fen, moves + [move]))
            _, after, _ = full.go(f"depth {args.depth - 1}")
            reply = last_score(after)
            losses[elo].append(max(0, best_score + reply) if reply is not None else 0)
        done += 1
    print(f"{done} positions; each level's move scored by the full engine at depth {args.depth} "
          f"against its own best move")
    print("| loss (centipawns) | " + " | ".join(f"level {elo}" for elo in levels) + " |")
    print("|---|" + "---|" * len(levels))
    for low, high, name in BUCKETS:
        cells = [f"{100.0 * sum(low <= x <= high for x in losses[e]) / len(losses[e]):.0f} %"
                 for e in levels]
        print(f"| {name} | " + " | ".join(cells) + " |")
    means = [sum(min(x, 1000) for x in losses[e]) / len(losses[e]) for e in levels]
    print("| mean, each loss capped at 1000 | " + " | ".join(f"{m:.0f}" for m in means) + " |")
    for e in [full] + list(players.values()):
        e.close()


if __name__ == "__main__":
    main()
