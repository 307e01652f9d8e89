#!/bin/bash
# halvenor-fix-setup.exe end to end, in the fresh prefix of prepare_prefix.sh
# with the emulated card: the release's two programs are unpacked into a
# download folder and run from there, as a user runs them.
#
#   setup_e2e.sh <folder of the prefix's scripts> <build tree> <case> <tests/setup sources>
#                <tests/setup build folder, with planted/wtsapi32.dll and imports-wtsapi32.exe>
#
# Cases:
#   lifecycle        set up, its entry saving the definition it registered,
#                    the task's action as Task Scheduler runs it, set up
#                    again, /remove through the Apps entry's command, /remove
#                    again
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
#   pc_folders       the PC's log folder as a user could have left it, as far
#                    as Wine can make it so: a file in it with a second name
#                    outside it, rights that let every user write in it, a
#                    program that holds it open sharing nothing. Set-up
#                    refuses the first, makes the second its own, and goes
#                    ahead beside the third; removal leaves what is not
#                    set-up's and says why; nothing outside is changed
#   all_users        /all-users beside a user's own set-up: the PC's folders,
#                    task and Apps entry, /show, /status, the installed task
#                    program run by a user, and removal, which leaves the
#                    user's set-up as it was
#   question         set-up started with no arguments, by a double-click or
#                    from a Command Prompt, asks for whom, and each answer
#                    typed does what it says; with an argument, or its input
#                    redirected, it asks nothing
#   planted_dll      a wtsapi32.dll beside set-up and in the temporary
#                    folder, which Wine would load from there: no run of
#                    set-up or of removal's copy loads it, in either scope
set -u
dir=$1 build=$2 case=$3 sources=$4 test_programs=$5
. "$sources/../support/setup_prefix.sh"

