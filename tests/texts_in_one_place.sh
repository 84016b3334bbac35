#!/bin/sh
# The user's texts live in platform/texts.cpp alone.  They are Japanese, so a
# quoted non-ASCII text in any other source of the program is one spelled
# twice.  Tests may quote texts, and so may the test-only recording server.
set -eu
cd "$(dirname "$0")/.."
found=$(find Project1 common writers files office platform hosts -type f \
          \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.in' \) \
          ! -name '*_test.cpp' ! -path 'platform/texts.cpp' \
          -exec env LC_ALL=C grep -nHP '"[^"\n]*[^\x00-\x7F][^"\n]*"' {} + || true)
if [ -n "$found" ]; then
  echo "user texts outside platform/texts.cpp (add them to the table there):" >&2
  echo "$found" >&2
  exit 1
fi
