#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each for SECONDS (default 60) on a
# copy of its seed corpus in fuzz/corpus/<target>; the committed corpus is never modified. Fails on the
# first finding, leaving the crashing input in build/fuzz/findings/<target>/.
#   tools/fuzz.sh [seconds]
set -euo pipefail
source "$(dirname "$0")/common.sh"

seconds="${1:-60}"
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: $0 [seconds]" >&2; exit 2; }
targets=(keys width frame chart reader)

ensure_packages cmake ninja-build clang libclang-rt-dev pkg-config libutf8proc-dev

build="$ROOT/build/fuzz"
say "Building the fuzzers in $build"
configure_and_build "$build" "${targets[0]}_fuzzer" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DKALDOREX_FUZZERS=ON -DKALDOREX_WERROR=ON -DKALDOREX_BENCHMARKS=OFF -DBUILD_TESTING=OFF
for target in "${targets[@]}"; do
  ninja -C "$build" -j "$JOBS" "${target}_fuzzer" >/dev/null
done

for target in "${targets[@]}"; do
  say "Fuzzing $target for ${seconds}s"
  work="$build/work/$target"
  findings="$build/findings/$target"
  rm -rf "$work"
  mkdir -p "$work" "$findings"
  cp -r "$ROOT/fuzz/corpus/$target/." "$work/"
  # libFuzzer adds what it finds to the directory it is given: a copy, so the committed corpus stays as it is.
  "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" || {
    echo "The $target fuzzer found a fault; the input is in $findings" >&2
    exit 1
  }
done
say "No findings"
