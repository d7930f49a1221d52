#!/usr/bin/env bash
# Sets up the machine, builds the normal and the sanitizer build and runs every test in both:
# each test case on its own through ctest, then each test binary once whole, so that tests
# which disturb each other inside one process (shared singletons, process-wide state) fail
# here as well. Ends with a summary of what failed, so that the last lines of a long log
# name the failures.
set -euo pipefail
source "$(dirname "$0")/env.sh"
cd "$VELTRA_SRC"
bash scripts/setup.sh
status=0
summary="$(mktemp)"
whole="$(mktemp)"
trap 'rm -f "$summary" "$whole"' EXIT
for preset in default asan; do
  echo "== build $preset"
  bash scripts/build.sh "$preset"
  echo "== test $preset"
  if ! ctest --preset "$preset" -j "$JOBS" --timeout 300; then
    status=1
    failed="build/$preset/Testing/Temporary/LastTestsFailed.log"
    echo "ctest, $preset: failed cases" >>"$summary"
    if [ -f "$failed" ]; then
      sed 's/^/  /' "$failed" >>"$summary"
      # Each failed case once more with its output, for the message (a pass here marks a
      # case that fails only now and then; the failure above still counts).
      echo "ctest, $preset: the failed cases run again with their output" >>"$summary"
      ctest --preset "$preset" --rerun-failed --output-on-failure --timeout 300 2>&1 \
        | grep -vE '^ *Start |^Test project|^$' | tail -n 60 >>"$summary" || true
    fi
  fi
  echo "== test binaries whole, $preset"
  if ! bash scripts/run-test-binaries.sh "build/$preset" | tee "$whole"; then
    status=1
    echo "whole binaries, $preset:" >>"$summary"
    grep -E -A12 '^FAILED whole:' "$whole" | grep -vE '^\.\.\. last lines:' | head -n 60 >>"$summary" || true
  fi
done
if [ "$status" -ne 0 ]; then
  echo "== summary: what failed"
  cat "$summary"
fi
exit $status
