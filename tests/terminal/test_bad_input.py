#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""bmphead against bad input: hostile and broken names, odd files, terminals of other sizes,
signals at the read and at the key wait, and a stripped or misleading environment.

Every expected screen comes from the model in tests/model, written apart from the tool and
built as a program of its own (see viewer_screen): the report decoded from the file's bytes,
and the console's rules (immediate wrap past the last column, a line end on the bottom row
scrolls, a placement outside the window does nothing, each character of a name takes the
columns the generated width table gives it) applied to the tool's statements at the pane's
size. After every run the terminal's modes must be as before.

Usage: test_bad_input.py --tool PATH [--model PATH] [TestClass ...]
"""

import ctypes
import fcntl
import locale
import os
import re
import resource
import select
import shlex
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time
import unicodedata
import unittest

import tmuxpane
import viewer_case
from viewer_case import LOGO_HEADER, TOP_DOWN_HEADER, ViewerTest, golden_screen, main
from tmuxpane import TERMINAL

# --- the model


# How a terminal draws the characters whose columns it decides, for the model: "table" as
# Unicode's data (a terminal that does not answer), "library" as the C library's wcwidth (tmux,
# which gives a character it does not know no column), "cjk" so but with the East Asian
# ambiguous ones two columns wide (xterm -cjk_width). The tests run on this machine, so its C
# library is the terminal's, also when the tool runs under an emulator.
_LIBC = ctypes.CDLL(None)
_LIBC.wcwidth.argtypes = [ctypes.c_wchar]


def terminal_columns(name, terminal):
    """--columns for the model: what `terminal` gives each character of `name` outside ASCII."""
    if terminal == "table":
        return []
    locale.setlocale(locale.LC_CTYPE, "C.UTF-8")
    columns = {}
    for character in name.decode("utf-8", "replace"):
        if ord(character) >= 0x80:
            width = max(_LIBC.wcwidth(character), 0)
            if terminal == "cjk" and unicodedata.east_asian_width(character) == "A":
                width = 2
            columns[ord(character)] = width
    return ["--columns", ",".join(f"{point:x}={width}" for point, width in sorted(columns.items()))]


def model_screen(name, width, height, data=None, terminal="table"):
    """(rows, cursor) from the model program: the title alone, or with the report of `data`;
    the characters whose columns the terminal decides drawn as `terminal` draws them."""
    header = [] if data is None else ["-"]
    out = subprocess.run([viewer_case.MODEL, *terminal_columns(name, terminal), str(width),
                          str(height), name, *header],
                         input=data, stdout=subprocess.PIPE, check=True).stdout
    cursor, *rows = out.decode().split("\n")[:-1]
    column, row = cursor.split()
    return rows, (int(column), int(row))


def viewer_screen(name, data, width=80, height=25, terminal="table"):
    """(rows, cursor) once the tool has shown file `name` (bytes) holding `data`."""
    return model_screen(name, width, height, bytes(data), terminal)


def title_only_screen(name, width=80, height=25):
    """(rows, cursor) while the tool reads the file, or after a failed read."""
    return model_screen(name, width, height)


def report_rows(data):
    """The report's rows for a file holding `data`, down to the empty row below it."""
    rows, _ = viewer_screen(b"LOGO.BMP", data)
    return rows[3:rows.index("", 3)]


NOT_VALID = (["The File Doesn't Valid"], (1, 2))

# A header in which every byte counts and none is zero, so a cut anywhere changes a value.
BUSY_HEADER = b"BM" + bytes((i * 73 + 41) % 251 + 1 for i in range(2, 512))

UNPRIVILEGED = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


def arg(name):
    """A name in bytes as an argument that reaches the tool byte for byte."""
    return os.fsdecode(name)


class BadInputTest(ViewerTest):
    def shows(self, args, rows, cursor, timeout=10, **start):
        """A full run: the screen and cursor, a key wait, a key ends it with 0, the screen
        stays, the terminal is as before. Returns the pane."""
        pane = self.start_tool(args, **start)
        self.assertScreen(pane, rows, cursor, timeout=timeout)
        self.assertWaitsForKey(pane, 0.1)
        pane.send_keys("x")
        self.assertExit(pane, 0)
        self.assertScreen(pane, rows, cursor)
        self.assertCleanEnd(pane)
        return pane

    def not_valid(self, args, **start):
        pane = self.start_tool(args, **start)
        self.assertExit(pane, 0)
        self.assertScreen(pane, *NOT_VALID)
        self.assertCleanEnd(pane)
        return pane


