#!/usr/bin/env bash
# plot.sh WINE KALDOREX_PLOT_EXE: runs the plotter under wine: its chart printed from a pipe and from a
# file, and its live screen on a tmux terminal of 100 x 30 with standard input a pipe and keys from the
# console; commands run with -e by cmd.exe in a job of their own on that screen, and what is left of them in
# wine's process list once they are ended (their printed charts: plot_commands.sh).
#
# wine's console keeps escape sequences in its screen buffer as characters and redraws that buffer with
# cursor movements of its own (see dashboard.sh), so the live checks look only for texts that must appear
# somewhere; the printed chart is compared byte for byte. Its idea of where a line ends counts those
# characters too, and a frame that ends in a line break it made scrolls the terminal: the top lines of the
# plotter's screen are then gone from it moments after each redraw. So what the plotter draws is looked
# for in all that reached the terminal, and only what the shell prints after it on the screen.
set -euo pipefail
wine="$1"
exe="$2"
source "$(dirname "$0")/tmux_screen.sh"
# run SHELL-COMMAND: a new terminal that runs the command, then tells its exit status and stays; all that
# is sent to the terminal is kept in $work/sent from the start.
run() {
  tm kill-session -t run 2>/dev/null || true
  : >"$work/sent"
  tm new-session -d -s run -x 100 -y 30 -c "$work" \
    "tmux -L $socket wait-for sending; printf 'normal screen\n'; $1; echo \"exit status \$?\"; sleep 600"
  tm pipe-pane -t run "cat >>$(quote "$work/sent")"
  tm wait-for -S sending
}
# wait_for_sent TEXT [SECONDS]: waits until TEXT has been sent to the terminal, whether or not it is still
# on the screen.
wait_for_sent() {
  local i
  for ((i = 0; i < ${2:-60} * 10; i++)); do
    grep -qF -- "$1" "$work/sent" && return 0
    sleep 0.1
  done
  fail "never sent to the terminal: $1; the last that was sent:
$(tail -c 1500 "$work/sent" | cat -v)"
}
quote() { printf '%q' "$1"; }
# The executables running in wine, one a line: wine's debugger lists those of this prefix alone.
wine_processes() { "$wine" winedbg --command "info proc" | sed -n "s/^.*'\(.*\)'\$/\1/p"; }
# wait_processes running|gone SECONDS EXE...: waits until each of them is running in wine, or none is.
wait_processes() {
  local want="$1" end=$((SECONDS + $2)) processes name wrong
  shift 2
  while :; do
    processes="$(wine_processes)"
    wrong=""
    for name in "$@"; do
      if grep -qxF "$name" <<<"$processes"; then
        [ "$want" = running ] || wrong+=" $name"
      else
        [ "$want" = gone ] || wrong+=" $name"
      fi
    done
    [ -z "$wrong" ] && return 0
    [ "$SECONDS" -lt "$end" ] || fail "not $want:$wrong; running: ${processes//$'\n'/ }"
    sleep 0.5
  done
}
tm new-session -d -s keep "sleep 3600"

printf '1;2\r\n3;4\r\n2;5\r\nx\r\n' >"$work/two.csv"
expected=" two   1: 2 s (min 1, mean 2, max 3)
 2: 5 s (min 2, mean 3.667, max 5)

 5.0 ┤ ╭
     ┤╭╯
     ┤│╮
 2.5 ┤││
     ┼╯╰
     ┼╯
   0 ┤
     1

 6 values read, 1 skipped"

echo "== the chart printed from a pipe, byte for byte"
status=0
"$wine" "$exe" --no-color --width 40 --height 13 -t two -u s <"$work/two.csv" >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 0 ] || fail "exit status $status: $(cat "$work/err")"
[ "$(cat "$work/out")" = "$expected" ] || fail "printed: $(cat -A "$work/out")"
cat "$work/two.csv" | "$wine" "$exe" --no-color --width 40 --height 13 -t two -u s >"$work/out" 2>"$work/err" ||
  fail "from a pipe: $(cat "$work/err")"
[ "$(cat "$work/out")" = "$expected" ] || fail "printed from a pipe: $(cat -A "$work/out")"

echo "== a file that cannot be opened: one line, status 2"
status=0
"$wine" "$exe" 'C:\no\such\file.txt' </dev/null >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 2 ] || fail "exit status $status"
grep -q "^kaldorex-plot: cannot open 'C:\\\\no\\\\such\\\\file.txt': " "$work/err" || fail "error: $(cat "$work/err")"

echo "== live: numbers from a pipe, keys from the console, the end of input, q"
# The pipe is made inside wine by its cmd: wine's console reads the keyboard from the Unix standard input,
# which must stay the terminal.
windows_exe="$(winepath -w "$exe")"
run "$(quote "$wine") cmd /c $(quote "type two.csv | $windows_exe -t piped -u s")"
wait_for_sent "piped"
wait_for_sent "input ended: 6 values, 1 skipped"
wait_for_sent "5 s"
expect_not_screen "exit status"
tm send-keys -t run p
wait_for_sent "Resume"
tm send-keys -t run r
wait_for_sent "Values"
tm send-keys -t run q
wait_for "exit status 0"
wait_for "normal screen"

# ping -n 300 runs for five minutes, longer than any wait here, and prints nothing: a command still going
# when its run is ended, seen in wine's process list as cmd.exe with its ping.exe (and the hidden console of
# the run, conhost.exe) until the job they are in is ended; wine ends them one by one, so their going is
# given a few seconds. These runs draw without colours, so that no escape sequence counted as characters
# has wine break a line inside the texts looked for.
sleeper='ping -n 300 127.0.0.1 >NUL'

echo "== live: commands on a beat, q ends them all"
run "$(quote "$wine") $(quote "$exe") --no-color -n 1 --timeout 60 -e 'cmd.exe /c echo 5' -e $(quote "$sleeper")"
wait_for_sent "cmd.exe /c echo 5: 5"
wait_processes running 20 cmd.exe ping.exe
tm send-keys -t run q
wait_for "exit status 0"
wait_processes gone 5 kaldorex-plot.exe cmd.exe ping.exe conhost.exe

echo "== live: a command past --timeout is ended with what it started, the plotter goes on"
run "$(quote "$wine") $(quote "$exe") --no-color -n 30 --timeout 1 -e $(quote "$sleeper")"
wait_for_sent "$sleeper: timed out after 1 s"
wait_processes gone 5 cmd.exe ping.exe
wait_processes running 0 kaldorex-plot.exe
tm send-keys -t run q
wait_for "exit status 0"

echo "plot.sh: all checks passed"
