#!/bin/bash
# A fresh Wine prefix for the set-up tests, made anew for each run as a new
# user's profile would be: its server started for the run, its Task
# Scheduler service started (Windows always runs it; Wine starts it when
# asked), and the emulated card registered.
#
#   prepare_prefix.sh <folder of the prefix's scripts> <build tree>
set -u
dir=$1 build=$2
"$dir/wine-stop" >/dev/null 2>&1
rm -rf "$dir/wineprefix"
"$dir/wine-prefix" || exit 1
"$dir/wine-start" || exit 1
if ! "$dir/wine-run" net start schedule >"$dir/schedule.log" 2>&1; then
    echo "Wine's Task Scheduler service does not start in the fresh prefix: Wine failed, not set-up"
    cat "$dir/schedule.log"
    exit 1
fi
if ! (cd "$build" && "$dir/wine-run" regsvr32 /s halvenor-emu.dll); then
    echo "regsvr32 halvenor-emu.dll failed in the fresh prefix"
    exit 1
fi
echo "fresh prefix $dir/wineprefix: Task Scheduler running, emulated card registered"
