#!/usr/bin/env bash
# Builds the dashboard (installing what is missing) and runs it. Reuses the build in build/run.
set -euo pipefail
source "$(dirname "$0")/tools/common.sh"

ensure_packages cmake ninja-build g++ pkg-config libutf8proc-dev libcli11-dev
say "Building kaldorex"
configure_and_build "$ROOT/build/run" kaldorex -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DKALDOREX_BENCHMARKS=OFF >&2
exec "$ROOT/build/run/dashboard/kaldorex" "$@"
