#!/usr/bin/env bash
# Builds and runs every test (installing what is missing): Release, the Release programs in real terminals
# (xterm and rxvt-unicode under Xvfb, screens read back as text from the terminal), AddressSanitizer +
# UndefinedBehaviorSanitizer, ThreadSanitizer, a minute of each fuzzer, the Windows build's tests under wine,
# and the packages (the Debian packages built and checked, the Windows ZIP made). Reuses the builds in
# build/. Pass stage names to run only some of them:
#   ./test.sh [release] [terminals] [asan] [tsan] [fuzz] [windows] [package]
set -euo pipefail
source "$(dirname "$0")/tools/common.sh"

stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=(release terminals asan tsan fuzz windows package)

ensure_packages cmake ninja-build g++ clang libclang-rt-dev pkg-config libutf8proc-dev libcli11-dev libgtest-dev \
  libbenchmark-dev libvterm-dev tzdata

# run_ctest DIR [CTEST ARGS...]
run_ctest() {
  local dir="$1"
  shift
  ctest --test-dir "$dir" --output-on-failure -j "$JOBS" --timeout 300 "$@"
}
# The layer checks only compile a header against each layer's include path: the Release stage holds them, and
# a sanitizer finds nothing in them.
sanitized=(-E '^layer_')

for stage in "${stages[@]}"; do
  case "$stage" in
    release)
      say "Release build: every test, and the benchmarks built"
      configure_and_build "$ROOT/build/release" "" -DCMAKE_BUILD_TYPE=Release -DKALDOREX_WERROR=ON
      run_ctest "$ROOT/build/release"
      # Local times (the footer clock, the alert stamps) once more in a zone half an hour off UTC's hours.
      say "Release build: the application's tests again with TZ=Asia/Kolkata"
      TZ=Asia/Kolkata "$ROOT/build/release/tests/dashboard/dashboard_test" --gtest_brief=1
      ;;
    terminals)
      say "Real terminals: the dashboard and the plotter in xterm and rxvt-unicode under Xvfb, screens read back as text"
      ensure_packages xvfb xterm rxvt-unicode xdotool fonts-dejavu-core python3 procps
      configure_and_build "$ROOT/build/release" kaldorex -DCMAKE_BUILD_TYPE=Release -DKALDOREX_WERROR=ON
      ninja -C "$ROOT/build/release" -j "$JOBS" kaldorex-plot
      python3 "$ROOT/tests/terminals/terminals.py" "$ROOT/build/release/dashboard/kaldorex" \
        --plot "$ROOT/build/release/plot/kaldorex-plot"
      ;;
    asan)
      say "AddressSanitizer + UndefinedBehaviorSanitizer build (clang): every test but the layer checks"
      configure_and_build "$ROOT/build/asan" "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DKALDOREX_SANITIZE=address,undefined -DKALDOREX_WERROR=ON -DKALDOREX_BENCHMARKS=OFF
      ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest "$ROOT/build/asan" "${sanitized[@]}"
      ;;
    tsan)
      say "ThreadSanitizer build: every test of code that runs threads or programs"
      configure_and_build "$ROOT/build/tsan" "" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKALDOREX_SANITIZE=thread -DKALDOREX_WERROR=ON -DKALDOREX_BENCHMARKS=OFF -DKALDOREX_SINGLE_THREADED_TESTS=OFF
      TSAN_OPTIONS=halt_on_error=1 run_ctest "$ROOT/build/tsan" "${sanitized[@]}"
      ;;
    fuzz)
      say "Fuzzers: a minute each"
      "$ROOT/tools/fuzz.sh" 60
      ;;
    windows)
      say "Windows cross build (mingw-w64): every test under wine"
      "$ROOT/tools/windows-build.sh" --test
      ;;
    package)
      say "Packages: the Debian packages built and checked, the Windows ZIP made"
      "$ROOT/tools/package.sh" --check --zip
      ;;
    *)
      echo "Unknown stage: $stage (stages: release terminals asan tsan fuzz windows package)" >&2
      exit 2
      ;;
  esac
done
say "All tests passed"
