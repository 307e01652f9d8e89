#!/bin/bash
# Installs what building and testing need on Debian 12, if anything is missing:
# the mingw-w64 cross compilers, Wine (64- and 32-bit), CMake, Ninja, the
# GoogleTest sources, ccache (the 64-bit tree's builds), xmllint (the set-up
# tests read XML with it), Xvfb (the
# set-up and task tests' prefixes have virtual displays, for notifications), and for
# the signed release osslsigncode, OpenSSL,
# SoftHSM with OpenSSL's PKCS#11 engine, and socat (a test's time-stamping
# authority on the loopback address). Needs root when something is missing.
#
#   install-deps.sh          what building and testing need
#   install-deps.sh guest    what making and starting the emulated PC needs:
#                            debootstrap, QEMU, e2fsprogs' mkfs.ext4 -d
set -euo pipefail

packages=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 wine32:i386 cmake ninja-build googletest git ccache
          libxml2-utils xvfb osslsigncode openssl softhsm2 libengine-pkcs11-openssl socat)
if [ "${1:-}" = guest ]; then
    packages=(debootstrap qemu-system-x86 e2fsprogs debian-archive-keyring)
fi
missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ "${#missing[@]}" -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
