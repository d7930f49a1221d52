#!/usr/bin/env bash
# build.sh [PRESET [TARGET...]]: configures and builds one preset (default: "default"),
# the whole tree or only the targets named.
set -euo pipefail
source "$(dirname "$0")/env.sh"
preset="${1:-default}"
shift || true
cd "$VELTRA_SRC"
cmake --preset "$preset" >/dev/null
if [ $# -gt 0 ]; then
  cmake --build --preset "$preset" -j "$JOBS" --target "$@"
else
  cmake --build --preset "$preset" -j "$JOBS"
fi
