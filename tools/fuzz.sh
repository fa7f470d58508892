#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each for SECONDS (default 60), as many at
# once as there are cores, on a copy of its seed corpus in fuzz/corpus/<target>; the committed corpus is
# never modified. Fails on the first finding, leaving the crashing input in build/fuzz/findings/<target>/.
#   tools/fuzz.sh [seconds]
set -euo pipefail
source "$(dirname "$0")/common.sh"

seconds="${1:-60}"
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: $0 [seconds]" >&2; exit 2; }
targets=(keys width frame chart reader)

ensure_packages cmake ninja-build clang libclang-rt-dev pkg-config libutf8proc-dev libcli11-dev

build="$ROOT/build/fuzz"
say "Building the fuzzers in $build"
configure_and_build "$build" "${targets[0]}_fuzzer" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DKALDOREX_FUZZERS=ON -DKALDOREX_WERROR=ON -DKALDOREX_BENCHMARKS=OFF -DBUILD_TESTING=OFF
for target in "${targets[@]}"; do
  ninja -C "$build" -j "$JOBS" "${target}_fuzzer" >/dev/null
done

# Runs one fuzzer for the time given, its output in its log. libFuzzer adds what it finds to the directory it
# is given: a copy, so the committed corpus stays as it is.
fuzz() {
  local target="$1" work="$build/work/$1" findings="$build/findings/$1"
  rm -rf "$work"
  mkdir -p "$work" "$findings"
  cp -r "$ROOT/fuzz/corpus/$target/." "$work/"
  "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" >"$build/work/$target.log" 2>&1
}

# Each fuzzer takes one core: as many run at once as there are cores, the fuzzing time of each the same.
running=()
finish_one() {
  local target="${running[0]%%:*}" pid="${running[0]#*:}"
  running=("${running[@]:1}")
  if ! wait "$pid"; then
    cat "$build/work/$target.log" >&2
    echo "The $target fuzzer found a fault; the input is in $build/findings/$target" >&2
    local other
    for other in "${running[@]}"; do kill "${other#*:}" 2>/dev/null || true; done
    exit 1
  fi
  tail -n 12 "$build/work/$target.log" | grep '^stat::' >&2 || true
  say "$target: no findings"
}
for target in "${targets[@]}"; do
  [ ${#running[@]} -ge "$JOBS" ] && finish_one
  say "Fuzzing $target for ${seconds}s"
  fuzz "$target" &
  running+=("$target:$!")
done
while [ ${#running[@]} -gt 0 ]; do finish_one; done
say "No findings"
