"""Drives the engine binary through pipes as a GUI or tournament manager does, for the protocol
tests.

An Engine is one child process: lines go in through its standard input, a reader thread collects
its standard output line by line, and every wait is for a line matching a pattern, bounded by a
time-out, never a fixed sleep. Output is read as bytes and split at newlines only, so a carriage
return or any other byte the engine echoes back arrives exactly as it was written.

A Suite runs a script's test functions, keeps going after a failure, prints every failed check
with the tail of the conversation that led to it, and turns the result into the exit status.
"""
import collections
import concurrent.futures
import os
import queue
import re
import subprocess
import sys
import threading
import time
import traceback


class Failure(Exception):
    """A check that failed; the message says what was expected and what came instead."""


class Engine:
    def __init__(self, path, args=(), timeout=10.0):
        self.timeout = timeout
        self.proc = subprocess.Popen([path, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, bufsize=0)
        self._lines = queue.Queue()
        self._stderr = []
        self._eof = False
        self._fences = 0
        self.killed = False
        self.transcript = collections.deque(maxlen=60)
        self._stdout_thread = threading.Thread(target=self._read_stdout, daemon=True)
        self._stdout_thread.start()
        self._stderr_thread = threading.Thread(target=self._read_stderr, daemon=True)
        self._stderr_thread.start()

    # -- plumbing ---------------------------------------------------------------------------

    def _read_stdout(self):
        pending = b""
        fd = self.proc.stdout.fileno()
        while True:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                break
            pending += chunk
            *complete, pending = pending.split(b"\n")
            for raw in complete:
                self._lines.put(raw.decode("latin-1"))
        if pending:
            self._lines.put(pending.decode("latin-1"))
        self._lines.put(None)

    def _read_stderr(self):
        fd = self.proc.stderr.fileno()
        while True:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                break
            self._stderr.append(chunk)

    def stderr_text(self, wait=0.0):
        if wait and self.proc.poll() is not None:
            self._stderr_thread.join(wait)
        return b"".join(self._stderr).decode("latin-1")

    def send_raw(self, data):
        """Writes the bytes in one write call, so that several lines arrive together."""
        self.transcript.append("> " + data.decode("latin-1").rstrip("\n").replace("\n", "\\n"))
        try:
            view = memoryview(data)
            while view:
                n = os.write(self.proc.stdin.fileno(), view)
                view = view[n:]
        except (BrokenPipeError, OSError) as e:
            raise Failure(f"engine no longer reads its input ({e})") from None

    def send(self, *lines):
        """Sends each line with its own write, as a controller typing commands one by one."""
        for line in lines:
            data = line.encode("latin-1") if isinstance(line, str) else line
            self.send_raw(data + b"\n")

    def close_input(self):
        self.transcript.append("> <end of input>")
        try:
            self.proc.stdin.close()
        except OSError:
            pass

    def read_line(self, timeout=None):
        """The next output line, or None at the end of the output."""
        if self._eof:
            return None
        timeout = self.timeout if timeout is None else timeout
        try:
            line = self._lines.get(timeout=max(0.0, timeout))
        except queue.Empty:
            raise Failure(f"no output line within {timeout:.1f} s") from None
        if line is None:
            self._eof = True
            self.transcript.append("< <end of output>")
            return None
        self.transcript.append("< " + line)
        return line

    # -- waiting for answers ----------------------------------------------------------------

    def expect(self, pattern, timeout=None):
        """Reads until a line matches the pattern (a regular expression matched against the
        whole line, or a predicate). Returns (match or line, the lines before it)."""
        timeout = self.timeout if timeout is None else timeout
        test = pattern if callable(pattern) else re.compile(pattern).fullmatch
        deadline = time.monotonic() + timeout
        before = []
        while True:
            left = deadline - time.monotonic()
            try:
                line = self.read_line(left)
            except Failure:
                raise Failure(f"no line matching {describe(pattern)} within {timeout:.1f} s; "
                              f"got {before[-5:]!r}") from None
            if line is None:
                raise Failure(f"output ended before a line matching {describe(pattern)}; "
                              f"got {before[-5:]!r}, exit status {self.proc.poll()}")
            found = test(line)
            if found:
                return found, before
            before.append(line)

    def sync(self, timeout=None):
        """Sends "isready" and returns the lines printed before its "readyok"."""
        self.send("isready")
        return self.expect("readyok", timeout)[1]

    def fence(self, timeout=None):
        """Sends a word that is no command and returns the lines printed before the engine's
        complaint about it. Unlike "isready" it leaves every "readyok" to the lines it returns,
        and it works during a search as well."""
        self._fences += 1
        token = f"fence-{self._fences}"
        self.send(token)
        return self.expect(re.escape(f'loop_step(): unknown command "{token}"'), timeout)[1]

    def command(self, *lines, timeout=None):
        """Sends the lines and returns everything they printed."""
        self.send(*lines)
        return self.fence(timeout)

    def go(self, args="", timeout=None):
        """Runs one search; returns (bestmove text, lines before it, seconds it took)."""
        start = time.monotonic()
        self.send(("go " + args).rstrip())
        found, before = self.expect(r"bestmove (\S+)", timeout)
        return found.group(1), before, time.monotonic() - start

    def rest(self, timeout=None):
        """All remaining output up to its end."""
        timeout = self.timeout if timeout is None else timeout
        deadline = time.monotonic() + timeout
        lines = []
        while True:
            try:
                line = self.read_line(deadline - time.monotonic())
            except Failure:
                raise Failure(f"output did not end within {timeout:.1f} s; last lines "
                              f"{lines[-5:]!r}") from None
            if line is None:
                return lines
            lines.append(line)

    def wait_exit(self, timeout=None):
        """Waits for the process to end and returns its exit status."""
        timeout = self.timeout if timeout is None else timeout
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise Failure(f"the engine did not end within {timeout:.1f} s") from None

    def finish(self, timeout=None):
        """Ends the conversation with "quit"; returns the lines printed on the way out."""
        self.send("quit")
        lines = self.rest(timeout)
        status = self.wait_exit(timeout)
        if status != 0:
            raise Failure(f"exit status {status} after quit; stderr {self.stderr_text()!r}")
        return lines

    def kill(self):
        if self.proc.poll() is None:
            self.killed = True
            self.proc.kill()
            self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        # The readers own the output descriptors until they have seen the end: closed under a
        # reader, a descriptor number is reused by the next engine's pipe, and the stale reader
        # takes that engine's lines. A reader still blocked (a grandchild holds the pipe) keeps it.
        for thread, stream in ((self._stdout_thread, self.proc.stdout),
                               (self._stderr_thread, self.proc.stderr)):
            thread.join(5.0)
            if not thread.is_alive():
                try:
                    stream.close()
                except OSError:
                    pass
        return False


def describe(pattern):
    return repr(pattern) if isinstance(pattern, str) else getattr(pattern, "__name__", "pattern")


# -- protocol helpers -----------------------------------------------------------------------

INFO_SCORE = re.compile(r"info score cp (-?\d+) depth (\d+) nodes (\d+) time (\d+) pv((?: \S+)*)")
MOVE_TEXT = re.compile(r"[a-h][1-8][a-h][1-8][nbrq]?")


def info_scores(lines):
    """The "info score" lines among the lines, as dicts of their fields."""
    found = []
    for line in lines:
        m = INFO_SCORE.fullmatch(line)
        if m:
            found.append({"score": int(m.group(1)), "depth": int(m.group(2)),
                          "nodes": int(m.group(3)), "time": int(m.group(4)),
                          "pv": m.group(5).split(), "line": line})
    return found


def with_moves(position, moves):
    """A "position" command extended by more moves."""
    moves = [moves] if isinstance(moves, str) else list(moves)
    if not moves:
        return position
    return position + (" " if " moves " in position + " " else " moves ") + " ".join(moves)


# -- running a script -----------------------------------------------------------------------

class Context:
    """What a test function receives: the engine path, the build and a way to start engines."""

    def __init__(self, suite, name):
        self.suite = suite
        self.name = name
        self.path = suite.path
        self.checking = suite.checking
        self.windows = suite.windows
        self.engines = []
        self.failures = []

    def start(self, args=(), timeout=None):
        engine = Engine(self.path, args, timeout or self.suite.timeout)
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
        if len(sys.argv) < 2:
            sys.exit(f"usage: {sys.argv[0]} ENGINE [Release|Checking]")
        self.path = os.path.abspath(sys.argv[1])
        self.build = sys.argv[2] if len(sys.argv) > 2 else "Release"
        self.checking = self.build.lower() == "checking"
        # A Windows build (run through its wine wrapper) takes "\r\n" as a line end.
        self.windows = "-win" in os.path.basename(self.path)
        # The assertion build is slower: every wait gets more room there.
        self.timeout = 30.0 if self.checking else 15.0

    def test(self, fn):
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
        """Runs every test (several at once when jobs > 1) and exits with the result."""
        start = time.monotonic()
        if jobs > 1:
            with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
                results = list(pool.map(self._run_one, self.tests))
        else:
            results = [self._run_one(fn) for fn in self.tests]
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
