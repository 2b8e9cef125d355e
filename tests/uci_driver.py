"""Drives the engine binary through pipes as a GUI or tournament manager does, for the protocol
tests: the engine is tools/engine_pipe.py's Engine, which waits for every answer with a time-out
and hands over each line exactly as the engine wrote it.

A Suite runs a script's test functions, keeps going after a failure, prints every failed check
with the tail of the conversation that led to it, and turns the result into the exit status. It
can list the functions and run one of them, so that ctest runs each as a test of its own.
"""
import argparse
import concurrent.futures
import os
import re
import sys
import time
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from engine_pipe import BESTMOVE, Engine, EngineError  # noqa: E402,F401

# A failed check and an engine that did not answer as expected end a test alike.
Failure = EngineError

# How the engine names itself: the banner it prints at start, and the first lines of its answer
# to "uci". Every test that expects them reads them here.
BANNER = "Tolvane 3.4 Zel by Harnick"
ID_LINES = ["id name Tolvane 3.4", "id author Harnick"]

# The variation is left out, word and all, when the root has no move to name. A search with
# several lines numbers them; a mate is given in moves.
INFO_SCORE = re.compile(
    r"info(?: multipv (\d+))? score (cp|mate) (-?\d+) depth (\d+) seldepth (\d+) nodes (\d+)"
    r" nps (\d+) hashfull (\d+) time (\d+)(?: pv((?: \S+)+))?")
# What a long iteration prints about once a second while it runs.
INFO_PROGRESS = re.compile(
    r"info depth (\d+) seldepth (\d+) nodes (\d+) nps (\d+) hashfull (\d+) time (\d+)")
MOVE_TEXT = re.compile(r"[a-h][1-8][a-h][1-8][nbrq]?")
# The most threads of the WebAssembly build with threads (TOLVANE_WASM_THREADS in wasm/wasm.cmake).
WASM_THREADS = 16
MATE = 30000

# The options as "uci" lists them, in order: name, type, default, and the range of a spin.
OPTIONS = [("Threads", "spin", "1", (1, "threads")), ("Hash", "spin", "32", (1, "hash")),
           ("Verbose", "check", "true", None),
           ("Clear Hash", "button", None, None), ("Ponder", "check", "false", None),
           ("MultiPV", "spin", "1", (1, 256)), ("Move Overhead", "spin", "25", (0, 5000)),
           ("UCI_LimitStrength", "check", "false", None), ("UCI_Elo", "spin", "1500", (400, 2100)),
           ("Skill Level", "spin", "20", (0, 20))]


def option_lines(hash_max, threads_max, changed=None):
    """The "uci" listing's option lines: the defaults, but for the values in `changed` (a dict
    by option name). The largest table and the most threads are the build's own."""
    changed = changed or {}
    lines = []
    for name, kind, default, bounds in OPTIONS:
        value = changed.get(name, default)
        if kind == "button":
            lines.append(f"option name {name} type button")
        elif kind == "spin":
            low, high = bounds
            high = {"hash": hash_max, "threads": threads_max}.get(high, high)
            lines.append(f"option name {name} type spin default {value} min {low} max {high}")
        else:
            lines.append(f"option name {name} type {kind} default {value}")
    return lines


def option_line(listing, name):
    """The line of a "uci" listing that names the option, or None."""
    return next((l for l in listing if l.startswith(f"option name {name} type ")), None)


def mate_to_cp(moves):
    """The centipawn score the engine keeps for a mate in so many moves (negative: being mated),
    so that tests compare mates and other scores alike."""
    return MATE - (2 * moves - 1) if moves > 0 else -(MATE - 2 * -moves)


