#!/usr/bin/env bash
# Sets up the machine, builds the normal and the sanitizer build and runs every test: each
# test case on its own through ctest in the normal build, then each test binary once whole
# (all its cases in one process) in the sanitizer build, so that tests which disturb each
# other inside one process (shared singletons, process-wide state) fail as well, leaks
# included. Ends with a summary of what failed, so that the last lines of a long log name
# the failures.
#
# The phases run one after the other. Both builds are bound by processor time (about 65
# processor-minutes between them), and on a small machine so are the tests: on two cores,
# the sanitizer build run beside the single cases at the lowest priority stretched them to
# 17 minutes and still needed 19 minutes of its own after them.
set -euo pipefail
source "$(dirname "$0")/env.sh"
cd "$VELTRA_SRC"
bash scripts/setup.sh
status=0
summary="$(mktemp)"
whole="$(mktemp)"
asanlog="$(mktemp)"
trap 'rm -f "$summary" "$whole" "$asanlog"' EXIT
started=$(monotonic_seconds)
phase() { echo "== $1 ($(date -u +%H:%M:%S), $(($(monotonic_seconds) - started)) s since the start)"; }

phase "build default"
bash scripts/build.sh default
phase "test default, each case on its own"
failed="build/default/Testing/Temporary/LastTestsFailed.log"
rm -f "$failed"
if ! ctest --preset default -j "$TEST_JOBS" --timeout 300; then
  status=1
  echo "ctest, default: failed cases" >>"$summary"
  if [ -f "$failed" ]; then
    sed 's/^/  /' "$failed" >>"$summary"
    # Each failed case once more with its output, for the message (a pass here marks a
    # case that fails only now and then; the failure above still counts).
    echo "ctest, default: the failed cases run again with their output" >>"$summary"
    ctest --preset default --rerun-failed --output-on-failure --timeout 300 2>&1 \
      | grep -vE '^ *Start |^Test project|^$' | tail -n 60 >>"$summary" || true
  fi
fi

# The sanitizer build makes the test binaries and the programs and plug-ins they start,
# nothing more.
phase "build asan"
asan_built=0
bash scripts/build.sh asan test_programs >"$asanlog" 2>&1 && asan_built=1
grep -E 'warning:|error:|FAILED' "$asanlog" | head -n 100 || true
if [ "$asan_built" -ne 1 ]; then
  status=1
  echo "build, asan: failed" >>"$summary"
  tail -n 60 "$asanlog" | tee -a "$summary"
else
  tail -n 1 "$asanlog"
fi
phase "test asan, each binary whole"
if [ "$asan_built" -ne 1 ]; then
  echo "skipped: the sanitizer build failed"
elif ! bash scripts/run-test-binaries.sh build/asan | tee "$whole"; then
  status=1
  echo "whole binaries, asan:" >>"$summary"
  grep -E -A12 '^FAILED whole:' "$whole" | grep -vE '^\.\.\. last lines:' | head -n 60 >>"$summary" || true
fi
phase "end"
if [ "$status" -ne 0 ]; then
  echo "== summary: what failed"
  cat "$summary"
fi
exit $status
