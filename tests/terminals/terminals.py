#!/usr/bin/env python3
"""The dashboard and the plotter in real terminal emulators: xterm and rxvt-unicode, under Xvfb.

Each terminal runs an interactive bash in which the dashboard is started as a user starts it; with
--plot, a second bash in each terminal runs the plotter at the end of a pipeline that writes numbers. Keys and
window sizes are sent as a user (or a window manager) sends them, through xdotool; the job-control stop is
a `kill -TSTP` from outside. Every check reads the screen back from the terminal itself, as text with its
colours and attributes: xterm writes its screen to a file with its print-immediate() action, rxvt-unicode
with the perl extension in urxvt/ beside this script; both write the text with SGR sequences, read here
cell by cell. Nothing is judged from the program's output bytes: what counts is what the terminal shows
(xterm brings back rows of an earlier size that no terminal library keeps).

    tests/terminals/terminals.py KALDOREX [--plot KALDOREX_PLOT] [xterm] [urxvt]   (both when none is named)

Needs Xvfb, xdotool, xterm, rxvt-unicode and the DejaVu fonts (`./test.sh terminals` installs them). Waits
poll the screen until what is expected shows, up to a deadline. A terminal that cannot start fails the run,
as any check does: nothing is skipped. Exit status 0 when every check passed in every terminal, else 1.
"""

import glob
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from typing import Callable, Optional

# How long one expected screen may take to show on a loaded machine; a broken run never shows it.
PATIENCE = 10.0
# How long a terminal may take to write its screen to a file once asked.
DUMP_PATIENCE = 3.0
# Pause between two looks at a screen that is not there yet.
POLL = 0.05
PROMPT = "kaldorex-test$ "
# Window sizes (columns, rows). The series grows and shrinks: 100x30 -> 130x39 -> 70x21 -> 100x30 left
# an old footer under the live one in xterm before the first paint after a size change erased below its
# last line. Neighbours differ in rows / 2, so a chart of the right height shows the new size was taken.
START_SIZE = (100, 30)
RESIZES = [(130, 39), (70, 21), (100, 30), (140, 44), (80, 24), (110, 33)]
SIZE_WHILE_STOPPED = (90, 28)

# The dashboard's screen as a terminal shows it.
HEADER = re.compile(r" KALDOREX v1\.2 \| BTC/USDT \| PnL: -?[0-9]+\.[0-9]{2} \| LOGIC: (IDLE|ANALYZING)")
FOOTER = re.compile(r"  Q  Quit \|  V  Theme \|  S  Algo-Signal \| ([0-2][0-9]:[0-5][0-9]:[0-5][0-9]\.[0-9]{3})")
# A chart row: a value label (the plotter's plain, SI or in exponent form, and on some rows none), a blank, the axis.
CHART_ROW = re.compile(r" *(-?[0-9]+(\.[0-9]+)?(e-?[0-9]+)?[kMGTPmµnp]?)? [┤┼]")
PANEL_TITLE = " [ REAL-TIME MOMENTUM ANALYSIS ]"
# A clock stamp; the alerts' stamps stand in brackets, the footer's clock does not.
CLOCK = re.compile(r"(?<![\[0-9])[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\.[0-9]{3}(?![\]0-9])")
CHART_SIDE_MARGIN = 12  # columns the window has beyond the chart's data columns
ALERT_CAP = 6  # alert lines the panel shows at most
BLUE, GREEN, CYAN, YELLOW = 12, 2, 6, 3

# The plotter's screen: a legend with the title and each series' number and last value (a pause mark before
# them while paused), the chart, the footer.
PLOT_TITLE = "numbers"
PLOT_VALUE = r"(-|-?[0-9.]+(?:e-?[0-9]+)?[kMGTPmµnp]?)"
PLOT_HEADER = re.compile(r"(?P<paused>  PAUSED )? numbers( \(change a second\))?   1: " + PLOT_VALUE + r" ms(?:/s)?   2: "
                         + PLOT_VALUE + r" ms(?:/s)?")
# The key caps, each with its word and set apart, closer together, or bare, as the window's width allows.
PLOT_KEYS = (r"(?:  Q  Quit \|  P  (?P<pause>Pause|Resume) \|  R  (?P<rate>Rate|Values) \| "
             r"|  Q Quit  P (?P<close_pause>Pause|Resume)  R (?P<close_rate>Rate|Values) \| "
             r"|  Q   P   R  \| )")
PLOT_FOOTER = re.compile(PLOT_KEYS + r"(?P<read>[0-9]+) read, 0 skipped \| "
                         r"(?:[0-9.]+[kMGTP]? lines/s \| )?last [0-2][0-9]:[0-5][0-9]:[0-5][0-9]")
# The footer's start, all of it that a narrow window shows: the rest is cut at the window's edge.
PLOT_FOOTER_START = re.compile(PLOT_KEYS + r"(?P<read>[0-9]+) read, 0 skipped \|")
PLOT_BLUE, PLOT_RED = 33, 160  # the first two series' colours
# The pipeline's writer: 400 lines at once (more points than the widest window has columns), then 20 a
# second, each line a rising sawtooth and its mirror.
PLOT_WRITER = """#!/bin/sh
i=0
while :; do
  echo "$((i % 50)) $((100 - i % 50))" || exit 0
  i=$((i + 1))
  [ $i -gt 400 ] && sleep 0.05
done
"""
PLOT_SIZES = [(130, 39), (70, 21), (100, 30)]