class Names(BadInputTest):
    def test_escape_sequences_in_a_name_are_shown_not_acted_on(self):
        # Would set the window title, clear the screen and home the cursor, with 7-bit and
        # UTF-8 C1 introducers; every control character must show as one '?'.
        name = (b"\x1b]0;PWNED\x07\x1b]2;PWNED\x1b\\\x1b[2J\x1b[H"
                b"\xc2\x9b2J\xc2\x9d0;PWNED\x07.bmp")
        self.write_file(arg(name), LOGO_HEADER)
        rows, cursor = viewer_screen(name, LOGO_HEADER)
        self.assertEqual(rows[1].strip(),
                         'BitMaP File : "?]0;PWNED??]2;PWNED?\\?[2J?[H?2J?0;PWNED?.bmp"')
        pane = self.shows([arg(name)], rows, cursor)
        self.assertNotIn("PWNED", pane.title())  # tmux takes a title from OSC 0 and 2

    def test_names_that_are_not_valid_utf8(self):
        cases = [
            b"bad\xff\xfe.bmp",              # bytes that never occur in UTF-8
            b"over\xc0\xaflong.bmp",         # an overlong '/'
            b"sur\xed\xa0\x80rogate.bmp",    # an encoded surrogate
            b"cut\xe2\x82.bmp",              # a sequence cut short
            b"caf\xc3\xa9 \xe2\x82\xac\xff.bmp",  # valid ones, then a stray byte
        ]
        for name in cases:
            with self.subTest(name=name):
                self.write_file(arg(name), LOGO_HEADER)
                self.shows([arg(name)], *viewer_screen(name, LOGO_HEADER))
        # The model's reading, spelt out once.
        self.assertEqual(viewer_screen(cases[2], LOGO_HEADER)[0][1],
                         ' ' * 24 + 'BitMaP File : "sur???rogate.bmp"')

    # Each character takes the columns a terminal gives it, so the title stays where the
    # terminal puts it and the report rows below are where they always are; a character that
    # could hide or reorder text shows as '?'. The title column comes from the bytes.
    def test_names_in_other_scripts(self):
        names = {
            "Japanese": "café-ファイル.bmp",
            "Chinese": "报告-文件.bmp",
            "Korean, syllables and jamo": "사진-\u1112\u1161\u11ab.bmp",
            "Devanagari": "नमस्ते.bmp",
            "Hebrew with points": "שָׁלוֹם.bmp",
            "Arabic": "مَرْحَبًا.bmp",
            "Thai": "สวัสดี.bmp",
            "Latin in NFD": unicodedata.normalize("NFD", "Crème brûlée.bmp"),
            "an emoji": "\U0001F600-smile.bmp",
            # A terminal that reordered it would show "invoice-exe.jpg".
            "a right-to-left override": "invoice-\u202egpj.exe",
        }
        report = golden_screen("logo")[3:]
        for what, name in names.items():
            with self.subTest(what):
                shown = name.replace("\u202e", "?")
                name = name.encode()
                self.write_file(arg(name), LOGO_HEADER)
                rows, cursor = viewer_screen(name, LOGO_HEADER)
                self.assertEqual(rows[1].lstrip(" "), f'BitMaP File : "{shown}"')
                self.assertEqual(rows[3:20], report)
                self.shows([arg(name)], rows, cursor)

    # A wide character that would start in the last column leaves it blank and starts the next
    # row; a mark joins the character in the last column, and one that a wrap leaves at column
    # 1 has nothing to join and shows as '?'.
    def test_a_wide_character_at_the_last_column(self):
        # A name over 64 bytes puts the title column off the screen, so the title starts at
        # the top-left; one of 40 bytes puts it at column 13 of row 2. At 40 columns the
        # report's longest lines wrap: 30 rows keep the title on the screen.
        prefix = 'BitMaP File : "'
        cases = [
            ("a" * 64 + "日本語" + "b" * 40, 80, 25,
             [prefix + "a" * 64, "日本語" + "b" * 40 + '"']),
            ("a" * 12 + "日本語" + "c" * 19, 40, 30,
             ["", " " * 12 + prefix + "a" * 12, "日本語" + "c" * 19 + '"']),
            ("e" * 63 + "e\u0301f\u0301x" + "d" * 40, 80, 25,
             [prefix + "e" * 63 + "e\u0301f", "?x" + "d" * 40 + '"']),
        ]
        for name, width, height, title in cases:
            with self.subTest(name=name, width=width):
                name = name.encode()
                rows, cursor = viewer_screen(name, LOGO_HEADER, width, height)
                self.assertEqual(rows[:len(title)], title)
                self.write_file(arg(name), LOGO_HEADER)
                self.shows([arg(name)], rows, cursor, width=width, height=height)

    def test_a_name_starting_with_a_dash_is_a_file_name(self):
        for name in (b"-", b"--help", b"-h.bmp"):
            with self.subTest(name=name):
                self.write_file(arg(name), LOGO_HEADER)
                self.shows([arg(name)], *viewer_screen(name, LOGO_HEADER))

    def test_names_the_system_cannot_open(self):
        os.symlink("self.bmp", os.path.join(self.dir, "self.bmp"))
        os.symlink("b.bmp", os.path.join(self.dir, "a.bmp"))
        os.symlink("a.bmp", os.path.join(self.dir, "b.bmp"))
        self.write_file("x.bmp", LOGO_HEADER)
        cases = {
            "a component over the name limit": "x" * 256 + ".bmp",
            "a path over the path limit, to a file that exists": "./" * 2100 + "x.bmp",
            "a link to itself": "self.bmp",
            "a loop of two links": "a.bmp",
        }
        for what, name in cases.items():
            with self.subTest(what):
                self.not_valid([name])


class Permissions(BadInputTest):
    """Runs as an unprivileged user, for whom the permissions are real (root may read and
    write any file)."""

    def setUp(self):
        super().setUp()
        self.root = os.geteuid() == 0
        self.start = {}
        if self.root:
            # The user must reach its working directory and the tool wherever the tests and
            # the build live, so both go to a folder of their own under /tmp.
            self.dir = tempfile.mkdtemp(prefix="bmphead-test-", dir="/tmp")
            self.addCleanup(shutil.rmtree, self.dir, True)
            os.chmod(self.dir, 0o755)
            tool = os.path.join(self.dir, "bmphead")
            if viewer_case.EMULATED:
                # A cross build's tool is a script that runs the emulator on the program in
                # the build, which may be in a folder the user cannot enter (a clone in
                # /root): the program comes along, and the script's copy runs the copy.
                program = os.path.join(self.dir, "bmphead-emulated")
                shutil.copy(viewer_case.EMULATED, program)
                with open(viewer_case.TOOL) as f:
                    script = f.read()
                self.assertIn(viewer_case.EMULATED, script, "the tool's script")
                with open(tool, "w") as f:
                    f.write(script.replace(viewer_case.EMULATED, program))
                os.chmod(tool, 0o755)
                tmuxpane.EXECS[os.path.realpath(tool)] = viewer_case.RUNS_AS
            else:
                shutil.copy(viewer_case.TOOL, tool)
            self.start = {"launcher": UNPRIVILEGED, "tool": tool}

    def test_files_the_user_may_not_read(self):
        secret = self.write_file("secret.bmp", LOGO_HEADER)
        os.chmod(secret, 0o600 if self.root else 0)  # a file of root's, or a closed one
        private = os.path.join(self.dir, "private")
        os.mkdir(private)
        self.write_file("private/open.bmp", LOGO_HEADER)
        os.chmod(private, 0o700 if self.root else 0)  # a folder it may not enter
        self.addCleanup(os.chmod, private, 0o700)
        for name in ("secret.bmp", "private/open.bmp"):
            with self.subTest(name=name):
                self.not_valid([name], **self.start)

    def test_a_read_only_file_is_shown(self):
        # Asking for write access as well would be refused.
        os.chmod(self.write_file("readonly.bmp", LOGO_HEADER), 0o444)
        self.shows(["readonly.bmp"], *viewer_screen(b"readonly.bmp", LOGO_HEADER),
                   **self.start)


