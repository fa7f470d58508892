#!/usr/bin/env bash
# Takes a screenshot of a program in an 80 x 24 xterm under Xvfb: by default the dashboard with the
# momentum analysis on (`s` typed after a second); with --plot, kaldorex-plot drawing a real pipeline, the
# CPU time this machine spends in user and in system mode a second, from /proc/stat ten times a second.
# A few seconds later the xterm's screen is held still; the xterm itself prints it as text and the window
# is captured, so the text and the picture show the same screen. Writes doc/screenshot.png (with --plot
# doc/screenshot-plot.png), or the file given, and the text beside it (same name, .txt). Installs what is
# missing.
#   tools/screenshot.sh [--plot] [output.png]
set -euo pipefail
source "$(dirname "$0")/common.sh"

plot=false
if [ "${1:-}" = --plot ]; then
  plot=true
  shift
fi
ensure_packages cmake ninja-build g++ pkg-config libutf8proc-dev libcli11-dev xvfb xterm x11-apps imagemagick \
  fonts-dejavu-core python3

if $plot; then
  output="$(realpath -m "${1:-$ROOT/doc/screenshot-plot.png}")"
  target=kaldorex-plot
  # The key typed after a second (none) and the seconds until the screen is held.
  key="" hold=16
  program=(bash -c 'while head -n 1 /proc/stat; do sleep 0.1; done |
    "$0" -r -c 2,4 -l user -l system --split -t "CPU time" -u ticks' "$ROOT/build/run/plot/kaldorex-plot")
else
  output="$(realpath -m "${1:-$ROOT/doc/screenshot.png}")"
  target=kaldorex
  key=s hold=6
  program=("$ROOT/build/run/dashboard/kaldorex")
fi
text_output="${output%.png}.txt"

say "Building $target"
configure_and_build "$ROOT/build/run" "$target" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DKALDOREX_BENCHMARKS=OFF

# Inside the xterm: the program runs on a terminal of its own, the size of the xterm's, whose output goes
# to the xterm unchanged; this relay types the key on it after a second, as a user would. Some seconds in,
# at a moment when no paint is under way, it stops passing the output on, so that the xterm's screen
# stays as it is, and asks the xterm to print that screen (Media Copy, CSI i).
relay='
import os, pty, select, sys, time, fcntl, termios
pid, fd = pty.fork()
if pid == 0:
    os.execvp(sys.argv[3], sys.argv[3:])
key, hold = sys.argv[1].encode(), float(sys.argv[2])
fcntl.ioctl(fd, termios.TIOCSWINSZ, fcntl.ioctl(1, termios.TIOCGWINSZ, bytes(8)))
start = time.monotonic()
typed = held = False
while True:
    now = time.monotonic()
    if not typed and key and now >= start + 1.0:
        os.write(fd, key)
        typed = True
    if select.select([fd], [], [], 0.03)[0]:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        if not held:
            os.write(1, chunk)
    elif not held and now >= start + hold:
        os.write(1, b"\x1b[i")
        held = True
'

work="$(mktemp -d)"
pids=()
cleanup() {
  local i
  # xterm first: it ends the dashboard by closing its terminal, and needs its X server until then.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

say "Starting Xvfb and xterm"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"

# The xterm prints a screen as plain text, a line a row, into screen.txt once the print is whole.
title="kaldorex-screenshot"
LANG=C.UTF-8 xterm -T "$title" -geometry 80x24+0+0 -u8 -fa "DejaVu Sans Mono" -fs 13 -bg black -fg grey90 \
  -xrm "XTerm*cursorBlink: false" -xrm "XTerm*printAttributes: 0" -xrm "XTerm*printerAutoClose: true" \
  -xrm "XTerm*printerCommand: cat > $work/screen.part && mv $work/screen.part $work/screen.txt" \
  -e python3 -c "$relay" "$key" "$hold" "${program[@]}" &
pids+=($!)
for _ in $(seq 200); do [ -e "$work/screen.txt" ] && break; sleep 0.1; done
[ -e "$work/screen.txt" ] || { echo "The xterm printed no screen" >&2; exit 1; }

say "Capturing the window"
mkdir -p "$(dirname "$output")"
xwd -name "$title" -silent | convert xwd:- -strip "png:$output"
say "Wrote $output"

# The rows down to the last one that is not blank, each without its trailing blanks.
printf '%s\n' "$(sed 's/[[:space:]]*$//' "$work/screen.txt")" >"$text_output"
say "Wrote $text_output"
