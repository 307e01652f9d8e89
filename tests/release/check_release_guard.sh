#!/bin/bash
# The release's refusals, case by case: a tree that could not run its tests,
# sources with changes no commit holds (named in the message), a tree
# configured at another commit, and sources outside git without an explicit
# SOURCE_DATE_EPOCH; and the releases it lets through.
#
#   check_release_guard.sh <release_guard.cmake> <scratch folder>
set -u
guard=$1 scratch=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$scratch"
mkdir -p "$scratch/repo" "$scratch/plain"
git() { command git -C "$scratch/repo" -c user.name=test -c user.email=test@invalid "$@"; }
git init -q
echo 'project(x)' >"$scratch/repo/CMakeLists.txt"
echo 'project(x)' >"$scratch/plain/CMakeLists.txt"
git add CMakeLists.txt
GIT_COMMITTER_DATE='@1797000000 +0000' git commit -q -m sources
commit_time=1797000000

# <case> <tested> <sources> <epoch> <epoch from> <expected: "released" or a part of the message>
check() {
    local name=$1 tested=$2 sources=$3 epoch=$4 from=$5 expected=$6 output
    output=$(cmake -DHALVENOR_GUARD_TESTED="$tested" -DHALVENOR_GUARD_SOURCE_DIR="$sources" \
        -DHALVENOR_GUARD_EPOCH="$epoch" -DHALVENOR_GUARD_EPOCH_FROM="$from" \
        -DHALVENOR_GUARD_GIT="$(command -v git)" -P "$guard" 2>&1)
    local status=$?
    if [ "$expected" = released ]; then
        [ "$status" -eq 0 ] || fail "$name: refused: $output"
    else
        [ "$status" -ne 0 ] || fail "$name: released"
        # The message is wrapped; compare it with its blanks folded.
        [[ "$(tr -s ' \n' '  ' <<<"$output")" == *"$expected"* ]] || fail "$name: the message does not say '$expected': $output"
    fi
}

check "tested, committed" ON "$scratch/repo" $commit_time "the commit" released
check "not tested" OFF "$scratch/repo" $commit_time "the commit" "could not run its in-process and end-to-end tests"
check "configured at another commit" ON "$scratch/repo" 1 "the commit" "configured at another commit"
check "outside git, epoch given" ON "$scratch/plain" 1767225600 "the environment" released
check "outside git, no epoch" ON "$scratch/plain" 1767225600 "the fixed date" "not a git work tree, and no SOURCE_DATE_EPOCH"

echo '# changed' >>"$scratch/repo/CMakeLists.txt"
echo 'new' >"$scratch/repo/notes.txt"
check "changed and new files" ON "$scratch/repo" $commit_time "the commit" "M CMakeLists.txt ?? notes.txt"
check "changed, epoch given" ON "$scratch/repo" 1 "the environment" "changes that no commit holds"

rm -rf "$scratch"
[ "$failures" -eq 0 ] && echo "release guard: every case as expected"
exit $((failures > 0))
