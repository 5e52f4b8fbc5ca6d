#!/bin/sh
# Runs the window tests on a virtual X display. Without xvfb-run the tests
# cannot run here, and are skipped (exit code 77).
#
# -noreset: by default the server resets whenever its last client leaves, and
# a program connecting meanwhile is refused. The tests connect and leave all
# the time (xdotool, import), so a window would now and then fail to open.
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run is not installed: the window tests are skipped"
    exit 77
fi
exec xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24 -nolisten tcp -noreset" "$@"
