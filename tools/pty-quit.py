#!/usr/bin/env python3
"""Runs the dashboard on an 80 x 24 pseudo-terminal, waits for its first screen, types q, and checks
that it ends cleanly: exit status 0, and the terminal handed back (alternate screen left, cursor
shown) as the last thing written, so no error line follows.
    tools/pty-quit.py PROGRAM
"""
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time

HEADER = b" KALDOREX v1.2 | "
HAND_BACK_END = b"\x1b[?1049l\x1b[?25h"
PATIENCE = 5.0  # seconds for each step


def read_until(fd, output, done, deadline):
    while not done(output) and time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # EIO: the program has ended and closed the terminal
            return output
        if not chunk:
            return output
        output += chunk
    return output


def main():
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} PROGRAM")
    program = sys.argv[1]
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        os.execv(program, [program])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))

    output = read_until(fd, b"", lambda out: HEADER in out, time.monotonic() + PATIENCE)
    if HEADER not in output:
        os.kill(pid, 9)
        sys.exit(f"no dashboard on the screen after {PATIENCE} s; it wrote: {output[-400:]!r}")
    os.write(fd, b"q")

    deadline = time.monotonic() + PATIENCE
    status = None
    while status is None and time.monotonic() < deadline:
        output = read_until(fd, output, lambda out: False, min(deadline, time.monotonic() + 0.1))
        ended, raw = os.waitpid(pid, os.WNOHANG)
        if ended:
            status = raw
    if status is None:
        os.kill(pid, 9)
        sys.exit(f"still running {PATIENCE} s after q")
    output = read_until(fd, output, lambda out: False, time.monotonic() + 0.2)

    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        sys.exit(f"ended with wait status {status:#x}, expected exit status 0")
    if not output.endswith(HAND_BACK_END):
        sys.exit(f"the terminal was not handed back last; the output ends with {output[-80:]!r}")
    print(f"dashboard shown, quit with q, exit status 0, terminal handed back ({len(output)} bytes)")


main()
