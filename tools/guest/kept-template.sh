#!/bin/bash
# Keeps the template Wine prefixes that the emulated PC made for a tree (the
# 64-bit one, wine-template, and the 32-bit one, wine-template-win32), with
# the guest that made them, and gives a copy of each to the next tree that
# needs one: Wine takes minutes to make a prefix there, and the same guest
# with the same making steps makes the same prefix. Each kept prefix is
# named by a digest of those steps: the template's wine-prefix, wine-env and
# wine-run scripts as the tree wrote them, less the tree's own path. A
# prefix is kept only if Wine finished making it (.complete) after the tree
# last wrote those scripts, so that it was made by the steps it is named
# by. The guest's own Wine version and the prefix's architecture are
# written in each prefix, and a tree's wine-prefix makes the prefix anew
# where they differ. A guest keeps one of each template; a newer one
# replaces it, and they are deleted with the guest. A copy goes only into a
# tree that has no complete prefix of its own.
#
#   kept-template.sh restore <guest folder> <tree>   before the guest runs
#   kept-template.sh keep <guest folder> <tree>      after it ran and ended
#
# Says in one line what it copied; a copy that fails leaves no half-copied
# prefix, says why, and ends with status 1 (the guest then makes its own).
set -uo pipefail
usage() {
    echo "usage: kept-template.sh restore|keep <guest folder> <tree>" >&2
    exit 2
}
[ $# = 3 ] && [ -d "$2" ] && [ -d "$3" ] || usage
action=$1 guest=$2 tree=$(realpath "$3")
templates=(wine-template wine-template-win32)

# Where <template> of the tree is kept, or nothing for a template the tree
# does not have.
kept_as() { # <template>
    local scripts=$tree/$1 steps digest
    [ -f "$scripts/wine-prefix" ] && [ -f "$scripts/wine-env" ] && [ -f "$scripts/wine-run" ] || return 0
    steps=$(cat "$scripts/wine-prefix" "$scripts/wine-env" "$scripts/wine-run") || return 0
    digest=$(printf '%s' "${steps//"$tree"/<tree>}" | sha256sum | cut -c1-16)
    echo "$guest/kept-$digest-$1"
}
# True when Wine finished <template>'s prefix after the tree last wrote the
# scripts that made it.
made_by_its_steps() { # <template>
    local complete=$tree/$1/wineprefix/.complete script
    [ -f "$complete" ] || return 1
    for script in wine-prefix wine-env wine-run; do
        [ "$complete" -nt "$tree/$1/$script" ] || return 1
    done
}

# Copies <from> to <to> through a folder beside it, so that <to> is either
# whole or not there; what a copier that was killed left there goes first.
copy() { # <from> <to>
    local partial=$2.partial.$$ stale
    for stale in "$2".partial.*; do
        [ ! -d "$stale" ] || rm -rf --one-file-system "$stale"
    done
    if cp -a "$1" "$partial" && mv -T "$partial" "$2"; then
        return 0
    fi
    rm -rf --one-file-system "$partial"
    return 1
}

# Trees read what is kept together, and one at a time writes it.
exec 9>>"$guest/kept.lock"
status=0
case $action in
restore)
    flock -s 9
    for name in "${templates[@]}"; do
        from=$(kept_as "$name") to=$tree/$name/wineprefix
        [ -n "$from" ] && [ -f "$from/.complete" ] && [ ! -f "$to/.complete" ] || continue
        rm -rf --one-file-system "$to"
        if copy "$from" "$to"; then
            echo "The emulated PC's $name prefix is a copy of the one it made before ($from)"
        else
            echo "The emulated PC's kept $name prefix $from could not be copied to $to: the guest makes one" >&2
            status=1
        fi
    done
    ;;
keep)
    flock 9
    for name in "${templates[@]}"; do
        from=$tree/$name/wineprefix to=$(kept_as "$name")
        [ -n "$to" ] && [ ! -f "$to/.complete" ] && made_by_its_steps "$name" || continue
        rm -rf --one-file-system "$to"
        if copy "$from" "$to"; then
            echo "The emulated PC's $name prefix is kept for the next tree ($to)"
            # The one that older making steps made goes, and what a keeper
            # that was killed left half-copied.
            for old in "$guest"/kept-*-"$name" "$guest"/kept-*-"$name".partial.*; do
                [ "$old" = "$to" ] || [ ! -d "$old" ] || rm -rf --one-file-system "$old"
            done
        else
            echo "The $name prefix $from could not be kept in $to" >&2
            status=1
        fi
    done
    ;;
*) usage ;;
esac
exit "$status"
