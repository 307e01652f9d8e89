#!/bin/bash
# Installs what is missing, builds the tool, the emulated card and the tests
# for 32-bit and 64-bit Windows, and runs every test under Wine, each tree in
# a 64-bit prefix, as 64-bit Windows runs the programs.
#
# The 32-bit tree holds the shipped programs. Where this machine runs 32-bit
# code, its tests run here. Where it does not (the kernel refuses Wine's
# 32-bit loader), its checks that need no Windows process run here, and an
# emulated PC (tools/guest) runs its Wine tests: the shipped programs end to
# end (CTest label "shipped"), or all of them with HALVENOR_GUEST_TESTS=all.
# The 64-bit tree runs every test here. HALVENOR_X86_TESTS=native or =guest
# forces where the 32-bit tests run; auto, the default, lets the configure
# step decide by starting the 32-bit loader.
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
    for scripts in build/x86 build/x64 build/x86/wine-template build/x64/wine-template build/x86/wine-template-win32 \
        build/x86/tests/e2e/win32; do
        if [ -x "$scripts/wine-stop" ]; then
            "$scripts/wine-stop" >/dev/null 2>&1 || true
        fi
    done
    # The set-up and task cases' lanes, and their displays (and the set-up
    # tests' single prefix of trees made before they had lanes).
    for scripts in build/x86/tests/setup build/x64/tests/setup build/x86/tests/setup/lane-* build/x64/tests/setup/lane-* \
        build/x86/tests/task/lane-* build/x64/tests/task/lane-*; do
        [ ! -d "$scripts" ] || tests/setup/stop_prefix.sh "$scripts"
    done
}

tools/install-deps.sh || exit 1

# Name the tests that passed only after Wine failed to start them once: in
# the tree's run, and in the emulated PC's run of its tests folder.
name_retried() {
    awk '/^[0-9]+\/[0-9]+ Test: / { test = $3 } /^retried: / { print "  " test ": " $0 }' \
        "$1/Testing/Temporary/LastTest.log" 2>/dev/null || true
}

# A configured tree's cache entry.
cache_value() { # <preset> <entry, with its type>
    sed -n "s/^$2=//p" "build/$1/CMakeCache.txt"
}
# Whether a configured tree's Wine tests run in the emulated PC (ON).
wine_tests_in_guest() { # <preset>
    cache_value "$1" HALVENOR_WINE_TESTS_IN_GUEST:INTERNAL
}

# Configures a tree, and says where its Wine tests run.
configure() { # <preset>
    local preset=$1 settings=() in_guest runs_target loader why hint
    if [ "$preset" = x86 ]; then
        case $mode in
        auto) settings=(-DHALVENOR_WINE_TESTS_WHERE=auto) ;;
        native) settings=(-DHALVENOR_WINE_TESTS_WHERE=here) ;;
        guest) settings=(-DHALVENOR_WINE_TESTS_WHERE=guest) ;;
        esac
        [ -z "${HALVENOR_GUEST_TESTS:-}" ] || settings+=(-DHALVENOR_GUEST_TESTS="$HALVENOR_GUEST_TESTS")
    fi
    if [ "$preset" = x64 ]; then
        # The 64-bit tree ships nothing and compiles through ccache, with the
        # paths under the project folder given relative to the build folder
        # (CCACHE_BASEDIR), so that a fresh clone reuses what an earlier one
        # compiled.
        settings=("-DCMAKE_C_COMPILER_LAUNCHER=env;CCACHE_BASEDIR=$(pwd -P);ccache"
            "-DCMAKE_CXX_COMPILER_LAUNCHER=env;CCACHE_BASEDIR=$(pwd -P);ccache")
    else
        # The 32-bit tree's package is checked for the build's paths and
        # against a build of a copy at another path: no launcher, so that
        # none kept in its cache or set outside changes the paths the
        # compiler sees.
        settings+=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
    fi
    cmake --preset "$preset" "${settings[@]}" >/dev/null || return 1
    in_guest=$(wine_tests_in_guest "$preset")
    runs_target=$(cache_value "$preset" HALVENOR_CAN_RUN_TARGET:INTERNAL)
    if [ "$in_guest" != ON ] && [ "$runs_target" != ON ]; then
        # Why Wine's loader did not start: a kernel that runs no 32-bit code
        # says "Exec format error" (and the configure step then chose the
        # emulated PC); anything else is a fault of Wine's install.
        loader=$(cache_value "$preset" 'WINE_TARGET_LOADER:[A-Z]*')
        why=$("$loader" --version 2>&1 | head -n 1)
        hint=
        [ "$preset" != x86 ] || hint=" HALVENOR_X86_TESTS=guest runs the 32-bit tests there."
        echo "Wine's loader for the $preset tree does not start here (${why:-$loader did not start})," \
            "and its Wine tests are not set to run in the emulated PC.$hint" >&2
        return 1
    fi
    if [ "$in_guest" = ON ]; then
        echo "The $preset tree's Wine tests run in the emulated PC" \
            "($(cache_value "$preset" HALVENOR_GUEST_TESTS:STRING) of them)."
        tools/install-deps.sh guest || return 1
    fi
}

