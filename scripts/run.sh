#!/usr/bin/env bash
# Builds the Linux release build and runs it against the real home site.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset linux -B build/release -DVELMOR_BUILD_TESTS=OFF
cmake --build build/release --target velmor -j "$(nproc)"
exec build/release/src/velmor