class FileSizes(BadInputTest):
    """Files that end anywhere in the header or far past it: what is missing reads as zero."""

    def test_sizes(self):
        big = self.write_file("big.bmp", BUSY_HEADER)
        os.truncate(big, 5 << 30)  # 5 GiB, sparse: past any 32-bit size
        cases = [("empty.bmp", b"")]
        cases += [(f"cut{size}.bmp", BUSY_HEADER[:size]) for size in (1, 20, 49, 50, 53, 54)]
        cases += [("four.bmp", LOGO_HEADER[:4]), ("exact.bmp", BUSY_HEADER)]
        for name, data in cases:
            self.write_file(name, data)
        cases.append(("big.bmp", BUSY_HEADER))
        for name, data in cases:
            with self.subTest(name=name, size=os.path.getsize(os.path.join(self.dir, name))):
                self.shows([name], *viewer_screen(name.encode(), data))

    def test_the_model_gives_the_worked_examples_screens(self):
        # The model is a second opinion; the shared golden screens tie it to the first.
        for name, data, screen in ((b"LOGO.BMP", LOGO_HEADER, "logo"),
                                   (b"TOPDOWN.BMP", TOP_DOWN_HEADER, "topdown")):
            expected = golden_screen(screen)
            self.assertEqual(viewer_screen(name, data),
                             (expected + [""] * (25 - len(expected)), (1, 21)))

    def test_the_model_reads_cut_fields_as_the_format_does(self):
        # Anchors for the model the other cases trust: 42 4D 36 B4 is a size of 46134, an
        # empty file is all zeros with no signature, all FF is -1, 65535 and 255.
        self.assertIn("File Size = 46134 Bytes", report_rows(LOGO_HEADER[:4]))
        empty = report_rows(b"")
        self.assertEqual(len(empty), 16)
        self.assertIn("Type of Compression : 0 ==> No Compression", empty)
        ones = report_rows(b"\xff" * 512)
        self.assertIn("Height of Bitmap = -1 Pixels", ones)
        self.assertIn("Number of Bits Per Pixel = 65535", ones)
        self.assertIn("Type of Compression : 255 ==>", ones)

    def test_all_ff_and_all_00_headers(self):
        for name, data in (("ones.bmp", b"\xff" * 512), ("zeros.bmp", bytes(512))):
            with self.subTest(name=name):
                self.write_file(name, data)
                self.shows([name], *viewer_screen(name.encode(), data))


class SpecialFiles(BadInputTest):
    def test_a_named_pipe_with_no_writer_reads_as_empty(self):
        os.mkfifo(os.path.join(self.dir, "pipe.bmp"))
        self.shows(["pipe.bmp"], *viewer_screen(b"pipe.bmp", b""), timeout=10)

    def test_a_named_pipe_that_delivers_the_header_in_pieces(self):
        path = os.path.join(self.dir, "slow.bmp")
        os.mkfifo(path)
        pipe = open(path, "r+b", buffering=0)  # a writer, so the tool's read waits for data
        self.addCleanup(pipe.close)
        pane = self.start_tool(["slow.bmp"])
        self.assertScreen(pane, *title_only_screen(b"slow.bmp"), timeout=10)
        for piece in (LOGO_HEADER[:5], LOGO_HEADER[5:31], LOGO_HEADER[31:]):
            pipe.write(piece)
            time.sleep(0.05)
        pipe.close()
        rows, cursor = viewer_screen(b"slow.bmp", LOGO_HEADER)
        self.assertScreen(pane, rows, cursor)
        pane.send_keys("x")
        self.assertExit(pane, 0)
        self.assertCleanEnd(pane)

    def test_devices_and_proc_files(self):
        with open("/proc/version", "rb") as f:
            version = f.read()
        for name, data in ((b"/dev/zero", bytes(512)), (b"/proc/version", version)):
            with self.subTest(name=name):
                self.shows([arg(name)], *viewer_screen(name, data))

    def test_a_terminal_is_no_file(self):
        # Read as one, it would take the keyboard, unechoed, as the header until 512 bytes
        # were typed. Standard input is the pane's terminal.
        master, slave = os.openpty()  # another terminal, which no one types at
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        for name in ("/dev/tty", "/dev/stdin", os.ttyname(slave)):
            with self.subTest(name=name):
                self.not_valid([name])

    def test_a_failing_read_with_standard_output_on_the_terminal(self):
        # The report line lands at the cursor, below the title, as the last thing shown.
        pane = self.start_tool(["/proc/self/mem"], stdout=TERMINAL)
        self.assertExit(pane, 5)
        rows, _ = title_only_screen(b"/proc/self/mem")
        screen = pane.wait_for_text("Runtime error") and pane.screen()
        self.assertEqual(screen[:3], rows[:3])
        self.assertRegex(screen[3], r"^Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\.$")
        self.assertEqual(screen[4:], [""] * 21)
        self.assertEqual(pane.cursor(), (1, 5))
        self.assertCleanEnd(pane)


