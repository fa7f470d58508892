#!/usr/bin/env python3
"""The dashboard and the plotter in real terminal emulators: xterm and rxvt-unicode, under Xvfb.

Each terminal runs an interactive bash in which the dashboard is started as a user starts it; with
--plot, a second bash in each terminal runs the plotter at the end of a pipeline that writes numbers, and
then, once on a light and once on a dark background, a bash runs the plotter's scenarios (PLOT_SCENARIOS):
commands on a beat with an alert, Ctrl+C in a pipeline, Ctrl+Z and fg. Keys and window sizes are sent as a
user (or a window manager) sends them, through xdotool; the dashboard's job-control stop is a `kill -TSTP`
from outside, as Ctrl+Z is a key to it. Every check reads the screen back from the terminal itself, as text
with its colours and attributes: xterm writes its screen to a file with its print-immediate() action,
rxvt-unicode with the perl extension in urxvt/ beside this script; both write the text with SGR sequences,
read here cell by cell. Nothing is judged from the program's output bytes: what counts is what the terminal
shows (xterm brings back rows of an earlier size that no terminal library keeps).

    tests/terminals/terminals.py KALDOREX [--plot KALDOREX_PLOT] [xterm] [urxvt]   (both when none is named)

Needs Xvfb, xdotool, xterm, rxvt-unicode, pgrep and the DejaVu fonts (`./test.sh terminals` installs them). Waits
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
PLOT_GREEN = 34  # the third series' colour

# The plotter's scenarios: the commands run on a beat, named load, seven and random. seven is always 7, so
# the alert seven>5 fires at the first beat and never again; random sleeps first, so that one of its runs is
# nearly always going, and its inner shell carries PROBE in its command line (as its $0), as does the run's
# own shell: once the plotter has quit, no process may carry it. q comes early in a run, so that a run left
# going would still be there when the shell is back. The process id sets this script's probes apart from
# those of another run of it on the machine.
PROBE = f"kaldorex-terminals-probe-{os.getpid()}"
COMMANDS_LINE = ("./plot --split -n 0.2 -l load -l seven -l random --alert 'seven>5' -e \"cut -d' ' -f1 /proc/loadavg\" "
                 f"-e 'echo 7' -e \"sh -c 'sleep 1; od -An -N1 -tu1 /dev/urandom' {PROBE}\"")
PROBE_YOUNG = 0.3  # seconds: how recently the run of random (1 s long) that q comes in started, at most
# How long the processes of a run that has ended may take to be gone: a process killed may take a moment to die.
LEFTOVER_GRACE = 0.2
COMMANDS_LEGEND = re.compile(r" 3 commands every 0\.2 s   load: (?P<load>" + PLOT_VALUE + r")   seven: (?P<seven>"
                             + PLOT_VALUE + r")   random: (?P<random>" + PLOT_VALUE + r")")
COMMANDS_SERIES = {"load": PLOT_BLUE, "seven": PLOT_RED, "random": PLOT_GREEN}
# Split (--split), each series has a chart and a legend of its own, the first with the title.
SPLIT_LEGENDS = {"load": re.compile(r" 3 commands every 0\.2 s   load: (?P<load>" + PLOT_VALUE + r")"),
                 "seven": re.compile(r" seven: (?P<seven>" + PLOT_VALUE + r")"),
                 "random": re.compile(r" random: (?P<random>" + PLOT_VALUE + r")")}
# The line of times under the (lowest) chart: the times of day of a few points, perhaps none yet.
TIME_AXIS = re.compile(r"( *[0-2][0-9]:[0-5][0-9]:[0-5][0-9])*")
# Commands come a line a beat, so their footer has no lines a second; the runs of random skip beats.
COMMANDS_FOOTER = re.compile(PLOT_KEYS + r"(?P<read>[0-9]+) read, 0 skipped \| last [0-2][0-9]:[0-5][0-9]:[0-5][0-9]"
                             r"(?: \| [0-9]+ beats? skipped)?")
COMMANDS_ALERT = re.compile(r" \[(?P<stamp>[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\.[0-9]{3})\] seven above 5: 7")
# A producer loop as the README writes them, the command in the loop's condition; bash runs it in a subshell.
TICKS_LINE = "while echo 1; do sleep 0.1; done | ./plot -t ticks"
TICKS_LEGEND = re.compile(r" ticks   1: 1")


@dataclass(frozen=True)
class Background:
    """The colours a terminal is started with (-bg and -fg), as RGB: what the contrast of the screen is judged
    against."""
    name: str
    background: tuple
    foreground: tuple

    def options(self) -> list:
        return ["-bg", "#%02x%02x%02x" % self.background, "-fg", "#%02x%02x%02x" % self.foreground]


BACKGROUNDS = [Background("light", (255, 255, 255), (0, 0, 0)), Background("dark", (0, 0, 0), (255, 255, 255))]
# xterm's 16 basic colours (rxvt-unicode's differ in a few); the entries from 16 on are the same in every
# terminal with 256 colours: a 6x6x6 cube, then 24 greys.
BASIC_COLOURS = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205), (0, 205, 205),
                 (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0), (255, 255, 0), (92, 92, 255),
                 (255, 0, 255), (0, 255, 255), (255, 255, 255)]
CUBE_LEVELS = (0, 95, 135, 175, 215, 255)
# The least contrast (WCAG's ratio of relative luminances) between a glyph's colour and the background that
# is taken as readable. It fails what fades away: yellow, light grey or white on white (1.1 to 1.5), dark
# blue or grey on black. WCAG asks 3 of a graph's lines, which the plotter's green and teal (2.9 and 2.7 on
# white) miss: doc/terminals.md lists that among the known limits.
LEAST_CONTRAST = 2.5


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


def chart_rows(screen: Screen, first: int = 2) -> list:
    """The rows of a chart: a run of rows from `first` on (the third: under the legend and a blank row) that
    start with a value label and an axis."""
    rows = []
    for row in range(first, len(screen.rows)):
        if not CHART_ROW.match(screen.rows[row]):
            break
        rows.append(row)
    return rows


def axis_column(text: str) -> int:
    return min(i for i in (text.find("┤"), text.find("┼")) if i >= 0)


def line_colours(screen: Screen, rows: list = None) -> set:
    """The foreground colours of a chart's line (of the chart on `rows`; the one chart's by default): every
    glyph right of the axis."""
    colours = set()
    for row in chart_rows(screen) if rows is None else rows:
        text = screen.rows[row]
        axis = axis_column(text)
        for column in range(axis + 1, len(text)):
            if text[column] != " ":
                colours.add(screen.cell(row, column).foreground)
    return colours


def palette_colour(index: int) -> tuple:
    """The RGB colour of a palette entry."""
    if index < 16:
        return BASIC_COLOURS[index]
    if index < 232:
        cube = index - 16
        return CUBE_LEVELS[cube // 36], CUBE_LEVELS[cube // 6 % 6], CUBE_LEVELS[cube % 6]
    grey = 8 + 10 * (index - 232)
    return grey, grey, grey


def contrast(first: tuple, second: tuple) -> float:
    """WCAG's contrast ratio of two RGB colours: from 1 (the same) to 21 (black and white)."""
    def luminance(rgb: tuple) -> float:
        linear = [c / 255 / 12.92 if c / 255 <= 0.03928 else ((c / 255 + 0.055) / 1.055) ** 2.4 for c in rgb]
        return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]
    darker, lighter = sorted((luminance(first), luminance(second)))
    return (lighter + 0.05) / (darker + 0.05)


