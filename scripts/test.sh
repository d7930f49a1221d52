#!/usr/bin/env bash
# Sets up the machine, builds the normal and the sanitizer build and runs every test in both:
# each test case on its own through ctest, then each test binary once whole, so that tests
# which disturb each other inside one process (shared singletons, process-wide state) fail
# here as well.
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
  echo "== test binaries whole, $preset"
  bash scripts/run-test-binaries.sh "build/$preset" || status=1
done
exit $status
