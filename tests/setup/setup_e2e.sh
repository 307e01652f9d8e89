#!/bin/bash
# halvenor-fix-setup.exe end to end, in the fresh prefix of prepare_prefix.sh
# with the emulated card: the release's two programs are unpacked into a
# download folder and run from there, as a user runs them.
#
#   setup_e2e.sh <folder of the prefix's scripts> <build tree> <case> <tests/setup sources>
#
# Cases:
#   lifecycle        set up, the task's action as Task Scheduler runs it, set
#                    up again, /remove through the Apps entry's command,
#                    /remove again
#   unusual_profile  the same in a profile whose path holds spaces, "&" and
#                    letters outside ASCII
#   shared_pc        the same on a PC where another user's task of
#                    halvenor-fix is registered, which stays byte for byte as
#                    it was; the removal started from the installed folder
#                    under another spelling of its path
#   failures         a destination that cannot be written, a task the Task
#                    Scheduler refuses, an update that fails half way, an
#                    unknown argument: each leaves the PC as it was
#   show             /show changes nothing, and prints the definition that
#                    check_task_definition.sh checks
set -u
dir=$1 build=$2 case=$3 sources=$4
out=$dir/out/$case
rm -rf "$out"
mkdir -p "$out"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Wine turns arguments and output into Windows text through the locale.
export LC_ALL=C.UTF-8