def unreadable(screen: Screen, colours: Background) -> list:
    """The glyphs whose colour is too close to the background to read, as problems (reverse video swaps the
    two, which leaves their contrast as it is); empty when every glyph can be read."""
    judged = {}  # each colour on screen: None when it reads, else what is wrong with it
    for row, cells in enumerate(screen.cells):
        for column, cell in enumerate(cells):
            if not cell.char.strip() or cell.foreground in judged:
                continue
            where = f"colour {cell.foreground} (first at row {row}, column {column}) on the {colours.name} background"
            if cell.foreground == -1:
                judged[cell.foreground] = f"{where}: a direct colour, which this check cannot judge"
                continue
            rgb = colours.foreground if cell.foreground is None else palette_colour(cell.foreground)
            ratio = contrast(rgb, colours.background)
            judged[cell.foreground] = f"{where}: contrast {ratio:.1f}, under {LEAST_CONTRAST}" \
                if ratio < LEAST_CONTRAST else None
    return [problem for problem in judged.values() if problem]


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


def start_shell(terminal, work: str, launcher_script: str, label: str, started: float,
                launcher_name: str = "dashboard") -> None:
    """Writes `launcher_script` as ./`launcher_name` in `work`, starts the terminal's shell and has it save the
    terminal's settings (stty-before) for the comparison after the run."""
    launcher = os.path.join(work, launcher_name)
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

    def __init__(self, display: str, work: str, colours: Optional[Background] = None):
        self.display = display
        self.work = work
        self.colours = colours  # None: the terminal's own, black on white in both
        self.process: Optional[subprocess.Popen] = None
        self.window = ""
        self.log_path = os.path.join(work, f"{self.name}.log")

    def command(self) -> list:
        raise NotImplementedError

    def colour_options(self) -> list:
        return self.colours.options() if self.colours else []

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

    def __init__(self, display: str, work: str, colours: Optional[Background] = None):
        super().__init__(display, work, colours)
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
        return command + self.colour_options() + ["-e", "bash", "--norc", "--noprofile", "-i"]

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

    def __init__(self, display: str, work: str, colours: Optional[Background] = None):
        super().__init__(display, work, colours)
        self.path = os.path.join(work, "urxvt-screen")

    def command(self) -> list:
        extensions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "urxvt")
        columns, rows = START_SIZE
        return ["urxvt", "-geometry", f"{columns}x{rows}+0+0", "-fn", "xft:DejaVu Sans Mono:size=10", "+sb",
                "-perl-lib", extensions, "-pe", "screen-dump",
                "-xrm", f"URxvt.screen-dump.file: {self.path}", "-xrm", "URxvt.keysym.F12: screen-dump:dump",
                *self.colour_options(), "-e", "bash", "--norc", "--noprofile", "-i"]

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


