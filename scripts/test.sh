#!/usr/bin/env bash
# Sets up, builds and runs every test: the POSIX suite (unit and end-to-end)
# in a debug and a release build, the same suite under AddressSanitizer and
# UBSan, short fuzzing runs, and the Windows build with its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --all

step() { printf '\n== %s\n' "$*"; }

step "POSIX build and tests"
cmake --preset debug >/dev/null
cmake --build --preset debug -j2
ctest --test-dir build/debug --output-on-failure -j2

step "POSIX release build and tests"
cmake --preset release >/dev/null
cmake --build --preset release -j2
ctest --test-dir build/release --output-on-failure -j2

step "POSIX tests under AddressSanitizer and UBSan"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j2
ctest --test-dir build/sanitize --output-on-failure -j2

if [[ -x scripts/fuzz.sh ]]; then
  step "Fuzzing, briefly"
  scripts/fuzz.sh "${FUZZ_SECONDS:-15}"
fi

if [[ -x tests/wine/run_wine_tests.sh ]]; then
  step "Windows build and tests under Wine"
  tests/wine/run_wine_tests.sh
fi
