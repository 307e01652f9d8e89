#!/bin/bash
# Stops what prepare_prefix.sh started for a lane's prefix: its Wine
# server, then its X display.
#
#   stop_prefix.sh <folder of the prefix's scripts>
dir=$1
[ -x "$dir/wine-stop" ] && "$dir/wine-stop" >/dev/null 2>&1
# The display's process id is killed only while it names an Xvfb: a folder
# shared with the emulated PC holds the guest's ids, which here may be any
# other process.
if [ -s "$dir/xvfb.pid" ]; then
    pid=$(cat "$dir/xvfb.pid")
    if [[ $pid =~ ^[0-9]+$ ]] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ]; then
        kill "$pid" 2>/dev/null
    fi
    rm -f "$dir/xvfb.pid" "$dir/display"
fi
exit 0
