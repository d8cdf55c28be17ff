#!/bin/bash
# The Windows setup under Wine, in one fresh prefix, step by step:
#   1. the shipped setup, silent, no WebView2 Runtime: files, Start-menu
#      shortcut (no desktop one), Apps & features entry; its download of
#      Microsoft's bootstrapper fails (no network here) and it completes
#      anyway; it never asks the test server; its build defines nothing of
#      the test setup's;
#   2. the installed Velmor.exe starts, shows the missing-runtime dialog and
#      exits 101 (missing_runtime_dialog_test.sh);
#   3. the test setup over it (upgrade in place), serving stand-in
#      bootstrappers that fail the check (unsigned; signed under a root this
#      prefix does not trust; self-signed as "Microsoft Corporation"): each
#      is downloaded, refused with the reason in the details, never run, and
#      the install completes; then, with the test root trusted in this
#      prefix, for each runtime registration: when none counts as installed
#      it downloads the test-signed stand-in and runs it with
#      /silent /install, otherwise it fetches nothing;
#   4. the setup again while Velmor runs: exit 3, the program untouched;
#   5. the silent uninstaller (from QuietUninstallString): program, shortcut
#      and entry gone, the browser profile kept;
#   6. installed again, the uninstaller driven by keyboard with "Also delete
#      Velmor's data" ticked: the profile goes too.
# Runs in a private network namespace (loopback only) on its own display.
#   setup_wine_test.sh WINE_RUN DIALOG_TEST PROBE APP_EXE SETUP TEST_SETUP
#                      SIGNED_SAMPLES TEST_URL ARTIFACT_DIR TRUST_TEST_ROOT
# SIGNED_SAMPLES is sign_samples.sh's folder; TRUST_TEST_ROOT the program
# that adds its test-root.der to this prefix's trusted roots.
set -u
here=$(cd "$(dirname "$0")" && pwd)

. "$here/wine_helpers.sh"
enter_sandbox "$0" "$@"

wine_run=$1 dialog_test=$2 probe=$3 app_exe=$4 setup=$5 test_setup=$6 samples=$7 test_url=$8 artifacts=$9
trust_test_root=${10}
# The wait for a program's "Error" dialog, shared with the dialog test.
. "$(dirname "$dialog_test")/error_dialog.sh"

WINE_RUN=$wine_run
new_prefix setup-test
mkdir -p "$artifacts"

# --- the local server for the bootstrapper -------------------------------
case $test_url in
  http://127.0.0.1:*/*) ;;
  *) fail "the test bootstrapper address must be http://127.0.0.1:PORT/FILE, got $test_url" ;;
