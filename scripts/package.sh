#!/usr/bin/env bash
# Builds every package into build/packages/ and lists their SHA-256 sums in
# build/packages/SHA256SUMS:
#   Velmor-<version>-setup.exe   the Windows setup, for users (windows preset,
#                                target setup)
#   Velmor-<version>.msi         the Windows Installer package, for
#                                administrators (target msi)
#   VelmorCheck.exe              the self-check for a Windows machine
#                                (target check-exe)
#   velmor_<version>_<arch>.deb  the Debian package (linux preset, target
#                                package-deb)
# The Windows files are signed when VELMOR_SIGN_PKCS12 names a PKCS#12 file
# (password in the file VELMOR_SIGN_PASSWORD_FILE or in VELMOR_SIGN_PASSWORD;
# optional RFC 3161 time stamps from VELMOR_SIGN_TIMESTAMP_URL; see the
# README). Unsigned, the same commit gives the same files wherever it is
# built: the dates come from the last commit (SOURCE_DATE_EPOCH).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
bash scripts/install-deps.sh

version=$(sed -n 's/^project(Velmor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
out=build/packages
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
if [ -n "${VELMOR_SIGN_PKCS12:-}" ]; then
  echo "=== signing the Windows files with $VELMOR_SIGN_PKCS12"
else
  echo "=== not signing: VELMOR_SIGN_PKCS12 is not set (the Windows files are unsigned)"
fi
rm -rf "$out"
mkdir -p "$out"

echo "=== windows: setup, MSI, self-check"
cmake --preset windows
# Made afresh, so that they are signed (or not) as this run says.
rm -rf build/windows/packages/stage build/windows/packages/*.exe build/windows/packages/*.msi
cmake --build --preset windows -j "$jobs" --target setup msi check-exe
cp "build/windows/packages/Velmor-${version}-setup.exe" "build/windows/packages/Velmor-${version}.msi" \
  build/windows/packages/VelmorCheck.exe "$out/"

echo "=== linux: Debian package"
cmake --preset linux
cmake --build --preset linux -j "$jobs" --target package-deb
cp "build/linux/packages/velmor_${version}_${arch}.deb" "$out/"

echo "=== packages in $out (SHA-256, also in $out/SHA256SUMS):"
(cd "$out" && sha256sum "Velmor-${version}-setup.exe" "Velmor-${version}.msi" VelmorCheck.exe \
  "velmor_${version}_${arch}.deb" >SHA256SUMS && cat SHA256SUMS)
