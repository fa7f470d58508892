# Sourced by the scripts that run a program under wine on a tmux terminal: a tmux server and a work folder
# of their own, both gone when the script ends, and the checks on what the terminal (the session "run")
# shows.
command -v tmux >/dev/null || { echo "$(basename "$0") needs tmux" >&2; exit 1; }

work="$(mktemp -d)"
socket="kaldorex-$(basename "$0" .sh)-windows-$$"
tm() { tmux -L "$socket" "$@"; }
trap 'tm kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

fail() {
  echo "FAILED: $*" >&2
  echo "--- screen:" >&2
  tm capture-pane -p -t run >&2 || true
  exit 1
}
screen() { tm capture-pane -p -t run; }
# wait_for TEXT [SECONDS]: waits until TEXT is on the screen.
wait_for() {
  local i
  for ((i = 0; i < ${2:-60} * 10; i++)); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "not on the screen: $1"
}
expect_screen() { screen | grep -qF -- "$1" || fail "not on the screen: $1"; }
expect_not_screen() { ! screen | grep -qF -- "$1" || fail "on the screen: $1"; }
