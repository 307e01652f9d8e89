#!/bin/bash
# Runs a build tree's Wine tests in the emulated PC, for a machine whose
# kernel runs no 32-bit code: QEMU in software emulation boots the guest
# that make-guest.sh made, which mounts the project folder at the same path
# as here, makes the tree's Wine prefix, shows that it runs a 32-bit Windows
# program, and runs CTest on the tree's tests folder. The template prefixes
# the guest made for one tree are kept with it for the next
# (kept-template.sh). CTest's own output and results (Testing/ in that
# folder) come back as they would from a run here, so a failing test is
# named as it is natively. The tests show up only in a
# tree configured for the emulated PC (HALVENOR_WINE_TESTS_WHERE: auto on a
# machine that runs no 32-bit code, or guest). Needs root, as the test
# command does.
#
#   run-tests.sh <build tree inside the project folder> [ctest arguments...]
#
# The CTest arguments choose the tests: every Wine test (-L '^wine$') if
# none are given; -L '^shipped$' for the shipped programs end to end, or
# -R <name> for one test.
#
# Exits with CTest's status, or 3 with one line saying what failed where the
# emulated PC could not be made, had too little memory, did not start,
# could not make its prefix or run a 32-bit program, or could not read and
# write the tree through its share of the project folder, before or after
# the tests: a failure of the emulated PC, never of the programs.
# HALVENOR_GUEST_MINUTES bounds the run (60 unless given); the guest, started here, is
# ended by its own process id if it outlives that.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$here/../.." && pwd)
minutes=${HALVENOR_GUEST_MINUTES:-60}

guest_failed() { # <what happened> [<what became of the tests>]
    local tests="the x86 tree's Wine tests did not run"
    echo "The emulated PC $1: ${2:-$tests} (a failure of the emulated PC, not of the programs)" >&2
    exit 3
}
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
    echo "usage: run-tests.sh <build tree inside $project> [ctest arguments...]" >&2
    exit 2
