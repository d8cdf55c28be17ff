#!/bin/bash
# The Windows Installer package: its tables, then under Wine in one fresh
# prefix with no network and no WebView2 Runtime:
#   1. the tables: Apps & features properties, the fixed upgrade code, the
#      shortcuts' AppUserModelID, no elevation asked, nothing downloaded or
#      run (no custom action);
#   2. per-user install (msiexec /i /qn): Velmor.exe byte for byte under
#      %LOCALAPPDATA%\Programs\Velmor, the Start-menu shortcut, the
#      Apps & features entry, the registry value; nothing per machine;
#   3. the installed program shows the missing-runtime dialog and exits 101;
#   4. a higher version (made here, same upgrade code) replaces it: one
#      entry, the new program; the lower version over it is refused;
#   5. msiexec /x: every file, shortcut and registry value gone (the
#      registry compared with its state before the install), the browser
#      profile kept;
#   6. per machine (ALLUSERS=1): Program Files and HKLM, then removed.
#   msi_wine_test.sh WINE_RUN DIALOG_TEST PROBE APP_EXE MSI MAKE_MSI WXS ICON ARTIFACT_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_helpers.sh"
enter_sandbox "$0" "$@"

WINE_RUN=$1 dialog_test=$2 probe=$3 app_exe=$4 msi=$5 make_msi=$6 wxs=$7 icon=$8 artifacts=$9
new_prefix msi-test
mkdir -p "$artifacts"

property() {  # property MSI NAME: the value in the Property table
  msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v name="$2" '$1 == name { print $2 }'
}
msi_win() { echo "Z:${1//\//\\}"; }

# --- 1. the tables --------------------------------------------------------
step "the package's tables"
[ -f "$msi" ] || fail "no $msi"
version=$(property "$msi" ProductVersion)
product_code=$(property "$msi" ProductCode)
upgrade_code=$(property "$msi" UpgradeCode)
[ "$upgrade_code" = "{76FCF69D-3DF0-4753-8808-4E1F51F98E41}" ] ||
  fail "UpgradeCode $upgrade_code: it must never change, or upgrades install beside the old version"
# property|value
while IFS='|' read -r name value; do
  [ "$(property "$msi" "$name")" = "$value" ] || fail "property $name is '$(property "$msi" "$name")', expected '$value'"
done <<'EOF'
ProductName|Velmor
Manufacturer|Velmor
ARPPRODUCTICON|velmor.ico
ARPNOMODIFY|1
ARPNOREPAIR|1
ALLUSERS|
EOF
msiinfo export "$msi" MsiShortcutProperty | tr -d '\r' | tail -n +4 | LC_ALL=C sort >"$work/aumid.out"
printf '%s\tio.velmor.desktop\n' \
  'MachineShortcutAumid	MachineShortcut	System.AppUserModel.ID' 'UserShortcutAumid	UserShortcut	System.AppUserModel.ID' |
  diff - "$work/aumid.out" >&2 || fail "the shortcuts' AppUserModelID rows differ (- expected, + found)"
# Word count: 2 (compressed) + 8 (no elevation needed).
msiinfo suminfo "$msi" | grep -Fxq "Source: 10 (a)" || fail "the summary does not say: compressed, no elevation"
[ -z "$(msiinfo export "$msi" CustomAction | tail -n +4)" ] || fail "the package has custom actions"
[ -z "$(msiinfo export "$msi" Binary | tail -n +4)" ] || fail "the package carries a program to run"

