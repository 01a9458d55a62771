#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""bmphead.exe under wine in a real terminal: wine draws its console on the tmux pane, so the
same screens as on POSIX are checked, with the exit status of each run. Keys that tmux cannot
send (a modifier alone, Ctrl-C as a key record) come from a helper that runs the tool in its
own console and writes key records into the console input; it also reports the console's input
mode before and after the tool.

What wine's console in a pane asks for: nothing may reach the pane before wine starts (wine
assumes a blank screen and sends only changes), so there is no prelude and wine's own messages
go to a file; it draws on whichever of standard output and error is the terminal; keys reach
the console only when standard input is the terminal.

Usage: test_windows.py --tool bmphead.exe --helper console_helper.exe --wine-prefix DIR
                       [TestClass ...]
"""

import argparse
import os
import shutil
import sys
import tempfile
import unittest

import tmuxpane
import viewer_case
from tmuxpane import CAPTURE, TERMINAL
from viewer_case import LOGO_HEADER, TOP_DOWN_HEADER, TOP_DOWN_REPORT, golden_screen

LOGO_SCREEN = golden_screen("logo")
TOP_DOWN_SCREEN = golden_screen("topdown")

HELPER = None
WINE_PREFIX = None
WINE = None  # the loader, which is also the process the pane sees running

# Virtual-key codes and control-key states of console key records.
VK_SHIFT, VK_CONTROL, VK_MENU, VK_CAPITAL, VK_NUMLOCK = 0x10, 0x11, 0x12, 0x14, 0x90
VK_ESCAPE, VK_UP, VK_C, VK_D, VK_I, VK_OEM_4 = 0x1B, 0x26, 0x43, 0x44, 0x49, 0xDB
VK_NUMPAD0 = 0x60
SHIFT_PRESSED, LEFT_CTRL_PRESSED, LEFT_ALT_PRESSED = 0x10, 0x08, 0x02
CAPSLOCK_ON, NUMLOCK_ON = 0x80, 0x20

# The console's input modes the tool changes for the wait: line input, echo, processed input.
WAIT_MODE_BITS = 0x7


def windows_path(path):
    """A Linux path as wine's drive Z: shows it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def title_row(name):
    """Row 2 of the report for a name of fewer than 64 bytes: centred by its length in bytes."""
    column = ((80 - len(name.encode("utf-8"))) >> 1) - 7
    return " " * (column - 1) + f'BitMaP File : "{name}"'


def key(down, virtual_key, character=0, state=0):
    return f"{int(down)} {virtual_key:x} {character:x} {state:x}"


def press(virtual_key, character=0, state=0):
    """A key's down and up records."""
    return [key(True, virtual_key, character, state), key(False, virtual_key, character, state)]


class WindowsTest(viewer_case.ViewerTest):
    """Runs bmphead.exe through wine in panes and with no console at all."""

    def wine_env(self):
        # A UTF-8 locale, as tests/windows/wine.sh sets it: wine needs one for names outside
        # ASCII, which the machine may not have set.
        return {"WINEPREFIX": WINE_PREFIX, "WINEDEBUG": "-all", "LC_ALL": "C.UTF-8"}

    def start_windows(self, program, args, *, stdout=TERMINAL, stderr=None, **start):
        """A pane running a Windows program under wine. With standard error left to wine's
        messages (a file of the test's own), it must stay empty: the tool writes nothing
        there while it has a console."""
        if stderr is None:
            stderr = self.messages = os.path.join(self.dir, "wine-messages")
            self.addCleanup(self.assertNoWineMessages)
        return self.start_tool(args, launcher=[WINE], tool=program, program=WINE,
                               env=self.wine_env(), prelude=(), stdout=stdout, stderr=stderr,
                               **start)

    def start_exe(self, args, **start):
        return self.start_windows(viewer_case.TOOL, args, **start)

    def assertNoWineMessages(self):
        with open(self.messages, "rb") as messages:
            self.assertEqual(messages.read(), b"", "standard error under wine")

    def assertKeyEnds(self, pane, keys, screen=LOGO_SCREEN):
        self.assertScreen(pane, screen, (1, 21))
        self.assertWaitsForKey(pane)
        pane.send_keys(*keys)
        self.assertExit(pane, 0)
        self.assertScreen(pane, screen, (1, 21))
        self.assertCleanEnd(pane)