def stat_fields(pid: int) -> list:
    """The fields of /proc/PID/stat after the command's name, the state letter first; empty when it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return []


def process_state(pid: int) -> str:
    """The state letter of a process (R, S, T for stopped, Z...); "" when it is gone."""
    fields = stat_fields(pid)
    return fields[0] if fields else ""


def process_group(pid: int) -> int:
    fields = stat_fields(pid)
    if not fields:
        raise Failure(f"process {pid} is gone")
    return int(fields[2])


def process_age(pid: int) -> float:
    """Seconds since the process started; infinite when it is gone."""
    fields = stat_fields(pid)
    if not fields:
        return float("inf")
    with open("/proc/uptime") as uptime:
        now = float(uptime.read().split()[0])
    return now - int(fields[19]) / os.sysconf("SC_CLK_TCK")


def processes(*pgrep_arguments: str) -> dict:
    """The processes pgrep finds with `pgrep_arguments`: their ids, each with its state letter and command line."""
    try:
        found = subprocess.run(["pgrep", "-a", *pgrep_arguments], capture_output=True, text=True, timeout=10)
    except (OSError, subprocess.TimeoutExpired) as error:
        raise Failure(f"`pgrep {' '.join(pgrep_arguments)}` could not run: {error}")
    if found.returncode not in (0, 1):  # 1: none found
        raise Failure(f"`pgrep {' '.join(pgrep_arguments)}` failed ({found.returncode}): {found.stderr.strip()}")
    listed = {}
    for line in found.stdout.splitlines():
        pid, _, command = line.partition(" ")
        listed[int(pid)] = (process_state(int(pid)), command)
    return listed


def described(found: dict) -> str:
    return "; ".join(f"{pid} ({state}) {command}" for pid, (state, command) in found.items())


def wait_until(what: str, problems: Callable[[], list], patience: float = PATIENCE) -> None:
    """Looks again until `problems` finds none; fails with what it found last."""
    deadline = time.monotonic() + patience
    while True:
        found = problems()
        if not found:
            return
        if time.monotonic() >= deadline:
            raise Failure(f"{what}: " + "; ".join(found))
        time.sleep(POLL)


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
    shell_given_back(terminal, work, run)


def shell_given_back(terminal: Terminal, work: str, run: str, shown: tuple = ()) -> None:
    """The shell's screen back, with every line of `shown` on it; exit status 0 and `stty -a` as before the
    first run."""
    terminal.wait_for(f"after the {run} run, the shell's screen", lambda s: shell_problems(s, list(shown)))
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
        raise Failure(f"the exit status after the {run} run: {statuses}, not 0", ended)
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


def plot_layout_problems(screen: Screen, size: tuple, legend: re.Pattern, footer: Callable[[str], object],
                         panel_rows: int = 0, filled: bool = True) -> list:
    """What is wrong with the layout of the plotter's screen in a window of `size`: a legend that `legend`
    matches on the first row and a blank row under it, the chart no wider than the window (as wide, when it
    has points enough to be `filled`), room for `panel_rows` rows of alerts under it, and one footer, for
    which `footer` holds, on the last row; empty when nothing is."""
    columns, rows = size
    text = screen.rows
    problems = []
    if len(text) != rows:
        problems.append(f"the terminal has {len(text)} rows, not {rows}")
    if not text or not legend.fullmatch(text[0]):
        problems.append(f"no legend on the first row: {text[0] if text else ''!r}")
    if len(text) > 1 and text[1]:
        problems.append("row 1 is not empty")
    chart = chart_rows(screen)
    # The chart's axis ends at round values, so it takes most of the rows it is given, not always all: those the
    # legend, the blank row under it, the time axis, the alerts, a blank row and the footer leave.
    room = rows - 5 - panel_rows
    if not room // 2 < len(chart) <= room:
        panel = f" and {panel_rows} of alerts" if panel_rows else ""
        problems.append(f"{len(chart)} chart rows for a window of {rows} rows{panel}")
    if chart and chart[-1] + 1 < len(text) and not TIME_AXIS.fullmatch(text[chart[-1] + 1]):
        problems.append(f"no time axis under the chart: {text[chart[-1] + 1]!r}")
    widest = max((len(text[row]) for row in chart), default=0)
    if widest > columns or (filled and widest < columns - 2):
        problems.append(f"the chart's widest row has {widest} cells, not the window's {columns} columns")
    footers = [i for i, t in enumerate(text) if t.startswith("  Q ")]
    if footers != [rows - 1] or not footer(text[-1]):
        problems.append(f"footers on rows {footers}, not one footer as it should be on the last row: "
                        f"{text[-1] if text else ''!r}")
    return problems


def plot_problems(screen: Screen, size: tuple, paused: bool = False, rate: bool = False) -> list:
    """What is wrong with the screen of the plotter reading numbers in a window of `size`; empty when nothing is."""
    columns = size[0]
    # The footer whole, or cut at the window's edge.
    problems = plot_layout_problems(screen, size, PLOT_HEADER, lambda last: PLOT_FOOTER.fullmatch(last) or (
        len(last) == columns and PLOT_FOOTER_START.match(last)))
    header = PLOT_HEADER.fullmatch(screen.rows[0]) if screen.rows else None
    if header and bool(header.group(2)) != rate:
        problems.append(f"the header {'does not say' if rate else 'says'} it shows the rate")
    elif header and bool(header["paused"]) != paused:
        problems.append(f"the header {'does not say' if paused else 'says'} PAUSED")
    footer = PLOT_FOOTER_START.match(screen.rows[-1]) if screen.rows else None
    if footer:
        # Bare caps name no action; the header still tells the rate view.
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


def reading_goes_on(terminal: Terminal, screen: Screen, where: str, problems: Callable[[Screen], list]) -> Screen:
    """Reads the screen back until it shows more values read than `screen`, with no `problems`."""
    before = values_read(screen)
    return terminal.wait_for(f"more values read {where}", lambda s: problems(s)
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
    screen = reading_goes_on(terminal, first, "on the first screen", lambda s: plot_problems(s, START_SIZE))

    step(terminal, "plotter: p pauses the chart while reading goes on, p again resumes", started)
    terminal.key("p")
    paused = terminal.wait_for("p pauses", lambda s: plot_problems(s, START_SIZE, paused=True))
    time.sleep(0.3)
    later = reading_goes_on(terminal, paused, "while paused", lambda s: plot_problems(s, START_SIZE, paused=True))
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
        reading_goes_on(terminal, settled, f"at {size[0]}x{size[1]}", lambda s: plot_problems(s, size))

    step(terminal, "plotter: q: status 0, the shell's screen and settings back", started)
    quit_dashboard(terminal, work, "plot")
    step(terminal, "plotter: all checks passed", started)


@dataclass
class ScenarioRun:
    """A scenario under way in a terminal on a background: the plotter's process id and its job's process
    group, known once its first screen shows, and the wall-clock time its line was typed at."""
    terminal: Terminal
    scenario: "PlotScenario"
    colours: Background
    label: str
    started: float
    pid: int = 0
    job: int = 0
    typed_at: float = 0.0

    def step(self, what: str) -> None:
        step(self.terminal, f"{self.label}{self.scenario.name}: {what}", self.started)

    def live(self, screen: Screen) -> list:
        """What is wrong with the plotter's screen at START_SIZE: its layout, or a colour that cannot be read."""
        return self.scenario.screen(screen, START_SIZE) or unreadable(screen, self.colours)