# --- the prefix's folders and state --------------------------------------
user_dir_win="$local_app_data_win\\Programs\\Velmor"
user_dir=$local_app_data/Programs/Velmor
machine_dir=$WINEPREFIX/drive_c/Program\ Files/Velmor
profile=$local_app_data/io.velmor.desktop
arp_key() { echo "$1\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$2"; }
# The registry as text, one value a line, without what Wine changes by itself
# (device dates, its menu builder's record of Linux desktop entries).
registry_state() {
  local hive
  for hive in HKCU HKLM; do
    wine_ reg export "$hive" "$work/reg.txt" /y >/dev/null 2>&1 || fail "cannot export $hive"
    iconv -f UTF-16LE -t UTF-8 "$work/reg.txt" | tr -d '\r'
  done | awk '/^\[/ { key = $0 } !/^\[/ && NF { print key " " $0 }' |
    grep -v -e '^\[HKEY_LOCAL_MACHINE\\System[]\\]' -e '^\[HKEY_LOCAL_MACHINE\\Hardware[]\\]' \
      -e '^\[HKEY_CURRENT_USER\\Software\\Wine\\MenuFiles\]' |
    LC_ALL=C sort
}
wine_ wineboot -u >/dev/null 2>&1
wineserver -w
registry_state >"$work/registry-before.txt"

# --- 2. per-user install -------------------------------------------------
step "per-user install, no runtime, no network"
mkdir -p "$profile/EBWebView"
echo kept >"$profile/EBWebView/marker"
run_setup 0 msiexec /i "$(msi_win "$msi")" /qn
cmp -s "$app_exe" "$user_dir/Velmor.exe" || fail "Velmor.exe missing under %LOCALAPPDATA%\\Programs\\Velmor or not the built one"
[ -e "$machine_dir" ] && fail "a per-user install wrote to Program Files"
[ "$(reg_values 'HKCU\Software\Velmor')" = "InstallLocation	REG_SZ	$user_dir_win\\" ] ||
  fail "HKCU\\Software\\Velmor: $(reg_values 'HKCU\Software\Velmor')"
wine_ reg query 'HKLM\Software\Velmor' >/dev/null 2>&1 && fail "a per-user install wrote HKLM\\Software\\Velmor"
[ -f "$start_menu/Velmor.lnk" ] || fail "no Start-menu shortcut"
python3 "$here/lnk_info.py" "$start_menu/Velmor.lnk" >"$work/lnk.out" || fail "cannot read the shortcut"
grep -Fxq "target=$user_dir_win\\Velmor.exe" "$work/lnk.out" || fail "shortcut target"
grep -Fxq "working_dir=$user_dir_win\\" "$work/lnk.out" || fail "shortcut working folder"

# Apps & features: Windows Installer's own entry under the product code.
entry=
for hive in HKCU HKLM; do
  reg_values "$(arp_key "$hive" "$product_code")" >"$work/entry.out"
  [ -s "$work/entry.out" ] && { entry=$hive; break; }
done
[ -n "$entry" ] || fail "no Apps & features entry for $product_code"
# name|type|value
while IFS='|' read -r name type value; do
  grep -Fxq "$name	$type	$value" "$work/entry.out" || fail "Apps & features: no $name $type '$value'"
done <<EOF
DisplayName|REG_SZ|Velmor
DisplayVersion|REG_SZ|$version
Publisher|REG_SZ|Velmor
NoModify|REG_DWORD|0x1
NoRepair|REG_DWORD|0x1
UninstallString|REG_EXPAND_SZ|MsiExec.exe /X$product_code
URLInfoAbout|REG_SZ|https://velmor.io/
EOF

# --- 3. the installed program --------------------------------------------
step "the installed Velmor.exe: missing-runtime dialog, exit 101"
"$dialog_test" "$WINE_RUN" "$probe" "$artifacts" msi-installed-missing-runtime-dialog "$user_dir/Velmor.exe" ||
  fail "the installed program did not behave as without a runtime"

# --- 4. upgrade ------------------------------------------------------------
step "a higher version replaces the installed one"
IFS=. read -r major minor patch <<<"$version"
next="$major.$minor.$((patch + 1))"
# Another payload, so that the replacement shows (bytes after the image are
# not loaded).
cp "$app_exe" "$work/Velmor-next.exe"
printf 'next version' >>"$work/Velmor-next.exe"
"$make_msi" "$work/next.msi" "$next" "$work/Velmor-next.exe" "$icon" "$wxs" >"$work/make-next.out" 2>&1 ||
  fail "cannot make the $next package"