class TerminalSizes(BadInputTest):
    def test_sizes(self):
        # 40 columns: the title wraps and so do the longer report lines; 20 by 5: the title
        # column lies outside the window and the report scrolls up to its last rows.
        self.write_file("LOGO.BMP", LOGO_HEADER)
        for width, height in ((80, 25), (80, 24), (40, 25), (42, 25), (132, 43), (20, 5)):
            with self.subTest(width=width, height=height):
                rows, cursor = viewer_screen(b"LOGO.BMP", LOGO_HEADER, width, height)
                pane = self.shows(["LOGO.BMP"], rows, cursor, width=width, height=height)
                self.assertEqual(pane.size(), (width, height))

    def test_the_model_at_small_sizes(self):
        # 40 columns: the 42-character lines and the title wrap, which scrolls rows 1 to 4
        # away; 20 by 5: only the end of the last two lines is left.
        rows, cursor = viewer_screen(b"LOGO.BMP", LOGO_HEADER, 40, 25)
        self.assertEqual(rows[:3], ["************* BitMaP Header ************", "**",
                                    "File Type : BMP"])
        self.assertEqual(rows[14:16], ["Type of Compression : 0 ==> No Compressi", "on"])
        self.assertEqual((rows[23:], cursor), (["**", ""], (1, 25)))
        rows, cursor = viewer_screen(b"LOGO.BMP", LOGO_HEADER, 20, 5)
        self.assertEqual(rows, ["P = 256 Colour", "*" * 20, "*" * 20, "**", ""])
        self.assertEqual(cursor, (1, 5))
        # 42 columns: a 42-character line fills its row and the cursor has already moved on
        # when the line end comes, so an empty row follows each banner and rule.
        rows, _ = viewer_screen(b"LOGO.BMP", LOGO_HEADER, 42, 25)
        self.assertEqual(rows[-4:], ["Colour Used By BitMaP = 256 Colour", "*" * 42, "", ""])

    def test_the_largest_window_under_a_limit_on_memory(self):
        # The terminal says 1024 by 1024 (the pane stays 80 by 25, the report fits in it): the
        # model fits in 16 MiB of address space; in less, the run ends with one line.
        with open(viewer_case.TOOL, "rb") as f:
            if b"__asan_init" in f.read():
                self.skipTest("AddressSanitizer needs far more address space than the limit")
        if viewer_case.RUNS_AS:
            self.skipTest("the emulator itself does not start in so little address space")
        self.write_file("LOGO.BMP", LOGO_HEADER)
        rows, cursor = viewer_screen(b"LOGO.BMP", LOGO_HEADER)
        size = re.compile(r"rows \d+; columns \d+;")
        for limit, status in ((16384, 0), (6000, 203)):
            with self.subTest(limit=limit):
                pane = self.start_tool(["LOGO.BMP"],
                                       setup=["stty rows 1024 cols 1024", f"ulimit -v {limit}"])
                if status == 0:
                    self.assertScreen(pane, rows, cursor)
                    pane.send_keys("x")
                self.assertExit(pane, status)
                self.assertEqual(pane.stderr, b"" if status == 0 else b"bmphead: out of memory\n")
                self.assertEqual(size.sub("", pane.stty_after), size.sub("", pane.stty_before))
                self.assertEqual(pane.leftover_input, b"")

    def test_a_terminal_closed_during_the_wait_ends_the_tool(self):
        self.write_file("LOGO.BMP", LOGO_HEADER)
        pane = self.start_tool(["LOGO.BMP"], survive_hangup=True)
        self.assertScreen(pane, *viewer_screen(b"LOGO.BMP", LOGO_HEADER), timeout=10)
        # The wrapper, as the terminal's session leader, takes the SIGHUP and keeps it, so
        # the tool learns of the hangup only from its key read, which fails: the wait ends,
        # with the I/O error (5) that the check after the close reports. Where standard output
        # is the terminal too, no one reads the report; the status still tells.
        pane.kill_pane()
        self.assertExit(pane, 5, timeout=5)
        self.assertEqual(pane.stdout, b"Runtime error 005 at 0001:0090.\r\n")


def read_terminal_until(test, fd, pattern, timeout=10):
    """What the tool wrote on a terminal, read from its other side `fd` until it matches the
    bytes regular expression `pattern` (with `.` matching line ends too); a failure of `test`
    when it does not come."""
    data = b""
    deadline = time.monotonic() + timeout
    while not re.search(pattern, data, re.S):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            test.fail(f"the terminal got {data!r}, without {pattern!r}")
        data += os.read(fd, 4096)
    return data


def new_pty(test):
    """A new pseudo-terminal of 80 by 25, (master, slave), both closed when `test` ends."""
    master, slave = os.openpty()
    test.addCleanup(os.close, master)
    test.addCleanup(os.close, slave)
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return master, slave


def tool_on_pty(test, slave, args, *, in_child=None, output=subprocess.DEVNULL):
    """The tool run with `args` in `test`'s folder, as the test's own child, in a session of
    its own whose controlling terminal and standard input is `slave` (and `output` its
    standard output and error, None for the terminal). The test's end kills and reaps it."""
    def child():
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        if in_child:
            in_child()

    tool = subprocess.Popen([viewer_case.TOOL, *args], cwd=test.dir, stdin=slave,
                            stdout=slave if output is None else output,
                            stderr=slave if output is None else output,
                            start_new_session=True, preexec_fn=child)
    test.addCleanup(tool.wait)
    test.addCleanup(tool.kill)
    return tool


