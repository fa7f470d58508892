# Shared by run.sh, test.sh and the tools: package installation and build helpers. They read nothing from
# standard input and write only to standard error, so that a program run after them has both to itself.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

say() { printf '\033[1m==> %s\033[0m\n' "$*" >&2; }

# ensure_packages PKG...: installs the Debian/Ubuntu packages that are missing (through sudo when not root).
ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
  fi
  say "Installing ${missing[*]}"
  "${sudo[@]}" apt-get update -qq </dev/null >&2
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    </dev/null >&2
}

# configure_and_build DIR TARGET [CMAKE ARGS...]: configures DIR, then builds TARGET (or all). Configuring
# every time costs little with Ninja and lets a changed -D flag reach an existing build.
configure_and_build() {
  local dir="$1" target="$2"
  shift 2
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" </dev/null >/dev/null
  if [ -n "$target" ]; then
    ninja -C "$dir" -j "$JOBS" "$target" </dev/null >&2
  else
    ninja -C "$dir" -j "$JOBS" </dev/null >&2
  fi
}
