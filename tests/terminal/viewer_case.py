# SPDX-License-Identifier: MIT
"""What the terminal tests of bmphead share: the tool's path, header bytes and report rows of
two known images, and a TestCase base that runs the tool in a pane and checks how it ended.

A test script calls main(), which takes `--tool PATH`, `--model PATH` (the program that
prints expected screens, tests/model/expected_screen.cpp; by default where the build puts it
beside the tool) and `--runs-as EMULATOR` when the tool is a script that execs an emulator,
and passes the rest to unittest.
"""

import argparse
import os
import re
import shutil
import sys
import tempfile
import unittest

import tmuxpane

TOOL = None  # set by main()
MODEL = None
RUNS_AS = None  # the emulator that runs it, when TOOL is a script that execs one
EMULATED = None  # and the program the emulator runs, as the script names it

GOLDEN_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "golden")


def golden_screen(name):
    """The expected screen of a worked example, shared with the unit tests and the package
    check: tests/golden/NAME.screen, one line per row down to the last that holds text."""
    with open(os.path.join(GOLDEN_DIR, name + ".screen"), encoding="utf-8") as screen:
        return screen.read().split("\n")[:-1]


def golden_header(name):
    """The first 54 bytes of a worked example's file, shared with the unit tests:
    tests/golden/NAME.header."""
    with open(os.path.join(GOLDEN_DIR, name + ".header"), "rb") as header:
        return header.read()


# A 640 by 480 picture at 8 bits per pixel: the first 54 bytes of LOGO.BMP.
LOGO_HEADER = golden_header("logo")

# A top-down 100 by 50 picture at 24 bits per pixel, stored with a height of -50.
TOP_DOWN_HEADER = golden_header("topdown")


# The report of TOP_DOWN_HEADER, for tests about where it lands rather than what it says.
TOP_DOWN_REPORT = golden_screen("topdown")[3:]

# The fatal I/O error report; the location is fixed per check site but not ours to know here.
FATAL_REPORT = r"Runtime error %03d at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n"


class ViewerTest(unittest.TestCase):
    """Runs bmphead in panes and headless, in a scratch directory of the test's own."""

    maxDiff = None

    def setUp(self):
        if TOOL is None:
            self.fail("no --tool given")
        self.dir = tempfile.mkdtemp(prefix="bmphead-test-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def write_file(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def start_tool(self, args, *, width=80, height=25, launcher=(), tool=None, **start):
        """A pane of width x height running the tool with args, in the scratch directory
        unless `cwd` is given; closed when the test ends, whatever happens. launcher: a
        command that execs the tool (env -i, setpriv ...), put before it. tool: another copy
        of the tool to run."""
        tool = tool or TOOL
        pane = tmuxpane.Pane(width, height)
        self.addCleanup(pane.close)
        start.setdefault("cwd", self.dir)
        if launcher:
            start.setdefault("program", tool)
        return pane.start([*launcher, tool, *args], **start)

    def run_headless(self, args, **kwargs):
        kwargs.setdefault("cwd", self.dir)
        return tmuxpane.run_headless([TOOL, *args], **kwargs)

    # --- assertions

    def assertScreen(self, pane, rows, cursor, timeout=10.0):
        """The whole screen is `rows` (the rest empty) and the cursor at `cursor`. The pane
        may still be drawing what the tool wrote, so this waits a little for a match."""
        pane.wait_for_screen(rows, cursor, timeout)

    def assertWaitsForKey(self, pane, seconds=0.3):
        self.assertTrue(pane.still_running_after(seconds),
                        f"the tool ended with status {pane.exit_status()} without a key")

    def assertExit(self, pane, status, timeout=10.0):
        """The tool ends by itself within `timeout` seconds, with `status`."""
        try:
            actual = pane.wait_exit(timeout)
        except tmuxpane.PaneError as error:
            self.fail(str(error))
        self.assertEqual(actual, status, "exit status")

    def assertCleanEnd(self, pane, stdout=b"", leftover=b""):
        """After the tool: the terminal's modes as before, no input left for the shell but
        `leftover` (what was typed after the key), and nothing on the captured streams
        (stdout=None: not captured, or checked elsewhere)."""
        self.assertEqual(pane.stty_after, pane.stty_before,
                         "stty -a after the tool differs from before it")
        self.assertEqual(pane.leftover_input, leftover, "input left on the terminal for the shell")
        if os.path.exists(os.path.join(pane.dir, "stderr")):
            stderr = pane.stderr
            if RUNS_AS:
                # The emulator's own line when the tool dies of a signal that dumps core.
                stderr = re.sub(rb"^qemu: uncaught target signal \d+ \(.*\) - core dumped\n\Z",
                                b"", stderr)
            self.assertEqual(stderr, b"", "standard error")
        if stdout is not None and os.path.exists(os.path.join(pane.dir, "stdout")):
            self.assertEqual(pane.stdout, stdout, "standard output")

    def assertFatalReport(self, output, code):
        self.assertRegex(output.decode("latin-1"), "^" + FATAL_REPORT % code + r"\Z")


def main():
    global TOOL, MODEL, RUNS_AS, EMULATED
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--model")
    # When the tool is a script that execs an emulator (a build for another machine), the
    # emulator is the file its process runs.
    parser.add_argument("--runs-as")
    parser.add_argument("--emulated")
    known, rest = parser.parse_known_args()
    EMULATED = known.emulated
    TOOL = os.path.realpath(known.tool)
    MODEL = os.path.realpath(known.model or os.path.join(os.path.dirname(TOOL), "tests",
                                                         "bmphead_expected_screen"))
    if known.runs_as:
        RUNS_AS = os.path.realpath(shutil.which(known.runs_as) or known.runs_as)
        tmuxpane.EXECS[TOOL] = RUNS_AS
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