class Failure(Exception):
    """A check that did not hold; `screen` is the terminal's screen when it was given up on, if any."""

    def __init__(self, message: str, screen: Optional["Screen"] = None):
        super().__init__(message)
        self.screen = screen


@dataclass
class Cell:
    char: str
    foreground: Optional[int]  # palette index; None for the default colour
    bold: bool
    reverse: bool


# Parameters are separated by ";", or by ":" within one (xterm writes 256 colours as 38:5:N).
SGR = re.compile(r"\x1b\[([0-9;:]*)m")
# Other sequences a screen dump may hold: xterm marks each line's width with ESC # 5.
OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[#()][0-9A-Za-z])")


def apply_sgr(parameters: str, cell: Cell) -> Cell:
    """The rendition after an SGR sequence with `parameters` (text between "\\x1b[" and "m")."""
    values = [int(p) if p else 0 for p in re.split("[;:]", parameters)]
    foreground, bold, reverse = cell.foreground, cell.bold, cell.reverse
    i = 0
    while i < len(values):
        value = values[i]
        if value == 0:
            foreground, bold, reverse = None, False, False
        elif value == 1:
            bold = True
        elif value == 22:
            bold = False
        elif value == 7:
            reverse = True
        elif value == 27:
            reverse = False
        elif 30 <= value <= 37:
            foreground = value - 30
        elif 90 <= value <= 97:
            foreground = value - 90 + 8
        elif value == 39:
            foreground = None
        elif value in (38, 48):
            # 38;5;N is a palette colour, 38;2;R;G;B a direct one; 48 the same for the background.
            mode = values[i + 1] if i + 1 < len(values) else 0
            if value == 38:
                foreground = values[i + 2] if mode == 5 and i + 2 < len(values) else -1
            i += 2 if mode == 5 else 4
        i += 1
    return Cell("", foreground, bold, reverse)


PLAIN = Cell("", None, False, False)


class Screen:
    """A terminal's screen as its dump gives it: one line of text with SGR sequences per row.

    With `sgr_per_character`, an SGR sequence sets the rendition of the one character after it, and a
    character with none before it is plain: so xterm's print-immediate writes, with the SGR sequence again
    before every character that has a colour or attribute and no reset where only an attribute ends
    (reverse video followed by plain text reads "\x1b[0;7mQ\x1b[0;7m Quit")."""

    def __init__(self, dump: str, sgr_per_character: bool = False):
        lines = dump.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        self.cells = [self._cells(line, sgr_per_character) for line in lines]
        self.rows = ["".join(c.char for c in row).rstrip() for row in self.cells]

    @staticmethod
    def _cells(line: str, sgr_per_character: bool) -> list:
        cells = []
        rendition = PLAIN
        at = 0
        while at < len(line):
            if line[at] == "\x1b":
                sgr = SGR.match(line, at)
                if sgr:
                    rendition = apply_sgr(sgr.group(1), rendition)
                    at = sgr.end()
                    continue
                other = OTHER_ESCAPE.match(line, at)
                if other:
                    at = other.end()
                    continue
            if line[at] != "\r":
                cells.append(Cell(line[at], rendition.foreground, rendition.bold, rendition.reverse))
                if sgr_per_character:
                    rendition = PLAIN
            at += 1
        return cells

    def cell(self, row: int, column: int) -> Cell:
        cells = self.cells[row]
        return cells[column] if column < len(cells) else Cell(" ", None, False, False)

    def last_text_row(self) -> int:
        return max((i for i, text in enumerate(self.rows) if text), default=-1)

    def show(self) -> str:
        return "\n".join(f"  {i:2} |{text}" for i, text in enumerate(self.rows))


def chart_rows(screen: Screen) -> list:
    """The rows of the chart: a run of rows from the third on that start with a value label and an axis."""
    rows = []
    for row in range(2, len(screen.rows)):
        if not CHART_ROW.match(screen.rows[row]):
            break
        rows.append(row)
    return rows


def line_colours(screen: Screen) -> set:
    """The foreground colours of the chart's line: every glyph right of the axis."""
    colours = set()
    for row in chart_rows(screen):
        text = screen.rows[row]
        axis = min(i for i in (text.find("┤"), text.find("┼")) if i >= 0)
        for column in range(axis + 1, len(text)):
            if text[column] != " ":
                colours.add(screen.cell(row, column).foreground)
    return colours


def dashboard_problems(screen: Screen, size: tuple, analysing: bool) -> list:
    """What is wrong with the dashboard's screen in a window of `size`; empty when nothing is."""
    columns, rows = size
    text = screen.rows
    problems = []
    if len(text) != rows:
        problems.append(f"the terminal has {len(text)} rows, not {rows}")
    header = HEADER.fullmatch(text[0]) if text else None
    if not header:
        problems.append("no header on the first row")
    elif header.group(1) != ("ANALYZING" if analysing else "IDLE"):
        problems.append(f"the header says LOGIC: {header.group(1)}")
    headers = [i for i, t in enumerate(text) if "KALDOREX" in t]
    if len(headers) != 1:
        problems.append(f"{len(headers)} headers on screen (rows {headers})")
    if len(text) > 1 and text[1]:
        problems.append("row 1 is not empty")

    chart = chart_rows(screen)
    height = rows // 2 - 3
    if not height <= len(chart) <= height + 2:
        problems.append(f"{len(chart)} chart rows for a window of {rows} rows (chart height {height})")
    widest = max((len(text[row]) for row in chart), default=0)
    if widest > columns:
        problems.append(f"a chart row is {widest} cells wide, wider than the window's {columns} columns")
    if widest < columns - CHART_SIDE_MARGIN:
        problems.append(f"the chart's widest row has {widest} cells: laid out for a narrower window than {columns}")

    below = (chart[-1] if chart else 1) + 1
    titles = [i for i, t in enumerate(text) if "REAL-TIME MOMENTUM ANALYSIS" in t]
    if analysing:
        if titles != [below] or text[below] != PANEL_TITLE:
            problems.append(f"the panel title is on rows {titles}, not alone right below the chart (row {below})")
        else:
            below += 1
            alerts = 0
            while below < len(text) and text[below].startswith(" > "):
                below += 1
                alerts += 1
            if alerts == 0:
                problems.append("no alert line (or waiting line) under the panel title")
    elif titles:
        problems.append(f"the panel is shown (rows {titles})")

    footers = [i for i, t in enumerate(text) if "Algo-Signal" in t]
    if len(footers) != 1:
        problems.append(f"{len(footers)} footers on screen (rows {footers})")
    if footers:
        footer = footers[0]
        if not FOOTER.fullmatch(text[footer]):
            problems.append(f"the footer on row {footer} is not whole: {text[footer]!r}")
        if footer != below + 1 or (below < len(text) and text[below]):
            problems.append(f"the footer is on row {footer}, not two rows below the chart or panel (row {below + 1})")
        if screen.last_text_row() != footers[-1]:
            last = screen.last_text_row()
            problems.append(f"the footer is not the last row of text: row {last} holds {text[last]!r}")
    clocks = [(i, m.group()) for i, t in enumerate(text) for m in CLOCK.finditer(t)]
    if len(clocks) != 1:
        problems.append(f"{len(clocks)} clocks on screen: {clocks}")
    return problems


def alert_lines(screen: Screen) -> int:
    return sum(1 for t in screen.rows if re.match(r" > \[[0-9:.]+\] ALPHA: ", t))


def clock(screen: Screen) -> str:
    footer = next((FOOTER.fullmatch(t) for t in screen.rows if FOOTER.fullmatch(t)), None)
    return footer.group(1) if footer else ""


def shell_problems(screen: Screen, shown: list) -> list:
    """What is wrong with the shell's screen: the dashboard must be gone, the prompt waiting on the last row
    of text and every line of `shown` (regular expressions) on some row."""
    problems = []
    dashboard = [i for i, t in enumerate(screen.rows)
                 if "KALDOREX" in t or "Algo-Signal" in t or CHART_ROW.match(t) or t.startswith("  Q  Quit |")]
    if dashboard:
        problems.append(f"rows {dashboard} still show the dashboard")
    last = screen.last_text_row()
    if last < 0 or screen.rows[last] != PROMPT.rstrip():
        problems.append("the prompt is not waiting on the last row of text")
    for line in shown:
        if not any(re.fullmatch(line, t) for t in screen.rows):
            problems.append(f"no row reads {line!r}")
    return problems


def start_shell(terminal, work: str, launcher_script: str, label: str, started: float) -> None:
    """Writes `launcher_script` as ./dashboard in `work`, starts the terminal's shell and has it save the
    terminal's settings (stty-before) for the comparison after the run."""
    launcher = os.path.join(work, "dashboard")
    with open(launcher, "w") as script:
        script.write(launcher_script)
    os.chmod(launcher, 0o755)
    for stale in glob.glob(os.path.join(work, "stty-*")):
        os.unlink(stale)

    terminal.start()
    step(terminal, f"{label}waiting for the shell's prompt", started)
    terminal.wait_for("the shell's prompt", lambda s: shell_problems(s, []))
    # The arithmetic makes the printed line differ from the typed one.
    terminal.type_line('stty -a > stty-before; echo "before-run-$((40 + 2))"')
    terminal.wait_for("the shell before the run", lambda s: shell_problems(s, ["before-run-42"]))


def run(command: list, what: str, timeout: float = 10.0) -> str:
    """Runs a helper program (xdotool) and returns its output; a failure is the check's failure."""
    try:
        done = subprocess.run(command, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure(f"{what}: `{' '.join(command)}` did not finish within {timeout:.0f} s")
    if done.returncode != 0:
        raise Failure(f"{what}: `{' '.join(command)}` failed ({done.returncode}): {done.stderr.strip()}")
    return done.stdout


class Terminal:
    """A terminal emulator window running an interactive bash, driven through xdotool."""

    name = ""
    sgr_per_character = False  # how the terminal's dump writes renditions: see Screen

    def __init__(self, display: str, work: str):
        self.display = display
        self.work = work
        self.process: Optional[subprocess.Popen] = None
        self.window = ""
        self.log_path = os.path.join(work, f"{self.name}.log")

    def command(self) -> list:
        raise NotImplementedError

    def collect_dump(self) -> Optional[str]:
        """The screen dump the terminal has written whole, removed from the disk; None until then."""
        raise NotImplementedError

    def discard_dumps(self) -> None:
        raise NotImplementedError

    def start(self) -> None:
        env = dict(os.environ, DISPLAY=self.display, LANG="C.UTF-8", LC_ALL="C.UTF-8", PS1=PROMPT, HISTFILE="")
        env.pop("PROMPT_COMMAND", None)
        with open(self.log_path, "w") as log:
            try:
                self.process = subprocess.Popen(self.command(), cwd=self.work, env=env, stdin=subprocess.DEVNULL,
                                                stdout=log, stderr=subprocess.STDOUT)
            except OSError as error:
                raise Failure(f"{self.name} could not start: {error}")
        deadline = time.monotonic() + PATIENCE
        while not self.window:
            if self.process.poll() is not None:
                raise Failure(f"{self.name} could not start: it exited with status {self.process.returncode}; "
                              f"its output: {self.log()!r}")
            if time.monotonic() >= deadline:
                raise Failure(f"{self.name} could not start: no window within {PATIENCE:.0f} s; "
                              f"its output: {self.log()!r}")
            found = subprocess.run(["xdotool", "search", "--pid", str(self.process.pid)], capture_output=True, text=True)
            self.window = found.stdout.split()[0] if found.stdout.split() else ""
            if not self.window:
                time.sleep(POLL)

    def log(self) -> str:
        try:
            with open(self.log_path, errors="replace") as log:
                return log.read()[-2000:]
        except OSError:
            return ""

    def xdotool(self, *arguments: str) -> None:
        run(["xdotool", *arguments], f"{self.name}: xdotool")

    def key(self, *keys: str) -> None:
        self.xdotool("key", "--window", self.window, *keys)

    def type_line(self, line: str) -> None:
        self.xdotool("type", "--window", self.window, "--delay", "5", "--", line)
        self.key("Return")

    def resize(self, size: tuple) -> None:
        self.xdotool("windowsize", "--usehints", self.window, str(size[0]), str(size[1]))

    def dump(self) -> Screen:
        """The screen as the terminal shows it now, read back from the terminal."""
        self.discard_dumps()
        for _ in range(2):  # a key event lost on a loaded machine: ask once more
            self.key("F12")
            deadline = time.monotonic() + DUMP_PATIENCE
            while time.monotonic() < deadline:
                text = self.collect_dump()
                if text is not None:
                    return Screen(text, self.sgr_per_character)
                if self.process.poll() is not None:
                    raise Failure(f"{self.name} exited (status {self.process.returncode}); output: {self.log()!r}")
                time.sleep(0.02)
        raise Failure(f"{self.name} wrote no screen dump when asked; its output: {self.log()!r}")

    def wait_for(self, what: str, problems: Callable[[Screen], list], patience: float = PATIENCE) -> Screen:
        """Reads the screen back until `problems` finds none in it; fails with what it found last."""
        deadline = time.monotonic() + patience
        while True:
            screen = self.dump()
            found = problems(screen)
            if not found:
                return screen
            if time.monotonic() >= deadline:
                raise Failure(f"{what}: " + "; ".join(found), screen)
            time.sleep(POLL)

    def close(self) -> None:
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class XTerm(Terminal):
    """xterm: F12 runs print-immediate(), which writes the screen on show, colours and attributes as SGR
    sequences (printModeImmediate 2), to a file named by printFileImmediate and a time stamp."""

    name = "xterm"
    sgr_per_character = True

    def __init__(self, display: str, work: str):
        super().__init__(display, work)
        self.prefix = os.path.join(work, "xterm-screen-")

    def command(self) -> list:
        resources = {
            "printFileImmediate": self.prefix,
            "printModeImmediate": "2",
            "printOptsImmediate": "1",  # the screen on show (normal or alternate), no saved lines
            "allowSendEvents": "true",  # xdotool --window sends its keys as synthetic events
            "VT100.translations": "#override <Key>F12: print-immediate()",
        }
        columns, rows = START_SIZE
        command = ["xterm", "-geometry", f"{columns}x{rows}+0+0", "-u8", "-fa", "DejaVu Sans Mono", "-fs", "10"]
        for name, value in resources.items():
            command += ["-xrm", f"XTerm*{name}: {value}"]
        return command + ["-e", "bash", "--norc", "--noprofile", "-i"]

    def discard_dumps(self) -> None:
        for path in glob.glob(self.prefix + "*"):
            os.unlink(path)

    def _writing(self, path: str) -> bool:
        """Whether xterm still has `path` open: it writes a dump and closes it within one X event."""
        fds = f"/proc/{self.process.pid}/fd"
        for fd in os.listdir(fds):
            try:
                if os.readlink(os.path.join(fds, fd)) == path:
                    return True
            except OSError:
                pass
        return False

    def collect_dump(self) -> Optional[str]:
        for path in sorted(glob.glob(self.prefix + "*")):
            if self._writing(path):
                return None
            with open(path, encoding="utf-8", errors="replace") as dump:
                text = dump.read()
            os.unlink(path)
            return text
        return None


class URxvt(Terminal):
    """rxvt-unicode: F12 runs the screen-dump extension's dump action (urxvt/screen-dump), which writes the
    screen on show with SGR sequences to a file it renames into place whole."""

    name = "urxvt"

    def __init__(self, display: str, work: str):
        super().__init__(display, work)
        self.path = os.path.join(work, "urxvt-screen")

    def command(self) -> list:
        extensions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "urxvt")
        columns, rows = START_SIZE
        return ["urxvt", "-geometry", f"{columns}x{rows}+0+0", "-fn", "xft:DejaVu Sans Mono:size=10", "+sb",
                "-perl-lib", extensions, "-pe", "screen-dump",
                "-xrm", f"URxvt.screen-dump.file: {self.path}", "-xrm", "URxvt.keysym.F12: screen-dump:dump",
                "-e", "bash", "--norc", "--noprofile", "-i"]

    def discard_dumps(self) -> None:
        if os.path.exists(self.path):
            os.unlink(self.path)

    def collect_dump(self) -> Optional[str]:
        try:
            with open(self.path, encoding="utf-8", errors="replace") as dump:
                text = dump.read()
        except FileNotFoundError:
            return None
        os.unlink(self.path)
        return text


def process_state(pid: int) -> str:
    """The state letter of a process (R, S, T for stopped, Z...); "" when it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return ""


def step(terminal: Terminal, what: str, started: float) -> None:
    print(f"    {time.monotonic() - started:5.1f} s  {terminal.name}: {what}", flush=True)


def clock_moves(terminal: Terminal, screen: Screen, size: tuple, analysing: bool, where: str) -> None:
    """Reads the screen back until its clock differs from `screen`'s, the layout still right."""
    before = clock(screen)
    terminal.wait_for(f"the clock moves {where}", lambda s: dashboard_problems(s, size, analysing)
                      or ([] if clock(s) != before else ["the clock stands still"]))


def start_dashboard(terminal: Terminal, work: str) -> tuple:
    """Starts the dashboard from the shell; returns its process id and its first screen, laid out right."""
    pid_file = os.path.join(work, "dashboard.pid")
    if os.path.exists(pid_file):
        os.unlink(pid_file)
    terminal.type_line("./dashboard")
    first = terminal.wait_for("the first screen", lambda s: dashboard_problems(s, START_SIZE, analysing=False)
                              or ([] if line_colours(s) == {BLUE} else [f"chart colours {line_colours(s)}, not blue"]))
    with open(pid_file) as pid_text:
        return int(pid_text.read()), first


def quit_dashboard(terminal: Terminal, work: str, run: str) -> None:
    """q, then: the shell's screen back, exit status 0 and `stty -a` as before the first run."""
    terminal.key("q")
    terminal.wait_for(f"after q ({run}), the shell's screen", lambda s: shell_problems(s, []))
    terminal.type_line(f'echo "status-{run}-$?"; stty -a > stty-after-{run}; echo "after-{run}-$((40 + 2))"')
    # The line printed last shows the commands have run, wherever the settings left behind put it.
    ended = terminal.wait_for(f"the shell after the {run} run",
                              lambda s: [] if any(f"after-{run}-42" in t for t in s.rows) else ["no shell output"])
    with open(os.path.join(work, "stty-before")) as before, open(os.path.join(work, f"stty-after-{run}")) as after:
        settings = (before.read(), after.read())
    if settings[0] != settings[1]:
        raise Failure(f"stty -a differs after the {run} run:\nbefore:\n{settings[0]}after:\n{settings[1]}", ended)
    statuses = [t.strip() for t in ended.rows if t.strip().startswith(f"status-{run}-")]
    if statuses != [f"status-{run}-0"]:
        raise Failure(f"the dashboard's exit status after the {run} run: {statuses}, not 0", ended)
    terminal.wait_for(f"the shell's prompt after the {run} run", lambda s: shell_problems(s, [f"after-{run}-42"]))


def check_terminal(terminal: Terminal, kaldorex: str, work: str) -> None:
    """Every check in one terminal, in the order a user meets them; raises Failure at the first that fails.

    Two runs of the dashboard: the first for its screens, keys and window sizes, ended by q; the second for
    the job-control stop and fg. They are apart because bash puts back the terminal settings it saved
    when a job stopped once that job ends, so that after a stop the settings the dashboard leaves behind
    would no longer show."""
    started = time.monotonic()
    start_shell(terminal, work, f'#!/bin/sh\necho $$ > "{os.path.join(work, "dashboard.pid")}"\nexec "{kaldorex}"\n',
                "started; ", started)

    step(terminal, "the dashboard's first screen", started)
    pid, first = start_dashboard(terminal, work)
    symbol = first.rows[0].index("BTC/USDT")
    pnl = first.rows[0].index("PnL: ") + len("PnL: ")
    footer = next(i for i, t in enumerate(first.rows) if FOOTER.fullmatch(t))
    looks = {
        "the symbol is bold cyan": (first.cell(0, symbol).foreground, first.cell(0, symbol).bold) == (CYAN, True),
        "the PnL figure is bold yellow": (first.cell(0, pnl).foreground, first.cell(0, pnl).bold) == (YELLOW, True),
        "the key caps are in reverse video": all(first.cell(footer, c).reverse for c in (1, 2, 3, 12, 13, 14)),
        "the text around the key caps is not": not first.cell(footer, 5).reverse,
    }
    wrong = [what for what, holds in looks.items() if not holds]
    if wrong:
        raise Failure("the first screen: not as it should be: " + "; ".join(wrong), first)
    clock_moves(terminal, first, START_SIZE, False, "on the first screen")

    step(terminal, "s shows the panel, v turns the chart green", started)
    terminal.key("s")
    terminal.wait_for("s shows the analysis panel", lambda s: dashboard_problems(s, START_SIZE, analysing=True))
    terminal.key("v")
    terminal.wait_for("v turns the chart green", lambda s: dashboard_problems(s, START_SIZE, True)
                      or ([] if line_colours(s) == {GREEN} else [f"chart colours {line_colours(s)}, not green"]))

    step(terminal, "Ctrl+C and Ctrl+Z change nothing", started)
    # Keys are read in order: once the v typed after them has turned the chart blue again, Ctrl+C and
    # Ctrl+Z have been read too, and must have left the run going with the panel on.
    terminal.key("ctrl+c", "ctrl+z", "v")
    terminal.wait_for("after Ctrl+C, Ctrl+Z and v", lambda s: dashboard_problems(s, START_SIZE, True)
                      or ([] if line_colours(s) == {BLUE} else [f"chart colours {line_colours(s)}, not blue"]))
    if process_state(pid) not in ("R", "S"):
        raise Failure(f"after Ctrl+C and Ctrl+Z the dashboard's state is {process_state(pid)!r}, not running")
    terminal.key("s")
    terminal.wait_for("s hides the analysis panel", lambda s: dashboard_problems(s, START_SIZE, analysing=False))
    terminal.key("s")
    # The panel full: the screen is then at its tallest, and xterm keeps the rows a shrink pushes out.
    terminal.wait_for("s shows the analysis panel again, and it fills", lambda s: dashboard_problems(s, START_SIZE, True)
                      or ([] if alert_lines(s) == ALERT_CAP else [f"{alert_lines(s)} alert lines"]))

    # Ends at the size the run started at, so that stty's report of the size may match too.
    for size in RESIZES + [START_SIZE]:
        step(terminal, f"window {size[0]}x{size[1]}", started)
        terminal.resize(size)
        settled = terminal.wait_for(f"after the resize to {size[0]}x{size[1]}",
                                    lambda s: dashboard_problems(s, size, analysing=True))
        clock_moves(terminal, settled, size, True, f"at {size[0]}x{size[1]}")

    step(terminal, "q: status 0, the shell's screen and settings back", started)
    quit_dashboard(terminal, work, "first")

    step(terminal, "a second run: kill -TSTP gives the shell its screen back", started)
    pid, _ = start_dashboard(terminal, work)
    os.kill(pid, signal.SIGTSTP)
    terminal.wait_for("after kill -TSTP, the shell's screen",
                      lambda s: shell_problems(s, [r"\[1\]\+ +Stopped +\./dashboard"]))
    if process_state(pid) != "T":
        raise Failure(f"after kill -TSTP the dashboard's state is {process_state(pid)!r}, not stopped (T)")
    terminal.resize(SIZE_WHILE_STOPPED)
    step(terminal, f"fg brings it back whole at {SIZE_WHILE_STOPPED[0]}x{SIZE_WHILE_STOPPED[1]}", started)
    terminal.type_line("fg")
    back = terminal.wait_for("after fg", lambda s: dashboard_problems(s, SIZE_WHILE_STOPPED, analysing=False))
    clock_moves(terminal, back, SIZE_WHILE_STOPPED, False, "after fg")
    terminal.resize(START_SIZE)
    terminal.wait_for(f"after the resize to {START_SIZE[0]}x{START_SIZE[1]}",
                      lambda s: dashboard_problems(s, START_SIZE, analysing=False))
    step(terminal, "q after the stop: status 0, the shell's screen back", started)
    quit_dashboard(terminal, work, "second")
    step(terminal, "all checks passed", started)


def plot_problems(screen: Screen, size: tuple, paused: bool = False, rate: bool = False) -> list:
    """What is wrong with the plotter's screen in a window of `size`; empty when nothing is."""
    columns, rows = size
    text = screen.rows
    problems = []
    if len(text) != rows:
        problems.append(f"the terminal has {len(text)} rows, not {rows}")
    header = PLOT_HEADER.fullmatch(text[0]) if text else None
    if not header:
        problems.append(f"no header on the first row: {text[0] if text else ''!r}")
    elif bool(header.group(2)) != rate:
        problems.append(f"the header {'does not say' if rate else 'says'} it shows the rate")
    elif bool(header["paused"]) != paused:
        problems.append(f"the header {'does not say' if paused else 'says'} PAUSED")
    if len(text) > 1 and text[1]:
        problems.append("row 1 is not empty")
    chart = chart_rows(screen)
    # The chart's axis ends at round values, so it takes most of the rows - 4 it is given, not always all.
    if not (rows - 4) // 2 < len(chart) <= rows - 4:
        problems.append(f"{len(chart)} chart rows for a window of {rows} rows")
    widest = max((len(text[row]) for row in chart), default=0)
    if not columns - 2 <= widest <= columns:
        problems.append(f"the chart's widest row has {widest} cells, not the window's {columns} columns")
    footers = [i for i, t in enumerate(text) if t.startswith("  Q ")]
    whole = PLOT_FOOTER.fullmatch(text[-1]) or (len(text[-1]) == columns and PLOT_FOOTER_START.match(text[-1]))
    if footers != [rows - 1] or not whole:
        problems.append(f"footers on rows {footers}, not one footer, whole or cut at the edge, on the last row: "
                        f"{text[-1] if text else ''!r}")
    else:
        # Bare caps name no action; the header still tells the rate view.
        footer = PLOT_FOOTER_START.match(text[-1])
        offered_pause = footer["pause"] or footer["close_pause"]
        offered_rate = footer["rate"] or footer["close_rate"]
        if offered_pause and (offered_pause == "Resume") != paused:
            problems.append(f"the footer offers {offered_pause}")
        if offered_rate and (offered_rate == "Values") != rate:
            problems.append(f"the footer offers {offered_rate}")
    return problems


def values_read(screen: Screen) -> int:
    footer = PLOT_FOOTER_START.match(screen.rows[-1]) if screen.rows else None
    return int(footer["read"]) if footer else -1


def reading_goes_on(terminal: Terminal, screen: Screen, size: tuple, where: str, **state) -> Screen:
    """Reads the screen back until it shows more values read than `screen`, the layout still right."""
    before = values_read(screen)
    return terminal.wait_for(f"more values read {where}", lambda s: plot_problems(s, size, **state)
                             or ([] if values_read(s) > before else ["the count of values read stands still"]))


def check_plotter(terminal: Terminal, plot: str, work: str) -> None:
    """The plotter at the end of a pipeline that keeps writing numbers: its screens, keys, window sizes and
    q, which must give the shell its screen and settings back; raises Failure at the first check that fails."""
    started = time.monotonic()
    writer = os.path.join(work, "numbers")
    with open(writer, "w") as script:
        script.write(PLOT_WRITER)
    os.chmod(writer, 0o755)
    start_shell(terminal, work, f'#!/bin/sh\n./numbers | exec "{plot}" -t {PLOT_TITLE} -u ms\n', "plotter: ", started)

    step(terminal, "plotter: the first screen, the series in their colours", started)
    terminal.type_line("./dashboard")
    first = terminal.wait_for("the plotter's first screen", lambda s: plot_problems(s, START_SIZE)
                              or ([] if line_colours(s) == {PLOT_BLUE, PLOT_RED}
                                  else [f"chart colours {line_colours(s)}, not blue and red"]))
    header = PLOT_HEADER.fullmatch(first.rows[0])
    values, second = header.start(3), header.start(4)
    looks = {
        "the title is bold": first.cell(0, 1).bold,
        "the first value is blue": first.cell(0, values).foreground == PLOT_BLUE,
        "the second value is red": first.cell(0, second).foreground == PLOT_RED,
        "the key caps are in reverse video": all(first.cell(len(first.rows) - 1, c).reverse for c in (1, 2, 3)),
        "the text around the key caps is not": not first.cell(len(first.rows) - 1, 5).reverse,
    }
    wrong = [what for what, holds in looks.items() if not holds]
    if wrong:
        raise Failure("the plotter's first screen: not as it should be: " + "; ".join(wrong), first)
    screen = reading_goes_on(terminal, first, START_SIZE, "on the first screen")

    step(terminal, "plotter: p pauses the chart while reading goes on, p again resumes", started)
    terminal.key("p")
    paused = terminal.wait_for("p pauses", lambda s: plot_problems(s, START_SIZE, paused=True))
    time.sleep(0.3)
    later = reading_goes_on(terminal, paused, START_SIZE, "while paused", paused=True)
    if later.rows[0] != paused.rows[0] or chart_rows(later) != chart_rows(paused) or \
            [later.rows[r] for r in chart_rows(later)] != [paused.rows[r] for r in chart_rows(paused)]:
        raise Failure("the header or the chart moved while paused", later)
    terminal.key("p")
    screen = terminal.wait_for("p resumes", lambda s: plot_problems(s, START_SIZE))

    step(terminal, "plotter: r shows the rate, r again the values", started)
    terminal.key("r")
    terminal.wait_for("r shows the rate", lambda s: plot_problems(s, START_SIZE, rate=True))
    terminal.key("r")
    screen = terminal.wait_for("r shows the values", lambda s: plot_problems(s, START_SIZE))

    for size in PLOT_SIZES:
        step(terminal, f"plotter: window {size[0]}x{size[1]}", started)
        terminal.resize(size)
        settled = terminal.wait_for(f"after the resize to {size[0]}x{size[1]}", lambda s: plot_problems(s, size))
        reading_goes_on(terminal, settled, size, f"at {size[0]}x{size[1]}")

    step(terminal, "plotter: q: status 0, the shell's screen and settings back", started)
    quit_dashboard(terminal, work, "plot")
    step(terminal, "plotter: all checks passed", started)


def start_xvfb(log_path: str) -> tuple:
    """Starts Xvfb on a free display; returns the process and the display name."""
    read_end, write_end = os.pipe()
    with open(log_path, "w") as log:
        try:
            # -noreset: by default the server resets whenever its last client leaves (after the probe below,
            # after the first terminal), and a terminal connecting just then may be dropped with the rest.
            xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1200x24",
                                     "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,), stdout=log, stderr=log)
        except OSError as error:
            raise Failure(f"Xvfb could not start: {error}")
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + PATIENCE
    while not number.endswith(b"\n") and time.monotonic() < deadline and xvfb.poll() is None:
        if select.select([read_end], [], [], POLL)[0]:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
    os.close(read_end)
    display = ":" + number.decode(errors="replace").strip()
    # The server answers before any terminal is started on it.
    deadline = time.monotonic() + PATIENCE
    while number.strip().isdigit() and xvfb.poll() is None:
        probe = subprocess.run(["xdotool", "getdisplaygeometry"], env=dict(os.environ, DISPLAY=display),
                               capture_output=True)
        if probe.returncode == 0:
            return xvfb, display
        if time.monotonic() >= deadline:
            break
        time.sleep(POLL)
    xvfb.kill()
    xvfb.wait()
    with open(log_path, errors="replace") as log:
        raise Failure(f"Xvfb could not start (display {display!r}); its output: {log.read()[-2000:]!r}")


def x_server_state(xvfb: subprocess.Popen, display: str, work: str) -> str:
    """Whether the X server the terminals use still runs and listens, for a failure's report."""
    socket = f"/tmp/.X11-unix/X{display.lstrip(':')}"
    if xvfb.poll() is None:
        return f"Xvfb on {display}: running; its socket {socket} {'is there' if os.path.exists(socket) else 'is gone'}"
    with open(os.path.join(work, "xvfb.log"), errors="replace") as log:
        return f"Xvfb on {display}: exited with status {xvfb.returncode}; its output: {log.read()[-2000:]!r}"


def main() -> int:
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    kaldorex = os.path.abspath(sys.argv[1])
    names = sys.argv[2:]
    plot = None
    if names[:1] == ["--plot"] and len(names) >= 2:
        plot = os.path.abspath(names[1])
        names = names[2:]
    kinds = {"xterm": XTerm, "urxvt": URxvt}
    chosen = names or list(kinds)
    unknown = [name for name in chosen if name not in kinds]
    if unknown:
        print(f"Unknown terminal: {' '.join(unknown)} (terminals: {' '.join(kinds)})", file=sys.stderr)
        return 2
    needed = ["Xvfb", "xdotool"] + [kinds[name].name for name in chosen]
    missing = [program for program in needed if not shutil.which(program)]
    programs = [kaldorex] + ([plot] if plot else [])
    missing += [program for program in programs if not os.access(program, os.X_OK)]
    if missing:
        print(f"FAILED: cannot run: missing {' '.join(missing)} (./test.sh terminals installs "
              "and builds what is needed)", file=sys.stderr)
        return 1

    started = time.monotonic()
    failed = []
    # Each check in a terminal of its own: the dashboard's, then the plotter's.
    checks = [(name, "dashboard", lambda t, w: check_terminal(t, kaldorex, w)) for name in chosen]
    if plot:
        checks += [(name, "plotter", lambda t, w: check_plotter(t, plot, w)) for name in chosen]
    with tempfile.TemporaryDirectory(prefix="kaldorex-terminals-") as work:
        try:
            xvfb, display = start_xvfb(os.path.join(work, "xvfb.log"))
        except Failure as failure:
            print(f"FAILED: {failure}", file=sys.stderr)
            return 1
        os.environ["DISPLAY"] = display  # for xdotool
        try:
            for name, program, check in checks:
                terminal = kinds[name](display, work)
                terminal_started = time.monotonic()
                what = f"{name}, {program}"
                try:
                    check(terminal, work)
                    print(f"  {what}: passed in {time.monotonic() - terminal_started:.1f} s", flush=True)
                except Failure as failure:
                    failed.append(what)
                    print(f"  {what}: FAILED: {failure}", flush=True)
                    print(f"  {x_server_state(xvfb, display, work)}", flush=True)
                    if failure.screen:
                        print(f"  {what}'s screen, as read back from it:\n{failure.screen.show()}", flush=True)
                finally:
                    terminal.close()
        finally:
            xvfb.terminate()
            xvfb.wait()
    print(f"terminals: {len(checks) - len(failed)} passed, {len(failed)} failed "
          f"({time.monotonic() - started:.1f} s)", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
