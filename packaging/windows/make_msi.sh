#!/bin/sh
# Makes Velmor's Windows Installer package with wixl (msitools):
#   make_msi.sh OUT.msi VERSION APP_EXE ICON_FILE WXS
# The package and the files in its cabinet are dated by source_date_epoch.sh
# (SOURCE_DATE_EPOCH, else the last commit).
# The product code is derived from the version (one version, one code: the
# code an Intune detection rule names) and the package code from every
# input, so that the same inputs give the same package.
set -eu
out=$1 version=$2 app_exe=$3 icon=$4 wxs=$5
work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-msi.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Name-based (version 5) UUIDs in a namespace of our own.
uuid_for() {
  python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID("5B1B4C1E-0D6A-4F43-9C52-7E2D1A0B9F31"), sys.argv[1])).upper())' "$1"
}
product_code=$(uuid_for "io.velmor.desktop product $version")
inputs=$(cat "$app_exe" "$icon" "$wxs" | sha256sum | cut -d' ' -f1)
package_code=$(uuid_for "io.velmor.desktop package $version $inputs")

# wixl takes source files by names relative to the package's folder only.
cp "$app_exe" "$work/Velmor.exe"
cp "$icon" "$work/velmor.ico"
cp "$wxs" "$work/velmor.wxs"
epoch=$("$(dirname "$0")/../source_date_epoch.sh")
touch -d "@$epoch" "$work/Velmor.exe" "$work/velmor.ico"
(cd "$work" && wixl -a x64 -o velmor.msi \
  -D "Version=$version" -D "ProductCode=$product_code" -D "PackageCode=$package_code" \
  -D AppExe=Velmor.exe -D IconFile=velmor.ico velmor.wxs)

# Where wixl's tables are wrong or short: it writes HKMU (the scope's hive)
# as root 4, which Windows Installer does not know (it is -1); it takes no
# component conditions (which pick the scope's components, see velmor.wxs);
# and it has no ShortcutProperty element: the Start-menu shortcuts carry the application's
# AppUserModelID through rows of Windows Installer 5's MsiShortcutProperty
# table added here.
aumid_row() {  # aumid_row SHORTCUT
  printf "INSERT INTO \`MsiShortcutProperty\` (\`MsiShortcutProperty\`, \`Shortcut_\`, \`PropertyKey\`, \`PropVariantValue\`) VALUES ('%sAumid', '%s', 'System.AppUserModel.ID', 'io.velmor.desktop')" "$1" "$1"
}
msibuild "$work/velmor.msi" \
  -q 'UPDATE `Registry` SET `Root` = -1 WHERE `Root` = 4' \
  -q "UPDATE \`Component\` SET \`Condition\` = 'NOT ALLUSERS=1' WHERE \`Component\` = 'UserExe' OR \`Component\` = 'UserShortcut'" \
  -q "UPDATE \`Component\` SET \`Condition\` = 'ALLUSERS=1' WHERE \`Component\` = 'MachineExe' OR \`Component\` = 'MachineShortcut'" \
  -q 'CREATE TABLE `MsiShortcutProperty` (`MsiShortcutProperty` CHAR(72) NOT NULL, `Shortcut_` CHAR(72) NOT NULL, `PropertyKey` CHAR(0) NOT NULL LOCALIZABLE, `PropVariantValue` CHAR(0) NOT NULL LOCALIZABLE PRIMARY KEY `MsiShortcutProperty`)' \
  -q "$(aumid_row UserShortcut)" -q "$(aumid_row MachineShortcut)"

# wixl's own package code is random and its dates are the clock's.
/usr/bin/python3 "$(dirname "$0")/msi_summary.py" "$work/velmor.msi" "$package_code" "$epoch"

mkdir -p "$(dirname "$out")"
mv "$work/velmor.msi" "$out"
