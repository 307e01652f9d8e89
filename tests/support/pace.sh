# How long the end-to-end tests wait, on this machine, for what they wait
# for. A wait is written in seconds as on the machine the tests were written
# on, and lasts that many times the pace: the larger of the tree's own
# factor (wine-factor: 3 in the emulated PC, whose software emulation runs
# Wine several times slower; 1 here) and the factor measured when the
# prefix was made (measure_pace), which grows on a machine that is slow or
# busy. A check of a time that the program itself keeps (a pause, a limit)
# stays as exact as the program; only what the machine adds is scaled.
#
# The sourcing script sets dir (the folder of the prefix's scripts).

# A Wine program's start, cmd /c exit, took about this long on an idle
# 2-core machine that runs 32-bit code, where the tests were written.
pace_reference_milliseconds=400

pace_floor=$(cat "$dir/wine-factor" 2>/dev/null)
[ "${pace_floor:-0}" -ge 1 ] 2>/dev/null || pace_floor=1
pace=$(cat "$dir/pace" 2>/dev/null)
[ "${pace:-0}" -ge "$pace_floor" ] 2>/dev/null || pace=$pace_floor

scaled() { echo $(($1 * pace)); }

# Runs <command> every tenth of a second until it succeeds; false when it has
# not succeeded within <seconds> times the pace.
wait_until() { # <seconds> <command...>
    local deadline=$((SECONDS + $1 * pace + 1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# Times three starts of a Wine program in the prefix whose wine-run is
# <wine-run>, sets the pace from them and keeps it in $dir/pace for the
# tests that use the prefix; says what it found.
measure_pace() { # <wine-run>
    local began total=0 measured
    for _ in 1 2 3; do
        began=$(date +%s%N)
        wine_started "$1" cmd /c exit </dev/null >/dev/null 2>&1
        total=$((total + ($(date +%s%N) - began) / 1000000))
    done
    measured=$(((total + 3 * pace_reference_milliseconds - 1) / (3 * pace_reference_milliseconds)))
    pace=$((measured > pace_floor ? measured : pace_floor))
    echo "$pace" >"$dir/pace"
    echo "pace $pace: a Wine program's start took $((total / 3)) ms here, $pace_reference_milliseconds ms where" \
        "the tests were written, and this tree's factor is $pace_floor; the tests wait $pace times as long"
}
