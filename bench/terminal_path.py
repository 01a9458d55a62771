#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The cost of a run as users see it: the tool in a pseudo-terminal of a given size that is its
controlling terminal (so /dev/tty is that terminal), with an empty environment, against the
floor program (bench/floor.c), which puts the same final screen on the terminal the cheapest
way. For each case it measures

- instructions: the whole process under `valgrind --tool=callgrind`;
- bytes: what the terminal's other side reads, after the pseudo-terminal's own output
  processing, until the program has ended;
- peak memory: the tool's VmHWM while it waits for its key (nothing is allocated after);
- paint time: from the start of the process to the screen's last byte, the tool's and the floor's
  runs interleaved, in --rounds rounds of --runs runs each, each round through every case in
  turn; the table shows the median of all runs. A paint-time target is judged on the ratio of
  the two medians in each round, and only when every round is on the same side of it: a busy
  machine keeps either program waiting by chance and spreads the rounds over the target, and
  then no verdict is given (the spread is printed either way).

The pseudo-terminal answers the tool's questions about the columns of a name's characters as a
terminal that agrees with Unicode's data does (see answers()). The key that ends the tool's
wait is sent once its screen is complete: the first run of each
program finds how many bytes its screen takes (it is the same on every run); later runs send the
key as soon as that many have come. Before measuring it checks, in tmux panes of the case's size,
that the two programs leave the same screen and cursor.

Prints a table, checks the targets and exits 1 when one is missed (2 when a run fails).

Usage: terminal_path.py --tool PATH --floor PATH [--sample FILE] [--runs N] [--rounds N]
                        [--cases A,B] [--no-time] [--no-screen-check]
                        [--headless-instructions N] [--keep DIR]
"""
import argparse
import fcntl
import os
import pty
import re
import select
import shutil
import statistics
import struct
import sys
import tempfile
import termios
import time
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
KEY = b"x"
QUIET = 0.3  # seconds without output after which the first run's screen counts as complete
# Where the terminal does not answer, longer than any wait for answers could be, so that a
# screen drawn only after such a wait counts whole.
SILENT_QUIET = 2.0
TIMEOUT = 120.0


class RunError(Exception):
    pass


# --- the cases


def title_column(length):
    """bmphead's title column for a name of `length` bytes (bench/floor.c has the same)."""
    return (((80 - length) & 0xFFFF) >> 1) - 7 & 0xFF


TITLE_PREFIX = 'BitMaP File : "'


