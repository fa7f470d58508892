#!/usr/bin/env bash
# Builds the Debian packages kaldorex and libkaldorex-chart-dev with CPack into build/package/packages/;
# with --zip also, through the Windows cross build (tools/windows-build.sh, which needs mingw-w64, wine and
# source archives, and more than doubles the time), kaldorex-<version>-win64.zip into
# build/windows/packages/. Installs what is missing.
#   tools/package.sh [--check] [--zip]
# --check then checks the Debian packages: lintian reports no errors, a search of the descriptions for
# "plot" or "plotter" finds kaldorex-plot's package, the manual pages have no warnings, each file lands where
# it belongs in a throwaway root, `man kaldorex` and `man kaldorex-plot` find the pages there, the installed
# dashboard runs on a pseudo-terminal and quits, the installed plotter prints the chart of a pipe, and a
# consumer and the README's chart library example build against the installed chart library with
# find_package and with pkg-config; with --zip, that the ZIP holds the programs and its README. The packages
# are only unpacked into that root, never installed on the machine.
set -euo pipefail
source "$(dirname "$0")/common.sh"

check=false
zip=false
for arg in "$@"; do
  case "$arg" in
    --check) check=true ;;
    --zip) zip=true ;;
    *)
      echo "Usage: $0 [--check] [--zip]" >&2
      exit 2
      ;;
  esac
done

ensure_packages cmake ninja-build g++ pkg-config libutf8proc-dev libcli11-dev dpkg-dev file
$check && ensure_packages lintian groff-base man-db python3

BUILD="$ROOT/build/package"
OUT="$BUILD/packages"

# Debian's own compiler and linker flags (hardening included), without debugging information, which the
# packages do not ship.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1" | tr ' ' '\n' | grep -vx -- '-g' | tr '\n' ' '; }
cxxflags="$(flags CPPFLAGS) $(flags CXXFLAGS)"
ldflags="$(flags LDFLAGS)"

say "Building the Debian packages in $BUILD"
configure_and_build "$BUILD" "" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF \
  -DKALDOREX_BENCHMARKS=OFF -DKALDOREX_WERROR=ON -DKALDOREX_DEBIAN_DOCS=ON \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
rm -rf "$OUT"
(cd "$BUILD" && cpack -G DEB >/dev/null)
debs=("$OUT"/*.deb)
printf '%s\n' "${debs[@]}"

if $zip; then
  "$ROOT/tools/windows-build.sh"
fi

$check || exit 0

say "lintian: no errors allowed"
lintian --fail-on error "${debs[@]}"

say "A search for \"plot\" or \"plotter\" finds the plotter's package"
program_deb="$(ls "$OUT"/kaldorex_*.deb)"
description="$(dpkg-deb --field "$program_deb" Description)"
for word in plot plotter; do
  grep -qiw "$word" <<<"$description" && grep -qw kaldorex-plot <<<"$description" ||
    { echo "The description of $(basename "$program_deb") does not answer a search for \"$word\":" >&2
      echo "$description" >&2; exit 1; }
done
head -n 1 <<<"$description"

say "Files land where they belong"
root="$BUILD/root"
rm -rf "$root"
mkdir -p "$root"
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root"; done
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
expected="$(sort <<EOF
usr/bin/kaldorex
usr/bin/kaldorex-plot
usr/include/chart/chart.h
usr/lib/$multiarch/cmake/KaldorexChart/KaldorexChartConfig.cmake
usr/lib/$multiarch/cmake/KaldorexChart/KaldorexChartConfigVersion.cmake
usr/lib/$multiarch/cmake/KaldorexChart/KaldorexChartTargets-release.cmake
usr/lib/$multiarch/cmake/KaldorexChart/KaldorexChartTargets.cmake
usr/lib/$multiarch/libkaldorex-chart.a
usr/lib/$multiarch/pkgconfig/kaldorex-chart.pc
usr/share/doc/kaldorex/changelog.Debian.gz
usr/share/doc/kaldorex/copyright
usr/share/doc/libkaldorex-chart-dev/changelog.Debian.gz
usr/share/doc/libkaldorex-chart-dev/copyright
usr/share/man/man1/kaldorex-plot.1.gz
usr/share/man/man1/kaldorex.1.gz
EOF
)"
actual="$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)"
if [ "$actual" != "$expected" ]; then
  echo "The packages' files differ from the expected ones (< expected, > packaged):" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi
echo "$(wc -l <<<"$actual") files, each in its place"

say "The manual pages: no warnings, and man finds them"
for page in kaldorex kaldorex-plot; do
  warnings="$(zcat "$root/usr/share/man/man1/$page.1.gz" | groff -man -ww -z 2>&1)"
  [ -z "$warnings" ] || { echo "$page.1: $warnings" >&2; exit 1; }
  MANPATH="$root/usr/share/man" MANWIDTH=80 man -P cat "$page" 2>/dev/null | grep -q '^NAME' ||
    { echo "man $page does not find the installed page" >&2; exit 1; }
done

say "The installed programs run: the dashboard on a pseudo-terminal until it quits, the plotter on a pipe"
python3 "$ROOT/tools/pty-quit.py" "$root/usr/bin/kaldorex"
printed="$(seq 5 | "$root/usr/bin/kaldorex-plot" --no-color --width 40 --height 10)"
[ "$(tail -n 1 <<<"$printed")" = " 5 values read, 0 skipped" ] ||
  { echo "kaldorex-plot printed:" >&2; echo "$printed" >&2; exit 1; }
echo "kaldorex-plot printed the chart of 5 values"

say "A consumer builds against the installed chart library"
ctest --build-and-test "$ROOT/tests/chart/installed" "$BUILD/consumer/find_package" \
  --build-generator Ninja --build-options "-DCMAKE_PREFIX_PATH=$root/usr" --test-command consumer \
  >"$BUILD/consumer.log" 2>&1 || { cat "$BUILD/consumer.log" >&2; exit 1; }
echo "find_package(KaldorexChart) consumer built and run"
cmake -DPKG_CONFIG_DIR="$root/usr/lib/$multiarch/pkgconfig" -DCXX=c++ \
  -DSOURCE="$ROOT/tests/chart/embed/main.cpp" -DWORK="$BUILD/consumer/pkg-config" \
  -P "$ROOT/tests/chart/installed/pkg_config.cmake"
echo "pkg-config kaldorex-chart consumer built and run"
cmake -DREADME="$ROOT/README.md" -DPREFIX="$root/usr" -DPKG_CONFIG_DIR="$root/usr/lib/$multiarch/pkgconfig" \
  -DCXX=c++ -DGENERATOR=Ninja -DWORK="$BUILD/consumer/readme" -P "$ROOT/tests/chart/installed/readme_example.cmake"
echo "The README's chart library example built with find_package and with pkg-config, and its chart printed"
if $zip; then
  say "The Windows ZIP holds the programs and its README"
  zip_file="$(ls "$ROOT"/build/windows/packages/kaldorex-*-win64.zip)"
  top="$(basename "$zip_file" .zip)"
  listed="$(cmake -E tar tf "$zip_file" | sort)"
  if [ "$listed" != "$(printf '%s\n' "$top/README.txt" "$top/kaldorex-plot.exe" "$top/kaldorex.exe")" ]; then
    echo "$zip_file holds:" >&2
    echo "$listed" >&2
    exit 1
  fi
  echo "$zip_file: $(tr '\n' ' ' <<<"$listed")"
fi
say "Packages checked"
