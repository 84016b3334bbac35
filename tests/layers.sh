#!/bin/sh
# The layers include only downwards: the seams (platform/) nothing above
# them, the core (common/, Project1/, writers/) no host and no office
# server, the office servers only the seams.  Tests may include test support.
set -eu
cd "$(dirname "$0")/.."
status=0
check() {  # folder, the top-level folders it may include
  folder=$1
  shift
  allowed=$(printf '%s|' "$@")
  found=$(find "$folder" -type f \( -name '*.cpp' -o -name '*.h' \) ! -name '*_test.cpp' \
            -exec grep -nHE '^#include "[^"]+/' {} + |
          grep -vE "#include \"(${allowed%|})/" || true)
  if [ -n "$found" ]; then
    echo "$folder/ includes above its layer:" >&2
    echo "$found" >&2
    status=1
  fi
}
check platform platform
check common platform common
check Project1 platform common Project1 writers
check writers platform common Project1 writers
check office platform office
exit $status