esac
port=${test_url#http://127.0.0.1:}
file=${port#*/}
port=${port%%/*}
mkdir -p "$work/www"
serve() { cp "$samples/$1" "$work/www/$file" || fail "cannot serve $1"; }
serve unsigned.exe
python3 -u -m http.server --bind 127.0.0.1 --directory "$work/www" "$port" >"$work/http.out" 2>&1 &
server_pid=$!
cleanup_pids="$cleanup_pids $server_pid"
for _ in $(seq 1 50); do
  grep -q "^Serving HTTP" "$work/http.out" && break
  sleep 0.1
done
grep -q "^Serving HTTP" "$work/http.out" || fail "the HTTP server did not start"
requests() { grep -c '"GET ' "$work/http.out"; }

# The stand-in bootstrapper appends its arguments to this file.
record=$work/bootstrapper-runs.txt
export VELMOR_BOOTSTRAPPER_RECORD="Z:$record"
runs() { if [ -f "$record" ]; then wc -l <"$record"; else echo 0; fi; }
# The test setup copies its details lines here (a silent setup shows none).
details=$work/details.txt
# (Backslashes: NSIS's FileOpen does not take Z:/… here.)
export VELMOR_SETUP_DETAILS="Z:${details//\//\\}"

# --- the prefix's folders -------------------------------------------------
program_dir_win="$local_app_data_win\\Programs\\Velmor"
program_dir=$local_app_data/Programs/Velmor
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\io.velmor.desktop'
runtime_client='{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'

# --- 1. the shipped setup ------------------------------------------------
step "the shipped setup's build"
defines=$setup.defines
[ -f "$defines" ] || fail "no $defines"
grep -n -e TEST -e "$test_url" -e 127.0.0.1 "$defines" && fail "the shipped setup is built with a test setting"
grep -q -e TEST "$test_setup.defines" || fail "the test setup's build has no test setting (is this check blind?)"
# The runner packed into the shipped setup wants Microsoft's signer, and
# only the test setup's wants the test signer.
utf16_in() {  # utf16_in TEXT FILE: TEXT occurs in FILE as UTF-16LE
  python3 -c 'import sys; sys.exit(0 if sys.argv[1].encode("utf-16-le") in open(sys.argv[2], "rb").read() else 1)' "$1" "$2"
}
runner=$(sed -n 's/^-DVERIFY_AND_RUN=//p' "$defines")
test_runner=$(sed -n 's/^-DVERIFY_AND_RUN=//p' "$test_setup.defines")
[ -f "$runner" ] && [ -f "$test_runner" ] || fail "the setups' defines name no runner"
utf16_in "Microsoft Corporation" "$runner" || fail "the shipped setup's runner does not ask for Microsoft Corporation"
utf16_in "Velmor Test Signer" "$runner" && fail "the shipped setup's runner knows the test signer"
utf16_in "Velmor Test Signer" "$test_runner" || fail "the test setup's runner does not ask for the test signer"

step "silent install of the shipped setup, no runtime, no network"
run_setup 0 "$setup" /S
[ "$(requests)" -eq 0 ] || fail "the shipped setup asked the test server"
[ "$(runs)" -eq 0 ] || fail "a bootstrapper ran"

cmp -s "$app_exe" "$program_dir/Velmor.exe" || fail "Velmor.exe missing or not the built one"
[ -f "$program_dir/uninstall.exe" ] || fail "no uninstall.exe"
[ -e "$WINEPREFIX/drive_c/users/$user/Desktop/Velmor.lnk" ] && fail "a silent install made a desktop shortcut"
[ -f "$start_menu/Velmor.lnk" ] || fail "no Start-menu shortcut"
python3 "$here/lnk_info.py" "$start_menu/Velmor.lnk" >"$work/lnk.out" || fail "cannot read the shortcut"
grep -Fxq "target=$program_dir_win\\Velmor.exe" "$work/lnk.out" || fail "shortcut target"
grep -Fxq "icon_location=$program_dir_win\\Velmor.exe" "$work/lnk.out" || fail "shortcut icon"
grep -Fxq "icon_index=0" "$work/lnk.out" || fail "shortcut icon index"
# One taskbar identity: the app sets no explicit AppUserModelID, so the
# shortcut must carry none either (Windows then derives both from the exe).
grep -Fxq "app_user_model_ids=0" "$work/lnk.out" || fail "the shortcut names a taskbar identity of its own"

reg_values "$uninstall_key" >"$work/entry.out"
size_kib=$(sed -n 's/^EstimatedSize\tREG_DWORD\t0x\([0-9a-f]*\)$/\1/p' "$work/entry.out")
[ -n "$size_kib" ] || fail "EstimatedSize is not a DWORD"
size_kib=$((16#$size_kib))
exe_kib=$(( ($(stat -c %s "$app_exe") + $(stat -c %s "$program_dir/uninstall.exe") + 1023) / 1024 ))
# The folder's size in KiB, up to a rounding per file.
[ "$size_kib" -ge $((exe_kib - 2)) ] && [ "$size_kib" -le $((exe_kib + 2)) ] ||
  fail "EstimatedSize $size_kib KiB, the files take $exe_kib KiB"
printf '%s\t%s\t%s\n' \
  DisplayIcon REG_SZ "$program_dir_win\\Velmor.exe,0" \
  DisplayName REG_SZ Velmor \
  DisplayVersion REG_SZ 1.0.0 \
  InstallLocation REG_SZ "$program_dir_win" \
  NoModify REG_DWORD 0x1 \
  NoRepair REG_DWORD 0x1 \
  Publisher REG_SZ Velmor \
  QuietUninstallString REG_SZ "\"$program_dir_win\\uninstall.exe\" /S" \
  UninstallString REG_SZ "\"$program_dir_win\\uninstall.exe\"" |
  LC_ALL=C sort >"$work/entry-expected.txt"
grep -v '^EstimatedSize	' "$work/entry.out" | diff -u "$work/entry-expected.txt" - >&2 ||
  fail "the Apps & features entry differs (- expected, + found)"

# --- 2. the installed program starts -------------------------------------
step "the installed Velmor.exe: missing-runtime dialog, exit 101"
"$dialog_test" "$wine_run" "$probe" "$artifacts" installed-app-missing-runtime-dialog "$program_dir/Velmor.exe" ||
  fail "the installed program did not behave as without a runtime"

# --- 3. the bootstrapper's check ------------------------------------------
# sample|what the details must say about it
refused="unsigned.exe|0x800B0100
signed-by-test-signer.exe|0x800B0109
self-signed-microsoft.exe|0x800B0109"
while IFS='|' read -r sample reason; do
  step "test setup, no runtime, serving $sample: refused, never run, installed"
  serve "$sample"
  rm -f "$details"
  before_requests=$(requests) before_runs=$(runs)
  touch -d '2001-01-01 00:00:00' "$program_dir/Velmor.exe"
  run_setup 0 "$test_setup" /S
  [ "$(requests)" -eq $((before_requests + 1)) ] || fail "$sample: not downloaded once"
  [ "$(runs)" -eq "$before_runs" ] || fail "$sample ran: $(tail -n 1 "$record")"
  tr -d '\r' <"$details" >"$work/details.out"
  grep -q "^Refused the WebView2 Runtime installer (deleted, not run): .*$reason" "$work/details.out" ||
    fail "$sample: the details do not give the refusal with $reason"
  grep -Fxq "The WebView2 Runtime is not installed; Velmor will say so when it starts." "$work/details.out" ||
    fail "$sample: the details do not say the runtime is missing"
  # The install went on: the program was written again.
  [ "$(stat -c %Y "$program_dir/Velmor.exe")" != "$(date -d '2001-01-01 00:00:00' +%s)" ] ||
    fail "$sample: the install did not complete"
  cmp -s "$app_exe" "$program_dir/Velmor.exe" || fail "$sample: Velmor.exe not the built one"
done <<EOF
$refused
EOF

step "the test root trusted in this prefix; the test-signed stand-in served"
wine_ "$trust_test_root" "Z:$samples/test-root.der" >"$work/trust.out" 2>&1 || fail "cannot trust the test root"
serve signed-by-test-signer.exe

# --- 3b. the bootstrapper, by runtime registration -----------------------
# root|subkey|pv|download expected (1/0); subkey "-": no key at all
user_client="Software\\Microsoft\\EdgeUpdate\\Clients\\$runtime_client"
machine_client="SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\$runtime_client"
cases="HKCU|-|-|1
HKCU|$user_client|0.0.0.0|1
HKCU|$user_client||1
HKCU|$user_client|120.0.0.0|0
HKLM|$machine_client|120.0.0.0|0
HKLM|$machine_client|0.0.0.0|1"
while IFS='|' read -r root subkey pv expect; do
  step "test setup over the installed one; runtime: $root ${subkey##*\\} pv='$pv'"
  wine_ reg delete "HKCU\\Software\\Microsoft\\EdgeUpdate" /f >/dev/null 2>&1
  wine_ reg delete "HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate" /f >/dev/null 2>&1
  if [ "$subkey" != - ]; then
    wine_ reg add "$root\\$subkey" /v pv /d "$pv" /f >/dev/null 2>&1 || fail "cannot write the runtime key"
  fi
  before_requests=$(requests) before_runs=$(runs)
  rm -f "$details"
  run_setup 0 "$test_setup" /S
  if [ "$expect" = 1 ]; then
    [ "$(requests)" -eq $((before_requests + 1)) ] || fail "no (or more than one) download from the test server"
    [ "$(runs)" -eq $((before_runs + 1)) ] || fail "the downloaded bootstrapper did not run: $(cat "$details")"
    [ "$(tail -n 1 "$record" | tr -d '\r')" = "/silent /install" ] ||
      fail "the bootstrapper ran with \"$(tail -n 1 "$record")\", expected \"/silent /install\""
    tr -d '\r' <"$details" | grep -Fxq "The WebView2 Runtime installer (signed by Velmor Test Signer) succeeded." ||
      fail "the details do not report the verified run"
  else
    [ "$(requests)" -eq "$before_requests" ] || fail "downloaded although a runtime is registered"
    [ "$(runs)" -eq "$before_runs" ] || fail "a bootstrapper ran although a runtime is registered"
  fi
  cmp -s "$app_exe" "$program_dir/Velmor.exe" || fail "Velmor.exe not the built one after the upgrade"
done <<EOF
$cases
EOF
wine_ reg delete "HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate" /f >/dev/null 2>&1

# --- 4. over a running Velmor --------------------------------------------
step "silent setup while Velmor runs: exit 3, nothing replaced"
# The program waits in its missing-runtime dialog; it is running all the same.
wine_ "$program_dir/Velmor.exe" >"$work/app.out" 2>&1 &
app_pid=$!
cleanup_pids="$cleanup_pids $app_pid"
dialog=$(wait_for_error_dialog "$app_pid" "Velmor.exe ended early") || exit 1
touch -d '2001-01-01 00:00:00' "$program_dir/Velmor.exe"
before=$(stat -c '%Y %s' "$program_dir/Velmor.exe")
status=0
wine_ "$setup" /S >"$work/setup.out" 2>&1 || status=$?
[ "$status" -eq 3 ] || fail "setup over a running Velmor exited $status, expected 3"
[ "$(stat -c '%Y %s' "$program_dir/Velmor.exe")" = "$before" ] || fail "the running program's file was touched"
xdotool windowfocus --sync "$dialog" 2>/dev/null
xdotool key Return
wait "$app_pid"
cleanup_pids=${cleanup_pids/ $app_pid/}
app_pid=

# --- 5. silent uninstall ------------------------------------------------
step "silent uninstall from QuietUninstallString"
profile=$WINEPREFIX/drive_c/users/$user/AppData/Local/io.velmor.desktop
mkdir -p "$profile/EBWebView"
echo kept >"$profile/EBWebView/marker"
quiet=$(reg_values "$uninstall_key" | sed -n 's/^QuietUninstallString\tREG_SZ\t//p')
program=${quiet#\"}
program=${program%%\"*}
arguments=${quiet#\""$program"\" }
[ "$arguments" = /S ] || fail "QuietUninstallString \"$quiet\" does not end in /S"
run_setup 0 "$program" $arguments
for _ in $(seq 1 40); do [ -e "$program_dir" ] || break; sleep 0.25; done
[ -e "$program_dir" ] && fail "the program folder is still there: $(ls "$program_dir")"
[ -e "$start_menu/Velmor.lnk" ] && fail "the Start-menu shortcut is still there"
wine_ reg query "$uninstall_key" >/dev/null 2>&1 && fail "the Apps & features entry is still there"
[ "$(cat "$profile/EBWebView/marker" 2>/dev/null)" = kept ] || fail "the silent uninstall removed the profile"
# --- 6. interactive uninstall, data ticked -------------------------------
step "interactive uninstall with \"Also delete Velmor's data\" ticked"
run_setup 0 "$setup" /S
[ -f "$program_dir/Velmor.exe" ] || fail "the reinstall did not install"
wine_ "$program_dir/uninstall.exe" >"$work/uninstall.out" 2>&1 || fail "the uninstaller did not start"
window=
for _ in $(seq 1 120); do
  window=$(xdotool search --onlyvisible --name '^Velmor Uninstall' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  sleep 0.5
done
[ -n "$window" ] || fail "no uninstaller window"
sleep 1
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key Return  # confirmation page: Next
sleep 4
# Components page, focus in the list: the data item is the second one.
xdotool key Down space
sleep 2
/usr/bin/import -window root "$artifacts/uninstall-components.png" || fail "screenshot failed"
xdotool key Return  # Uninstall
# The data section runs after the program's: wait for both.
for _ in $(seq 1 60); do [ -e "$program_dir" ] || [ -e "$profile" ] || break; sleep 0.5; done
[ -e "$program_dir" ] && fail "the interactive uninstall left the program folder"
[ -e "$profile" ] && fail "the profile is still there although its removal was ticked"
xdotool key Return  # the last page: Close
wineserver -w

echo "setup checked"
exit 0
