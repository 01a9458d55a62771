# SPDX-License-Identifier: MIT
"""A program run in a tmux pane of a known size, for tests that look at the whole screen.

Every Pane has a tmux server of its own (its own socket in its own temporary directory, no
configuration file), so tests can run side by side. The program runs under a small shell
wrapper, as a foreground job of its own as an interactive shell would run it. The wrapper
records the terminal's modes (`stty -a`) before and after it, its pid and exit status, and
any input left on the terminal once it has ended (bytes a key sent that the program did not
take); then it keeps the pane open, so the final screen and cursor can still be read. Every
wait is bounded, and the server is killed on close.

A ShellPane runs an interactive bash instead, typed at as a user types: for what only a real
shell's job control shows (Ctrl-Z, `&`, `bg`, `fg`, `kill %1`).

Columns and rows are counted from 1 at the top-left, as the tool counts them.
"""

import os
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
import unicodedata

# What a redirection may be, besides a path: the pane's terminal, or a file of the pane's
# own that the test reads back afterwards.
TERMINAL = "terminal"
CAPTURE = "capture"

# Lines the wrapper writes before the program starts, so that a program that clears the
# screen can be told from one that does not, and the cursor does not start at the top-left.
DEFAULT_PRELUDE = ("$ previous command", "its output", "$ ")

POLL_SECONDS = 0.02
DEFAULT_TIMEOUT = 10.0

# Scripts that exec another file, each mapped to that file: a tool built for another machine
# runs through a script that execs its emulator, which is then the executable of its pid.
EXECS = {}


def _executable(path):
    path = os.path.realpath(path)
    return EXECS.get(path, path)


_WRAPPER = r"""
dir=$1
shift
stty -a </dev/tty >"$dir/stty-before" 2>&1
# Kills the server if the test that owns it has died, so no pane outlives it for long; ends as
# soon as the server does (wait-for returns then), so it does not outlive a closed pane either.
(timeout {lifetime} {tmux} wait-for bmphead-never; exec {tmux} kill-server) >/dev/null 2>&1 &
# Keeps the wrapper alive through an interrupt meant for the program; a caught signal is
# reset to the default in the program.
trap ':' INT QUIT TSTP
{hangup_trap}
{setup}
printf '%s' {prelude}
# From here the shell's own messages (job states, errors) go to a file: the screen is the
# program's alone.
exec >"$dir/shell-output" 2>&1
{job_control}
# The inner shell's pid is the program's once it has exec'd. The redirections are the
# program's alone: the wrapper's report of a job killed by a signal stays in its own output.
sh -c {inner} "$dir" "$@"
status=$?
{after_hangup}
# A stopped program is resumed with fg, as a user would, once the test asks for it.
stops=0
while jobs >"$dir/jobs" && grep -q Stopped "$dir/jobs"; do
  stops=$((stops + 1))
  stty -a </dev/tty >"$dir/stty-stopped-$stops" 2>&1
  : >"$dir/stopped-$stops"
  until [ -e "$dir/resume-$stops" ]; do sleep 0.02; done
  fg
  status=$?
done
echo $status >"$dir/status.tmp"
mv "$dir/status.tmp" "$dir/status"
stty -a </dev/tty >"$dir/stty-after" 2>&1
# Whatever is still queued on the terminal: switching canonical input off makes a partial
# line readable too, and MIN 0 TIME 2 ends the read after 0.2 s when nothing is there.
modes=$(stty -g </dev/tty)
stty -icanon -echo min 0 time 2 </dev/tty
dd bs=4096 count=1 </dev/tty >"$dir/leftover" 2>/dev/null
stty "$modes" </dev/tty
: >"$dir/finished"
exec sleep {lifetime}
"""


class PaneError(AssertionError):
    """A wait that ran out, or a pane that could not be used; shows the screen at the time."""


