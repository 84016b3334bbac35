#!/usr/bin/env bash
# Builds the Debian package of Tabelko from the release build:
# build/release/tabelko_VERSION_amd64.deb, for
#   apt-get install ./build/release/tabelko_*.deb   (as root, or with sudo)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --package
cmake --preset release -DTABELKO_TESTS=OFF >/dev/null
cmake --build --preset release -j2
rm -f build/release/tabelko_*.deb
(cd build/release && cpack -G DEB >/dev/null)
ls build/release/tabelko_*.deb
