#!/usr/bin/env bash
# Cross-builds kaldorex.exe and kaldorex-plot.exe for 64-bit Windows with mingw-w64 into build/windows
# (installing what is missing), packs them with a short README into
# build/windows/packages/kaldorex-<version>-win64.zip and, with --test, runs every test under wine. The
# target's own GoogleTest and utf8proc are built once into .deps/mingw from the distribution's own sources;
# wine keeps its prefix in .deps/wineprefix.
#   tools/windows-build.sh [--test]
set -euo pipefail
source "$(dirname "$0")/common.sh"

run_tests=false
for arg in "$@"; do
  case "$arg" in
    --test) run_tests=true ;;
    *)
      echo "Usage: $0 [--test]" >&2
      exit 2
      ;;
  esac
done

TRIPLE=x86_64-w64-mingw32
TOOLCHAIN="$ROOT/cmake/mingw-w64.cmake"
DEPS="$ROOT/.deps/mingw"
PREFIX="$DEPS/prefix"
BUILD="$ROOT/build/windows"

export WINEPREFIX="$ROOT/.deps/wineprefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: console programs need neither, and their installers would ask on first start.
export WINEDLLOVERRIDES="mscoree,mshtml="

# tmux drives the dashboard's own test on a terminal.
ensure_packages cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 googletest libcli11-dev dpkg-dev tmux

# GoogleTest for the target, from the sources of Debian's googletest package: GoogleTest alone, as no test
# uses GoogleMock, and at -O1: the tests' speed is their own code's, not the framework's, and -O1 compiles
# its one large file in three fifths of the time -O3 takes.
build_googletest() {
  local stamp="$PREFIX/.googletest-done"
  [ -f "$stamp" ] && return 0
  say "Building GoogleTest for Windows"
  rm -rf "$DEPS/build/googletest"
  cmake -S /usr/src/googletest -B "$DEPS/build/googletest" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" -DBUILD_GMOCK=OFF \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" >/dev/null
  ninja -C "$DEPS/build/googletest" -j "$JOBS" install >/dev/null
  touch "$stamp"
}

# utf8proc for the target, from the source package of the system's own distribution (Debian or Ubuntu).
# A private package list names the archives the system is configured with, as source archives, so that
# the system's own lists and sources stay as they are.
build_utf8proc() {
  local stamp="$PREFIX/.utf8proc-done"
  [ -f "$stamp" ] && return 0
  say "Building utf8proc for Windows"
  local apt_dir="$DEPS/apt" src_dir="$DEPS/src"
  rm -rf "$apt_dir/sources"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources"
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    if [ -f "$file" ]; then sed -n 's/^[[:space:]]*deb\(-src\)\?[[:space:]]/deb-src /p' "$file"; fi
  done >"$apt_dir/sources/system.list"
  for file in /etc/apt/sources.list.d/*.sources; do
    if [ -f "$file" ]; then sed 's/^Types:.*/Types: deb-src/' "$file" >"$apt_dir/sources/$(basename "$file")"; fi
  done
  local apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources/system.list" -o "Dir::Etc::SourceParts=$apt_dir/sources"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o APT::Sandbox::User=root)
  # An archive without sources (a third-party one, say) fails its part of the update; utf8proc's own
  # archive is what counts, and the download below says whether it has it.
  apt-get "${apt_opts[@]}" -qq update || true
  rm -rf "$src_dir"
  mkdir -p "$src_dir"
  (cd "$src_dir" && apt-get "${apt_opts[@]}" -qq source --download-only utf8proc >/dev/null) || {
    echo "Could not download the source package utf8proc with apt. The archives in /etc/apt/sources.list" \
      "and /etc/apt/sources.list.d/ are asked for it as source archives (deb-src); configure one that serves" \
      "source packages, for example your distribution's main archive." >&2
    exit 1
  }
  local dsc
  dsc="$(ls "$src_dir"/utf8proc_*.dsc)"
  dpkg-source --no-check -x "$dsc" "$src_dir/utf8proc" >/dev/null
  mkdir -p "$PREFIX/lib" "$PREFIX/include"
  "$TRIPLE-gcc-posix" -std=c99 -O2 -DUTF8PROC_STATIC -c "$src_dir/utf8proc/utf8proc.c" -o "$src_dir/utf8proc.o"
  rm -f "$PREFIX/lib/libutf8proc.a"
  "$TRIPLE-ar" rcs "$PREFIX/lib/libutf8proc.a" "$src_dir/utf8proc.o"
  cp "$src_dir/utf8proc/utf8proc.h" "$PREFIX/include/"
  touch "$stamp"
}

build_googletest
build_utf8proc

say "Building kaldorex.exe, kaldorex-plot.exe and the unit tests for Windows"
configure_and_build "$BUILD" "" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
  -DKALDOREX_UTF8PROC_ROOT="$PREFIX" -DGTest_DIR="$PREFIX/lib/cmake/GTest" -DKALDOREX_BENCHMARKS=OFF \
  -DKALDOREX_WERROR=ON
(cd "$BUILD" && cpack -G ZIP >/dev/null)
say "Built $BUILD/dashboard/kaldorex.exe, $BUILD/plot/kaldorex-plot.exe and $(ls "$BUILD"/packages/*.zip)"

if $run_tests; then
  say "Tests under wine"
  # One persistent wine server for the whole run: without it every test program leaves wine's helper
  # processes holding ctest's output pipe open for seconds after it ends. The first start of wine in a
  # new prefix sets the prefix up.
  mkdir -p "$WINEPREFIX"
  wineserver -p
  trap 'wineserver -k || true' EXIT
  wine cmd /c exit 2>/dev/null
  # Wine itself now and then fails to start a program (seen once in a few hundred runs: nothing printed, a
  # failure within 10 ms). Tests that failed run once more, alone, and must pass then; the first
  # failure's output stays above for a look.
  if ! ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --timeout 300; then
    say "Running the failed tests once more, one at a time"
    ctest --test-dir "$BUILD" --rerun-failed --output-on-failure --timeout 300
  fi
fi
