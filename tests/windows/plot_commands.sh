#!/usr/bin/env bash
# plot_commands.sh WINE KALDOREX_PLOT_EXE: the plotter's printed charts of commands run with -e by cmd.exe
# under wine, byte for byte: what the Linux build prints for the same command texts. A beat is long enough
# that no run of cmd.exe under wine, seen taking over 2 s on a busy machine, outlasts it: a skipped beat
# would change the footer. The runs mostly wait for their beats, so the two go on at once, and beside other
# tests (plot.sh, which watches wine's process list, has the machine to itself).
set -euo pipefail
wine="$1"
exe="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
# expect_printed FILE TEXT: FILE holds TEXT and a line break, byte for byte, but for the times of day on the
# line under the chart, which are the clock's: that line is compared with its times left out.
expect_printed() {
  sed -E 's/[0-2][0-9]:[0-5][0-9]:[0-5][0-9]//g; s/ +$//' "$1" >"$1.timeless"
  printf '%s\n' "$2" | cmp -s - "$1.timeless" || fail "printed, against what was expected:
$(printf '%s\n' "$2" | diff - "$1.timeless" | cat -A)"
}

echo "== commands: a chart of a command's numbers, a failing command's status, the run going on"
status=0
"$wine" "$exe" --no-color --width 80 --height 8 -e 'cmd.exe /c exit 3' -e 'cmd.exe /c echo 5' -n 4 --samples 2 \
  >"$work/failing.out" 2>"$work/failing.err" &
failing=$!
"$wine" "$exe" --no-color --width 40 --height 13 -e 'cmd.exe /c echo 5' -n 4 --samples 3 \
  >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 0 ] || fail "exit status $status: $(cat "$work/err")"
expect_printed "$work/out" " cmd.exe /c echo…   cmd.exe /c echo 5: 5
 (min 5, mean 5, max 5)

 5.5 ┤
     ┤
     ┤
 5.0 ┼──
     ┤
     ┤
 4.5 ┤


 3 values read, 0 skipped"
wait "$failing" || fail "a failing command: exit status $?: $(cat "$work/failing.err")"
expect_printed "$work/failing.out" " 2 commands every 4 s   cmd.exe /c echo 5: 5 (min 5, mean 5, max 5)

 5.5 ┤
 5.0 ┼─
 4.5 ┤


 2 values read, 0 skipped | cmd.exe /c exit 3: exit status 3"

echo "plot_commands.sh: all checks passed"
