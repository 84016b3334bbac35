#!/usr/bin/env bash
# Builds the Windows preset and runs the Windows suite under Wine and Xvfb:
# the core's unit tests, the tests of the Windows seams against the recording
# automation server, and end-to-end runs of Tabelko.exe whose boxes are read
# and answered.  No standard input; every step has a time limit; Wine and the
# display are stopped at the end.  Exit status 0 when everything passed.
#
#   tests/wine/run_wine_tests.sh [--no-build]
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD="$ROOT/build/windows-tests"
WORK="$BUILD/wine-work"
SHOTS="$BUILD/wine-shots"
EXCEL_CLSID='{6A1D0B51-7C1E-4E0A-9B7A-54616265C001}'
WORD_CLSID='{6A1D0B51-7C1E-4E0A-9B7A-54616265C002}'
# shellcheck source=tests/wine/wine_lib.sh
source "$ROOT/tests/wine/wine_lib.sh"
exec </dev/null

if [ "${1:-}" != "--no-build" ]; then
  (cd "$ROOT" && cmake --preset windows-tests >/dev/null && cmake --build --preset windows-tests -j2) || {
    echo "FAIL build"
    exit 1
  }
fi

trap stop_all EXIT
rm -rf "$WORK" "$SHOTS"
mkdir -p "$WORK" "$SHOTS"
start_display || { echo "FAIL no virtual display"; exit 1; }
echo "== Wine prefix (LANG=ja_JP.UTF-8)"
make_prefix "$BUILD/wine-prefix" || { echo "FAIL wineboot"; exit 1; }
RECORDER="$(to_win "$BUILD/tests/wine/recorder/recorder.dll")"
register_recorder excel.application "$EXCEL_CLSID" "$RECORDER" &&
  register_recorder word.application "$WORD_CLSID" "$RECORDER" || { echo "FAIL registering the recorder"; exit 1; }
# The page viewer: the association of .htm notes which file it was asked to open.
wine reg add 'HKCR\.htm' /ve /d tabelko.page /f >/dev/null 2>&1
wine reg add 'HKCR\tabelko.page\shell\open\command' /ve \
  /d "C:\\windows\\system32\\cmd.exe /c echo %1>$(to_win "$WORK/opened.txt")" /f >/dev/null 2>&1
TABELKO="$BUILD/Tabelko.exe"

# --- the executable ------------------------------------------------------------
echo "== Tabelko.exe needs no DLL beyond Windows' own"
# |exe| imports only Windows' own DLLs; Tabelko.exe is also a GUI program.
check_imports() {
  local exe="$1" name headers dlls extra
  name=$(basename "$exe")
  headers=$(x86_64-w64-mingw32-objdump -p "$exe")
  dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'a-z' 'A-Z' | sort -u)
  extra=$(grep -vxE 'KERNEL32.DLL|USER32.DLL|GDI32.DLL|SHELL32.DLL|OLE32.DLL|OLEAUT32.DLL|MSVCRT.DLL|ADVAPI32.DLL' <<<"$dlls")
  if [ -z "$dlls" ]; then
    fail "$name: imports" "objdump read no import table"
  elif [ -n "$extra" ]; then
    fail "$name: imports" "$(tr '\n' ' ' <<<"$extra")"
  elif [ "$exe" == "$TABELKO" ] && ! grep -q 'Subsystem.*Windows GUI' <<<"$headers"; then
    fail "$name: subsystem" "not a GUI program"
  else
    pass "$name imports only $(tr '\n' ' ' <<<"$dlls")$([ "$exe" == "$TABELKO" ] && echo "(GUI subsystem)")"
  fi
}
check_imports "$TABELKO"
# The built-in servers' libraries (libxlsxwriter, expat, zlib) and libzip,
# linked the same way, bring no DLL of their own.
check_imports "$BUILD/office_libraries_test.exe"

