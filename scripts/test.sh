#!/usr/bin/env bash
# Builds every target and runs every test: the README's test command.
#   1. installs the Debian and npm packages the build and tests need;
#   2. the Windows cross build, its tests under Wine;
#   3. the Linux build: unit, page-script, resource and end-to-end tests;
#   4. the AddressSanitizer/UBSan build: the unit and fuzz tests again.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
bash scripts/install-deps.sh
(cd tests/scripts && npm ci --no-audit --no-fund --loglevel=error)

run_preset() {
  local preset=$1
  echo "=== ${preset}: configure and build"
  cmake --preset "${preset}"
  cmake --build --preset "${preset}" -j "${jobs}"
  echo "=== ${preset}: test"
  ctest --preset "${preset}" -j "${jobs}"
}

run_preset windows
VELMOR_REQUIRE_WINDOWS_EXE=1 run_preset linux
run_preset asan
echo "=== all tests passed"
