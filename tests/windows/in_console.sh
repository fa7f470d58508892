#!/usr/bin/env bash
# in_console.sh WINE PROGRAM [ARGS...]: runs a Windows program under wine on a pseudo-terminal of 100 x 30,
# so that it has a console, with its standard output sent to a file that is printed afterwards: the
# console's own drawing on the terminal stays out of it. Standard error stays on the terminal, which wine
# takes the console's size from. Exits with the program's status.
set -uo pipefail
wine="$1"
shift
out="$(mktemp)"
quiet="$(mktemp -u)"
mkfifo "$quiet"
trap 'rm -f "$out" "$quiet"' EXIT
printf -v command '%q ' "$wine" "$@"
# The terminal's size is fixed before wine starts, so the console's window has a known size. script's
# input is a pipe that never ends (opened for reading and writing, it always has a writer): at the end of
# its input script types the terminal's end-of-file character, which in wine's raw console is a NUL, and
# the program would read it as a key.
script -qec "stty cols 100 rows 30; $command >$(printf %q "$out")" /dev/null 0<>"$quiet" >/dev/null
status=$?
cat "$out"
exit "$status"
