#!/usr/bin/env bash
# Runs the real program on real files in a temporary folder, in a UTF-8 and in
# a Shift_JIS locale.  Usage: e2e_test.sh path/to/tabelko
set -u
bin=$(realpath "$1")
work=$(mktemp -d /tmp/tabelko-e2e-XXXXXX)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY  # messages go to standard error
export LC_ALL=C                # the checks compare bytes
passed=0 failed=0

check() {  # name, then a command that succeeds when the case holds
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $name" >&2; fi
}
crlf() { printf '%s\r\n' "$@"; }
run() {  # locale, args...: sets out, err, status
  local loc=$1; shift
  err=$(cd "$work" && LC_ALL=$loc "$bin" "$@" 2>&1 >/dev/null); status=$?
}

# The worked example of the page, byte for byte.
crlf '[HTML]' 'TITLE_NAME=Sales 1999' '[DATA]' 'Item,Qty,Code' 'Apple,12,007' 'Pear,0,5' \
  '[HTML]' 'TITLE_SHOW=0' 'HEADER_SHOW=0' '[DATA]' 'a<b,x' > "$work/sales.txt"
crlf '<TITLE>sales</TITLE>' '<BODY><CENTER>' 'Sales 1999' '<TABLE BORDER="1">' \
  '  <TR BGCOLOR=#F0A050><TD>Item</TD><TD>Qty</TD><TD>Code</TD></TR>' \
  '  <TR><TD>Apple</TD><TD ALIGN="RIGHT">12</TD><TD>007</TD></TR>' \
  '  <TR><TD>Pear</TD><TD ALIGN="RIGHT">0</TD><TD ALIGN="RIGHT">5</TD></TR>' \
  '</TABLE>' '<BR>' '<TABLE BORDER="1">' '  <TR><TD>a<b</TD><TD>x</TD></TR>' '</TABLE>' \
  '</CENTER></BODY>' > "$work/expected.HTM"
run C.UTF-8 sales.txt
check "worked example exits 0" test "$status" -eq 0
check "worked example page" cmp -s "$work/sales.HTM" "$work/expected.HTM"
run C.UTF-8 "$work/sales.txt"
check "absolute path" cmp -s "$work/sales.HTM" "$work/expected.HTM"

# Two files are two runs; a missing file (1) and a folder (1): a message
# naming the file, nothing written.
run C.UTF-8 sales.txt sales.txt
check "two files, two runs" test "$status" -eq 0 -a -z "$err"
run C.UTF-8 nothing.txt
check "missing file" test "$status" -eq 1 -a "$err" = "tabelko: nothing.txt: 指定したファイルが存在しません"
# A name is a name: wildcards that would match sales.txt name no file.
for name in 'sale*.txt' 's?les.txt' '*'; do
  run C.UTF-8 "$name"
  check "wildcard $name names no file" test "$status" -eq 1 -a "$err" = "tabelko: $name: 指定したファイルが存在しません"
done
mkdir "$work/folder.txt"
run C.UTF-8 folder.txt
check "a folder is no file" test "$status" -eq 1 -a "$err" = "tabelko: folder.txt: ファイルではなくフォルダーです"

# A page whose path is the input itself: the run fails, the input stays.
crlf '[HTML]' '[DATA]' 'a,b' > "$work/page.HTM"
cp "$work/page.HTM" "$work/page.orig"
ln -s page.HTM "$work/other.HTM"
run C.UTF-8 page.HTM
check "page over input fails" test "$status" -eq 1
check "page over input message" test "$err" = "tabelko: page.HTM: ページの出力先が入力ファイル自身のため書き込みません"
check "input left intact" cmp -s "$work/page.HTM" "$work/page.orig"
run C.UTF-8 other.HTM
check "page over input through a link" test "$status" -eq 1
check "input left intact through a link" cmp -s "$work/page.HTM" "$work/page.orig"

# An input held open for writing by another process.
crlf '[HTML]' '[DATA]' 'a' > "$work/held.txt"
/usr/bin/python3 - "$work/held.txt" "$bin" <<'PY'
import fcntl, os, struct, subprocess, sys
fd = os.open(sys.argv[1], os.O_RDWR)
fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi", fcntl.F_WRLCK, 0, 0, 0, 0))
r = subprocess.run([sys.argv[2], sys.argv[1]], capture_output=True, env={"LC_ALL": "C.UTF-8"})
sys.exit(0 if r.returncode == 1 and r.stderr.decode() == "tabelko: %s: ほかのプログラムがこのファイルを使用中です\n" % sys.argv[1] else 1)
PY
check "input held elsewhere" test $? -eq 0