class LostTerminal(ViewerTest):
    """A pseudo-terminal whose other side has been closed, as when the terminal window or the
    connection goes while the tool runs: every write to it fails with EIO."""

    def test_a_screen_the_terminal_refuses_ends_the_run(self):
        path = os.path.join(self.dir, "FIFO.BMP")
        os.mkfifo(path)
        pipe = open(path, "r+b", buffering=0)  # holds the tool in its read until written
        self.addCleanup(pipe.close)
        master, slave = os.openpty()
        open_ends = [master, slave]
        self.addCleanup(lambda: [os.close(end) for end in open_ends])

        def in_child():
            # The tool's own session, with the terminal as its controlling one, and the
            # hangup's SIGHUP ignored, as under nohup (the tool keeps it so), so that it
            # lives on to write.
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            signal.signal(signal.SIGHUP, signal.SIG_IGN)

        tool = subprocess.Popen([viewer_case.TOOL, "FIFO.BMP"], cwd=self.dir, stdin=slave,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                start_new_session=True, preexec_fn=in_child)
        self.addCleanup(tool.communicate)  # after the kill: its pipes closed, no zombie
        self.addCleanup(tool.kill)
        os.close(slave)
        open_ends.remove(slave)
        # The title is shown; the tool waits in the read, or is on its way there.
        read_terminal_until(self, master, re.escape(b'BitMaP File : "FIFO.BMP"'))
        os.close(master)  # the terminal's other side is gone
        open_ends.remove(master)
        pipe.write(LOGO_HEADER)
        pipe.close()
        # The next statement that draws (the empty row's line end, or the report's first
        # line) cannot: the check after it ends the run.
        out, err = tool.communicate(timeout=10)
        self.assertFatalReport(out, 5)
        self.assertEqual(err, b"")
        self.assertEqual(tool.returncode, 5)


class WaitSignals(BadInputTest):
    """Signals while the tool waits for its key."""

    def setUp(self):
        super().setUp()
        self.write_file("LOGO.BMP", LOGO_HEADER)
        self.rows, self.cursor = viewer_screen(b"LOGO.BMP", LOGO_HEADER)

    def waiting(self, **start):
        """A pane with the tool at its key wait; returns it and the modes it waits in."""
        pane = self.start_tool(["LOGO.BMP"], **start)
        self.assertScreen(pane, self.rows, self.cursor, timeout=10)
        modes = pane.stty_now()
        self.assertNotEqual(modes, pane.stty_before, "the tool waits in the user's modes")
        self.assertRegex(modes, r"(?<!\S)-icanon(?!\S)")
        self.assertRegex(modes, r"(?<!\S)-echo(?!\S)")
        return pane, modes

    def test_ending_signals(self):
        cases = [(signal.SIGINT, 255), (signal.SIGTERM, 128 + signal.SIGTERM),
                 (signal.SIGHUP, 128 + signal.SIGHUP), (signal.SIGQUIT, 128 + signal.SIGQUIT)]
        for signum, status in cases:
            with self.subTest(signal=signum.name):
                pane, _ = self.waiting(setup=["ulimit -c 0"])  # SIGQUIT leaves no core
                pane.send_signal(signum)
                self.assertExit(pane, status, timeout=10)
                rows, (column, row) = list(self.rows), self.cursor
                if signum == signal.SIGINT:  # the break: "^C" and a line end at the cursor
                    rows[row - 1:row] = ["^C"]
                    row += 1
                self.assertScreen(pane, rows, (column, row))
                self.assertCleanEnd(pane)

    def test_every_ending_signal_puts_the_modes_back(self):
        # Run by `sh -c` as from a script, with no job-control shell that would put the modes
        # back after a job killed by a signal: what the modes are after it is the tool's doing.
        names = ["SIGUSR1", "SIGUSR2", "SIGALRM", "SIGPROF", "SIGVTALRM", "SIGXCPU", "SIGXFSZ",
                 "SIGIO", "SIGPWR", "SIGSYS", "SIGSTKFLT", "SIGSEGV", "SIGBUS", "SIGFPE",
                 "SIGILL", "SIGABRT", "SIGTRAP"]
        signals = [getattr(signal, name) for name in names]
        signals += [signal.SIGRTMIN, signal.SIGRTMIN + 1, signal.SIGRTMAX]
        if viewer_case.RUNS_AS:
            # qemu-user keeps the host's two lowest real-time signals for itself: they end the
            # emulator without reaching the tool, whose handler never runs.
            signals.remove(signal.SIGRTMIN)
            signals.remove(signal.SIGRTMIN + 1)
        for signum in signals:
            with self.subTest(signal=int(signum), name=signal.strsignal(signum)):
                pane, _ = self.waiting(job_control=False, setup=["ulimit -c 0"])
                pane.send_signal(signum)
                self.assertExit(pane, 128 + signum, timeout=10)
                self.assertScreen(pane, self.rows, self.cursor)
                self.assertCleanEnd(pane)

    def test_the_tool_dies_of_the_signal_itself(self):
        # A shell's $? is 128 + n after a death by signal n and after an exit with that status
        # alike; what waits for the tool itself (make, a supervisor, a shell that decides
        # whether to end its script too) tells them apart. So the tool runs as the test's own
        # child, on a terminal of the test's that is its controlling one.
        signals = [signal.SIGTERM, signal.SIGHUP, signal.SIGUSR1, signal.SIGSEGV,
                   signal.SIGRTMAX]
        for signum in signals:
            with self.subTest(signal=int(signum), name=signal.strsignal(signum)):
                master, slave = new_pty(self)
                before = termios.tcgetattr(slave)
                tool = tool_on_pty(
                    self, slave, ["LOGO.BMP"],
                    in_child=lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0)))
                # At the key wait once the last rule is drawn, in its own modes.
                read_terminal_until(self, master, rb"Colour Used By BitMaP = 256 Colour.*\*{42}")
                self.assertNotEqual(termios.tcgetattr(slave), before)
                tool.send_signal(signum)
                tool.wait(timeout=10)
                self.assertEqual(tool.returncode, -signum, "the wait status: killed by it")
                self.assertEqual(termios.tcgetattr(slave), before, "the modes after it")

    def test_a_signal_ignored_at_start_stays_ignored(self):
        # SIGINT and SIGQUIT as a shell without job control starts a job with `&`.
        for name in ("SIGUSR1", "SIGTERM", "SIGRTMIN", "SIGINT", "SIGQUIT"):
            with self.subTest(signal=name):
                pane, _ = self.waiting(job_control=False,
                                       setup=["ulimit -c 0", f"trap '' {name[3:]}"])
                pane.send_signal(getattr(signal, name))
                self.assertWaitsForKey(pane, 0.3)
                pane.send_keys("x")
                self.assertExit(pane, 0)
                self.assertScreen(pane, self.rows, self.cursor)
                self.assertCleanEnd(pane)

    def test_stopped_and_resumed(self):
        pane, modes = self.waiting()
        pane.send_keys("C-z")
        pane.wait_stopped(timeout=10)
        self.assertEqual(pane.stty_while_stopped(), pane.stty_before,
                         "the terminal's modes while the tool is stopped")
        # What the shell or another program writes meanwhile is painted over on resume.
        tty = os.open(pane.tty(), os.O_WRONLY | os.O_NOCTTY)
        os.write(tty, b"\x1b[H\x1b[2J[1]+  Stopped    bmphead LOGO.BMP\r\n$ ")
        os.close(tty)
        pane.wait_for_text("Stopped")
        pane.resume()
        self.assertScreen(pane, self.rows, self.cursor)
        self.assertWaitsForKey(pane, 0.1)
        self.assertEqual(pane.stty_now(), modes, "the modes after the resume")
        pane.send_keys("x")
        self.assertExit(pane, 0)
        self.assertScreen(pane, self.rows, self.cursor)
        self.assertCleanEnd(pane)

    # Fault: run where no shell does job control (straight under a terminal's session leader:
    # `tmux new-window bmphead F`, `ssh -t host bmphead F`, `xterm -e`), the tool's process
    # group is orphaned and the system throws the stop of Ctrl-Z away. The tool has put the
    # user's modes back by then and nothing applies its own again, so it goes on waiting in
    # canonical mode with echo: the key is echoed and does not end the wait.
    def test_a_suspend_key_that_cannot_stop_the_tool(self):
        pane, modes = self.waiting(job_control=False)
        pane.send_keys("C-z")
        self.assertWaitsForKey(pane, 0.2)
        modes_after = pane.stty_now()
        pane.send_keys("x")
        ended_by_key = not pane.still_running_after(1)
        if not ended_by_key:
            pane.send_keys("Enter")  # ends a wait in canonical mode, so nothing is left running
            pane.wait_exit(2)
        self.assertEqual(modes_after, modes, "the modes after a stop that did not happen")
        self.assertTrue(ended_by_key, "the key did not end the wait")
        self.assertEqual(pane.exit_status(), 0)
        self.assertScreen(pane, self.rows, self.cursor)
        self.assertCleanEnd(pane)


