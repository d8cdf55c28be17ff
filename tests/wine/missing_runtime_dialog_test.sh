#!/bin/sh
# Starts a program of ours under Wine, where no WebView2 runtime exists, and
# checks the missing-runtime dialog: it appears before any window of the
# program, its title, controls and text are as written; a screenshot is
# saved; Enter closes it; the program then fails with status 101 and
# "Failed to setup app: " on stderr.
#   missing_runtime_dialog_test.sh WINE_RUN PROBE ARTIFACT_DIR NAME PROGRAM [ARGS...]
# PROBE is velmor_wine_probe.exe (reads the dialog's controls), NAME names
# the screenshot, PROGRAM is the program under test.
set -u
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi
wine_run=$1 probe=$2 artifacts=$3 name=$4
shift 4
. "$(dirname "$0")/error_dialog.sh"

work=$(mktemp -d)
program_pid=
cleanup() {
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then kill "$program_pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in stdout stderr; do [ -s "$work/$f" ] && { echo "--- program $f:" >&2; cat "$work/$f" >&2; }; done
  exit 1
}

"$wine_run" "$@" >"$work/stdout" 2>"$work/stderr" &
program_pid=$!

dialog=$(wait_for_error_dialog "$program_pid" "the program ended without showing the dialog") || exit 1
[ "$(xdotool getwindowname "$dialog")" = "Error" ] || fail "dialog title"

# Nothing else of the program is on screen: the runtime is looked for
# before any window is made.
others=$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -v "^$dialog\$" || true)
for window in $others; do
  echo "visible besides the dialog: $(xdotool getwindowname "$window")" >&2
done
[ -z "$others" ] || fail "a window besides the dialog is visible"

# The dialog's controls, read from inside Wine: the icon's picture control,
# the content as a link control (hyperlinks enabled) with the exact text,
# and a single OK button. Line breaks in texts come escaped as \n.
"$wine_run" "$probe" list-controls Error 2>"$work/probe-stderr" | tr -d '\r' >"$work/controls" ||
  fail "cannot list the dialog's controls: $(cat "$work/probe-stderr")"
printf '%s\t%s\n' \
  Static '' \
  SysLink 'Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from <A href="https://developer.microsoft.com/en-us/microsoft-edge/webview2/">https://developer.microsoft.com/en-us/microsoft-edge/webview2/</A>\n\nYou may have it installed on another user account, but it is not available for this one.\n' \
  Button OK >"$work/expected-controls"
diff -u "$work/expected-controls" "$work/controls" >&2 || fail "the dialog's controls differ (- expected, + shown)"

mkdir -p "$artifacts"
sleep 1  # let it finish painting
/usr/bin/import -window root "$artifacts/$name.png" || fail "screenshot failed"
# The error icon is the red one (warning: yellow, information: blue): count
# strongly red pixels at the left of the dialog, below its title bar.
/usr/bin/import -window "$dialog" "$work/dialog.png" || fail "dialog screenshot failed"
red=$(/usr/bin/convert "$work/dialog.png" -crop 60x80+0+22 +repage -depth 8 txt:- |
  awk -F'[(),]+' 'NR > 1 && $3 + 0 > 180 && $4 + 0 < 90 && $5 + 0 < 90 { red++ } END { print red + 0 }')
[ "$red" -gt 200 ] || fail "no red error icon at the dialog's left ($red red pixels)"

xdotool windowfocus --sync "$dialog" 2>/dev/null
xdotool key Return
for _ in $(seq 1 60); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.5
done
kill -0 "$program_pid" 2>/dev/null && fail "the program still runs 30 s after the dialog was closed"
wait "$program_pid"
status=$?
program_pid=
[ "$status" -eq 101 ] || fail "exit status $status, expected 101"
grep -q "^Failed to setup app: " "$work/stderr" || fail "stderr lacks \"Failed to setup app: \""
echo "dialog checked; screenshot: $artifacts/$name.png"