# Set-up, the task's action, set-up again, removal and removal again, in the
# profile in use; <label> names it in failures. The removal is started as
# Settings > Apps starts it, through the entry's command, or with
# <removal> "other_spelling" from the installed folder under another
# spelling of its path: the Z: drive, which Wine maps to /. (Wine gives a
# program started under its short 8.3 name its long name back, so that
# spelling would show nothing here.)
user_files_gone() {
    [ ! -e "$programs_unix" ] && [ ! -e "$log_folder_unix" ] && [ -z "$(ls -A "$temp_folder" | grep halvenor)" ]
}
pc_files_gone() { [ ! -e "$pc_folder_unix" ] && [ ! -e "$pc_log_folder_unix" ]; }
# Where set-up for all users puts things.
locate_pc() {
    pc_folder="$(windows_folder '%ProgramFiles(x86)%')\\halvenor-fix"
    pc_folder_unix=$(unix_path "$pc_folder")
    pc_log_folder="$(windows_folder '%ProgramData%')\\halvenor-fix"
    pc_log_folder_unix=$(unix_path "$pc_log_folder")
    pc_task=halvenor-fix-all-users
}
whole_cycle() { # <label> [<local application data>] [<removal>]
    local label=$1 removal=${3:-entry} before tasks_before
    locate "${2:-}"
    before=$(state)
    tasks_before=$(cd "$tasks" && ls -A)
    [ ! -e "$programs_unix" ] || fail "$label: the programs folder exists before set-up"

    reset_card
    run_setup "$download"
    expect_status 0 "$label: set-up"
    expect_first_lines "$label: set-up" "The card is fixed now: both bits are set." "halvenor-fix is set up only for you ("
    ! grep -q "For whom?" "$out/stdout" || fail "$label: set-up with its input redirected asked for whom"
    expect_output "$label: set-up" \
        "Copied the programs and registered the task." "Added halvenor-fix to Settings > Apps." \
        "Windows will fix the card again at each of your logons and each wake." \
        "TSSTATEM = 40" "TSSTATEM = 41" "TSSYNC = 0A" "TSSYNC = 1A" \
        "halvenor-fix.exe ended with exit status 0: both bits are set." "\"$folder\\halvenor-fix-setup.exe\" /remove"
    # Where it all is, which set-up's own words leave to /status.
    run_setup "$download" /status
    expect_status 0 "$label: /status"
    expect_output "$label: /status" "is set up for you, in" "$folder" "The task \\$task_name: registered" \
        "keeps a record of each run" "The log: $log"
    expect_card_fixed "$label: set-up's run of the tool"
    for program in halvenor-fix.exe halvenor-fix-task.exe halvenor-fix-setup.exe; do
        cmp -s "$download_unix/$program" "$folder_unix/$program" || fail "$label: the installed $program is not the release's"
    done
    [ -f "$tasks/$task_name" ] || fail "$label: no task \\$task_name in the Task Scheduler"
    # <value> <expected>
    while IFS='|' read -r name expected; do
        actual=$(reg_value "$entry_key" "$name")
        [ "$actual" = "$expected" ] || fail "$label: the entry's $name is '$actual', expected '$expected'"
    done <<EOF
DisplayName|halvenor-fix
DisplayVersion|$version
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
    # definition comes from /show. It prints nothing, and keeps its record.
    show_definition
    command=$(definition_value Command)
    working=$(definition_value WorkingDirectory)
    [ "$command" = "\"$folder\\halvenor-fix-task.exe\"" ] || fail "$label: the task runs $command"
    "$sources/check_task_definition.sh" "$out/definition.xml" "$user" "$sid" "$folder\\halvenor-fix-task.exe" \
        "$folder" "$sources/events" || fail "$label: the task definition does not hold"
    # The entry saves the very definition set-up registered, which /show
    # prints: compared as reg export writes a string, with "\", '"' and each
    # line end escaped.
    [ "$(wine_answer "reg export '$entry_key'" ask_export "$entry_key")" = exported ] &&
        [ "$(iconv -f UTF-16 -t UTF-8 "$out/export.reg" | tr -d '\r' |
            sed -n 's/^"HalvenorFixTaskDefinition"="\(.*\)"$/\1/p')" = \
            "$(sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' "$out/definition.xml" | awk '{ printf "%s\\n", $0 }')" ] ||
        fail "$label: the entry does not save the definition set-up registered"
    reset_card
    run_command_line "$command" "$working"
    expect_status 0 "$label: the task's action"
    expect_card_fixed "$label: the task's action"
    [ ! -s "$out/stdout" ] && [ ! -s "$out/stderr" ] || fail "$label: the task's action printed something"
    grep -q "exit status 0: both bits are set" "$log_unix" 2>/dev/null || fail "$label: the log has no record of the run"

    run_setup "$download"
    expect_status 0 "$label: set-up again"
    expect_first_lines "$label: set-up again" "The card is fixed now: both bits are set."
    expect_output "$label: set-up again" \
        "Updated the programs and replaced the task." "Updated halvenor-fix in Settings > Apps."
    # This user's task beside whatever other users' tasks were there.
    [ "$(cd "$tasks" && ls -A | sort)" = "$(printf '%s\n' $tasks_before "$task_name" | sort)" ] ||
        fail "$label: after set-up again the tasks are: $(ls -A "$tasks")"
    [ "$(ls -A "$folder_unix" | sort | tr '\n' ' ')" = "halvenor-fix-setup.exe halvenor-fix-task.exe halvenor-fix.exe " ] ||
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
    expect_first_lines "$label: removal" "halvenor-fix is removed for you ("
    expect_output "$label: removal" "Removed the task \\$task_name." "Removed halvenor-fix from Settings > Apps." \
        "go as soon as this program has ended"
    # The removal's copy finishes once this removal has ended.
    wait_until 10 user_files_gone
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
    move_local_appdata "$profile"
    whole_cycle "profile '$profile'" "$profile"
    grep -q '&amp;' "$out/definition.xml" || fail "the definition does not escape the path's &"
    move_local_appdata
    ;;
shared_pc)
    # Another user's set-up registered the same definition under that
    # user's SID, as schtasks does from its XML.
    other_sid=S-1-5-21-0-0-0-1001
    other_task=halvenor-fix-$other_sid
    show_definition
    sed -e "s/$sid/$other_sid/g" -e 's/\\users\\[^\\]*\\/\\users\\other\\/g' "$out/definition.xml" \
        >"$drive_c/other-user-task.xml"
    wine schtasks /create /xml 'C:\other-user-task.xml' /tn "$other_task" >/dev/null 2>&1
    rm -f "$drive_c/other-user-task.xml"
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
    earlier_unix="$drive_c/Downloads/halvenor-fix-earlier"
    mkdir -p "$earlier_unix"
    cp "$download_unix"/*.exe "$earlier_unix/"
    # Other bytes, still a program: the set-up program's own, since it sets
    # up no tool or task program but the ones it was made with.
    printf 'E' >>"$earlier_unix/halvenor-fix-setup.exe"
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
    cmp -s "$earlier_unix/halvenor-fix-setup.exe" "$folder_unix/halvenor-fix-setup.exe" ||
        fail "update failing half way: the installed set-up program is not the earlier release's"
    reset_card
    show_definition
    run_command_line "$(definition_value Command)" "$(definition_value WorkingDirectory)"
    expect_status 0 "the earlier install's task action"
    expect_card_fixed "the earlier install's task action"
    rm -rf "$folder_unix/halvenor-fix-setup.exe.old"
    run_setup "$download" /remove
    expect_status 0 "removing the earlier install"

    # A task program beside set-up that is not the one set-up was made
    # with, as another user who could write in the folder could have left
    # one: set-up refuses it, for all users too, and changes nothing.
    swapped='C:\Downloads\halvenor-fix-swapped'
    swapped_unix="$drive_c/Downloads/halvenor-fix-swapped"
    mkdir -p "$swapped_unix"
    cp "$download_unix"/*.exe "$swapped_unix/"
    printf 'X' >>"$swapped_unix/halvenor-fix-task.exe"
    for scope in "" /all-users; do
        before=$(state)
        run_setup "$swapped" $scope /quiet
        expect_status 2 "a swapped task program, set-up $scope"
        expect_output "a swapped task program, set-up $scope" "it is not the program this set-up was made with" \
            "Nothing was changed: the PC is as it was before."
        expect_state "a swapped task program, set-up $scope" "$before"
        locate_pc
        [ ! -e "$pc_folder_unix" ] || fail "a swapped task program: set-up $scope left $pc_folder_unix"
    done
    rm -rf "$swapped_unix"

    # Set-up's own file open in another program that may rename it, which
    # could then put another file at its name for set-up to copy of itself:
    # set-up refuses, in both scopes, and changes nothing.
    release=$out/release
    rm -f "$release"
    (cd "$build/tests" && HALVENOR_TEST_PROGRAM=read-hold HALVENOR_TEST_SHARE=rename \
        HALVENOR_TEST_FILE="$download\\halvenor-fix-setup.exe" HALVENOR_TEST_RELEASE="Z:${release//\//\\}" \
        wine task-test-program.exe) </dev/null >"$out/holder" 2>&1 &
    holder=$!
    if wait_until 10 grep -q held "$out/holder"; then
        for scope in "" /all-users; do
            before=$(state)
            run_setup "$download" $scope /quiet
            expect_status 2 "set-up's file open for renaming, set-up $scope"
            expect_output "set-up's file open for renaming, set-up $scope" \
                "so set-up cannot be sure that the copy it would make of itself is this program" "Nothing was changed."
            expect_state "set-up's file open for renaming, set-up $scope" "$before"
        done
    else
        fail "the test's program did not open set-up's file: $(cat "$out/holder")"
    fi
    touch "$release"
    wait "$holder"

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
    expect_output "/show" "Nothing is changed." "$download\\halvenor-fix.exe" "$download\\halvenor-fix-task.exe" \
        "into $folder (creating it)" "a record of each run to" "$log"
    expect_state "/show" "$before"
    "$sources/check_task_definition.sh" "$out/definition.xml" "$user" "$sid" "$folder\\halvenor-fix-task.exe" \
        "$folder" "$sources/events" || fail "the task definition does not hold"
    run_setup "$download" '/?'
    expect_status 0 "/?"
    expect_output "/?" "halvenor-fix-setup /remove" "halvenor-fix-setup /status" "Exit status: 0 done"
    ;;
all_users)
    locate
    locate_pc
    # A 32-bit set-up on 64-bit Windows writes the PC's entry in the
    # registry's 32-bit view; the test build's 64-bit one, in the other.
    pc_entry() { # <name>: the value in whichever view holds the entry
        local view value
        for view in 'Software\WOW6432Node' 'Software'; do
            value=$(reg_value "HKLM\\$view\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\halvenor-fix" "$1")
            [ -z "$value" ] || { printf '%s\n' "$value"; return; }
        done
    }
    pc_state() {
        echo "PC folder: $(ls -A "$pc_folder_unix" 2>/dev/null | tr '\n' ' ')"
        echo "PC log folder: $(ls -A "$pc_log_folder_unix" 2>/dev/null | tr '\n' ' ')"
        echo "PC task: $(ls "$tasks" | grep -x "$pc_task")"
        echo "PC entry: $(pc_entry DisplayName)"
    }
    # The user's own set-up, as state shows it, without the PC's task.
    user_state() { state | grep -vx "./$pc_task"; }
    before_pc=$(pc_state)
    [ ! -e "$pc_folder_unix" ] && [ -z "$(pc_entry DisplayName)" ] || fail "the PC's set-up is there before the test"

    # The user's own set-up first; the PC's must leave it whole.
    run_setup "$download"
    expect_status 0 "the user's own set-up"
    user_set_up=$(user_state)
    cp "$tasks/$task_name" "$out/user-task.before"

    run_setup "$download" /all-users
    expect_status 0 "set-up for all users"
    expect_first_lines "set-up for all users" "The card is fixed now: both bits are set." \
        "halvenor-fix is set up for everyone on this PC."
    expect_output "set-up for all users" \
        "Copied the programs, registered the task and created the log's folder." \
        "Added halvenor-fix to Settings > Apps." \
        "anyone signed in. If it cannot, an icon appears in the notification area of" \
        "halvenor-fix.exe ended with exit status 0: both bits are set." \
        "halvenor-fix-setup.exe /status /all-users" "\"$pc_folder\\halvenor-fix-setup.exe\" /remove /all-users"
    for program in halvenor-fix.exe halvenor-fix-task.exe halvenor-fix-setup.exe; do
        cmp -s "$download_unix/$program" "$pc_folder_unix/$program" || fail "the PC's $program is not the release's"
    done
    [ -d "$pc_log_folder_unix" ] || fail "no log folder $pc_log_folder"
    # Wine keeps of a folder's DACL only what Unix permissions hold:
    # Everyone's rights as the 'other' bits. Nobody else may write there.
    [ $((0$(stat -c %a "$pc_log_folder_unix") & 2)) = 0 ] || fail "others may write in $pc_log_folder"
    [ -f "$tasks/$pc_task" ] || fail "no task \\$pc_task in the Task Scheduler"
    while IFS='|' read -r name expected; do
        actual=$(pc_entry "$name")
        [ "$actual" = "$expected" ] || fail "the PC's entry's $name is '$actual', expected '$expected'"
    done <<EOF
DisplayName|halvenor-fix (everyone on this PC)
DisplayVersion|$version
InstallLocation|$pc_folder
UninstallString|"$pc_folder\\halvenor-fix-setup.exe" /remove /all-users
QuietUninstallString|"$pc_folder\\halvenor-fix-setup.exe" /remove /all-users /quiet
EOF
    [ "$(user_state)" = "$user_set_up" ] || fail "the PC's set-up changed the user's own: $(user_state)"

    # The definition, as /show /all-users prints it.
    run_setup "$download" /show /all-users
    expect_status 0 "/show /all-users"
    sed -n '/^<?xml/,$p' "$out/stdout" | tr -d '\r' >"$out/definition.xml"
    "$sources/check_task_definition.sh" "$out/definition.xml" "$user" S-1-5-18 "$pc_folder\\halvenor-fix-task.exe" \
        "$pc_folder" "$sources/events" || fail "the PC's task definition does not hold"

    # The PC's task program started by a user, not by the Task Scheduler as
    # the system: its record goes to the user's own log, never to the PC's,
    # which users may only read. (Wine runs nothing as the system.)
    reset_card
    run_command_line "\"$pc_folder\\halvenor-fix-task.exe\"" "$pc_folder"
    expect_status 0 "the PC's task program, run by a user"
    expect_card_fixed "the PC's task program, run by a user"
    [ "$(grep -c "exit status 0: both bits are set" "$log_unix" 2>/dev/null)" -ge 1 ] ||
        fail "the user's log has no record of that run"
    [ "$(ls -A "$pc_log_folder_unix")" = halvenor-fix.pc-lock ] ||
        fail "a user's run wrote in the PC's log folder, which holds: $(ls -A "$pc_log_folder_unix")"
    user_set_up=$(user_state)

    # Set up again: the log's folder is there now, and is made safe through
    # its handle.
    run_setup "$download" /all-users
    expect_status 0 "set-up for all users again"
    expect_output "set-up for all users again" "Updated the programs, replaced the task and secured the log's folder." \
        "Updated halvenor-fix in Settings > Apps."

    run_setup "$download" /status /all-users
    expect_status 0 "/status /all-users"
    expect_output "/status /all-users" "is set up for everyone on this PC, in" "$pc_folder" \
        "The task \\$pc_task: registered" "after Windows starts, with or without anyone signed in" \
        "as the system (LocalSystem)" "The log: $pc_log_folder\\halvenor-fix.log"

    # Removal through the PC's entry, as Settings > Apps starts it.
    run_command_line "$(pc_entry UninstallString)" "$pc_folder"
    expect_status 0 "the PC's UninstallString"
    expect_output "removal for all users" "Removed the task \\$pc_task." \
        "Removed halvenor-fix (everyone on this PC) from Settings > Apps." \
        "halvenor-fix is removed for everyone on this PC. Each user's own set-up, where there is one, stays."
    wait_until 10 pc_files_gone
    [ "$(pc_state)" = "$before_pc" ] || fail "after removal for all users: $(pc_state)"
    [ "$(user_state)" = "$user_set_up" ] || fail "the PC's removal changed the user's own set-up: $(user_state)"
    cmp -s "$out/user-task.before" "$tasks/$task_name" || fail "removal for all users changed the user's own task"
    run_setup "$download" /remove
    expect_status 0 "the user's own removal"
    ;;
pc_folders)
    locate
    locate_pc
    pc_files() { echo "PC folder: $(ls -A "$pc_folder_unix" 2>/dev/null | tr '\n' ' ')"
                 echo "PC log folder: $(ls -A "$pc_log_folder_unix" 2>/dev/null | tr '\n' ' ')"; }
    outside=$out/outside.txt
    echo outside >"$outside"
    # A new log that is a second name for a file outside, as a user could
    # have made one while the folder let them: set-up refuses the folder and
    # changes nothing, and the file outside stays as it was.
    mkdir -p "$pc_log_folder_unix"
    ln "$outside" "$pc_log_folder_unix/halvenor-fix.log.new"
    before=$(pc_files)
    run_setup "$download" /all-users /quiet
    expect_status 2 "set-up for all users, a second name in the log's folder"
    expect_output "set-up for all users, a second name in the log's folder" \
        "$pc_log_folder\\halvenor-fix.log.new, which has another name too" "Nothing was changed"
    [ "$(pc_files)" = "$before" ] || fail "a refused set-up changed the PC's folders: $(pc_files)"
    rm -f "$pc_log_folder_unix/halvenor-fix.log.new"
    # Rights that let every user write in it (Wine keeps them as Unix
    # permissions): set-up makes the folder its own, and nobody else may
    # write there after.
    chmod 777 "$pc_log_folder_unix"
    run_setup "$download" /all-users /quiet
    expect_status 0 "set-up for all users, a folder that every user may write in"
    [ $((0$(stat -c %a "$pc_log_folder_unix") & 2)) = 0 ] || fail "others may still write in $pc_log_folder"
    # Held open by a program that shares nothing: removal goes ahead, then
    # says that the folder is held, and leaves it; a second name planted
    # since (as only root can here) is left too, and named; the file outside
    # stays as it was.
    ln "$outside" "$pc_log_folder_unix/halvenor-fix.log.new"
    release=$out/release
    rm -f "$release"
    (cd "$build/tests" && HALVENOR_TEST_PROGRAM=read-hold HALVENOR_TEST_SHARE=none HALVENOR_TEST_FILE="$pc_log_folder" \
        HALVENOR_TEST_RELEASE="Z:${release//\//\\}" wine task-test-program.exe) </dev/null >"$out/holder" 2>&1 &
    holder=$!
    wait_until 10 grep -q held "$out/holder" || fail "the test's program did not open the log's folder: $(cat "$out/holder")"
    run_setup "$download" /remove /all-users /quiet
    expect_status 3 "removal for all users, the log's folder held and a second name in it"
    expect_output "removal for all users, the log's folder held and a second name in it" \
        "Removed the task \\halvenor-fix-all-users." \
        "$pc_log_folder\\halvenor-fix.log.new is left as it is: it has another name too"
    [ ! -e "$pc_folder_unix" ] || fail "removal for all users left the programs: $(ls -A "$pc_folder_unix")"
    [ -e "$pc_log_folder_unix/halvenor-fix.log.new" ] || fail "removal deleted a file that is not set-up's"
    touch "$release"
    wait "$holder"
    [ "$(cat "$outside")" = outside ] || fail "the file outside the PC's folders was changed through them"
    rm -rf "$pc_log_folder_unix"
    ;;
question)
    locate
    locate_pc
    user_set_up() { [ -f "$tasks/$task_name" ] && [ -e "$folder_unix" ]; }
    pc_set_up() { [ -f "$tasks/$pc_task" ] && [ -e "$pc_folder_unix" ]; }
    set_up_for() { echo "$(user_set_up && echo user),$(pc_set_up && echo pc)"; }
    # A removal's last files go once it has ended.
    set_up_is() { [ "$(set_up_for)" = "$1" ]; }
    # <started by>|<own set-up there first>|<answers typed>|<exit status>|<set up after: user's,PC's>|
    #   <first lines after the answers>|<said too>
    while IFS='|' read -r how own answers expected after first said; do
        label="question, $how, answers '$answers'${own:+, own set-up there}"
        if [ -n "$own" ]; then
            run_setup "$download" /quiet
            expect_status 0 "$label: the own set-up first"
        fi
        before=$(state)
        reset_card
        if [ "$how" = double-click ]; then
            run_setup_double_clicked "$download" "$answers"
        else
            run_setup_typed "$download" "$answers"
        fi
        expect_status "$expected" "$label"
        expect_output "$label" "For whom?" "For everyone on this PC (recommended)" "Only for me" "$said"
        # What the owner came for comes first after the last answer.
        awk '/press Enter:/ { last = NR } { line[NR] = $0 } END { for (i = last + 1; i <= NR; i++) print line[i] }' \
            "$out/stdout" >"$out/answered"
        head -n 5 "$out/answered" | grep -qF -- "$first" ||
            fail "$label: the first lines after the answers do not say '$first': $(head -n 5 "$out/answered" | tr '\n' '|')"
        wait_until 10 set_up_is "$after" || fail "$label: set up after it for '$(set_up_for)', expected '$after'"
        [ "$expected" != 2 ] || expect_state "$label" "$before"
        [ "$expected" != 0 ] || expect_card_fixed "$label"
        run_setup "$download" /remove /all-users /quiet
        run_setup "$download" /remove /quiet
        wait_until 10 pc_files_gone && wait_until 10 user_files_gone || fail "$label: removal left files"
    done <<'EOF'
double-click||3|2|,|Nothing was changed.|Nothing was changed.
double-click||2|0|user,|The card is fixed now: both bits are set.|halvenor-fix is set up only for you (
terminal||x 1 -|0|,pc|The card is fixed now: both bits are set.|halvenor-fix is set up for everyone on this PC.
terminal|own|1 n -|0|user,pc|The card is fixed now: both bits are set.|another run was under way
terminal|own|1 y -|0|,pc|The card is fixed now: both bits are set.|halvenor-fix is removed for you (
terminal|own|3 -|2|user,|Nothing was changed.|Nothing was changed.
EOF
    # With an argument, in a console all the same: no question.
    run_setup_typed "$download" "" /quiet
    expect_status 0 "/quiet in a console"
    ! grep -q "For whom?" "$out/stdout" || fail "/quiet in a console: set-up asked for whom"
    expect_first_lines "/quiet in a console" "halvenor-fix is set up only for you ("
    run_setup "$download" /remove /quiet
    ;;
planted_dll)
    # A wtsapi32.dll, which set-up once imported and which is not a Known
    # DLL, beside set-up in the download folder, as a browser may save one
    # there without asking, and in the temporary folder, where removal's copy
    # runs. Wine takes that DLL from a program's own folder before its own
    # copy, as Windows does, and the DLL marks each process that loads it.
    locate
    locate_pc
    marker_unix=$out/planted-dll-loaded
    export HALVENOR_PLANTED_MARKER="Z:${marker_unix//\//\\}"
    export HALVENOR_WINE_DLL_OVERRIDES='wtsapi32=n,b'
    trap 'rm -f "$download_unix/wtsapi32.dll" "$download_unix/imports-wtsapi32.exe" "$temp_folder/wtsapi32.dll"' EXIT
    cp "$test_programs/planted/wtsapi32.dll" "$download_unix/"
    cp "$test_programs/planted/wtsapi32.dll" "$temp_folder/"
    never_loaded() { # <what>
        [ ! -e "$marker_unix" ] || fail "$1: the planted wtsapi32.dll ran in $(tr '\n' ' ' <"$marker_unix")"
        rm -f "$marker_unix"
    }

    # A program that imports WTSAPI32 loads the planted DLL from its folder:
    # where it does not, this test could show nothing.
    cp "$test_programs/imports-wtsapi32.exe" "$download_unix/"
    (cd "$download_unix" && wine "$download\\imports-wtsapi32.exe") </dev/null >"$out/stdout" 2>"$out/stderr"
    if ! grep -q 'imports-wtsapi32.exe' "$marker_unix" 2>/dev/null; then
        fail "Wine did not load the planted wtsapi32.dll into a program that imports it, beside it: no run below could"
        finish
    fi
    rm -f "$marker_unix" "$download_unix/imports-wtsapi32.exe"

    # Each scope: /show, set-up, /status, and removal through the installed
    # folder, which hands over to its copy in the temporary folder.
    for scope in user all-users; do
        if [ "$scope" = user ]; then
            option=() installed=$folder gone=user_files_gone
        else
            option=(/all-users) installed=$pc_folder gone=pc_files_gone
        fi
        run_setup "$download" /show "${option[@]}"
        expect_status 0 "$scope: /show"
        never_loaded "$scope: /show"
        run_setup "$download" "${option[@]}"
        expect_status 0 "$scope: set-up"
        never_loaded "$scope: set-up"
        run_setup "$download" /status "${option[@]}"
        expect_status 0 "$scope: /status"
        never_loaded "$scope: /status"
        run_command_line "\"$installed\\halvenor-fix-setup.exe\" /remove ${option[*]} /quiet" "$installed"
        expect_status 0 "$scope: removal"
        wait_until 10 "$gone" || fail "$scope: removal's copy did not remove the installed folder"
        never_loaded "$scope: removal"
    done
    ;;
*)
    fail "unknown case $case"
    ;;
esac
finish