# --- unit tests ------------------------------------------------------------
run_gtest() {
  local name="$1"
  if timeout 300 wine "$BUILD/$name.exe" >"$WORK/$name.log" 2>&1; then
    pass "$name ($(grep -o '[0-9]* tests\? from [0-9]* test suites\? ran' "$WORK/$name.log" | head -1))"
  else
    fail "$name" "see $WORK/$name.log"
    grep -E '^\[  FAILED|Failure|Expected|Which is|actual' "$WORK/$name.log" | head -40
  fi
}
echo "== unit tests under Wine"
run_gtest tabelko_tests
run_gtest tabelko_writer_tests
run_gtest tabelko_win32_tests
run_gtest files_tests
# A full disk: a small file system mounted for the file layer's case alone,
# in a mount namespace of its own with a Wine server of its own (the server
# opens the files, so it has to see the mount).  Needs root, as unshare does.
check_full_drive() {
  local mount="$BUILD/full-drive" log="$WORK/files_tests-full.log"
  mkdir -p "$mount"
  if ! unshare -m true 2>/dev/null; then
    skip "a full disk" "no mount namespace (unshare -m needs root)"
    return
  fi
  if timeout 300 unshare -m sh -c '
      mount -t tmpfs -o size=256k tmpfs "$1" || exit 3
      export WINEPREFIX="$2" TABELKO_FULL_FOLDER="$5"
      wine "$3" --gtest_filter="Win32FullDriveTest.*" >"$4" 2>&1
      status=$?
      wineserver -k 2>/dev/null
      exit $status' full "$mount" "$BUILD/wine-prefix-full" "$BUILD/files_tests.exe" "$log" "$(to_win "$mount")" &&
    grep -q '^\[       OK \] Win32FullDriveTest' "$log"; then
    pass "a full disk fails the write with its own text and leaves nothing"
  else
    fail "a full disk" "see $log"
    grep -E 'Failure|Expected|Which is' "$log" | head -20
  fi
}
check_full_drive
run_gtest office_libraries_test

# --- the boxes on their own ---------------------------------------------------
expect_eq() {  # name, expected, actual
  if [ "$2" == "$3" ]; then return 0; fi
  fail "$1" "expected [$2], got [$3]"
  return 1
}

echo "== boxes and the confirmation dialog"
check_message_box() {
  app_start "$BUILD/ui_probe.exe" message
  local box
  box=$(box_read)
  box_keys ui_probe Return
  local status
  status=$(app_wait)
  expect_eq "message box title" "ui_probe" "$(box_field "$box" title)" &&
    expect_eq "message box text" "指定したファイルが存在しません" "$(box_field "$box" text)" &&
    expect_eq "message box icon" "" "$(box_field "$box" icon)" &&
    expect_eq "message box button" "OK" "$(box_field "$box" 'default-button')$(box_field "$box" button)" &&
    expect_eq "message box status" 0 "$status" && pass "message box"
}
check_message_box

check_error_box() {
  app_start "$BUILD/ui_probe.exe" error
  local box status
  box=$(box_read)
  box_keys 'アプリケーション エラー' Return
  status=$(app_wait)
  expect_eq "error box title" "アプリケーション エラー" "$(box_field "$box" title)" &&
    expect_eq "error box text" 'EInOutErrorがモジュール Tabelko.exe の 00401000 で発生しました。\nファイルが見つかりません.' \
      "$(box_field "$box" text)" &&
    expect_eq "error box icon" "yes" "$(box_field "$box" icon)" &&
    expect_eq "error box status" 0 "$status" && pass "error box"
}
check_error_box

# Answers the dialog with |keys| and expects exit status |status| (0 = Yes).
check_confirm() {
  local name="$1" status_wanted="$2" box status
  shift 2
  app_start "$BUILD/ui_probe.exe" confirm
  box=$(box_read)
  box_keys '確認' "$@"
  status=$(app_wait)
  expect_eq "confirm title" "確認" "$(box_field "$box" title)" &&
    expect_eq "confirm text" 'Tabelko 1.0.0\r\n\r\nエクスプローラの送るに「Tabelkoを登録しますか」' "$(box_field "$box" text)" &&
    expect_eq "confirm icon" "yes" "$(box_field "$box" icon)" &&
    expect_eq "confirm default button" "はい(&Y)" "$(box_field "$box" 'default-button')" &&
    expect_eq "confirm other button" "いいえ(&N)" "$(box_field "$box" button)" &&
    expect_eq "confirm: $name" "$status_wanted" "$status" && pass "confirm: $name"
}
check_confirm "Enter answers Yes" 0 Return
check_confirm "Escape answers No" 1 Escape
check_confirm "N answers No" 1 n
check_confirm "Y answers Yes" 0 y
check_confirm "closing answers not Yes" 1 alt+F4

