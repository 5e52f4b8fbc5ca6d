#!/bin/sh
# Runs a window test program on a virtual X display of its own. Without
# xvfb-run the tests cannot run here, and are skipped (exit code 77). Listing
# the tests needs no display.
#
# -noreset: by default the server resets whenever its last client leaves, and
# a program connecting meanwhile is refused. The tests connect and leave all
# the time (xdotool, import), so a window would now and then fail to open.
case " $* " in
*" --gtest_list_tests "*) exec "$@" ;;
esac
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run is not installed: the window tests are skipped"
    exit 77
fi
# Tests run side by side (ctest -j): the search for a free display number
# starts from the process id, so that two of them do not pick the same number
# at the same moment.
exec xvfb-run --auto-servernum --server-num=$((1000 + $$ % 30000)) \
    --server-args="-screen 0 1280x1024x24 -nolisten tcp -noreset" "$@"
