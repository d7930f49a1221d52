# Sourced by the build scripts: compiler cache and parallelism shared by every build.
VELTRA_SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$VELTRA_SRC/scripts/clock.sh"
export CCACHE_BASEDIR="$VELTRA_SRC"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
JOBS="${JOBS:-$(nproc)}"
export CMAKE_BUILD_PARALLEL_LEVEL="$JOBS"
export CTEST_PARALLEL_LEVEL="$JOBS"
