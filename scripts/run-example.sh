#!/usr/bin/env bash
# Sets up, builds Tabelko and converts the bundled example: the page, the
# workbook and the document appear beside examples/sample.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j2 --target tabelko
build/release/tabelko examples/sample.txt
ls -1 examples/
