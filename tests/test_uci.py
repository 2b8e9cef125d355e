"""The command loop as a GUI meets it: start-up, "uci", "setoption", "isready", unknown and
malformed commands, "position", "perft", "eval", "go" with its limits and parse errors, commands
during a search, the end of the program, and input that must not hurt the engine.

usage: test_uci.py ENGINE [BUILD] [--case NAME] | test_uci.py --list
"""
import os
import random
import re
import signal
import subprocess
import sys
import threading
import time

from uci_driver import (BANNER, BESTMOVE, ID_LINES, Failure, Suite, info_scores, option_line,
                        with_moves)

suite = Suite("test_uci")
test = suite.test

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"
KIWI = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"
# Depth 1 alone needs about 2500 nodes here (a crowd of captures for the quiescence search), so
# a node limit stops the first iteration and its node count is what the info line shows.
CROWDED = "r3k2r/Pppp1ppp/1b3nbN/nP6/BBPNP3/q7/Pp1P2PP/R2Q1RK1 w kq - 0 1"
CHECKMATED = "R6k/6pp/8/8/8/8/8/6K1 b - - 0 1"
STALEMATED = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"
MATE = 30000
# The longest line the engine reads, and the longest game its "position" takes.
MAX_LINE, LONGEST_GAME = 1 << 20, 17697

START_MOVES = ["Nb1a3", "Nb1c3", "Ng1f3", "Ng1h3"] + [f + "2" + f + "3" for f in "abcdefgh"] + \
              [f + "2" + f + "4" for f in "abcdefgh"]
COMMANDS = {"uci", "isready", "setoption", "ucinewgame", "position", "go", "stop", "quit", "eval",
            "perft"}


def quoted(word):
    """A word as the engine's messages quote it: a carriage return, the other control bytes and
    the bytes beyond ASCII written out as escapes, so that a terminal shows them as text."""
    out = []
    for c in word:
        if c == "\r":
            out.append("\\r")
        elif c in '\\"':
            out.append("\\" + c)
        elif ord(c) < 0x20 or ord(c) >= 0x7f:
            out.append(f"\\x{ord(c):02x}")
        else:
            out.append(c)
    return "".join(out)


def unknown(word):
    return f'loop_step(): unknown command "{quoted(word)}"'


def fen_of(e):
    """The FEN line of "eval" for the engine's current position, or None."""
    for line in e.command("eval"):
        if line.startswith("fen: "):
            return line[5:]
    return None


def refusals(e, position, move):
    """The lines the engine prints when the move is appended to the position command: empty
    exactly when the move is legal there. Leaves that longer position loaded."""
    return e.command(with_moves(position, move))


def check_legal(ctx, e, position, move, what):
    if move == "0000":
        ctx.check(False, f"{what}: bestmove 0000 in {position!r}")
        return
    out = refusals(e, position, move)
    ctx.check(out == [], f"{what}: bestmove {move} refused in {position!r}: {out}")


def starts_with_banner(ctx, e):
    out = e.sync()
    ctx.require(len(out) == 3 and out[:2] == ["", BANNER],
                f"start-up lines {out!r}")
    return out


def fresh(ctx, args=()):
    e = ctx.start(args)
    starts_with_banner(ctx, e)
    return e


def wait_search_running(e, min_time=200):
    """Waits for an info line showing the search has run at least min_time ms."""
    def long_enough(line):
        found = info_scores([line])
        return found and found[0]["time"] >= min_time
    _, before = e.expect(long_enough, timeout=e.timeout * 2)
    return before


# -- start-up, uci, setoption, isready, unknown commands, the end of the program ------------

@test
def start_up_banner(ctx):
    # Only the single argument "bench" runs the benchmark; everything else starts normally.
    for args in [(), ("foo",), ("bench", "extra"), ("Bench",)]:
        e = ctx.start(args)
        out = e.sync()
        ctx.check(len(out) == 3 and out[:2] == ["", BANNER],
                  f"args {args}: start-up lines {out!r}")
        notice = out[-1].lower() if out else ""
        ctx.check("free software" in notice and "gpl" in notice and "warranty" in notice,
                  f"args {args}: rights notice {out[-1:]!r}")
        ctx.check(e.finish() == [], f"args {args}: output after quit")


@test
def uci_lists_identity_and_options(ctx):
    e = fresh(ctx)
    expected = ID_LINES + ctx.option_lines() + ["uciok"]
    ctx.check(e.command("uci") == expected, "uci listing")
    ctx.check(e.command("uci extra words") == expected, "uci with extra words")


@test
def setoption_forms(ctx):
    hash_line = "option name Hash type spin default {} min 1 max " + str(ctx.hash_max)
    verbose_line = "option name Verbose type check default {}"
    cases = [  # commands, Hash value then shown, Verbose value then shown
        (["setoption name Hash value 64"], "64", "true"),
        # Names are compared without regard to case, names and values without the blanks at
        # their ends.
        (["setoption name hash value 64"], "64", "true"),
        (["setoption name Hash  value 64"], "64", "true"),
        (["setoption name  HASH  value  48  "], "48", "true"),
        (["setoption name Verbose value false", "setoption name verbose value true "], "32",
         "true"),
        (["setoption name Verbose value false", "setoption name Verbose value TRUE"], "32",
         "false"),
        (["setoption name Ha sh value 64"], "32", "true"),
        (["setoption name Hash value 64 MB"], "64", "true"),
        (["setoption value 64 name Hash"], "32", "true"),
        (["setoption name Hash"], "32", "true"),
        (["setoption Hash value 64"], "32", "true"),
        (["setoption name Hash value 64", "setoption name Hash value 16"], "16", "true"),
        (["setoption name Verbose value false"], "32", "false"),
        (["setoption name Verbose value no way"], "32", "false"),
        (["setoption name Verbose value yes"], "32", "true"),
        (["setoption name Nothing value 1"], "32", "true"),
        # A spin keeps the number it means, within its range, and a check "true" or "false":
        # the listing stays one that a controller can read back.
        (["setoption name Hash value 0"], "1", "true"),
        (["setoption name Hash value -5"], "1", "true"),
        (["setoption name Hash value abc"], "1", "true"),
        (["setoption name Hash value +48"], "48", "true"),
    ]
    for commands, hash_value, verbose_value in cases:
        e = fresh(ctx)
        out = e.command(*commands)
        ctx.check(out == [], f"{commands}: setoption printed {out}")
        listing = e.command("uci")
        shown = [hash_line.format(hash_value), verbose_line.format(verbose_value)]
        got = [option_line(listing, "Hash"), option_line(listing, "Verbose")]
        ctx.check(got == shown, f"{commands}: uci shows {got}")
        # Whatever text the option holds, the next search reads it and runs.
        e.command("position startpos")
        best, _, _ = e.go("depth 1")
        check_legal(ctx, e, "position startpos", best, f"{commands}: go depth 1")


@test
def verbose_values(ctx):
    e = fresh(ctx)
    e.command("position startpos")
    # Each value flips the flag, so a value that is read wrongly shows.
    for value, on in [("false", False), ("yes", True), ("no", False), ("1", True),
                      ("TRUE", False), ("true", True), ("Yes", False), ("1", True), ("0", False),
                      ("true", True), ("", False)]:
        ctx.check(e.command(f"setoption name Verbose value {value}") == [],
                  f"Verbose {value!r}: setoption printed something")
        best, lines, _ = e.go("depth 5")
        scores = info_scores(lines)
        depth_lines = [l for l in lines if l.startswith("info depth")]
        longest_pv = max((len(s["pv"]) for s in scores), default=0)
        ctx.check(len(scores) == 5, f"Verbose {value!r}: {len(scores)} info score lines")
        if on:
            ctx.check(depth_lines == [f"info depth {d}" for d in range(1, 6)],
                      f"Verbose {value!r}: info depth lines {depth_lines}")
            ctx.check(longest_pv > 1, f"Verbose {value!r}: no principal variation is longer "
                                      f"than one move")
        else:
            ctx.check(not depth_lines and longest_pv <= 1
                      and not any("currmove" in l for l in lines),
                      f"Verbose {value!r}: quiet search printed {lines}")
        check_legal(ctx, e, "position startpos", best, f"Verbose {value!r}")
        e.command("position startpos")


@test
def isready_and_unknown_commands(ctx):
    e = fresh(ctx)
    cases = [  # line, what it prints
        ("isready", ["readyok"]),
        ("isready extra words", ["readyok"]),
        ("   isready", ["readyok"]),
        ("Uci", [unknown("Uci")]),
        ("GO", [unknown("GO")]),
        ("Isready", [unknown("Isready")]),
        # The "\r"s before the newline are part of the line end; a tab and a zero byte are
        # blanks between words. An unknown word is quoted with its control bytes escaped.
        ("isready\r", ["readyok"]),
        ("isready \r", ["readyok"]),
        ("isready\r\r", ["readyok"]),
        ("\tisready", ["readyok"]),
        ("\0isready", ["readyok"]),
        ("isready\0now", ["readyok"]),
        ("\x1b[2Jisready", ['loop_step(): unknown command "\\x1b[2Jisready"']),
        (b"\xef\xbb\xbfuci", ['loop_step(): unknown command "\\xef\\xbb\\xbfuci"']),
        ("go\twtime 1000", ["parse_go(): no position has been loaded", "bestmove 0000"]),
        ("is\rready", [unknown("is\rready")]),
        ("bench", [unknown("bench")]),
        ("ucinewgame", []),
        ("ucinewgame extra words", []),
        ("stop", []),
        ("stop now", []),
    ]
    for line, expected in cases:
        out = e.command(line)
        ctx.check(out == expected, f"{line!r}: printed {out}, expected {expected}")
    ctx.check(e.finish() == [], "output after quit")


