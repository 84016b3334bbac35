# The built-in servers in Tabelko.exe, on a PC where nothing is registered
# for excel.application and word.application.  Sourced by run_wine_tests.sh,
# whose prefix, display and helpers it uses; it takes the recorder's
# registration away and gives it back at the end.

BUILT_IN="$WORK/built-in"

# The shell opens a saved workbook or document by noting its command line
# (UTF-8) in opened-EXT.txt, one file for each kind, as both may open at once.
associate_office_files() {
  local ext
  for ext in xlsx docx; do
    rm -f "$WORK/opened-$ext.txt"
    wine reg add "HKCR\\.$ext" /ve /d "tabelko.$ext" /f >/dev/null 2>&1
    wine reg add "HKCR\\tabelko.$ext\\shell\\open\\command" /ve \
      /d "\"$(to_win "$BUILD/ui_probe.exe")\" note $(to_win "$WORK/opened-$ext.txt") \"%1\"" /f >/dev/null 2>&1
  done
}

# The cases: a folder each under $BUILT_IN with one input.
make_built_in_cases() {
  local input name i
  rm -rf "$BUILT_IN"
  mkdir -p "$BUILT_IN"
  add_case() {  # folder, file name, source
    mkdir -p "$BUILT_IN/$1"
    cp "$3" "$BUILT_IN/$1/$2"
  }
  for input in "$ROOT"/examples/*.txt; do
    add_case "example-$(basename "$input" .txt)" "$(basename "$input")" "$input"
  done
  # The content cases that run in the Japanese locale's reading (a German
  # decimal comma or a browser's reading have cases of their own on Linux).
  for input in "$ROOT"/tests/content/*.txt; do
    name=$(basename "$input")
    case "$name" in *.de.txt | *.browser.txt) continue ;; esac
    add_case "content-${name%.txt}" "$name" "$input"
  done
  for input in "$ROOT"/tests/transcripts/*.input.txt; do
    add_case "transcript-$(basename "$input" .input.txt)" "$(basename "$input")" "$input"
  done
  # UTF-8 with its byte order mark, under names that code page 932 cannot spell.
  mkdir -p "$BUILT_IN/wide-name"
  { printf '\357\273\277'; cat "$ROOT/examples/sample.txt"; } >"$BUILT_IN/wide-name/Zoë 한글 表.txt"
  # Many blocks of both kinds, one run.
  mkdir -p "$BUILT_IN/many-blocks"
  for i in $(seq 1 40); do
    printf '[EXCEL]\r\nTITLE_NAME=表 %d\r\n[DATA]\r\n品目 %d,数,_x%04d_\r\nりんご %d,%d,値 %d\r\n' "$i" "$i" "$i" "$i" "$i" "$i"
    printf '[WORD]\r\nTITLE_NAME=章 %d\r\n[DATA]\r\n欄 %d,数\r\nみかん %d,%d\r\n' "$i" "$i" "$i" "$i"
  done >"$BUILT_IN/many-blocks/blocks.txt"
}

# Runs Tabelko.exe on every case: no box, status 0, and nothing hidden left.
run_built_in_cases() {
  local folder input status ran=0 hidden
  for folder in "$BUILT_IN"/*/; do
    input=$(ls "$folder"*.txt)
    app_start "$TABELKO" "$(to_win "$input")"
    status=$(app_wait)
    if [ "$status" != 0 ]; then
      fail "built-in servers: $(basename "$folder")" "status $status"
      timeout 20 wineserver -k >/dev/null 2>&1
      return 1
    fi
    hidden=$(ls -A "$folder" | grep '^\.tabelko-')
    if [ -n "$hidden" ]; then
      fail "built-in servers: $(basename "$folder")" "left behind: $hidden"
      return 1
    fi
    ran=$((ran + 1))
  done
  pass "built-in servers: $ran inputs saved with status 0, no box, nothing hidden left"
}