check_confirm_layout() {
  app_start "$BUILD/ui_probe.exe" confirm-long
  local box rect screen
  box=$(box_read)
  box_keys '確認' Escape
  app_wait >/dev/null
  rect=$(box_field "$box" rect)
  screen=$(box_field "$box" screen)
  IFS=, read -r left top right bottom <<<"$rect"
  IFS=, read -r sw sh <<<"$screen"
  local width=$((right - left)) centre_x=$(((left + right) / 2)) centre_y=$(((top + bottom) / 2))
  # The text wraps within half the screen; icon and margins add less than 120.
  if [ "$width" -gt $((sw / 2 + 120)) ] || [ "$width" -lt $((sw / 2)) ]; then
    fail "confirm wraps within half the screen" "width $width on a screen $sw wide"
  elif [ $((centre_x - sw / 2)) -gt 2 ] || [ $((sw / 2 - centre_x)) -gt 2 ] ||
    [ $((centre_y - sh / 2)) -gt 2 ] || [ $((sh / 2 - centre_y)) -gt 2 ]; then
    fail "confirm is centred" "window $rect on screen $screen"
  else
    pass "confirm wraps within half the screen, centred ($rect)"
  fi
}
check_confirm_layout

# --- Tabelko.exe end to end ---------------------------------------------------
echo "== Tabelko.exe"
# Runs Tabelko.exe with |args|, expects one simple box with |text| and exit
# status |status|: 2 for more than one file (a usage error), 1 for a file
# that is not there.
check_simple_box() {
  local name="$1" text="$2" status_wanted="$3" box status
  shift 3
  app_start "$TABELKO" "$@"
  box=$(box_read)
  [ -n "${SHOT:-}" ] && import -window root "$SHOTS/$SHOT.png" 2>/dev/null
  box_keys Tabelko Return
  status=$(app_wait)
  expect_eq "$name: title" "Tabelko" "$(box_field "$box" title)" &&
    expect_eq "$name: text" "$text" "$(box_field "$box" text)" &&
    expect_eq "$name: status" "$status_wanted" "$status" && pass "$name"
}
mkdir -p "$WORK/folder"
printf 'a\r\n' >"$WORK/one.txt"
SHOT=message_box check_simple_box "two arguments are refused" "１ファイルしか指定できません" 2 "$(to_win "$WORK/one.txt")" "$(to_win "$WORK/one.txt")"
check_simple_box "a missing file" "指定したファイルが存在しません" 1 "$(to_win "$WORK/absent.txt")"
# Under a Western locale (code page 1252) the texts still reach the box intact.
LANG=C.UTF-8 LC_ALL=C.UTF-8 check_simple_box "texts intact under code page 1252" "１ファイルしか指定できません" 2 a b
check_simple_box "a folder is no file" "指定したファイルが存在しません" 1 "$(to_win "$WORK/folder")"
# Wine passes the empty argument on as "", which the program's rule skips.
check_simple_box "an empty \"\" pair is no argument" "指定したファイルが存在しません" 1 "" "$(to_win "$WORK/absent.txt")"

check_general_error() {
  # The page cannot be created where a folder of its name stands.
  mkdir -p "$WORK/blocked.HTM"
  printf '[HTML]\r\n[DATA]\r\na,b\r\n' >"$WORK/blocked.txt"
  app_start "$TABELKO" "$(to_win "$WORK/blocked.txt")"
  local box status
  box=$(box_read)
  box_keys 'アプリケーション エラー' Return
  status=$(app_wait)
  expect_eq "general error: title" "アプリケーション エラー" "$(box_field "$box" title)" &&
    expect_eq "general error: text" \
      'EInOutErrorがモジュール Tabelko.exe の 00401000 で発生しました。\nファイルへのアクセスが拒否されました.' \
      "$(box_field "$box" text)" &&
    expect_eq "general error: stop icon" yes "$(box_field "$box" icon)" &&
    expect_eq "general error: status" 1 "$status" && pass "general error path"
}
check_general_error

