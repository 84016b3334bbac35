#!/usr/bin/env bash
# Sets up what building and running need, builds Tabelko in the release
# preset (every default target but the tests: the program and its message
# catalogs, all that `cmake --install build/release` installs) and converts
# a copy of the bundled example in build/example/: the page, the workbook
# and the document appear beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release -DTABELKO_TESTS=OFF >/dev/null
cmake --build --preset release -j2
rm -rf build/example
mkdir -p build/example
cp examples/sample.txt build/example/
(cd build/example && ../release/tabelko sample.txt)
ls -1 build/example/
