#!/bin/bash
# Runs a build tree's Wine tests (CTest label "wine") in the emulated PC, for
# a machine whose kernel runs no 32-bit code: QEMU in software emulation
# boots the guest that make-guest.sh made, which mounts the project folder
# at the same path as here, makes the tree's Wine prefix, shows that it runs
# a 32-bit Windows program, and runs CTest on the tree. CTest's own output
# and results (Testing/ in the tree) come back as they would from a run
# here, so a failing test is named as it is natively.
#
#   run-tests.sh <build tree inside the project folder> [ctest arguments...]
#
# Exits with CTest's status, or 3 with one line saying what failed where the
# emulated PC could not be made, did not start, could not make its prefix or
# run a 32-bit program: a failure of the emulated PC, never of the programs.
# HALVENOR_GUEST_MINUTES bounds the run (60); the guest, started here, is
# ended by its own process id if it outlives that.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$here/../.." && pwd)
tree=$(realpath "$1")
shift
minutes=${HALVENOR_GUEST_MINUTES:-60}

guest_failed() {
    echo "The emulated PC $1: the x86 tree's Wine tests did not run (a failure of the emulated PC, not of the programs)" >&2
    exit 3
}
case $tree in
"$project"/*) ;;
*) guest_failed "shares only the project folder $project, and the tree $tree is outside it" ;;
esac
case "$project$tree" in
*[[:space:]]*) guest_failed "cannot be told a path with blanks ($project)" ;;
esac

guest=$("$here/make-guest.sh") || guest_failed "could not be made"

# The job the guest runs, and its status, in the tree.
jobdir=$tree/guest
job=$jobdir/job.sh
mkdir -p "$jobdir"
rm -f "$job.status"
ctest_args=$(printf ' %q' "$@")
cat >"$job" <<EOF
#!/bin/bash
# Written by tools/guest/run-tests.sh: what the emulated PC runs. The
# tree's prefix is made here once, as the build makes it where the
# machine runs 32-bit code.
tree=$(printf '%q' "$tree")
echo "emulated PC: Linux \$(uname -r), \$(nproc) processors, \$(wine --version 2>/dev/null)"
if ! "\$tree/wine-prefix" >"\$tree/guest/wine-prefix.log" 2>&1; then
    cat "\$tree/guest/wine-prefix.log"
    echo "could not make its Wine prefix"  >"\$tree/guest/failure"
    exit 100
fi
# A 32-bit Windows program, before any test: a kernel or CPU model that runs
# simple 32-bit programs may still kill Wine's as they run Windows code.
if ! "\$tree/wine-run" 'C:\\windows\\syswow64\\cmd.exe' /c exit >"\$tree/guest/probe.log" 2>&1; then
    cat "\$tree/guest/probe.log"
    echo "cannot run a 32-bit Windows program under Wine" >"\$tree/guest/failure"
    exit 100
fi
echo "emulated PC: Wine runs a 32-bit Windows program in a 64-bit prefix"
export HALVENOR_IN_GUEST=1
# The release checks that the Wine tests need ran here before, on the host.
ctest --test-dir "\$tree" -L wine --output-on-failure -j2 \\
    --fixture-exclude-setup '^(release_package|release_work_tree|signed_release)\$'$ctest_args
EOF
rm -f "$jobdir/failure"

echo "Starting the emulated PC (QEMU, software emulation) for the Wine tests of $tree, bound ${minutes} min"
qemu-system-x86_64 -machine q35 -accel tcg,thread=multi -smp 2 -m 6G \
    -nodefaults -display none -no-reboot -nic none \
    -kernel "$guest/vmlinuz" -initrd "$guest/initrd.img" \
    -append "root=/dev/vda rw console=ttyS0 quiet loglevel=3 init=/sbin/halvenor-guest-init halvenor.share=$project halvenor.job=$job" \
    -drive "file=$guest/disk.img,if=virtio,format=raw,snapshot=on" \
    -virtfs "local,path=$project,mount_tag=share,security_model=passthrough,id=share" \
    -serial stdio </dev/null &
qemu=$!
trap 'kill "$qemu" 2>/dev/null' EXIT
trap 'exit 130' INT TERM

deadline=$((SECONDS + minutes * 60))
while kill -0 "$qemu" 2>/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then
        kill "$qemu" 2>/dev/null
        wait "$qemu" 2>/dev/null
        guest_failed "did not finish within ${minutes} minutes and was stopped"
    fi
    sleep 2
done
wait "$qemu"
qemu_status=$?
trap - EXIT

if [ ! -f "$job.status" ]; then
    guest_failed "ended (QEMU status $qemu_status) without finishing its job"
fi
status=$(cat "$job.status")
if [ "$status" = 100 ]; then
    guest_failed "$(cat "$jobdir/failure" 2>/dev/null)"
fi
exit "$status"
