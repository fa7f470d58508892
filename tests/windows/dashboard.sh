#!/usr/bin/env bash
# dashboard.sh WINE KALDOREX_EXE: runs the dashboard under wine on a tmux terminal of 100 x 30 and checks
# what a user sees and what the run ends with.
#
# wine's console does not interpret escape sequences itself: it keeps them in its screen buffer as
# characters, passes them on to the terminal and redraws that buffer with cursor movements of its own.
# So the layout on the terminal is scrambled once the screen has coloured lines, and the checks look only
# for texts that must appear somewhere; the layout itself is pinned down byte for byte by the frame
# builder's tests, and the console calls by windows_console_test.
set -euo pipefail
wine="$1"
exe="$2"
source "$(dirname "$0")/tmux_screen.sh"
# run SHELL-COMMAND: starts a terminal that runs the command, then tells its exit status and stays.
run() {
  tm kill-session -t run 2>/dev/null || true
  tm new-session -d -s run -x 100 -y 30 "printf 'normal screen\n'; $1; echo \"exit status \$?\"; sleep 600"
}
quote() { printf '%q' "$1"; }
# A session that outlives the runs: with none left, the tmux server exits, and a run started while it is
# exiting fails with "server exited unexpectedly".
tm new-session -d -s keep "sleep 3600"
dashboard="$(quote "$wine") $(quote "$exe")"

echo "== draws the dashboard, follows the keys, ignores Ctrl+C, quits on q"
run "$dashboard"
wait_for "KALDOREX v1.2"
wait_for "BTC/USDT"
wait_for "Algo-Signal"
expect_screen "LOGIC: IDLE"
expect_not_screen "normal screen"
tm send-keys -t run s
wait_for "LOGIC: ANALYZING"
tm send-keys -t run C-c
tm send-keys -t run Q
sleep 2
expect_not_screen "exit status"
tm send-keys -t run q
wait_for "exit status 0"
expect_screen "normal screen"
expect_not_screen "Error"

echo "== Esc quits"
run "$dashboard"
wait_for "Algo-Signal"
tm send-keys -t run Escape
wait_for "exit status 0"
expect_not_screen "Error"

echo "== with standard input redirected, keys come from the console device"
# Redirected inside wine, by its cmd: wine's console reads the keyboard from the Unix standard input, so
# that must stay the terminal.
windows_exe="$(winepath -w "$exe")"
run "$(quote "$wine") cmd /c $(quote "$windows_exe <NUL")"
wait_for "Algo-Signal"
tm send-keys -t run s
wait_for "LOGIC: ANALYZING"
tm send-keys -t run q
wait_for "exit status 0"
expect_screen "normal screen"

echo "== without a console the run ends at once with the error, and status 1"
status=0
"$wine" "$exe" </dev/null >"$work/out" 2>/dev/null || status=$?
out="$(cat "$work/out"; echo .)"
out="${out%.}"
[ "$status" = 1 ] || fail "exit status $status"
case "$out" in
  "Error: error opening file: open CONIN\$: "?*) ;;
  *) fail "output: $out" ;;
esac
[ "${out: -1}" != $'\n' ] || fail "the error line ends in a line break"

echo "dashboard.sh: all checks passed"
