#!/usr/bin/env bash
# Builds both installers into build/packages/:
#   Velmor-<version>-setup.exe   the Windows setup (windows preset, target setup)
#   VelmorCheck.exe              beside it: the self-check for a Windows machine
#                                (windows preset, target velmor_check)
#   velmor_<version>_<arch>.deb  the Debian package (linux preset, target package-deb)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
bash scripts/install-deps.sh

version=$(sed -n 's/^project(Velmor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
out=build/packages
mkdir -p "$out"

echo "=== windows: setup"
cmake --preset windows
cmake --build --preset windows -j "$jobs" --target setup velmor_check
cp "build/windows/packages/Velmor-${version}-setup.exe" "$out/"
cp build/windows/tools/velmor_check/VelmorCheck.exe "$out/"

echo "=== linux: Debian package"
cmake --preset linux
cmake --build --preset linux -j "$jobs" --target package-deb
cp "build/linux/packages/velmor_${version}_${arch}.deb" "$out/"

echo "=== packages in $out:"
ls -l "$out/Velmor-${version}-setup.exe" "$out/VelmorCheck.exe" "$out/velmor_${version}_${arch}.deb"
