#!/bin/sh
# Runs one Qt test program on an X display of its own; the programs of end-to-end GUI
# tests call it themselves. xvfb-run starts a fresh Xvfb server on a free display number
# for every run (so test programs may run in parallel) with the screen every picture of
# the project's tests is made on, and stops it after. Listing the test cases (ctest's
# discovery) needs no display and runs offscreen.
set -eu
for arg in "$@"; do
    case "$arg" in
    --gtest_list_tests) QT_QPA_PLATFORM=offscreen exec "$@" ;;
    esac
done
exec xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24 -extension GLX" env QT_QPA_PLATFORM=xcb "$@"
