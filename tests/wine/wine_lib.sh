# Helpers of the Windows suite: a Wine prefix, a virtual display, running the
# program and reading and answering its boxes.  Sourced by run_wine_tests.sh.

# The Windows spelling of a Unix path, through Wine's Z: drive.
to_win() { printf 'Z:%s' "${1//\//\\}"; }

PASSED=0
FAILED=0
SKIPPED=0
pass() { PASSED=$((PASSED + 1)); echo "PASS $1"; }
fail() { FAILED=$((FAILED + 1)); echo "FAIL $1: $2"; }
skip() { SKIPPED=$((SKIPPED + 1)); echo "SKIP $1: $2"; }

# One prefix for the whole run: created fresh, Japanese locale (ANSI code
# page 932), unmanaged windows so that key presses reach the dialogs.
make_prefix() {
  export WINEPREFIX="$1" WINEARCH=win64 WINEDEBUG=-all LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
  export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
  rm -rf "$WINEPREFIX"
  timeout 300 wineboot -i >"$WINEPREFIX.log" 2>&1 || return 1
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  timeout 60 wineserver -w
}

# Registers the recording server as |prog_id| under class id |clsid|.
register_recorder() {
  local prog_id="$1" clsid="$2" dll="$3"
  wine reg add "HKCR\\$prog_id\\CLSID" /ve /d "$clsid" /f /reg:64 >/dev/null 2>&1 &&
    wine reg add "HKCR\\CLSID\\$clsid\\InprocServer32" /ve /d "$dll" /f /reg:64 >/dev/null 2>&1 &&
    wine reg add "HKCR\\CLSID\\$clsid\\InprocServer32" /v ThreadingModel /d Apartment /f /reg:64 >/dev/null 2>&1
}

unregister_prog_id() { wine reg delete "HKCR\\$1" /f /reg:64 >/dev/null 2>&1; }

start_display() {
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && return 0
    sleep 0.1
  done
  return 1
}

stop_all() {
  if [ -n "${WINEPREFIX:-}" ]; then
    timeout 20 wineserver -k >/dev/null 2>&1
    timeout 20 wineserver -w >/dev/null 2>&1
  fi
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" >/dev/null 2>&1 && wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=
}

# Starts a Windows program in the background; app_wait gives its exit status.
app_start() {
  rm -f "$WORK/.status"
  (timeout 120 wine "$@" >"$WORK/.app.out" 2>&1; echo $? >"$WORK/.status") &
  APP_PID=$!
}

app_wait() {
  local waited=0
  while [ ! -s "$WORK/.status" ] && [ $waited -lt 600 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  wait "$APP_PID" 2>/dev/null
  if [ -s "$WORK/.status" ]; then
    cat "$WORK/.status"
  else
    # A box nobody answered would confuse the next case: clear the slate.
    timeout 20 wineserver -k >/dev/null 2>&1
    echo timeout
  fi
}

# What the dialog on screen (titled |$1|, when given) shows, as key=value
# lines (box_text.exe).
box_read() { timeout 60 wine "$BUILD/box_text.exe" "$@" 2>/dev/null | tr -d '\r'; }

box_field() { printf '%s\n' "$1" | sed -n "s/^$2=//p"; }

# Presses |keys| in the visible window titled |title| until it closes: a key
# that comes before the dialog has taken the focus is lost, so it is pressed
# again (at most three times) while the window stays.
box_keys() {
  local title="$1" window attempt
  shift
  for attempt in 1 2 3; do
    window=$(timeout 20 xdotool search --sync --onlyvisible --name "^${title}\$" 2>/dev/null | head -1)
    [ -n "$window" ] || return $((attempt == 1))
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key --delay 50 "$@"
    for _ in $(seq 1 50); do
      xdotool search --onlyvisible --name "^${title}\$" >/dev/null 2>&1 || return 0
      sleep 0.1
    done
  done
  return 1
}
