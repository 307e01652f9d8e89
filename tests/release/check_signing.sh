#!/bin/bash
# Signed releases, with a throwaway identity and real signing: the signing
# command signs every program, into one signature file, through a PKCS#12
# file (its password read from a file, or typed on a terminal), through a PKCS#11 token, and with a time stamp from a
# throwaway authority on the loopback address; the release attaches the
# signature to this tree's executable and to the one a copy of the sources
# at another path built, and both give the same signed executable, zip and
# SHA256SUMS; the release command, run as the maintainer runs it signed,
# makes that same signed release, and the release checks pass in its
# environment; the signed executable verifies against the throwaway CA and
# differs from the unsigned build only where Authenticode allows; and the
# release refuses a signature for other bytes and a damaged one. Leaves this
# tree's signed release in tests/release/signed/release. The 32-bit tree's
# check: the header offsets are those of a PE32 file.
#
#   check_signing.sh <sources> <tree> <work tree> <zip name> <signature name> <version> <SOURCE_DATE_EPOCH>
#
# The work tree is the release workflow check's: a git work tree of these
# sources, configured by the x86 preset, with the release's programs built.
set -u
src=$1 tree=$2 copy=$3 package=$4 signature_name=$5 version=$6 epoch=$7
programs=(halvenor-fix.exe halvenor-fix-setup.exe halvenor-fix-task.exe)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Keys, password and PIN live only here, outside the repository and the build
# trees, and go when the check ends.
secrets=$(mktemp -d)
tsa_pid=""
trap '[ -z "$tsa_pid" ] || kill "$tsa_pid" 2>/dev/null; rm -rf "$secrets"' EXIT
"$src/tests/release/throwaway_pki.sh" "$secrets" || { echo "FAIL: cannot make the throwaway identity"; exit 1; }

# Runs <command> every tenth of a second until it succeeds, for up to 30 s:
# what is waited for here comes in well under a second, however busy the
# machine.
wait_until() {
    local deadline=$((SECONDS + 30))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}
# The authority listens on <port> (the kernel's table of TCP sockets, state
# 0A), or its socat has ended, having failed to.
listening() { awk -v port="$(printf ':%04X' "$1")" '$2 ~ port "$" && $4 == "0A" { found = 1 } END { exit !found }' /proc/net/tcp; }
listening_or_ended() { listening "$1" || ! kill -0 "$tsa_pid" 2>/dev/null; }

# The throwaway time-stamping authority, on a free port of the loopback
# address.
export TSA_DIR=$secrets/tsa
for attempt in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 40000))
    socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork" "EXEC:$src/tests/release/tsa_reply.sh" \
        2>>"$TSA_DIR/socat.log" &
    tsa_pid=$!
    if wait_until listening_or_ended "$port" && listening "$port"; then
        break
    fi
    kill "$tsa_pid" 2>/dev/null
    tsa_pid=""
done
[ -n "$tsa_pid" ] || { echo "FAIL: cannot start the time-stamping authority: $(cat "$TSA_DIR/socat.log")"; exit 1; }
export SOFTHSM2_CONF=$secrets/softhsm2.conf
module=$(find /usr/lib -name libsofthsm2.so -path '*softhsm*' 2>/dev/null | head -1)
unsigned=$tree/halvenor-fix.exe
work=$tree/tests/release/signing
rm -rf "$work" "$tree/tests/release/signed"
mkdir -p "$work"

sign() { # <log> <signing options...>
    local log=$1
    shift
    "$src/tools/sign-release.sh" "$@" --ca "$secrets/ca.pem" >"$log" 2>&1 ||
        { fail "the signing command failed: $(cat "$log")"; return 1; }
}
# Packages <tree> into <folder> with <signature>; the output in <folder>.log.
package() { # <tree> <folder> <signature> [keep: the folder as it is]
    [ "${4:-}" = keep ] || rm -rf "$2"
    cpack --config "$1/CPackConfig.cmake" -B "$2" -D CPACK_HALVENOR_SIGNATURE="$3" \
        -D CPACK_HALVENOR_SIGNATURE_CAFILE="$secrets/ca.pem" >"$2.log" 2>&1
}

# Signing, with the key in a PKCS#12 file and on a token.
sign "$work/pkcs12.log" --pkcs12 "$secrets/signer.p12" --pass-file "$secrets/pass" \
    --out "$work/pkcs12.pem" "$unsigned"
sign "$work/pkcs11.log" --pkcs11-module "$module" --cert "$secrets/signer.pem" \
    --key "pkcs11:token=halvenor-test;object=signer;type=private" --pass-file "$secrets/pin" \
    --out "$work/pkcs11.pem" "$unsigned"
sign "$work/timestamped.log" --pkcs12 "$secrets/signer.p12" --pass-file "$secrets/pass" \
    --timestamp "http://127.0.0.1:$port/" --out "$work/timestamped.pem" "$unsigned"
