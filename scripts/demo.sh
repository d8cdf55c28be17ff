#!/usr/bin/env bash
# Builds Velmor for a local demo home site (velmor.test), serves the bundled
# demo site and runs it. Needs root for the private network namespace.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset linux
cmake --build --preset linux --target velmor-e2e -j "$(nproc)"
exec python3 demo/demo.py --app build/linux/src/velmor-e2e --out build/demo "$@"
