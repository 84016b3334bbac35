#!/bin/sh
# Every include of the program's sources points down the layers that
# docs/ARCHITECTURE.md draws, lowest first:
#
#   platform/        the seams, the table of texts, the fakes
#   common/          path and shell helpers
#   Project1/base/   the run's state, settings, field splitting, encoding
#   writers/         the Excel, Word and HTML writers
#   Project1/        the driver: entry, input reader, Send To setup
#   files/           the file layer below the servers and the hosts (each
#                    system's form in a folder of its own, files/posix/
#                    and files/win32/)
#   office/          the built-in automation servers (over the seams and files/;
#                    each system's form of what meets the libraries in
#                    office/posix/ and office/win32/)
#   hosts/           each platform's program (may include everything)
#
# A folder may include itself and the folders listed for it, nothing else.
# Tests (*_test.cpp, *_test_support.h, tests/) stand above every layer.
set -eu
cd "$(dirname "$0")/.."
status=0
check() {  # folder, the folders it may include (each exactly: no subfolders)
  folder=$1
  shift
  allowed=$(printf '%s|' "$folder" "$@")
  found=$(find "$folder" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \) \
            ! -name '*_test.cpp' ! -name '*_test_support.h' \
            -exec grep -nHE '^#include "[^"]+/' {} + |
          grep -vE "#include \"(${allowed%|})/[^/\"]+\"" || true)
  if [ -n "$found" ]; then
    echo "$folder/ includes above its layer:" >&2
    echo "$found" >&2
    status=1
  fi
}
check platform
check platform/fake platform
check common platform
check Project1/base platform common
check writers platform common Project1/base
check Project1 platform common Project1/base writers
check files platform
check files/posix platform files
check files/win32 platform files
check office platform files
check office/posix platform files office
check office/win32 platform files office
exit $status