@dataclass(frozen=True)
class PlotScenario:
    """A run of the plotter in the shell, as a user makes one: the line typed (./plot is the plotter), what is
    wrong with its screen in a window of a size (nothing, once it shows as it should), and what the user does
    once it shows, which ends the plotter. Every scenario must then leave the shell its normal screen with
    what was on it, exit status 0, the terminal's settings as they were, and no process of the job or whose
    command line carries `leftover`."""
    name: str
    line: str
    screen: Callable[[Screen, tuple], list]
    then: Callable[[ScenarioRun, Screen], None]
    leftover: str = ""


def commands_problems(screen: Screen, size: tuple) -> list:
    """The screen of the plotter running COMMANDS_LINE: each series named in the legend in its colour, with a
    value; seven's one alert alone in the panel under the chart; the footer of commands."""
    problems = plot_layout_problems(screen, size, COMMANDS_LEGEND, COMMANDS_FOOTER.fullmatch, panel_rows=1,
                                    filled=False)
    if problems:
        return problems
    text = screen.rows
    legend = COMMANDS_LEGEND.fullmatch(text[0])
    for name, colour in COMMANDS_SERIES.items():
        if legend[name] == "-":
            problems.append(f"{name} has no value yet")
        named_at = legend.start(name) - len(f"{name}: ")
        if {screen.cell(0, named_at).foreground, screen.cell(0, legend.start(name)).foreground} != {colour}:
            problems.append(f"{name}'s name and value are not in colour {colour}")
    if legend["seven"] != "7":
        problems.append(f"the legend gives seven as {legend['seven']}")
    below = chart_rows(screen)[-1] + 2
    alerts = [row for row, t in enumerate(text) if COMMANDS_ALERT.fullmatch(t)]
    if alerts != [below] or text[below + 1]:
        problems.append(f"alerts of seven on rows {alerts}, not one alone right under the time axis (row {below})")
    colours = line_colours(screen)
    if not colours or not colours <= set(COMMANDS_SERIES.values()):
        problems.append(f"chart colours {colours}, not the series' own")
    return problems