fi
# QEMU shares the project folder with the guest's owners and modes as they
# are (security_model=passthrough), which only root may set.
[ "$(id -u)" = 0 ] || guest_failed "needs root here, to share the project folder with it"
tree=$(realpath "$1")
shift
case $tree in
"$project"/*) ;;
*) guest_failed "shares only the project folder $project, and the tree $tree is outside it" ;;
esac
case "$project$tree" in
*[[:space:]]*) guest_failed "cannot be told a path with blanks ($project)" ;;
esac

# What making and starting the guest needs (debootstrap, QEMU), if missing;
# make-guest.sh says in one line why it could not make the guest.
"$project/tools/install-deps.sh" guest >&2 || guest_failed "could not be made: tools/install-deps.sh guest failed"
guest=$("$here/make-guest.sh") || exit 3
# The template prefixes this guest made for an earlier tree, where it kept
# them; without one, the guest makes the tree's own.
"$here/kept-template.sh" restore "$guest" "$tree"

# The guest's memory: what this machine can spare, leaving it 1 GiB, and
# never more than 6 GiB, which the whole suite has never come near (QEMU
# takes pages only as the guest uses them); below 2 GiB Wine's tests would
# not fit beside the guest's /tmp, which is in its memory.
available_mib=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
memory_mib=$((available_mib - 1024))
[ "$memory_mib" -le 6144 ] || memory_mib=6144
[ "$memory_mib" -ge 2048 ] ||
    guest_failed "needs 2 GiB of memory, and this machine has ${available_mib:-no} MiB available"
# The tests CTest runs at once there, one per processor. Three at once
# (b20ff79) finished no sooner when the machine was quiet, and beside a CPU
# hog each case took longer, long enough that a notice's process made its
# window later than the task's program waits for it.
jobs=2

# The job the guest runs, and its status, in the tree.
jobdir=$tree/guest
job=$jobdir/job.sh
mkdir -p "$jobdir"
rm -f "$job.status"
[ $# -gt 0 ] || set -- -L '^wine$'
ctest_args=$(printf ' %q' "$@")
cat >"$job" <<EOF
#!/bin/bash
# Written by tools/guest/run-tests.sh: what the emulated PC runs. The
# tree's prefix is made here once, as the build makes it where the
# machine runs 32-bit code. What fails here before or around the tests
# (the prefix, the probe, the share of the project folder) is the
# emulated PC's failure, told in \$tree/guest/failure with status 100.
tree=$(printf '%q' "$tree")
touch "\$tree/guest/started"
guest_failure() { echo "\$1" >"\$tree/guest/failure"; exit 100; }
# The project folder comes over 9p: a tree that cannot be read or written
# through it is the share's failure, not the tests'.
share_works() {
    local probe="\$tree/guest/share-probe"
    [ -r "\$tree/tests/CTestTestfile.cmake" ] && echo "\$\$" >"\$probe" && [ "\$(cat "\$probe")" = "\$\$" ] &&
        rm -f "\$probe"
}
echo "emulated PC: Linux \$(uname -r), \$(nproc) processors, \$(free -m | awk '/^Mem:/ { print \$2 }') MiB, \$(wine --version 2>/dev/null)"
share_works || guest_failure "cannot read and write the build tree through its share of the project folder"
if ! "\$tree/wine-prefix" >"\$tree/guest/wine-prefix.log" 2>&1; then
    cat "\$tree/guest/wine-prefix.log"
    guest_failure "could not make its Wine prefix"
fi
# A 32-bit Windows program, before any test: a kernel or CPU model that runs
# simple 32-bit programs may still kill Wine's as they run Windows code.
# Wine fails to start a program now and then: once more before it counts.
probe() { "\$tree/wine-run" 'C:\\windows\\syswow64\\cmd.exe' /c exit >"\$tree/guest/probe.log" 2>&1; }
if ! probe; then
    echo "retried: Wine did not run the 32-bit probe (\$(head -n 1 "\$tree/guest/probe.log" 2>/dev/null))"
    if ! probe; then
        cat "\$tree/guest/probe.log"
        guest_failure "cannot run a 32-bit Windows program under Wine"
    fi
fi
echo "emulated PC: Wine runs a 32-bit Windows program in a 64-bit prefix"
export HALVENOR_IN_GUEST=1
touch "\$tree/guest/testing"
# The tests folder, so that the results are its own and not the host run's
# (which may be running this). The release checks that the Wine tests need
# ran before, on the host.
ctest --test-dir "\$tree/tests" --output-on-failure -j${jobs} --no-tests=error \\
    --fixture-exclude-setup '^(release_package|release_work_tree|signed_release)\$'$ctest_args
status=\$?
# Failing tests are the tests' own; a share that went away is not.
if [ "\$status" != 0 ] && ! share_works; then
    guest_failure "lost its share of the project folder while the tests ran (CTest ended with status \$status)"
fi
exit "\$status"
EOF
rm -f "$jobdir/failure" "$jobdir/started" "$jobdir/testing" "$jobdir/qemu.log" "$jobdir/console" "$jobdir/console.log"

# The guest's console comes here as it comes, less the kernel's two lines
# at power-off, and into console.log; what QEMU itself says goes to qemu.log.
mkfifo "$jobdir/console"
grep --line-buffered -v -e 'sysrq: Power Off' -e 'reboot: Power down' <"$jobdir/console" | tee "$jobdir/console.log" &
console=$!
echo "Starting the emulated PC (QEMU, software emulation, ${memory_mib} MiB of the ${available_mib} MiB available here) for the Wine tests of $tree, bound ${minutes} min"
qemu-system-x86_64 -machine q35 -accel tcg,thread=multi -smp 2 -m "${memory_mib}M" \
    -nodefaults -display none -no-reboot -nic none \
    -kernel "$guest/vmlinuz" -initrd "$guest/initrd.img" \
    -append "root=/dev/vda rw console=ttyS0 quiet loglevel=3 panic=1 init=/sbin/halvenor-guest-init halvenor.share=$project halvenor.job=$job" \
    -drive "file=$guest/disk.img,if=virtio,format=raw,snapshot=on" \
    -virtfs "local,path=$project,mount_tag=share,security_model=passthrough,id=share" \
    -serial stdio </dev/null >"$jobdir/console" 2>"$jobdir/qemu.log" &
qemu=$!

# Only the guest started here is ever stopped, and only while this shell
# still knows it as its running job (so never a process that took its id).
running() { jobs -rp | grep -qx "$qemu"; }
stop() {
    if [ -n "$qemu" ] && running; then
        kill "$qemu" 2>/dev/null
        wait "$qemu" 2>/dev/null
    fi
    qemu=
}
trap stop EXIT
trap 'stop; trap - INT; kill -INT $$' INT
trap 'stop; trap - TERM; kill -TERM $$' TERM

# A guest that boots starts its job within a minute or two; one that has
# not in 5 minutes never will.
start_deadline=$((SECONDS + 300))
deadline=$((SECONDS + minutes * 60))
while running; do
    if [ ! -e "$jobdir/started" ] && [ "$SECONDS" -ge "$start_deadline" ]; then
        stop
        guest_failed "did not start its job within 5 minutes and was stopped"
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
        stop
        # Once the tests run, a run that does not end may be theirs.
        if [ -e "$jobdir/testing" ]; then
            last=$(grep -o 'Start *[0-9]*: [^ ]*' "$jobdir/console.log" | tail -n 1)
            echo "The Wine tests did not finish in the emulated PC within ${minutes} minutes and were stopped${last:+ (the last test started: ${last##*: })}" >&2
            exit 1
        fi
        guest_failed "did not finish within ${minutes} minutes and was stopped"
    fi
    sleep 2
done
wait "$qemu"
qemu_status=$?
qemu=
wait "$console"
rm -f "$jobdir/console"
# Only a guest that ended its job and wrote everything back (its init syncs
# before it powers off) leaves a prefix to keep.
if [ "$qemu_status" = 0 ] && [ -s "$job.status" ]; then
    "$here/kept-template.sh" keep "$guest" "$tree"
fi

if [ ! -e "$jobdir/started" ]; then
    said=$(head -n 1 "$jobdir/qemu.log")
    guest_failed "did not start (QEMU ended with status $qemu_status before the guest ran its job${said:+: $said})"
elif [ ! -f "$job.status" ]; then
    guest_failed "ended (QEMU status $qemu_status) without finishing its job"
fi
status=$(cat "$job.status")
if [ "$status" = 100 ]; then
    said=$(cat "$jobdir/failure" 2>/dev/null)
    case $said in
    lost*) guest_failed "$said" "the x86 tree's Wine tests did not finish" ;;
    *) guest_failed "$said" ;;
    esac
fi
exit "$status"