@test
def end_of_program(ctx):
    cases = [  # bytes written before the input is closed, lines printed after the banner
        (b"isready\n\nisready\n", ["readyok"]),
        (b"isready\n   \nisready\n", ["readyok"]),
        (b"isready\nquit now\nisready\n", ["readyok"]),
        (b"isready\nquit\nisready\n", ["readyok"]),
        (b"isready\n", ["readyok"]),
        (b"isready\nisready", ["readyok", "readyok"]),
        (b"", []),
        (b"\n", []),
        # The empty line ends the program before the search.
        (b"position startpos\nperft 1\n\ngo depth 1\n",
         START_MOVES + ["time(ms) = N", "perft(1) = 20"]),
    ]
    for data, expected in cases:
        e = ctx.start()
        e.send_raw(data)
        e.close_input()
        out = e.rest()
        status = e.wait_exit()
        after_banner = out[3:] if out[:2] == ["", BANNER] else out
        after_banner = [re.sub(r"^time\(ms\) = \d+$", "time(ms) = N", l) for l in after_banner]
        ctx.check(after_banner == expected and status == 0,
                  f"{data!r}: printed {after_banner}, status {status}")


# -- position -------------------------------------------------------------------------------

@test
def position_forms(ctx):
    e = fresh(ctx)
    promo = "8/4P3/8/8/8/8/k7/4K3 w - - 0 1"
    cases = [  # command, FEN written back afterwards
        ("position startpos", START),
        ("position", START),
        ("ucinewgame", KIWI),
        ("position fen", START),
        ("position startpos moves", START),
        ("position startpos moves ", START),
        ("position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
         "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -"),
        ("position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", START),
        ("position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1 extra words", "4k3/8/8/8/8/8/8/4K3 w - -"),
        ("position fen 4k3/8/8/8/8/8/8/4K3 w - - 50 80", "4k3/8/8/8/8/8/8/4K3 w - -"),
        ("position startpos moves e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3"),
        ("position startpos moves e2e4  e7e5",
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6"),
        ("position startpos moves e2e4 e7e5 ",
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6"),
        ("position startpos moves g1f3 g8f6",
         "rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq -"),
        (f"position fen {promo} moves e7e8q", "4Q3/8/8/8/8/8/k7/4K3 b - -"),
        (f"position fen {promo} moves e7e8n", "4N3/8/8/8/8/8/k7/4K3 b - -"),
        (f"position fen {promo} moves e7e8q a2b3 e8e4",
         "8/8/8/8/4Q3/1k6/8/4K3 b - -"),
        ("position startpos moves e2e4 a7a6 e4e5 d7d5 e5d6",
         "rnbqkbnr/1pp1pppp/p2P4/8/8/8/PPPP1PPP/RNBQKBNR b KQkq -"),
        ("position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8c8",
         "2kr3r/8/8/8/8/8/8/R4RK1 w - -"),
        ("position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves a1a8 e8e7",
         "R6r/4k3/8/8/8/8/8/4K2R w K -"),
        (f"position fen {KIWI} moves e1g1", KIWI.replace("R3K2R w KQkq", "R4RK1 b kq")),
        # Rights whose king or rook is not at home, and an en passant square that no double
        # push can have made, are dropped; the position still loads.
        ("position fen r3k2r/8/8/8/8/8/8/R3K1R1 w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R3K1R1 w Qkq -"),
        ("position fen r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R4K1R w kq -"),
        ("position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq d3 0 1",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"),
        ("position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3"),
        ("position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e3 0 1",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -"),
    ]
    for command, fen in cases:
        # Another position first, so that a command that loads nothing shows.
        e.command(f"position fen {KIWI}")
        out = e.command(command)
        ctx.check(out == [], f"{command!r}: printed {out}")
        got = fen_of(e)
        ctx.check(got == fen, f"{command!r}: position {got!r}, expected {fen!r}")


@test
def position_refuses_bad_moves(ctx):
    e = fresh(ctx)
    promo = "position fen 8/4P3/8/8/8/8/k7/4K3 w - - 0 1"
    after_e4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3"
    after_e4e5 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6"
    cases = [  # command, the move text named by the message, position left behind
        ("position startpos moves e2e5", "e2e5", START),
        ("position startpos moves e7e5", "e7e5", START),
        ("position startpos moves e2e4 e7e5 e1e3 g8f6", "e1e3", after_e4e5),
        ("position startpos moves e2e4 i7i5 g1f3", "i7i5", after_e4),
        ("position startpos moves e2e4 e7e5 g1f3 b8c6 e2", "e2",
         "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -"),
        ("position startpos moves e2e4 e7e5x", "e7e5x", after_e4),
        ("position startpos moves e2e4 E7E5", "E7E5", after_e4),
        ("position startpos moves e2e4 e7e8q", "e7e8q", after_e4),
        ("position startpos moves e2e4 e2e4", "e2e4", after_e4),
        ("position startpos moves e2e4 e7e5 e4e5", "e4e5", after_e4e5),
        ("position startpos moves e2e4 e7e5 e1g1", "e1g1", after_e4e5),
        ("position startpos moves e2e4 e7e5 e1e2 e8e7 e2e1 e7e8 e1g1", "e1g1",
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w - -"),
        ("position startpos moves e2e4 a7a6 e4e5 d7d5 g1f3 b8c6 e5d6", "e5d6",
         "r1bqkbnr/1pp1pppp/p1n5/3pP3/8/5N2/PPPP1PPP/RNBQKB1R w KQkq -"),
        ("position startpos moves e2e4 e7e5 a1a1", "a1a1", after_e4e5),
        ("position startpos moves e2e4 e7e5 0000", "0000", after_e4e5),
        (f"{promo} moves e7e8", "e7e8", "8/4P3/8/8/8/8/k7/4K3 w - -"),
        (f"{promo} moves e7e8Q", "e7e8Q", "8/4P3/8/8/8/8/k7/4K3 w - -"),
        (f"{promo} moves e7e8k", "e7e8k", "8/4P3/8/8/8/8/k7/4K3 w - -"),
        (f"{promo} moves e7e8p", "e7e8p", "8/4P3/8/8/8/8/k7/4K3 w - -"),
        (f"{promo} moves e7e8qq", "e7e8qq", "8/4P3/8/8/8/8/k7/4K3 w - -"),
        (f"{promo} moves a2b3 e1e2", "a2b3", "8/4P3/8/8/8/8/k7/4K3 w - -"),
        (f"{promo} moves e1e2 a2b3 e2e1 e2e3", "e2e3", "8/4P3/8/8/8/1k6/8/4K3 b - -"),
        ("position startpos moves e2e4 " + "z" * 40, "z" * 40, after_e4),
    ]
    for command, bad, fen in cases:
        e.command(f"position fen {KIWI}")
        out = e.command(command)
        quoted = None
        if len(out) == 1:
            m = re.fullmatch(r'position\(\): illegal move "(.*)"', out[0], re.S)
            quoted = m.group(1) if m else None
        # A very long text may be cut short in the message, but it must still be recognisable.
        named = quoted == bad or (quoted and len(bad) > 8 and len(quoted) >= 8
                                  and bad.startswith(quoted))
        ctx.check(named, f"{command!r}: printed {out}, expected one message naming {bad!r}")
        got = fen_of(e)
        ctx.check(got == fen, f"{command!r}: position {got!r}, expected {fen!r}")


@test
def position_refuses_bad_fen(ctx):
    e = fresh(ctx)
    bad_fens = [
        "rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbn/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "rnbqkbnr/pppppppp/333/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq -",
        "rnbqkbnr/ppppxppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR W KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w qK -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkx -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e9",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq i6",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
        "",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQQBNR w kq -",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBKKBNR w kq -",
        "rnbqkbnr/pppppppp/8/8/8/P7/PPPPPPPP/RNBQKBNR w KQkq -",
        "rnbqkbnr/pppppppp/8/8/8/N7/PPPPPPPP/RNBQKBNR w KQkq -",
        "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",
        "4k3/8/8/8/8/8/8/p3K3 w - - 0 1",
        "4k3/8/8/8/8/8/4R3/4K3 w - - 0 1",
        "4k3/8/8/8/8/8/8/3Kk3 w - - 0 1",
    ]
    for bad in bad_fens:
        e.command(f"position fen {KIWI}")
        out = e.command(f"position fen {bad} moves a1b1")
        ctx.check(len(out) == 1 and out[0].startswith("load_fen(): ") and len(out[0]) > 12,
                  f"FEN {bad!r}: printed {out}, expected one load_fen() message")
        got = fen_of(e)
        ctx.check(got == KIWI, f"FEN {bad!r}: the previous position became {got!r}")


# -- perft ----------------------------------------------------------------------------------

def perft_output(ctx, lines, depth, what):
    """Splits a perft report into (divide lines, total); checks the two closing lines."""
    ok = len(lines) >= 2 and re.fullmatch(r"time\(ms\) = \d+", lines[-2]) and \
        re.fullmatch(rf"perft\({depth}\) = \d+", lines[-1])
    ctx.check(ok, f"{what}: report ends {lines[-2:]}")
    if not ok:
        return lines, None
    return lines[:-2], int(lines[-1].split(" = ")[1])


@test
def perft_start_position(ctx):
    e = fresh(ctx)
    e.command("position startpos")
    for command, depth in [("perft 1", 1), ("perft 0", 0), ("perft abc", 0), ("perft 1 extra", 1)]:
        moves, total = perft_output(ctx, e.command(command), depth, command)
        ctx.check(moves == START_MOVES and total == 20, f"{command}: {moves} total {total}")
    moves, total = perft_output(ctx, e.command("perft 2"), 2, "perft 2")
    ctx.check(moves == [m + "\t20" for m in START_MOVES] and total == 400,
              f"perft 2: {moves} total {total}")
    moves, total = perft_output(ctx, e.command("perft 3"), 3, "perft 3")
    counts = [int(line.split("\t")[1]) for line in moves]
    ctx.check(total == 8902 and sum(counts) == total and
              [line.split("\t")[0] for line in moves] == START_MOVES,
              f"perft 3: {moves} total {total}")
    ctx.check(fen_of(e) == START, "perft changed the position")


@test
def perft_hears_the_end_but_not_stop(ctx):
    # "stop" is no reason to cut a count short: the total it prints must be the whole one.
    e = fresh(ctx)
    e.command("position startpos")
    # An "isready" during the count is answered during it.
    e.send("perft 5", "stop", "isready")
    found, before = e.expect(r"perft\(5\) = (\d+)", timeout=e.timeout * 4)
    ctx.check(found.group(1) == "4865609" and "readyok" in before,
              f"perft 5 with stop and isready: {found.group(0)}, readyok {'readyok' in before}")
    # "quit" ends the program during a count that would take years, without a total.
    for end in ["quit", ""]:
        e = fresh(ctx)
        e.command("position startpos")
        e.send("perft 99")
        time.sleep(0.3)
        e.send(end)
        try:
            status = e.wait_exit(timeout=e.timeout)
        except Failure:
            status = None
        out = e.rest() if status is not None else []
        ctx.check(status == 0 and not any(l.startswith("perft(") for l in out),
                  f"perft 99 then {end!r}: exit status {status}, {out[-2:]}")
        if status is None:
            e.kill()


@test
def perft_divide_order_and_texts(ctx):
    e = fresh(ctx)
    # Castling, a rook whose last step checks, king steps, en passant and promotions by push
    # and by capture, each in the order the generators emit them.
    fen = "r3k3/1P6/8/3pP3/8/8/8/4K2R w Kq d6 0 1"
    expected = ["OO", "Rh1f1", "Rh1g1", "Rh1h2", "Rh1h3", "Rh1h4", "Rh1h5", "Rh1h6", "Rh1h7",
                "Rh1h8+", "Ke1d1", "Ke1f1", "Ke1d2", "Ke1e2", "Ke1f2", "e5xd6/ep", "e5e6",
                "b7xa8=Q+", "b7xa8=N", "b7xa8=R+", "b7xa8=B", "b7b8=Q+", "b7b8=N", "b7b8=R+",
                "b7b8=B"]
    e.command(f"position fen {fen}")
    moves, total = perft_output(ctx, e.command("perft 1"), 1, "perft 1")
    ctx.check(moves == expected and total == len(expected), f"perft 1: {moves}")
    lines, total = perft_output(ctx, e.command("perft 2"), 2, "perft 2")
    pairs = [line.split("\t") for line in lines]
    ctx.check([p[0] for p in pairs] == expected and total == sum(int(p[1]) for p in pairs),
              f"perft 2: {lines} total {total}")
    counts = dict((p[0], int(p[1])) for p in pairs if len(p) == 2)
    # Counted by hand: the check by Rh8 leaves three king steps; after the en passant capture
    # Black has four king steps (e7 is covered by the pawn) and ten rook moves.
    ctx.check(counts.get("Rh1h8+") == 3 and counts.get("e5xd6/ep") == 14,
              f"perft 2 counts {counts}")
    ctx.check(fen_of(e) == "r3k3/1P6/8/3pP3/8/8/8/4K2R w Kq d6", "perft changed the position")

    # Black's castling both ways and its promotion letters are upper case too.
    e.command("position fen r3k2r/8/8/8/8/8/6p1/4K2R b kq - 0 1")
    moves, _ = perft_output(ctx, e.command("perft 1"), 1, "perft 1, Black")
    ctx.check(moves[:2] == ["OO", "OOO"] and moves[-8:] == ["g2g1=Q+", "g2g1=N", "g2g1=R+",
              "g2g1=B", "g2xh1=Q+", "g2xh1=N", "g2xh1=R+", "g2xh1=B"], f"perft 1, Black: {moves}")

    # Known totals of well-tried positions.
    for fen, depth, nodes in [(KIWI, 3, 97862),
                              ("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 4, 43238)]:
        e.command(f"position fen {fen}")
        lines, total = perft_output(ctx, e.command(f"perft {depth}"), depth, fen)
        ctx.check(total == nodes and sum(int(l.split("\t")[1]) for l in lines) == nodes,
                  f"{fen} perft {depth}: total {total}, expected {nodes}")


@test
def perft_refusals(ctx):
    e = fresh(ctx)
    for command in ["perft 1", "perft", "perft -1"]:
        out = e.command(command)
        ctx.check(out == ["perft(): no position has been loaded"], f"{command} first: {out}")
    e.command("position fen 8/8/8/8/8/8/8/8 w - -")  # refused: still nothing loaded
    out = e.command("perft 1")
    ctx.check(out == ["perft(): no position has been loaded"], f"perft after a refused FEN: {out}")

    e.command("position startpos")
    for command, expected in [("perft", ["perft(): missing depth"]),
                              ("perft ", ["perft(): missing depth"]),
                              ("perft   ", ["perft(): missing depth"]),
                              ("perft -1", ["perft(): negative depth -1"]),
                              ("perft -20", ["perft(): negative depth -20"]),
                              ("perft 5000", ["perft(): depth 5000 is too large"]),
                              ("perft 99999999999999999999",
                               None)]:
        out = e.command(command)
        if expected is None:
            ctx.check(len(out) == 1 and out[0].startswith("perft(): depth ") and
                      out[0].endswith(" is too large"), f"{command}: {out}")
        else:
            ctx.check(out == expected, f"{command}: {out}")

    for fen, depth in [(STALEMATED, 3), (CHECKMATED, 1), (CHECKMATED, 4)]:
        e.command(f"position fen {fen}")
        moves, total = perft_output(ctx, e.command(f"perft {depth}"), depth, fen)
        ctx.check(moves == [] and total == 0, f"{fen} perft {depth}: {moves} total {total}")


# -- eval -----------------------------------------------------------------------------------

START_BOARD = [" r n b q k b n r", " p p p p p p p p"] + [" . . . . . . . ."] * 4 + \
              [" P P P P P P P P", " R N B Q K B N R", ""]
TERMS = ["material", "mobility", "pieces", "pawns", "loose", "safety", "total"]


@test
def eval_breakdown(ctx):
    e = fresh(ctx)
    ctx.check(e.command("eval") == ["eval(): no position has been loaded"], "eval before position")
    terms = ["material = W(4130, 4320) B(4130, 4320)", "mobility = W(-71, -94) B(-71, -94)",
             "pieces = W(0, 0) B(0, 0)", "pawns = W(40, 0) B(40, 0)", "loose = W(0, 0) B(0, 0)",
             "safety = W(0, 0) B(0, 0)"]
    white = START_BOARD + [f"fen: {START}"] + terms + \
        ["total = W(4108, 4230) B(4099, 4226)", "=> eval: 8"]
    black = START_BOARD + [f"fen: {START.replace(' w ', ' b ')}"] + terms + \
        ["total = W(4099, 4226) B(4108, 4230)", "=> eval: 8"]
    for command, expected in [("eval", white), ("eval extra words", white)]:
        e.command("position startpos")
        out = e.command(command)
        ctx.check(out == expected, f"{command}, White to move: {out}")
    e.command("position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1")
    out = e.command("eval")
    ctx.check(out == black, f"eval, Black to move: {out}")

    # The empty en passant square is drawn as '*'.
    e.command("position startpos moves e2e4")
    board = e.command("eval")[:9]
    ctx.check(board[5] == " . . . . * . . ." and board[4] == " . . . . P . . .",
              f"board after e2e4: {board}")

    # In check the terms are printed all the same.
    for fen in ["4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", "4k3/8/8/8/8/5n2/8/4K3 w - - 0 1",
                "r3k2r/8/8/8/8/8/8/R3K1q1 w Qkq - 0 1"]:
        e.command(f"position fen {fen}")
        out = e.command("eval")
        shape = len(out) == 18 and out[8] == "" and out[9] == "fen: " + " ".join(fen.split()[:4]) \
            and all(re.fullmatch(rf"{t} = W\(-?\d+, -?\d+\) B\(-?\d+, -?\d+\)", l)
                    for t, l in zip(TERMS, out[10:17])) \
            and re.fullmatch(r"=> eval: -?\d+", out[17])
        ctx.check(shape, f"eval in check, {fen}: {out}")
        ctx.check(e.sync() == [], f"eval in check, {fen}: engine not ready afterwards")


# -- go: parse errors, limits, time ---------------------------------------------------------

@test
def go_parse_errors(ctx):
    e = fresh(ctx)
    e.command("position startpos")
    for word in ["wtime", "btime", "winc", "binc", "movetime", "nodes", "depth", "movestogo",
                 "mate"]:
        for line in [f"go {word}", f"go depth 3 {word}", f"go {word}   "]:
            out = e.command(line)
            ctx.check(out == [f'parse_go(): missing argument for "{word}"'],
                      f"{line!r}: printed {out}, expected only the missing-argument message")
    cases = [  # arguments, messages before the search
        ("depth 2 Depth 3", ['parse_go(): unknown parameter "Depth"',
                             'parse_go(): unknown parameter "3"']),
    ]
    for args, messages in cases:
        best, lines, seconds = e.go(args, timeout=e.timeout)
        ctx.check(lines[:len(messages)] == messages and
                  all(l.startswith("info ") for l in lines[len(messages):]),
                  f"go {args}: printed {lines[:4]}, expected {messages} then info lines")
        ctx.check(info_scores(lines) != [], f"go {args}: no info score line")
        check_legal(ctx, e, "position startpos", best, f"go {args}")
        e.command("position startpos")


@test
def go_without_position(ctx):
    e = fresh(ctx)
    for args in ["depth 1", "", "infinite", "wtime 1000 btime 1000"]:
        out = e.command(f"go {args}".rstrip())
        ctx.check(out == ["parse_go(): no position has been loaded", "bestmove 0000"],
                  f"go {args!r} before any position: {out}")
    e.command("position fen nonsense")
    out = e.command("go depth 1")
    ctx.check(out == ["parse_go(): no position has been loaded", "bestmove 0000"],
              f"go after a refused FEN: {out}")


@test
def go_depth_reports_each_iteration(ctx):
    e = fresh(ctx)
    for position, args, iterations in [("position startpos", "depth 3", 3),
                                       ("position startpos", "depth 1", 1),
                                       ("position startpos", "depth -3", 1),
                                       (f"position fen {KIWI}", "depth 4", 4),
                                       ("position startpos moves e2e4 c7c5", "depth 5", 5)]:
        # A "stop" outside a search has no effect on the next one.
        e.command(position, "stop")
        best, lines, _ = e.go(args)
        scores = info_scores(lines)
        ctx.check([s["depth"] for s in scores] == list(range(1, iterations + 1)),
                  f"{position} go {args}: depths {[s['depth'] for s in scores]}")
        depth_lines = [l for l in lines if l.startswith("info depth")]
        ctx.check(depth_lines == [f"info depth {d}" for d in range(1, iterations + 1)],
                  f"{position} go {args}: {depth_lines}")
        ctx.check(all(l.startswith("info ") for l in lines), f"go {args}: other lines {lines}")
        ctx.check(all(a["nodes"] <= b["nodes"] for a, b in zip(scores, scores[1:])),
                  f"go {args}: node counts go down")
        check_legal(ctx, e, position, best, f"{position} go {args}")
        # The principal variation read back from the table is a legal line of play.
        for s in scores:
            if s["pv"]:
                out = refusals(e, position, s["pv"])
                ctx.check(out == [], f"{position}: pv {s['pv']} refused: {out}")
        if scores and scores[-1]["pv"]:
            ctx.check(scores[-1]["pv"][0] == best,
                      f"{position} go {args}: bestmove {best} is not the pv's first move")


@suite.test(one_thread=True)
def go_nodes_limit(ctx):
    # The limit is tested every 512 nodes: the stop comes at the first multiple of 512 that is
    # not below it. A re-search may count a node or two after the flag is set.
    for limit, stop in [(1, 512), (512, 512), (1000, 1024), (1025, 1536), (2048, 2048)]:
        # A fresh engine each time: the table keeps what an earlier search found.
        e = fresh(ctx)
        e.command(f"position fen {CROWDED}")
        best, lines, _ = e.go(f"nodes {limit}")
        scores = info_scores(lines)
        last = scores[-1] if scores else {"depth": None, "nodes": None}
        ctx.check(len(scores) == 1 and last["depth"] == 1 and stop <= last["nodes"] <= stop + 2,
                  f"go nodes {limit}: info lines {[s['line'] for s in scores]}, expected depth 1 "
                  f"with {stop} nodes")
        check_legal(ctx, e, f"position fen {CROWDED}", best, f"go nodes {limit}")
    e = fresh(ctx)
    e.command("position startpos")
    best, lines, _ = e.go("nodes 1000")
    scores = info_scores(lines)
    ctx.check(scores and all(s["nodes"] <= 1026 for s in scores),
              f"go nodes 1000 from the start: {[s['line'] for s in scores]}")
    check_legal(ctx, e, "position startpos", best, "go nodes 1000 from the start")


@suite.test(one_thread=True)
def go_clock_and_movetime(ctx):
    e = fresh(ctx)
    slow = 2.0 if ctx.checking else 1.0
    black = "position startpos moves e2e4"
    cases = [  # position, arguments, shortest and longest answer in seconds
        ("position startpos", "wtime 1000 btime 5000", 0.0, 2.0 * slow),   # 25 ms
        (black, "wtime 1000 btime 5000", 0.12, 2.0 * slow),               # 125 ms
        ("position startpos", "wtime 30", 0.0, 1.0 * slow),               # exactly 0: spent
        ("position startpos", "wtime 20", 0.0, 1.0 * slow),               # negative: spent
        ("position startpos", "wtime 1000 winc 200", 0.2, 2.0 * slow),    # 225 ms
        ("position startpos", "movetime 200", 0.19, 2.0 * slow),
        ("position startpos", "btime 100 movetime 150", 0.145, 2.0 * slow),
        (black, "wtime 100 movetime 150", 0.145, 2.0 * slow),
    ]
    for position, args, shortest, longest in cases:
        e.command(position)
        best, lines, seconds = e.go(args, timeout=10 * slow)
        ctx.check(shortest <= seconds <= longest,
                  f"{position} go {args}: answered after {seconds:.3f} s, expected "
                  f"{shortest} to {longest} s")
        check_legal(ctx, e, position, best, f"{position} go {args}")
        if args in ("wtime 30", "wtime 20"):
            # A spent budget stops the search at the first check, after 512 nodes.
            scores = info_scores(lines)
            ctx.check(scores and scores[-1]["nodes"] <= 514,
                      f"go {args}: searched on to {[s['line'] for s in scores][-1:]}")


# -- commands during a search ---------------------------------------------------------------

@test
def unlimited_searches_wait_for_stop(ctx):
    e = fresh(ctx)
    black = "position startpos moves e2e4"
    cases = [  # position, go line, messages before the search
        ("position startpos", "go infinite", []),
        ("position startpos", "go", []),
        ("position startpos", "go movetime 0", []),
        ("position startpos", "go depth 0", []),
        ("position startpos", "go depth 500", []),
        # A pondering search waits for "ponderhit" or "stop", whatever its clock.
        (black, "go ponder wtime 1000", []),
        (black, "go wtime 0 winc 0 movetime 0", []),
    ]
    for position, line, messages in cases:
        e.command(position)
        e.send(line)
        before = wait_search_running(e)
        ctx.check(before[:len(messages)] == messages and
                  all(l.startswith("info ") for l in before[len(messages):]),
                  f"{line}: printed {before[:4]} before searching")
        e.send("isready")
        _, before = e.expect("readyok")
        ctx.check(not any(l.startswith("bestmove") for l in before),
                  f"{line}: the search ended before isready was answered")
        e.send("stop")
        found, _ = e.expect(BESTMOVE)
        check_legal(ctx, e, position, found.group(1), f"{line} then stop")


@test
def verbose_changes_during_a_search(ctx):
    e = fresh(ctx)
    e.command("position startpos")
    e.send("go infinite")
    wait_search_running(e, min_time=20)
    # Every report printed after the fence that follows the change is a quiet one.
    e.command("setoption name Verbose value false")
    found, before = e.expect(lambda line: info_scores([line]))
    ctx.check(not any(l.startswith("info depth") for l in before) and
              len(found[0]["pv"]) <= 1, f"after Verbose false: {before + [found[0]['line']]}")
    e.send("stop")
    best, before = e.expect(BESTMOVE)
    ctx.check(not any(l.startswith("info depth") for l in before), f"info depth lines {before}")
    check_legal(ctx, e, "position startpos", best.group(1), "Verbose false during a search")


@test
def two_lines_in_one_write(ctx):
    e = fresh(ctx)
    e.command("position startpos")
    e.send("go infinite")
    wait_search_running(e, min_time=50)
    e.send_raw(b"isready\nstop\n")
    _, before = e.expect("readyok")
    ctx.check(not any(l.startswith("bestmove") for l in before), "bestmove before readyok")
    found, _ = e.expect(BESTMOVE)
    ctx.check(e.fence() == [], "output after the bestmove")
    check_legal(ctx, e, "position startpos", found.group(1), "isready and stop together")


@test
def search_ends_with_the_program(ctx):
    for how in ["quit", "quit now", "", "   ", "end of input"]:
        e = fresh(ctx)
        e.command(f"position fen {KIWI}")
        e.send("go infinite")
        wait_search_running(e, min_time=20)
        if how == "end of input":
            e.close_input()
        else:
            e.send(how)
        rest = e.rest()
        status = e.wait_exit()
        # Nothing can stop an unlimited search after the end of input: it answers at once.
        # "quit" and an empty line end the program without a move.
        answered = [l for l in rest if l.startswith("bestmove")]
        ctx.check(status == 0 and len(answered) == (how == "end of input"),
                  f"{how!r} during a search: status {status}, then {rest[-3:]}")


@test
def commands_wait_for_the_search(ctx):
    e = fresh(ctx)
    fen = "r1bqkbnr/pp1ppppp/2n5/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -"
    last = "8/8/8/8/8/8/8/k6K w - - 0 1 moves h1g1"
    e.command(f"position fen {fen}")
    e.send("go infinite")
    wait_search_running(e, min_time=20)
    # Only what cannot touch the search answers now; the rest waits for its bestmove.
    # A setoption or ucinewgame behind waiting commands waits too, so that it acts in its turn.
    out = e.command("position startpos", "go depth 1", "perft 1", "eval", "eval extra",
                    "setoption name Hash value 64", "ucinewgame", "uci", "isready",
                    f"position fen {last}")
    out = [l for l in out if not l.startswith("info ")]
    expected = ID_LINES + ctx.option_lines() + ["uciok", "readyok"]
    ctx.check(out == expected, f"during the search: {out}")
    e.send("stop")
    found, _ = e.expect(BESTMOVE)
    check_legal_later = found.group(1)
    after = e.fence()
    # In the order they came: the search of the start position, its perft, two evaluations of
    # it, and the last position, which prints nothing.
    second = [i for i, l in enumerate(after) if l.startswith("bestmove ")]
    ctx.check(len(second) == 1 and info_scores(after[:second[0]]) and
              info_scores(after[:second[0]])[-1]["depth"] == 1,
              f"the waiting go depth 1: {after[:4]}")
    rest = after[second[0] + 1:] if second else []
    perft_lines = START_MOVES + ["time(ms) = N", "perft(1) = 20"]
    rest = [re.sub(r"^time\(ms\) = \d+$", "time(ms) = N", l) for l in rest]
    ctx.check(rest[:len(perft_lines)] == perft_lines, f"the waiting perft 1: {rest[:3]}")
    evals = [l for l in rest if l.startswith("fen: ")]
    ctx.check(evals == ["fen: " + START] * 2, f"the waiting evals: {evals}")
    ctx.check(fen_of(e) == "8/8/8/8/8/8/8/k5K1 b - -", "the last waiting position")
    ctx.check(option_line(e.command("uci"), "Hash") ==
              f"option name Hash type spin default 64 min 1 max {ctx.hash_max}",
              "the waiting setoption did not run")
    check_legal(ctx, e, f"position fen {fen}", check_legal_later, "search with waiting commands")


@test
def a_script_runs_to_its_end(ctx):
    # Each line as a file would give it: everything after the first "go" waits for it, and the
    # end of input ends the program once all of it has run.
    script = (b"position startpos\ngo depth 7\nposition startpos moves e2e4\ngo depth 5\neval\n"
              b"perft 2\n")
    e = ctx.start()
    e.send_raw(script)
    e.close_input()
    out = e.rest(timeout=e.timeout * 4)
    status = e.wait_exit()
    best = [i for i, l in enumerate(out) if l.startswith("bestmove ")]
    ctx.check(status == 0 and len(best) == 2, f"two bestmoves expected: {out[-5:]}, {status}")
    if len(best) == 2:
        depths = [s["depth"] for s in info_scores(out[:best[0]])]
        ctx.check(depths[-1:] == [7], f"the first search ended at depth {depths[-1:]}")
        depths = [s["depth"] for s in info_scores(out[best[0]:best[1]])]
        ctx.check(depths[-1:] == [5], f"the second search ended at depth {depths[-1:]}")
        tail = out[best[1] + 1:]
        ctx.check("fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3" in tail and
                  tail[-1:] == ["perft(2) = 600"], f"eval and perft after the searches: {tail}")


@test
def end_of_input_during_a_search(ctx):
    slow = 3 if ctx.checking else 1
    cases = [  # the go line, with a limit: it runs to its end; without one it ends at once
        ("go depth 6", True),
        ("go nodes 30000", True),
        ("go movetime 300", True),
        ("go wtime 4000 btime 4000", True),
        ("go infinite", False),
        ("go", False),
        ("go depth 0", False),
        ("go movetime 0", False),
    ]
    for line, limited in cases:
        e = ctx.start()
        start = time.monotonic()
        e.send_raw(f"position startpos\n{line}\n".encode())
        e.close_input()
        out = e.rest(timeout=e.timeout * 2)
        seconds = time.monotonic() - start
        status = e.wait_exit()
        scores = info_scores(out)
        ctx.check(status == 0 and out and out[-1].startswith("bestmove ") and
                  out[-1] != "bestmove 0000", f"{line} then the end of input: {out[-2:]}")
        if line == "go depth 6":
            ctx.check(scores and scores[-1]["depth"] == 6, f"{line}: {scores[-1:]}")
        elif line == "go nodes 30000" and ctx.suite.threads == 1:
            # (On several threads the helpers' nodes go on between the main thread's looks.)
            ctx.check(scores and scores[-1]["nodes"] <= 30208, f"{line}: {scores[-1:]}")
        elif line == "go movetime 300":
            ctx.check(seconds >= 0.29, f"{line} answered after {seconds:.3f} s")
        elif not limited:
            ctx.check(seconds < 5 * slow, f"{line} went on for {seconds:.1f} s")
    # "quit" and an empty line still end the program at once, without a bestmove.
    for ending in [b"quit\n", b"\n"]:
        e = ctx.start()
        e.send_raw(b"position startpos\ngo depth 30\n" + ending)
        e.close_input()
        out = e.rest()
        ctx.check(e.wait_exit() == 0 and not any(l.startswith("bestmove") for l in out),
                  f"go depth 30 then {ending!r}: {out[-2:]}")


@test
def a_partial_line_does_not_hold_the_search(ctx):
    e = fresh(ctx)
    slow = 3 if ctx.checking else 1
    e.command("position startpos")
    start = time.monotonic()
    e.send("go movetime 300")
    e.send_raw(b"isre")
    _, before = e.expect(BESTMOVE, timeout=5 * slow)
    seconds = time.monotonic() - start
    ctx.check(seconds < 2 * slow, f"bestmove after {seconds:.2f} s with half a line waiting")
    ctx.check("readyok" not in before, "half a line was run as a command")
    # The rest of the line makes it whole, and it runs as one command.
    e.send_raw(b"ady\n")
    e.expect("readyok")
    ctx.check(e.fence() == [], "output after the completed line")


@test
def waiting_input_cannot_hold_the_clock(ctx):
    slow = 3 if ctx.checking else 1
    for go, longest in [("go movetime 100", 3.0), ("go wtime 4000 btime 4000", 3.0),
                        ("go depth 5", 30.0)]:
        e = fresh(ctx)
        e.command("position startpos")
        done = threading.Event()
        sent = [0]

        def flood():
            chunk = b"isready\n" * 256
            while not done.is_set():
                try:
                    e.send_raw(chunk)
                except Failure:
                    return
                sent[0] += 256
        writer = threading.Thread(target=flood, daemon=True)
        start = time.monotonic()
        e.send(go)
        writer.start()
        try:
            _, before = e.expect(BESTMOVE, timeout=longest * slow + 10)
            seconds = time.monotonic() - start
        finally:
            done.set()
            writer.join(10)
        ctx.check(seconds < longest * slow, f"{go} under a stream of isready: bestmove after "
                  f"{seconds:.2f} s")
        # Every isready is answered, during the search or after it.
        answered = sum(1 for l in before if l == "readyok")
        answered += sum(1 for l in e.fence(timeout=60) if l == "readyok")
        ctx.check(answered == sent[0], f"{go}: {answered} readyok for {sent[0]} isready")


@suite.test(one_thread=True)
def a_clock_at_or_below_zero_is_spent(ctx):
    e = fresh(ctx)
    black = "position startpos moves e2e4"
    cases = [  # position, go arguments
        ("position startpos", "wtime 0 btime 0"),
        ("position startpos", "wtime -5 btime -5"),
        ("position startpos", "winc -1000 wtime 100 btime 100"),
        ("position startpos", "wtime 0 btime 5000 movetime 5000"),
        (black, "wtime 5000 btime -1"),
        (black, "btime 0 binc 0"),
    ]
    for position, args in cases:
        e.command(position)
        best, lines, seconds = e.go(args)
        scores = info_scores(lines)
        ctx.check(scores and scores[-1]["nodes"] <= 514,
                  f"go {args}: searched on to {[s['line'] for s in scores][-1:]}")
        check_legal(ctx, e, position, best, f"go {args}")


@test
def the_table_is_made_before_the_clock_runs(ctx):
    # The first "isready" allocates the table, and a Hash set during a search is applied at the
    # next isready: a resize between a bestmove and the next go would run inside its clock.
    e = ctx.start()
    e.expect(BANNER)
    e.fence()
    # Seen in the resident memory, where /proc tells it of the engine itself. Under Node.js,
    # Node.js holds some 60 MB before the engine has a table: there the engine's growth from its
    # start is what counts, which shows the table just as well.
    rss = not ctx.windows and not ctx.path.endswith("-run") and e.rss_kb() > 0
    base = e.rss_kb() / 1024 if rss and ctx.wasm else 0

    def resident_mb():
        return e.rss_kb() / 1024 - base
    if rss:
        ctx.check(resident_mb() < 24, f"before any command: {resident_mb():.0f} MB resident")
    e.sync()
    if rss:
        ctx.check(resident_mb() >= 32, f"after the first isready: {resident_mb():.0f} MB resident")
    e.command("position startpos")
    e.send("go infinite")
    wait_search_running(e, min_time=20)
    e.command("setoption name Hash value 1024")
    if rss:
        ctx.check(resident_mb() < 200, f"the table grew during the search: {resident_mb():.0f} MB")
    e.send("stop")
    e.expect(BESTMOVE)
    start = time.monotonic()
    e.send("position startpos moves e2e4", "go wtime 1000 btime 1000")
    best, _ = e.expect(BESTMOVE)
    seconds = time.monotonic() - start
    ctx.check(seconds < 1.0, f"a 25 ms budget answered after {seconds:.2f} s")
    check_legal(ctx, e, "position startpos moves e2e4", best.group(1), "the go after the stop")
    e.sync()
    if rss:
        ctx.check(resident_mb() >= 1024, f"after the next isready: {resident_mb():.0f} MB resident")
    ctx.check(option_line(e.command("uci"), "Hash") ==
              f"option name Hash type spin default 1024 min 1 max {ctx.hash_max}",
              "the Hash option")
    for first in ["ucinewgame", "position startpos"]:
        e = ctx.start()
        e.expect(BANNER)
        e.fence()
        base = e.rss_kb() / 1024 if rss and ctx.wasm else 0
        e.command(first)
        if rss:
            ctx.check(resident_mb() >= 32, f"after {first}: {resident_mb():.0f} MB resident")
    # A Hash that waited behind a position for the search's answer waits for the next isready
    # too: it runs right after the bestmove, inside the next move's clock. The listing shows it
    # at once all the same.
    e = ctx.start()
    e.expect(BANNER)
    e.sync()
    base = e.rss_kb() / 1024 if rss and ctx.wasm else 0
    e.command("position startpos")
    e.send("go infinite")
    wait_search_running(e, min_time=20)
    e.send("position startpos moves e2e4", "setoption name Hash value 1024", "stop")
    e.expect(BESTMOVE)
    start = time.monotonic()
    e.send("go wtime 1000 btime 1000")
    e.expect(BESTMOVE)
    seconds = time.monotonic() - start
    ctx.check(seconds < 1.0, f"the go after a waiting Hash answered after {seconds:.2f} s")
    ctx.check(option_line(e.command("uci"), "Hash") ==
              f"option name Hash type spin default 1024 min 1 max {ctx.hash_max}",
              "the waiting Hash is not shown")
    if rss:
        ctx.check(resident_mb() < 200, f"the waiting Hash resized the table at once: "
                                       f"{resident_mb():.0f} MB")
    e.sync()
    if rss:
        ctx.check(resident_mb() >= 1024, f"after the isready: {resident_mb():.0f} MB resident")


@test
def every_variation_names_a_move(ctx):
    e = fresh(ctx)
    mate_in_one = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"
    cases = [  # position, go arguments, the move every line must start with (None: bestmove)
        (f"position fen {mate_in_one}", "depth 3", "a1a8"),
        (f"position fen {CROWDED}", "nodes 600", None),   # the first iteration is cut short
        (f"position fen {CROWDED}", "wtime -5 btime -5", None),
        ("position startpos", "depth 4", None),
    ]
    for verbose in ["true", "false"]:
        e.command(f"setoption name Verbose value {verbose}")
        for position, args, move in cases:
            e.command(position)
            best, lines, _ = e.go(args)
            scores = info_scores(lines)
            ctx.check(scores and all(s["pv"] for s in scores),
                      f"{position} go {args}: {[s['line'] for s in scores if not s['pv']]}")
            ctx.check(scores and scores[-1]["pv"][:1] == [move or best],
                      f"{position} go {args}: last line {scores[-1:]} and bestmove {best}")


# -- what a controller means ----------------------------------------------------------------

MATE_IN_ONE = "6k1/5ppp/8/8/8/8/8/R6K w - - 0 1"
ONE_MOVE = "k7/8/8/8/8/8/7P/r6K w - - 0 1"


def no_bestmove_yet(ctx, e, what):
    """Waits a little, then checks with "isready" that no bestmove came meanwhile."""
    time.sleep(0.3)
    before = e.sync()
    ctx.check(not any(l.startswith("bestmove") for l in before),
              f"{what}: answered without a stop: {before[-3:]}")
    return before


@test
def infinite_searches_answer_only_when_told(ctx):
    e = fresh(ctx)
    cases = [  # position, go line, the deepest iteration reported (None: any)
        (f"position fen {MATE_IN_ONE}", "go infinite", 1),
        (f"position fen {ONE_MOVE}", "go infinite", 1),
        ("position startpos", "go infinite depth 2", 2),
        (f"position fen {MATE_IN_ONE}", "go", 1),
        (f"position fen {ONE_MOVE}", "go depth 0", 1),
        (f"position fen {MATE_IN_ONE}", "go movetime 0", 1),
        (f"position fen {CHECKMATED}", "go infinite", None),
    ]
    for position, line, deepest in cases:
        e.command(position)
        e.send(line)
        # The iterations end where they always did; only the answer waits.
        lines = no_bestmove_yet(ctx, e, f"{position} {line}")
        depths = [s["depth"] for s in info_scores(lines)]
        ctx.check(deepest is None or (depths and depths[-1] == deepest),
                  f"{position} {line}: iterations {depths}")
        # What waits during a search still waits, and the rest is answered.
        out = e.command("position startpos", "eval", "uci")
        ctx.check(out[-1:] == ["uciok"] and not any(l.startswith("fen:") for l in out),
                  f"{position} {line}: commands during the held answer printed {out[-3:]}")
        start = time.monotonic()
        e.send("stop")
        found, _ = e.expect(BESTMOVE)
        seconds = time.monotonic() - start
        ctx.check(seconds < 5, f"{line}: bestmove {seconds:.2f} s after stop")
        ctx.check("fen: " + START in e.fence(), f"{line}: the waiting eval after the bestmove")
        if position.endswith(CHECKMATED):
            ctx.check(found.group(1) == "0000", f"{position}: bestmove {found.group(1)}")
        else:
            check_legal(ctx, e, position, found.group(1), f"{position} {line}")
    # A limit of its own still answers at once.
    e.command(f"position fen {MATE_IN_ONE}")
    best, _, _ = e.go("depth 5")
    ctx.check(best == "a1a8", f"go depth 5 on a mate in one: {best}")
    # The end of input answers, and "quit" or an empty line end the program without one.
    for ending, answered in [(None, True), ("quit", False), ("", False)]:
        e = fresh(ctx)
        e.command(f"position fen {MATE_IN_ONE}")
        e.send("go infinite")
        no_bestmove_yet(ctx, e, "go infinite before the end")
        if ending is None:
            e.close_input()
        else:
            e.send(ending)
        rest = e.rest()
        ctx.check(e.wait_exit() == 0 and
                  [l for l in rest if l.startswith("bestmove")] == (["bestmove a1a8"] * answered),
                  f"go infinite then {ending!r}: {rest[-2:]}")


@test
def crlf_scripts_and_tabs(ctx):
    # A script saved with "\r\n" line ends plays the game it names.
    e = ctx.start()
    e.send_raw(b"uci\r\nisready\r\nposition startpos moves e2e4\r\ngo depth 3\r\neval\r\n"
               b"position\tstartpos\tmoves\td2d4 \t d7d5\r\neval\r\n")
    e.close_input()
    out = e.rest()
    ctx.check(e.wait_exit() == 0, "exit status")
    ctx.check("uciok" in out and "readyok" in out and not any("loop_step()" in l or
                                                              "position()" in l for l in out),
              f"CRLF script: {[l for l in out if 'loop_step' in l or 'position' in l][:3]}")
    fens = [l[5:] for l in out if l.startswith("fen: ")]
    ctx.check(fens == ["rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3",
                       "rnbqkbnr/ppp1pppp/8/3p4/3P4/8/PPP1PPPP/RNBQKBNR w KQkq d6"],
              f"positions of the CRLF script: {fens}")
    best = [l.split()[1] for l in out if l.startswith("bestmove ")]
    e = fresh(ctx)
    ctx.check(len(best) == 1, f"bestmoves {best}")
    if best:
        check_legal(ctx, e, "position startpos moves e2e4", best[0], "go depth 3 after CRLF")
    e.command("position startpos")
    best, lines, _ = e.go("\tdepth\t3")
    ctx.check([s["depth"] for s in info_scores(lines)][-1:] == [3], "go with tabs")
    # A line of blanks and tabs ends the program, as an empty line does.
    e.send(" \t ")
    ctx.check(e.rest() == [] and e.wait_exit() == 0, "a line of blanks and tabs")


@test
def setoption_keeps_its_turn(ctx):
    # Written at once: the Verbose change comes after two searches, and acts after them.
    e = fresh(ctx)
    e.send_raw(b"position startpos\ngo depth 7\nposition startpos moves e2e4\ngo depth 6\n"
               b"setoption name Verbose value false\ngo depth 6\n")
    searches, lines = [], []
    while len(searches) < 3:
        found, before = e.expect(BESTMOVE, timeout=e.timeout * 4)
        searches.append(before)
    for i, before in enumerate(searches):
        verbose = any(l.startswith("info depth") for l in before)
        longest = max((len(s["pv"]) for s in info_scores(before)), default=0)
        ctx.check(verbose == (i < 2) and (longest > 1) == (i < 2),
                  f"search {i + 1}: info depth lines {verbose}, longest variation {longest}")
    # With nothing waiting, a change acts at once: verbose_changes_during_a_search.


@test
def the_queue_counts_what_it_costs(ctx):
    # Three million short commands behind a search that waits for its stop: what they cost, not
    # their bytes, is bounded, and the drop is told once.
    if not os.path.exists(f"/proc/{os.getpid()}/status") or ctx.windows:
        return
    e = fresh(ctx)
    e.command("setoption name Hash value 1", f"position fen {MATE_IN_ONE}")
    # Under Node.js, what Node.js and the engine's first table hold lies under the queue.
    base_mb = e.rss_kb() / 1024 if ctx.wasm else 0
    e.send("go infinite")
    no_bestmove_yet(ctx, e, "go infinite")
    chunk = b"position startpos\n" * 100000
    for _ in range(30):
        e.send_raw(chunk)
    out = e.sync(timeout=e.timeout * 4)
    rss_mb = e.rss_kb() / 1024 - base_mb
    # The sanitizers' own bookkeeping for every block would swamp what the queue itself costs.
    if e.rss_kb() and ctx.suite.build.lower() != "sanitize":
        ctx.check(rss_mb < 100, f"{rss_mb:.0f} MB resident with the commands waiting")
    drops = [l for l in out if "dropped" in l]
    ctx.check(len(drops) == 1 and drops[0].startswith(
        'loop_step(): too many commands waiting for the search, "position"'),
        f"the drop messages: {len(drops)}, {drops[:2]}")
    e.send("stop")
    e.expect(BESTMOVE)
    ctx.check(fen_of(e) == START, "the waiting positions")
    # After the first drop every command is dropped until the search ends, however small: a go
    # kept after its dropped position would search the wrong one. Long lines fill the queue to
    # within a line of its bound, so that a short command would still fit.
    e.command(f"position fen {MATE_IN_ONE}")
    e.send("go infinite")
    no_bestmove_yet(ctx, e, "go infinite")
    long_line = "position startpos" + " " * 1000000
    e.send(*[long_line] * 70)
    e.send(f"position fen {KIWI}", "go depth 1")
    out = e.sync(timeout=e.timeout * 4)
    ctx.check(len([l for l in out if "dropped" in l]) == 1, f"the drop messages: {out[-2:]}")
    e.send("stop")
    e.expect(BESTMOVE)
    out = e.fence(timeout=e.timeout * 4)
    ctx.check(not any(l.startswith("bestmove") for l in out),
              f"a command kept after the drop ran: {[l for l in out if 'bestmove' in l]}")
    ctx.check(fen_of(e) == START, "the waiting positions, the last one dropped")


@test
def the_pipes_edges(ctx):
    # Native pipes only: a standard input left non-blocking by the launcher, and a controller
    # gone with SIGPIPE ignored.
    if ctx.windows or os.name != "posix" or ctx.path.endswith("-run"):
        return
    r, w = os.pipe()
    os.set_blocking(r, False)
    proc = subprocess.Popen([ctx.path], stdin=r, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    os.close(r)
    try:
        time.sleep(0.5)
        ctx.check(proc.poll() is None, f"a non-blocking input ended the engine: {proc.poll()}")
        os.write(w, b"isready\nquit\n")
        out, _ = proc.communicate(timeout=ctx.suite.timeout)
        ctx.check(b"readyok" in out, f"non-blocking input: {out[-80:]!r}")
    finally:
        os.close(w)
        if proc.poll() is None:
            proc.kill()
            proc.wait()

    # A standard output left non-blocking, into a small pipe whose reader pauses: the writes
    # wait for the reader instead of failing, and no answer is lost.
    import fcntl
    r, w = os.pipe()
    if hasattr(fcntl, "F_SETPIPE_SZ"):
        fcntl.fcntl(w, fcntl.F_SETPIPE_SZ, 4096)
    os.set_blocking(w, False)
    proc = subprocess.Popen([ctx.path], stdin=subprocess.PIPE, stdout=w, stderr=subprocess.PIPE)
    os.close(w)
    try:
        proc.stdin.write(b"position startpos\ngo infinite\n" + b"isready\n" * 1000)
        proc.stdin.flush()
        time.sleep(1.0)
        ctx.check(proc.poll() is None, f"a full non-blocking output ended the engine: "
                                       f"status {proc.poll()}")
        proc.stdin.write(b"stop\nquit\n")
        proc.stdin.flush()
        chunks = []
        while True:
            os.set_blocking(r, True)
            data = os.read(r, 65536)
            if not data:
                break
            chunks.append(data)
        out = b"".join(chunks).decode("latin-1").splitlines()
        ctx.check(out.count("readyok") == 1000 and any(l.startswith("bestmove") for l in out),
                  f"non-blocking output: {out.count('readyok')} readyok of 1000, "
                  f"last lines {out[-2:]}")
    finally:
        os.close(r)
        if proc.poll() is None:
            proc.kill()
            proc.wait()

    # A table that cannot be had: the engine keeps a smaller one, says so, and lists the size it
    # uses. The sanitizers reserve more address space than the limit leaves.
    if ctx.suite.build.lower() != "sanitize" and not ctx.wasm:
        import resource

        def little_memory():
            resource.setrlimit(resource.RLIMIT_AS, (800 << 20, 800 << 20))
        e = ctx.start(preexec_fn=little_memory)
        e.expect(BANNER)
        e.fence()
        out = e.command("setoption name Hash value 4096")
        m = re.fullmatch(r"info string hash table of 4096 MB could not be allocated, using "
                         r"(\d+) MB", out[0] if out else "")
        ctx.check(m and int(m.group(1)) < 4096, f"a table beyond the memory: {out}")
        shown = option_line(e.command("uci"), "Hash")
        ctx.check(m and shown == f"option name Hash type spin default {m.group(1)} min 1 max "
                                 f"{ctx.hash_max}", f"the listing after the fallback: {shown}")
        e.command("position startpos")
        best, _, _ = e.go("depth 4")
        check_legal(ctx, e, "position startpos", best, "a search with the smaller table")

    def ignore_sigpipe():
        signal.signal(signal.SIGPIPE, signal.SIG_IGN)
    # Both pipes closed, or only the output: the next report that cannot be written ends it.
    for verbose, go, close_input in [("true", "depth 60", True), ("false", "depth 60", True),
                                     ("true", "infinite", False)]:
        proc = subprocess.Popen([ctx.path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, preexec_fn=ignore_sigpipe)
        what = f"go {go}, Verbose {verbose}, input {'closed' if close_input else 'open'}"
        try:
            proc.stdin.write(f"setoption name Verbose value {verbose}\nposition startpos\n"
                             f"go {go}\n".encode())
            proc.stdin.flush()
            time.sleep(0.3)
            if close_input:
                proc.stdin.close()
            proc.stdout.close()
            try:
                status = proc.wait(timeout=ctx.suite.timeout)
            except subprocess.TimeoutExpired:
                status = None
            ctx.check(status is not None, f"{what}: the engine kept searching for a controller "
                                          f"that has gone")
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()


# -- search results -------------------------------------------------------------------------

@test
def roots_without_moves_or_with_one(ctx):
    e = fresh(ctx)
    for fen, score in [(CHECKMATED, -MATE), (STALEMATED, 0)]:
        e.command(f"position fen {fen}")
        best, lines, _ = e.go("depth 3")
        scores = info_scores(lines)
        ctx.check(best == "0000", f"{fen}: bestmove {best}")
        ctx.check([s["depth"] for s in scores] == [1, 2, 3] and
                  all(s["score"] == score for s in scores),
                  f"{fen}: info lines {[s['line'] for s in scores]}")
        # No move to name: no variation, not an empty one.
        ctx.check(all(not s["line"].endswith("pv") and " pv" not in s["line"] for s in scores),
                  f"{fen}: a variation without a move in {[s['line'] for s in scores]}")
    for fen, only in [("k7/8/8/8/8/8/7P/r6K w - - 0 1", "h1g2"),
                      ("K7/8/8/8/8/8/R6p/7k b - - 0 1", "h1g1")]:
        e.command(f"position fen {fen}")
        best, lines, _ = e.go("depth 10")
        scores = info_scores(lines)
        ctx.check(best == only and [s["depth"] for s in scores] == [1],
                  f"{fen}: bestmove {best} after {[s['line'] for s in scores]}")


PRETTY = re.compile(r"[NBRQK]?([a-h][1-8])x?([a-h][1-8])(?:/ep|=([NBRQ]))?\+?")


def protocol_text(pretty, white):
    """The protocol text of a move in perft's descriptive form."""
    base = pretty.rstrip("+")
    if base in ("OO", "OOO"):
        rank = "1" if white else "8"
        return "e" + rank + ("g" if base == "OO" else "c") + rank
    m = PRETTY.fullmatch(pretty)
    if not m:
        raise Failure(f"perft move text {pretty!r} has no known form")
    return m.group(1) + m.group(2) + (m.group(3).lower() if m.group(3) else "")


def legal_moves(e, position, white):
    lines = e.command(position, "perft 1")
    if len(lines) < 2 or not lines[-1].startswith("perft(1) = "):
        raise Failure(f"perft 1 in {position!r}: {lines[-3:]}")
    moves = [protocol_text(text, white) for text in lines[:-2]]
    if len(moves) != int(lines[-1].split(" = ")[1]):
        raise Failure(f"perft 1 in {position!r}: count and listing differ")
    return moves


def mate_refutation(e, position, move, n, white):
    """None when the move mates in at most n moves of the side to move (White when white);
    otherwise the line that escapes. The defender's replies come from perft, the attacker's
    later moves from searches; the final positions are confirmed as checkmate by a search at
    a root without moves."""
    after = with_moves(position, move)
    replies = legal_moves(e, after, not white)
    if not replies:
        e.command(after)
        best, lines, _ = e.go("depth 1")
        scores = info_scores(lines)
        mated = best == "0000" and scores and scores[0]["score"] == -MATE
        return None if mated else f"{move} leaves no move but is no checkmate"
    if n == 1:
        return f"{move} allows {len(replies)} replies"
    for reply in replies:
        position2 = with_moves(after, reply)
        e.command(position2)
        best, _, _ = e.go(f"depth {2 * n - 1}")
        if best == "0000":
            return f"{move} {reply}: no move"
        escape = mate_refutation(e, position2, best, n - 1, white)
        if escape:
            return f"{move} {reply} {escape}"
    return None


@test
def mates_are_found(ctx):
    e, prover = fresh(ctx), fresh(ctx)
    cases = [  # FEN, moves to mate, the only mating move when there is one
        ("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1, "a1a8"),
        ("r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", 1, "a8a1"),
        ("r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 1, "h5f7"),
        ("7k/8/8/8/8/8/8/RR4K1 w - - 0 1", 2, None),
        ("r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq -", 2, None),
        ("k7/8/2K5/8/8/8/8/7R w - - 0 1", 2, None),
        ("r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 3, None),
        ("8/6k1/8/8/8/8/8/RR4K1 w - - 0 1", 3, None),
    ]
    limit = 10
    for fen, n, only in cases:
        position = f"position fen {fen}"
        e.command(position)
        best, lines, _ = e.go(f"depth {limit}")
        scores = info_scores(lines)
        last = scores[-1] if scores else {"score": None, "depth": limit}
        ctx.check(last["score"] == MATE - (2 * n - 1),
                  f"{fen}: last score {last['score']}, expected mate in {n}")
        # The search ends by itself once the mate lies within the iteration's depth.
        ctx.check(2 * n - 1 <= last["depth"] < limit,
                  f"{fen}: searched to depth {last['depth']}")
        if only:
            ctx.check(best == only, f"{fen}: bestmove {best}, expected {only}")
        white = fen.split()[1] == "w"
        escape = mate_refutation(prover, position, best, n, white)
        ctx.check(escape is None, f"{fen}: {best} is no mate in {n}: {escape}")


# -- input that must not hurt ---------------------------------------------------------------

@test
def long_lines(ctx):
    e = fresh(ctx)
    # Lines are read whole: a long one is one command, however it arrives.
    out = e.command("x" * 5000)
    ctx.check(out == [unknown("x" * 5000)],
              f"5000 characters: {[l[:40] + '...' + str(len(l)) for l in out]}")

    cycle = ["g1f3", "g8f6", "f3g1", "f6g8"]
    fens = ["rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq -",
            "rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq -",
            "rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -", START]
    head = "position startpos moves "
    # The longest game the rules allow fits, with the search's room above it; one more move
    # does not, and the moves before it stay played.
    for plies, refused in [(1000, False), (LONGEST_GAME, False), (LONGEST_GAME + 1, True)]:
        moves = (cycle * (plies // 4 + 1))[:plies]
        out = e.command(head + " ".join(moves))
        played = plies - 1 if refused else plies
        expected = [f'position(): too many moves, stopped before "{moves[-1]}"'] if refused else []
        ctx.check(out == expected and fen_of(e) == fens[(played - 1) % 4],
                  f"{plies} plies in one line: {out}, position {fen_of(e)}")
        best, lines, _ = e.go("depth 3")
        # The game has no room for one more move: its legality is asked of the position alone.
        check_legal(ctx, e, f"position fen {fens[(played - 1) % 4]}", best, f"after {plies} plies")

    # A line beyond the limit is skipped whole, with one message, and the position stays.
    e.command(f"position fen {KIWI}")
    out = e.command(head + "e2e4 " * (MAX_LINE // 5 + 2))
    ctx.check(out == [f"loop_step(): a line longer than {MAX_LINE} characters skipped"],
              f"a line of more than {MAX_LINE} characters: {[l[:60] for l in out]}")
    ctx.check(fen_of(e) == KIWI, "the skipped line changed the position")
    # One of just the limit is read: "isready" with its words after it.
    line = "isready" + " " * (MAX_LINE - len("isready") - 1) + "x"
    ctx.check(e.command(line) == ["readyok"], "a line at the limit")
    # A long option value is stored whole.
    ctx.check(e.command("setoption name Verbose value " + "v" * 5000) == [], "long setoption")
    # A number far beyond the range reads as its top. Set during a search, so that the table of
    # that size is not made before the end of the test.
    e.command("position startpos")
    e.send("go infinite")
    ctx.check([l for l in e.command("setoption name Hash value " + "7" * 5000)
               if not l.startswith("info")] == [], "long spin value")
    listing = [l for l in e.command("uci") if not l.startswith("info")]
    ctx.check(len(listing) == len(ctx.option_lines()) + 3 and
              option_line(listing, "Hash") ==
              f"option name Hash type spin default {ctx.hash_max} min 1 max {ctx.hash_max}" and
              option_line(listing, "Verbose") == "option name Verbose type check default false",
              "uci after long option values")


def first_word(data):
    """The command word of a line as the engine reads it: the "\r"s at its end are no part of
    it, and a tab or a zero byte is a blank."""
    text = data.rstrip(b"\r").replace(b"\t", b" ").replace(b"\0", b" ").lstrip(b" ")
    return text.split(b" ")[0]


@test
def garbage_lines(ctx):
    e = fresh(ctx)
    rng = random.Random(20240611)
    alphabet = [bytes([b]) for b in range(256) if b != 10]
    batch, expected = [], []
    for i in range(400):
        data = b"".join(rng.choice(alphabet) for _ in range(rng.randint(1, 120)))
        word = first_word(data)
        # A line without a word ends the program, and a command word would run: both are
        # tested elsewhere; garbage here must be garbage.
        if not word or word.decode("latin-1") in COMMANDS:
            continue
        batch.append(data)
        expected.append(unknown(word.decode("latin-1")))
        if len(batch) == 50 or i == 399:
            e.send(*batch)
            out = e.fence()
            differences = [(a, b) for a, b in zip(out, expected) if a != b][:2]
            ctx.check(out == expected, f"garbage batch {i}: {len(out)} lines for "
                                       f"{len(expected)}, first differences {differences}")
            batch, expected = [], []
    # Garbage after the command words.
    e.command("position startpos")
    for i in range(60):
        junk = "".join(rng.choice("abcdefgh12345678 /nbrqkpNBRQKP-\t\r!x") for _ in range(30))
        for line in [f"position startpos moves {junk}", f"eval {junk}", f"ucinewgame {junk}",
                     f"setoption name Verbose value {junk}", f"setoption name {junk} value 1",
                     f"uci {junk}", f"stop {junk}"]:
            e.send(line)
        e.send("setoption name Verbose value true", f"perft 1 {junk}")
        out = e.fence()
        ctx.check(any(l.startswith("=> eval: ") for l in out) and out[-1].startswith("perft(1) = "),
                  f"garbage arguments {junk!r}: {out[-3:]}")
        e.command("position startpos")
    e.send("go depth 2 " + " ".join(f"junk{i}" for i in range(10)))
    found, before = e.expect(BESTMOVE)
    ctx.check(sum(l.startswith("parse_go(): unknown parameter") for l in before) == 10,
              "go with junk words")
    ctx.check(e.sync() == [], "not ready after the garbage")
    ctx.check(e.finish() == [], "output after quit")


FEN_BASES = [START, KIWI, CROWDED, "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
             "r3k3/1P6/8/3pP3/8/8/8/4K2R w Kq d6 0 1",
             "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
             "4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19"]


@test
def random_fen_text(ctx):
    e = fresh(ctx)
    e.command("position startpos")
    rng = random.Random(77)
    alphabet = "pnbrqkPNBRQK12345678/ -wbKQkqabcdefgh09x"
    loaded = 0
    for i in range(250 if not ctx.checking else 150):
        fen = list(rng.choice(FEN_BASES))
        for _ in range(rng.randint(1, 2)):
            where = rng.randrange(len(fen) + 1)
            kind = rng.randrange(3)
            if kind == 0 and where < len(fen):
                fen[where] = rng.choice(alphabet)
            elif kind == 1 and where < len(fen):
                del fen[where]
            else:
                fen.insert(where, rng.choice(alphabet))
        fen = "".join(fen)
        before = fen_of(e)
        out = e.command(f"position fen {fen}", "eval", "perft 2")
        refused = [l for l in out if l.startswith("load_fen(): ")]
        written = [l[5:] for l in out if l.startswith("fen: ")]
        ctx.check(len(refused) <= 1 and len(written) == 1 and out[-1].startswith("perft(2) = "),
                  f"FEN {fen!r}: {out[:1]} ... {out[-2:]}")
        if refused:
            ctx.check(written == [before], f"refused FEN {fen!r} changed the position")
        elif written:
            loaded += 1
            # What was loaded is written back as a FEN that loads to the same position.
            again = e.command(f"position fen {written[0]}")
            ctx.check(again == [] and fen_of(e) == written[0],
                      f"FEN {fen!r} loaded as {written[0]!r}, which does not load back: {again}")
    ctx.check(loaded >= 5, f"only {loaded} of the random FENs loaded: the test lost its aim")


@test
def random_games_as_move_lists(ctx):
    e = fresh(ctx)
    rng = random.Random(5)
    for game in range(12 if not ctx.checking else 6):
        moves, white = [], True
        for _ in range(rng.randint(20, 120)):
            legal = legal_moves(e, with_moves("position startpos", moves), white)
            if not legal:
                break
            moves.append(rng.choice(legal))
            white = not white
        position = with_moves("position startpos", moves)
        out = e.command(position)
        fen = fen_of(e)
        ctx.check(out == [] and fen, f"game {game}: {position!r} refused: {out}")
        # One bad move at the end stops the list and keeps everything before it.
        out = e.command(position + " e9e4 " + (moves[0] if moves else "e2e4"))
        ctx.check(out == ['position(): illegal move "e9e4"'] and fen_of(e) == fen,
                  f"game {game}: a bad last move gave {out}")


if __name__ == "__main__":
    suite.run(jobs=4)