def split_problems(screen: Screen, size: tuple) -> list:
    """The screen of the plotter running COMMANDS_LINE split: a chart each, one under the other, each under its
    legend in its colour with a value, a blank row between two, their axes in one column; under the lowest the
    time axis, then seven's one alert, then the footer of commands on the last row."""
    columns, rows = size
    text = screen.rows
    if len(text) != rows:
        return [f"the terminal has {len(text)} rows, not {rows}"]
    problems = []
    row = 0
    axes = set()
    for number, (name, colour) in enumerate(COMMANDS_SERIES.items()):
        if number > 0:
            if text[row]:
                return problems + [f"no blank row above {name}'s legend (row {row}): {text[row]!r}"]
            row += 1
        legend = SPLIT_LEGENDS[name].fullmatch(text[row])
        if not legend:
            return problems + [f"no legend of {name} on row {row}: {text[row]!r}"]
        if legend[name] == "-":
            problems.append(f"{name} has no value yet")
        if screen.cell(row, legend.start(name)).foreground != colour:
            problems.append(f"{name}'s value is not in colour {colour}")
        chart = chart_rows(screen, row + 1)
        if len(chart) < 3:
            return problems + [f"{name}'s chart has {len(chart)} rows, under 3"]
        if not line_colours(screen, chart) <= {colour}:
            problems.append(f"{name}'s chart in colours {line_colours(screen, chart)}, not {colour}")
        axes |= {axis_column(text[r]) for r in chart}
        widest = max(len(text[r]) for r in chart)
        if widest > columns:
            problems.append(f"{name}'s chart is {widest} cells wide, wider than the window")
        row = chart[-1] + 1
    if len(axes) != 1:
        problems.append(f"the charts' axes stand in columns {sorted(axes)}, not one")
    if not TIME_AXIS.fullmatch(text[row]):
        problems.append(f"no time axis under the lowest chart (row {row}): {text[row]!r}")
    if not COMMANDS_ALERT.fullmatch(text[row + 1]) or text[row + 2]:
        problems.append(f"not seven's one alert alone under the time axis (row {row + 1}): {text[row + 1]!r}")
    if not COMMANDS_FOOTER.fullmatch(text[-1]):
        problems.append(f"no footer of commands on the last row: {text[-1]!r}")
    return problems


