#!/bin/sh
# Runs the window tests on a virtual X display. Without xvfb-run the tests
# cannot run here, and are skipped (exit code 77).
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run is not installed: the window tests are skipped"
    exit 77
fi
exec xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24 -nolisten tcp" "$@"
