#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Bytes to the terminal: runs the tool in a pseudo-terminal of 80 by 25 on each file, ends its
key wait with one key, and counts every byte it wrote to the terminal and the reads that took
them. Compares the count with the final screen's own bytes: one erase, the title placed once,
each row's text and a line end. Prints one line per file; exits 1 when a file takes more than
--limit times its own bytes.

Usage: terminal_bytes.py --tool PATH [--limit 1.15] FILE...
"""
import argparse
import fcntl
import os
import pty
import select
import struct
import subprocess
import sys
import termios
import time

ERASE = b"\x1b[H\x1b[2J"


def read_until_quiet(fd, quiet, limit):
    """What arrives on fd until nothing has come for `quiet` seconds (or the other side is
    gone), and how many reads took it."""
    data, reads, deadline = b"", 0, time.monotonic() + limit
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        data, reads = data + chunk, reads + 1
    return data, reads


def run(tool, path):
    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        # No output processing, so the other side reads exactly the tool's bytes.
        modes = termios.tcgetattr(0)
        modes[1] &= ~termios.OPOST
        termios.tcsetattr(0, termios.TCSANOW, modes)
        os.execv(tool, [tool, path])
    shown, reads = read_until_quiet(master, 0.5, 10)
    os.write(master, b"x")
    rest, more = read_until_quiet(master, 0.5, 10)
    _, status = os.waitpid(pid, 0)
    os.close(master)
    return shown + rest, reads + more, os.waitstatus_to_exitcode(status)


def own_bytes(tool_output):
    """The final screen's own bytes, from the rows a run without a terminal shows."""
    rows = tool_output.decode("utf-8").split("\n")[:-1]
    title_row = next(i for i, row in enumerate(rows, 1) if row.strip())
    title = rows[title_row - 1]
    column = len(title) - len(title.lstrip(" ")) + 1
    total = len(ERASE) + len(f"\x1b[{title_row};{column}H") + len(title.lstrip(" ").encode())
    for row in rows[title_row:]:
        total += len(row.encode())
    # A line end after each row from the title's down to the one the cursor waits on.
    return total + 2 * (len(rows) + 1 - title_row)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--limit", type=float, default=1.15)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    failed = False
    for path in args.files:
        data, reads, status = run(args.tool, path)
        if status != 0:
            print(f"{path}: the tool ended with status {status}", file=sys.stderr)
            return 1
        headless = subprocess.run(["setsid", "-w", args.tool, path], stdin=subprocess.DEVNULL,
                                  capture_output=True, check=True).stderr
        own = own_bytes(headless)
        ratio = len(data) / own
        ok = ratio <= args.limit
        failed |= not ok
        print(f"{'PASS' if ok else 'FAIL'}  bytes to the terminal, {path}: {len(data):,} in "
              f"{reads} reads, the screen's own {own:,}, ratio {ratio:.3f} (target <= {args.limit})")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
