#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent and non-interactive: packages already present are skipped.
set -euo pipefail

packages=(
  # native build
  build-essential cmake ninja-build pkg-config git
  libwebkit2gtk-4.1-dev libgtk-3-dev libicu-dev nlohmann-json3-dev
  libgtest-dev googletest libbenchmark-dev zlib1g-dev libpng-dev libcurl4-openssl-dev
  clang libclang-rt-14-dev
  # Windows cross build and its tests
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools wine wine64
  # end-to-end tests: display, window tools, screenshots, local TLS server
  xvfb xauth xdotool x11-utils libx11-dev imagemagick openssl python3 ca-certificates
  util-linux iproute2 dbus-x11 dbus-daemon libglib2.0-bin desktop-file-utils openbox x11-utils
  # the end-to-end tests' stand-in notification service (GDBus from Python)
  python3-gi gir1.2-glib-2.0
  # installers: the Windows setup, the Debian package and their checks
  nsis dpkg-dev lintian appstream libgtk-3-bin
  # signing the Windows packages (and the tests' stand-ins with throwaway
  # certificates)
  osslsigncode
  # the Windows Installer package: wixl builds it, msitools' msibuild and
  # msiinfo amend and read its tables, olefile dates its summary
  wixl msitools python3-olefile
)

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$pkg")
  fi
done

# Node.js runs the page-script tests; the machine image ships its own nodejs
# (with npm), which conflicts with Debian's separate npm package.
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs); fi
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi

if ((${#missing[@]} == 0)); then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