check_page_run() {
  # A folder whose name ends in a trail byte 0x5C (ソ表) under one with a
  # blank, a CP932 input.
  local dir="$WORK/My Data/ソ表"
  mkdir -p "$dir"
  printf '%s\r\n' '[HTML]' 'TITLE_NAME=売上 1999' '[DATA]' '品目,数量,Code' 'ソフト,12,007' '表示,0,5' \
    '[HTML]' 'TITLE_SHOW=0' 'HEADER_SHOW=0' '[DATA]' 'a<b,x' | iconv -f UTF-8 -t CP932 >"$dir/売上.txt"
  printf '%s\r\n' '<TITLE>売上</TITLE>' '<BODY><CENTER>' '売上 1999' '<TABLE BORDER="1">' \
    '  <TR BGCOLOR=#F0A050><TD>品目</TD><TD>数量</TD><TD>Code</TD></TR>' \
    '  <TR><TD>ソフト</TD><TD ALIGN="RIGHT">12</TD><TD>007</TD></TR>' \
    '  <TR><TD>表示</TD><TD ALIGN="RIGHT">0</TD><TD ALIGN="RIGHT">5</TD></TR>' \
    '</TABLE>' '<BR>' '<TABLE BORDER="1">' '  <TR><TD>a<b</TD><TD>x</TD></TR>' '</TABLE>' '</CENTER></BODY>' |
    iconv -f UTF-8 -t CP932 >"$WORK/expected.HTM"
  rm -f "$WORK/opened.txt"
  app_start "$TABELKO" "$(to_win "$dir/売上.txt")"
  local status
  status=$(app_wait)
  for _ in $(seq 1 50); do [ -s "$WORK/opened.txt" ] && break; sleep 0.1; done
  if ! cmp -s "$WORK/expected.HTM" "$dir/売上.HTM"; then
    fail "page run" "the page differs: cmp $WORK/expected.HTM \"$dir/売上.HTM\""
  elif [ "$status" != 0 ]; then
    fail "page run" "status $status"
  elif ! tr -d '\r' <"$WORK/opened.txt" | iconv -f CP932 -t UTF-8 | grep -qxF "$(to_win "$dir/売上.HTM")"; then
    fail "page run" "the viewer was not asked for the page: $(cat "$WORK/opened.txt" 2>/dev/null)"
  else
    pass "page run writes the page byte for byte and opens it"
  fi
}
check_page_run

