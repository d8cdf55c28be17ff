#!/bin/sh
# A second launch hands over to the first between two real processes: the
# second exits 0, the first one's minimised window is shown again.
#   single_instance_test.sh WINE_RUN PROBE
set -u
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi
wine_run=$1 probe=$2
work=$(mktemp -d)
first=
cleanup() {
  # Only the first instance we started, by its own process id.
  if [ -n "$first" ]; then kill "$first" 2>/dev/null; wait "$first" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$wine_run" "$probe" first 'Z:'"$(printf '%s' "$work/ready" | sed 's|/|\\|g')" >"$work/first.out" 2>&1 &
first=$!
for _ in $(seq 1 120); do
  [ -e "$work/ready" ] && break
  kill -0 "$first" 2>/dev/null || break
  sleep 0.5
done
[ -e "$work/ready" ] || { echo "FAIL: the first instance did not get ready" >&2; cat "$work/first.out" >&2; exit 1; }

"$wine_run" "$probe" second
status=$?
[ "$status" -eq 0 ] || { echo "FAIL: the second launch exited $status" >&2; exit 1; }

wait "$first"
first_status=$?
first=
cat "$work/first.out"
[ "$first_status" -eq 0 ] || { echo "FAIL: the first instance's window was not shown again ($first_status)" >&2; exit 1; }
echo "handed over"
