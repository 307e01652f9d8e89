#!/bin/bash
# The emulated PC's own failures are named as its own, in one line, with
# exit status 3, and never as a failure of the programs: a guest that
# cannot be made, one that does not start, one that cannot make its Wine
# prefix, one that cannot run a 32-bit Windows program, and one that cannot
# read the tree through its share of the project folder. The last three
# boot the real guest on a stand-in tree whose scripts fail as Wine would,
# or whose tests cannot be read.
#
#   check_guest_failures.sh <folder of the guest scripts> <scratch folder inside the project>
set -u
guest_tools=$1 scratch=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
rm -rf "$scratch"
mkdir -p "$scratch"

# <case> <expected words> <command...>: one line on stderr that blames the
# emulated PC, status 3, and no test run.
expect_guest_failure() {
    local name=$1 expected=$2
    shift 2
    "$@" >"$scratch/$name.out" 2>"$scratch/$name.err"
    local status=$?
    [ "$status" -eq 3 ] || fail "$name: exit status $status, expected 3"
    [ "$(wc -l <"$scratch/$name.err")" -eq 1 ] || fail "$name: stderr is not one line: $(cat "$scratch/$name.err")"
    grep -q "^The emulated PC $expected.*a failure of the emulated PC, not of the programs" "$scratch/$name.err" ||
        fail "$name: stderr does not say '$expected' and blame the emulated PC: $(cat "$scratch/$name.err")"
    ! grep -q -e 'Test #' -e 'tests passed' "$scratch/$name.out" || fail "$name: tests ran"
}

# A tree with the scripts the job calls; <script> fails as Wine would.
stand_in_tree() {
    local tree=$scratch/$1 failing=$2
    mkdir -p "$tree"
    mkdir -p "$tree/tests"
    touch "$tree/tests/CTestTestfile.cmake"
    for script in wine-prefix wine-run; do
        printf '#!/bin/sh\nexit 0\n' >"$tree/$script"
    done
    if [ "$failing" = share ]; then
        # What the guest reads of the tree is not there.
        rm "$tree/tests/CTestTestfile.cmake"
        ln -s "$tree/tests/gone" "$tree/tests/CTestTestfile.cmake"
    else
        printf '#!/bin/sh\necho "wine: could not load kernel32.dll, status c0000135" >&2\nexit 1\n' >"$tree/$failing"
    fi
    chmod +x "$tree"/wine-*
    echo "$tree"
}

# The cache is a file, so nothing can be made there.
touch "$scratch/not-a-folder"
HALVENOR_GUEST_CACHE=$scratch/not-a-folder/cache \
    expect_guest_failure cannot_be_made "could not be made" "$guest_tools/make-guest.sh"

# A guest whose kernel is no kernel: QEMU ends before the guest runs anything.
fake_cache=$scratch/fake-cache
fake_guest=$(HALVENOR_GUEST_CACHE=$fake_cache "$guest_tools/make-guest.sh" --where)
mkdir -p "$fake_guest"
head -c 4096 /dev/zero >"$fake_guest/vmlinuz"
cp "$fake_guest/vmlinuz" "$fake_guest/initrd.img"
truncate -s 1M "$fake_guest/disk.img"
touch "$fake_guest/complete"
HALVENOR_GUEST_CACHE=$fake_cache \
    expect_guest_failure does_not_start "did not start" "$guest_tools/run-tests.sh" "$(stand_in_tree no-kernel wine-run)"

# The real guest, with a prefix that cannot be made, then a 32-bit program
# that does not run.
expect_guest_failure no_prefix "could not make its Wine prefix" \
    "$guest_tools/run-tests.sh" "$(stand_in_tree no-prefix wine-prefix)"
expect_guest_failure no_32_bit "cannot run a 32-bit Windows program under Wine" \
    "$guest_tools/run-tests.sh" "$(stand_in_tree no-32-bit wine-run)"
expect_guest_failure no_share "cannot read and write the build tree through its share" \
    "$guest_tools/run-tests.sh" "$(stand_in_tree no-share share)"

[ "$failures" -eq 0 ] && echo "PASS: the emulated PC's failures are its own"
exit $((failures > 0))
