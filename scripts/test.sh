#!/usr/bin/env bash
# Builds everything and runs the whole test suite on a virtual display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh"
cd "$root/build"
xvfb-run -a ctest --output-on-failure --timeout 600 -j "$(nproc)"