def ticks_problems(screen: Screen, size: tuple) -> list:
    """The screen of the plotter at the end of TICKS_LINE."""
    return plot_layout_problems(screen, size, TICKS_LEGEND, PLOT_FOOTER.fullmatch, filled=False) or (
        [] if line_colours(screen) == {PLOT_BLUE} else [f"chart colours {line_colours(screen)}, not blue"])


def seconds_of_day(wall_clock: float) -> float:
    local = time.localtime(wall_clock)
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + wall_clock % 1


def quit_while_a_command_runs(run: ScenarioRun, screen: Screen) -> None:
    """The alert's stamp is of this run; q while a run of random has a while to go."""
    stamp = next(COMMANDS_ALERT.fullmatch(t)["stamp"] for t in screen.rows if COMMANDS_ALERT.fullmatch(t))
    hours, minutes, seconds = stamp.split(":")
    since_typed = (int(hours) * 3600 + int(minutes) * 60 + float(seconds) - seconds_of_day(run.typed_at)) % 86400
    if since_typed > time.time() - run.typed_at + 1:
        raise Failure(f"the alert's stamp {stamp} is not a time since the plotter was started, "
                      f"at {time.strftime('%H:%M:%S', time.localtime(run.typed_at))}", screen)
    run.step("q while a run of random goes on")
    wait_until("a run of random just started", lambda: [] if any(
        pid != run.pid and process_age(pid) < PROBE_YOUNG for pid in processes("-f", PROBE))
        else [f"no process carrying {PROBE!r} started within {PROBE_YOUNG} s"])
    run.terminal.key("q")


def together_then_quit(run: ScenarioRun, screen: Screen) -> None:
    """t puts the split charts together in one; then q while a command runs."""
    run.step("t puts the charts together")
    run.terminal.key("t")
    together = run.terminal.wait_for("after t, one chart", lambda s: commands_problems(s, START_SIZE)
                                     or unreadable(s, run.colours))
    quit_while_a_command_runs(run, together)


def interrupt(run: ScenarioRun, screen: Screen) -> None:
    run.step("Ctrl+C")
    run.terminal.key("ctrl+c")


def suspend_then_quit(run: ScenarioRun, screen: Screen) -> None:
    """Ctrl+Z stops every process of the job and gives the shell its screen; fg brings the plotter back, its
    whole screen drawn again and reading on; then q."""
    terminal = run.terminal
    run.step("Ctrl+Z stops the whole job")
    terminal.key("ctrl+z")
    terminal.wait_for("after Ctrl+Z, the shell's screen",
                      lambda s: shell_problems(s, [r"\[1\]\+ +Stopped +.*"]))
    job = processes("-g", str(run.job))
    if not job or any(state != "T" for state, _ in job.values()):
        raise Failure(f"after Ctrl+Z, not every process of the job is stopped (T): {described(job)}")
    run.step("fg brings it back, the whole screen drawn again")
    terminal.type_line("fg")
    back = terminal.wait_for("after fg", run.live)
    reading_goes_on(terminal, back, "after fg", run.live)
    run.step("q")
    terminal.key("q")