def info_scores(lines):
    """The "info score" lines among the lines, as dicts of their fields. "score" is in
    centipawns, a mate as the engine keeps it; "mate" is the mate in moves, or None."""
    found = []
    for line in lines:
        m = INFO_SCORE.fullmatch(line)
        if m:
            value = int(m.group(3))
            mate = value if m.group(2) == "mate" else None
            found.append({"multipv": int(m.group(1) or 1),
                          "score": mate_to_cp(mate) if mate is not None else value,
                          "mate": mate, "depth": int(m.group(4)), "seldepth": int(m.group(5)),
                          "nodes": int(m.group(6)), "nps": int(m.group(7)),
                          "hashfull": int(m.group(8)), "time": int(m.group(9)),
                          "pv": (m.group(10) or "").split(), "line": line})
    return found


def info_progress(lines):
    """The lines that a long iteration prints while it runs, as dicts of their fields."""
    found = []
    for line in lines:
        m = INFO_PROGRESS.fullmatch(line)
        if m:
            found.append(dict(zip(["depth", "seldepth", "nodes", "nps", "hashfull", "time"],
                                  map(int, m.groups()))))
    return found


def with_moves(position, moves):
    """A "position" command extended by more moves."""
    moves = [moves] if isinstance(moves, str) else list(moves)
    if not moves:
        return position
    return position + (" " if " moves " in position + " " else " moves ") + " ".join(moves)


class Context:
    """What a test function receives: the engine path, the build and a way to start engines."""

    def __init__(self, suite, name):
        self.suite = suite
        self.name = name
        self.path = suite.path
        self.checking = suite.checking
        self.windows = suite.windows
        self.wasm = suite.wasm
        self.hash_max = suite.hash_max
        self.threads_max = suite.threads_max
        self.engines = []
        self.failures = []

    def option_lines(self, changed=None):
        changed = dict(changed or {})
        changed.setdefault("Threads", str(self.suite.threads))
        return option_lines(self.hash_max, self.threads_max, changed)

    def ready(self, *setup):
        """An engine past its banner that has carried out the setup commands, which printed
        nothing of interest."""
        engine = self.start()
        engine.expect(BANNER)
        engine.command(*setup)
        engine.sync()
        return engine

    def start(self, args=(), timeout=None, preexec_fn=None):
        engine = Engine(self.path, args, timeout or self.suite.timeout, preexec_fn=preexec_fn)
        # A run with several threads gives every engine them before anything else: the option
        # prints nothing.
        if self.suite.threads > 1:
            engine.send(f"setoption name Threads value {self.suite.threads}")
        self.engines.append(engine)
        return engine

    def check(self, condition, message):
        """A soft check: records the failure and goes on, so one run reports every bad case."""
        if not condition:
            self.failures.append((message, self._tail()))
        return bool(condition)

    def require(self, condition, message):
        if not condition:
            raise Failure(message)

    def _tail(self):
        return list(self.engines[-1].transcript)[-12:] if self.engines else []


