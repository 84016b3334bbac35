#!/usr/bin/env bash
# Installs with apt-get what Tabelko needs on Debian, and nothing more than
# the groups asked for.  Safe to run again: it installs only what is missing.
#   scripts/setup.sh            building and running Tabelko (compiler, CMake,
#                               Ninja, the libraries, gettext for the message
#                               catalogs, zenity, xdg-utils)
#   scripts/setup.sh --package  also what makes the Debian package
#   scripts/setup.sh --tests    also the POSIX tests: GoogleTest, clang for
#                               fuzzing, ccache, the checkers of the install
#                               and the package, and the locales the tests
#                               run in
#   scripts/setup.sh --windows  also the Windows cross build: MinGW-w64, zlib
#                               for it, and the libraries of the built-in
#                               servers built from Debian's source packages
#                               into build/windows-deps/ (adds deb-src
#                               entries beside the machine's own sources)
#   scripts/setup.sh --all      the tests and the Windows cross build with Wine
#   scripts/setup.sh --bench    also the benchmark tools
set -euo pipefail

# Building and running.
packages=(
  cmake ninja-build g++ pkg-config
  libxlsxwriter-dev libexpat1-dev gettext
  zenity xdg-utils
)
# ISA-L's inflater, faster than zlib's, reads the saved files back where
# Debian builds it with its own assembly.
case "$(dpkg --print-architecture 2>/dev/null)" in
  amd64 | arm64) packages+=(libisal-dev) ;;
esac
package=(dpkg-dev file)
tests=(
  libgtest-dev libgmock-dev googletest libxml2-dev libzip-dev
  clang libclang-rt-14-dev ccache git
  locales
  python3 python3-openpyxl python3-docx libxml2-utils
  chromium-headless-shell
  util-linux mount
  lintian desktop-file-utils man-db bash-completion
)
cross=(g++-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev)
windows=(wine wine64 xvfb xdotool x11-utils liblnk-utils imagemagick fonts-ipafont-gothic)
bench=(time linux-perf valgrind python3-openpyxl)
# A second reader of the workbooks and documents, for the Windows-and-all test machine;
# what it recommends (fonts, UNO for Python, AppArmor) no test needs.
bare=()

want_locales=0
want_windows_libraries=0
# A user's setup stays lean: what the program needs, without the packages
# that Debian merely recommends beside them.  The test machine takes the
# recommended ones too (Wine wants them).
recommends=(--no-install-recommends)
for group in "$@"; do
  case "$group" in
    --package) packages+=("${package[@]}") ;;
    --tests) packages+=("${package[@]}" "${tests[@]}"); want_locales=1; recommends=() ;;
    --windows) packages+=("${cross[@]}"); want_windows_libraries=1 ;;
    --all) packages+=("${package[@]}" "${tests[@]}" "${cross[@]}" "${windows[@]}"); bare=(libreoffice-calc-nogui libreoffice-writer-nogui)
           want_locales=1; want_windows_libraries=1; recommends=() ;;
    --bench) packages+=("${bench[@]}"); recommends=() ;;
    *) echo "setup: unknown group $group (--package, --tests, --windows, --all, --bench)" >&2; exit 2 ;;
  esac
done

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"

missing() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || echo "$p"
  done
}
mapfile -t missing_packages < <(missing "${packages[@]}")
mapfile -t missing_bare < <(missing "${bare[@]}")
if ((${#missing_packages[@]} + ${#missing_bare[@]})); then
  $sudo apt-get update -q
  if ((${#missing_packages[@]})); then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${recommends[@]}" "${missing_packages[@]}"
  fi
  if ((${#missing_bare[@]})); then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing_bare[@]}"
  fi
fi

if ((want_windows_libraries)); then
  # shellcheck source=scripts/debian_sources.sh
  source "$(dirname "$0")/debian_sources.sh"
  add_debian_source_entries
  "$(dirname "$0")/windows-libraries.sh"
fi

((want_locales)) || exit 0
# The tests run in a UTF-8 and a Shift_JIS Japanese locale...
have_locale() { locale -a 2>/dev/null | grep -qix "$1"; }
have_locale ja_JP.utf8 || $sudo localedef -f UTF-8 -i ja_JP ja_JP.UTF-8
have_locale ja_JP.sjis || $sudo localedef -f SHIFT_JIS -i ja_JP ja_JP.SJIS 2>/dev/null || true
have_locale ja_JP.sjis || { echo "setup: could not make the ja_JP.SJIS locale" >&2; exit 1; }
# ... one whose numbers have a decimal comma, and an English one (messages).
have_locale de_DE.utf8 || $sudo localedef -f UTF-8 -i de_DE de_DE.UTF-8
have_locale en_US.utf8 || $sudo localedef -f UTF-8 -i en_US en_US.UTF-8