class ShellJobs(ViewerTest):
    """The tool as a job of an interactive bash, stopped with Ctrl-Z, started with `&`, put in
    the background with `bg`, and then ended with `kill %1` or brought back with `fg`, all
    typed as a user types them."""

    # How the job gets to be stopped in the background: what is typed, one step after the
    # other. Ctrl-Z stops it at its key wait; started with `&` or continued with `bg`, it
    # draws and stops at its key wait (SIGTTIN), as any program reading the terminal does.
    STARTS = {
        "Ctrl-Z": ["run", "C-z"],
        "&": ["run &"],
        "Ctrl-Z, bg": ["run", "C-z", "bg"],
    }

    def setUp(self):
        super().setUp()
        self.write_file("LOGO.BMP", LOGO_HEADER)
        self.rows, self.cursor = viewer_screen(b"LOGO.BMP", LOGO_HEADER)

    def stopped_job(self, steps):
        """A shell whose one job, the tool, has gone through `steps` and is stopped; returns
        the pane, the job's pid and `stty -a` from before it."""
        pane = tmuxpane.ShellPane(80, 25)
        self.addCleanup(pane.close)
        pane.start_shell(cwd=self.dir, program=viewer_case.TOOL)
        pane.wait_prompt()
        before = pane.record("stty-before", "stty -a")
        for step in steps:
            if step == "C-z":
                pane.send_keys("C-z")
                pane.wait_prompt()
            elif step.startswith("run"):
                pane.command(viewer_case.TOOL + " LOGO.BMP" + step[3:])
                if step == "run":  # in the foreground: at its key wait once all is drawn
                    self.assertScreen(pane, self.rows, self.cursor)
                else:
                    pane.wait_prompt()
            else:
                pane.command(step)
                pane.wait_prompt()
        pid = pane.record_pid()
        pane.wait_until(lambda: pane.process_state(pid) == "T", "the job to stop")
        return pane, pid, before

    def test_kill_ends_a_stopped_or_background_job(self):
        for start, steps in self.STARTS.items():
            with self.subTest(start=start):
                pane, pid, before = self.stopped_job(steps)
                pane.command("kill %1")
                pane.wait_prompt()
                try:
                    # Dead is enough: a busy shell may take a moment to reap it, and the
                    # shell's own job table is checked below.
                    pane.wait_until(lambda: pane.process_state(pid) in (None, "Z"),
                                    "the job to end")
                except tmuxpane.PaneError:
                    self.fail(f"still there after kill %1: {pane.record('jobs', 'jobs -l')}")
                # Each prompt has the shell look at its children again. A child of its own
                # that ends (true) makes bash reap them all: a dead job whose last state change
                # it missed can stay listed as stopped until then.
                pane.wait_until(lambda: not re.search("Stopped|Running",
                                                      pane.record("jobs", "/bin/true; jobs")),
                                "the shell to see the job gone")
                self.assertEqual(pane.record("stty-after", "stty -a"), before,
                                 "stty -a after the job differs from before it")

    def assertKeyEndsJob(self, pane, before):
        """A key ends the job in the foreground with 0, the modes as `before`."""
        pane.send_keys("x")
        pane.wait_prompt()
        self.assertEqual(pane.record("status", "echo $?"), "0\n", "exit status")
        self.assertEqual(pane.record("stty-after", "stty -a"), before,
                         "stty -a after the job differs from before it")

    def test_fg_shows_the_whole_screen_at_once_and_a_key_ends_the_run(self):
        for start, steps in self.STARTS.items():
            with self.subTest(start=start):
                pane, _, before = self.stopped_job(steps)
                pane.command("fg")
                # The shell has written over the screen; it is drawn again with no key.
                self.assertScreen(pane, self.rows, self.cursor)
                self.assertKeyEndsJob(pane, before)

    def test_fg_after_the_pane_got_smaller_draws_within_it(self):
        # The window keeps the size read at start; the redraw is cut to the pane, nothing
        # wraps, and the pane shows the rows down to the cursor's, so that what comes after
        # the report, a break's ^C or the shell's prompt, lands below it and in sight.
        column, row = self.cursor
        rows = self.rows + [""] * (25 - len(self.rows))
        for (width, height), ending in (((40, 12), "a key"), ((45, 6), "a break")):
            with self.subTest(size=f"{width}x{height}", ending=ending):
                pane, _, _ = self.stopped_job(self.STARTS["Ctrl-Z"])
                pane.resize(width, height)
                before = pane.record("stty-resized", "stty -a")  # the new size is in it
                pane.command("fg")
                shown = [text[:width] for text in rows[row - height:row]]
                self.assertScreen(pane, shown, (min(column, width), height))
                if ending == "a key":
                    pane.send_keys("x")
                    pane.wait_prompt()
                    self.assertScreen(pane, shown[:-1] + ["$"], (3, height))
                    self.assertEqual(pane.record("status", "echo $?"), "0\n", "exit status")
                else:
                    pane.send_keys("C-c")
                    pane.wait_prompt()
                    after = [text[:width] for text in rows[row + 1 - height:row - 1]]
                    self.assertScreen(pane, after + ["^C", "$"], (3, height))
                    self.assertEqual(pane.record("status", "echo $?"), "255\n", "exit status")
                self.assertEqual(pane.record("stty-after", "stty -a"), before,
                                 "stty -a after the job differs from before it")


