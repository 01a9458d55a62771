#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""bmphead in a real terminal: the screen, the cursor and the exit status of whole runs, with
the terminal's modes and queued input checked after each.

Usage: test_viewer.py --tool PATH [TestClass ...]
"""

import os
import signal
import time

from viewer_case import (LOGO_HEADER, TOP_DOWN_HEADER, TOP_DOWN_REPORT, ViewerTest, golden_screen,
                         main)
from tmuxpane import TERMINAL

# Row 1 is empty; the cursor waits at column 1 of row 21.
LOGO_SCREEN = golden_screen("logo")
TOP_DOWN_SCREEN = golden_screen("topdown")


class WorkedExamples(ViewerTest):
    def test_logo_as_a_user_runs_it(self):
        # Standard output and error left on the terminal: whatever reached them would show.
        self.write_file("LOGO.BMP", LOGO_HEADER)
        pane = self.start_tool(["LOGO.BMP"], stdout=TERMINAL, stderr=TERMINAL)
        self.assertScreen(pane, LOGO_SCREEN, (1, 21), timeout=10)
        self.assertWaitsForKey(pane)
        pane.send_keys("x")
        self.assertExit(pane, 0)
        self.assertScreen(pane, LOGO_SCREEN, (1, 21))
        self.assertCleanEnd(pane)

    def test_top_down_with_redirected_streams(self):
        # Keys come from the terminal itself, and the screen never goes to standard output.
        self.write_file("TOPDOWN.BMP", TOP_DOWN_HEADER)
        pane = self.start_tool(["TOPDOWN.BMP"], stdin="/dev/null")
        self.assertScreen(pane, TOP_DOWN_SCREEN, (1, 21), timeout=10)
        self.assertWaitsForKey(pane)
        pane.send_keys("Enter")
        self.assertExit(pane, 0)
        self.assertScreen(pane, TOP_DOWN_SCREEN, (1, 21))
        self.assertCleanEnd(pane, stdout=b"")


class EarlyEnds(ViewerTest):
    """Runs that end without a key: each must end by itself, and quickly."""

    def test_no_argument_leaves_a_blank_screen(self):
        pane = self.start_tool([])
        self.assertExit(pane, 0)
        self.assertScreen(pane, [], (1, 1))
        self.assertCleanEnd(pane)

    def test_a_file_that_does_not_open(self):
        os.mkdir(os.path.join(self.dir, "folder.bmp"))
        for name in ("missing.bmp", "folder.bmp"):
            with self.subTest(name=name):
                pane = self.start_tool([name])
                self.assertExit(pane, 0)
                self.assertScreen(pane, ["The File Doesn't Valid"], (1, 2))
                self.assertCleanEnd(pane)

    def test_a_failing_read(self):
        # Reading /proc/self/mem at offset 0 fails with EIO (5): a real error, no mock.
        pane = self.start_tool(["/proc/self/mem"])
        self.assertExit(pane, 5)
        title = " " * 25 + 'BitMaP File : "/proc/self/mem"'  # a 14-byte name: column 26
        self.assertScreen(pane, ["", title], (1, 4))
        self.assertCleanEnd(pane, stdout=None)
        self.assertFatalReport(pane.stdout, 5)


class TitlePlacement(ViewerTest):
    def test_name_lengths(self):
        name64 = "n" * 60 + ".bmp"
        name65 = "N" * 61 + ".bmp"
        cases = [
            # name, screen rows, cursor
            ("abcd.bmp", ["", " " * 28 + 'BitMaP File : "abcd.bmp"', ""] + TOP_DOWN_REPORT,
             (1, 21)),
            # The title fills row 2 to column 80, so its line end leaves rows 3 and 4 empty.
            (name64, ["", f'BitMaP File : "{name64}"', "", ""] + TOP_DOWN_REPORT, (1, 22)),
            # Column 0 is off the screen: the title starts where the clear left the cursor.
            (name65, [f'BitMaP File : "{name65}', '"', ""] + TOP_DOWN_REPORT, (1, 21)),
        ]
        for name, rows, cursor in cases:
            with self.subTest(length=len(name)):
                self.write_file(name, TOP_DOWN_HEADER)
                pane = self.start_tool([name])
                self.assertScreen(pane, rows, cursor, timeout=10)
                self.assertWaitsForKey(pane, 0.1)
                pane.send_keys("q")
                self.assertExit(pane, 0)
                self.assertScreen(pane, rows, cursor)
                self.assertCleanEnd(pane)


class Keys(ViewerTest):
    def setUp(self):
        super().setUp()
        self.write_file("LOGO.BMP", LOGO_HEADER)

    def test_one_press_of_a_many_byte_key_ends_the_wait(self):
        # All of a key's bytes must be taken, or the rest reaches the shell as typed text;
        # what was typed after the key stays for the shell.
        alt_up = b"\x1b\x1b[A"  # Alt+Up in rxvt
        # What a terminal sends for a click when an earlier program left mouse reporting on:
        # three raw bytes after ESC [ M, here a press at column 10, row 5. It is no key, and
        # none of it is left either.
        mouse = b"\x1b[M\x20\x2a\x25"
        cases = [(key, lambda pane, key=key: pane.send_keys(key), b"")
                 for key in ("Up", "F5", "PageDown", "Escape")]
        cases += [(name, lambda pane, sent=sent: pane.send_bytes(sent), after)  # in one go
                  for name, sent, after in (
                      ("e acute, two bytes in UTF-8", "é".encode(), b""),
                      ("Alt+Up in rxvt", alt_up, b""),
                      ("Alt+Up in rxvt, then z", alt_up + b"z", b"z"),
                      ("X10 mouse report, then z", mouse + b"z", b""),
                      ("X10 mouse report, then z and y", mouse + b"zy", b"y"))]
        for name, send, typed_after in cases:
            with self.subTest(key=name):
                pane = self.start_tool(["LOGO.BMP"])
                self.assertScreen(pane, LOGO_SCREEN, (1, 21), timeout=10)
                send(pane)
                self.assertExit(pane, 0, timeout=10)
                self.assertScreen(pane, LOGO_SCREEN, (1, 21))
                self.assertCleanEnd(pane, leftover=typed_after)

    def test_a_key_on_a_slow_line(self):
        # At 110 bits per second a byte takes 91 ms, and the rest of a key can come later
        # than a terminal emulator's ever does; stty-before is the wrapper's, from before.
        pane = self.start_tool(["LOGO.BMP"], setup=["stty 110 </dev/tty"])
        self.assertScreen(pane, LOGO_SCREEN, (1, 21), timeout=10)
        pane.send_bytes(b"\x1b")
        time.sleep(0.15)
        pane.send_bytes(b"[A")
        self.assertExit(pane, 0, timeout=10)
        self.assertScreen(pane, LOGO_SCREEN, (1, 21))
        self.assertEqual(pane.leftover_input, b"", "input left on the terminal for the shell")
        self.assertRegex(pane.stty_after, r"^speed 110 baud;")

    def hold_read(self, name):
        """A named pipe whose reader blocks until the test writes or closes its end; the
        test's end is open for reading too, so the tool's open finds a writer."""
        path = os.path.join(self.dir, name)
        os.mkfifo(path)
        pipe = open(path, "r+b", buffering=0)  # read and write: opening does not block
        self.addCleanup(pipe.close)
        return pipe

    def test_a_key_typed_before_the_report_ends_the_wait(self):
        pipe = self.hold_read("FIFO.BMP")
        pane = self.start_tool(["FIFO.BMP"])
        title = [""] + [" " * 28 + 'BitMaP File : "FIFO.BMP"']
        self.assertScreen(pane, title, (1, 4), timeout=10)  # held in the read
        pane.send_keys("k")
        self.assertTrue(pane.still_running_after(0.2), "ended before the header came")
        self.assertScreen(pane, title, (1, 4))  # not echoed
        pipe.write(LOGO_HEADER)
        pipe.close()  # the end of the file: the tool's read has all there is
        self.assertExit(pane, 0, timeout=10)  # the key was kept for the wait
        self.assertScreen(pane, [""] + [title[1]] + LOGO_SCREEN[2:], (1, 21))
        self.assertCleanEnd(pane)

    def test_break_during_the_wait(self):
        pane = self.start_tool(["LOGO.BMP"])
        self.assertScreen(pane, LOGO_SCREEN, (1, 21), timeout=10)
        pane.send_keys("C-c")
        self.assertExit(pane, 255, timeout=10)
        self.assertScreen(pane, LOGO_SCREEN + ["^C"], (1, 22))
        self.assertCleanEnd(pane)

    def test_break_during_the_read_discards_typed_keys(self):
        # A signal rather than the interrupt key, which would have the terminal itself
        # throw the typed keys away.
        self.hold_read("FIFO.BMP")
        pane = self.start_tool(["FIFO.BMP"])
        title = ["", " " * 28 + 'BitMaP File : "FIFO.BMP"']
        self.assertScreen(pane, title, (1, 4), timeout=10)
        pane.send_text("zz")
        self.assertTrue(pane.still_running_after(0.1), "ended before the header came")
        pane.send_signal(signal.SIGINT)
        self.assertExit(pane, 255, timeout=10)
        self.assertScreen(pane, title + ["", "^C"], (1, 5))
        self.assertCleanEnd(pane)


class NoTerminal(ViewerTest):
    """No controlling terminal and no standard stream a terminal: /dev/tty cannot open."""

    def test_screen_rows_go_to_standard_error(self):
        self.write_file("LOGO.BMP", LOGO_HEADER)
        result = self.run_headless(["LOGO.BMP"], timeout=10)  # no key to wait for
        self.assertEqual(result.stderr.decode(), "\n".join(LOGO_SCREEN) + "\n")
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.returncode, 0)

    def test_failing_read(self):
        result = self.run_headless(["/proc/self/mem"], timeout=10)
        self.assertEqual(result.stderr.decode(),
                         "\n" + " " * 25 + 'BitMaP File : "/proc/self/mem"\n')
        self.assertFatalReport(result.stdout, 5)
        self.assertEqual(result.returncode, 5)

    def test_a_screen_that_cannot_be_written(self):
        # /dev/full fails every write with ENOSPC (28), as a full disk does: the screen's rows
        # are lost, so the run fails as after a failed read, at the check of its own after
        # the screen. An earlier fatal end keeps its status and its one report.
        self.write_file("LOGO.BMP", LOGO_HEADER)
        cases = [
            # args, status, standard output
            (["LOGO.BMP"], 28, b"Runtime error 028 at 0003:0010.\r\n"),
            (["missing.bmp"], 28, b"Runtime error 028 at 0003:0010.\r\n"),
            (["/proc/self/mem"], 5, b"Runtime error 005 at 0001:0070.\r\n"),
            ([], 0, b""),  # a blank screen: nothing to write, so nothing failed
        ]
        for args, status, stdout in cases:
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                result = self.run_headless(args, stderr=full, timeout=10)
                self.assertEqual(result.stdout, stdout)
                self.assertEqual(result.returncode, status)


if __name__ == "__main__":
    main()
