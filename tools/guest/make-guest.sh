#!/bin/bash
# Makes the emulated PC that runs the 32-bit tree's Wine tests where this
# machine's kernel runs no 32-bit code: a Debian 12 amd64 system with Wine
# (64- and 32-bit), Xvfb, CTest and what the test scripts call, made with
# debootstrap and apt from this machine's own Debian sources, into an ext4
# disk image written without a loop mount, beside the kernel and initrd that
# QEMU boots directly. Nothing is downloaded but Debian's packages.
#
#   make-guest.sh          prints the guest's folder, making it if needed
#   make-guest.sh --where  prints where the guest is or would be, making nothing
#
# The guest is made once per machine, in a folder of its own outside the
# source and build trees (HALVENOR_GUEST_CACHE, /var/cache/halvenor-fix by
# default), named by a digest of what goes into it: this script and the
# guest's init. A change to either makes a new guest; the cache keeps one,
# and an older one is removed once a new one is made. One maker at a time
# works in the cache, however many trees ask. Needs root. What Debian's
# tools said is kept in a log beside it; a failure is one line on stderr,
# naming that log, and exit status 3.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${HALVENOR_GUEST_CACHE:-/var/cache/halvenor-fix}
digest=$(cat "$here/make-guest.sh" "$here/guest-init" | sha256sum | cut -c1-16)
guest=$cache/guest-$digest
if [ "${1:-}" = --where ] || [ -f "$guest/complete" ]; then
    echo "$guest"
    exit 0
fi

# What the test scripts and CTest need in the guest, beside Wine.
packages=(linux-image-amd64 kmod wine wine64 wine32:i386 xvfb cmake libxml2-utils procps)

log=$cache/make-$digest.log
work=$cache/making-$digest
root=$work/root
failed() {
    echo "The emulated PC could not be made ($1; see $log): the x86 tree's Wine tests did not run (a failure of the emulated PC, not of the programs)" >&2
    exit 3
}
mkdir -p "$cache" 2>/dev/null && : 2>/dev/null >>"$cache/lock" || failed "cannot write to $cache"
# One maker at a time in the whole cache, whichever guest it makes: a
# second waits, then finds the guest made, or makes its own once the first
# has finished with the cache.
exec 9>>"$cache/lock"
flock 9
if [ -f "$guest/complete" ]; then
    echo "$guest"
    exit 0
fi
: >>"$log" || failed "cannot write to $cache"

# What a maker mounted below <folder>, deepest first: a maker that was
# killed leaves its chroot's /proc mounted, which a plain rm -rf would
# descend into.
unmount_below() { # <folder>
    awk -v top="$1/" 'index($2 "/", top) == 1 { print $2 }' /proc/mounts | sort -r |
        while read -r point; do umount "$point" 2>/dev/null || umount -l "$point"; done
}
# Removes <folder>, never crossing into another file system.
remove() { # <folder>
    unmount_below "$1"
    rm -rf --one-file-system "$1"
}

# Debian's archive and its security archive as this machine's apt sources
# name them, in one-line or deb822 form.
sources() {
    {
        cat /etc/apt/sources.list 2>/dev/null
        for file in /etc/apt/sources.list.d/*.list; do [ -f "$file" ] && cat "$file"; done
    } | awk '$1 == "deb" { i = 2
                           if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
                           print $i, $(i + 1) }'
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk 'BEGIN { RS = ""; FS = "\n" }
             { uris = ""; suites = "";
               for (i = 1; i <= NF; i++) {
                   if ($i ~ /^URIs:/) { uris = $i; sub(/^URIs:[ \t]*/, "", uris) }
                   if ($i ~ /^Suites:/) { suites = $i; sub(/^Suites:[ \t]*/, "", suites) }
               }
               n = split(uris, u, /[ \t]+/); m = split(suites, s, /[ \t]+/);
               for (a = 1; a <= n; a++) for (b = 1; b <= m; b++) print u[a], s[b] }' "$file"
    done
}
archive=$(sources | awk '$2 == "bookworm" { print $1; exit }')
security=$(sources | awk '$2 == "bookworm-security" { print $1; exit }')
[ -n "$archive" ] || failed "this machine's apt sources name no Debian 12 (bookworm) archive"

echo "Making the emulated PC for the 32-bit tests (once per machine, a few minutes): $guest" >&2
# Whatever is mounted in the chroot goes with this maker, however it ends.
trap 'unmount_below "$work"' EXIT
remove "$work"
mkdir -p "$root" || failed "cannot create $root"
{
    echo "archive $archive, security archive ${security:-none}"
    debootstrap --variant=minbase --arch=amd64 bookworm "$root" "$archive"
} >>"$log" 2>&1 || failed "debootstrap from $archive failed"

{
    echo "deb $archive bookworm main"
    echo "deb $archive bookworm-updates main"
    [ -z "$security" ] || echo "deb $security bookworm-security main"
} >"$root/etc/apt/sources.list" || failed "cannot write the guest's apt sources"
# The initrd must find the disk and its file system, and the guest the
# shared folder.
mkdir -p "$root/etc/initramfs-tools" &&
    printf '%s\n' virtio_pci virtio_blk ext4 9p 9pnet_virtio >>"$root/etc/initramfs-tools/modules" &&
    install -m 755 "$here/guest-init" "$root/sbin/halvenor-guest-init" ||
    failed "cannot write the guest's init"

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
mount -t proc proc "$root/proc" || failed "cannot mount /proc in the guest's file system"
{
    in_root dpkg --add-architecture i386 &&
        in_root apt-get update -qq &&
        in_root apt-get install -y -qq --no-install-recommends \
            -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "${packages[@]}" &&
        in_root apt-get clean
} >>"$log" 2>&1 || failed "apt in the guest's file system failed"
unmount_below "$root"

kernel=$(ls "$root"/boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1)
initrd=$(ls "$root"/boot/initrd.img-* 2>/dev/null | sort -V | tail -n 1)
[ -n "$kernel" ] && [ -n "$initrd" ] || failed "the guest has no kernel or initrd"
cp "$kernel" "$work/vmlinuz" && cp "$initrd" "$work/initrd.img" || failed "cannot copy the guest's kernel"

# The disk: what the system holds, with room for the guest's own writes.
size_mib=$(($(du -sm "$root" | cut -f1) + 1024))
mkfs.ext4 -q -F -L halvenor-guest -d "$root" "$work/disk.img" "${size_mib}M" >>"$log" 2>&1 ||
    failed "mkfs.ext4 -d could not write the disk image"
remove "$root"

# Older guests go, with their logs and what an interrupted maker left;
# this one takes their place.
for old in "$cache"/guest-* "$cache"/make-*.log "$cache"/making-*; do
    [ -e "$old" ] && [ "$old" != "$guest" ] && [ "$old" != "$log" ] && [ "$old" != "$work" ] && remove "$old"
done
remove "$guest"
mv "$work" "$guest" && touch "$guest/complete" || failed "cannot put the guest in $guest"
echo "$guest"
