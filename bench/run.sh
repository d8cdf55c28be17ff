#!/usr/bin/env bash
# Velmor's benchmarks, from a clean clone: installs what they need, builds
# the `linux` preset targets they run, and measures start-up time, memory and
# size of Velmor, the bare WebKitGTK view and Chromium's app mode, then
# Velmor's and the bare view's memory and descriptors over a long session
# (see bench/README.md). Needs root (private mount+network namespace, apt).
#
#   bench/run.sh [bench/startup/bench.py options, e.g. --runs 10]
#
# Results: build/bench/sizes.txt and build/bench/sizes.json (the Windows
# programs' and setup's sizes, bench/size/sizes.py); build/bench/startup.txt
# (table) and build/bench/startup.json; build/bench/long-session.txt and
# build/bench/long-session.json. Every part runs even if one before it
# fails; the status is non-zero if any did.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

bash scripts/install-deps.sh

# Only the benchmark needs these: the peer browser, certutil to make it
# trust the test CA, and the window manager the e2e harness runs.
bench_packages=(chromium libnss3-tools openbox)
missing=()
for pkg in "${bench_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$pkg")
  fi
done
if ((${#missing[@]} > 0)); then
  echo "bench: installing ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Two cores shared with others: never more than two compile jobs.
cmake --preset linux
cmake --build --preset linux -j2 --target velmor-e2e velmor-bare-webkit velmor-wm-close

# The Windows programs and the setup only for their sizes, built each run so
# that the figures are the tree's; a failing cross build makes them "n/a"
# (and the status non-zero) and does not stop the rest.
windows_exe=build/windows/src/Velmor.exe
if ! { cmake --preset windows && cmake --build --preset windows -j2 --target velmor velmor_check setup; }; then
  echo "bench: the Windows build failed; its sizes will read n/a" >&2
fi

status=0
python3 bench/size/sizes.py --build-dir build/windows --out build/bench || {
  status=$?
  echo "bench: the Windows sizes are incomplete or over their goal (status $status)" >&2
}
python3 bench/startup/bench.py --build-dir build/linux --windows-exe "$windows_exe" --out build/bench "$@" || {
  status=$?
  echo "bench: the start-up benchmark failed (status $status)" >&2
}
python3 bench/long_session/long_session.py --app build/linux/src/velmor-e2e \
  --wm-close build/linux/tests/e2e/velmor-wm-close --peer build/linux/bench/bare/velmor-bare-webkit \
  --out build/bench || {
  long_status=$?
  echo "bench: the long-session benchmark failed (status $long_status)" >&2
  status=$long_status
}
exit "$status"
