#!/usr/bin/env bash
# Sets up the machine, builds the normal and the sanitizer build and runs every test in both.
set -euo pipefail
source "$(dirname "$0")/env.sh"
cd "$VELTRA_SRC"
bash scripts/setup.sh
status=0
for preset in default asan; do
  echo "== build $preset"
  bash scripts/build.sh "$preset"
  echo "== test $preset"
  ctest --preset "$preset" -j "$JOBS" --timeout 300 || status=1
done
exit $status
