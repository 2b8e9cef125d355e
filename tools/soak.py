#!/usr/bin/env python3
"""Soak: the engine plays complete games through pipes, driven as a GUI or a tournament manager
drives it, with every move checked for legality and every game end found by a third engine
process (the referee), and every answer checked against the time budget the engine gives itself.

usage: tools/soak.py ENGINE [--opponent ENGINE] [--games N] [--time MS] [--inc MS]
                     [--movestogo N] [--openings FILE] [--seed S] [--ponder WHO] [--jobs J]
                     [--max-plies P] [--option NAME=VALUE] [--opponent-option NAME=VALUE]
                     [--referee ENGINE] [--log DIR] [--verbose]

Reports games played, illegal moves, time overruns, time losses, crashes, the largest overrun of
the budget in milliseconds, the engines' resident memory at the start and the end, and how the
games ended: checkmate, stalemate, threefold repetition, the fifty-move rule, insufficient
material (king against king, or against king and one minor piece), a time loss, an illegal move,
a crash, or the move cap (--max-plies, scored as a draw).

With --opponent the engine plays that one instead, with White in the even games and Black in the
odd ones, and the figures are also given for each of the two, with the engine's wins, draws and
losses, its score and the Elo difference that score stands for, with its 95% error bar. An
opponent of another make is held to the budget this engine would give itself: a yardstick only.
The opponent may be the same program, for a match of one setting against another (--ponder
engine: the engine pondering against itself not pondering). An ENGINE that is not a file is a
command line, such as "qemu-arm build-arm/tolvane-arm", so that a build for another machine
plays through its emulator.

--openings takes a file of positions, one FEN or EPD line each; each pair of games plays one of
them, in an order shuffled by --seed, once with each colour. Without it every game starts from
the initial position.

--ponder has the named side(s) ponder as a GUI lets them: after "bestmove M ponder P" the side
gets "go ponder" on the position after M and P, with the clocks as they stand after M, while the
other side thinks; the reply P gets "ponderhit", and the side's move is timed from there against
the budget its clock allows; any other reply gets "stop", the bestmove that follows is thrown
away, and the side gets the new position and an ordinary "go". A bestmove printed while pondering
is a fault that loses the game.

--movestogo N plays N moves in each period of --time milliseconds (40/10: --time 10000
--movestogo 40 --inc 0): each side's clock gets --time more after each N of its moves, and every
"go" says how many moves are left.

The referee must answer "perft 1", "eval" and "go depth 1" as this engine does: by default it is
the opponent when that one does, and the engine otherwise.
"""
import argparse
import concurrent.futures
import math
import os
import random
import signal
import subprocess
import sys
import threading
import time

from engine_pipe import Engine, EngineError

START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"


def start_engine(command, log=None):
    """An engine on its pipe; a crash or a hang shows as an EngineError at the next wait."""
    return Engine(command, timeout=30.0, strip_cr=True, stderr=subprocess.DEVNULL, log=log)


def wait_for(engine, prefix, timeout=None):
    """(the first line that starts with prefix, the lines before it)."""
    return engine.expect(lambda line: line if line.startswith(prefix) else None, timeout)


def drain(engine):
    """The lines the engine has written so far, without waiting for more."""
    lines = []
    while True:
        try:
            line = engine.read_line(0)
        except EngineError:
            return lines
        if line is None:
            raise EngineError(f"output ended; last lines {lines[-5:]!r}")
        lines.append(line)


# The engine's own share of the clock, as it works it out, so that its answers can be held to
# it: what "Move Overhead" keeps back beyond the base comes off every move's share.
BASE_OVERHEAD = 25