class Suite:
    def __init__(self, description):
        self.description = description
        self.tests = []

    def _parse_command_line(self):
        parser = argparse.ArgumentParser(
            usage="%(prog)s ENGINE [BUILD] [--case NAME] | %(prog)s --list",
            description=f"{self.description}: protocol tests that drive ENGINE through pipes")
        parser.add_argument("engine", nargs="?", help="the engine binary or its launcher script")
        parser.add_argument("build", nargs="?", default="Release",
                            help="its CMake build type (default Release)")
        parser.add_argument("--list", action="store_true",
                            help="print the names of the tests, one a line, and run none")
        parser.add_argument("--case", metavar="NAME", help="run the one test of that name")
        parser.add_argument("--threads", type=int, default=1,
                            help="the Threads every engine is started with (default 1); the tests "
                                 "of exact node counts run at one thread only")
        args = parser.parse_args()
        if args.list:
            return args
        if args.engine is None:
            parser.error("the engine is missing")
        names = [fn.__name__ for fn in self.tests]
        if args.case is not None and args.case not in names:
            parser.error(f"no test {args.case!r}; the tests are {', '.join(names)}")
        self.path = os.path.abspath(args.engine)
        self.build = args.build
        self.threads = args.threads
        # The builds with assertions (the sanitizer build keeps them too) are slower: their
        # searches are cut shorter and every wait gets more room.
        self.checking = self.build.lower() in ("checking", "sanitize", "threadsanitize")
        # A Windows build (run through its wine wrapper) takes "\r\n" as a line end.
        self.windows = "-win" in os.path.basename(self.path)
        # The WebAssembly build under Node.js (its launcher beside the engine): the one reply
        # that differs is the table's largest size, and Node.js's own memory lies under the
        # engine's.
        self.wasm = os.path.exists(os.path.join(os.path.dirname(self.path), "tolvane-engine.js"))
        self.hash_max = 1024 if self.wasm else 8192
        # The WebAssembly launcher runs the build with threads where memory is shared, unless
        # told otherwise as the launcher is (tolvane-uci.js); the build without them has one.
        wasm_threads = (os.environ.get("TOLVANE_SHARED") != "0" and
                        os.environ.get("TOLVANE_THREADS") != "0")
        self.threads_max = (256 if not self.wasm else
                            WASM_THREADS if wasm_threads else 1)
        self.timeout = 30.0 if self.checking else 15.0
        return args

    def test(self, fn=None, *, one_thread=False):
        """Registers a test; one_thread: its node counts or replies are exact only on one
        thread, and it is left out of a run with more."""
        if fn is None:
            return lambda f: self.test(f, one_thread=one_thread)
        assert fn.__name__ not in (t.__name__ for t in self.tests), f"two tests {fn.__name__}"
        fn.one_thread = one_thread
        self.tests.append(fn)
        return fn

    def _run_one(self, fn):
        ctx = Context(self, fn.__name__)
        start = time.monotonic()
        try:
            fn(ctx)
        except Failure as e:
            ctx.failures.append((str(e), ctx._tail()))
        except Exception:
            ctx.failures.append(("exception:\n" + traceback.format_exc(), ctx._tail()))
        finally:
            for engine in ctx.engines:
                engine.kill()
                # A crash, or an assertion of the checking build, shows here even when the
                # test itself did not notice it.
                status = engine.proc.returncode
                if not engine.killed and status != 0:
                    ctx.failures.append((f"engine ended with status {status}",
                                         list(engine.transcript)[-12:]))
                errors = engine.stderr_text(wait=2.0)
                if errors:
                    ctx.failures.append((f"engine wrote to stderr: {errors[:500]!r}",
                                         list(engine.transcript)[-12:]))
                engine.__exit__()
        return ctx, time.monotonic() - start

    def run(self, jobs=1):
        """Runs the tests the command line names (all of them, several at once when jobs > 1,
        or the one given with --case) and exits with the result; --list only names them."""
        args = self._parse_command_line()
        if args.list:
            print("\n".join(fn.__name__ for fn in self.tests
                            if not (fn.one_thread and args.threads > 1)))
            sys.exit(0)
        tests = [fn for fn in self.tests if args.case in (None, fn.__name__) and
                 not (fn.one_thread and self.threads > 1)]
        start = time.monotonic()
        if jobs > 1 and len(tests) > 1:
            with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
                results = list(pool.map(self._run_one, tests))
        else:
            results = [self._run_one(fn) for fn in tests]
        failed = 0
        for ctx, seconds in results:
            status = "FAIL" if ctx.failures else "ok"
            print(f"{status:4} {ctx.name} ({seconds:.1f} s)")
            for message, tail in ctx.failures:
                failed += 1
                print("     " + message.replace("\n", "\n     "))
                for entry in tail:
                    print("       | " + entry[:200])
        bad = sum(1 for ctx, _ in results if ctx.failures)
        print(f"{self.description}: {len(results) - bad} of {len(results)} tests passed, "
              f"{failed} failed checks, {self.build} build, {time.monotonic() - start:.1f} s")
        sys.stdout.flush()
        sys.exit(1 if bad else 0)