PLOT_SCENARIOS = [
    PlotScenario("three commands split, an alert, t, q", COMMANDS_LINE, split_problems, together_then_quit, PROBE),
    PlotScenario("Ctrl+Z and fg in a pipeline", TICKS_LINE, ticks_problems, suspend_then_quit),
    PlotScenario("Ctrl+C in a pipeline", TICKS_LINE, ticks_problems, interrupt),
]


def left_behind(run: ScenarioRun) -> list:
    """The processes of the run's job, and those that carry its scenario's `leftover`, as problems."""
    problems = []
    job = processes("-g", str(run.job))
    if job:
        problems.append(f"processes of the job left: {described(job)}")
    marked = processes("-f", run.scenario.leftover) if run.scenario.leftover else {}
    if marked:
        problems.append(f"processes carrying {run.scenario.leftover!r} left: {described(marked)}")
    return problems


def check_plot_scenarios(terminal: Terminal, plot: str, work: str, colours: Background) -> None:
    """Every scenario of PLOT_SCENARIOS in turn, in one shell in a terminal on the `colours` background;
    raises Failure at the first check that fails."""
    started = time.monotonic()
    label = f"plotter on {colours.name}: "
    pid_file = os.path.join(work, "plot.pid")
    start_shell(terminal, work, f'#!/bin/sh\necho $$ > "{pid_file}"\nexec "{plot}" "$@"\n', label, started, "plot")
    # The shell's last line before each run, which must show again once the plotter has ended.
    last_line = "before-run-42"
    for number, scenario in enumerate(PLOT_SCENARIOS, 1):
        name = f"scenario-{number}"
        run = ScenarioRun(terminal, scenario, colours, label, started)
        run.step("the first screen")
        if os.path.exists(pid_file):
            os.unlink(pid_file)
        run.typed_at = time.time()
        terminal.type_line(scenario.line)
        first = terminal.wait_for(f"{scenario.name}: the first screen", run.live)
        with open(pid_file) as pid_text:
            run.pid = int(pid_text.read())
        run.job = process_group(run.pid)
        screen = reading_goes_on(terminal, first, f"{scenario.name}: on the first screen", run.live)
        scenario.then(run, screen)
        run.step("the shell's normal screen, no process left, status 0, its settings")
        terminal.wait_for(f"{scenario.name}: the shell's screen after the end", lambda s: shell_problems(s, [last_line]))
        wait_until(f"{scenario.name}: once the shell is back", lambda: left_behind(run), LEFTOVER_GRACE)
        shell_given_back(terminal, work, name, (last_line,))
        last_line = f"after-{name}-42"
    step(terminal, f"{label}all checks passed", started)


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
    # Each check in a terminal of its own, in the terminal's own colours or on a background given: the
    # dashboard's, the plotter's, then the plotter's scenarios on a light and on a dark background.
    checks = [(name, "dashboard", None, lambda t, w: check_terminal(t, kaldorex, w)) for name in chosen]
    if plot:
        checks += [(name, "plotter", None, lambda t, w: check_plotter(t, plot, w)) for name in chosen]
        checks += [(name, f"plotter's scenarios, {colours.name} background", colours,
                    lambda t, w, colours=colours: check_plot_scenarios(t, plot, w, colours))
                   for name in chosen for colours in BACKGROUNDS]
    with tempfile.TemporaryDirectory(prefix="kaldorex-terminals-") as work:
        try:
            xvfb, display = start_xvfb(os.path.join(work, "xvfb.log"))
        except Failure as failure:
            print(f"FAILED: {failure}", file=sys.stderr)
            return 1
        os.environ["DISPLAY"] = display  # for xdotool
        try:
            for name, program, colours, check in checks:
                terminal = kinds[name](display, work, colours)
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
