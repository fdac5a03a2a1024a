#!/usr/bin/env bash
# Cross-builds for 64-bit Windows into build-windows: the libraries first (once), then the
# given targets (all when none).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-windows"
bash "$root/scripts/setup.sh" windows
bash "$root/scripts/windows-libraries.sh" "$build/windows-prefix"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