# The password typed on a terminal, as the maintainer does, once the prompt
# is there: typed before, the terminal would still echo it. What the
# terminal shows stays with the secrets.
: >"$secrets/typed.log"
(wait_until grep -q "Password of the key" "$secrets/typed.log"; cat "$secrets/pass"; echo) | script -qec "'$src/tools/sign-release.sh' --pkcs12 '$secrets/signer.p12' \
    --ca '$secrets/ca.pem' --out '$work/typed.pem' '$unsigned'" /dev/null >"$secrets/typed.log" 2>&1
[ -s "$work/typed.pem" ] ||
    fail "signing with a typed password failed: $(grep -vF "$(cat "$secrets/pass")" "$secrets/typed.log")"
grep -q "Password of the key" "$secrets/typed.log" || fail "the terminal showed no prompt for the password"
for log in "$work"/*.log; do
    for secret in pass pin; do
        ! grep -qF "$(cat "$secrets/$secret")" "$log" || fail "$log holds the $secret"
    done
done
[ "$failures" -eq 0 ] || exit 1

# Attached by the release, here and to the copy's build.
here=$tree/tests/release/signed
there=$copy/build/x86/signed
package "$tree" "$here" "$work/pkcs11.pem" || fail "the signed release failed: $(cat "$here.log")"
package "$copy/build/x86" "$there" "$work/pkcs11.pem" || fail "the copy's signed release failed: $(cat "$there.log")"
[ "$failures" -eq 0 ] || exit 1
cmake -DRELEASE_DIR="$here/release" -DBINARY_DIR="$tree" -DSOURCE_DIR="$src" -DPACKAGE="$package" \
    -DVERSION="$version" -DEPOCH="$epoch" \
    -DSIGNATURE_NAME="$signature_name" -P "$src/tests/release/check_package.cmake" ||
    fail "the signed release is not the release as a Windows user gets it"
for file in SHA256SUMS "$package" "${programs[@]}" "$signature_name"; do
    cmp -s "$here/release/$file" "$there/release/$file" || fail "$file differs between this tree and the copy"
done
cmp -s "$here/release/$signature_name" "$work/pkcs11.pem" || fail "the published signature is not the one given"

# The release command, signed, in the work tree: the release it makes is the
# one above, and the release checks pass with the signature in their
# environment, as the signed workflow runs them.
signed_step() { # <log> <command...>
    local log=$1
    shift
    (cd "$copy" && HALVENOR_SIGNATURE=$work/pkcs11.pem HALVENOR_SIGNATURE_CAFILE=$secrets/ca.pem "$@") >"$log" 2>&1
}
if ! signed_step "$work/workflow-configure.log" cmake --preset x86; then
    fail "the work tree does not configure with a signature: $(cat "$work/workflow-configure.log")"
elif ! signed_step "$work/workflow-package.log" cpack --preset release; then
    fail "the signed release command refused: $(cat "$work/workflow-package.log")"
else
    for file in SHA256SUMS "$package" "${programs[@]}" "$signature_name"; do
        cmp -s "$here/release/$file" "$copy/build/x86/release/$file" ||
            fail "$file of the signed release command differs from the signed package"
    done
    (cd "$copy/build/x86/release" && sha256sum --quiet -c SHA256SUMS) >/dev/null 2>&1 ||
        fail "sha256sum -c fails in the signed release"
fi
signed_step "$work/workflow-checks.log" ctest --preset x86 -R '^release\.package' ||
    fail "the release checks fail with a signature in their environment: $(cat "$work/workflow-checks.log")"
for program in "${programs[@]}"; do
    osslsigncode verify -CAfile "$secrets/ca.pem" -in "$here/release/$program" >"$work/verify.log" 2>&1 ||
        fail "the signed $program does not verify: $(cat "$work/verify.log")"
    grep -q 'halvenor-fix throwaway signer' "$work/verify.log" || fail "$program: the signer is not the throwaway signer"
    grep -q 'Text description: halvenor-fix' "$work/verify.log" || fail "$program: the signature does not name the program"
done

# A time-stamped signature, released and verified with its time stamp.
package "$tree" "$work/timestamped" "$work/timestamped.pem" ||
    fail "the time-stamped release failed: $(cat "$work/timestamped.log")"
osslsigncode verify -CAfile "$secrets/ca.pem" -TSA-CAfile "$secrets/ca.pem" \
    -in "$work/timestamped/release/halvenor-fix.exe" >"$work/verify-timestamped.log" 2>&1 ||
    fail "the time-stamped executable does not verify: $(cat "$work/verify-timestamped.log")"
grep -q "Timestamp Server Signature verification: ok" "$work/verify-timestamped.log" ||
    fail "the time stamp was not verified: $(cat "$work/verify-timestamped.log")"

# Byte by byte: each signed program is the unsigned one with the CheckSum and
# the Certificate Table entry changed, and the signature appended.
u32() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }
for program in "${programs[@]}"; do
    unsigned_program=$tree/$program
    signed=$here/release/$program
    optional=$(($(u32 "$unsigned_program" 60) + 24))
    allowed=" $(seq -s ' ' $((optional + 65)) $((optional + 68))) $(seq -s ' ' $((optional + 129)) $((optional + 136))) "
    size=$(stat -c %s "$unsigned_program")
    while read -r offset _; do
        [[ "$allowed" == *" $offset "* ]] ||
            fail "signing $program changed byte $offset, outside the CheckSum and the Certificate Table entry"
    done < <(cmp -l -n "$size" "$unsigned_program" "$signed")
    [ "$(u32 "$signed" $((optional + 128)))" = "$size" ] ||
        fail "$program: the Certificate Table does not begin where the unsigned file ends"
    osslsigncode remove-signature -in "$signed" -out "$work/stripped.exe" >/dev/null 2>&1
    cmp -s "$work/stripped.exe" "$unsigned_program" ||
        fail "the signed $program without its signature is not the unsigned build"
    rm -f "$work/stripped.exe"
done

# Refusals, each leaving no release: a signature made for a build of one
# changed source line, and damaged signatures.
refused() { # <case> <signature> <expected reason>
    # A release from an earlier run must not survive a refused one.
    cp -r "$here" "$work/$1"
    if package "$tree" "$work/$1" "$2" keep; then
        fail "$1: the release took the signature"
    else
        # The message is wrapped; compare it with its blanks folded.
        [[ "$(tr -s ' \n' '  ' <"$work/$1.log")" == *"$3"* ]] ||
            fail "$1: no clear refusal: $(cat "$work/$1.log")"
    fi
    [ ! -e "$work/$1/release" ] || fail "$1: a refused release left a release folder"
}
line='"TSSYNC = %02X\\n"'
sed -i "s/$line/\"TSSYNC: %02X\\\\n\"/" "$copy/app/register_fix.cpp"
grep -q 'TSSYNC: ' "$copy/app/register_fix.cpp" || fail "the copy's source line was not changed"
cmake --build "$copy/build/x86" --target release_programs >"$work/changed-build.log" 2>&1 ||
    fail "the changed copy does not build"
mkdir -p "$work/changed"
for program in "${programs[@]}"; do
    cp "$copy/build/x86/$program" "$work/changed/"
done
sed -i "s/\"TSSYNC: %02X\\\\n\"/$line/" "$copy/app/register_fix.cpp"
cmake --build "$copy/build/x86" --target release_programs >>"$work/changed-build.log" 2>&1 ||
    fail "the copy does not build again"
cmp -s "$work/changed/halvenor-fix.exe" "$unsigned" && fail "the changed line did not change the executable"
sign "$work/changed.log" --pkcs12 "$secrets/signer.p12" --pass-file "$secrets/pass" \
    --out "$work/changed.pem" "$work/changed/halvenor-fix.exe" &&
    refused other_bytes "$work/changed.pem" "halvenor-fix.exe is refused: it was made for other bytes"

# A changed byte inside the set-up program's signature, near its end; the
# file cut after the tool's signature; and cut inside it.
sed -n '/^halvenor-fix-setup.exe$/,/END PKCS7/p' "$work/pkcs12.pem" | sed '1,2d;$d' | base64 -d >"$work/signature.der"
size=$(stat -c %s "$work/signature.der")
cp "$work/signature.der" "$work/flipped.der"
byte=$(od -An -t u1 -j $((size - 20)) -N 1 "$work/signature.der" | tr -d ' ')
printf "\\x$(printf %02x $((byte ^ 255)))" | dd of="$work/flipped.der" bs=1 seek=$((size - 20)) conv=notrunc 2>/dev/null
{
    sed '/^halvenor-fix-setup.exe$/,$d' "$work/pkcs12.pem"
    echo "halvenor-fix-setup.exe"
    echo "-----BEGIN PKCS7-----"
    base64 -w 64 "$work/flipped.der"
    echo "-----END PKCS7-----"
} >"$work/flipped.pem"
refused damaged "$work/flipped.pem" "halvenor-fix-setup.exe is refused: it does not verify"
sed '/^halvenor-fix-setup.exe$/,$d' "$work/pkcs12.pem" >"$work/tool-only.pem"
refused tool_only "$work/tool-only.pem" "holds no signature for halvenor-fix-setup.exe"
head -c $(($(grep -b -m1 '^halvenor-fix-setup.exe$' "$work/pkcs12.pem" | cut -d: -f1) / 2)) "$work/pkcs12.pem" >"$work/truncated.pem"
refused truncated "$work/truncated.pem" "holds no signature for halvenor-fix.exe"

[ "$failures" -eq 0 ] || exit 1
echo "signed release: $(cat "$here/release/SHA256SUMS" | tr '\n' ' ')"
