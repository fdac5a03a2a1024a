#!/usr/bin/env bash
# Builds and starts the standalone program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" Harmora_Standalone
exec "$root/build/targets/Harmora_artefacts/Release/Standalone/Harmora" "$@"
