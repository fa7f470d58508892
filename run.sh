#!/usr/bin/env bash
# Builds what is missing (installing the packages it needs) and runs a program of this tree, reusing the
# build in build/run:
#   ./run.sh [ARGS...]          the dashboard, kaldorex
#   ./run.sh plot [ARGS...]     the plotter, kaldorex-plot:  some-command | ./run.sh plot -t "my numbers"
# Standard input goes to the program untouched, and what the installs and the build print goes to standard
# error, so that standard output is the program's alone (a printed chart piped on stays clean).
set -euo pipefail
source "$(dirname "$0")/tools/common.sh"

target=kaldorex
program="$ROOT/build/run/dashboard/kaldorex"
if [ "${1:-}" = plot ]; then
  shift
  target=kaldorex-plot
  program="$ROOT/build/run/plot/kaldorex-plot"
fi

ensure_packages cmake ninja-build g++ pkg-config libutf8proc-dev libcli11-dev
say "Building $target"
configure_and_build "$ROOT/build/run" "$target" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DKALDOREX_BENCHMARKS=OFF
exec "$program" "$@"
