# Runs a Windows program with a tree's wine-run and tells Wine's failures to
# start it from the program's own, for the helpers the tests run (regsvr32,
# reg, the programs under test started by name). Wine that cannot start a
# process says so on stderr in its loader's words, "wine: " and the reason
# (such as "failed to map the shared user data: c0000018"), and ends with a
# failing status, before any of the program's code runs. Such a start is
# made once more, and says so on stderr; a second one ends with a line that
# names Wine. A program that started keeps its status and output.
#
#   wine_started <wine-run> <program> [<argument>...]

# True when <stderr file> holds Wine's own words of a failed start: a loader
# line, not a program's crash (Unhandled ...), an unimplemented call, or the
# note that a prefix was made or updated.
wine_start_failed() { # <stderr file>
    grep '^wine: ' "$1" | grep -qvE '^wine: (Unhandled|Call from|created the configuration|configuration in)'
}

wine_started() { # <wine-run> <program> [<argument>...]
    local errors status attempt
    errors=$(mktemp) || return 1
    for attempt in 1 2; do
        "$@" 2>"$errors"
        status=$?
        cat "$errors" >&2
        if [ "$status" = 0 ] || ! wine_start_failed "$errors"; then
            rm -f "$errors"
            return "$status"
        fi
        [ "$attempt" = 2 ] || echo "retried: Wine did not start $2 (status $status)" >&2
    done
    rm -f "$errors"
    echo "Wine did not start $2, twice: Wine failed, not $2" >&2
    return "$status"
}