def make_name(folder, unit, characters, edge_unit=None, columns=80):
    """A relative path of `characters` characters: `folder`, "/", then `unit` repeated, in
    folders of at most 200 bytes (a file name is at most 255), each "/" counting as one. With `edge_unit` (as
    many bytes as `unit`), that is put where a character lands in the last column of a
    terminal `columns` wide: bmphead starts the next row as soon as a character fills the last
    column, so a combining mark after it shows there as "?", where a terminal, whose wrap
    waits for the next character, joins it to the letter."""
    per_folder = max(1, 200 // len(unit.encode()))
    parts = list(folder + "/")
    count, current = len(parts), 0
    while count < characters:
        if current == per_folder and count + 1 < characters:
            parts.append("/")
            count, current = count + 1, 0
            continue
        parts.append(unit)
        count, current = count + 1, current + 1
    if edge_unit is not None:
        column = title_column(len("".join(parts).encode()))
        start = column - 1 if 1 <= column <= columns else 0
        for index, part in enumerate(parts):
            if part == unit and (start + len(TITLE_PREFIX) + index) % columns == columns - 1:
                parts[index] = edge_unit
    return "".join(parts)


# key, label, columns, rows, the unit of the name (None for the sample) and its count.
# "e" and a combining acute; in the last column, the precomposed "m" with acute (3 bytes too).
MARKED = "e\u0301"
EDGE_UNITS = {MARKED: "\u1e3f"}
CASES = [
    ("sample-80x25", "sample, 80x25", 80, 25, None, 0),
    ("sample-200x60", "sample, 200x60", 200, 60, None, 0),
    ("sample-500x200", "sample, 500x200", 500, 200, None, 0),
    ("ascii-500", "500-byte ASCII name", 80, 25, "a", 500),
    ("ascii-1000", "1,000-byte ASCII name", 80, 25, "a", 1000),
    ("e-acute-500", '500 x "é"', 80, 25, "\u00e9", 500),
    ("e-acute-1000", '1,000 x "é"', 80, 25, "\u00e9", 1000),
    ("cjk-500", "500 CJK characters", 80, 25, "\u6f22", 500),
    ("cjk-1000", "1,000 CJK characters", 80, 25, "\u6f22", 1000),
    ("mark-500", "500 letters with a mark", 80, 25, MARKED, 500),
    ("mark-1000", "1,000 letters with a mark", 80, 25, MARKED, 1000),
    ("ascii-40", "40-character ASCII name", 80, 25, "a", 40),
    ("silent-40", "40 characters, 21 Cyrillic, no answers", 80, 25, "\u0416", 40),
]
# Cases whose terminal answers none of the questions about widths: it answers the last one (its
# attributes, which ends them) only once the screen is complete, so that the run ends without
# waiting out the bound.
SILENT = {"silent-40"}
# A name that asks paints as soon as one that does not, whether or not the terminal answers:
# the difference of their median paint times, in milliseconds.
ASKING_PAINT = ("ascii-40", "silent-40")
ASKING_PAINT_LIMIT_MS = 5.0
LINEAR_PAIRS = [("ascii-500", "ascii-1000"), ("e-acute-500", "e-acute-1000"),
                ("cjk-500", "cjk-1000"), ("mark-500", "mark-1000")]
AREA_BASE = "sample-80x25"
AREA_CASES = ["sample-200x60", "sample-500x200"]
PAINT_LIMITS = {"sample-80x25": 1.10, "sample-200x60": 1.10, "sample-500x200": 1.20}
# Long names outside ASCII against the floor, so that a costlier width lookup or cell shows even
# where the growth from 500 to 1,000 characters stays linear.
NAME_LIMITS = {"e-acute-500": 10.5, "e-acute-1000": 18.0, "cjk-500": 12.0, "cjk-1000": 20.5,
               "mark-500": 14.5, "mark-1000": 26.5}

AREA_LIMIT = 1.25
MEMORY_LIMIT = 1.5
LINEAR_LIMIT = 2.2
SAMPLE_LIMIT = 3.0
BYTES_LIMIT = 1.15
# Without a terminal the tool does less than with one (no drawing): it should never cost more.
HEADLESS_LIMIT = 1.0


def prepare(work, sample, keys):
    """Creates each case's file in `work` (copies of the sample); returns {key: (name, ...)}."""
    made = {}
    for key, label, columns, rows, unit, characters in CASES:
        if key not in keys:
            continue
        if unit is None:
            name = "sample.bmp"
        else:
            name = make_name(key, unit, characters, EDGE_UNITS.get(unit), columns)
        path = os.path.join(work, name)
        os.makedirs(os.path.dirname(path) or work, exist_ok=True)
        if not os.path.exists(path):
            shutil.copyfile(sample, path)
        made[key] = (name, label, columns, rows)
    return made


# --- one run in a pseudo-terminal


def spawn(argv, columns, rows):
    """Starts argv (an absolute path first) with a new pseudo-terminal of columns x rows as its
    controlling terminal and standard streams, and no environment. Returns the pid, the
    terminal's other side and the time just before the start.

    posix_spawn starts the program without copying this process (a fork of Python costs more
    than a whole run of the floor); in a new session, the first terminal it opens becomes its
    controlling terminal."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    name = os.ttyname(slave)
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, {}, setsid=True, file_actions=[
        (os.POSIX_SPAWN_OPEN, 0, name, os.O_RDWR, 0),
        (os.POSIX_SPAWN_DUP2, 0, 1), (os.POSIX_SPAWN_DUP2, 0, 2)])
    os.close(slave)
    return pid, master, start


def peak_memory_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


QUESTION = re.compile(rb"\x1b\[6n|\x1b\[c")
ATTRIBUTES = b"\x1b[?62;22c"


def answers(data, start):
    """The answers a terminal gives to the questions in data[start:] (where the cursor is, after
    a sample written at the top-left; its attributes), and where the next question would start:
    the columns Unicode's data give the sample, as a terminal that agrees with the tool's table
    answers."""
    replies = b""
    while (found := QUESTION.search(data, start)) is not None:
        at = found.start()
        if found.group() == b"\x1b[c":
            replies += ATTRIBUTES
        else:
            sample = bytes(data[data.rfind(b"\x1b[H", 0, at) + 3:at]).decode("utf-8", "replace")
            width = sum(2 if unicodedata.east_asian_width(c) in "WF" else
                        0 if unicodedata.combining(c) else 1 for c in sample)
            replies += b"\x1b[1;%dR" % (width + 1)
        start = found.end()
    return replies, start


def run(argv, columns, rows, screen_bytes=None, silent=False):
    """One run. The screen is complete once `screen_bytes` have come, or, when that is None,
    after QUIET seconds without output; then, if the program still runs, its peak memory is
    read and the key sent, `silent` (see SILENT) with the terminal's attributes after it. Returns (everything read, bytes of the screen, paint time in
    seconds, peak memory in KB or None, whether the key was sent, exit status)."""
    pid, master, start = spawn(argv, columns, rows)
    data = bytearray()
    last = start
    screen = None
    peak = None
    key_sent = False
    status = None
    asked = 0  # where the next question would start in data
    deadline = time.monotonic() + TIMEOUT
    try:
        while True:
            if screen is None and screen_bytes is not None and len(data) >= screen_bytes:
                screen = len(data)
            if screen is not None and not key_sent:
                ended, raw = os.waitpid(pid, os.WNOHANG)
                if ended:
                    status = os.waitstatus_to_exitcode(raw)
                else:
                    peak = peak_memory_kb(pid)
                    os.write(master, KEY + (ATTRIBUTES if silent else b""))
                key_sent = True
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise RunError(f"{argv}: no end after {TIMEOUT} s ({len(data)} bytes)")
            quiet = SILENT_QUIET if silent else QUIET
            wait = quiet if screen is None and screen_bytes is None and data else remaining
            ready, _, _ = select.select([master], [], [], min(wait, remaining))
            if not ready:
                if screen is None and screen_bytes is None and data:
                    screen = len(data)
                continue
            try:
                chunk = os.read(master, 65536)
            except OSError:  # EIO: the program and every copy of its terminal are gone
                break
            if not chunk:
                break
            data += chunk
            replies, asked = answers(data, asked)
            if replies and not silent:
                os.write(master, replies)
            if screen is None:
                last = time.perf_counter()
    finally:
        os.close(master)
        if status is None:
            _, raw = os.waitpid(pid, 0)
            status = os.waitstatus_to_exitcode(raw)
    if screen is None:  # the program ended before the screen was complete
        screen = len(data)
    return bytes(data), screen, last - start, peak, key_sent, status


def instructions(valgrind, program, name, columns, rows, screen_bytes, out_file, silent):
    """Instructions the whole process executes, counted by callgrind."""
    log = out_file + ".log"
    argv = [valgrind, "--tool=callgrind", "--trace-children=no", f"--log-file={log}",
            f"--callgrind-out-file={out_file}", program, name]
    _, _, _, _, _, status = run(argv, columns, rows, screen_bytes, silent)
    with open(log) as text:
        counts = re.findall(r"^==\d+== Collected : (\d+)$", text.read(), re.M)
    if not counts:
        raise RunError(f"callgrind counted nothing for {program} {name} (log: {log})")
    if status != 0:
        raise RunError(f"{program} {name} under callgrind ended with status {status}")
    return int(counts[-1])


# --- the two programs leave the same screen


def check_screens(tool, floor, name, columns, rows, work):
    sys.path.insert(0, os.path.join(HERE, "..", "tests", "terminal"))
    import tmuxpane  # pylint: disable=import-outside-toplevel

    shown = []
    for program in (tool, floor):
        with tmuxpane.Pane(columns, rows, lifetime=60) as pane:
            pane.start([program, name], cwd=work, stdout=tmuxpane.TERMINAL,
                       stderr=tmuxpane.TERMINAL)
            pane.wait_settled(quiet=QUIET, timeout=30)
            if pane.running():
                pane.send_bytes(KEY)
            status = pane.wait_exit(timeout=30)
            pane.wait_finished(timeout=30)
            shown.append((pane.screen(), pane.cursor(), status))
    (tool_rows, tool_cursor, tool_status), (floor_rows, floor_cursor, _) = shown
    if tool_status != 0:
        raise RunError(f"{name}: the tool ended with status {tool_status} in tmux")
    if (tool_rows, tool_cursor) != (floor_rows, floor_cursor):
        raise RunError(f"{columns}x{rows}, {name[:60]}: the floor's screen differs from the "
                       "tool's:\n" + tmuxpane.screen_difference(tool_rows, tool_cursor,
                                                                floor_rows, floor_cursor))


# --- the table and the targets


def ratio(a, b):
    return a / b if b else float("inf")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tool", required=True,
                        help="the bmphead executable, or a build folder that holds it")
    parser.add_argument("--floor", required=True,
                        help="the floor program (bench/floor.c built), or a folder that holds it")
    parser.add_argument("--sample", default=os.path.join(HERE, "..", "samples", "sample.bmp"))
    parser.add_argument("--runs", type=int, default=21,
                        help="paint-time runs of each program in each round")
    parser.add_argument("--rounds", type=int, default=7, help="rounds of paint-time runs")
    parser.add_argument("--cases", help="comma-separated case names (default: all); "
                        + ", ".join(case[0] for case in CASES))
    parser.add_argument("--no-time", action="store_true", help="no paint times (CI)")
    parser.add_argument("--no-screen-check", action="store_true")
    parser.add_argument("--headless-instructions", type=int,
                        help="the instructions of the sample's run with no terminal (counted "
                             "by the caller), which may be no more than its run at 80x25 in one")
    parser.add_argument("--keep", help="a folder for the files and profiles, kept")
    parser.add_argument("--valgrind", default=shutil.which("valgrind"))
    args = parser.parse_args()

    tool, floor = (os.path.abspath(os.path.join(path, name) if os.path.isdir(path) else path)
                   for path, name in ((args.tool, "bmphead"), (args.floor, "floor")))
    sample = os.path.abspath(args.sample)
    for path in (tool, floor, sample):
        if not os.path.isfile(path):
            parser.error(f"{path}: no such file")
    if not args.valgrind:
        parser.error("valgrind not found")
    keys = [case[0] for case in CASES]
    if args.cases:
        wanted = args.cases.split(",")
        unknown = [key for key in wanted if key not in keys]
        if unknown:
            parser.error(f"unknown cases: {', '.join(unknown)}")
        keys = [key for key in keys if key in wanted]

    work = os.path.abspath(args.keep) if args.keep else tempfile.mkdtemp(prefix="bmphead-tp-")
    os.makedirs(work, exist_ok=True)
    os.chdir(work)  # names are relative, as a user types them
    try:
        cases = prepare(work, sample, keys)
        results = measure(args, tool, floor, cases, work)
    except RunError as error:
        print(f"terminal_path: {error}", file=sys.stderr)
        return 2
    finally:
        if not args.keep:
            os.chdir("/")
            shutil.rmtree(work, ignore_errors=True)
    return report(args, results)


def measure(args, tool, floor, cases, work):
    results = {}
    for key, (name, label, columns, rows) in cases.items():
        print(f"-- {label}: {columns}x{rows}, name of {len(name):,} characters, "
              f"{len(name.encode()):,} bytes", file=sys.stderr, flush=True)
        if not args.no_screen_check:
            check_screens(tool, floor, name, columns, rows, work)
        result = {"label": label}
        for who, program in (("tool", tool), ("floor", floor)):
            data, screen, _, peak, key_sent, status = run([program, name], columns, rows,
                                                          silent=key in SILENT)
            if status != 0:
                raise RunError(f"{program} {name[:60]} ended with status {status}")
            if not data:
                raise RunError(f"{program} wrote nothing to its terminal")
            result[who] = {"bytes": len(data), "screen": screen, "peak": peak,
                           "waits": key_sent}
            result[who]["instructions"] = instructions(
                args.valgrind, program, name, columns, rows, screen,
                os.path.join(work, f"callgrind.{who}.{key}"), key in SILENT)
        if not result["tool"]["waits"]:
            raise RunError(f"the tool did not wait for a key on {label}")
        results[key] = result
    if not args.no_time:
        paint_times(args, tool, floor, cases, results)
    if args.headless_instructions is not None and AREA_BASE in cases:
        results[AREA_BASE]["headless"] = args.headless_instructions
    return results


def paint_times(args, tool, floor, cases, results):
    """The rounds go through every case in turn, so that each case's rounds are spread over the
    whole measurement, and so over whatever else the machine does meanwhile."""
    print(f"-- paint times: {args.rounds} rounds of {args.runs} runs of each program in each "
          "case", file=sys.stderr, flush=True)
    times = {key: {"tool": [], "floor": []} for key in cases}
    for _ in range(args.rounds):
        for key, (name, _, columns, rows) in cases.items():
            round_times = {"tool": [], "floor": []}
            for _ in range(args.runs):
                for who, program in (("tool", tool), ("floor", floor)):
                    _, _, paint, _, _, status = run([program, name], columns, rows,
                                                    results[key][who]["screen"],
                                                    key in SILENT)
                    if status != 0:
                        raise RunError(f"{program} ended with status {status}")
                    round_times[who].append(paint)
            results[key].setdefault("rounds", []).append(
                ratio(statistics.median(round_times["tool"]),
                      statistics.median(round_times["floor"])))
            for who in round_times:
                times[key][who] += round_times[who]
    for key, both in times.items():
        for who, values in both.items():
            results[key][who]["paint"] = statistics.median(values)


def report(args, results):
    print()
    timed = not args.no_time
    print(f"{'case':<28} {'bmphead':>12} {'floor':>9} {'ratio':>6} {'bytes / floor':>16}"
          f" {'ratio':>6} {'peak mem':>9}"
          + (f" {'paint':>8} {'floor':>8} {'ratio':>6}" if timed else ""))
    for result in results.values():
        tool, floor = result["tool"], result["floor"]
        paint = ""
        if "paint" in tool:
            paint = (f" {tool['paint'] * 1e3:6.3f}ms {floor['paint'] * 1e3:6.3f}ms"
                     f" {ratio(tool['paint'], floor['paint']):6.2f}")
        peak = f"{tool['peak']:,} KB" if tool["peak"] else "-"
        print(f"{result['label']:<28} {tool['instructions']:>12,} {floor['instructions']:>9,}"
              f" {ratio(tool['instructions'], floor['instructions']):6.2f}"
              f" {tool['bytes']:>7,} / {floor['bytes']:<6,}"
              f" {ratio(tool['bytes'], floor['bytes']):6.2f} {peak:>9}{paint}")
    if "headless" in results.get(AREA_BASE, {}):
        print(f"with no terminal, the sample: {results[AREA_BASE]['headless']:,} instructions")
    print()

    checks = []

    def check(what, value, limit):
        checks.append(value <= limit)
        print(f"{'PASS' if value <= limit else 'FAIL'}  {what} = {value:.3f} (target <= {limit})")

    def check_rounds(what, rounds, limit):
        """A verdict only when every round is on the same side of the limit."""
        low, high = min(rounds), max(rounds)
        spread = f"rounds {low:.3f} to {high:.3f}, median {statistics.median(rounds):.3f}"
        if low <= limit < high:
            print(f"----  {what}: {spread} (target <= {limit}): the target lies within the "
                  "rounds' spread, no verdict")
            return
        checks.append(high <= limit)
        print(f"{'PASS' if high <= limit else 'FAIL'}  {what}: {spread} (target <= {limit})")

    def instr(key):
        return results[key]["tool"]["instructions"]

    if AREA_BASE in results:
        for key in AREA_CASES:
            if key in results:
                check(f"instructions, {results[key]['label']} / {results[AREA_BASE]['label']}",
                      ratio(instr(key), instr(AREA_BASE)), AREA_LIMIT)
        big = "sample-500x200"
        if big in results and results[big]["tool"]["peak"] and results[AREA_BASE]["tool"]["peak"]:
            check("peak memory, sample 500x200 / 80x25",
                  ratio(results[big]["tool"]["peak"], results[AREA_BASE]["tool"]["peak"]),
                  MEMORY_LIMIT)
        check("instructions, sample 80x25, bmphead / floor",
              ratio(instr(AREA_BASE), results[AREA_BASE]["floor"]["instructions"]),
              SAMPLE_LIMIT)
        if "headless" in results[AREA_BASE]:
            check("instructions, sample, with no terminal / in an 80x25 terminal",
                  ratio(results[AREA_BASE]["headless"], instr(AREA_BASE)), HEADLESS_LIMIT)
    for short, long in LINEAR_PAIRS:
        if short in results and long in results:
            check(f"instructions, {results[long]['label']} / {results[short]['label']}",
                  ratio(instr(long), instr(short)), LINEAR_LIMIT)
    for key, limit in NAME_LIMITS.items():
        if key in results:
            check(f"instructions, {results[key]['label']}, bmphead / floor",
                  ratio(instr(key), results[key]["floor"]["instructions"]), limit)
    for result in results.values():
        check(f"bytes, {result['label']}, bmphead / floor",
              ratio(result["tool"]["bytes"], result["floor"]["bytes"]), BYTES_LIMIT)
    plain, asking = ASKING_PAINT
    if all(key in results and "paint" in results[key]["tool"] for key in ASKING_PAINT):
        gap = (results[asking]["tool"]["paint"] - results[plain]["tool"]["paint"]) * 1e3
        check(f"paint time in ms, {results[asking]['label']} - {results[plain]['label']}, "
              "the medians of all runs", gap, ASKING_PAINT_LIMIT_MS)
    for key, limit in PAINT_LIMITS.items():
        if key in results and "rounds" in results[key]:
            check_rounds(f"paint time, {results[key]['label']}, bmphead / floor, the medians of "
                         f"{args.runs} runs in each of {args.rounds} rounds",
                         results[key]["rounds"], limit)
    return 0 if all(checks) else 1


if __name__ == "__main__":
    sys.exit(main())
