# Sourced by the build scripts: compiler cache and parallelism shared by every build.
VELTRA_SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$VELTRA_SRC/scripts/clock.sh"
export CCACHE_BASEDIR="$VELTRA_SRC"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
JOBS="${JOBS:-$(nproc)}"
export CMAKE_BUILD_PARALLEL_LEVEL="$JOBS"
export CTEST_PARALLEL_LEVEL="$JOBS"
# Tests mostly wait for the programs and sockets they start, so on a small machine more of
# them run at once than there are cores. Measured on two cores: every case on its own took
# 279 s six at a time against 434 s two at a time, the sanitizer binaries whole 368 s four
# at a time against 521 s two at a time.
TEST_JOBS="${TEST_JOBS:-$((JOBS < 6 ? 6 : JOBS))}"
WHOLE_JOBS="${WHOLE_JOBS:-$((JOBS < 4 ? 4 : JOBS))}"