wine() { "$dir/wine-run" "$@"; }
unix_path() { wine winepath -u "$1" 2>/dev/null | tr -d '\r'; }
windows_path() { wine winepath -w "$1" 2>/dev/null | tr -d '\r'; }
windows_value() { wine cmd /c echo "$1" 2>/dev/null | tr -d '\r'; }
# A string or DWORD value, read through reg export: reg query prints through
# a code page that cannot hold every letter. A DWORD reads as 0x<hex>.
reg_value() { # <key> <name>
    rm -f "$out/export.reg"
    wine reg export "$1" "$(windows_path "$out/export.reg")" /y >/dev/null 2>&1 || return 0
    iconv -f UTF-16 -t UTF-8 "$out/export.reg" | tr -d '\r' | while IFS= read -r line; do
        case $line in
        "\"$2\"=dword:"*) printf '0x%x\n' "$((16#${line#*=dword:}))" ;;
        "\"$2\"=\""*)
            line=${line#*=\"}
            line=${line%\"}
            line=${line//\\\"/\"}
            printf '%s\n' "${line//\\\\/\\}"
            ;;
        esac
    done
}

user=$(windows_value '%USERDOMAIN%\%USERNAME%')
# The user's SID: the name of the user's own key under HKEY_USERS.
sid=$(wine reg query HKU 2>/dev/null | tr -d '\r' | grep -o 'S-1-5-21-[0-9-]*$' | head -n 1)
task_name=halvenor-fix-$sid
temp_folder=$(unix_path "$(windows_value '%TEMP%')")
tasks=$(unix_path 'C:\windows\system32\tasks')
entry_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\halvenor-fix'
card_key='HKCU\Software\Halvenor\HD Emulator'
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'

# The release, unpacked where a user would.
download='C:\Downloads\halvenor-fix'
mkdir -p "$(unix_path 'C:\')/Downloads/halvenor-fix"
download_unix=$(unix_path "$download")
cp "$build/halvenor-fix.exe" "$build/halvenor-fix-setup.exe" "$download_unix/"

[ -n "$sid" ] || { echo "FAIL: the prefix's user has no SID under HKEY_USERS: Wine failed, not set-up"; exit 1; }

finish() {
    wine reg delete "$card_key" /f >/dev/null 2>&1
    if [ "$failures" -eq 0 ]; then
        echo "PASS: $case"
    else
        echo "output of the last run:"
        cat "$out/stdout" "$out/stderr" 2>/dev/null
    fi
    exit $((failures > 0))
}

# Runs halvenor-fix-setup.exe from <folder> with <arguments>, without a
# console, as a pipe would; leaves the output in $out/stdout and $out/stderr,
# and the exit status in $status. Its every run prints its name or the
# argument it refused first: output without it means Wine ended the process
# before the program's own code ran, and the run is made once more.
run_setup() { # <Windows folder> <arguments...>
    local folder=$1 attempt
    shift
    for attempt in 1 2; do
        (cd "$(unix_path "$folder")" && wine "$folder\\halvenor-fix-setup.exe" "$@") \
            </dev/null >"$out/stdout" 2>"$out/stderr"
        status=$?
        grep -q -e 'halvenor-fix-setup' -e 'Unknown argument' "$out/stdout" "$out/stderr" && return
        [ "$attempt" = 2 ] || echo "retried: the Wine process ended (status $status) before halvenor-fix-setup.exe started"
    done
    fail "the Wine process ended (status $status) before halvenor-fix-setup.exe started, twice: Wine failed, not set-up"
    finish
}

# Starts <command line> as Task Scheduler and Settings start theirs.
run_command_line() { # <command line> <Windows working folder>
    (cd "$build" && wine run-command-line.exe "$1" "$2") </dev/null >"$out/stdout" 2>"$out/stderr"
    status=$?
}

expect_status() { [ "$status" = "$1" ] || fail "$2: exit status $status, expected $1"; }
expect_output() { # <what> <text...>
    local what=$1 text
    shift
    for text in "$@"; do
        grep -qF -- "$text" "$out/stdout" "$out/stderr" || fail "$what: the output does not say '$text'"
    done
}

reset_card() { wine reg delete "$card_key" /f >/dev/null 2>&1; return 0; }
expect_card_fixed() {
    local register value
    for register in F570:0x41 F575:0x1a; do
        value=$(reg_value "$card_key\\Registers" "${register%%:*}")
        [ "$value" = "${register#*:}" ] || fail "$1: register ${register%%:*} is '$value', expected ${register#*:}"
    done
}

# What set-up may change: the programs folder, the task store, the entry and
# the temporary folder.
state() {
    echo "programs folder:"
    if [ -d "$programs_unix" ]; then (cd "$programs_unix" && find . -mindepth 1 | sort); else echo "(none)"; fi
    echo "tasks:"
    (cd "$tasks" && find . -mindepth 1 | sort)
    echo "entry:"
    wine reg query "$entry_key" 2>/dev/null | tr -d '\r' | grep -av '^$' || echo "(none)"
    echo "temporary folder:"
    ls -A "$temp_folder" | grep halvenor || true
}
expect_state() { # <what> <state before>
    local now
    now=$(state)
    [ "$now" = "$2" ] || fail "$1: the PC is not as it was. Before:
$2
After:
$now"
}

# The task definition /show prints, and its values.
show_definition() {
    run_setup "$download" /show
    sed -n '/^<?xml/,$p' "$out/stdout" | tr -d '\r' >"$out/definition.xml"
}
definition_value() { # <element> (local name)
    xmllint --xpath "string(//*[local-name()='$1'])" "$out/definition.xml" 2>/dev/null
}

# Where set-up puts things for the profile whose local application data is
# <folder>: Windows' default, %USERPROFILE%\AppData\Local, when none is given.
locate() { # [<folder>]
    local local_appdata=${1:-$(windows_value '%USERPROFILE%')\\AppData\\Local}
    programs="$local_appdata\\Programs"
    folder="$programs\\halvenor-fix"
    programs_unix=$(unix_path "$programs")
    folder_unix=$(unix_path "$folder")
}

# Set-up, the task's action, set-up again, removal and removal again, in the
# profile in use; <label> names it in failures. The removal is started as
# Settings > Apps starts it, through the entry's command, or with
# <removal> "other_spelling" from the installed folder under another
# spelling of its path: the Z: drive, which Wine maps to /. (Wine gives a
# program started under its short 8.3 name its long name back, so that
# spelling would show nothing here.)
whole_cycle() { # <label> [<local application data>] [<removal>]
    local label=$1 removal=${3:-entry} before tasks_before
    locate "${2:-}"
    before=$(state)
    tasks_before=$(cd "$tasks" && ls -A)
    [ ! -e "$programs_unix" ] || fail "$label: the programs folder exists before set-up"

    reset_card
    run_setup "$download"
    expect_status 0 "$label: set-up"
    expect_output "$label: set-up" "Copied halvenor-fix.exe and halvenor-fix-setup.exe into" "$folder" \
        "Registered the task \\$task_name" "Added halvenor-fix to Settings > Apps." \
        "TSSTATEM = 40" "TSSTATEM = 41" "TSSYNC = 0A" "TSSYNC = 1A" \
        "halvenor-fix.exe ended with exit status 0: both bits are set." "\"$folder\\halvenor-fix-setup.exe\" /remove"
    expect_card_fixed "$label: set-up's run of the tool"
    for program in halvenor-fix.exe halvenor-fix-setup.exe; do
        cmp -s "$download_unix/$program" "$folder_unix/$program" || fail "$label: the installed $program is not the release's"
    done
    [ -f "$tasks/$task_name" ] || fail "$label: no task \\$task_name in the Task Scheduler"
    # <value> <expected>
    while IFS='|' read -r name expected; do
        actual=$(reg_value "$entry_key" "$name")
        [ "$actual" = "$expected" ] || fail "$label: the entry's $name is '$actual', expected '$expected'"
    done <<EOF
DisplayName|halvenor-fix
DisplayVersion|1.0.0
Publisher|$(sed -n 's/^Copyright (c) [0-9]* //p' "$sources/../../LICENSE")
InstallLocation|$folder
UninstallString|"$folder\\halvenor-fix-setup.exe" /remove
QuietUninstallString|"$folder\\halvenor-fix-setup.exe" /remove /quiet
NoModify|0x1
NoRepair|0x1
EOF
    size=$(reg_value "$entry_key" EstimatedSize)
    [ "$((size))" -gt 0 ] 2>/dev/null || fail "$label: the entry's EstimatedSize is '$size'"

    # The task's action as Task Scheduler starts it: the Command as written,
    # in the WorkingDirectory. Wine keeps only part of a task, so the
    # definition comes from /show.
    show_definition
    command=$(definition_value Command)
    working=$(definition_value WorkingDirectory)
    [ "$command" = "\"$folder\\halvenor-fix.exe\"" ] || fail "$label: the task runs $command"
    "$sources/check_task_definition.sh" "$out/definition.xml" "$user" "$sid" "$folder\\halvenor-fix.exe" "$folder" \
        "$sources/events" || fail "$label: the task definition does not hold"
    reset_card
    run_command_line "$command" "$working"
    expect_status 0 "$label: the task's action"
    expect_card_fixed "$label: the task's action"

    run_setup "$download"
    expect_status 0 "$label: set-up again"
    expect_output "$label: set-up again" "Updated halvenor-fix.exe and halvenor-fix-setup.exe in" \
        "Replaced the task \\$task_name" "Updated halvenor-fix in Settings > Apps."
    # This user's task beside whatever other users' tasks were there.
    [ "$(cd "$tasks" && ls -A | sort)" = "$(printf '%s\n' $tasks_before "$task_name" | sort)" ] ||
        fail "$label: after set-up again the tasks are: $(ls -A "$tasks")"
    [ "$(ls -A "$folder_unix" | tr '\n' ' ')" = "halvenor-fix-setup.exe halvenor-fix.exe " ] ||
        fail "$label: after set-up again the folder holds: $(ls -A "$folder_unix")"

    if [ "$removal" = other_spelling ]; then
        # The installed folder under another spelling is still the folder
        # this program runs from, and must not delete its own file.
        local spelling
        spelling="Z:$(cd "$folder_unix" && pwd -P | tr / '\\')"
        run_command_line "\"$spelling\\halvenor-fix-setup.exe\" /remove /quiet" "$spelling"
        expect_status 0 "$label: /remove from $spelling"
    else
        # Removal as Settings > Apps starts it.
        run_command_line "$(reg_value "$entry_key" UninstallString)" "$folder"
        expect_status 0 "$label: the entry's UninstallString"
    fi
    expect_output "$label: removal" "Removed the task \\$task_name." "Removed halvenor-fix from Settings > Apps." \
        "goes as soon as this program has ended" "halvenor-fix is removed."
    for _ in $(seq 50); do
        [ -e "$programs_unix" ] || [ -n "$(ls -A "$temp_folder" | grep halvenor)" ] || break
        sleep 0.2
    done
    expect_state "$label: after removal" "$before"

    run_setup "$download" /remove
    expect_status 0 "$label: /remove again"
    expect_output "$label: /remove again" "there is nothing to remove"
    expect_state "$label: after /remove again" "$before"
}

case $case in
lifecycle)
    whole_cycle "default profile"
    ;;
unusual_profile)
    # The profile's local application data, moved to a path with spaces, "&"
    # and letters outside ASCII, as Windows allows for a user's folders.
    profile='C:\users\Zoë & Jürgen Åström\AppData\Local'
    mkdir -p "$(unix_path 'C:\users')/Zoë & Jürgen Åström/AppData/Local"
    wine reg add "$shell_folders" /v 'Local AppData' /t REG_EXPAND_SZ /d "$profile" /f >/dev/null
    whole_cycle "profile '$profile'" "$profile"
    grep -q '&amp;' "$out/definition.xml" || fail "the definition does not escape the path's &"
    wine reg add "$shell_folders" /v 'Local AppData' /t REG_EXPAND_SZ /d '%USERPROFILE%\AppData\Local' /f >/dev/null
    ;;
