#!/usr/bin/env bash
# Takes a screenshot of the dashboard with the momentum analysis on: kaldorex in an 80 x 24 xterm under
# Xvfb, `s` typed after a second, the window captured a few seconds later. Writes doc/screenshot.png, or
# the file given. Installs what is missing.
#   tools/screenshot.sh [output.png]
set -euo pipefail
source "$(dirname "$0")/common.sh"

output="$(realpath -m "${1:-$ROOT/doc/screenshot.png}")"
ensure_packages cmake ninja-build g++ pkg-config libutf8proc-dev xvfb xterm x11-apps imagemagick \
  fonts-dejavu-core python3

say "Building kaldorex"
configure_and_build "$ROOT/build/run" kaldorex -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DKALDOREX_BENCHMARKS=OFF
program="$ROOT/build/run/app/kaldorex"

# Inside the xterm: the dashboard runs on a terminal of its own, the size of the xterm's, whose output
# goes to the xterm unchanged; this relay types `s` on it after a second, as a user would.
relay='
import os, pty, select, sys, time, fcntl, termios
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], [sys.argv[1]])
fcntl.ioctl(fd, termios.TIOCSWINSZ, fcntl.ioctl(1, termios.TIOCGWINSZ, bytes(8)))
typed_at = time.monotonic() + 1.0
while True:
    if typed_at and time.monotonic() >= typed_at:
        os.write(fd, b"s")
        typed_at = None
    if select.select([fd], [], [], 0.05)[0]:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        os.write(1, chunk)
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

title="kaldorex-screenshot"
LANG=C.UTF-8 xterm -T "$title" -geometry 80x24+0+0 -u8 -fa "DejaVu Sans Mono" -fs 13 -bg black -fg grey90 \
  -xrm "XTerm*cursorBlink: false" -e python3 -c "$relay" "$program" &
pids+=($!)
sleep 7

say "Capturing the window"
mkdir -p "$(dirname "$output")"
xwd -name "$title" -silent | convert xwd:- -strip "png:$output"
say "Wrote $output"
