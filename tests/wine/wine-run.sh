#!/bin/sh
# Runs a Windows program under Wine for the cross build's tests
# (CMAKE_CROSSCOMPILING_EMULATOR): wine-run.sh program.exe [args...]
# The program's exit status is passed through.
#
# The Wine prefix costs ~10 s and ~700 MB to create, so it is made once per
# build folder (<build>/wine-prefix, found from the program's path) and reused;
# VELMOR_WINEPREFIX overrides the place. Creation is guarded by a lock because
# CTest may start several tests at once.
# VELMOR_WINE_DPI (e.g. 144 for 150 %) sets the screen DPI of a prefix when
# it is made; give such a prefix its own VELMOR_WINEPREFIX.
# Addresses handed to the browser (winebrowser) never reach a real browser:
# record-url.sh appends them to the file named by VELMOR_OPENED_URLS.
# Without a DISPLAY the program runs on a private Xvfb started for it, with a
# screen of VELMOR_WINE_SCREEN (default 1280x1024x24).
set -eu
here=$(cd "$(dirname "$0")" && pwd)

if [ $# -lt 1 ]; then
  echo "usage: wine-run.sh program.exe [args...]" >&2
  exit 2
fi

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

find_build_dir() {
  dir=$(cd "$(dirname "$1")" 2>/dev/null && pwd) || return 1
  while [ "$dir" != "/" ]; do
    if [ -f "$dir/CMakeCache.txt" ]; then
      echo "$dir"
      return 0
    fi
    dir=$(dirname "$dir")
  done
  return 1
}

if [ -n "${VELMOR_WINEPREFIX:-}" ]; then
  prefix=$VELMOR_WINEPREFIX
elif build_dir=$(find_build_dir "$1"); then
  prefix=$build_dir/wine-prefix
else
  prefix=${TMPDIR:-/tmp}/velmor-wine-prefix-$(id -u)
fi
export WINEPREFIX=$prefix

# Our settings in a prefix; idempotent. Bump settings_version when they
# change, so that existing prefixes get them too.
settings_version=2
configure_prefix() {
  # No window manager: unmanaged windows close at once and keep their
  # Wine-drawn frame.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$here/record-url.sh" /f >/dev/null 2>&1
  if [ -n "${VELMOR_WINE_DPI:-}" ]; then
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$VELMOR_WINE_DPI" /f >/dev/null 2>&1
  fi
}

# The markers are written last, so a half-made prefix (interrupted run) is
# made again rather than used.
settings_marker=$prefix/.velmor-settings-$settings_version
if [ ! -f "$settings_marker" ]; then
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/.velmor-ready" ]; then
    rm -rf "$prefix"
    wine wineboot -i >/dev/null 2>&1
    configure_prefix
    # Write the registry to disk before others use the prefix.
    wineserver -w
    touch "$prefix/.velmor-ready" "$settings_marker"
  elif [ ! -f "$settings_marker" ]; then
    configure_prefix
    # As above; this also ends the session that ran `reg` without a display,
    # whose screen size would otherwise stay in force.
    wineserver -w
    touch "$settings_marker"
  fi
  flock -u 9
  exec 9>&-
fi

if [ -n "${DISPLAY:-}" ]; then
  status=0
  wine "$@" || status=$?
  exit $status
fi
exec xvfb-run -a -s "-screen 0 ${VELMOR_WINE_SCREEN:-1280x1024x24} -nolisten tcp" wine "$@"