class LeftModes(BadInputTest):
    """Modes an earlier program left on the terminal that would move where the report lands,
    or change how it shows: the console's set-up puts the terminal in the state the screen
    needs, and leaves the colours as they are. The plain screen shows a character of the
    line-drawing set as the letter it stands for, and concealed text as it is, so the styles
    that tmux keeps for the text are checked too."""

    LOGO_SCREEN = golden_screen("logo")
    MODES = {
        # An interrupted progress display leaves its scroll region: each line end would
        # scroll it, and the rows below it would never be reached.
        "a scroll region": r"\033[1;19r",
        # Placements count from the region's top.
        "origin mode with a region": r"\033[5;19r\033[?6h",
        "insert mode": r"\033[4h",
        "no autowrap": r"\033[?7l",
        # As `cat` of a binary file leaves them: letters become lines and corners.
        "a line-drawing set as G0": r"\033(0",
        "a line-drawing set as G1, shifted out": r"\033)0\016",
        "blinking text": r"\033[5m",
        "concealed text": r"\033[8m",
    }

    def setUp(self):
        super().setUp()
        self.write_file("LOGO.BMP", LOGO_HEADER)

    def assertStyles(self, pane, styles):
        self.assertEqual(pane.text_styles(), {frozenset(styles)}, "how the text is shown")

    def test_modes_left_on_before_the_run(self):
        for name, sequence in self.MODES.items():
            with self.subTest(mode=name):
                pane = self.shows(["LOGO.BMP"], self.LOGO_SCREEN, (1, 21),
                                  setup=[f"printf '{sequence}'"])
                self.assertStyles(pane, ())

    def test_colours_left_on_stay_without_blinking_or_concealment(self):
        pane = self.shows(["LOGO.BMP"], self.LOGO_SCREEN, (1, 21),
                          setup=[r"printf '\033[31;44;5;8m'"])
        self.assertStyles(pane, ("foreground 31", "background 44"))

    def test_modes_left_on_while_the_tool_was_stopped(self):
        # Another program run meanwhile, or the shell, may leave them too: the redraw on
        # resume sets the screen up again.
        pane = self.start_tool(["LOGO.BMP"])
        self.assertScreen(pane, self.LOGO_SCREEN, (1, 21), timeout=10)
        pane.send_keys("C-z")
        pane.wait_stopped(timeout=10)
        tty = os.open(pane.tty(), os.O_WRONLY | os.O_NOCTTY)
        os.write(tty, b"\x1b[5;19r\x1b[?6h\x1b[4h\x1b(0\x1b)0\x0e\x1b[5;8m")
        os.close(tty)
        pane.resume()
        self.assertScreen(pane, self.LOGO_SCREEN, (1, 21))
        self.assertStyles(pane, ())
        pane.send_keys("x")
        self.assertExit(pane, 0)
        self.assertScreen(pane, self.LOGO_SCREEN, (1, 21))
        self.assertCleanEnd(pane)


