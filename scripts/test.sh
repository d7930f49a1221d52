#!/usr/bin/env bash
# Sets up the machine, builds the normal and the sanitizer build and runs every test: each
# test case on its own through ctest in the normal build, then each test binary once whole
# (all its cases in one process) in the sanitizer build, so that tests which disturb each
# other inside one process (shared singletons, process-wide state) fail as well, leaks
# included. Ends with a summary of what failed, so that the last lines of a long log name
# the failures.
set -euo pipefail
source "$(dirname "$0")/env.sh"
cd "$VELTRA_SRC"
bash scripts/setup.sh
status=0
summary="$(mktemp)"
whole="$(mktemp)"
asanlog="$(mktemp)"
asan_pid=""
cleanup() {
  [ -z "$asan_pid" ] || kill -TERM -- "-$asan_pid" 2>/dev/null || true
  rm -f "$summary" "$whole" "$asanlog"
}
trap cleanup EXIT
started=$(monotonic_seconds)
phase() { echo "== $1 ($(date -u +%H:%M:%S), $(($(monotonic_seconds) - started)) s since the start)"; }

phase "build default"
bash scripts/build.sh default
# The sanitizer build (of the test binaries and the programs they start, nothing more)
# starts beside the normal build's tests at the lowest priority: it takes the processor
# time the tests leave while they wait for their programs and sockets, and the whole
# machine once they are done.
nice -n 19 setsid bash scripts/build.sh asan test_programs >"$asanlog" 2>&1 &
asan_pid=$!
phase "test default, each case on its own (the sanitizer build runs beside it)"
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

phase "build asan (the rest)"
asan_built=0
wait "$asan_pid" && asan_built=1
asan_pid=""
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
