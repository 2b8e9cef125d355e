"""Play at a person's level: UCI_LimitStrength with UCI_Elo, and Skill Level, as GUIs and servers
set them. Full strength (the default) changes nothing; a level plays only legal moves, answers
fast on a clock, and errs more the lower it is.

usage: test_levels.py ENGINE [BUILD] [--case NAME] | test_levels.py --list
"""
import random
import time

from uci_driver import Suite, info_scores, option_line, with_moves

suite = Suite("test_levels")
test = suite.test

OPENINGS = ["position startpos", "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5",
            "position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
            "position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
            "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"]
# The queen attacked by a pawn: a king move loses it. No level of 1800 or more plays one.
HANGING = "position fen k7/8/8/8/3p4/4Q3/8/4K3 w - - 0 1"



def level(elo):
    return ["setoption name UCI_LimitStrength value true", f"setoption name UCI_Elo value {elo}"]


@test
def the_options(ctx):
    e = ctx.ready()
    listing = e.command("uci")
    for line in ["option name UCI_LimitStrength type check default false",
                 "option name UCI_Elo type spin default 1500 min 400 max 2100",
                 "option name Skill Level type spin default 20 min 0 max 20"]:
        ctx.check(line in listing, f"not listed: {line}")
    # Values outside the range keep to it.
    for name, value, shown in [("UCI_Elo", "100", "400"), ("UCI_Elo", "9999", "2100"),
                               ("Skill Level", "-3", "0"), ("Skill Level", "25", "20"),
                               ("uci_elo", "1700", "1700")]:
        e.command(f"setoption name {name} value {value}")
        line = option_line(e.command("uci"), "UCI_Elo" if "elo" in name.lower() else name)
        ctx.check(line and line.split(" default ")[1].split()[0] == shown,
                  f"{name} {value}: {line}")


@suite.test(one_thread=True)
def full_strength_is_untouched(ctx):
    # UCI_Elo alone, Skill Level at its top, and UCI_Elo at the top of the scale leave the
    # search as it is, node for node.
    def nodes(*setup):
        e = ctx.ready(*setup, "position startpos moves d2d4 d7d5")
        _, lines, _ = e.go("depth 9")
        e.close()
        return [(s["depth"], s["nodes"]) for s in info_scores(lines)]
    full = nodes()
    for setup in [["setoption name UCI_Elo value 800"], ["setoption name Skill Level value 20"],
                  level(2100)]:
        ctx.check(nodes(*setup) == full, f"{setup}: the search changed")


@test
def every_level_plays_legal_moves(ctx):
    rng = random.Random(7)
    for setup in [level(500), level(1000), level(1600), level(1900),
                  ["setoption name Skill Level value 0"], ["setoption name Skill Level value 12"]]:
        e = ctx.ready(*setup)
        for position in OPENINGS:
            moves = []
            for _ in range(12):
                e.command(with_moves(position, moves))
                best, _, _ = e.go(rng.choice(["depth 20", "movetime 300",
                                              "wtime 60000 btime 60000 winc 1000 binc 1000"]))
                if best == "0000":
                    break
                ok = e.command(with_moves(position, moves + [best])) == []
                ctx.check(ok, f"{setup}: {best} is illegal after {position} {moves}")
                if not ok:
                    break
                moves.append(best)
        e.close()


@test
def a_low_level_answers_at_once(ctx):
    # On a 5 + 3 clock a beginner does not sit on its move.
    e = ctx.ready(*level(600))
    for position in OPENINGS[:3]:
        e.command(position)
        best, _, seconds = e.go("wtime 300000 btime 300000 winc 3000 binc 3000")
        ctx.check(seconds < 1.5, f"{position}: a level of 600 took {seconds:.2f} s")


@test
def strong_levels_keep_their_pieces_and_weak_ones_err(ctx):
    # The strong levels always save the queen; the weakest spread their moves widely, the strong
    # ones keep to the best few.
    chosen = {}
    for elo in [600, 1800, 2050]:
        e = ctx.ready(*level(elo))
        chosen[elo] = []
        for _ in range(24):
            e.command(HANGING)
            best, _, _ = e.go("movetime 200")
            chosen[elo].append(best)
        e.close()
    for elo in [1800, 2050]:
        ctx.check(not any(m.startswith("e1") for m in chosen[elo]),
                  f"a level of {elo} left its queen: {chosen[elo]}")
    ctx.check(len(set(chosen[600])) > len(set(chosen[2050])),
              f"the weakest level chose no more widely: {chosen}")


if __name__ == "__main__":
    suite.run(jobs=4)
