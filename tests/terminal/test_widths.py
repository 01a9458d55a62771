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

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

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
    """A pseudo-terminal whose other side this test reads and writes itself, answering only
    when it chooses to."""

    WAIT = 0.5  # how long the tool waits for answers
    REPORT_END = re.escape(b"256 Colour")

    def start(self, name, typed_before=b""):
        """The tool showing `name` (LOGO_HEADER) with the pseudo-terminal as its controlling
        terminal, `typed_before` already typed; returns the process, the master side (the
        terminal) and the slave side (what the shell would read afterwards)."""
        self.write_file(name, LOGO_HEADER)
        master, slave = new_pty(self)
        os.write(master, typed_before)
        return tool_on_pty(self, slave, [name], output=None), master, slave

    def assertStillWaits(self, tool, seconds=0.3):
        time.sleep(seconds)
        self.assertIsNone(tool.poll(), "the tool ended without a key")

    def test_no_answer_costs_a_bounded_wait_and_no_key(self):
        tool, master, _ = self.start("Ж-файл.bmp")
        asked = time.monotonic()
        data = read_terminal_until(self, master, re.escape(b"\x1b[6n"))
        data += read_terminal_until(self, master, self.REPORT_END)
        waited = time.monotonic() - asked
        self.assertEqual(data.count(b"\x1b[6n"), 5, "one question for each of Ж ф а й л")
        self.assertGreaterEqual(waited, self.WAIT * 0.9)
        self.assertLess(waited, self.WAIT + 2)
        # The title with the table's widths, one column each: from column 25, the quote at 39,
        # Ж at 40, "-" at 41, ф а й л at 42 to 45, and ".bmp" at 46.
        self.assertIn(b'\x1b[2;25HBitMaP File : "', data)
        self.assertIn(b'\x1b[2;46H.bmp"', data)
        # An answer that comes too late is no key.
        os.write(master, b"\x1b[1;2R" * 5)
        self.assertStillWaits(tool)
        os.write(master, b"x")
        self.assertEqual(tool.wait(10), 0)

    def test_a_key_typed_while_it_asks_ends_the_wait(self):
        tool, master, _ = self.start("Жук.bmp")
        read_terminal_until(self, master, re.escape(b"\x1b[6n"))
        os.write(master, b"x\x1b[1;2R")  # a key, then the answer: the key is kept
        read_terminal_until(self, master, self.REPORT_END)
        self.assertEqual(tool.wait(10), 0)

    def test_answers_are_no_keys(self):
        tool, master, _ = self.start("ЖЖ.bmp")
        data = read_terminal_until(self, master, re.escape(b"\x1b[6n"))
        self.assertEqual(data.count(b"\x1b[6n"), 1, "one question for the one character")
        started = time.monotonic()
        os.write(master, b"\x1b[1;")  # an answer in two pieces
        time.sleep(0.05)
        os.write(master, b"2R")
        read_terminal_until(self, master, self.REPORT_END)
        self.assertLess(time.monotonic() - started, self.WAIT, "an answer ends the wait for it")
        self.assertStillWaits(tool)
        tool.send_signal(signal.SIGTERM)
        self.assertEqual(tool.wait(10), -signal.SIGTERM)

    def test_keys_typed_before_it_would_ask_are_left_as_they_are(self):
        # The answers would come behind them, and all but the first key are the shell's: the
        # tool asks nothing, the first key ends the wait, the rest stays.
        tool, master, slave = self.start("Ж-файл.bmp", typed_before=b"xls\n")
        data = read_terminal_until(self, master, self.REPORT_END)
        self.assertEqual(tool.wait(10), 0)
        self.assertNotIn(b"\x1b[6n", data)
        os.set_blocking(slave, False)
        self.assertEqual(os.read(slave, 64), b"ls\n")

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
        os.write(master, b"\x1b[1;2R\x1b[1;3R")
        data = read_terminal_until(self, master, self.REPORT_END)
        self.assertIn(b'\x1b[2;23HBitMaP File : "', data)
        self.assertIn(b"\x1b[2;40H-cafe", data)
        self.assertIn(b'\x1b[2;46H.bmp"', data)
        os.write(master, b"x")
        self.assertEqual(tool.wait(10), 0)

    def test_a_name_with_nothing_to_ask_about_asks_nothing(self):
        tool, master, _ = self.start("报告-文件 Cafe.bmp")
        started = time.monotonic()
        data = read_terminal_until(self, master, self.REPORT_END)
        self.assertLess(time.monotonic() - started, self.WAIT)
        self.assertNotIn(b"\x1b[6n", data)
        os.write(master, b"x")
        self.assertEqual(tool.wait(10), 0)


if __name__ == "__main__":
    main()
