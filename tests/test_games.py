"""Whole games of the engine against itself, driven as a tournament manager drives two engines:
"uci" and "isready" once, "ucinewgame" per game, then per move "position startpos moves ..." and
"go" with both clocks, 1 s plus 10 ms a move, the measured wall time of each move taken off the
mover's clock. Every move is fed back to both engines, which refuse an illegal one with a
message; no move may take longer than the clock had left; every game must end, by a position
without a legal move (answered "bestmove 0000"), a draw by repetition, the fifty-move rule or
bare kings, or the move cap.

usage: test_games.py ENGINE [BUILD] [--case NAME] | test_games.py --list
"""
import collections
import threading

from uci_driver import ID_LINES, Suite, info_scores

suite = Suite("test_games")

CLOCK_MS, INC_MS = 1000, 10
# Pipes, the scheduler and the 512-node gap between clock checks cost a little: a move may
# end this much after the clock ran out before it counts as lost on time.
MARGIN_MS = 50
MAX_PLIES = 200


def position_of(moves):
    return "position startpos" + (" moves " + " ".join(moves) if moves else "")


def fen_after(ctx, engine, moves, what):
    """Sets the position on the engine and returns the FEN it reports; an illegal move shows
    as a refusal line."""
    out = engine.command(position_of(moves), "eval")
    refused = [l for l in out if l.startswith(("position()", "load_fen()"))]
    ctx.require(not refused, f"{what}: {refused}")
    fens = [l[5:] for l in out if l.startswith("fen: ")]
    ctx.require(len(fens) == 1, f"{what}: no FEN in {out[-3:]}")
    return fens[0]


def squares(placement):
    """The pieces of a FEN placement by (rank row, file)."""
    board = {}
    for row, text in enumerate(placement.split("/")):
        file = 0
        for c in text:
            if c.isdigit():
                file += int(c)
            else:
                board[(row, file)] = c
                file += 1
    return board


def pawns(board):
    return {sq: piece for sq, piece in board.items() if piece in "pP"}


def material_left(placement):
    return sorted(c for c in placement if c.isalpha() and c not in "kK")


def play_game(ctx, engines, number, stats):
    """One game; engines[0] has White. Returns the result text."""
    for e in engines:
        e.send("ucinewgame")
        ctx.require(e.sync() == [], f"game {number}: output after ucinewgame")
    moves = []
    clock = [CLOCK_MS, CLOCK_MS]
    seen = collections.Counter()
    quiet_plies = 0
    fen = fen_after(ctx, engines[0], moves, f"game {number} start")
    seen[fen] += 1
    while True:
        side = len(moves) % 2
        mover, other = engines[side], engines[1 - side]
        mover.send(position_of(moves))
        out = mover.sync()
        ctx.require(out == [], f"game {number} ply {len(moves)}: the mover refused: {out}")
        best, lines, seconds = mover.go(
            f"wtime {max(clock[0], 0)} btime {max(clock[1], 0)} winc {INC_MS} binc {INC_MS}",
            timeout=clock[side] / 1000 + 10)
        used = round(seconds * 1000)
        stats["max_over"] = max(stats["max_over"], used - clock[side])
        if not ctx.check(used <= clock[side] + MARGIN_MS,
                         f"game {number} ply {len(moves)}: {used} ms used with {clock[side]} ms "
                         f"left"):
            return ("0-1" if side == 0 else "1-0") + " time forfeit"
        clock[side] += INC_MS - used
        stats["min_clock"] = min(stats["min_clock"], clock[side])
        ctx.check(all(l.startswith("info ") for l in lines),
                  f"game {number} ply {len(moves)}: unexpected lines {lines}")

        if best == "0000":
            # The engine says there is no legal move: both engines' perft must agree.
            for e in engines:
                e.command(position_of(moves))
                count = e.command("perft 1")[-1]
                ctx.require(count == "perft(1) = 0",
                            f"game {number} ply {len(moves)}: bestmove 0000 but {count}")
            scores = info_scores(lines)
            mated = scores and scores[-1]["score"] < 0
            return ("0-1" if side == 0 else "1-0") + " mate" if mated else "1/2 stalemate"

        before = fen.split()[0]
        moves.append(best)
        # Both engines must accept the move: each refuses an illegal one with a message.
        fen = fen_after(ctx, mover, moves, f"game {number} ply {len(moves)} ({best})")
        other_fen = fen_after(ctx, other, moves, f"game {number} ply {len(moves)} ({best})")
        ctx.require(fen == other_fen, f"game {number}: the engines disagree: {fen} / {other_fen}")

        after = fen.split()[0]
        was, now = squares(before), squares(after)
        pawn_move = pawns(was) != pawns(now)
        capture = len(now) < len(was)
        quiet_plies = 0 if capture or pawn_move else quiet_plies + 1
        seen[fen] += 1
        if seen[fen] >= 3:
            return "1/2 repetition"
        if quiet_plies >= 100:
            return "1/2 fifty moves"
        if material_left(after) in ([], ["B"], ["N"], ["b"], ["n"]):
            return "1/2 material"
        if len(moves) >= MAX_PLIES:
            return "1/2 move cap"


def start_engine(ctx):
    e = ctx.start()
    e.send("uci")
    _, before = e.expect("uciok")
    ctx.require(before[-len(ctx.option_lines()) - 2:-len(ctx.option_lines())] == ID_LINES,
                f"uci answer {before}")
    e.send("isready")
    e.expect("readyok")
    return e


@suite.test
def self_play(ctx):
    games = 2 if ctx.checking else 4
    pairs = 2
    stats = {"max_over": -10 ** 9, "min_clock": 10 ** 9}
    results = [None] * games
    lock = threading.Lock()

    def worker(pair):
        engines = [start_engine(ctx), start_engine(ctx)]
        for number in range(pair, games, pairs):
            # Colours alternate between the two processes from game to game.
            order = engines if number % 2 == 0 else engines[::-1]
            local = {"max_over": -10 ** 9, "min_clock": 10 ** 9}
            try:
                result = play_game(ctx, order, number, local)
            except Exception as e:  # a failed requirement ends this game only
                result = f"aborted: {e}"
                ctx.check(False, f"game {number}: {e}")
            with lock:
                results[number] = result
                stats["max_over"] = max(stats["max_over"], local["max_over"])
                stats["min_clock"] = min(stats["min_clock"], local["min_clock"])
        for e in engines:
            e.finish()

    threads = [threading.Thread(target=worker, args=(p,)) for p in range(pairs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    summary = collections.Counter(r.split(" ", 1)[-1] if r else "missing" for r in results)
    print(f"{games} games at {CLOCK_MS} ms + {INC_MS} ms: {dict(summary)}; results {results}; "
          f"least clock left {stats['min_clock']} ms, closest move to the flag "
          f"{stats['max_over']} ms past the clock (margin {MARGIN_MS} ms)")
    ctx.check(all(r and not r.startswith("aborted") for r in results), "a game did not finish")


if __name__ == "__main__":
    suite.run()
