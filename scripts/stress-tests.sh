#!/usr/bin/env bash
# stress-tests.sh [ROUNDS] [BINARY...]: runs test binaries whole (all of them, or those
# named, e.g. vlavclientd_sigupdate_tests) ROUNDS times (default 1) in the normal and the
# sanitizer build while the machine is kept busy, all on two cores, the way a small CI
# machine with other work runs them. Ends with a table: per preset and binary how often
# it ran and failed, with the first failure message. A tool for hunting flaky tests, not
# part of CI; exit status 1 when a run failed.
#
# Settings (environment):
#   PRESETS="default asan"  the build folders build/<preset> to run
#   CPUS=0,1                the cores the tests and the load are pinned to (taskset)
#   STRESS_JOBS=4           binaries run side by side (as the CI runs them whole on two
#                           cores, see WHOLE_JOBS in env.sh)
#   LOAD=stress-ng          stress-ng --cpu <cores> --io 2 (Debian package stress-ng);
#                           "suite": a second copy of the same binaries running in a loop;
#                           "none": no load
#   STRESS_BUILD=1          build the binaries first (0: use the build folders as they are)
#   STRESS_TIMEOUT=900      seconds a binary may run before it counts as failed (hung)
#   STRESS_OUT=<folder>     where the logs of failed runs are kept (default: a new
#                           folder below build/stress/)
set -uo pipefail
source "$(dirname "$0")/env.sh"
cd "$VELTRA_SRC"

rounds=1
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  rounds="$1"
  shift
fi
names=("$@")
read -r -a presets <<<"${PRESETS:-default asan}"
cpus="${CPUS:-0,1}"
jobs="${STRESS_JOBS:-4}"
load="${LOAD:-stress-ng}"
limit="${STRESS_TIMEOUT:-900}"
out="${STRESS_OUT:-$VELTRA_SRC/build/stress/$(date +%Y%m%d-%H%M%S)}"
mkdir -p "$out"
cores=$(taskset -c "$cpus" nproc)

# The sanitizer preset's settings (see run-test-binaries.sh).
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
sanitizer_options="${ASAN_OPTIONS:-detect_leaks=1:intercept_tls_get_addr=0}"

if [ "${STRESS_BUILD:-1}" = 1 ]; then
  for preset in "${presets[@]}"; do
    echo "== building $preset"
    if [ ${#names[@]} -gt 0 ] && [ -f "build/$preset/build.ninja" ]; then
      cmake --build "build/$preset" -j "$JOBS" --target "${names[@]}" >"$out/build-$preset.log" 2>&1
    else
      bash scripts/build.sh "$preset" >"$out/build-$preset.log" 2>&1
    fi || { echo "build of $preset failed: $out/build-$preset.log" >&2; exit 2; }
  done
fi

# The runs: one line "<preset> <binary path>" each.
runs="$out/runs.txt"
: >"$runs"
for preset in "${presets[@]}"; do
  [ -d "build/$preset" ] || { echo "no build folder build/$preset" >&2; exit 2; }
  while IFS= read -r binary; do
    if [ ${#names[@]} -gt 0 ]; then
      wanted=0
      for n in "${names[@]}"; do [ "$(basename "$binary")" = "$n" ] && wanted=1; done
      [ $wanted = 1 ] || continue
    fi
    echo "$preset $binary" >>"$runs"
  done < <(find "$VELTRA_SRC/build/$preset" -type f -name '*_tests' -perm -u+x -not -path '*/CMakeFiles/*' | sort)
done
[ -s "$runs" ] || { echo "no test binary found${names[*]:+ named ${names[*]}}" >&2; exit 2; }

# run_one <preset> <binary> <round> <out>: one whole run; writes "<preset> <name> <status>"
# to <out>/results.txt and keeps the log of a failed run.
run_one() {
  local preset="$1" binary="$2" round="$3" out="$4" name status=0
  name="$(basename "$binary")"
  local log="$out/$preset/$name.$round.log"
  mkdir -p "$out/$preset"
  local options=""
  [ "$preset" = asan ] && options="$SANITIZER_OPTIONS"
  (cd "$(dirname "$binary")" &&
    ASAN_OPTIONS="$options" VELTRA_BUILD_DIR="$VELTRA_SRC/build/$preset" \
      timeout -k 10 "$STRESS_TIMEOUT" "$binary" --gtest_brief=1) >"$log" 2>&1 || status=$?
  echo "$preset $name $status" >>"$out/results.txt"
  if [ "$status" -eq 0 ]; then
    rm -f "$log"
  else
    local why="exit $status"
    [ "$status" -eq 124 ] && why="timed out after $STRESS_TIMEOUT s"
    echo "round $round: FAILED $preset $name ($why)"
  fi
}
export -f run_one
export VELTRA_SRC SANITIZER_OPTIONS="$sanitizer_options" STRESS_TIMEOUT="$limit"

# The load, on the same cores; ended by its process group at exit.
load_pid=""
stop_load() {
  if [ -n "$load_pid" ]; then
    kill -TERM -- "-$load_pid" 2>/dev/null
    wait "$load_pid" 2>/dev/null
    load_pid=""
  fi
}
trap stop_load EXIT
case "$load" in
stress-ng)
  command -v stress-ng >/dev/null || { echo "stress-ng is not installed (apt-get install stress-ng), or LOAD=suite" >&2; exit 2; }
  setsid taskset -c "$cpus" stress-ng --cpu "$cores" --io 2 --quiet >/dev/null 2>&1 &
  load_pid=$!
  ;;
suite)
  # The same binaries again, round after round, their results not counted.
  setsid bash -c 'while :; do
      while read -r preset binary; do
        (cd "$(dirname "$binary")" && ASAN_OPTIONS=$([ "$preset" = asan ] && echo "$SANITIZER_OPTIONS") \
          VELTRA_BUILD_DIR="$VELTRA_SRC/build/$preset" timeout -k 10 "$STRESS_TIMEOUT" taskset -c '"$cpus"' "$binary" \
          >/dev/null 2>&1)
      done <"$1"
    done' _ "$runs" >/dev/null 2>&1 &
  load_pid=$!
  ;;
none) ;;
*) echo "unknown LOAD=$load" >&2; exit 2 ;;
esac

