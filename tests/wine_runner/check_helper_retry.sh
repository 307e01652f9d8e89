#!/bin/bash
# A helper that Wine could not start is started once more, and a second such
# failure names Wine; a helper that started and failed keeps its status and
# is never repeated.
#
#   check_helper_retry.sh <wine-run>
set -u
wine_run=$1
. "$(dirname "$0")/../support/wine_start.sh"
failures=0
fail() { echo "FAIL: $*"; echo "stderr was:"; cat "$work/stderr"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A stand-in for wine-run whose Wine fails to start the program the first
# <n> times, as Wine's loader words it, then runs it with the real one.
cat >"$work/flaky-wine-run" <<STUB
#!/bin/bash
count=\$(cat "$work/starts" 2>/dev/null || echo 0)
echo \$((count + 1)) >"$work/starts"
if [ "\$count" -lt "\$(cat "$work/failing")" ]; then
    echo "wine: failed to map the shared user data: c0000018" >&2
    exit 1
fi
exec "$wine_run" "\$@"
STUB
chmod +x "$work/flaky-wine-run"

run() { # <failing starts> <wine-run> <program> [<argument>...]
    echo "$1" >"$work/failing"
    rm -f "$work/starts"
    shift
    output=$(wine_started "$@" 2>"$work/stderr")
    status=$?
    output=${output%$'\r'}
    starts=$(cat "$work/starts" 2>/dev/null || echo 0)
}

run 1 "$work/flaky-wine-run" cmd /c echo started
[ "$status" = 0 ] && [ "$output" = started ] || fail "a helper started on the second try: status $status, output '$output'"
[ "$(grep -c '^retried: Wine did not start cmd' "$work/stderr")" = 1 ] || fail "the failed start was not retried once, saying so"

run 2 "$work/flaky-wine-run" cmd /c echo started
[ "$status" != 0 ] && [ "$starts" = 2 ] || fail "two failed starts: status $status after $starts starts"
grep -q '^Wine did not start cmd, twice: Wine failed, not cmd$' "$work/stderr" || fail "two failed starts did not name Wine"

# reg, started, finds no such key: its own failure, kept and not repeated.
run 0 "$work/flaky-wine-run" reg query 'HKCU\Software\halvenor-fix no such key'
[ "$status" != 0 ] && [ "$starts" = 1 ] || fail "a helper's own failure: status $status after $starts starts"
! grep -q '^retried' "$work/stderr" || fail "a helper that started and failed was retried"

[ "$failures" = 0 ] && echo "PASS: a helper's failed start is retried once, and its own failure never"
exit $((failures > 0))
