#!/usr/bin/env bash
# run-test-binaries.sh <build folder>: runs every GoogleTest binary of the build once as a
# whole (all its cases in one process), WHOLE_JOBS at a time, with the environment ctest gives
# them. Prints the output of each binary that fails; exit status 1 when one failed.
set -uo pipefail
source "$(dirname "$0")/env.sh"
build="$(cd "$1" && pwd)"
# The sanitizer preset's settings (CMakePresets.json), for the asan build. The runtime's
# __tls_get_addr interceptor (GCC 12) can mistake a dynamic TLS block of a dlopen'ed engine
# library for an old glibc header and crash the leak checker's tracer at exit, after every
# case passed: intercept_tls_get_addr=0 keeps it out.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:intercept_tls_get_addr=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
export VELTRA_BUILD_DIR="$build"
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

mapfile -t binaries < <(find "$build" -type f -name '*_tests' -perm -u+x -not -path '*/CMakeFiles/*' | sort)
# The binaries that take longest start first (slowest first; measured whole in the sanitizer
# build), so that none of them is left running alone at the end while the cores idle: in
# name order the two slowest came among the last.
slowest=(vlavclientd_app_tests vlavserver_app_tests vlavclientd_core_tests vlesclientd_endtoend_tests
  vlb2bclientd_app_tests vlupdater_core_tests vlavclientd_sigupdate_tests vlclientui_notifier_e2e_tests
  qorupdate_tests vlavclientqt_pages_e2e_tests b2bconnect_tests)
ordered=()
for name in "${slowest[@]}"; do
  for binary in "${binaries[@]}"; do [ "$(basename "$binary")" = "$name" ] && ordered+=("$binary"); done
done
for binary in "${binaries[@]}"; do
  [[ " ${slowest[*]} " == *" $(basename "$binary") "* ]] || ordered+=("$binary")
done
binaries=("${ordered[@]}")
run_one() {
  local binary="$1" log="$2/$(basename "$1").log"
  local status=0
  (cd "$(dirname "$binary")" && timeout 900 "$binary" --gtest_brief=1) >"$log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    echo "passed whole: $(basename "$binary")"
  else
    echo "FAILED whole: $(basename "$binary") (exit $status)"
    # The failed cases with their messages first: a long log's tail may hold neither.
    grep -E -A8 ': Failure$|^\[  FAILED  \]|ERROR: (Address|Leak)Sanitizer' "$log" | head -n 80
    echo "... last lines:"
    tail -n 60 "$log"
    return 1
  fi
}
export -f run_one
printf '%s\n' "${binaries[@]}" | xargs -P "$WHOLE_JOBS" -I{} bash -c 'run_one "$1" "$2"' _ {} "$logs"