class WorkedExamples(WindowsTest):
    def test_logo(self):
        self.write_file("LOGO.BMP", LOGO_HEADER)
        pane = self.start_exe(["LOGO.BMP"])
        self.assertKeyEnds(pane, ["x"])

    def test_top_down_with_standard_output_redirected(self):
        # The screen is the console's, never standard output's; wine draws on standard error.
        self.write_file("TOPDOWN.BMP", TOP_DOWN_HEADER)
        pane = self.start_exe(["TOPDOWN.BMP"], stdout=CAPTURE, stderr=TERMINAL)
        self.assertKeyEnds(pane, ["Enter"], TOP_DOWN_SCREEN)
        self.assertEqual(pane.stdout, b"")


class EarlyEnds(WindowsTest):
    """Runs that end without a key, each by itself and quickly."""

    def test_no_argument_leaves_a_blank_screen(self):
        pane = self.start_exe([])
        self.assertExit(pane, 0)
        self.assertScreen(pane, [], (1, 1))
        self.assertCleanEnd(pane)

    def test_a_file_that_does_not_open(self):
        os.mkdir(os.path.join(self.dir, "folder.bmp"))
        # CONIN$ is the console itself: a device that would wait for input.
        for name in ("missing.bmp", "folder.bmp", "CONIN$"):
            with self.subTest(name=name):
                pane = self.start_exe([name])
                self.assertExit(pane, 0)
                self.assertScreen(pane, ["The File Doesn't Valid"], (1, 2))
                self.assertCleanEnd(pane)

    def test_a_failing_read(self):
        # Under wine, reading Linux's /proc/self/mem at offset 0 fails with ERROR_NOT_READY.
        name = "Z:\\proc\\self\\mem"
        pane = self.start_exe([name], stdout=CAPTURE, stderr=TERMINAL)
        self.assertExit(pane, 21)
        self.assertScreen(pane, ["", title_row(name)], (1, 4))
        self.assertCleanEnd(pane, stdout=None)
        self.assertFatalReport(pane.stdout, 21)

    def test_a_failing_read_with_standard_output_on_the_console(self):
        # As a user has it: the report lands below the screen, and the cursor stays below the
        # report, so whatever comes next leaves it whole.
        name = "Z:\\proc\\self\\mem"
        pane = self.start_exe([name])
        self.assertExit(pane, 21)
        self.assertScreen(pane, ["", title_row(name), "", "Runtime error 021 at 0001:0070."],
                          (1, 5))
        self.assertCleanEnd(pane)


class TitlePlacement(WindowsTest):
    def test_names_of_any_length_and_script(self):
        name64 = "n" * 60 + ".bmp"
        name65 = "N" * 61 + ".bmp"
        cases = [
            ("abcd.bmp", ["", title_row("abcd.bmp"), ""] + TOP_DOWN_REPORT, (1, 21)),
            # The title fills row 2 to column 80, so its line end leaves rows 3 and 4 empty.
            (name64, ["", f'BitMaP File : "{name64}"', "", ""] + TOP_DOWN_REPORT, (1, 22)),
            # Column 0 is off the screen: the title starts where the clear left the cursor.
            (name65, [f'BitMaP File : "{name65}', '"', ""] + TOP_DOWN_REPORT, (1, 21)),
            # The wide command line carries any script; the column counts the name's bytes.
            ("Картинка.bmp", ["", title_row("Картинка.bmp"), ""] + TOP_DOWN_REPORT, (1, 21)),
            ("画像 1.bmp", ["", title_row("画像 1.bmp"), ""] + TOP_DOWN_REPORT, (1, 21)),
        ]
        for name, rows, cursor in cases:
            with self.subTest(name=name):
                self.write_file(name, TOP_DOWN_HEADER)
                pane = self.start_exe([name])
                self.assertScreen(pane, rows, cursor)
                self.assertWaitsForKey(pane, 0.1)
                pane.send_keys("q")
                self.assertExit(pane, 0)
                self.assertScreen(pane, rows, cursor)
                self.assertCleanEnd(pane)


