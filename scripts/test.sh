#!/usr/bin/env bash
# Sets up, builds and runs every test: the POSIX suite (unit and end-to-end,
# the install and the Send To setup among them) in a release build and in a
# debug build under AddressSanitizer and UBSan, the README's quick start in a
# fresh clone, the example and the Debian package from a release build
# without GoogleTest, short fuzzing runs, and the Windows build with its tests
# under Wine.  Every build here treats a warning as an error.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --all
export TABELKO_WERROR=1
# Every build compiles through ccache, each with its own source folder as the
# base, so that the quick start's fresh clone reuses what the release build
# compiled.
export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR="$PWD"

step() { printf '\n== %s\n' "$*"; }
version=$(sed -n 's/^project(Tabelko VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# The plain debug preset is left to development: the sanitizer build below
# is a debug build too and runs the same tests.
step "POSIX release build and tests"
cmake --preset release -DTABELKO_TESTS=ON >/dev/null
cmake --build --preset release -j2
ctest --test-dir build/release --output-on-failure -j2

step "The README's quick start, as written, in a fresh clone with a home of its own"
python3 tests/quickstart_test.py .

step "POSIX debug build and tests under AddressSanitizer and UBSan"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j2
ctest --test-dir build/sanitize --output-on-failure -j2

step "The example and the Debian package, from a release build that never looks for GoogleTest"
cmake --preset release -DTABELKO_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >/dev/null
scripts/run-example.sh
for output in sample.HTM sample.xlsx sample.docx; do
  [[ -s build/example/$output ]] || { echo "the example wrote no $output" >&2; exit 1; }
done
cmake --build --preset release -j2
python3 tests/package_test.py build/release "$version"
cmake --preset release -UCMAKE_DISABLE_FIND_PACKAGE_GTest -UTABELKO_TESTS >/dev/null

if [[ -x scripts/fuzz.sh ]]; then
  step "Fuzzing, briefly"
  scripts/fuzz.sh "${FUZZ_SECONDS:-15}"
fi

if [[ -x tests/wine/run_wine_tests.sh ]]; then
  step "Windows build and tests under Wine"
  tests/wine/run_wine_tests.sh
fi

step "The Windows ZIP archive: Tabelko.exe, the README, the licences and the examples"
rm -f build/windows-tests/Tabelko-*-win64.zip
(cd build/windows-tests && cpack -G ZIP >/dev/null)
# The licence texts of the libraries linked into the program come along.
licences=build/windows-deps/licences
python3 - "build/windows-tests/Tabelko-$version-win64.zip" "Tabelko-$version-win64/" "$licences" <<'EOF'
import os, sys, zipfile
names = {n for n in zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith("/")}
files = ["Tabelko.exe", "README.md", "LICENSE"] + ["examples/" + e for e in os.listdir("examples")]
if sys.argv[3]:
    files += ["licences/" + n for n in os.listdir(sys.argv[3])]
want = {sys.argv[2] + n for n in files}
if names != want:
    sys.exit("the archive holds %s, not %s" % (sorted(names), sorted(want)))
print("ok: " + sys.argv[1])
EOF
