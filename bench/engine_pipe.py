"""A chess engine driven through its standard input and output, as a GUI drives it.

Shared by the benchmark scripts. A reader thread queues the engine's lines, so every wait has a
deadline: an engine that hangs or dies ends the measurement with a message instead of stalling it.
"""

import queue
import subprocess
import threading
import time


class EngineError(Exception):
    pass


class EnginePipe:
    def __init__(self, argv, name=None):
        self.name = name or argv[0]
        try:
            self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=subprocess.DEVNULL, text=True, bufsize=1)
        except OSError as err:
            raise EngineError("%s: cannot start: %s" % (self.name, err))
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\r\n"))
        self.lines.put(None)

    def send(self, text):
        try:
            self.proc.stdin.write(text + "\n")
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError):
            raise EngineError("%s: the engine closed its input" % self.name)

    def read_line(self, deadline):
        """The next line, or EngineError at the end of output or past the deadline."""
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise EngineError("%s: no answer in time" % self.name)
        try:
            line = self.lines.get(timeout=remaining)
        except queue.Empty:
            raise EngineError("%s: no answer in time" % self.name)
        if line is None:
            raise EngineError("%s: the engine ended its output" % self.name)
        return line

    def read_until(self, accept, timeout):
        """Reads lines until accept(line) is true; returns (that line, the lines before it)."""
        deadline = time.monotonic() + timeout
        seen = []
        while True:
            line = self.read_line(deadline)
            if accept(line):
                return line, seen
            seen.append(line)

    def sync(self, timeout=30.0):
        """Waits until the engine has dealt with everything sent; returns the lines it printed."""
        self.send("isready")
        return self.read_until(lambda line: line.strip() == "readyok", timeout)[1]

    def close(self):
        try:
            self.send("quit")
        except EngineError:
            pass
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
