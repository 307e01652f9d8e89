#!/bin/bash
# The release command's package step, as a user meets it: a fresh git work
# tree holding these sources in one commit, at another path, configured by
# the x86 preset and built, then packaged by the release preset. It must
# make the release, with the same SHA256SUMS as this tree's package (the
# build is reproducible), and then refuse, each time naming the reason and
# leaving no release behind: new and changed files, a tree configured at
# another commit, a tree that does not run all its tests (no Wine for 32-bit
# code, the emulated PC running only the shipped programs' part, or
# BUILD_TESTING off), and sources outside git without SOURCE_DATE_EPOCH; the
# emulated PC running all of them releases, and so does SOURCE_DATE_EPOCH
# given outside git. Every input of the refusals
# comes from the configure step itself. The test step is not repeated: this
# tree runs the tests.
#
# Where this machine cannot run 32-bit code, the configure step's check of
# the 32-bit loader is pointed at the 64-bit one, which starts here, so that
# it finds the tree able to run its tests; nothing else differs. The work
# tree stays, built, for the signing check.
#
#   check_release_workflow.sh <sources> <work tree> <this tree's package folder> <SOURCE_DATE_EPOCH> <32-bit runs: ON|OFF>
set -u
src=$1 clone=$2 tested_release=$3 epoch=$4 runs_32bit=$5
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
die() { echo "FAIL: $*"; exit 1; }

# The release-time environment of the caller does not reach this release.
unset SOURCE_DATE_EPOCH HALVENOR_SIGNATURE HALVENOR_SIGNATURE_CAFILE

log=$clone.log
rm -rf "$clone" "$log"
mkdir -p "$clone"
# The sources as they stand: the files git knows of or would add, or,
# outside a git work tree, everything but build trees and .git.
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$src" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do [ -f "$file" ] && printf '%s\0' "$file"; done |
        xargs -0 cp --parents -t "$clone")
else
    (cd "$src" && find . -mindepth 1 -maxdepth 1 ! -name 'build*' ! -name .git -exec cp -r -t "$clone" {} +)
fi || die "cannot copy the sources to $clone"
git() { command git -C "$clone" -c user.name=test -c user.email=test@invalid "$@"; }
git init -q -b main && git add -A &&
    GIT_AUTHOR_DATE="@$epoch +0000" GIT_COMMITTER_DATE="@$epoch +0000" git commit -q -m sources ||
    die "cannot commit the sources in $clone"

# <command...>: its output goes to the log, and into $output.
step() {
    echo "> $*" >>"$log"
    (cd "$clone" && "$@") >>"$log.step" 2>&1
    local status=$?
    cat "$log.step" >>"$log"
    output=$(cat "$log.step")
    rm -f "$log.step"
    return $status
}
configure() { step cmake --preset x86 "$@"; }

loader=()
if [ "$runs_32bit" != ON ]; then
    wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
    echo "This machine cannot run 32-bit code: the configure step checks the 64-bit Wine loader $wine64 in its place."
    loader=(-DWINE_TARGET_LOADER="$wine64")
fi
configure "${loader[@]}" || die "the x86 preset does not configure: $output"
step cmake --build --preset x86 --target release_programs || die "the release's programs do not build: $output"
original_loader=$(sed -n 's/^WINE_TARGET_LOADER:[A-Z]*=//p' "$clone/build/x86/CMakeCache.txt")

release=$clone/build/x86/release
# <case> <expected: "released" or a part of the message>
package() {
    local name=$1 expected=$2
    step cpack --preset release
    local status=$?
    if [ "$expected" = released ]; then
        if [ "$status" -ne 0 ]; then
            fail "$name: the release command refused: $output"
            return
        fi
        (cd "$release" && sha256sum --quiet -c SHA256SUMS) >/dev/null 2>&1 || fail "$name: sha256sum -c fails in $release"
        cmp -s "$release/SHA256SUMS" "$tested_release/SHA256SUMS" ||
            fail "$name: SHA256SUMS differs from this tree's package: $(cat "$release/SHA256SUMS")"
    else
        [ "$status" -ne 0 ] || fail "$name: released"
        # The message is wrapped; compare it with its blanks folded.
        [[ "$(tr -s ' \n' '  ' <<<"$output")" == *"$expected"* ]] ||
            fail "$name: the refusal does not say '$expected': $output"
        [ ! -e "$release" ] || fail "$name: a refused release left $release"
        # Each refusal starts from an earlier release.
        mkdir -p "$release" && touch "$release/SHA256SUMS"
    fi
}

package "tested, committed" released
if [ "$failures" -eq 0 ]; then
    echo "The release command's last lines:"
    tail -n 4 <<<"$output"
fi

echo new >"$clone/notes.txt"
echo '# changed' >>"$clone/LICENSE"
package "new and changed files" "changes that no commit holds, so no one could build this release again from a commit. Commit them, or remove them: M LICENSE ?? notes.txt"
git checkout -q -- LICENSE && rm "$clone/notes.txt"

GIT_COMMITTER_DATE="@$((epoch + 60)) +0000" git commit -q --allow-empty -m later
package "configured at another commit" "configured at another commit (time $epoch, the last commit's is $((epoch + 60)))"
git reset -q --hard HEAD~1

untested="does not run all its in-process and end-to-end tests"
configure -DWINE_TARGET_LOADER=/bin/false || fail "cannot configure with a loader that does not start: $output"
package "no Wine for 32-bit code" "$untested"
configure -DHALVENOR_WINE_TESTS_WHERE=guest || fail "cannot configure for the emulated PC: $output"
package "the emulated PC runs the shipped part" "$untested"
configure -DHALVENOR_WINE_TESTS_WHERE=guest -DHALVENOR_GUEST_TESTS=all || fail "cannot configure for the emulated PC: $output"
package "the emulated PC runs all" released
configure -DWINE_TARGET_LOADER="$original_loader" -DHALVENOR_WINE_TESTS_WHERE=auto -DBUILD_TESTING=OFF ||
    fail "cannot configure without tests: $output"
package "tests switched off" "$untested"
configure -DBUILD_TESTING=ON || fail "cannot configure with tests again: $output"

mv "$clone/.git" "$clone.git"
configure || fail "cannot configure outside git: $output"
package "outside git, no SOURCE_DATE_EPOCH" "not a git work tree, and no SOURCE_DATE_EPOCH was given"
SOURCE_DATE_EPOCH=$epoch configure || fail "cannot configure with SOURCE_DATE_EPOCH: $output"
package "outside git, SOURCE_DATE_EPOCH given" released
mv "$clone.git" "$clone/.git"
configure || fail "cannot configure in git again: $output"

[ "$failures" -eq 0 ] || { echo "The whole log: $log"; exit 1; }
echo "release command: released from a committed, testable tree; refused every other"
