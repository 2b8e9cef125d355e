#!/usr/bin/env python3
"""Checks the input poll of a build where it runs: commands reach a running search, alone or two
in one write, half a line does not hold it, "quit" ends the program there, and the end of input
ends it once the search has answered. Each platform has a poll of
its own (select() on Linux, PeekNamedPipe or _kbhit on Windows), so each build is checked.

  poll_check.py ENGINE      ENGINE: a command path, such as a build's tolvane-<target>-run script

Every reply must also end in a bare newline, so that a controller reads the same bytes from each
build. Exit status 0 when every check passes.
"""
import os
import queue
import subprocess
import sys
import threading
import time

TIMEOUT = 60.0  # generous: a fresh emulator or wine process takes seconds to start
POSITION = b"position fen r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16\n"


class Engine:
    def __init__(self, path):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     bufsize=0)
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        pending = b""
        while True:
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                break
            *complete, pending = (pending + chunk).split(b"\n")
            for line in complete:
                self.lines.put(line)
        self.lines.put(None)

    def send(self, data):
        """One write: several lines in it arrive together."""
        os.write(self.proc.stdin.fileno(), data)

    def next(self, deadline):
        try:
            line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
        except queue.Empty:
            raise AssertionError(f"no reply within {TIMEOUT} s; last {self.seen[-3:]}") from None
        if line is not None:
            assert not line.endswith(b"\r"), f"reply {line!r} ends in a carriage return"
            self.seen.append(line)
        return line

    def expect(self, prefix, refuse=None):
        """Reads up to a line starting with prefix; a line starting with refuse first fails."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            line = self.next(deadline)
            assert line is not None, f"output ended before {prefix!r}; last {self.seen[-3:]}"
            if line.startswith(prefix):
                return line
            assert not (refuse and line.startswith(refuse)), f"{line!r} came before {prefix!r}"

    def finish(self):
        """The rest of the output and the exit status."""
        deadline = time.monotonic() + TIMEOUT
        rest = []
        while (line := self.next(deadline)) is not None:
            rest.append(line)
        return rest, self.proc.wait(TIMEOUT)

    def search(self):
        """Starts an endless search; returns once it has reported its first iteration."""
        self.send(b"isready\n")
        self.expect(b"readyok")
        self.send(POSITION + b"go infinite\n")
        self.expect(b"info score", refuse=b"bestmove")

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()


def isready_then_stop(e):
    e.search()
    e.send(b"isready\n")
    e.expect(b"readyok", refuse=b"bestmove")
    e.send(b"stop\n")
    e.expect(b"bestmove ")
    e.send(b"quit\n")
    rest, status = e.finish()
    assert status == 0, f"exit status {status} after quit"


def two_lines_in_one_write(e):
    e.search()
    e.send(b"isready\nstop\n")
    e.expect(b"readyok", refuse=b"bestmove")
    e.expect(b"bestmove ")
    e.send(b"quit\n")
    e.finish()


def quit_during_search(e):
    e.search()
    e.send(b"quit\n")
    rest, status = e.finish()
    assert not any(line.startswith(b"bestmove") for line in rest), "a best move after quit"
    assert status == 0, f"exit status {status} after quit"


def partial_line_during_search(e):
    e.search()
    e.send(b"isre")
    # Half a line waits without holding the search: its next iterations are still reported.
    for _ in range(2):
        e.expect(b"info score", refuse=b"readyok")
    e.send(b"ady\n")
    e.expect(b"readyok", refuse=b"bestmove")
    e.send(b"stop\n")
    e.expect(b"bestmove ")
    e.send(b"quit\n")
    e.finish()


def end_of_input_during_search(e):
    e.search()
    e.proc.stdin.close()
    rest, status = e.finish()
    # Nothing can stop an endless search after the end of input: it answers at once.
    assert sum(line.startswith(b"bestmove") for line in rest) == 1, "no best move after the end"
    assert status == 0, f"exit status {status} at the end of input"


CHECKS = [isready_then_stop, two_lines_in_one_write, partial_line_during_search,
          quit_during_search, end_of_input_during_search]


def main():
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} ENGINE")
    failed = []
    for check in CHECKS:
        start = time.monotonic()
        e = Engine(sys.argv[1])
        try:
            check(e)
            print(f"ok   {check.__name__} ({time.monotonic() - start:.1f} s)")
        except AssertionError as err:
            failed.append(check.__name__)
            print(f"FAIL {check.__name__}: {err}")
        finally:
            e.close()
    print(f"poll_check {sys.argv[1]}: " +
          (f"{len(failed)} of {len(CHECKS)} checks failed" if failed else "every check passed"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