shared_pc)
    # Another user's set-up registered the same definition under that
    # user's SID, as schtasks does from its XML.
    other_sid=S-1-5-21-0-0-0-1001
    other_task=halvenor-fix-$other_sid
    show_definition
    sed -e "s/$sid/$other_sid/g" -e 's/\\users\\[^\\]*\\/\\users\\other\\/g' "$out/definition.xml" \
        >"$(unix_path 'C:\')/other-user-task.xml"
    wine schtasks /create /xml 'C:\other-user-task.xml' /tn "$other_task" >/dev/null 2>&1
    rm -f "$(unix_path 'C:\')/other-user-task.xml"
    if [ ! -f "$tasks/$other_task" ]; then
        fail "schtasks /create did not register the other user's task: Wine failed, not set-up"
        finish
    fi
    grep -q "$other_sid" "$tasks/$other_task" || fail "the other user's task does not name its own SID"
    cp "$tasks/$other_task" "$out/other-user-task.before"
    whole_cycle "PC shared with another user" "" other_spelling
    cmp -s "$out/other-user-task.before" "$tasks/$other_task" ||
        fail "the other user's task \\$other_task is not as it was: $(ls -l "$tasks")"
    wine schtasks /delete /tn "$other_task" /f >/dev/null 2>&1
    rm -f "$tasks/$other_task"
    ;;