class Keys(WindowsTest):
    def setUp(self):
        super().setUp()
        self.write_file("LOGO.BMP", LOGO_HEADER)

    def test_one_press_of_any_key_ends_the_wait(self):
        # Home and End reach wine's console from the pane as ESC [ 1 ~ and ESC [ 4 ~, which it
        # turns into records with neither a virtual key nor a character.
        for keys in (["Up"], ["F5"], ["PageDown"], ["Home"], ["End"], ["Escape"], ["-l", "é"]):
            with self.subTest(keys=keys):
                self.assertKeyEnds(self.start_exe(["LOGO.BMP"]), keys)

    def test_ctrl_c_is_a_key_and_no_break(self):
        # Wine delivers it as a control event whatever the input mode: the handler takes it as
        # the key, so the tool ends with status 0 and no "^C".
        self.assertKeyEnds(self.start_exe(["LOGO.BMP"]), ["C-c"])

    def test_closing_the_console_ends_the_tool(self):
        pane = self.start_exe(["LOGO.BMP"])
        pid = pane.wait_started()
        self.assertScreen(pane, LOGO_SCREEN, (1, 21))
        pane.kill_pane()
        pane.wait_until(lambda: not os.path.exists(f"/proc/{pid}"), "the tool to end", 10)


class KeyRecords(WindowsTest):
    """The helper runs the tool in its console and writes records into the console input."""

    def setUp(self):
        super().setUp()
        self.write_file("LOGO.BMP", LOGO_HEADER)

    def start_helper(self, args, attribute=0, line=None, **start):
        """The helper's files for this run (keys-N, modes, attributes, left) in a folder of its
        own. attribute: the colours it gives the cell under the cursor first. line: (program,
        command line) to run as it is, instead of the tool with args."""
        self.sent = 0
        self.keys = tempfile.mkdtemp(prefix="keys-", dir=self.dir)
        run = ["--line", *line] if line else [windows_path(viewer_case.TOOL), *args]
        return self.start_windows(HELPER, ["keys", windows_path(self.keys), f"{attribute:x}",
                                           *run], **start)

    def send_records(self, pane, records):
        self.sent += 1
        path = os.path.join(self.keys, f"keys-{self.sent}")
        with open(path + ".tmp", "w") as f:
            f.write("\n".join(records) + "\n")
        os.rename(path + ".tmp", path)
        pane.wait_until(lambda: os.path.exists(path + ".sent"), "the helper to send the keys")

    def assertModesBack(self, pane):
        """The console's input modes after the tool are those before it, and they were the
        console's own, with line input, echo and processed input on."""
        pane.wait_finished()
        with open(os.path.join(self.keys, "modes")) as f:
            before, after = (int(mode, 16) for mode in f.read().split())
        self.assertEqual(after, before, "the console's input mode after the tool")
        self.assertEqual(before & WAIT_MODE_BITS, WAIT_MODE_BITS, "the console's own mode")

    def test_a_modifier_alone_does_not_end_the_wait_and_ctrl_c_as_a_record_does(self):
        pane = self.start_helper(["LOGO.BMP"])
        self.assertScreen(pane, LOGO_SCREEN, (1, 21))
        alone = [press(VK_SHIFT, state=SHIFT_PRESSED), press(VK_CONTROL, state=LEFT_CTRL_PRESSED),
                 press(VK_MENU, state=LEFT_ALT_PRESSED), press(VK_CAPITAL, state=CAPSLOCK_ON),
                 press(VK_NUMLOCK, state=NUMLOCK_ON), [key(False, VK_C, ord("c"))]]
        for records in alone:
            self.send_records(pane, records)
            self.assertWaitsForKey(pane, 0.3)
        self.send_records(pane, [key(True, VK_CONTROL, 0, LEFT_CTRL_PRESSED),
                                 *press(VK_C, 3, LEFT_CTRL_PRESSED),
                                 key(False, VK_CONTROL)])
        self.assertExit(pane, 0)
        self.assertScreen(pane, LOGO_SCREEN, (1, 21))  # no "^C": a key, not the break
        self.assertCleanEnd(pane)
        self.assertModesBack(pane)

    def test_keys_that_end_the_wait(self):
        # A character not on the layout, a paste, a program writing into the input: Alt down,
        # then Alt up carrying the character, once for each UTF-16 unit. Alt with digits on the
        # keypad: the character on Alt's release, the digits no keys of their own.
        def on_alt_release(*units):
            return [record for unit in units for record in
                    (key(True, VK_MENU, 0, LEFT_ALT_PRESSED), key(False, VK_MENU, unit))]
        digits = [record for digit in (0, 2, 3, 3)
                  for record in press(VK_NUMPAD0 + digit, state=LEFT_ALT_PRESSED)]
        cases = [
            ("an arrow key", press(VK_UP)),
            # Non-Latin layouts and wine send a character with virtual-key 0.
            ("a character with no key", press(0, ord("ж"))),
            ("a check mark on Alt's release", on_alt_release(0x2713)),
            ("an emoji, in two UTF-16 units", on_alt_release(0xD83D, 0xDE00)),
            ("Alt+0233", [key(True, VK_MENU, 0, LEFT_ALT_PRESSED), *digits,
                          key(False, VK_MENU, 0xE9)]),
        ]
        for what, records in cases:
            with self.subTest(what):
                pane = self.start_helper(["LOGO.BMP"])
                self.assertScreen(pane, LOGO_SCREEN, (1, 21))
                self.send_records(pane, records)
                self.assertExit(pane, 0)
                self.assertCleanEnd(pane)
                self.assertModesBack(pane)
                with open(os.path.join(self.keys, "left")) as f:
                    self.assertEqual(f.read().split(), [], "the keys left for the next program")

    def test_a_key_takes_its_own_record_and_leaves_what_follows(self):
        # The console gives keys as records, never as a terminal's byte sequences: Escape is
        # one key, however much a recogniser of terminal keys would wait for after it.
        escape = press(VK_ESCAPE, 0x1B)
        cases = [
            ("Escape, then d i", escape + press(VK_D, ord("d")) + press(VK_I, ord("i")),
             ["64", "69"]),
            ("Escape, then Escape [ 1 ; d",
             escape + escape + [key(True, 0, ord(c)) for c in "[1;d"], ["1b", "5b", "31", "3b", "64"]),
            ("Ctrl-[, then d",
             press(VK_OEM_4, 0x1B, LEFT_CTRL_PRESSED) + press(VK_D, ord("d")), ["64"]),
        ]
        for what, records, left in cases:
            with self.subTest(what):
                pane = self.start_helper(["LOGO.BMP"])
                self.assertScreen(pane, LOGO_SCREEN, (1, 21))
                self.send_records(pane, records)
                self.assertExit(pane, 0)
                self.assertScreen(pane, LOGO_SCREEN, (1, 21))
                self.assertCleanEnd(pane)
                with open(os.path.join(self.keys, "left")) as f:
                    self.assertEqual(f.read().split(), left, "the keys left for the next program")

    def test_a_quoted_folder_in_the_program_path(self):
        # As cmd passes Z:\...\"My Tools"\bmphead.exe LOGO.BMP: the quotes are the program
        # name's, and LOGO.BMP is the first argument.
        tools = os.path.join(self.dir, "My Tools")
        os.mkdir(tools)
        shutil.copy(viewer_case.TOOL, tools)
        line = windows_path(self.dir) + '\\"My Tools"\\bmphead.exe LOGO.BMP'
        pane = self.start_helper([], line=(windows_path(os.path.join(tools, "bmphead.exe")), line))
        self.assertScreen(pane, LOGO_SCREEN, (1, 21))
        self.send_records(pane, press(VK_D, ord("d")))
        self.assertExit(pane, 0)
        self.assertCleanEnd(pane)

    def test_the_text_keeps_the_colours_of_the_cell_under_the_cursor(self):
        yellow_on_blue = 0x1E
        pane = self.start_helper(["LOGO.BMP"], attribute=yellow_on_blue)
        self.assertScreen(pane, LOGO_SCREEN, (1, 21))
        self.send_records(pane, press(VK_UP))
        self.assertExit(pane, 0)
        pane.wait_finished()
        with open(os.path.join(self.keys, "attributes")) as f:
            self.assertEqual(f.read().split(), ["1e"], "the colours of the window's cells")

    def test_the_modes_are_back_after_every_early_end(self):
        cases = [([], 0), (["missing.bmp"], 0), (["Z:\\proc\\self\\mem"], 21)]
        for args, status in cases:
            with self.subTest(args=args):
                pane = self.start_helper(args)
                self.assertExit(pane, status)
                self.assertModesBack(pane)


