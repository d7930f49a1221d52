#!/usr/bin/env bash
# Configures and builds one preset (default: "default").
set -euo pipefail
source "$(dirname "$0")/env.sh"
preset="${1:-default}"
cd "$VELTRA_SRC"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$JOBS"