class TerminalReports(ViewerTest):
    """What a terminal sends when an earlier program left its reporting on (mouse clicks,
    focus changes, modifier keys alone, bracketed paste), at the key wait of the tool run from
    an interactive bash: no report is a key, a paste is one key, and the shell then reads only
    what was typed after the key."""

    def setUp(self):
        super().setUp()
        self.write_file("LOGO.BMP", LOGO_HEADER)
        self.rows, self.cursor = viewer_screen(b"LOGO.BMP", LOGO_HEADER)

    def shell(self):
        """A shell at its prompt, and `stty -a` from it."""
        pane = tmuxpane.ShellPane(80, 25)
        self.addCleanup(pane.close)
        pane.start_shell(cwd=self.dir, program=viewer_case.TOOL)
        pane.wait_prompt()
        return pane, pane.record("stty-before", "stty -a")

    def run_tool(self, pane, modes, after=""):
        """Types a command line that switches the DEC modes `modes` on, runs the tool, writes
        its status to a file, switches them off and then runs `after`; returns once the tool
        waits for its key."""
        on = "".join(f"\\033[?{mode}h" for mode in modes)
        off = on.replace("h", "l")
        pane.command(f"printf '{on}'; {shlex.quote(viewer_case.TOOL)} LOGO.BMP; "
                     f"echo $? >\"$OUT/status\"; printf '{off}'{after}")
        self.assertScreen(pane, self.rows, self.cursor)

    def assertStillWaiting(self, pane):
        time.sleep(0.3)
        self.assertFalse(os.path.exists(os.path.join(pane.dir, "status")),
                         "the tool ended without a key")

    def shell_file(self, pane, name):
        with open(os.path.join(pane.dir, name)) as f:
            return f.read()

    def test_reports_and_modifier_keys_alone_are_no_key(self):
        pane, before = self.shell()
        # Clicks (1000) in the SGR form too (1006), focus changes (1004); then what the shell
        # reads after the tool.
        self.run_tool(pane, (1000, 1006, 1004),
                      after='; IFS= read -r line; printf %s "$line" >"$OUT/line"')
        reports = [
            b"\x1b[<0;10;5M", b"\x1b[<0;10;5m",  # SGR: press and release at column 10, row 5
            b"\x1b[M\x20\x2a\x25", b"\x1b[M\x23\x2a\x25",  # X10: press and release
            # X10 in UTF-8 (1005): a press at column 100, row 3, whose column takes two bytes.
            b"\x1b[M\x20\xc2\x84\x23",
            b"\x1b[O", b"\x1b[I",  # focus out and back in
            # kitty's mode that reports every key: Shift, Caps Lock and right Alt pressed alone.
            b"\x1b[57441;2u", b"\x1b[57358;1u", b"\x1b[57449;3u",
        ]
        for report in reports:
            pane.send_bytes(report)
        self.assertStillWaiting(pane)
        self.assertScreen(pane, self.rows, self.cursor)
        pane.send_bytes(b"x" + b"typed after\r")
        pane.wait_prompt()
        self.assertEqual(self.shell_file(pane, "status"), "0\n", "exit status")
        self.assertEqual(self.shell_file(pane, "line"), "typed after",
                         "what the shell read after the tool")
        self.assertEqual(pane.record("stty-after", "stty -a"), before,
                         "stty -a after the tool differs from before it")

    def test_a_bracketed_paste_is_one_key(self):
        pane, before = self.shell()
        self.run_tool(pane, (2004,))
        # A few kibibytes, so that all of it passes through the limit on what is taken.
        pane.paste('touch "$OUT/pasted-1"\n# ' + "x" * 3000 + '\ntouch "$OUT/pasted-2"\n')
        pane.wait_prompt()
        self.assertEqual(self.shell_file(pane, "status"), "0\n", "exit status")
        # Whatever was left for the shell it reads before this line, and runs by then.
        pane.command('echo >"$OUT/done"')
        pane.wait_prompt()
        self.assertTrue(os.path.exists(os.path.join(pane.dir, "done")),
                        "the shell did not run the command typed after the tool")
        self.assertEqual([name for name in os.listdir(pane.dir) if name.startswith("pasted")],
                         [], "pasted lines the shell ran as commands")
        self.assertEqual(pane.record("stty-after", "stty -a"), before,
                         "stty -a after the tool differs from before it")


class ReadSignals(BadInputTest):
    """Signals while the read waits for the rest of the header from a named pipe."""

    def test_signals_in_the_read(self):
        for signum, status in ((signal.SIGINT, 255), (signal.SIGTERM, 128 + signal.SIGTERM),
                               (signal.SIGHUP, 128 + signal.SIGHUP)):
            with self.subTest(signal=signum.name):
                name = f"{signum.name}.bmp"
                path = os.path.join(self.dir, name)
                os.mkfifo(path)
                pipe = open(path, "r+b", buffering=0)
                self.addCleanup(pipe.close)
                pipe.write(LOGO_HEADER[:20])  # part of the header has come, the rest has not
                pane = self.start_tool([name])
                rows, (column, row) = title_only_screen(name.encode())
                self.assertScreen(pane, rows, (column, row), timeout=10)
                self.assertWaitsForKey(pane, 0.1)
                pane.send_signal(signum)
                self.assertExit(pane, status, timeout=10)
                if signum == signal.SIGINT:  # a break the system noticed during the read
                    rows[row - 1] = "^C"
                    row += 1
                self.assertScreen(pane, rows, (column, row))
                self.assertCleanEnd(pane)


class Environment(BadInputTest):
    def test_no_variable_changes_the_screen(self):
        # A name outside ASCII, which a tool that consulted the locale might show otherwise.
        name = "café.bmp"
        self.write_file(name, LOGO_HEADER)
        rows, cursor = viewer_screen(name.encode(), LOGO_HEADER)
        # Set for the tool alone: the wrapper's stty would take COLUMNS as its line width.
        for launcher in (["env", "-i"], ["env", "TERM=dumb"], ["env", "LANG=C", "LC_ALL=C"],
                         ["env", "COLUMNS=10", "LINES=5"]):
            with self.subTest(" ".join(launcher)):
                self.shows([name], rows, cursor, launcher=launcher)


if __name__ == "__main__":
    main()
