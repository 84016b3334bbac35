#!/usr/bin/env bash
# Runs Tabelko.exe on an input that lies on a small file system of its own
# and answers the box it shows.  Meant to run in a mount namespace of its own
# (unshare -m), with a Wine prefix that no other Wine server is using: the
# server opens the files, so it has to see the mount.  BUILD is the Windows
# build folder (box_text.exe).
#
#   small_drive_run.sh MOUNT full|read-only PREFIX TABELKO INPUT RESULTS
#
# "full" leaves 16 KiB free once the input is there; "read-only" mounts the
# drive read-only once it is.  RESULTS/box is what the box showed,
# RESULTS/status the exit status, RESULTS/left the names left on the drive.
set -u
mount="$1" mode="$2" prefix="$3" tabelko="$4" input="$5" results="$6"
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=tests/wine/wine_lib.sh
source "$ROOT/tests/wine/wine_lib.sh"
export WINEPREFIX="$prefix" WINEDEBUG=-all
WORK="$results"

mount -t tmpfs -o size=1m tmpfs "$mount" || exit 3
cp "$input" "$mount/" || exit 3
name=$(basename "$input")
case "$mode" in
  full)
    free=$(df -k --output=avail "$mount" | tail -1)
    dd if=/dev/zero of="$mount/.filler" bs=1k count=$((free - 16)) status=none 2>/dev/null
    ;;
  read-only) mount -o remount,ro "$mount" || exit 3 ;;
esac

# The Wine server of this namespace starts first, so that the program's box
# comes within the time box_read waits for it, however busy the machine.
timeout 120 wine cmd /c exit >/dev/null 2>&1
app_start "$tabelko" "$(to_win "$mount/$name")"
box_read Tabelko >"$results/box"
[ -s "$results/box" ] || box_read Tabelko >"$results/box"
box_keys Tabelko Return
app_wait >"$results/status"
ls -A "$mount" | grep -vx '.filler' >"$results/left"
wineserver -k 2>/dev/null
exit 0