def find_tmux():
    path = os.environ.get("BMPHEAD_TMUX") or shutil.which("tmux")
    if not path:
        raise PaneError("tmux is not installed (apt-get install -y tmux)")
    return path


def display_width(text):
    """Columns the text takes, near enough to line frames up: wide characters two, combining
    marks none."""
    return sum(0 if unicodedata.category(c) in ("Mn", "Me") else
               2 if unicodedata.east_asian_width(c) in ("W", "F") else 1 for c in text)


def format_screen(rows, cursor=None, marks=(), width=0):
    """The rows numbered and framed, so blanks at the ends show; marked rows get a '*'."""
    width = max([display_width(row) for row in rows] + [width])
    lines = []
    for number, row in enumerate(rows, start=1):
        flag = "*" if number in marks else " "
        lines.append(f"{flag}{number:3} |{row}{' ' * (width - display_width(row))}|")
    if cursor is not None:
        lines.append(f"     cursor at column {cursor[0]}, row {cursor[1]}")
    return "\n".join(lines)


class Pane:
    """One tmux server with one pane of width x height, running one program."""

    def __init__(self, width=80, height=25, *, lifetime=120, tmux=None):
        self.width = width
        self.height = height
        self.lifetime = lifetime
        self.tmux = tmux or find_tmux()
        base = tempfile.gettempdir()
        if len(base) > 60:  # a socket path must stay under about 100 bytes
            base = "/tmp"
        self.dir = tempfile.mkdtemp(prefix="bmphead-pane-", dir=base)
        self.socket = os.path.join(self.dir, "tmux.sock")
        self.program = None
        self._stops = 0
        self._started = False
        self._env = {k: v for k, v in os.environ.items() if k not in ("TMUX", "TMUX_PANE")}

    # --- life cycle

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def start(self, argv, *, cwd=None, env=None, stdin=TERMINAL, stdout=CAPTURE,
              stderr=CAPTURE, prelude=DEFAULT_PRELUDE, job_control=True, program=None,
              setup=(), survive_hangup=False):
        """Starts argv in the pane.

        cwd: the program's working directory. env: variables to set, or to unset with None.
        stdin, stdout, stderr: TERMINAL, CAPTURE (read back with .stdout / .stderr) or a path.
        prelude: lines written on the terminal before the program starts.
        job_control: run the program as an interactive shell does, as the terminal's
        foreground process group of its own, so that the interrupt and suspend keys reach it
        alone and it can be stopped and resumed (see wait_stopped and resume). Without it the
        program shares the wrapper's group, as under a script, where stop signals are lost.
        program: the executable that ends up running when argv[0] is a launcher that execs it
        (env, setpriv); the pid counts as the program's once it runs that file.
        setup: shell lines the wrapper runs before the program (ulimit, chmod, ...).
        survive_hangup: the wrapper outlives a hangup of the terminal (kill_pane), so the
        program's exit status is still recorded; the modes and queued input cannot be. It
        keeps the hangup to itself, and runs the program without job control, since a shell
        with job control fails to take a hung-up terminal back and records nothing.
        """
        if self._started:
            raise PaneError("a Pane runs one program")
        self._started = True
        self.program = _executable(program or argv[0])
        if survive_hangup:
            job_control = False
        setup = list(setup)
        if cwd is not None:
            # A failure shows on the screen, where a timed-out wait reports it.
            setup.append(f"cd {shlex.quote(str(cwd))} || exec sleep {int(self.lifetime)}")
        for name, value in (env or {}).items():
            if value is None:
                setup.append(f"unset {name}")
            else:
                setup.append(f"export {name}={shlex.quote(str(value))}")
        redirections = []
        for fd, target, captured in ((0, stdin, None), (1, stdout, "stdout"),
                                     (2, stderr, "stderr")):
            if target == TERMINAL:
                if fd != 0:  # the wrapper's own output no longer goes to the terminal
                    redirections.append(f"{fd}>/dev/tty")
                continue
            if target == CAPTURE:
                if captured is None:
                    raise PaneError("standard input cannot be captured")
                target = os.path.join(self.dir, captured)
                open(target, "wb").close()
            redirections.append(f"{fd}{'<' if fd == 0 else '>'}{shlex.quote(str(target))}")
        wrapper = _WRAPPER.format(
            hangup_trap="hung=; trap 'hung=1' HUP" if survive_hangup else "",
            # The terminal is gone: nothing more can be recorded or shown.
            after_hangup=('if [ -n "$hung" ]; then echo $status >"$dir/status"; '
                          ': >"$dir/finished"; exit 0; fi' if survive_hangup else ""),
            lifetime=int(self.lifetime),
            tmux=shlex.quote(self.tmux) + " -S " + shlex.quote(self.socket),
            setup="\n".join(setup),
            prelude=shlex.quote("".join(line + "\n" for line in prelude[:-1]) +
                                (prelude[-1] if prelude else "")),
            inner=shlex.quote('echo $$ >"$0/pid.tmp" && mv "$0/pid.tmp" "$0/pid" && exec "$@" '
                              + " ".join(redirections)),
            job_control="set -m" if job_control else "")
        script = os.path.join(self.dir, "wrapper.sh")
        with open(script, "w") as f:
            f.write(wrapper)
        self._tmux("new-session", "-d", "-s", "t", "-x", str(self.width), "-y",
                   str(self.height), "--", "/bin/sh", script, self.dir, *map(str, argv))
        return self

    def close(self):
        """Kills the program if it still runs, then the server; removes the directory."""
        pid = self._read_pid()
        if pid is not None and self._is_program(pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self._started:
            subprocess.run([self.tmux, "-S", self.socket, "kill-server"], env=self._env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
        shutil.rmtree(self.dir, ignore_errors=True)

    # --- the screen

    def screen(self):
        """The whole screen: exactly `height` rows, trailing blanks removed. tmux gives each
        cell's character with the combining marks it holds, and a wide character once (its
        right half gives nothing), so where tmux judges every character's width as the test
        does, a row's text fixes the column of each of them; and the tool places the cursor
        after each character outside ASCII, so where tmux judges one otherwise, the row shows
        a gap or a blanked half."""
        text = self._tmux("capture-pane", "-p", "-t", "t").stdout
        rows = [row.rstrip() for row in text.split("\n")]
        if rows and rows[-1] == "":
            rows.pop()
        if len(rows) > self.height:
            raise PaneError(f"capture-pane gave {len(rows)} rows for a pane of {self.height}")
        return rows + [""] * (self.height - len(rows))

    def cursor(self):
        """(column, row) of the cursor, from 1."""
        text = self._tmux("display-message", "-p", "-t", "t", "#{cursor_x} #{cursor_y}").stdout
        x, y = text.split()
        return int(x) + 1, int(y) + 1

    def size(self):
        text = self._tmux("display-message", "-p", "-t", "t",
                          "#{pane_width} #{pane_height}").stdout
        width, height = text.split()
        return int(width), int(height)

    def resize(self, width, height):
        """Makes the pane width x height, as a user resizing the window does."""
        self._tmux("resize-window", "-t", "t", "-x", str(width), "-y", str(height))
        self.width = width
        self.height = height
        self.wait_until(lambda: self.size() == (width, height), "the pane's new size")

    def snapshot(self):
        return self.screen(), self.cursor()

    def tty(self):
        """The pane's terminal device, /dev/pts/N."""
        return self._tmux("display-message", "-p", "-t", "t", "#{pane_tty}").stdout.strip()

    def stty_now(self):
        """`stty -a` of the pane's terminal at this moment, in the form of stty_before."""
        tty = os.open(self.tty(), os.O_RDONLY | os.O_NOCTTY)
        try:
            return subprocess.run(["stty", "-a"], stdin=tty, capture_output=True, text=True,
                                  timeout=10).stdout
        finally:
            os.close(tty)

    def text_styles(self):
        """The styles that the screen's characters other than blanks are shown in, as a set:
        each a frozenset of what capture-pane -e gives for the character (see styles_of), so
        that the plain text the screen compares can hide nothing, such as a line-drawing set
        shown as the letters it stands for, or concealed text."""
        text = self._tmux("capture-pane", "-p", "-e", "-t", "t").stdout
        return {style for character, style in styles_of(text) if not character.isspace()}

    def title(self):
        """The pane's title, which an escape sequence reaching the terminal could set."""
        return self._tmux("display-message", "-p", "-t", "t", "#{pane_title}").stdout.strip()

    def kill_pane(self):
        """Closes the terminal under the program, as closing a terminal window does."""
        self._tmux("kill-pane", "-t", "t")

    # --- input

    def send_keys(self, *keys):
        """tmux key names: 'Up', 'F5', 'Escape', 'C-c', 'x', ..."""
        self._tmux("send-keys", "-t", "t", *keys)

    def send_text(self, text):
        """Literal text, one key per character."""
        self._tmux("send-keys", "-t", "t", "-l", text)

    def send_bytes(self, data):
        """Raw bytes, as a terminal sends them for one key or a report; tmux passes each on
        as it is, escape and all."""
        self._tmux("send-keys", "-t", "t", "-H", *(f"{byte:02x}" for byte in data))

    def paste(self, text):
        """Pastes text as a terminal does, line ends as CR; between the bracketed paste's
        markers when the program in the pane has switched that mode on (ESC [ ? 2004 h)."""
        self._tmux("set-buffer", "-b", "test", "--", text)
        self._tmux("paste-buffer", "-p", "-b", "test", "-t", "t")

    def send_signal(self, signum, timeout=DEFAULT_TIMEOUT):
        os.kill(self.wait_started(timeout), signum)

    # --- waits

    def wait_until(self, predicate, what, timeout=DEFAULT_TIMEOUT):
        """Polls predicate() until it returns something true; returns that."""
        deadline = time.monotonic() + timeout
        while True:
            result = predicate()
            if result:
                return result
            if time.monotonic() > deadline:
                raise PaneError(f"timed out after {timeout} s waiting for {what}\n"
                                + self._describe())
            time.sleep(POLL_SECONDS)

    def wait_for_screen(self, rows, cursor=None, timeout=DEFAULT_TIMEOUT):
        """Waits until the screen is `rows` (padded with empty rows) and, if given, the cursor
        is at `cursor`. Returns without error only on a match."""
        expected = pad_rows(rows, self.height)

        def matches():
            return self.screen() == expected and (cursor is None or self.cursor() == cursor)

        try:
            self.wait_until(matches, "the expected screen", timeout)
        except PaneError:
            actual, actual_cursor = self.snapshot()
            raise PaneError(screen_difference(expected, cursor, actual, actual_cursor)) from None

    def wait_for_text(self, text, timeout=DEFAULT_TIMEOUT):
        """Waits until some row holds `text`; returns that row's number."""
        def find():
            for number, row in enumerate(self.screen(), start=1):
                if text in row:
                    return number
            return None
        return self.wait_until(find, f"{text!r} on the screen", timeout)

    def wait_settled(self, quiet=0.3, timeout=DEFAULT_TIMEOUT):
        """Waits until screen and cursor stay unchanged for `quiet` seconds; returns them."""
        last = [None, time.monotonic()]

        def settled():
            now = self.snapshot()
            if now != last[0]:
                last[0], last[1] = now, time.monotonic()
                return None
            return now if time.monotonic() - last[1] >= quiet else None
        return self.wait_until(settled, "the screen to settle", timeout)

    def wait_started(self, timeout=DEFAULT_TIMEOUT):
        """Waits until the program itself runs (not the shell before it); returns its pid."""
        def started():
            pid = self._read_pid()
            if pid is None:
                return None
            # Once it has ended the pid is no longer the program's, but it did start.
            return pid if self._is_program(pid) or not self.running() else None
        return self.wait_until(started, "the program to start", timeout)

    def wait_stopped(self, timeout=DEFAULT_TIMEOUT):
        """Waits until the program is stopped (job control only); returns the count of stops
        so far. The terminal's modes at that moment are in stty_while_stopped(count)."""
        count = self._stops + 1
        path = os.path.join(self.dir, f"stopped-{count}")
        self.wait_until(lambda: os.path.exists(path), "the program to stop", timeout)
        self._stops = count
        return count

    def stty_while_stopped(self, count=None):
        return self._read_text(f"stty-stopped-{count or self._stops}", wait=False)

    def resume(self):
        """Resumes the stopped program in the foreground, as `fg` does."""
        if self._stops == 0:
            raise PaneError("resume() before wait_stopped()")
        open(os.path.join(self.dir, f"resume-{self._stops}"), "w").close()

    def exit_status(self):
        """The program's exit status (128 + n after signal n), or None while it runs."""
        try:
            with open(os.path.join(self.dir, "status")) as f:
                return int(f.read())
        except FileNotFoundError:
            return None

    def running(self):
        return self.exit_status() is None

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the program to end; returns its exit status."""
        self.wait_until(lambda: not self.running(), "the program to end", timeout)
        return self.exit_status()

    def still_running_after(self, seconds):
        """True when the program has not ended within `seconds`: it is waiting."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if not self.running():
                return False
            time.sleep(POLL_SECONDS)
        return self.running()

    def wait_finished(self, timeout=DEFAULT_TIMEOUT):
        """Waits until the wrapper has recorded everything after the program's end."""
        path = os.path.join(self.dir, "finished")
        self.wait_until(lambda: os.path.exists(path), "the wrapper to finish", timeout)

    # --- what the wrapper recorded

    @property
    def stty_before(self):
        return self._read_text("stty-before", wait=False)

    @property
    def stty_after(self):
        return self._read_text("stty-after")

    @property
    def leftover_input(self):
        """Bytes still queued on the terminal after the program ended."""
        return self._read_bytes("leftover")

    @property
    def stdout(self):
        return self._read_bytes("stdout")

    @property
    def stderr(self):
        return self._read_bytes("stderr")

    # --- inner workings

    def _tmux(self, *args):
        result = subprocess.run([self.tmux, "-u", "-S", self.socket, "-f", "/dev/null", *args],
                                env=self._env, capture_output=True, text=True,
                                encoding="utf-8", errors="replace", timeout=10)
        if result.returncode != 0:
            raise PaneError(f"tmux {' '.join(args)} failed: {result.stderr.strip()}")
        return result

    def _read_pid(self):
        try:
            with open(os.path.join(self.dir, "pid")) as f:
                return int(f.read())
        except (FileNotFoundError, ValueError):
            return None

    def _is_program(self, pid):
        try:
            return os.path.realpath(f"/proc/{pid}/exe") == self.program
        except OSError:
            return False

    def _read_bytes(self, name, wait=True):
        if wait:
            self.wait_finished()
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def _read_text(self, name, wait=True):
        return self._read_bytes(name, wait).decode("utf-8", "replace")

    def _describe(self):
        try:
            rows, cursor = self.snapshot()
            state = ("has no exit status yet" if self.running()
                     else f"ended with status {self.exit_status()}")
            return f"program {state}; screen:\n" + format_screen(rows, cursor)
        except Exception as error:  # the description must not hide the timeout
            return f"(screen unavailable: {error})"


_SHELL = r"""
(timeout {lifetime} {tmux} wait-for bmphead-never; exec {tmux} kill-server) >/dev/null 2>&1 &
cd {cwd} || exec sleep {lifetime}
exec env -i {variables} bash --norc --noprofile -i
"""


class ShellPane(Pane):
    """An interactive bash in the pane, with job control, started with a small environment of
    its own. Commands are typed with command(), each once the shell shows its prompt
    (wait_prompt); what a command prints goes to a file of the pane's with record()."""

    def start_shell(self, *, cwd, program):
        """Starts the shell in `cwd`. program: the tool, whose pid (see record_pid) is killed
        on close if it still runs."""
        if self._started:
            raise PaneError("a Pane runs one program")
        self._started = True
        self.program = _executable(program)
        self._prompts = 0
        # The shell counts its prompts in a file: a new count means it reads a command.
        variables = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "TERM": "screen",
            "HOME": self.dir,
            "HISTFILE": "",
            "OUT": self.dir,
            "PS1": "$ ",
            "PROMPT_COMMAND": 'prompts=$((prompts + 1)); echo $prompts >"$OUT/prompts"',
        }
        script = os.path.join(self.dir, "shell.sh")
        with open(script, "w") as f:
            f.write(_SHELL.format(
                lifetime=int(self.lifetime),
                tmux=shlex.quote(self.tmux) + " -S " + shlex.quote(self.socket),
                cwd=shlex.quote(str(cwd)),
                variables=" ".join(shlex.quote(f"{k}={v}") for k, v in variables.items())))
        self._tmux("new-session", "-d", "-s", "t", "-x", str(self.width), "-y",
                   str(self.height), "--", "/bin/sh", script)
        return self

    def wait_prompt(self, timeout=DEFAULT_TIMEOUT):
        """Waits until the shell shows its next prompt, after the last one waited for."""
        path = os.path.join(self.dir, "prompts")

        def count():
            try:
                with open(path) as f:
                    return int(f.read())
            except (FileNotFoundError, ValueError):
                return 0
        def new_count():
            now = count()
            return now if now > self._prompts else None
        self._prompts = self.wait_until(new_count, "the shell's prompt", timeout)

    def command(self, line):
        """Types one command line and Enter. The shell must be at its prompt."""
        self.send_text(line)
        self.send_keys("Enter")

    def record(self, name, line, timeout=DEFAULT_TIMEOUT):
        """Runs a command line at the prompt with its output to a file; returns that output
        once the shell is back at its prompt."""
        self.command(f'{line} >"$OUT/{name}" 2>&1')
        self.wait_prompt(timeout)
        return self._read_text(name, wait=False)

    def record_pid(self):
        """The pid of the shell's one job, from `jobs -p`."""
        return int(self.record("pid", "jobs -p"))

    @staticmethod
    def process_state(pid):
        """The state letter of a process (R, S, T for stopped, Z), or None once it is gone."""
        try:
            with open(f"/proc/{pid}/stat") as f:
                return f.read().rsplit(")", 1)[1].split()[0]
        except (FileNotFoundError, ProcessLookupError, IndexError):
            return None


# What SGR parameters switch on and off, by the names styles_of gives them.
_SGR_ON = {1: "bold", 2: "faint", 3: "italic", 4: "underlined", 5: "blinking",
           6: "blinking", 7: "reverse", 8: "concealed", 9: "crossed out"}
_SGR_OFF = {21: ("underlined",), 22: ("bold", "faint"), 23: ("italic",),
            24: ("underlined",), 25: ("blinking",), 27: ("reverse",), 28: ("concealed",),
            29: ("crossed out",)}


def styles_of(text):
    """(character, style) for each character of a screen written with SGR sequences and SO and
    SI, as capture-pane -e writes it: the style a frozenset of the attributes on ("bold",
    "blinking", "concealed", ...), the colours set ("foreground 31", "background 48;5;17")
    and "line-drawing" while shifted out."""
    on = set()
    colours = {}
    position = 0
    while position < len(text):
        character = text[position]
        position += 1
        if character == "\x0e":
            on.add("line-drawing")
        elif character == "\x0f":
            on.discard("line-drawing")
        elif character == "\x1b" and text.startswith("[", position):
            end = position + 1
            while end < len(text) and not "\x40" <= text[end] <= "\x7e":
                end += 1
            if text[end:end + 1] == "m":
                _apply_sgr(text[position + 1:end], on, colours)
            position = end + 1
        elif character != "\n":
            yield character, frozenset(on | {f"{kind} {value}" for kind, value in colours.items()})


def _apply_sgr(parameters, on, colours):
    codes = parameters.split(";") if parameters else ["0"]
    while codes:
        code = codes.pop(0)
        number = int(code.split(":")[0] or 0)  # 4:3 is an underline's kind
        kind = ("foreground" if 30 <= number <= 39 or 90 <= number <= 97 else
                "background" if 40 <= number <= 49 or 100 <= number <= 107 else None)
        if number == 0:
            line_drawing = "line-drawing" in on
            on.clear()
            on.update({"line-drawing"} if line_drawing else ())
            colours.clear()
        elif number in _SGR_ON:
            on.add(_SGR_ON[number])
        elif number in _SGR_OFF:
            on.difference_update(_SGR_OFF[number])
        elif number in (39, 49):
            colours.pop(kind, None)
        elif number in (38, 48) and ":" not in code:
            # 38;5;N or 38;2;R;G;B: the colour's own parameters follow.
            count = 2 if codes[:1] == ["5"] else 4
            colours[kind] = ";".join([code] + codes[:count])
            del codes[:count]
        elif kind is not None:
            colours[kind] = code


def pad_rows(rows, height):
    """Rows from a list or a text of lines, padded with empty rows to `height`."""
    if isinstance(rows, str):
        rows = rows.split("\n")
        if rows and rows[-1] == "":
            rows.pop()
    rows = [row.rstrip() for row in rows]
    if len(rows) > height:
        raise PaneError(f"{len(rows)} expected rows for a screen of {height}")
    return rows + [""] * (height - len(rows))


def screen_difference(expected, expected_cursor, actual, actual_cursor):
    marks = {n for n, (a, b) in enumerate(zip(expected, actual), start=1) if a != b}
    width = max(display_width(row) for row in expected + actual)
    heading = "screen differs (rows marked *)" if marks else "screen matches"
    if expected_cursor is not None and expected_cursor != actual_cursor:
        heading += "; cursor differs"
    text = [heading, "expected:", format_screen(expected, expected_cursor, marks, width),
            "actual:", format_screen(actual, actual_cursor, marks, width)]
    # A missing mark or a look-alike hardly shows drawn: differing rows outside ASCII, escaped.
    for number in sorted(marks):
        if not (expected[number - 1] + actual[number - 1]).isascii():
            text += [f"row {number} expected: {ascii(expected[number - 1])}",
                     f"row {number} actual:   {ascii(actual[number - 1])}"]
    return "\n".join(text)


def run_headless(argv, *, cwd=None, env=None, timeout=DEFAULT_TIMEOUT, stdin=None,
                 stderr=subprocess.PIPE):
    """Runs argv with no terminal at all: a session of its own, so /dev/tty cannot open, and
    no standard stream a terminal. Standard output is captured, and so is standard error
    unless `stderr` says where it goes (a file object, a descriptor). Returns the
    CompletedProcess (bytes)."""
    environment = {k: v for k, v in os.environ.items() if k not in ("TMUX", "TMUX_PANE")}
    for name, value in (env or {}).items():
        if value is None:
            environment.pop(name, None)
        else:
            environment[name] = value
    return subprocess.run(argv, cwd=cwd, env=environment, start_new_session=True,
                          stdin=subprocess.DEVNULL if stdin is None else stdin,
                          stdout=subprocess.PIPE, stderr=stderr, timeout=timeout)
