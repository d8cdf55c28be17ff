#!/bin/sh
# The opener shows an existing folder in the file manager (Wine's explorer).
#   reveal_directory_test.sh WINE_RUN PROBE
set -u
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi
wine_run=$1 probe=$2
shown=
cleanup() {
  # The file manager we caused to start, by its own process id.
  if [ -n "$shown" ]; then
    pid=$(xdotool getwindowpid "$shown" 2>/dev/null) && kill "$pid" 2>/dev/null
  fi
}
trap cleanup EXIT

"$wine_run" "$probe" reveal 'C:\windows\system32' || { echo "FAIL: reveal failed" >&2; exit 1; }
for _ in $(seq 1 60); do
  shown=$(xdotool search --onlyvisible --name '^system32$' 2>/dev/null | head -n 1)
  [ -n "$shown" ] && break
  sleep 0.5
done
[ -n "$shown" ] || { echo "FAIL: no file manager window for system32 within 30 s" >&2; exit 1; }
echo "folder shown"