# Every workbook and document saved was handed to the shell to open, under
# its real path, where DATA_SHOW stayed on (its default); an input that
# turns it off has cases of its own in the transcripts.
check_built_in_opened() {
  local saved ext missing=""
  for _ in $(seq 1 50); do [ -s "$WORK/opened-xlsx.txt" ] && [ -s "$WORK/opened-docx.txt" ] && break; sleep 0.1; done
  while IFS= read -r -d '' saved; do
    ext=${saved##*.}
    grep -q 'DATA_SHOW=0' "$(dirname "$saved")"/*.txt && continue
    grep -qF "\"$(to_win "$saved")\"" "$WORK/opened-$ext.txt" 2>/dev/null || missing+=" $(basename "$saved")"
  done < <(find "$BUILT_IN" -name '*.xlsx' -print0 -o -name '*.docx' -print0)
  if [ -n "$missing" ]; then
    fail "built-in servers: opened" "the shell was not asked to open$missing"
  else
    pass "built-in servers: every saved workbook and document handed to the shell to open"
  fi
}

check_same_as_linux() {
  local log="$WORK/same_as_linux.log"
  if [ ! -x "$ROOT/build/release/tabelko" ]; then
    skip "built-in servers: the same as Linux" "no Linux build at build/release/tabelko"
  elif python3 "$ROOT/tests/wine/same_as_linux.py" "$ROOT/build/release/tabelko" "$BUILT_IN" >"$log" 2>&1; then
    pass "built-in servers: $(tail -1 "$log")"
  else
    fail "built-in servers: the same as Linux" "see $log"
    head -20 "$log"
  fi
}

# A name taken by a file and the next by a folder: the workbook takes the
# next free name, and the file in the way keeps its bytes.
check_names_in_the_way() {
  local dir="$WORK/in-the-way" status
  rm -rf "$dir"
  mkdir -p "$dir/data (2).xlsx"
  printf '[EXCEL]\r\n[DATA]\r\na,b\r\n' >"$dir/data.txt"
  printf 'mine' >"$dir/data.xlsx"
  app_start "$TABELKO" "$(to_win "$dir/data.txt")"
  status=$(app_wait)
  if [ "$status" != 0 ]; then
    fail "built-in servers: names in the way" "status $status"
  elif [ "$(cat "$dir/data.xlsx")" != mine ] || [ ! -d "$dir/data (2).xlsx" ]; then
    fail "built-in servers: names in the way" "what was in the way changed"
  elif ! python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).testzip()' "$dir/data (3).xlsx" 2>/dev/null; then
    fail "built-in servers: names in the way" "no whole data (3).xlsx: $(ls -A "$dir")"
  else
    pass "built-in servers: past a file and a folder in the way to data (3).xlsx, nothing replaced"
  fi
}

# A run that fails after its spreadsheet block (the page cannot be made
# where a folder of its name stands): the general error box, then the
# workbook saved as far as it got, called incomplete in a box of its own.
check_failed_run_saves_incomplete() {
  local dir="$WORK/failed-run" first second status
  rm -rf "$dir"
  mkdir -p "$dir/failed.HTM"
  printf '[EXCEL]\r\n[DATA]\r\n品目,12\r\n[HTML]\r\n[DATA]\r\na,b\r\n' >"$dir/failed.txt"
  app_start "$TABELKO" "$(to_win "$dir/failed.txt")"
  first=$(box_read 'アプリケーション エラー')
  box_keys 'アプリケーション エラー' Return
  second=$(box_read Tabelko)
  box_keys Tabelko Return
  status=$(app_wait)
  expect_eq "built-in servers, a failed run: the error" \
    'EInOutErrorがモジュール Tabelko.exe の 00401000 で発生しました。\nファイルへのアクセスが拒否されました.' \
    "$(box_field "$first" text)" &&
    expect_eq "built-in servers, a failed run: the workbook" \
      "$(to_win "$dir/failed.xlsx"): エラーで中断したため、ブックは途中までです" "$(box_field "$second" text)" &&
    expect_eq "built-in servers, a failed run: status" 1 "$status" &&
    python3 -c 'import sys, zipfile; sys.exit("品目" not in zipfile.ZipFile(sys.argv[1]).read("xl/worksheets/sheet1.xml").decode())' \
      "$dir/failed.xlsx" 2>/dev/null &&
    pass "built-in servers, a failed run: the error box, then the workbook saved as far as it got and called so"
  [ -f "$dir/failed.xlsx" ] || fail "built-in servers, a failed run" "no failed.xlsx: $(ls -A "$dir")"
}

# A drive that cannot take the workbook: a small file system of its own in
# a mount namespace, with the Wine server of the full-disk case.  |mode|
# "full" leaves too little room for it, "read-only" none at all.  The box
# must name the workbook and the reason; status 1; nothing published and
# nothing hidden left.
check_small_drive() {
  local mode="$1" reason="$2" results="$WORK/small-drive-$1" input="$WORK/small-drive.txt" box status left
  if ! unshare -m true 2>/dev/null; then
    skip "built-in servers: $mode drive" "no mount namespace (unshare -m needs root)"
    return
  fi
  rm -rf "$results"
  mkdir -p "$results" "$BUILD/small-drive"
  # Rows enough that their workbook cannot fit in what the full drive keeps free.
  { printf '[EXCEL]\r\n[DATA]\r\n'; seq 1 3000 | sed 's/.*/行 &,&,品目 &-&\r/'; } >"$input"
  BUILD="$BUILD" timeout 300 unshare -m bash "$ROOT/tests/wine/small_drive_run.sh" "$BUILD/small-drive" "$mode" \
    "$BUILD/wine-prefix-full" "$TABELKO" "$input" "$results"
  box=$(cat "$results/box" 2>/dev/null)
  status=$(cat "$results/status" 2>/dev/null)
  left=$(cat "$results/left" 2>/dev/null)
  expect_eq "built-in servers, $mode drive: box" \
    "$(to_win "$BUILD/small-drive/small-drive.xlsx"): ブックを保存できません: $reason" "$(box_field "$box" text)" &&
    expect_eq "built-in servers, $mode drive: status" 1 "$status" &&
    expect_eq "built-in servers, $mode drive: left on the drive" "small-drive.txt" "$left" &&
    pass "built-in servers, $mode drive: a box naming the workbook and why, status 1, nothing left"
}

echo "== the built-in servers, with nothing registered for Excel or Word"
unregister_prog_id excel.application
unregister_prog_id word.application
associate_office_files
make_built_in_cases
run_built_in_cases && check_built_in_opened
check_same_as_linux
check_names_in_the_way
check_failed_run_saves_incomplete
check_small_drive full "ブックのファイルを書き込めません: ディスクがいっぱいです"
check_small_drive read-only "ファイルへのアクセスが拒否されました"
register_recorder excel.application "$EXCEL_CLSID" "$RECORDER"
register_recorder word.application "$WORD_CLSID" "$RECORDER"
