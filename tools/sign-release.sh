#!/bin/bash
# Signs the release's programs once, for the maintainer, and writes the
# detached Authenticode signatures that every release build then attaches to
# its own, byte-identical, programs: one file, holding a signature for each.
#
#   tools/sign-release.sh --pkcs12 FILE [options] [EXE]
#   tools/sign-release.sh --pkcs11-module MODULE --key PKCS11-URI --cert FILE [options] [EXE]
#
# EXE           halvenor-fix.exe to sign, with halvenor-fix-setup.exe and
#               halvenor-fix-task.exe beside it; by default
#               build/x86/halvenor-fix.exe, the one the release workflow
#               built and tested
# --pass-file F the key's password or the token's PIN is read from F; without
#               it, it is asked for on the terminal. It is never given on a
#               command line, and never written to a file.
# --timestamp U an RFC 3161 time-stamp server
# --url U       the program's web address, shown with its name
# --ca FILE     the roots the signature is checked against (by default
#               osslsigncode's, the system's certificate bundle)
# --out FILE    the signatures; by default build/halvenor-fix-<version>-signature.pem
#
# Each signature is checked as the release checks it: attached to its
# program, it must verify and give exactly the file that signing gave.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

usage() { sed -n '2,21s/^# \{0,1\}//p' "$0" >&2; exit 2; }
die() { echo "sign-release: $*" >&2; exit 1; }

key_options=() pass_options=() extra_options=() ca=""
exe="" out="" mode=""
while [ $# -gt 0 ]; do
    case $1 in
    --pkcs12) mode=pkcs12; key_options+=(-pkcs12 "$2"); shift 2 ;;
    --pkcs11-module) mode=pkcs11; key_options+=(-pkcs11module "$2"); shift 2 ;;
    --key) key_options+=(-key "$2"); shift 2 ;;
    --cert) key_options+=(-certs "$2"); shift 2 ;;
    --pass-file) pass_options=(-readpass "$2"); shift 2 ;;
    --timestamp) extra_options+=(-ts "$2"); shift 2 ;;
    --url) extra_options+=(-i "$2"); shift 2 ;;
    --ca) ca=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    -h | --help) usage ;;
    -*) echo "sign-release: unknown option $1" >&2; usage ;;
    *) exe=$1; shift ;;
    esac
done
[ -n "$mode" ] || usage
if [ "$mode" = pkcs11 ]; then
    [[ " ${key_options[*]} " == *" -key "* && " ${key_options[*]} " == *" -certs "* ]] ||
        die "a key on a PKCS#11 token needs --key (its pkcs11: URI) and --cert (its certificate)"
fi
secret=""
if [ "${#pass_options[@]}" -eq 0 ] && [ -t 0 ]; then
    read -r -s -p "Password of the key, or the token's PIN: " secret </dev/tty
    echo >&2
fi
command -v osslsigncode >/dev/null || die "osslsigncode is not installed (apt-get install osslsigncode)"

version=$(sed -n 's/^project(halvenor-fix VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
exe=${exe:-$top/build/x86/halvenor-fix.exe}
out=${out:-$top/build/halvenor-fix-$version-signature.pem}
programs=(halvenor-fix.exe halvenor-fix-setup.exe halvenor-fix-task.exe)
folder=$(dirname "$exe")
[ -f "$exe" ] || die "$exe does not exist: build the release first (cmake --workflow --preset release)"
for name in "${programs[@]:1}"; do
    [ -f "$folder/$name" ] || die "$folder/$name, which is signed with it, does not exist"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sign() { # <program> <signed copy> [password options...]
    local program=$1 signed=$2
    shift 2
    osslsigncode sign "${key_options[@]}" "$@" -h sha256 -n halvenor-fix \
        "${extra_options[@]}" -in "$program" -out "$signed" >"$work/sign.log" 2>&1
}
: >"$work/signatures.pem"
for name in "${programs[@]}"; do
    program=$folder/$name
    [ "$name" = halvenor-fix.exe ] && program=$exe
    # A secret typed in reaches osslsigncode through a pipe (printf is the
    # shell's own), not through its command line.
    if [ -n "$secret" ]; then
        sign "$program" "$work/$name" -readpass <(printf '%s' "$secret")
    else
        sign "$program" "$work/$name" "${pass_options[@]}"
    fi || { cat "$work/sign.log" >&2; die "signing $program failed"; }
    # PEM: the form that every osslsigncode since 2.5 attaches again.
    osslsigncode extract-signature -pem -in "$work/$name" -out "$work/$name.pem" >/dev/null ||
        die "cannot extract the signature of $name"
    cmake -DUNSIGNED="$program" -DSIGNATURE="$work/$name.pem" -DSIGNED="$work/$name.attached" \
        -DOSSLSIGNCODE="$(command -v osslsigncode)" -DCAFILE="$ca" -P "$top/packaging/attach_signature.cmake" ||
        die "the new signature of $name does not pass the release's check"
    cmp -s "$work/$name" "$work/$name.attached" ||
        die "attaching the signature of $name does not give the file that signing gave"
    { echo "$name"; cat "$work/$name.pem"; } >>"$work/signatures.pem"
done

mkdir -p "$(dirname "$out")"
cp "$work/signatures.pem" "$out"
for name in "${programs[@]}"; do
    echo "Signed $folder/$name, SHA-256 of the signed program: $(sha256sum <"$work/$name" | cut -d' ' -f1)"
done
echo "Signatures: $out"
echo "Release it with: HALVENOR_SIGNATURE=$out cmake --workflow --preset release"