def budget_ms(time_left, inc, movestogo=0, overhead=BASE_OVERHEAD):
    if time_left + inc < 1:
        return 0
    share = inc + (time_left * 9 // (10 * movestogo) if movestogo else int(time_left / 40))
    return min(max(share + BASE_OVERHEAD - overhead, share // 2), time_left - overhead)


# What each side's figures are counted under: the totals, and per engine when they differ.
SIDE_KEYS = ("moves", "illegal", "overruns", "time_losses", "crashes", "bad_exit",
             "ponders", "ponderhits", "ponder_stops", "ponder_faults", "bad_ponder_moves",
             "wins", "draws", "losses")
ROLES = ("engine", "opponent", "referee")


def count(stats, role, key, n=1):
    stats[key] += n
    stats["by"][role][key] += n


def most(stats, role, key, value):
    for where in (stats, stats["by"][role]):
        where[key] = max(where[key], value)


def exit_status(engine):
    """How the engine's process stands, to tell a crash (a signal such as SIGSEGV), an exit
    and a kill from outside (SIGKILL, SIGTERM) from a hang."""
    try:
        status = engine.proc.wait(1.0)
    except subprocess.TimeoutExpired:
        return "still running"
    if status < 0:
        try:
            return f"ended by {signal.Signals(-status).name}"
        except ValueError:
            return f"ended by signal {-status}"
    return f"exit status {status}"


def read_opening(line):
    """The FEN of an EPD or FEN line (EPD's operations dropped, missing counters added), or
    None for a blank or comment line."""
    fields = line.split(";")[0].split()
    if len(fields) < 4 or line.lstrip().startswith("#"):
        return None
    counters = [f for f in fields[4:6] if f.isdigit()]
    if len(counters) < 2:
        counters = ["0", "1"]
    return " ".join(fields[:4] + counters)


def placement(fen):
    """{square name: piece letter} of a FEN's board."""
    board = {}
    for rank, row in zip("87654321", fen.split()[0].split("/")):
        file = 0
        for c in row:
            if c.isdigit():
                file += int(c)
            else:
                board["abcdefgh"[file] + rank] = c
                file += 1
    return board


def insufficient(board):
    """King against king, or against king and one knight or bishop: no mate can come."""
    others = [p for p in board.values() if p not in "Kk"]
    return len(others) == 0 or (len(others) == 1 and others[0] in "NBnb")


def elo(score):
    if score <= 0:
        return -math.inf
    if score >= 1:
        return math.inf
    return -400 * math.log10(1 / score - 1)


def elo_with_error(wins, draws, losses):
    """(Elo difference, half the width of its 95% interval): the score's standard error from
    the spread of the three outcomes about the mean, carried through the logistic curve."""
    n = wins + draws + losses
    if n == 0:
        return None, None
    score = (wins + draws / 2) / n
    variance = (wins * (1 - score) ** 2 + draws * (0.5 - score) ** 2 + losses * score ** 2) / n
    margin = 1.959964 * math.sqrt(variance / n)
    return elo(score), (elo(score + margin) - elo(score - margin)) / 2


class Game:
    """One game: two players and the referee, the clocks, and what the ponderers expect."""

    def __init__(self, paths, roles, opening, game_no, args, stats, lock):
        self.roles, self.args, self.stats, self.lock = roles, args, stats, lock
        self.game_no = game_no
        self.opening = opening
        self.halfmove = int(opening.split()[4]) if opening else 0
        self.black_first = int(bool(opening) and opening.split()[1] == "b")
        self.moves = []
        self.clocks = [args.time, args.time]
        self.made = [0, 0]  # each side's moves, for the periods of --movestogo
        self.log_file = None
        self.started = time.monotonic()
        if args.log:
            self.log_file = open(os.path.join(args.log, f"game-{game_no:04d}.log"), "w")
            self.log_lock = threading.Lock()
            self.note(f"game {game_no}: white {paths[0]} ({roles[0]}), black {paths[1]} "
                      f"({roles[1]}), from {opening or 'the initial position'}")
        self.players = [start_engine(paths[c], self.logger("wb"[c])) for c in (0, 1)]
        self.referee = start_engine(args.referee)
        self.ponders = [roles[c] in args.ponder_roles for c in (0, 1)]
        # A pondering player's expected reply once its "go ponder" is out, else None.
        self.expected = [None, None]
        self.waiting = None  # the side whose answer is awaited, None for the referee
        self.pending_reply = None  # the last move's expected reply
        self.rss_start = [0, 0]

    def logger(self, tag):
        if not self.log_file:
            return None

        def log(direction, text):
            with self.log_lock:
                self.log_file.write(f"{time.monotonic() - self.started:9.3f} {tag} {direction} "
                                    f"{text}\n")
        return log

    def note(self, text):
        if self.log_file:
            with self.log_lock:
                self.log_file.write(f"{time.monotonic() - self.started:9.3f} = {text}\n")

    def position(self, moves):
        base = f"fen {self.opening}" if self.opening else "startpos"
        return f"position {base} moves " + " ".join(moves) if moves else f"position {base}"

    def go_args(self, side):
        text = f"wtime {self.clocks[0]} btime {self.clocks[1]} winc {self.args.inc} " \
               f"binc {self.args.inc}"
        if self.args.movestogo:
            text += f" movestogo {self.moves_to_go(side)}"
        return text

    def moves_to_go(self, side):
        return self.args.movestogo - self.made[side] % self.args.movestogo

    def overhead(self, side):
        options = self.args.options[self.roles[side]]
        return int(options.get("Move Overhead", BASE_OVERHEAD))

    def setup(self):
        for c, e in enumerate(self.players):
            self.waiting = c
            e.send("uci")
            wait_for(e, "uciok")
            for name, value in self.args.options[self.roles[c]].items():
                e.send(f"setoption name {name} value {value}")
            if self.ponders[c]:
                e.send("setoption name Ponder value true")
            e.send("ucinewgame")
            e.send("isready")
            wait_for(e, "readyok")
        self.waiting = None
        self.referee.send("uci")
        wait_for(self.referee, "uciok")
        self.referee.send("isready")
        wait_for(self.referee, "readyok")
        self.rss_start = [e.rss_kb() for e in self.players]

    def judge(self, seen):
        """The referee's verdict on the game's position: (winner: 0, 1 or None for a draw, how
        it ended), or None while the game goes on; and the position's FEN."""
        r = self.referee
        side = len(self.moves) % 2 ^ self.black_first
        r.send(self.position(self.moves))
        r.send("perft 1")
        # A position the referee refuses leaves it with the last one, or with none at all.
        count_line, before = r.expect(
            lambda line: line if line.startswith(("perft(1) = ", "perft(): ")) else None)
        if count_line.startswith("perft(): ") or any(
                "illegal" in b or "load_fen" in b or "too many" in b for b in before):
            if not self.moves:
                return ("aborted", "opening the referee refuses"), None
            return (side, "illegal move"), None
        if count_line.endswith(" 0"):
            r.send("go depth 1")
            _, lines = wait_for(r, "bestmove")
            if any(" score mate 0" in b for b in lines):
                return (1 - side, "checkmate"), None
            return (None, "stalemate"), None
        r.send("eval")
        fen_line, _ = wait_for(r, "fen: ")
        wait_for(r, "=> eval")
        fen = fen_line[5:]
        seen[fen] = seen.get(fen, 0) + 1
        if seen[fen] >= 3:
            return (None, "repetition"), fen
        if self.halfmove >= 100:
            return (None, "fifty moves"), fen
        if insufficient(placement(fen)):
            return (None, "insufficient material"), fen
        return None, fen

    def ponder_move_legal(self, reply):
        r = self.referee
        r.send(self.position(self.moves + [reply]))
        r.send("perft 1")
        _, before = wait_for(r, "perft(1) = ")
        return not any("illegal" in b for b in before)

    def stop_pondering(self, side):
        """Stops a ponder search that missed, and throws its answer away; returns the ms the
        engine took to answer the stop."""
        e = self.players[side]
        start = time.monotonic()
        e.send("stop")
        wait_for(e, "bestmove", timeout=10.0)
        self.expected[side] = None
        return int((time.monotonic() - start) * 1000)

    def pondered_early(self, side):
        """Whether the ponderer has answered on its own, which it must not; its search is then
        over, and a "stop" would get no answer."""
        if any(line.startswith("bestmove") for line in drain(self.players[side])):
            self.expected[side] = None
            with self.lock:
                count(self.stats, self.roles[side], "ponder_faults")
            return True
        return False

    def play(self):
        args, stats, lock = self.args, self.stats, self.lock
        fen = self.opening or START_FEN
        seen = {}
        try:
            self.setup()
            while True:
                side = len(self.moves) % 2 ^ self.black_first
                other = 1 - side
                self.waiting = None
                verdict, fen = self.judge(seen)
                if verdict:
                    outcome = verdict
                    if verdict[1] == "illegal move":
                        with lock:
                            count(stats, self.roles[other], "illegal")
                    break
                if len(self.moves) >= args.max_plies:
                    outcome = (None, "move cap")
                    break
                # The side that has just moved ponders on its expected reply, if the game goes
                # on and the reply is legal.
                ponder_next = None
                if self.moves and self.ponders[other] and self.pending_reply:
                    if self.ponder_move_legal(self.pending_reply):
                        ponder_next = self.pending_reply
                    else:
                        with lock:
                            count(stats, self.roles[other], "bad_ponder_moves")

                e, role = self.players[side], self.roles[side]
                self.waiting = side
                hit = False
                if self.expected[side] is not None:
                    if self.pondered_early(side):
                        outcome = (other, "bestmove while pondering")
                        break
                    if self.moves[-1] == self.expected[side]:
                        e.send("ponderhit")
                        start = time.monotonic()
                        hit = True
                        self.expected[side] = None
                        with lock:
                            count(stats, role, "ponderhits")
                    else:
                        took = self.stop_pondering(side)
                        with lock:
                            count(stats, role, "ponder_stops")
                            most(stats, role, "max_stop_ms", took)
                if not hit:
                    e.send(self.position(self.moves))
                    e.send("go " + self.go_args(side))
                    start = time.monotonic()
                budget = budget_ms(self.clocks[side], args.inc,
                                   self.moves_to_go(side) if args.movestogo else 0,
                                   self.overhead(side))

                if ponder_next:
                    self.waiting = other
                    self.start_pondering(other, ponder_next)

                self.waiting = side
                line, _ = wait_for(e, "bestmove", timeout=max(5.0, self.clocks[side] / 1000 * 3))
                elapsed = int((time.monotonic() - start) * 1000)
                words = line.split()
                move = words[1] if len(words) > 1 else "0000"
                self.pending_reply = words[3] if len(words) > 3 and words[2] == "ponder" else None
                overrun = elapsed - max(budget, 0)
                with lock:
                    count(stats, role, "moves")
                    most(stats, role, "max_overrun", overrun)
                    if elapsed > max(budget, 0) + args.margin:
                        count(stats, role, "overruns")
                self.clocks[side] -= elapsed
                self.note(f"{'wb'[side]} {role} {line} in {elapsed} ms "
                          f"({'from ponderhit' if hit else 'from go'}), budget {budget} ms, "
                          f"clock left {self.clocks[side]} ms")
                if self.clocks[side] < 0:
                    with lock:
                        count(stats, role, "time_losses")
                    outcome = (other, "time loss")
                    break
                self.clocks[side] += args.inc
                self.made[side] += 1
                if args.movestogo and self.made[side] % args.movestogo == 0:
                    self.clocks[side] += args.time
                if move == "0000":
                    with lock:
                        count(stats, role, "illegal")
                    outcome = (other, "bestmove 0000 with legal moves left")
                    break
                board = placement(fen)
                if board.get(move[:2], "").lower() == "p" or move[2:4] in board:
                    self.halfmove = 0
                else:
                    self.halfmove += 1
                self.moves.append(move)
            self.end_pondering()
        except EngineError as exc:
            with lock:
                count(stats, "referee" if self.waiting is None else self.roles[self.waiting],
                      "crashes")
            culprit = self.referee if self.waiting is None else self.players[self.waiting]
            why = f"{exc!r}, {exit_status(culprit)}"
            self.note("the last lines: " + " | ".join(culprit.transcript))
            if self.waiting is None:
                outcome = ("aborted", f"referee crash or hang: {why}")
            else:
                outcome = (1 - self.waiting, f"crash or hang: {why}")
        self.note(f"final position: {self.position(self.moves)}")
        self.note("result: " + outcome[1] + ", " + (
            "no result" if outcome[0] == "aborted" else
            "a draw" if outcome[0] is None else f"{'wb'[outcome[0]]} wins"))
        return outcome

    def start_pondering(self, side, reply):
        e = self.players[side]
        e.send(self.position(self.moves + [reply]))
        e.send("go ponder " + self.go_args(side))
        self.expected[side] = reply
        with self.lock:
            count(self.stats, self.roles[side], "ponders")

    def end_pondering(self):
        """A game that ends while a side ponders: that search is stopped and its answer read,
        as a GUI does before it closes the engine."""
        for side in (0, 1):
            if self.expected[side] is not None:
                self.waiting = side
                if not self.pondered_early(side):
                    self.stop_pondering(side)

    def close(self):
        rss = [e.rss_kb() for e in self.players]
        for e, role in zip(self.players + [self.referee], list(self.roles) + ["referee"]):
            if e.close(10.0) != 0:
                with self.lock:
                    count(self.stats, role, "bad_exit")
        if self.log_file:
            self.log_file.close()
        return rss


def play_game(paths, roles, game_no, args, stats, lock):
    """paths and roles: White's and Black's."""
    opening = args.openings[game_no // 2 % len(args.openings)] if args.openings else None
    game = Game(paths, roles, opening, game_no, args, stats, lock)
    try:
        winner, how = game.play()
    finally:
        rss_end = game.close()
    rss_start = game.rss_start
    with lock:
        stats["games"] += 1
        stats["rss_start"] = max(stats["rss_start"], *rss_start)
        stats["rss_end"] = max(stats["rss_end"], *rss_end)
        if winner != "aborted":
            stats["colours"]["draw" if winner is None else "wb"[winner]] += 1
            for c in (0, 1):
                key = "draws" if winner is None else "wins" if winner == c else "losses"
                stats["by"][roles[c]][key] += 1
        if args.verbose:
            print(f"game {game_no}: {len(game.moves)} plies, {how}, " +
                  ("no result" if winner == "aborted" else "draw" if winner is None else
                   f"{roles[winner]} wins with {('White', 'Black')[winner]}"), flush=True)
    return how.split(":")[0]


def colours(args, game_no):
    """(White, Black) as (command, role) pairs."""
    if not args.opponent:
        return (args.engine, args.engine), ("engine", "engine")
    if game_no % 2 == 0:
        return (args.engine, args.opponent), ("engine", "opponent")
    return (args.opponent, args.engine), ("opponent", "engine")


def can_referee(command):
    """Whether the engine answers the referee's questions as this engine does."""
    try:
        with start_engine(command) as e:
            e.send("uci")
            wait_for(e, "uciok", 10.0)
            e.send("position startpos", "perft 1", "eval", "isready")
            _, lines = wait_for(e, "readyok", 10.0)
            e.close(5.0)
            return "perft(1) = 20" in lines and any(b.startswith("fen: ") for b in lines)
    except EngineError:
        return False


def read_options(texts, flag):
    options = {}
    for text in texts or []:
        name, sep, value = text.partition("=")
        if not sep or not name.strip():
            sys.exit(f"soak.py: {flag} wants NAME=VALUE, not {text!r}")
        options[name.strip()] = value.strip()
    return options


def main():
    cpus = os.cpu_count() or 2
    p = argparse.ArgumentParser(description="Complete games through pipes, refereed.")
    p.add_argument("engine")
    p.add_argument("--opponent", help="another engine for ENGINE to play, instead of itself "
                   "(may be the same program, for a match of one setting against another)")
    p.add_argument("--games", type=int, default=500)
    p.add_argument("--time", type=int, default=1000,
                   help="ms on each clock at the start (and each period with --movestogo)")
    p.add_argument("--inc", type=int, default=10, help="ms added after each move")
    p.add_argument("--movestogo", type=int, default=0,
                   help="moves in each period of --time ms (40/10: --time 10000 --movestogo 40 "
                        "--inc 0)")
    p.add_argument("--openings", help="a file of FEN or EPD lines; each pair of games plays one "
                   "of them, once with each colour (default: the initial position)")
    p.add_argument("--seed", type=int, help="the openings' order (default: a random one, shown)")
    p.add_argument("--ponder", choices=("engine", "opponent", "both", "none"), default="none",
                   help="who ponders on the opponent's time; a pondering game keeps two "
                        "processors busy, so keep --jobs to at most half the processors")
    p.add_argument("--jobs", type=int, default=max(1, cpus // 3),
                   help=f"games played at once (default {max(1, cpus // 3)}); at most half the "
                        f"processors ({cpus // 2} here) with --ponder, or the timings mislead")
    p.add_argument("--max-plies", type=int, default=300,
                   help="a game still going after this many plies is scored as a draw")
    p.add_argument("--margin", type=int, default=50,
                   help="ms beyond the budget that count as an overrun")
    p.add_argument("--option", action="append", metavar="NAME=VALUE",
                   help="a setoption for ENGINE (repeatable)")
    p.add_argument("--opponent-option", action="append", metavar="NAME=VALUE",
                   help="a setoption for the opponent (repeatable), e.g. Threads=1")
    p.add_argument("--referee", help="the engine that judges the games (default: the opponent "
                   "when it answers perft and eval as this engine does, else ENGINE)")
    p.add_argument("--log", metavar="DIR", help="write each game's transcript, both players' "
                   "lines with the time they were sent or written, to DIR/game-N.log")
    p.add_argument("--verbose", action="store_true", help="a line for each game as it ends")
    args = p.parse_args()

    if args.movestogo < 0 or args.games < 0 or args.jobs < 1:
        sys.exit("soak.py: --movestogo and --games must not be negative, --jobs must be 1 or more")
    if args.ponder in ("opponent", "both") and not args.opponent:
        sys.exit("soak.py: --ponder opponent and both want --opponent")
    args.ponder_roles = {"engine": {"engine"}, "opponent": {"opponent"},
                         "both": {"engine", "opponent"}, "none": set()}[args.ponder]
    engine_options = read_options(args.option, "--option")
    args.options = {"engine": engine_options,
                    "opponent": read_options(args.opponent_option, "--opponent-option")
                    if args.opponent else engine_options}
    if args.ponder != "none" and args.jobs > cpus // 2:
        print(f"soak.py: warning: {args.jobs} games at once with pondering keep up to "
              f"{2 * args.jobs} engines busy on {cpus} processors", file=sys.stderr)

    if args.referee:
        if not can_referee(args.referee):
            sys.exit(f"soak.py: the referee {args.referee!r} does not answer perft 1 and eval")
    else:
        candidates = [args.opponent, args.engine] if args.opponent else [args.engine]
        args.referee = next((c for c in candidates if can_referee(c)), None)
        if not args.referee:
            sys.exit("soak.py: no engine here answers perft 1 and eval; name one with --referee")

    if args.openings:
        with open(args.openings) as f:
            openings = [fen for fen in map(read_opening, f) if fen]
        if not openings:
            sys.exit(f"soak.py: no position in {args.openings}")
        if args.seed is None:
            args.seed = random.randrange(10**6)
        random.Random(args.seed).shuffle(openings)
        print(f"openings: {len(openings)} from {args.openings}, seed {args.seed}")
        args.openings = openings
    if args.log:
        os.makedirs(args.log, exist_ok=True)

    stats = dict(games=0, moves=0, illegal=0, overruns=0, time_losses=0, crashes=0, bad_exit=0,
                 max_overrun=-10**9, rss_start=0, rss_end=0, max_stop_ms=0,
                 colours=dict(w=0, b=0, draw=0))
    for k in SIDE_KEYS:
        stats.setdefault(k, 0)
    stats["by"] = {role: dict({k: 0 for k in SIDE_KEYS}, max_overrun=-10**9, max_stop_ms=0)
                   for role in ROLES}
    lock = threading.Lock()
    start = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = list(pool.map(lambda g: play_game(*colours(args, g), g, args, stats, lock),
                                range(args.games)))
    ends = {}
    for r in results:
        ends[r] = ends.get(r, 0) + 1
    control = f"{args.time} ms + {args.inc} ms"
    if args.movestogo:
        control = f"{args.movestogo} moves in {args.time} ms + {args.inc} ms"
    print(f"games played: {stats['games']} ({control}, {args.jobs} at a time, "
          f"{time.monotonic() - start:.0f} s)")
    print(f"moves: {stats['moves']}  illegal moves: {stats['illegal']}  time overruns "
          f"(> budget + {args.margin} ms): {stats['overruns']}  "
          f"time losses: {stats['time_losses']}  "
          f"crashes: {stats['crashes']}  bad exits: {stats['bad_exit']}")
    print(f"largest overrun of the budget: {stats['max_overrun']} ms")
    print(f"resident memory (largest, kB): at the start {stats['rss_start']}, "
          f"at the end {stats['rss_end']}")
    print("game ends: " + ", ".join(f"{k}: {v}" for k, v in sorted(ends.items())) +
          (" (the move cap scores a draw)" if "move cap" in ends else ""))
    c = stats["colours"]
    print(f"results: White wins {c['w']}, draws {c['draw']}, Black wins {c['b']}")
    if args.ponder != "none":
        print(f"pondering ({args.ponder}): go ponder {stats['ponders']}, ponderhits "
              f"{stats['ponderhits']}, stops {stats['ponder_stops']}, largest stop-to-bestmove "
              f"{stats['max_stop_ms']} ms, bestmoves while pondering {stats['ponder_faults']}, "
              f"illegal ponder moves {stats['bad_ponder_moves']}")
    if stats["by"]["referee"]["crashes"] or stats["by"]["referee"]["bad_exit"]:
        print(f"referee {args.referee}: crashes: {stats['by']['referee']['crashes']}  "
              f"bad exits: {stats['by']['referee']['bad_exit']}")
    if args.opponent:
        for role, path in (("engine", args.engine), ("opponent", args.opponent)):
            by = stats["by"][role]
            ponder = ""
            if role in args.ponder_roles:
                ponder = (f"  ponderhits: {by['ponderhits']} of {by['ponders']}  "
                          f"largest stop-to-bestmove: {by['max_stop_ms']} ms")
            print(f"{role} {path}: moves: {by['moves']}  illegal moves: {by['illegal']}  "
                  f"time overruns: {by['overruns']}  time losses: {by['time_losses']}  "
                  f"crashes: {by['crashes']}  bad exits: {by['bad_exit']}  "
                  f"largest overrun of the budget: {by['max_overrun']} ms{ponder}")
        by = stats["by"]["engine"]
        w, d, l = by["wins"], by["draws"], by["losses"]
        n = w + d + l
        if n:
            diff, error = elo_with_error(w, d, l)
            diff += 0.0  # no "-0.0" for an even score
            bar = f" +/- {error:.1f} (95%)" if math.isfinite(error) else \
                " (too few games for a 95% bound)"
            print(f"engine against opponent: W-D-L {w}-{d}-{l}, score {w + d / 2:g}/{n} "
                  f"({100 * (w + d / 2) / n:.1f}%), Elo {diff:+.1f}{bar}")
    bad = (stats["illegal"] + stats["time_losses"] + stats["crashes"] + stats["bad_exit"] +
           stats["ponder_faults"])
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