# --- the writers against the recording server ---------------------------------
TRANSCRIPTS="$ROOT/tests/transcripts"
check_transcript() {
  local case_name="$1" dir="$WORK/transcripts" status
  mkdir -p "$dir"
  cp "$TRANSCRIPTS/$case_name.input.txt" "$dir/"
  rm -f "$dir/$case_name.log"
  TABELKO_RECORDER_LOG="$(to_win "$dir/$case_name.log")" app_start "$TABELKO" "$(to_win "$dir/$case_name.input.txt")"
  status=$(app_wait)
  if [ "$status" != 0 ]; then
    fail "transcript $case_name" "status $status"
    timeout 20 wineserver -k >/dev/null 2>&1
  elif ! diff -u "$TRANSCRIPTS/$case_name.transcript.txt" "$dir/$case_name.log" >"$dir/$case_name.diff"; then
    fail "transcript $case_name" "see $dir/$case_name.diff"
    head -20 "$dir/$case_name.diff"
  else
    pass "transcript $case_name"
  fi
}
# The failure paths of the office writers, as the user sees them.
check_office_failure() {
  local name="$1" script="$2" title="$3" text="$4" status_wanted="$5" box status
  printf '[EXCEL]\r\n[DATA]\r\na,b\r\n' >"$WORK/office.txt"
  TABELKO_RECORDER_LOG="$(to_win "$WORK/office.log")" TABELKO_RECORDER_SCRIPT="$script" \
    app_start "$TABELKO" "$(to_win "$WORK/office.txt")"
  box=$(box_read)
  box_keys "$title" Return
  status=$(app_wait)
  expect_eq "$name: title" "$title" "$(box_field "$box" title)" &&
    expect_eq "$name: text" "$text" "$(box_field "$box" text)" &&
    expect_eq "$name: status" "$status_wanted" "$status" && pass "$name"
}
# An Excel that is registered but cannot start (its server fails to run):
# the message, then the block's first field fails on the empty sheet handle.
check_server_that_cannot_start() {
  local first second status
  printf '[EXCEL]\r\n[DATA]\r\na,b\r\n' >"$WORK/office.txt"
  rm -f "$WORK/office.xlsx" "$WORK/cannot-start.log"
  TABELKO_RECORDER_LOG="$(to_win "$WORK/cannot-start.log")" TABELKO_RECORDER_SCRIPT="create=hresult:80080005" \
    app_start "$TABELKO" "$(to_win "$WORK/office.txt")"
  first=$(box_read)
  box_keys Tabelko Return
  second=$(box_read 'アプリケーション エラー')
  box_keys 'アプリケーション エラー' Return
  status=$(app_wait)
  expect_eq "a server that cannot start: message" "Excelが起動できません" "$(box_field "$first" text)" &&
    expect_eq "a server that cannot start: then the empty sheet" \
      "EVariantErrorがモジュール Tabelko.exe の 00401100 で発生しました。\\nバリアントはオートメーション オブジェクトを参照していません." \
      "$(box_field "$second" text)" &&
    expect_eq "a server that cannot start: status" 1 "$status" &&
    expect_eq "a server that cannot start: no workbook" "" "$(ls "$WORK"/office*.xlsx 2>/dev/null)" &&
    expect_eq "a server that cannot start: asked once" 'refuse to create "excel.application"' \
      "$(tr -d '\r' <"$WORK/cannot-start.log" 2>/dev/null)" &&
    pass "a registered server that cannot start: the start failure as before"
}
# A UTF-8 input, with the byte order mark and without: the strings reach the
# server as the right characters, the default title too (converted from the
# ANSI file name), and the page keeps the input's bytes, mark included, and
# declares its character set first.
check_utf8_run() {
  local name="$1" bom="$2" dir="$WORK/utf8-$1" status
  mkdir -p "$dir"
  { printf "$bom"; printf '%s\r\n' '[WORD]' '[DATA]' '品名,数量' 'みかん,3' '[HTML]' '[DATA]' '東京,5'; } >"$dir/売上.txt"
  { printf "$bom"; printf '%s\r\n' '<meta charset="UTF-8">' '<TITLE>売上</TITLE>' '<BODY><CENTER>' '売上' '<TABLE BORDER="1">' \
      '  <TR BGCOLOR=#F0A050><TD>東京</TD><TD ALIGN="RIGHT">5</TD></TR>' '</TABLE>' '</CENTER></BODY>'; } >"$dir/expected.HTM"
  TABELKO_RECORDER_LOG="$(to_win "$dir/run.log")" app_start "$TABELKO" "$(to_win "$dir/売上.txt")"
  status=$(app_wait)
  if [ "$status" != 0 ]; then
    fail "UTF-8 input, $name" "status $status"
  elif ! cmp -s "$dir/expected.HTM" "$dir/売上.HTM"; then
    fail "UTF-8 input, $name" "the page differs: cmp $dir/expected.HTM $dir/売上.HTM"
  elif ! grep -qF '"\r\n売上\r\n"' "$dir/run.log" || ! grep -qF '"品名\t数量\r\n"' "$dir/run.log" ||
    ! grep -qF '"みかん\t3\r\n"' "$dir/run.log"; then
    fail "UTF-8 input, $name" "the strings differ: $dir/run.log"
  else
    pass "UTF-8 input, $name: right characters and page"
  fi
}

