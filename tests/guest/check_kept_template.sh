#!/bin/bash
# The emulated PC's kept template prefixes: only a prefix made completely is
# kept, one set per guest, each of the tree's two templates on its own; a
# tree gets a copy only where it has no complete one of its own, and a copy
# that fails leaves neither a half-copied prefix nor a kept one. Stand-in
# prefixes (a few files and a hard link) in a stand-in guest folder; no
# guest runs.
#
#   check_kept_template.sh <kept-template.sh> <scratch folder>
set -u
kept_template=$1 scratch=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
rm -rf "$scratch"
mkdir -p "$scratch/guest" "$scratch/stubs"
guest=$scratch/guest

# A configured tree with its two template folders; "complete" gives the
# 64-bit one (or, with a second word, the 32-bit one) a prefix that Wine
# finished making, "half" one that it did not.
tree() { # <name> [complete|half [complete|half]]
    local tree=$scratch/$1 name state
    for name in wine-template wine-template-win32; do
        # Its scripts, which name the tree, as configure writes them.
        mkdir -p "$tree/$name"
        for script in wine-prefix wine-env wine-run; do
            echo "$script of $name: WINEPREFIX=$tree/$name/wineprefix" >"$tree/$name/$script"
            # Written at configure time, before Wine made the prefix.
            touch -d "@$(($(date +%s) - 60))" "$tree/$name/$script"
        done
        state=${2:-}
        [ "$name" = wine-template ] || state=${3:-}
        [ -n "$state" ] || continue
        local prefix=$tree/$name/wineprefix
        mkdir -p "$prefix/drive_c/windows"
        echo "registry of $1's $name" >"$prefix/system.reg"
        echo "a library" >"$prefix/drive_c/windows/a.dll"
        ln "$prefix/drive_c/windows/a.dll" "$prefix/drive_c/windows/b.dll"
        [ "$state" = half ] || echo "win64 wine-test" >"$prefix/.complete"
    done
    echo "$tree"
}
# <case> <expected status> <command...>: its output in $out.
run() {
    local name=$1 expected=$2
    shift 2
    out=$("$@" 2>&1)
    local status=$?
    [ "$status" = "$expected" ] || fail "$name: status $status, expected $expected: $out"
}
# What the guest keeps: one line per prefix, kept-<digest>-<template>.
kept() { (cd "$guest" && ls -d kept-* 2>/dev/null | grep -v '^kept.lock$'); }
kept_of() { ls -d "$guest"/kept-*-"$1" 2>/dev/null; }

# Nothing kept yet: a tree keeps its own making.
first=$(tree first)
run "restore, nothing kept" 0 "$kept_template" restore "$guest" "$first"
[ ! -e "$first/wine-template/wineprefix" ] || fail "restore with nothing kept made a prefix"

# A prefix Wine did not finish is never kept; a complete one is, whole, and
# the one older steps made goes.
mkdir -p "$guest/kept-0000000000000000-wine-template" "$guest/kept-0000000000000000-wine-template.partial.1"
made=$(tree made complete half)
run "keep" 0 "$kept_template" keep "$guest" "$made"
[ "$(kept | wc -l)" = 1 ] && [ -n "$(kept_of wine-template)" ] || fail "the guest keeps, not the one complete prefix: $(kept)"
[ ! -e "$guest/kept-0000000000000000-wine-template" ] || fail "the one older steps made was not removed"
[ ! -e "$guest/kept-0000000000000000-wine-template.partial.1" ] || fail "a half-kept one was not removed"
diff -r "$made/wine-template/wineprefix" "$(kept_of wine-template)" >/dev/null ||
    fail "the kept prefix differs from the tree's"
grep -q "wine-template prefix is kept for the next tree" <<<"$out" || fail "keep did not say what it kept: $out"
# One that Wine finished before the tree wrote its scripts anew was made by
# other steps than those it would be named by: it is not kept.
stale=$(tree stale complete)
echo "changed steps" >>"$stale/wine-template/wine-prefix"
run "keep one made by older steps" 0 "$kept_template" keep "$guest" "$stale"
[ "$(kept | wc -l)" = 1 ] || fail "a prefix made before its scripts changed was kept: $(kept)"
# The 32-bit one, once a tree has it complete, joins the set.
win32=$(tree win32 complete complete)
echo "another" >"$win32/wine-template/wineprefix/system.reg"
run "keep the 32-bit one" 0 "$kept_template" keep "$guest" "$win32"
[ "$(kept | wc -l)" = 2 ] || fail "the guest keeps $(kept | wc -l) prefixes, not two: $(kept)"
diff -r "$made/wine-template/wineprefix" "$(kept_of wine-template)" >/dev/null ||
    fail "keeping the 32-bit prefix replaced the kept 64-bit one"

