#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""bmphead with names whose characters take the columns the terminal decides: East Asian
ambiguous ones, ones the C library gives other columns than Unicode's data, ones newer than
the C library, spacing vowel signs, combining marks, wide emoji. The tool asks the terminal
where the cursor went after each such character and draws the name as the terminal does, or
'?' where the terminal gives one no column or more than two; a terminal that does not answer
gets the table's widths after a bounded wait, and neither the answers nor the wait cost a key
typed meanwhile.

The expected screens come from the model (tests/model), told how the terminal draws those
characters: tmux as the C library's wcwidth, xterm -cjk_width so with the ambiguous ones two
columns wide.

Usage: test_widths.py --tool PATH [--model PATH] [TestClass ...]
"""

import fcntl
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import termios
import time

import tmuxpane
import viewer_case
from test_bad_input import (BadInputTest, arg, new_pty, read_terminal_until, tool_on_pty,
                            viewer_screen)
from viewer_case import LOGO_HEADER, ViewerTest, main

HEXAGRAM = "\u4dc0"

# Names whose characters tmux (the C library's wcwidth) and the table give other columns.
DISPUTED = {
    "hexagrams, two columns in the C library and one in the table": HEXAGRAM * 10 + ".bmp",
    "hexagrams wrapping from row 1 to row 3": "a" * 65 + HEXAGRAM * 60 + ".bmp",
    "an emoji newer than the C library, in no column in tmux": "\U0001fa77" * 5 + " notes.bmp",
}
# Names of characters whose columns the terminal decides, drawn as the table has them here.
AGREED = {
    "Cyrillic, East Asian ambiguous": "Фотография_отпуска_на_море.bmp",
    "ambiguous punctuation and symbols": "§①—…※.bmp",
    "Devanagari spacing vowel signs": "किताब.bmp",
    "Latin with combining accents": "cafe\u0301-re\u0301sume\u0301.bmp",
    "wide emoji": "\U0001f389\U0001f389.bmp",
}


class AskedWidths(BadInputTest):
    """In tmux, which answers where the cursor went as its own width table has it."""

    def test_names_as_the_terminal_draws_them(self):
        for what, name in {**DISPUTED, **AGREED}.items():
            with self.subTest(what):
                name = name.encode()
                rows, cursor = viewer_screen(name, LOGO_HEADER, terminal="library")
                self.write_file(arg(name), LOGO_HEADER)
                self.shows([arg(name)], rows, cursor)

    def test_started_in_the_background_it_asks_in_the_foreground(self):
        name = HEXAGRAM * 3 + ".bmp"
        self.write_file(name, LOGO_HEADER)
        rows, cursor = viewer_screen(name.encode(), LOGO_HEADER, terminal="library")
        pane = tmuxpane.ShellPane(80, 25)
        self.addCleanup(pane.close)
        pane.start_shell(cwd=self.dir, program=viewer_case.TOOL)
        pane.wait_prompt()
        pane.command(f"{viewer_case.TOOL} {name} &")
        pane.wait_prompt()
        pid = pane.record_pid()
        pane.wait_until(lambda: pane.process_state(pid) == "T", "the job to stop")
        pane.command("fg")
        self.assertScreen(pane, rows, cursor)
        pane.send_keys("x")
        pane.wait_prompt()
        self.assertEqual(pane.record("status", "echo $?"), "0\n", "exit status")


class CjkTerminal(ViewerTest):
    """In xterm set for CJK text (-cjk_width), under Xvfb: the ambiguous characters take two
    columns. xterm prints its screen as text to a file when the sequence CSI i is written to
    its terminal, a wide character's right half as U+FFFF."""

    @classmethod
    def setUpClass(cls):
        for program in ("xterm", "Xvfb"):
            if shutil.which(program) is None:
                raise AssertionError(f"{program} not found: apt-get install -y xterm xvfb")
        read, write = os.pipe()
        cls.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                     "1024x768x24", "-nolisten", "tcp"], pass_fds=[write],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as display:
            cls.display = ":" + display.readline().strip()

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.terminate()
        cls.xvfb.wait()

    def xterm_screen(self, name, width=80, height=25):
        """The rows xterm shows once the tool has drawn the report of LOGO_HEADER for file
        `name`, right halves left out."""
        self.write_file(arg(name), LOGO_HEADER)
        run = tempfile.mkdtemp(dir=self.dir)
        tty_file = os.path.join(run, "tty")
        printed = os.path.join(run, "printed")
        script = 'tty >"$0.new" && mv "$0.new" "$0" && exec "$1" "$2"'
        xterm = subprocess.Popen(
            ["xterm", "-display", self.display, "-cjk_width", "-u8",
             "-geometry", f"{width}x{height}",
             "-xrm", f"XTerm*printerCommand: cat >> {printed}", "-xrm", "XTerm*printAttributes: 0",
             "-e", "sh", "-c", script, tty_file, viewer_case.TOOL, arg(name)],
            cwd=self.dir, env={**os.environ, "LANG": "C.UTF-8"},
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(xterm.wait)
        self.addCleanup(xterm.kill)
        deadline = time.monotonic() + 20
        while not os.path.exists(tty_file):
            self.assertLess(time.monotonic(), deadline, "xterm did not start")
            time.sleep(0.05)
        with open(tty_file) as f:
            tty = f.read().strip()
        rows = []
        while not any("*" * 42 == row for row in rows[10:]):
            self.assertLess(time.monotonic(), deadline, f"the report in xterm: {rows}")
            time.sleep(0.2)
            if os.path.exists(printed):
                os.unlink(printed)
            with open(tty, "w") as terminal:
                terminal.write("\033[i")
            time.sleep(0.2)
            if os.path.exists(printed):
                with open(printed, encoding="utf-8") as f:
                    rows = [row.replace("\uffff", "").rstrip(" ") for row in f.read().split("\n")]
        return rows[:height]

    def test_ambiguous_characters_two_columns_wide(self):
        for name in ("Фотография_отпуска_на_море.bmp", "Ж" * 70 + ".bmp"):
            with self.subTest(name=name):
                rows, _ = viewer_screen(name.encode(), LOGO_HEADER, terminal="cjk")
                self.assertEqual(self.xterm_screen(name), rows + [""] * (25 - len(rows)))


class SilentTerminal(ViewerTest):
    """A pseudo-terminal whose other side this test reads and writes itself, answering when it
    chooses to, late, in pieces, in 8-bit form or never; and what is left in its input when the
    tool ends, which is what the shell would read next."""

    BOUND = 1.0  # how long after its questions the tool takes answers before it ends
    REPORT_END = re.escape(b"256 Colour")
    QUESTIONS_END = re.escape(b"\x1b[c")

    def start(self, name, typed_before=b"", in_child=None):
        """The tool showing `name` (LOGO_HEADER) with the pseudo-terminal as its controlling
        terminal, `typed_before` already typed; returns the process, the master side (the
        terminal) and the slave side (what the shell would read afterwards)."""
        self.write_file(name, LOGO_HEADER)
        master, slave = new_pty(self)
        os.write(master, typed_before)
        return tool_on_pty(self, slave, [name], output=None, in_child=in_child), master, slave

    def assertStillWaits(self, tool, seconds=0.3):
        time.sleep(seconds)
        self.assertIsNone(tool.poll(), "the tool ended without a key")

    def assertNothingLeft(self, slave, expected=b"", given_back=False):
        """What the shell would read after the tool: `expected`, and none of the answers.
        `given_back`: the keys went back to the terminal's input through TIOCSTI, whose byte
        qemu's user mode hands on as an int, which a big-endian guest's char does not survive:
        there the keys are only counted."""
        left = pending_input(slave)
        if given_back and viewer_case.RUNS_AS and "s390x" in os.path.basename(viewer_case.RUNS_AS):
            self.assertEqual(len(left), len(expected))
            self.assertNotIn(b"\x1b", left)
        else:
            self.assertEqual(left, expected)

    def paint_time(self, name):
        """Seconds from the start to the whole report on a terminal that never answers."""
        started = time.monotonic()
        tool, master, _ = self.start(name)
        data = read_terminal_until(self, master, self.REPORT_END)
        painted = time.monotonic() - started
        os.write(master, b"x")
        self.assertEqual(tool.wait(10), 0)
        return painted, data

    def test_nothing_waits_for_an_answer(self):
        ascii_time, _ = self.paint_time("Zhuk-file.bmp")
        asking_time, data = self.paint_time("Ж-файл.bmp")
        self.assertEqual(data.count(b"\x1b[6n"), 5, "one question for each of Ж ф а й л")
        self.assertLess(asking_time, ascii_time + 0.25, "the report waited for the answers")
        # The questions, then the whole screen over their samples, in the table's widths: from
        # column 25, the quote at 39, Ж at 40, "-" at 41, ф а й л at 42 to 45, ".bmp" at 46.
        questions = data.index(b"\x1b[6n")
        self.assertLess(questions, data.index(b"\x1b[H\x1b[2J"))
        self.assertIn(b'\x1b[2;25HBitMaP File : "', data)
        self.assertIn(b'\x1b[2;46H.bmp"', data)

    def test_late_answers_correct_the_screen(self):
        tool, master, slave = self.start("ЖЖ-1.bmp")
        data = read_terminal_until(self, master, self.REPORT_END)
        self.assertEqual(data.count(b"\x1b[6n"), 1, "one question for the one character")
        time.sleep(0.3)  # a slow link: the answer comes well after the report
        os.write(master, b"\x1b[1;")  # in two pieces, the second in the 8-bit form's place
        time.sleep(0.02)
        os.write(master, b"3R\x1b[?62;22c")
        # Two columns each: only what changed is sent, the name from Ж on.
        fixed = read_terminal_until(self, master, re.escape(b".bmp\""))
        self.assertRegex(fixed, b"\x1b\\[2;\\d+H\xd0\x96\xd0\x96\x1b\\[2;\\d+H-1.bmp\"")
        self.assertNotIn(b"\x1b[2J", fixed, "the correction is drawn, not the whole screen")
        self.assertStillWaits(tool)
        os.write(master, b"x")
        self.assertEqual(tool.wait(10), 0)
        self.assertNothingLeft(slave)

    def test_eight_bit_answers_are_answers(self):
        tool, master, slave = self.start("Жук.bmp")
        read_terminal_until(self, master, self.QUESTIONS_END)
        os.write(master, b"\x9b1;2R\x9b?62c")
        self.assertStillWaits(tool)
        os.write(master, b"x")
        self.assertEqual(tool.wait(10), 0)
        self.assertNothingLeft(slave)

    def test_on_a_slow_line_an_answer_s_bytes_may_come_slowly(self):
        # At 300 bits per second a byte takes about 33 ms, and a receiver may hold a few back:
        # the rest of an answer may come a good while after its start, and is still no key.
        def slow_line():
            modes = termios.tcgetattr(0)
            modes[4] = modes[5] = termios.B300
            termios.tcsetattr(0, termios.TCSANOW, modes)

        tool, master, slave = self.start("Жук.bmp", in_child=slow_line)
        read_terminal_until(self, master, self.REPORT_END)
        os.write(master, b"\x1b[1;")
        time.sleep(0.2)
        os.write(master, b"2R\x1b[?62c")
        self.assertStillWaits(tool)
        os.write(master, b"x")
        self.assertEqual(tool.wait(10), 0)
        self.assertNothingLeft(slave)

    def test_answers_after_the_key_are_taken_and_keys_typed_meanwhile_are_kept(self):
        for late in (0.0, 0.5):
            with self.subTest(late=late):
                tool, master, slave = self.start("Ж-файл.bmp")
                read_terminal_until(self, master, self.REPORT_END)
                os.write(master, b"xls\r")  # the first key ends the wait; the rest is the shell's
                time.sleep(late)
                os.write(master, b"\x1b[1;2R" * 5 + b"\x1b[?62c")
                self.assertEqual(tool.wait(10), 0)
                self.assertNothingLeft(slave, b"ls\n", given_back=True)

    def test_no_answer_at_all_costs_a_bounded_wait_at_the_end_only(self):
        tool, master, slave = self.start("Ж-файл.bmp")
        read_terminal_until(self, master, self.REPORT_END)
        os.write(master, b"x")
        ended = time.monotonic()
        self.assertEqual(tool.wait(10), 0)
        self.assertLess(time.monotonic() - ended, self.BOUND + 1)
        self.assertNothingLeft(slave)

    def test_a_break_during_the_questions_leaves_no_answer(self):
        tool, master, slave = self.start("Ж-файл.bmp")
        read_terminal_until(self, master, self.REPORT_END)
        os.write(master, b"\x03")  # the interrupt key
        time.sleep(0.2)
        os.write(master, b"\x1b[1;2R" * 5 + b"\x1b[?62c")
        self.assertEqual(tool.wait(10), 255)
        self.assertNothingLeft(slave)

    def test_keys_typed_before_it_would_ask_are_left_as_they_are(self):
        # The answers would come behind them, and all but the first key are the shell's: the
        # tool asks nothing, the first key ends the wait, the rest stays.
        tool, master, slave = self.start("Ж-файл.bmp", typed_before=b"xls\n")
        data = read_terminal_until(self, master, self.REPORT_END)
        self.assertEqual(tool.wait(10), 0)
        self.assertNotIn(b"\x1b[6n", data)
        self.assertNothingLeft(slave, b"ls\n")

    def test_marks_and_wide_emoji_as_the_linux_console_draws_them(self):
        # It gives an emoji one column and a mark a column of its own: the name's 19 bytes put
        # the title at column 23 and the name at 38, so 🎉 🎉 at 38 and 39, "-cafe" at 40 to
        # 44, the mark at 45 and ".bmp" at 46; with the table's widths ".bmp" would be at 47.
        tool, master, _ = self.start("\U0001f389\U0001f389-cafe\u0301.bmp")
        data = read_terminal_until(self, master, re.escape(b"\x1b[6n") + b".*" +
                                   re.escape(b"\x1b[6n"))
        self.assertEqual(data.count(b"\x1b[6n"), 2, "one question for the emoji, one for the mark")
        self.assertIn(b"\x1b[H\xf0\x9f\x8e\x89\x1b[6n", data, "the emoji alone")
        self.assertIn(b"\x1b[Ha\xcc\x81\x1b[6n", data, "the mark after a base")
        self.assertIn(b'\x1b[2;23HBitMaP File : "', data)
        os.write(master, b"\x1b[1;2R\x1b[1;3R\x1b[?6c")
        data = read_terminal_until(self, master, re.escape(b'.bmp"'))
        self.assertIn(b"\x1b[2;40H-cafe", data)
        self.assertIn(b'\x1b[2;46H.bmp"', data)
        os.write(master, b"x")
        self.assertEqual(tool.wait(10), 0)

    def test_a_name_with_nothing_to_ask_about_asks_nothing(self):
        tool, master, _ = self.start("报告-文件 Cafe.bmp")
        data = read_terminal_until(self, master, self.REPORT_END)
        self.assertNotIn(b"\x1b[6n", data)
        os.write(master, b"x")
        self.assertEqual(tool.wait(10), 0)


def pending_input(slave):
    """All that waits to be read on a terminal, a line begun too: read as a shell's line
    editor reads it, a byte at a time and without waiting."""
    modes = termios.tcgetattr(slave)
    modes[3] &= ~termios.ICANON
    modes[6][termios.VMIN] = 0
    modes[6][termios.VTIME] = 0
    termios.tcsetattr(slave, termios.TCSANOW, modes)
    os.set_blocking(slave, False)
    try:
        return os.read(slave, 4096)
    except BlockingIOError:
        return b""


def kill(pid):
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


class JobControl(ViewerTest):
    """The tool as a shell's job on a pseudo-terminal whose other side this test is: a child
    of this test, the session leader, plays the shell, and runs the tool in a process group of
    its own, in the foreground or the background."""

    REPORT_END = re.escape(b"256 Colour")

    def job(self, name, foreground, fg_after=None):
        """(master, tool's pid, reports): the shell child writes a line to `reports` each time
        the tool stops or ends, with what the shell would read on the terminal then. With
        `fg_after`, the shell gives the terminal to the tool, still running, that many seconds
        after it started it in the background, and sends it no continue, as a shell's `fg`
        does with a job that is not stopped. `name` is written with the sample unless it is
        there."""
        if not os.path.exists(os.path.join(self.dir, name)):
            self.write_file(name, LOGO_HEADER)
        master, slave = new_pty(self)
        report_read, report_write = os.pipe()
        self.addCleanup(os.close, report_read)
        pid_read, pid_write = os.pipe()
        shell = os.fork()
        if shell == 0:  # the shell: nothing of the test's runs here but this
            try:
                # Nothing of the test's own, such as a pipe's writer, stays open in the shell.
                keep = {slave, report_write, pid_write}
                for fd in range(3, 1024):
                    if fd not in keep:
                        try:
                            os.close(fd)
                        except OSError:
                            pass
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                signal.signal(signal.SIGTTOU, signal.SIG_IGN)
                tool = os.fork()
                if tool == 0:
                    os.setpgid(0, 0)
                    for fd in (0, 1, 2):
                        os.dup2(slave, fd)
                    os.chdir(self.dir)
                    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
                    os.execv(viewer_case.TOOL, [viewer_case.TOOL, name])
                os.setpgid(tool, tool)
                os.tcsetpgrp(slave, tool if foreground else os.getpgrp())
                os.write(pid_write, f"{tool}\n".encode())
                if fg_after is not None:
                    time.sleep(fg_after)
                    os.tcsetpgrp(slave, tool)
                while True:
                    _, status = os.waitpid(tool, os.WUNTRACED)
                    os.tcsetpgrp(slave, os.getpgrp())
                    time.sleep(0.5)  # for what is still on its way
                    left = pending_input(slave)
                    what = "stopped" if os.WIFSTOPPED(status) else f"ended {status}"
                    os.write(report_write, f"{what} {left!r}\n".encode())
                    if not os.WIFSTOPPED(status):
                        os._exit(0)
            except BaseException as error:  # pylint: disable=broad-except
                os.write(2, f"the shell: {error!r}\n".encode())
            finally:
                os._exit(1)
        os.close(report_write)
        os.close(pid_write)
        self.addCleanup(lambda: os.waitpid(shell, 0))
        self.addCleanup(kill, shell)
        with os.fdopen(pid_read) as pid:
            tool = int(pid.readline())
        self.addCleanup(kill, tool)
        return master, tool, os.fdopen(report_read, "r", buffering=1, closefd=False)

    def next_report(self, reports, timeout=10):
        """The shell's next line, or a failure of the test when none comes in time."""
        if not select.select([reports], [], [], timeout)[0]:
            self.fail("the job neither stopped nor ended")
        return reports.readline()

    def test_a_stop_waits_for_the_answers_on_their_way(self):
        master, tool, reports = self.job("Ж-файл.bmp", foreground=True)
        read_terminal_until(self, master, self.REPORT_END)
        os.write(master, b"\x1a")  # the suspend key
        time.sleep(0.3)
        os.write(master, b"\x1b[1;2R" * 5 + b"\x1b[?62c")
        self.assertEqual(self.next_report(reports), "stopped b''\n", "the shell reads no answer")

    def test_given_the_terminal_while_it_runs_its_modes_go_on(self):
        # The header comes through a named pipe only once the tool has the terminal: started in
        # the background, it left the modes as they were, and must put them on at its key wait.
        path = os.path.join(self.dir, "FIFO.BMP")
        os.mkfifo(path)
        pipe = os.open(path, os.O_RDWR)  # the tool's read waits until it is written and closed
        master, _, reports = self.job("FIFO.BMP", foreground=False, fg_after=0.2)
        time.sleep(0.5)
        os.write(pipe, LOGO_HEADER)
        os.close(pipe)
        read_terminal_until(self, master, self.REPORT_END)
        os.write(master, b"x")  # one key, with no line end
        self.assertEqual(self.next_report(reports), "ended 0 b''\n")

    def test_in_the_background_it_asks_nothing(self):
        master, tool, reports = self.job("Ж-файл.bmp", foreground=False)
        self.assertEqual(self.next_report(reports), "stopped b''\n", "stopped at its key wait")
        os.set_blocking(master, False)
        try:
            data = os.read(master, 65536)
        except BlockingIOError:
            data = b""
        self.assertIn(b"BitMaP File", data, "the report is drawn")
        self.assertNotIn(b"\x1b[6n", data, "no question from the background")


if __name__ == "__main__":
    main()
