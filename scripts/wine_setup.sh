#!/usr/bin/env bash
# Installs what the Windows build and its Wine suite need on Debian: the
# MinGW-w64 cross compiler, GoogleTest sources, Wine, a virtual display and
# the tools that read and answer its boxes, a Japanese font, and the
# ja_JP.UTF-8 locale under which Wine takes code page 932.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
  cmake ninja-build g++-mingw-w64-x86-64-posix googletest \
  wine wine64 xvfb xdotool imagemagick liblnk-utils locales fonts-ipafont-gothic >/dev/null
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
