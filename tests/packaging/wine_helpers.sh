# Shared by the installer tests under Wine (sourced, bash):
#   enter_sandbox "$0" "$@"   re-runs the script in a private network
#                             namespace (loopback only) on its own Xvfb;
#                             exit 77 without root outside CI
#   new_prefix NAME           a throwaway folder $work with a fresh Wine
#                             prefix and HOME in it, removed on exit (also
#                             ends the pids in $cleanup_pids)
#   step, fail, wine_, reg_values, run_setup, and the prefix's folders
#   ($user, $local_app_data_win, $local_app_data, $start_menu)
# wine_ runs through WINE_RUN (tests/wine/wine-run.sh), which the caller sets.

enter_sandbox() {
  if [ "${VELMOR_PACKAGING_NETNS:-}" != 1 ]; then
    if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null; then
      echo "$(basename "$1"): needs root for a private network namespace" >&2
      [ -n "${CI:-}" ] && exit 1
      exit 77
    fi
    VELMOR_PACKAGING_NETNS=1 exec unshare --net -- "$@"
  fi
  if [ -z "${DISPLAY:-}" ]; then
    ip link set lo up || exit 1
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
  fi
}

cleanup_pids=
new_prefix() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-$1.XXXXXX")
  export VELMOR_WINEPREFIX=$work/prefix WINEPREFIX=$work/prefix
  # Wine's menu builder writes Linux desktop entries for Start-menu shortcuts
  # under $HOME: keep them in the throwaway folder.
  export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
  mkdir -p "$HOME"
  trap _cleanup_prefix EXIT
  user=$(id -un)
  local_app_data_win="C:\\users\\$user\\AppData\\Local"
  local_app_data=$WINEPREFIX/drive_c/users/$user/AppData/Local
  start_menu=$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs
}
_cleanup_prefix() {
  local pid
  for pid in $cleanup_pids; do
    kill -0 "$pid" 2>/dev/null && kill "$pid"
  done
  wineserver -k 2>/dev/null
  rm -rf "$work"
}

step() { echo "--- $*"; }
fail() {
  echo "FAIL: $*" >&2
  local f
  for f in "$work"/*.out; do [ -s "$f" ] && { echo "--- $(basename "$f"):" >&2; cat "$f" >&2; }; done
  exit 1
}
wine_() { "$WINE_RUN" "$@"; }

# Values of a key as "NAME<TAB>TYPE<TAB>DATA" lines, sorted.
reg_values() {
  wine_ reg query "$1" 2>/dev/null | tr -d '\r' |
    sed -n 's/^    \([^ ].*\)    \(REG_[A-Z_]*\)    \(.*\)$/\1\t\2\t\3/p; s/^    \([^ ].*\)    \(REG_[A-Z_]*\)$/\1\t\2\t/p' |
    LC_ALL=C sort
}

run_setup() {  # run_setup EXPECTED_STATUS PROGRAM [ARGS...]
  local expected=$1 status=0
  shift
  wine_ "$@" >"$work/setup.out" 2>&1 || status=$?
  wineserver -w
  [ "$status" -eq "$expected" ] || fail "$(basename "$1") ${*:2} exited $status, expected $expected"
}