echo "== office writers against the recording server"
if [ -d "$TRANSCRIPTS" ]; then
  for input in "$TRANSCRIPTS"/*.input.txt; do
    check_transcript "$(basename "$input" .input.txt)"
  done
  check_utf8_run "with BOM" '\357\273\277'
  check_utf8_run "without BOM" ''
  check_office_failure "unknown member" "Value=unknown" "アプリケーション エラー" \
    "EOleErrorがモジュール Tabelko.exe の 00401200 で発生しました。\\nメソッド 'Value' はオートメーション オブジェクトでサポートしていません." 1
  check_office_failure "exception with a description" "Value=exception:800A03EC:セルに書き込めません。 " \
    "アプリケーション エラー" \
    "EOleExceptionがモジュール Tabelko.exe の 00401300 で発生しました。\\nセルに書き込めません。." 1
  check_server_that_cannot_start
else
  skip "transcripts" "no shared cases under tests/transcripts yet"
fi

# --- the built-in servers -------------------------------------------------------
# shellcheck source=tests/wine/built_in_servers.sh
source "$ROOT/tests/wine/built_in_servers.sh"

# --- Send To -----------------------------------------------------------------
# Answers the Send To question with |key|; sets SEND_TO_TEXT and
# SEND_TO_STATUS.
send_to_answer() {
  local box
  app_start "$TABELKO"
  box=$(box_read '確認')
  [ -n "${SHOT:-}" ] && import -window root "$SHOTS/$SHOT.png" 2>/dev/null
  box_keys '確認' "$1"
  SEND_TO_STATUS=$(app_wait)
  SEND_TO_TEXT=$(box_field "$box" text)
}

check_send_to() {
  local profile sendto link info
  # The desktop folder's parent is the user's profile folder.
  profile=$(wine cmd /c echo '%USERPROFILE%' 2>/dev/null | tr -d '\r')
  sendto="$(winepath -u "$profile\\SendTo" 2>/dev/null)"
  mkdir -p "$sendto"
  link="$sendto/Tabelko.lnk"
  rm -f "$link"
  SHOT=confirm_dialog send_to_answer Return
  [[ "$SEND_TO_TEXT" == *'\r\n\r\nエクスプローラの送るに「Tabelkoを登録しますか」' ]] ||
    { fail "Send To: registration question" "$SEND_TO_TEXT"; return; }
  expect_eq "Send To: register status" 0 "$SEND_TO_STATUS" || return
  [ -f "$link" ] || { fail "Send To" "no shortcut at $link"; return; }
  info=$(lnkinfo "$link" 2>&1)
  lnk_field() { sed -n "s/^[[:space:]]*$1[[:space:]]*: //p" <<<"$info"; }
  expect_eq "Send To: target" "$(to_win "$TABELKO")" "$(lnk_field 'Local path')" &&
    expect_eq "Send To: working directory" "$(to_win "$BUILD")\\" "$(lnk_field 'Working directory')" &&
    expect_eq "Send To: description" "Tabelko" "$(lnk_field Description)" &&
    expect_eq "Send To: arguments" "" "$(lnk_field 'Command line arguments')" &&
    pass "Send To registers a shortcut (lnkinfo: target, working directory, description)"

  send_to_answer Escape
  [[ "$SEND_TO_TEXT" == *'\r\n\r\nエクスプローラの送るの「Tabelkoを削除しますか」' ]] ||
    { fail "Send To: removal question" "$SEND_TO_TEXT"; return; }
  [ -f "$link" ] || { fail "Send To: No keeps the shortcut" "it is gone"; return; }
  send_to_answer Return
  if [ -e "$link" ]; then
    fail "Send To: removal" "the shortcut is still there"
  else
    pass "Send To asks before removing; No keeps, Yes removes the shortcut"
  fi
}
# Without the shell's link object, registering ends by the general error path.
check_send_to_without_link_object() {
  local key='HKCR\CLSID\{00021401-0000-0000-C000-000000000046}\InprocServer32' box status text
  wine reg delete "$key" /f /reg:64 >/dev/null 2>&1
  app_start "$TABELKO"
  box_read '確認' >/dev/null
  box_keys '確認' Return
  box=$(box_read 'アプリケーション エラー')
  box_keys 'アプリケーション エラー' Return
  status=$(app_wait)
  wine reg add "$key" /ve /d 'C:\windows\system32\shell32.dll' /f /reg:64 >/dev/null 2>&1
  wine reg add "$key" /v ThreadingModel /d Both /f /reg:64 >/dev/null 2>&1
  text=$(box_field "$box" text)
  if [[ "$text" != 'EOleSysErrorがモジュール Tabelko.exe の 00401400 で発生しました。\n'?*. ]]; then
    fail "Send To without the link object" "[$text]"
  else
    expect_eq "Send To without the link object: status" 1 "$status" &&
      pass "Send To without the link object ends by the general error path: $text"
  fi
}
echo "== Send To"
if grep -qs 'void RunSendToSetup' "$ROOT/writers/office_writers_pending.cpp"; then
  skip "Send To" "the setup is still a placeholder in this build"
else
  check_send_to
  check_send_to_without_link_object
fi

# --- file names beyond the ANSI code page ------------------------------------
# Arguments, paths and the program's own path travel as UTF-16 to every call,
# so names that code page 932 cannot spell work like any other; only the
# page's title, which goes into the input's code page, gets '?' for them.
VIEWER_LOG="$WORK/viewer.txt"
# A viewer that notes the wide command line the shell gave it.
use_noting_viewer() {
  wine reg add 'HKCR\tabelko.page\shell\open\command' /ve \
    /d "\"$(to_win "$BUILD/ui_probe.exe")\" note $(to_win "$VIEWER_LOG") \"%1\"" /f >/dev/null 2>&1
}
use_echoing_viewer() {
  wine reg add 'HKCR\tabelko.page\shell\open\command' /ve \
    /d "C:\\windows\\system32\\cmd.exe /c echo %1>$(to_win "$WORK/opened.txt")" /f >/dev/null 2>&1
}

# Converts |name| in the folder Zoë, the input in |encoding|; the page must
# lie beside it, hold |title| (UTF-8 here, '?' as the conversion gives it)
# and reach the viewer under its real path.  A code page 932 page is
# compared byte for byte; of a UTF-8 page, whose head check_utf8_run
# covers, only the title is.
check_wide_name() {
  local name="$1" encoding="$2" title="$3" dir="$WORK/Zoë" page status
  page="$dir/${name%.*}.HTM"
  mkdir -p "$dir"
  rm -f "$page" "$VIEWER_LOG"
  printf '%s\r\n' '[HTML]' '[DATA]' '品目,12' | iconv -f UTF-8 -t "$encoding" >"$dir/$name"
  printf '%s\r\n' "<TITLE>$title</TITLE>" '<BODY><CENTER>' "$title" '<TABLE BORDER="1">' \
    '  <TR BGCOLOR=#F0A050><TD>品目</TD><TD ALIGN="RIGHT">12</TD></TR>' '</TABLE>' '</CENTER></BODY>' |
    iconv -f UTF-8 -t "$encoding" >"$WORK/expected-wide.HTM"
  app_start "$TABELKO" "$(to_win "$dir/$name")"
  status=$(app_wait)
  for _ in $(seq 1 50); do [ -s "$VIEWER_LOG" ] && break; sleep 0.1; done
  if [ "$status" != 0 ]; then
    fail "file name $name" "status $status"
    timeout 20 wineserver -k >/dev/null 2>&1
  elif [ ! -f "$page" ]; then
    fail "file name $name" "no page $page: $(cd "$dir" && ls)"
  elif [ "$encoding" == CP932 ] && ! cmp -s "$WORK/expected-wide.HTM" "$page"; then
    fail "file name $name" "the page differs: cmp $WORK/expected-wide.HTM \"$page\""
  elif [ "$encoding" != CP932 ] && ! grep -qF "<TITLE>$title</TITLE>" "$page"; then
    fail "file name $name" "the title is not [$title]: $(head -1 "$page")"
  elif ! grep -qF "\"$(to_win "$page")\"" "$VIEWER_LOG"; then
    fail "file name $name" "the viewer was not asked for the page: $(cat "$VIEWER_LOG" 2>/dev/null)"
  else
    pass "file name $name ($encoding): the page beside it, titled $title, opened"
  fi
}

# The program started from a folder, and under a name, that code page 932
# cannot spell: the error box names it right.
check_wide_module() {
  local exe="$1" box status
  mkdir -p "$WORK/blocked.HTM"
  printf '[HTML]\r\n[DATA]\r\na,b\r\n' >"$WORK/blocked.txt"
  app_start "$exe" "$(to_win "$WORK/blocked.txt")"
  box=$(box_read 'アプリケーション エラー')
  box_keys 'アプリケーション エラー' Return
  status=$(app_wait)
  expect_eq "program under a wide name: error box" \
    'EInOutErrorがモジュール Tabelkö.exe の 00401000 で発生しました。\nファイルへのアクセスが拒否されました.' \
    "$(box_field "$box" text)" &&
    expect_eq "program under a wide name: status" 1 "$status" && pass "program under a wide name: the error box names it"
}

# The Send To folder in a profile whose name code page 932 cannot spell
# (the desktop redirected in the prefix's registry), registered by the
# program in a folder of such a name.
check_send_to_wide_profile() {
  local exe="$1" key='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
  local profile='C:\users\Müller' unix_profile link desktop_before info
  unix_profile=$(winepath -u "$profile" 2>/dev/null)
  mkdir -p "$unix_profile/Desktop" "$unix_profile/SendTo"
  link="$unix_profile/SendTo/Tabelko.lnk"
  rm -f "$link"
  desktop_before=$(wine reg query "$key" /v Desktop 2>/dev/null | tr -d '\r' | sed -n 's/^ *Desktop *REG_EXPAND_SZ *//p')
  wine reg add "$key" /v Desktop /t REG_EXPAND_SZ /d "$profile\\Desktop" /f >/dev/null 2>&1
  TABELKO="$exe" send_to_answer Return
  if [[ "$SEND_TO_TEXT" != *'エクスプローラの送るに「Tabelkoを登録しますか」' || "$SEND_TO_STATUS" != 0 ]]; then
    fail "Send To in a wide profile: registration" "[$SEND_TO_TEXT] status $SEND_TO_STATUS"
  elif [ ! -f "$link" ]; then
    fail "Send To in a wide profile" "no shortcut at $link: $(ls "$unix_profile/SendTo")"
  else
    info=$(lnkinfo "$link" 2>&1)
    # lnkinfo reads the wide working folder; Wine keeps the target path
    # itself in the ANSI code page (the unit tests read it back wide).
    expect_eq "Send To in a wide profile: working directory" "$(to_win "$(dirname "$exe")")\\" \
      "$(sed -n 's/^[[:space:]]*Working directory[[:space:]]*: //p' <<<"$info")" &&
      pass "Send To in a wide profile registers a shortcut"
    TABELKO="$exe" send_to_answer Return
    if [[ "$SEND_TO_TEXT" != *'エクスプローラの送るの「Tabelkoを削除しますか」' ]] || [ -e "$link" ]; then
      fail "Send To in a wide profile: removal" "[$SEND_TO_TEXT], shortcut $(ls "$link" 2>&1)"
    else
      pass "Send To in a wide profile removes the shortcut"
    fi
  fi
  wine reg add "$key" /v Desktop /t REG_EXPAND_SZ /d "${desktop_before:-%USERPROFILE%\\Desktop}" /f >/dev/null 2>&1
}

echo "== file names beyond the ANSI code page"
use_noting_viewer
check_wide_name "Müller.txt" CP932 "M?ller"
check_wide_name "naïve résumé.txt" CP932 "na?ve r?sum?"
check_wide_name "한글.txt" CP932 "??"
check_wide_name "😀.txt" CP932 "?"
check_wide_name "表ソ.txt" CP932 "表ソ"
check_wide_name "Müller 한글.txt" UTF-8 "Müller 한글"
use_echoing_viewer
mkdir -p "$WORK/wild"
printf 'a\r\n' >"$WORK/wild/ab.txt"
check_simple_box "a wildcard names no file" "指定したファイルが存在しません" 1 "$(to_win "$WORK/wild")\\a*.txt"
WIDE_EXE="$WORK/Zoë bin/Tabelkö.exe"
mkdir -p "$(dirname "$WIDE_EXE")"
cp "$TABELKO" "$WIDE_EXE"
check_wide_module "$WIDE_EXE"
check_send_to_wide_profile "$WIDE_EXE"

echo "== screenshots in $SHOTS"
echo "$PASSED passed, $FAILED failed, $SKIPPED skipped"
[ "$FAILED" -eq 0 ]