# An unreadable input (only meaningful when not running as root).
if [[ $(id -u) -ne 0 ]]; then
  crlf '[HTML]' '[DATA]' 'a' > "$work/secret.txt"; chmod 000 "$work/secret.txt"
  run C.UTF-8 secret.txt
  check "unreadable input" test "$err" = "tabelko: secret.txt: ファイルへのアクセスが拒否されました"
fi

# A disk that takes no more: the page cannot be written in full.
crlf '[HTML]' '[DATA]' > "$work/big.txt"
for i in $(seq 1 3000); do printf 'field%d,%d,more text here\r\n' "$i" "$i"; done >> "$work/big.txt"
err=$(cd "$work" && trap '' XFSZ && ulimit -f 8 && LC_ALL=C.UTF-8 "$bin" big.txt 2>&1 >/dev/null); status=$?
check "full disk exits 1" test "$status" -eq 1
check "full disk message" test "$err" = "tabelko: big.HTM: ディスクがいっぱいです
tabelko: ページは書き出していません (前からあるページはそのままです): big.HTM"

# Shift_JIS: a stray lead byte pairs with the comma after it; UTF-8 has none.
printf '[HTML]\r\n[DATA]\r\n\x81,a,b\r\n\x93\x8c\x8b\x9e,\x95\x5c\r\n' > "$work/sjis.txt"
run ja_JP.SJIS sjis.txt
check "sjis run" test "$status" -eq 0
check "sjis lead byte pairs" grep -qF $'<TR BGCOLOR=#F0A050><TD>\x81,a</TD><TD>b</TD></TR>' "$work/sjis.HTM"
check "sjis bytes kept" grep -qF $'<TD>\x93\x8c\x8b\x9e</TD><TD>\x95\x5c</TD>' "$work/sjis.HTM"
# A UTF-8 input has no lead bytes, whatever the locale: the last byte of
# "ぁ" (E3 81 81) would pair with the comma in a Shift_JIS reading.
printf '[HTML]\r\n[DATA]\r\n\xe3\x81\x81,a\r\n' > "$work/utf8.txt"
run ja_JP.SJIS utf8.txt
check "utf-8 has no lead bytes" grep -qF $'<TD>\xe3\x81\x81</TD><TD>a</TD>' "$work/utf8.HTM"
mkdir "$work/$(printf '\x95\x5c')"
printf '[HTML]\r\n[DATA]\r\nx\r\n' > "$work/$(printf '\x95\x5c')/t.txt"
run ja_JP.SJIS "$(printf '\x95\x5c')/t.txt"
check "sjis folder ending in 0x5C" test -f "$work/$(printf '\x95\x5c')/t.HTM"
sjis_name=$(printf '\x95\x5c')  # 表
printf '[EXCEL]\r\n[DATA]\r\na\r\n' > "$work/$sjis_name.txt"
err=$(cd "$work" && trap '' XFSZ && ulimit -f 1 && LC_ALL=ja_JP.SJIS "$bin" "$sjis_name.txt" 2>&1 >/dev/null)
check "sjis path in a message" grep -qF "tabelko: $sjis_name.xlsx: " <<<"$err"
run ja_JP.SJIS nothing.txt
check "sjis message converted" test "$err" = "$(printf 'tabelko: nothing.txt: 指定したファイルが存在しません' | iconv -f UTF-8 -t SHIFT_JIS)"

# The bundled example: the page, the workbook and the document beside it;
# a second run overwrites nothing.
mkdir "$work/example"
cp "$(dirname "$0")/../examples/sample.txt" "$work/example/"
run C.UTF-8 example/sample.txt
check "example exits 0" test "$status" -eq 0
for f in sample.HTM sample.xlsx sample.docx; do check "example wrote $f" test -s "$work/example/$f"; done
cp "$work/example/sample.xlsx" "$work/first.xlsx"
run C.UTF-8 example/sample.txt
check "second run saves beside" test -s "$work/example/sample (2).xlsx" -a -s "$work/example/sample (2).docx"
check "second run keeps the first" cmp -s "$work/example/sample.xlsx" "$work/first.xlsx"
check "example files pass the schemas" /usr/bin/python3 "$(dirname "$0")/ooxml_check.py" "$work/example"

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