class NoConsole(WindowsTest):
    """No console and no terminal at all: the rows go to standard error, with CR LF."""

    def run_without_console(self, args):
        return tmuxpane.run_headless([WINE, viewer_case.TOOL, *args], cwd=self.dir,
                                     env=self.wine_env(), timeout=20)

    def test_screen_rows_go_to_standard_error(self):
        self.write_file("LOGO.BMP", LOGO_HEADER)
        result = self.run_without_console(["LOGO.BMP"])
        self.assertEqual(result.stderr.decode(), "\r\n".join(LOGO_SCREEN) + "\r\n")
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.returncode, 0)

    def test_failing_read(self):
        name = "Z:\\proc\\self\\mem"
        result = self.run_without_console([name])
        self.assertEqual(result.stderr.decode(), "\r\n" + title_row(name) + "\r\n")
        self.assertFatalReport(result.stdout, 21)
        self.assertEqual(result.returncode, 21)


class StartedByAProgram(WindowsTest):
    """A program that starts the tool: with a creation flag, in a pseudo console, or with a
    named pipe of its own to read. The helper runs with no console itself."""

    CREATE_NO_WINDOW, DETACHED_PROCESS = 0x08000000, 0x00000008
    CMD = "C:\\windows\\system32\\cmd.exe"

    def setUp(self):
        super().setUp()
        self.write_file("LOGO.BMP", LOGO_HEADER)
        self.out = tempfile.mkdtemp(prefix="run-", dir=self.dir)

    def helper(self, *args):
        return tmuxpane.run_headless([WINE, HELPER, args[0], windows_path(self.out), *args[1:]],
                                     cwd=self.dir, env=self.wine_env(), timeout=60)

    def output(self, name):
        with open(os.path.join(self.out, name), "rb") as f:
            return f.read()

    def test_with_no_console_window_the_rows_go_to_standard_error_and_nothing_waits(self):
        # CREATE_NO_WINDOW gives a console that nobody sees: as good as none.
        tool = windows_path(viewer_case.TOOL)
        logo = "\r\n".join(LOGO_SCREEN) + "\r\n"
        cases = [
            ("CREATE_NO_WINDOW", self.CREATE_NO_WINDOW, [tool, "LOGO.BMP"], logo),
            ("CREATE_NO_WINDOW, a missing file", self.CREATE_NO_WINDOW, [tool, "missing.bmp"],
             "The File Doesn't Valid\r\n"),
            ("cmd /c, started with CREATE_NO_WINDOW", self.CREATE_NO_WINDOW,
             [self.CMD, "/c", tool, "LOGO.BMP"], logo),
            ("DETACHED_PROCESS", self.DETACHED_PROCESS, [tool, "LOGO.BMP"], logo),
        ]
        for what, flags, line, rows in cases:
            with self.subTest(what):
                result = self.helper("start", f"{flags:x}", *line)
                self.assertEqual(result.returncode, 0, "the tool's status (124: it waited)")
                self.assertEqual(self.output("stderr").decode(), rows)
                self.assertEqual(self.output("stdout"), b"")

    def test_a_pseudo_console_is_a_console(self):
        # ConPTY, as Windows Terminal and ssh start programs: the tool draws and waits there.
        result = self.helper("pty", windows_path(viewer_case.TOOL), "LOGO.BMP")
        self.assertTrue(os.path.exists(os.path.join(self.out, "waited")), "waited for a key")
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"BitMaP File", self.output("output"))

    def test_a_pipe_whose_server_disconnects_ends_at_its_last_byte(self):
        # Flush, then disconnect: the read after the last byte fails with
        # ERROR_PIPE_NOT_CONNECTED, the writer's end of the pipe as a closed one is.
        pipe = f"\\\\.\\pipe\\bmphead-{os.getpid()}"
        result = self.helper("pipe", pipe, windows_path(os.path.join(self.dir, "LOGO.BMP")),
                             windows_path(viewer_case.TOOL))
        self.assertEqual(self.output("stdout"), b"", "a fatal report")
        self.assertEqual(result.returncode, 0)
        rows = ["", title_row(pipe), ""] + LOGO_SCREEN[3:]
        self.assertEqual(self.output("stderr").decode(), "\r\n".join(rows) + "\r\n")


def main():
    global HELPER, WINE_PREFIX, WINE
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--helper", required=True)
    parser.add_argument("--wine-prefix", required=True)
    known, rest = parser.parse_known_args()
    HELPER = os.path.realpath(known.helper)
    WINE_PREFIX = os.path.realpath(known.wine_prefix)
    WINE = shutil.which("wine64") or "/usr/lib/wine/wine64"
    if not os.access(WINE, os.X_OK):
        WINE = shutil.which("wine")
    WINE = os.path.realpath(WINE)
    sys.argv = [sys.argv[0], *rest]
    viewer_case.main()


if __name__ == "__main__":
    main()
