#!/usr/bin/env bash
# Installs what Tabelko needs to build and test on Debian, and the locales the
# tests run in.  Safe to run again: it installs only what is missing.
#   scripts/setup.sh          what the program and its POSIX tests need
#   scripts/setup.sh --all    also the Windows cross build, Wine and the benchmark tools
set -euo pipefail

bare=()
packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev googletest
  clang libclang-rt-14-dev
  locales
  libxlsxwriter-dev libzip-dev libexpat1-dev
  python3 python3-openpyxl python3-docx libxml2-utils
  xdg-utils
  util-linux mount
)
if [[ "${1:-}" == "--all" ]]; then
  packages+=(
    g++-mingw-w64-x86-64 wine wine64 xvfb xdotool x11-utils liblnk-utils imagemagick
    hyperfine time linux-perf valgrind zenity fonts-ipafont-gothic
  )
  # A second reader of the workbooks; what it recommends (fonts, UNO for
  # Python, AppArmor) no test needs.
  bare=(libreoffice-calc-nogui)
fi

missing() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || echo "$p"
  done
}
mapfile -t missing_packages < <(missing "${packages[@]}")
mapfile -t missing_bare < <(missing "${bare[@]}")
if ((${#missing_packages[@]} + ${#missing_bare[@]})); then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo apt-get update -q
  if ((${#missing_packages[@]})); then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing_packages[@]}"
  fi
  if ((${#missing_bare[@]})); then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing_bare[@]}"
  fi
fi

# The tests run in a UTF-8 and a Shift_JIS Japanese locale...
have_locale() { locale -a 2>/dev/null | grep -qix "$1"; }
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
have_locale ja_JP.utf8 || $sudo localedef -f UTF-8 -i ja_JP ja_JP.UTF-8
have_locale ja_JP.sjis || $sudo localedef -f SHIFT_JIS -i ja_JP ja_JP.SJIS 2>/dev/null || true
have_locale ja_JP.sjis || { echo "setup: could not make the ja_JP.SJIS locale" >&2; exit 1; }
# ... and one whose numbers have a decimal comma.
have_locale de_DE.utf8 || $sudo localedef -f UTF-8 -i de_DE de_DE.UTF-8
