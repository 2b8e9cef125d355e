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
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from engine_pipe import Engine, EngineError  # noqa: E402

TIMEOUT = 60.0  # generous: a fresh emulator or wine process takes seconds to start
POSITION = b"position fen r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16\n"


def bare(line):
    """Every reply line ends in a bare newline; the pipe hands each over exactly as written."""
    assert not line.endswith("\r"), f"reply {line!r} ends in a carriage return"
    return line


def expect(e, prefix, refuse=None):
    """Reads up to a line starting with prefix; a line starting with refuse first fails."""
    def wanted(line):
        if bare(line).startswith(prefix):
            return True
        assert not (refuse and line.startswith(refuse)), f"{line!r} came before {prefix!r}"
        return False
    return e.expect(wanted)


def finish(e):
    """The rest of the output and the exit status."""
    rest = [bare(line) for line in e.rest()]
    return rest, e.wait_exit()


def search(e):
    """Starts an endless search; returns once it has reported its first iteration."""
    e.send("isready")
    expect(e, "readyok")
    e.send_raw(POSITION + b"go infinite\n")
    expect(e, "info score", refuse="bestmove")


def isready_then_stop(e):
    search(e)
    e.send_raw(b"isready\n")
    expect(e, "readyok", refuse="bestmove")
    e.send_raw(b"stop\n")
    expect(e, "bestmove ")
    e.send_raw(b"quit\n")
    rest, status = finish(e)
    assert status == 0, f"exit status {status} after quit"


def two_lines_in_one_write(e):
    search(e)
    e.send_raw(b"isready\nstop\n")
    expect(e, "readyok", refuse="bestmove")
    expect(e, "bestmove ")
    e.send_raw(b"quit\n")
    finish(e)


def quit_during_search(e):
    search(e)
    e.send_raw(b"quit\n")
    rest, status = finish(e)
    assert not any(line.startswith("bestmove") for line in rest), "a best move after quit"
    assert status == 0, f"exit status {status} after quit"


def partial_line_during_search(e):
    search(e)
    e.send_raw(b"isre")
    # Half a line waits without holding the search: its next iterations are still reported.
    for _ in range(2):
        expect(e, "info score", refuse="readyok")
    e.send_raw(b"ady\n")
    expect(e, "readyok", refuse="bestmove")
    e.send_raw(b"stop\n")
    expect(e, "bestmove ")
    e.send_raw(b"quit\n")
    finish(e)


def end_of_input_during_search(e):
    search(e)
    e.close_input()
    rest, status = finish(e)
    # Nothing can stop an endless search after the end of input: it answers at once.
    assert sum(line.startswith("bestmove") for line in rest) == 1, "no best move after the end"
    assert status == 0, f"exit status {status} at the end of input"


CHECKS = [isready_then_stop, two_lines_in_one_write, partial_line_during_search,
          quit_during_search, end_of_input_during_search]


def main():
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} ENGINE")
    failed = []
    for check in CHECKS:
        start = time.monotonic()
        e = Engine(sys.argv[1], timeout=TIMEOUT, stderr=None)
        try:
            check(e)
            print(f"ok   {check.__name__} ({time.monotonic() - start:.1f} s)")
        except (AssertionError, EngineError) as err:
            failed.append(check.__name__)
            print(f"FAIL {check.__name__}: {err}")
        finally:
            e.kill()
    print(f"poll_check {sys.argv[1]}: " +
          (f"{len(failed)} of {len(CHECKS)} checks failed" if failed else "every check passed"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