# Runs a configured and built tree's tests; 1 where any failed.
run_tests() { # <preset>
    local preset=$1 failed=0
    if [ "$(wine_tests_in_guest "$preset")" = ON ]; then
        # The guest is made first, once per machine; a test of the tree then
        # boots it and runs the Wine tests there, after the release checks
        # that make what they need. A guest that cannot be made has said
        # why in one line; the rest still runs.
        if tools/guest/make-guest.sh >/dev/null; then
            ctest --preset "$preset" || failed=1
            if [ -f "build/$preset/guest/console.log" ]; then
                echo "The emulated PC's run (build/$preset/guest/console.log):"
                sed 's/^/  /' "build/$preset/guest/console.log"
            fi
        else
            failed=1
            ctest --preset "$preset" -E '^guest\.(wine_tests|failures_are_its_own)$' || failed=1
        fi
        name_retried "build/$preset/tests"
    else
        ctest --preset "$preset" || failed=1
    fi
    name_retried "build/$preset"
    return "$failed"
}

# Configures and builds a tree.
build_tree() { # <preset>
    echo "== $1"
    configure "$1" && cmake --build --preset "$1"
}

# The 32-bit tree first: its configure step decides where its Wine tests
# run. Where that is the emulated PC, its run takes most of the time: the
# 64-bit tree is built before it starts, so that the guest's first, slowest
# steps do not share the processors with compilers, and the 64-bit tree's
# tests, which need nothing of it, run here meanwhile, in a process group of
# their own; their output follows the 32-bit tree's. A run that is
# interrupted ends that group, and waits a while for its processes to go
# before it stops the prefixes' servers, heeding no further interrupt
# meanwhile; one killed outright leaves it running, as it would leave its
# own tests.
x64_job=
end_x64() {
    trap '' INT TERM
    if [ -n "$x64_job" ] && jobs -rp | grep -qx "$x64_job"; then
        kill -TERM -- "-$x64_job" 2>/dev/null
        wait "$x64_job" 2>/dev/null
        for _ in $(seq 30); do
            kill -0 -- "-$x64_job" 2>/dev/null || break
            sleep 1
        done
    fi
    stop_wine
}
trap end_x64 EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
failed=0
x64_log=build/x64-beside-the-emulated-pc.log
rm -f "$x64_log"
build_tree x86 || exit 1
if [ "$(wine_tests_in_guest x86)" = ON ]; then
    build_tree x64 || exit 1
    echo "== x86, with the x64 tree's tests beside it (their output follows, from $x64_log)"
    set -m
    run_tests x64 </dev/null >"$x64_log" 2>&1 &
    x64_job=$!
    set +m
    run_tests x86 || failed=1
    wait "$x64_job"
    x64_status=$?
    x64_job=
    cat "$x64_log"
    [ "$x64_status" = 0 ] || failed=1
else
    run_tests x86 || failed=1
    build_tree x64 || exit 1
    run_tests x64 || failed=1
fi
exit "$failed"
