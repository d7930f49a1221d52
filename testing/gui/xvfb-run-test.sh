#!/bin/sh
# Runs one Qt test program on an X display of its own; the programs of end-to-end GUI
# tests call it themselves. xvfb-run starts a fresh Xvfb server on a free display number
# for every run (so test programs may run in parallel) and stops it after. Listing the
# test cases (ctest's discovery) needs no display and runs offscreen.
#
# The screen is the one every picture of the project's tests is made on (1280x1024x24)
# unless VELTRA_XVFB_SCREEN names another ("1280x800x24"). VELTRA_XVFB_WINDOW_MANAGER
# ("openbox") runs that window manager on the display first, as a desktop would: windows
# then get frames and title bars, and the screen's available area is the manager's.
set -eu
for arg in "$@"; do
    case "$arg" in
    --gtest_list_tests) QT_QPA_PLATFORM=offscreen exec "$@" ;;
    esac
done
screen="${VELTRA_XVFB_SCREEN:-1280x1024x24}"
manager="${VELTRA_XVFB_WINDOW_MANAGER:-}"
# xvfb-run takes the first display number from its start on that has no lock file; test
# programs started at the same moment from the same start took the same number, and one
# of them then reached the other's server ("Authorization required") or none at all.
# Each starts its search at a number of its own, from its process id.
first=$((100 + $$ % 5000))
if [ -z "$manager" ]; then
    exec xvfb-run --server-num="$first" --auto-servernum --server-args="-screen 0 $screen -extension GLX" \
        env QT_QPA_PLATFORM=xcb "$@"
fi
# The window manager says it manages the display through a pipe (its start-up command);
# the test starts only then. It ends with the display.
exec xvfb-run --server-num="$first" --auto-servernum --server-args="-screen 0 $screen -extension GLX" sh -c '
    manager="$1"
    shift
    ready="$(mktemp -d)/ready"
    mkfifo "$ready"
    "$manager" --startup "sh -c \"echo > $ready\"" >/dev/null 2>&1 &
    if ! timeout 30 sh -c "read line < \"$ready\""; then
        echo "the window manager $manager did not start" >&2
        exit 1
    fi
    rm -rf "$(dirname "$ready")"
    exec env QT_QPA_PLATFORM=xcb "$@"
' sh "$manager" "$@"
