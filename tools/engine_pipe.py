"""A chess engine driven through its standard input and output, as a GUI or a tournament manager
drives it: the one pipe that the protocol tests, the benchmarks, the soak and the cross-build
checks all talk through. Scripts in other folders import it by adding this folder to sys.path.

An Engine is one child process: lines go in through its standard input, a reader thread collects
its standard output line by line, and every wait is for a line matching a pattern, bounded by a
time-out, never a fixed sleep; an engine that hangs, dies or stops reading ends the wait with an
EngineError. Output is read as bytes and split at newlines only, so a carriage return or any other
byte the engine echoes back arrives exactly as it was written; strip_cr drops the "\r" of a
Windows line end, for callers that compare figures rather than bytes.
"""
import collections
import os
import queue
import re
import shlex
import subprocess
import threading
import time

# The answer to "go": the move, and the reply the engine expects when it names one.
BESTMOVE = re.compile(r"bestmove (\S+)(?: ponder (\S+))?")


class EngineError(Exception):
    """The engine did not answer as expected; the message says what was awaited and what came."""


def engine_command(text):
    """The argument list that starts an engine named on a command line: a file is the program
    itself; anything else is a command line, such as "qemu-arm build-arm/tolvane-arm", that
    starts a build for another machine through its emulator."""
    return [text] if os.path.exists(text) else shlex.split(text)


def describe(pattern):
    if isinstance(pattern, str):
        return repr(pattern)
    if isinstance(pattern, re.Pattern):
        return repr(pattern.pattern)
    return getattr(pattern, "__name__", "pattern")


def reads(stream):
    """What the stream gives, read by read as it arrives, up to its end. A raw read returns
    whatever the pipe holds, so two lines written together arrive together."""
    fd = stream.fileno()
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return
        if not chunk:
            return
        yield chunk


class Engine:
    """command: a path or command line (see engine_command) or an argument list. name, when
    given, opens every error message, for callers that drive several engines. stderr is where
    the engine's errors go, as for subprocess: PIPE keeps them for stderr_text(). log, when
    given, is called as log(">", text) for each line sent and log("<", line) for each line the
    moment the reader takes it from the pipe, not when a wait gets to it, so that a transcript
    shows when the engine wrote what it wrote; it is called from the reader thread too."""

    def __init__(self, command, args=(), timeout=10.0, name=None, strip_cr=False,
                 stderr=subprocess.PIPE, preexec_fn=None, log=None):
        argv = engine_command(command) if isinstance(command, str) else list(command)
        self.name = name
        self._log = log
        self.timeout = timeout
        self._strip_cr = strip_cr
        try:
            self.proc = subprocess.Popen([*argv, *args], stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, stderr=stderr, bufsize=0,
                                         preexec_fn=preexec_fn)
        except OSError as e:
            raise self._error(f"cannot start {argv[0] if argv else command!r}: {e}") from None
        self._lines = queue.Queue()
        self._stderr = []
        self._eof = False
        self._fences = 0
        self.killed = False
        self.transcript = collections.deque(maxlen=60)
        self._readers = [(threading.Thread(target=self._read_stdout, daemon=True),
                          self.proc.stdout)]
        if self.proc.stderr is not None:
            self._readers.append((threading.Thread(target=self._read_stderr, daemon=True),
                                  self.proc.stderr))
        for thread, _ in self._readers:
            thread.start()

    def _error(self, message):
        return EngineError(f"{self.name}: {message}" if self.name else message)

    def _read_stdout(self):
        pending = b""
        for chunk in reads(self.proc.stdout):
            pending += chunk
            *complete, pending = pending.split(b"\n")
            for raw in complete:
                if self._strip_cr and raw.endswith(b"\r"):
                    raw = raw[:-1]
                self._take(raw.decode("latin-1"))
        if pending:
            self._take(pending.decode("latin-1"))
        self._lines.put(None)

    def _take(self, line):
        if self._log:
            self._log("<", line)
        self._lines.put(line)

    def _read_stderr(self):
        for chunk in reads(self.proc.stderr):
            self._stderr.append(chunk)

    def stderr_text(self, wait=0.0):
        if wait and self.proc.poll() is not None and len(self._readers) > 1:
            self._readers[1][0].join(wait)
        return b"".join(self._stderr).decode("latin-1")

    def send_raw(self, data):
        """Writes the bytes in one write call, so that several lines arrive together."""
        text = data.decode("latin-1").rstrip("\n").replace("\n", "\\n")
        self.transcript.append("> " + text)
        if self._log:
            self._log(">", text)
        try:
            view = memoryview(data)
            while view:
                n = os.write(self.proc.stdin.fileno(), view)
                view = view[n:]
        except (BrokenPipeError, OSError, ValueError) as e:
            raise self._error(f"engine no longer reads its input ({e})") from None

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
            raise self._error(f"no output line within {timeout:.1f} s") from None
        if line is None:
            self._eof = True
            self.transcript.append("< <end of output>")
            return None
        self.transcript.append("< " + line)
        return line

    def rss_kb(self):
        """The process's resident memory in kB, 0 where /proc does not tell (of the emulator,
        for a build that runs on one)."""
        try:
            with open(f"/proc/{self.proc.pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return 0

    def expect(self, pattern, timeout=None):
        """Reads until a line matches the pattern (a regular expression matched against the
        whole line, or a predicate, which sees every line read). Returns (the match or the
        predicate's value, the lines before it)."""
        timeout = self.timeout if timeout is None else timeout
        test = pattern if callable(pattern) else re.compile(pattern).fullmatch
        deadline = time.monotonic() + timeout
        before = []
        while True:
            left = deadline - time.monotonic()
            try:
                line = self.read_line(left)
            except EngineError:
                raise self._error(f"no line matching {describe(pattern)} within {timeout:.1f} s;"
                                  f" got {before[-5:]!r}") from None
            if line is None:
                raise self._error(f"output ended before a line matching {describe(pattern)}; "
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
        """Runs one search; returns (bestmove text, lines before it, seconds it took). The ponder
        move that may follow the best one is kept in self.ponder (None when there is none)."""
        start = time.monotonic()
        self.send(("go " + args).rstrip())
        found, before = self.expect(BESTMOVE, timeout)
        self.ponder = found.group(2)
        return found.group(1), before, time.monotonic() - start

    def rest(self, timeout=None):
        """All remaining output up to its end."""
        timeout = self.timeout if timeout is None else timeout
        deadline = time.monotonic() + timeout
        lines = []
        while True:
            try:
                line = self.read_line(deadline - time.monotonic())
            except EngineError:
                raise self._error(f"output did not end within {timeout:.1f} s; last lines "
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
            raise self._error(f"the engine did not end within {timeout:.1f} s") from None

    def finish(self, timeout=None):
        """Ends the conversation with "quit"; returns the lines printed on the way out."""
        self.send("quit")
        lines = self.rest(timeout)
        status = self.wait_exit(timeout)
        if status != 0:
            raise self._error(f"exit status {status} after quit; stderr {self.stderr_text()!r}")
        return lines

    def close(self, timeout=None):
        """Ends the engine whatever state it is in: "quit" and the end of input, then a kill
        if it has not gone in time. Returns its exit status (negative when killed)."""
        try:
            self.send("quit")
        except EngineError:
            pass
        self.close_input()
        try:
            self.wait_exit(timeout)
        except EngineError:
            pass
        self.__exit__()
        return self.proc.returncode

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
        for thread, stream in self._readers:
            thread.join(5.0)
            if not thread.is_alive():
                try:
                    stream.close()
                except OSError:
                    pass
        return False