failures)
    locate
    # The destination cannot be written: a file holds the folder's name.
    mkdir -p "$programs_unix"
    touch "$folder_unix"
    before=$(state)
    run_setup "$download"
    expect_status 2 "destination not writable"
    expect_output "destination not writable" "Set-up stopped while creating the folder $folder" \
        "Nothing was changed: the PC is as it was before."
    expect_state "destination not writable" "$before"
    rm -rf "$folder_unix" "$programs_unix"

    # The Task Scheduler refuses the task: its store holds a folder where
    # the task's file goes.
    mkdir "$tasks/$task_name"
    before=$(state)
    run_setup "$download"
    expect_status 2 "task refused"
    expect_output "task refused" "Set-up stopped while registering the task \\$task_name" \
        "Nothing was changed: the PC is as it was before."
    expect_state "task refused" "$before"
    rmdir "$tasks/$task_name"

    # An update that fails half way: an earlier release is set up, then the
    # new one cannot move the installed set-up program aside, after it has
    # replaced the tool. The earlier install stays whole, and works.
    earlier='C:\Downloads\halvenor-fix-earlier'
    earlier_unix="$(unix_path 'C:\')/Downloads/halvenor-fix-earlier"
    mkdir -p "$earlier_unix"
    cp "$download_unix"/*.exe "$earlier_unix/"
    printf 'E' >>"$earlier_unix/halvenor-fix.exe"   # other bytes, still a program
    run_setup "$earlier"
    expect_status 0 "earlier release"
    mkdir "$folder_unix/halvenor-fix-setup.exe.old"
    touch "$folder_unix/halvenor-fix-setup.exe.old/in-the-way"
    before=$(state)
    run_setup "$download"
    expect_status 2 "update failing half way"
    expect_output "update failing half way" "Set-up stopped while moving the installed $folder\\halvenor-fix-setup.exe aside" \
        "Nothing was changed: the PC is as it was before."
    expect_state "update failing half way" "$before"
    cmp -s "$earlier_unix/halvenor-fix.exe" "$folder_unix/halvenor-fix.exe" ||
        fail "update failing half way: the installed tool is not the earlier release's"
    reset_card
    show_definition
    run_command_line "$(definition_value Command)" "$(definition_value WorkingDirectory)"
    expect_status 0 "the earlier install's task action"
    expect_card_fixed "the earlier install's task action"
    rm -rf "$folder_unix/halvenor-fix-setup.exe.old"
    run_setup "$download" /remove
    expect_status 0 "removing the earlier install"

    # An unknown argument changes nothing.
    before=$(state)
    run_setup "$download" /frobnicate
    expect_status 1 "unknown argument"
    expect_output "unknown argument" "Unknown argument: /frobnicate" "halvenor-fix-setup /remove"
    expect_state "unknown argument" "$before"
    ;;
show)
    locate
    before=$(state)
    show_definition
    expect_status 0 "/show"
    expect_output "/show" "Nothing is changed." "$download\\halvenor-fix.exe" "into $folder (creating it)"
    expect_state "/show" "$before"
    "$sources/check_task_definition.sh" "$out/definition.xml" "$user" "$sid" "$folder\\halvenor-fix.exe" "$folder" \
        "$sources/events" || fail "the task definition does not hold"
    run_setup "$download" '/?'
    expect_status 0 "/?"
    expect_output "/?" "halvenor-fix-setup /remove" "Exit status: 0 done"
    ;;
*)
    fail "unknown case $case"
    ;;
esac
finish
