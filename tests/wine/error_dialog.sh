# Sourced by the Wine test scripts (needs xdotool and a `fail` function).
# wait_for_error_dialog PID WHY: prints the id of the first visible window
# titled "Error" that the program PID shows within 60 s; fails with WHY if
# the program ends first, and says so if no such window appears.
wait_for_error_dialog() {
  _pid=$1 _why=$2 _dialog=
  for _ in $(seq 1 120); do
    _dialog=$(xdotool search --onlyvisible --name '^Error$' 2>/dev/null | head -n 1)
    [ -n "$_dialog" ] && break
    kill -0 "$_pid" 2>/dev/null || fail "$_why"
    sleep 0.5
  done
  [ -n "$_dialog" ] || fail "no visible window titled Error within 60 s"
  echo "$_dialog"
}
