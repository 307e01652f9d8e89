#!/bin/bash
# The test runner repeats a run only when Wine ended it before the test's own
# code started, and says so; a test that started keeps its result.
#
#   check_retry_rule.sh <wine-test> <unit_tests.exe>
set -u
runner=$1 tests=$2
failures=0
fail() { echo "FAIL: $*"; echo "output was:"; echo "$output"; failures=$((failures + 1)); }

# Wine cannot start a program that is not there: it ends before any test code.
output=$("$runner" "$(dirname "$tests")/no-such-program.exe" 2>&1)
status=$?
[ "$status" -ne 0 ] || fail "a program Wine could not start passed"
[ "$(grep -c '^retried: the Wine process ended' <<<"$output")" = 1 ] || fail "the start failure was not retried exactly once"
grep -q 'before the test started, twice: Wine failed, not the test' <<<"$output" ||
    fail "the second start failure was not reported as Wine's"

# An invalid shard makes the test program itself fail after it started.
output=$(GTEST_TOTAL_SHARDS=1 GTEST_SHARD_INDEX=1 "$runner" "$tests" --gtest_filter='TraceFailureText.*' 2>&1)
status=$?
[ "$status" -ne 0 ] || fail "a test program that failed in its own code passed"
grep -q 'GTEST_SHARD_INDEX' <<<"$output" || fail "the test program did not report its own failure"
! grep -q '^retried' <<<"$output" || fail "a test program that started was retried"

# A passing test passes once.
output=$("$runner" "$tests" --gtest_filter='TraceFailureText.*' 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "a passing test failed with status $status"
! grep -q '^retried' <<<"$output" || fail "a passing test was retried"

[ "$failures" -eq 0 ] && echo "PASS: the runner retries only start failures"
exit $((failures > 0))
