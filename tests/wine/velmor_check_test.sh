#!/bin/sh
# VelmorCheck.exe under Wine, three ways:
# - no runtime (Wine has none): the first step fails with "the WebView2
#   Runtime was not found", the others do not run, the exit status is not 0;
# - a runtime folder whose engine library lacks the entry point (named by
#   WEBVIEW2_BROWSER_EXECUTABLE_FOLDER): its own message, not "not found";
# - the stand-in engine in such a folder: every step passes, status 0, and
#   the report lines print what the stand-in did, event by event.
#   velmor_check_test.sh WINE_RUN CHECK_EXE STAND_IN_ENGINE_DLL LIBRARY_WITHOUT_ENTRY_POINT_DLL
set -u
wine_run=$1 check=$2 stand_in=$3 no_entry_point=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
steps=10
reports=6

fail() {
  echo "FAIL ($case): $*" >&2
  echo "--- output:" >&2
  cat "$work/out" >&2
  exit 1
}

# A runtime folder holding `dll` where the engine library goes.
runtime_folder() {
  mkdir -p "$work/$1/EBWebView/x64"
  cp "$2" "$work/$1/EBWebView/x64/EmbeddedBrowserWebView.dll"
  printf 'Z:%s' "$work/$1" | tr / '\\'
}

# Runs the check with WEBVIEW2_BROWSER_EXECUTABLE_FOLDER set to $1 (or
# unset); output in $work/out, status in $status.
run_check() {
  if [ -n "$1" ]; then
    WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=$1 "$wine_run" "$check" >"$work/raw" 2>&1
  else
    env -u WEBVIEW2_BROWSER_EXECUTABLE_FOLDER "$wine_run" "$check" >"$work/raw" 2>&1
  fi
  status=$?
  tr -d '\r' <"$work/raw" >"$work/out"
}

case="no runtime"
run_check ""
[ "$status" -ne 0 ] || fail "exit status 0"
grep -Eq '^find the WebView2 runtime +failed: 0x80070002 the WebView2 Runtime was not found' "$work/out" ||
  fail "no \"not found\" line for the first step"
[ "$(grep -c '  not run$' "$work/out")" -eq $((steps + reports - 1)) ] || fail "the later steps should not run"
grep -q '  ok' "$work/out" && fail "a step passed without a runtime"

case="no entry point"
run_check "$(runtime_folder broken "$no_entry_point")"
[ "$status" -ne 0 ] || fail "exit status 0"
grep -Eq '^find the WebView2 runtime +failed: 0x8007007F the WebView2 Runtime at .* has no entry point ' "$work/out" ||
  fail "no line saying the entry point is missing"
grep -q 'Runtime was not found' "$work/out" && fail "called \"not found\""

case="stand-in engine"
run_check "$(runtime_folder stand-in "$stand_in")"
[ "$status" -eq 0 ] || fail "exit status $status"
[ "$(grep -Ec '  ok(  |$)' "$work/out")" -eq $steps ] || fail "not every one of the $steps steps passed"
grep -Eq '^find the WebView2 runtime +ok .*BrowserExecutableFolder WEBVIEW2_BROWSER_EXECUTABLE_FOLDER' "$work/out" ||
  fail "the runtime line does not say how it was chosen"
[ "$(grep -c '  report: ' "$work/out")" -eq $reports ] || fail "not all $reports report lines are there"
grep -q "^VelmorCheck: $((steps + reports)) passed, 0 failed" "$work/out" || fail "no summary"

# What the stand-in did, as the report lines print it (one piece a line).
while IFS= read -r expected; do
  grep -Fq -- "$expected" "$work/out" || fail "no line with: $expected"
done <<'EOF'
report: NavigationStarting(https://velmor-check.invalid/missing) then ContentLoading(IsErrorPage=0) then NavigationCompleted(IsSuccess=0, WebErrorStatus=0 UNKNOWN, HttpStatusCode=404)
report: NavigationStarting(https://velmor-check.invalid/stopped) then ContentLoading(IsErrorPage=0) then NavigationCompleted(IsSuccess=0, WebErrorStatus=9 CONNECTION_ABORTED, HttpStatusCode=200); its image was never asked for
then NavigationCompleted(IsSuccess=0, WebErrorStatus=14 OPERATION_CANCELED, HttpStatusCode=0); WebResourceRequested not raised; the listener on port
got no connection within 2 s
report: not accepted: ScriptDialogOpening(kind=3); accepted: ScriptDialogOpening(kind=3) then NavigationStarting(https://velmor-check.invalid/) then ContentLoading(IsErrorPage=0) then NavigationCompleted(IsSuccess=1
(Chromium may skip the dialog for a page the user never interacted with)
report: NewWindowRequested(https://velmor-check.invalid/popup, IsUserInitiated=0); with a deferral, a second view and the filter added after put_NewWindow, WebResourceRequested saw https://velmor-check.invalid/popup
report: not raised within 3 s of a right-click posted as messages to 0 window(s): it needs a real right-click
EOF
echo "VelmorCheck checked three ways"
