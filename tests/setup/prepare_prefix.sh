#!/bin/bash
# A fresh Wine prefix for the set-up tests, made anew for each run as a new
# user's profile would be: a virtual X display of its own (Xvfb), as a
# signed-in user has a desktop, which the notification tests need; its
# server started for the run, its Task Scheduler service started (Windows
# always runs it; Wine starts it when asked), and the emulated card
# registered. stop_prefix.sh stops the server and the display.
#
#   prepare_prefix.sh <folder of the prefix's scripts> <build tree>
set -u
dir=$1 build=$2
. "$(dirname "$0")/../support/wine_start.sh"
. "$(dirname "$0")/../support/pace.sh"
"$(dirname "$0")/stop_prefix.sh" "$dir"
rm -rf "$dir/wineprefix" "$dir/pace" "$dir/answers"
# Xvfb writes its display's number once it takes connections.
rm -f "$dir/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$dir/display" </dev/null >"$dir/xvfb.log" 2>&1 &
echo $! >"$dir/xvfb.pid"
if ! wait_until 10 test -s "$dir/display"; then
    echo "Xvfb did not start, so the prefix has no display: the test machine failed, not set-up"
    cat "$dir/xvfb.log"
    exit 1
fi
export DISPLAY=:$(tr -d '\n' <"$dir/display")
"$dir/wine-prefix" || exit 1
"$dir/wine-start" || exit 1
# Wine's service manager gives a service a fixed time to say it runs, which
# a busy or emulated machine can pass ("Service request timeout") while the
# service goes on starting: asked again, it starts, or is running already.
schedule_started() {
    wine_started "$dir/wine-run" net start schedule >>"$dir/schedule.log" 2>&1 ||
        grep -q 'already been started' "$dir/schedule.log"
}
rm -f "$dir/schedule.log"
if ! schedule_started && ! { sleep 5 && echo "retried: net start schedule" && schedule_started; } &&
    ! { sleep 5 && echo "retried: net start schedule, once more" && schedule_started; }; then
    echo "Wine's Task Scheduler service does not start in the fresh prefix: Wine failed, not set-up"
    cat "$dir/schedule.log"
    exit 1
fi
if ! (cd "$build" && wine_started "$dir/wine-run" regsvr32 /s halvenor-emu.dll); then
    echo "regsvr32 halvenor-emu.dll failed in the fresh prefix"
    exit 1
fi
measure_pace "$dir/wine-run"
echo "fresh prefix $dir/wineprefix: display $DISPLAY, Task Scheduler running, emulated card registered"
