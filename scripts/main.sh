#!/usr/bin/env bash
# The main job: sets up the machine, builds the programs and runs them.
set -euo pipefail
source "$(dirname "$0")/env.sh"
cd "$VELTRA_SRC"
bash scripts/setup.sh
bash scripts/build.sh default
ctest --preset default -j "$JOBS"