next_code=$(property "$work/next.msi" ProductCode)
[ "$next_code" != "$product_code" ] || fail "the $next package has the same product code"
[ "$(property "$work/next.msi" UpgradeCode)" = "$upgrade_code" ] || fail "the $next package's upgrade code differs"
run_setup 0 msiexec /i "$(msi_win "$work/next.msi")" /qn
cmp -s "$work/Velmor-next.exe" "$user_dir/Velmor.exe" || fail "the upgrade did not replace Velmor.exe"
wine_ reg query "$(arp_key "$entry" "$product_code")" >/dev/null 2>&1 && fail "the old version's entry is still there"
reg_values "$(arp_key "$entry" "$next_code")" | grep -Fxq "DisplayVersion	REG_SZ	$next" ||
  fail "no Apps & features entry for $next"
[ -f "$start_menu/Velmor.lnk" ] || fail "the upgrade lost the shortcut"

step "the lower version over the higher one is refused"
status=0
wine_ msiexec /i "$(msi_win "$msi")" /qn >"$work/downgrade.out" 2>&1 || status=$?
wineserver -w
[ "$status" -ne 0 ] || fail "the downgrade succeeded"
cmp -s "$work/Velmor-next.exe" "$user_dir/Velmor.exe" || fail "the refused downgrade changed Velmor.exe"
wine_ reg query "$(arp_key "$entry" "$product_code")" >/dev/null 2>&1 && fail "the refused downgrade registered itself"

# --- 5. removal -------------------------------------------------------------
step "msiexec /x: everything it wrote goes, the profile stays"
run_setup 0 msiexec /x "$next_code" /qn
[ -e "$user_dir" ] && fail "the program folder is still there: $(ls "$user_dir")"
[ -e "$start_menu/Velmor.lnk" ] && fail "the Start-menu shortcut is still there"
[ "$(cat "$profile/EBWebView/marker" 2>/dev/null)" = kept ] || fail "the removal touched the profile"
registry_state >"$work/registry-after.txt"
diff "$work/registry-before.txt" "$work/registry-after.txt" >"$work/registry-diff.txt" ||
  { cat "$work/registry-diff.txt" >&2; fail "the registry differs from before the install"; }

# --- 6. per machine ---------------------------------------------------------
step "per-machine install (ALLUSERS=1) and removal"
run_setup 0 msiexec /i "$(msi_win "$msi")" ALLUSERS=1 /qn
cmp -s "$app_exe" "$machine_dir/Velmor.exe" || fail "Velmor.exe missing under Program Files\\Velmor"
[ -e "$user_dir" ] && fail "a per-machine install wrote to %LOCALAPPDATA%\\Programs"
[ "$(reg_values 'HKLM\Software\Velmor')" = "InstallLocation	REG_SZ	C:\\Program Files\\Velmor\\" ] ||
  fail "HKLM\\Software\\Velmor: $(reg_values 'HKLM\Software\Velmor')"
wine_ reg query 'HKCU\Software\Velmor' >/dev/null 2>&1 && fail "a per-machine install wrote HKCU\\Software\\Velmor"
# Wine re-evaluates component conditions on removal and does not restore
# ALLUSERS from the installed scope, so it is given here; Windows evaluates
# them only when a component is first installed (none is transitive).
run_setup 0 msiexec /x "$(msi_win "$msi")" ALLUSERS=1 /qn
[ -e "$machine_dir" ] && fail "Program Files\\Velmor is still there: $(ls "$machine_dir")"
registry_state >"$work/registry-after.txt"
diff "$work/registry-before.txt" "$work/registry-after.txt" >"$work/registry-diff.txt" ||
  fail "the registry differs from before the per-machine install: $(head -n 20 "$work/registry-diff.txt")"

echo "msi checked"
exit 0