echo "== $(wc -l <"$runs") binaries x $rounds rounds on cores $cpus, $jobs at a time, load: $load; logs of failures: $out"
start=$(monotonic_seconds)
: >"$out/results.txt"
for round in $(seq 1 "$rounds"); do
  while read -r preset binary; do printf '%s\0%s\0%s\0%s\0' "$preset" "$binary" "$round" "$out"; done <"$runs" |
    taskset -c "$cpus" xargs -0 -n 4 -P "$jobs" bash -c 'run_one "$@"' _
  echo "== round $round done ($(($(monotonic_seconds) - start)) s)"
done
stop_load

# The first failure message of a log: the first failed assertion (file:line and the two
# lines after it), else the first sanitizer report, else the last line.
first_failure() {
  local log="$1" message
  message=$(grep -m1 -A2 -E ': Failure$' "$log" | tr '\n' ' ')
  [ -n "$message" ] || message=$(grep -m1 -E 'ERROR: (Address|Leak|Thread)Sanitizer|runtime error:' "$log")
  [ -n "$message" ] || message=$(grep -m1 -E '^\[  FAILED  \]' "$log")
  [ -n "$message" ] || message="(no failure line) $(tail -n1 "$log")"
  local failed
  failed=$(grep -m1 -oE '^\[  FAILED  \] [A-Za-z0-9_/.]+' "$log" | sed 's/^\[  FAILED  \] //')
  echo "${failed:+$failed: }$message" | tr -s ' ' | cut -c1-300
}

echo
printf '%-8s %-44s %5s %6s  %s\n' preset binary runs failed "first failure"
failures=0
while read -r preset binary; do
  name="$(basename "$binary")"
  total=$(grep -c "^$preset $name " "$out/results.txt")
  failed=$(grep "^$preset $name " "$out/results.txt" | grep -vc ' 0$')
  first=""
  if [ "$failed" -gt 0 ]; then
    failures=$((failures + failed))
    log=""
    for round in $(seq 1 "$rounds"); do
      [ -f "$out/$preset/$name.$round.log" ] && { log="$out/$preset/$name.$round.log"; break; }
    done
    [ -n "$log" ] && first="$(first_failure "$log") [$(basename "$log")]"
  fi
  printf '%-8s %-44s %5d %6d  %s\n' "$preset" "$name" "$total" "$failed" "$first"
done <"$runs"
echo "== $failures failed runs of $(wc -l <"$out/results.txt") in $(($(monotonic_seconds) - start)) s; logs: $out"
[ "$failures" -eq 0 ]