# Copies go to a tree with no prefix and to one with a half-made one (the
# hard links inside stay links); one with its own complete prefix keeps it.
for case in none half; do
    target=$(tree "to-$case" "${case/none/}" "${case/none/}")
    run "restore to $case" 0 "$kept_template" restore "$guest" "$target"
    for name in wine-template wine-template-win32; do
        diff -r "$(kept_of $name)" "$target/$name/wineprefix" >/dev/null ||
            fail "restore to a tree with $case: the copy of $name differs from the kept prefix"
        [ "$(stat -c %h "$target/$name/wineprefix/drive_c/windows/a.dll")" = 2 ] ||
            fail "restore to a tree with $case: $name's hard links were not kept"
    done
done
# Other making steps, other prefixes.
changed=$(tree changed)
echo "another step" >>"$changed/wine-template/wine-prefix"
run "restore, other steps" 0 "$kept_template" restore "$guest" "$changed"
[ ! -e "$changed/wine-template/wineprefix" ] || fail "a prefix made by other steps was restored"
own=$(tree own complete)
echo "its own" >"$own/wine-template/wineprefix/system.reg"
run "restore to a tree with its own" 0 "$kept_template" restore "$guest" "$own"
[ "$(cat "$own/wine-template/wineprefix/system.reg")" = "its own" ] || fail "restore replaced a tree's complete prefix"

# A keep with other steps, which replaces the kept prefix, waits for a
# restore that is copying it: the copy is whole. The restore's copy starts
# once the keep has had a second to go ahead of it.
mkdir -p "$scratch/slow-stubs"
printf '#!/bin/sh\nfor _ in $(seq 200); do [ -e %q ] && break; sleep 0.1; done\nexec /bin/cp "$@"\n' \
    "$scratch/go" >"$scratch/slow-stubs/cp"
chmod +x "$scratch/slow-stubs/cp"
slow=$(tree slow)
newer=$(tree newer complete)
echo "newer steps" >>"$newer/wine-template/wine-prefix"
touch -d "@$(($(date +%s) - 60))" "$newer/wine-template/wine-prefix"
PATH=$scratch/slow-stubs:$PATH "$kept_template" restore "$guest" "$slow" >/dev/null 2>&1 &
restoring=$!
sleep 0.5
"$kept_template" keep "$guest" "$newer" >"$scratch/keep.out" 2>&1 &
keeping=$!
sleep 1
touch "$scratch/go"
wait "$restoring" || fail "the restore beside a keep failed"
wait "$keeping" || fail "the keep beside a restore failed: $(cat "$scratch/keep.out")"
diff -r "$made/wine-template/wineprefix" "$slow/wine-template/wineprefix" >/dev/null ||
    fail "a restore beside a keep that replaced the kept prefix copied it incompletely"
diff -r "$newer/wine-template/wineprefix" "$(kept_of wine-template)" >/dev/null ||
    fail "the keep beside a restore did not keep its prefix"

# A copy that fails: no half-copied prefix in the tree, nor a kept one.
printf '#!/bin/sh\nmkdir -p "$3"\nexit 1\n' >"$scratch/stubs/cp"
chmod +x "$scratch/stubs/cp"
failing=$(tree failing)
PATH=$scratch/stubs:$PATH run "restore, the copy fails" 1 "$kept_template" restore "$guest" "$failing"
left=$(find "$failing/wine-template" "$failing/wine-template-win32" -mindepth 1 ! -name 'wine-*')
[ -z "$left" ] || fail "a failed restore left: $left"
rm -rf "$guest"/kept-*
PATH=$scratch/stubs:$PATH run "keep, the copy fails" 1 "$kept_template" keep "$guest" "$made"
left=$(kept)
[ -z "$left" ] || fail "a failed keep left: $left"

[ "$failures" -eq 0 ] && echo "PASS: the emulated PC's kept template prefixes"
exit $((failures > 0))
