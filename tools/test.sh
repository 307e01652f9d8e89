#!/bin/bash
# Installs what is missing, builds the tool, the emulated card and the tests
# for 32-bit and 64-bit Windows, and runs every test under Wine, each tree in
# a 64-bit prefix, as 64-bit Windows runs the programs.
#
# The 32-bit tree holds the shipped programs. Where this machine runs 32-bit
# code, its tests run here. Where it does not (Wine's 32-bit loader does not
# start), its checks that need no Windows process run here and its Wine tests
# in an emulated PC (tools/guest). HALVENOR_X86_TESTS=native or =guest forces
# either; auto, the default, decides by starting the 32-bit loader.
set -uo pipefail
cd "$(dirname "$0")/.."

mode=${HALVENOR_X86_TESTS:-auto}
case $mode in
auto | native | guest) ;;
*)
    echo "HALVENOR_X86_TESTS is '$mode': it takes auto, native or guest." >&2
    exit 2
    ;;
esac

stop_wine() {
    for scripts in build/x86 build/x64 build/x86/tests/e2e/win32; do
        if [ -x "$scripts/wine-stop" ]; then
            "$scripts/wine-stop" >/dev/null 2>&1 || true
        fi
    done
    # The set-up tests' prefix, and its display.
    for scripts in build/x86/tests/setup build/x64/tests/setup; do
        tests/setup/stop_prefix.sh "$scripts"
    done
}
trap stop_wine EXIT

tools/install-deps.sh || exit 1

# Name the tests that passed only after Wine failed to start them once.
name_retried() {
    awk '/^[0-9]+\/[0-9]+ Test: / { test = $3 } /^retried: / { print "  " test ": " $0 }' \
        "build/$1/Testing/Temporary/LastTest.log" 2>/dev/null || true
}

failed=0
for preset in x86 x64; do
    echo "== $preset"
    cmake --preset "$preset" >/dev/null || exit 1
    where=native
    if [ "$preset" = x86 ]; then
        runs_32bit=$(sed -n 's/^HALVENOR_CAN_RUN_TARGET:INTERNAL=//p' build/x86/CMakeCache.txt)
        where=$mode
        if [ "$mode" = auto ]; then
            where=native
            [ "$runs_32bit" = ON ] || where=guest
        elif [ "$mode" = native ] && [ "$runs_32bit" != ON ]; then
            echo "HALVENOR_X86_TESTS=native, but this machine cannot run 32-bit code (Wine's 32-bit loader does not start)." >&2
            exit 2
        fi
        if [ "$where" = guest ]; then
            echo "The x86 tree's Wine tests run in the emulated PC (32-bit code here: ${runs_32bit})."
            tools/install-deps.sh guest || exit 1
            cmake --preset x86 -DHALVENOR_WINE_TESTS_IN_GUEST=ON >/dev/null || exit 1
        else
            cmake --preset x86 -DHALVENOR_WINE_TESTS_IN_GUEST=OFF >/dev/null || exit 1
        fi
    fi
    cmake --build --preset "$preset" || exit 1
    if [ "$where" = guest ]; then
        # What needs no Windows process runs here first: the release checks
        # among it make the signed release that a Wine test runs.
        ctest --preset "$preset" -LE wine || failed=1
        tools/guest/run-tests.sh "build/$preset" || failed=1
    else
        ctest --preset "$preset" || failed=1
    fi
    name_retried "$preset"
done
exit "$failed"
