#!/bin/bash
# halvenor-fix-task.exe end to end, in a fresh prefix made as the set-up
# tests' are (tests/setup/prepare_prefix.sh), with the emulated card: set up
# from the release's programs, the task's action started as the Task
# Scheduler starts it, its record in the log read back.
#
#   task_e2e.sh <folder of the prefix's scripts> <build tree> <case> <tests sources>
#
# Cases:
#   good_run          nothing printed, the card fixed, one record in a log
#                     that Notepad reads: UTF-8 with its mark, CRLF; and a
#                     run whose log cannot be written, which still fixes
#                     the card and ends with the tool's status
#   never_found       the I2C check refused all along: tries for a minute,
#                     gives up within the bound with status 1, every try in
#                     one record with its trace
#   comes_back        the card is back while the program waits: fixed
#   failing_read      a failing read on a French Windows: tried once more,
#                     status 3, the trace recorded with its letters outside
#                     ASCII
#   time_limit        a tool that never ends is ended at the shipped limit,
#                     with no new try
#   killed_writing    a run killed while a reader holds up its log, which
#                     waits beside the log: the log as it was, the killed
#                     run's record kept, then the next run's record whole
#                     and nothing else left in the log's folder; only the
#                     test's own run is killed
#   reader_holds      a reader that shares everything keeps the log open
#                     through a failing run: /status shows that run, and
#                     after the next run all three records stand in order,
#                     with nothing stray
#   notice_stays      a failing read with a notification area, in a job
#                     that lets its programs leave it: one notice with its
#                     texts that stays after the run; a second
#                     failure gives it the newer outcome; an unlock shows
#                     its balloon again, once; TaskbarCreated brings it back;
#                     a good run takes it away and nothing of ours runs on;
#                     a run in a job that keeps its programs still puts
#                     one up
#   notice_late_taskbar  a failure before the taskbar is there: the notice
#                     comes once it is; /notify off takes it away; a taskbar
#                     that refuses the icon's GUID gets it without; at
#                     sign-out the notice lets Windows go on and ends
#   notice_menu       the icon's menu: Esc gives the focus back, Dismiss;
#                     Enter opens the log once, in Notepad, and a click in
#                     the owner's own editor for .log; Try again now on a card that is back fixes
#                     it, keeps its record, and the notice goes
#   notice_busy_taskbar  two notices started at once and never told: one,
#                     which ends on its own; a notification area as a busy
#                     Explorer is: an add
#                     answered FALSE yet taken; the icon of a notice that
#                     crashed; an outcome that comes during an add; a
#                     run whose notice is ending
#   notice_setup      an update with a notice up ends it and puts it back
#                     from the new program; removal waits for a run under
#                     way, then ends its notice
#   pc_notice         the PC's programs beside the user's own: the notice of
#                     the PC's program, with the PC's GUID and words; one
#                     notice in the session whichever run tells it; set-up's
#                     file in the PC's log folder ends it; removal for all
#                     users ends it first and leaves the user's own set-up;
#                     removal ends one on another desktop, which its window
#                     message cannot reach, as in another session
#   notify_off        the owner's /notify off: nothing sent, the record and
#                     /status say so, and a session's part of a run as the
#                     system (/tell) answers so; /notify on: /tell puts the
#                     notice up and takes it away; /remove takes the setting
#
# good_run and never_found have a notification area too (nothing sent for a
# good run, one notice for a card never found); failing_read has none (the
# run's status stays, the record says the notice waits).
#   log_bound         a full log and many runs: never past 64 KiB, oldest
#                     records gone whole, the newest kept
#   two_at_once       runs started together: one runs the tool, the others
#                     nothing; every record whole, none lost
#   unusual_profile   a profile path with spaces, "&" and letters outside
#                     ASCII: the log is there, and removal takes it
#   status_and_removal  /status before set-up, after it, after a run, after
#                     removal; removal leaves the profile as it found it
set -u
dir=$1 build=$2 case=$3 sources=$4
. "$sources/support/setup_prefix.sh"

set_fault() { wine reg add "$card_key" /v "$1" /t REG_DWORD /d "$2" /f >/dev/null || fail "reg add $1"; }

# Whatever an earlier case left is removed first.
clean_up() {
    run_setup "$download" /remove /quiet
    if [ -d "$dir/wineprefix/drive_c/Program Files (x86)/halvenor-fix" ]; then
        run_setup "$download" /remove /all-users /quiet
    fi
    rm -rf "$folder_unix" "$log_folder_unix"
    wine reg delete 'HKCU\Software\halvenor-fix' /f >/dev/null 2>&1
    reset_card
}

# The profile's local application data, file by file.
profile() { (cd "$(unix_path "$local_appdata")" && find . | sort); }

set_up() {
    run_setup "$download" /quiet
    expect_status 0 "set-up"
    show_definition
    command=$(definition_value Command)
    working=$(definition_value WorkingDirectory)
    [ "$command" = "\"$folder\\halvenor-fix-task.exe\"" ] || fail "the task runs $command"
}

# The task's action, as the Task Scheduler starts it; it prints nothing.
run_task() {
    run_command_line "$command" "$working"
    if [ -s "$out/stdout" ] || [ -s "$out/stderr" ]; then
        fail "the task's program printed: $(cat "$out/stdout" "$out/stderr")"
    fi
}

# The log's records, as text without CRs; a record starts at a line that is
# neither indented nor blank.
log_text() { sed '1s/^\xEF\xBB\xBF//' "$log_unix" | tr -d '\r'; }
record_count() { log_text | grep -c '^[^ ]'; }
last_record() { log_text | awk '/^[^ ]/ { record = "" } { record = record $0 "\n" } END { printf "%s", record }'; }

expect_record() { # <what> <line...>: the last record holds each line
    local what=$1 line record
    shift
    record=$(last_record)
    for line in "$@"; do
        grep -qxF -- "$line" <<<"$record" || fail "$what: the last record has no line '$line'. It is:
$record"
    done
}

# A log that Notepad opens as what it is: its mark, UTF-8, CRLF line ends,
# and within its bound.
expect_notepad_text() {
    [ "$(head -c 3 "$log_unix" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "the log does not start with UTF-8's mark"
    iconv -f UTF-8 -t UTF-8 "$log_unix" >/dev/null 2>&1 || fail "the log is not UTF-8"
    [ "$(grep -c -v $'\r$' "$log_unix")" = 0 ] || fail "the log has lines without CRLF"
    [ "$(stat -c %s "$log_unix")" -le 65536 ] || fail "the log is $(stat -c %s "$log_unix") bytes, over 64 KiB"
}

# Every record whole: its header, then each try with the tool's lines, the
# marked debugger output and its outcome, and the task's result last. A
# record of an earlier version, without tries, ends at its outcome.
expect_whole_records() {
    local broken
    broken=$(log_text | awk '
        /^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] [+-][0-9][0-9]:[0-9][0-9]  halvenor-fix-task / {
            if (open) print "unended: " header; open = 1; tries = 0; header = $0; next }
        /^  Try [0-9]+, at [+][0-9]+ s:$/ { if (!open) print "a try outside a record"; tries++; next }
        /^  Result: [0-9]+ [(]0x[0-9A-F]+[)], the last try.s, after [0-9]+ tr(y|ies)[.]$/ {
            if (!open || !tries) print "a result without a header or a try"; open = 0; next }
        /^  Result: 536870916 [(]0x20000004[)], with no try[.]$/ {
            if (!open || tries) print "a run that ran nothing, with a try or no header"; open = 0; next }
        /^  halvenor-fix.exe ended with exit status / { if (!open) print "outcome without a header"; if (!tries) open = 0; next }
        /^$/ { next }
        /^  / { if (!open) print "line outside a record: " $0; next }
        { print "not a record line: " $0 }
        END { if (open) print "unended: " header }')
    [ -z "$broken" ] || fail "$1: records are not whole: $broken"
}

try_count() { last_record | grep -c '^  Try [0-9]*, at '; }

# A reader of the log (task-test-program.exe read-hold), sharing reading
# only, or with "all" reading, writing and deletion too, holds it until
# "$release" is there; its process is $reader.
start_reader() { # [all]
    release=$out/release
    rm -f "$release"
    (cd "$build/tests" && HALVENOR_TEST_PROGRAM=read-hold HALVENOR_TEST_SHARE=${1:-} HALVENOR_TEST_FILE="$log" \
        HALVENOR_TEST_RELEASE="Z:${release//\//\\}" wine task-test-program.exe) </dev/null >"$out/reader" 2>&1 &
    reader=$!
    wait_until 10 grep -q held "$out/reader" || fail "the test's reader did not open the log: $(cat "$out/reader")"
}
expect_nothing_beside_log() {
    local strays
    strays=$(cd "$log_folder_unix" && ls -A | grep -vx 'halvenor-fix.log')
    [ -z "$strays" ] || fail "left beside the log: $strays"
}

# The stand-in notification area (tests/task/tray_stand_in.cpp), on the
# prefix's display: a line for each Shell_NotifyIconW call it gets, the NIM_
# message's number (0 add, 1 modify, 2 delete, 4 set version), its NIF_
# flags in hex, the icon's id, its GUID's first part, then the call's texts,
# tab between.
start_tray() {
    tray_record=$out/tray.txt tray_stop=$out/tray.stop tray_commands=$out/tray.do
    rm -f "$tray_record" "$tray_stop" "$tray_commands"
    (cd "$build/tests" && wine tray-stand-in.exe "Z:${tray_record//\//\\}" "Z:${tray_stop//\//\\}" \
        "Z:${tray_commands//\//\\}") </dev/null >"$out/tray.out" 2>&1 &
    tray=$!
    wait_until 10 grep -q ready "$out/tray.out" ||
        fail "the stand-in notification area did not start, so nothing can be shown: $(cat "$out/tray.out")"
}
stop_tray() { touch "$tray_stop"; wait "$tray"; }
# Has the stand-in act as Explorer would (see tray_stand_in.cpp) and leaves
# what happened in $done.
tray_do() { # <command>
    local before
    before=$(grep -c '^done ' "$out/tray.out")
    printf '%s\n' "$1" >"$tray_commands.new" && mv "$tray_commands.new" "$tray_commands"
    wait_until 30 more_done "$before"
    done=$(grep '^done ' "$out/tray.out" | tail -n 1 | tr -d '\r' | sed 's/^done [^:]*: //')
}
more_done() { [ "$(grep -c '^done ' "$out/tray.out")" -gt "$1" ]; }
# Waits up to <seconds> for the record to hold <count> calls of NIM_ message <nim>.
wait_calls() { # <nim> <count> <seconds>
    wait_until "$3" has_calls "$1" "$2"
}
has_calls() { [ "$(calls "$1")" -ge "$2" ]; }
calls() { grep -c "^$1	" "$tray_record"; }
# Calls of NIM_ message <nim> that show the balloon: NIF_INFO (0x10) set.
balloons() {
    local flags count=0
    for flags in $(grep "^$1	" "$tray_record" | cut -f 2); do
        (((0x$flags & 0x10) != 0)) && count=$((count + 1))
    done
    echo "$count"
}
has_balloons() { [ "$(balloons "$1")" -ge "$2" ]; }
# The calls the stand-in answered as done: those whose line ends in no note
# of a refusal.
accepted_calls() { grep -v '	\(refused\|held\|not there\|timed out\|full\)$' "$tray_record"; }
tray_calls() { printf '%s\n' "--- the notification area got:" && cat "$tray_record"; }
# The notice is up: one icon added, with the notice's title and <text> in
# its balloon, named by its GUID and by its owner and id on every call, and
# not removed; its process still runs after the run has ended.
expect_notice_up() { # <what> <text>
    local added
    added=$(calls 0)
    [ "$added" = 1 ] || fail "$1: $added icons added to the notification area, expected 1:
$(tray_calls)"
    grep '^0	' "$tray_record" | grep -qF "Halvenor HD card not fixed" || fail "$1: the notice has not its title"
    grep '^[01]	' "$tray_record" | tail -n 1 | grep -qF "$2" || fail "$1: the notice does not say '$2'
$(tray_calls)"
    grep '^0	' "$tray_record" | grep -qF 'More: halvenor-fix-setup.exe /status, or the log in %LOCALAPPDATA%\halvenor-fix' ||
        fail "$1: the notice does not say where to read more"
    [ "$(grep -vc '	id=1	guid=4374BFC4' "$tray_record")" = 0 ] ||
        fail "$1: a call did not name the icon by its id and its GUID:
$(tray_calls)"
    [ "$(calls 2)" = 0 ] || fail "$1: the icon was removed:
$(tray_calls)"
    [ "$(grep -c '^4	' "$tray_record")" = "$(calls 0)" ] || fail "$1: not every add was followed by its version:
$(tray_calls)"
    tray_do alive
    [ "$done" = running ] || fail "$1: the notice's process is not running after the run ($done)"
    # The check that nothing of ours is left running sees this one.
    [ -n "$(ours_running)" ] || fail "$1: no halvenor-fix-task.exe process of this prefix is seen while the notice is up"
}
notice_ended() { tray_do alive; [ "$done" = ended ]; }
one_starter_ended() { ! kill -0 "${starters[0]}" 2>/dev/null || ! kill -0 "${starters[1]}" 2>/dev/null; }
expect_notice_line() { # <what>
    expect_record "$1" "  A notice was put in the notification area, with its balloon. It stays there until a run fixes the card, you dismiss it, or you sign out."
}
# The notice is gone: its icon removed, its process ended, and no process of
# the task's program left in this prefix.
expect_notice_gone() { # <what>
    wait_calls 2 1 10 || fail "$1: the icon was not removed:
$(tray_calls)"
    tray_do ended
    [ "$done" = ended ] || fail "$1: the notice's process did not end ($done)"
    expect_none_running "$1"
    [ "$done" = ended ] || echo "the last record:
$(last_record)
processes of this prefix's halvenor-fix-task.exe: $(ours_running)"
}
# One process whose command line matches <pattern> opened the log, within
# 10 s, and no second one within 3 s after; it is ended.
expect_log_opened() { # <what> <pattern>
    local opened
    wait_until 10 is_running "$2"
    sleep "$(scaled 3)"
    opened=$(ours_running "$2")
    [ -n "$opened" ] || fail "$1 did not open the log ($2)"
    [ "$(wc -w <<<"$opened")" = 1 ] || fail "$1 opened the log $(wc -w <<<"$opened") times"
    kill $opened
}
# Processes of halvenor-fix-task.exe (or of <pattern>) in this test's
# prefix, none in another.
ours_running() { # [<pattern>]
    local pid
    for pid in $(pgrep -f "${1:-halvenor-fix-task\.exe}"); do
        { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$dir/wineprefix" && echo "$pid"
    done
}
is_running() { [ -n "$(ours_running "$@")" ]; }
none_running() { ! is_running "$@"; }
expect_none_running() { # <what>
    wait_until 5 none_running && return
    fail "$1: halvenor-fix-task.exe still runs: $(ps -o pid=,args= -p $(ours_running))"
}
# The task's action, or <command line>, started in the background as the
# Task Scheduler starts it, its output in <file>; its shell's pid is $!.
start_task_run() { # <file> [<command line>]
    (cd "$build" && wine run-command-line.exe "${2:-$command}" "$working") </dev/null >"$1" 2>&1 &
}
# The whole run's time, in seconds, of the last run_task.
timed_run_task() { local began=$SECONDS; run_task; took=$((SECONDS - began)); }
# The run kept to its bound: task/run_bound.h's 270 s (which GUIDE.txt
# states, TriesTest.TheTextsStateTheBound checks), and what starting and
# ending Wine's processes adds on this machine.
run_bound_seconds=270
expect_within_bound() { # <what>
    [ "$took" -le $((run_bound_seconds + $(scaled 10))) ] ||
        fail "$1: the run took $took s, past its bound of $run_bound_seconds s and $(scaled 10) s for Wine"
}

# The record's own times, in whole seconds since the first try began: each
# try's start ("Try 2, at +5 s:") and end ("Ended at +6 s.").
try_starts() { last_record | sed -n 's/^  Try [0-9]*, at +\([0-9]*\) s:$/\1/p'; }
try_ends() { last_record | sed -n 's/^    Ended at +\([0-9]*\) s\.$/\1/p'; }
# Each pause of the last record, from one try's end to the next one's start,
# lasted <seconds> of the program's own time: at least that, and at most one
# second more for the seconds each time is cut to and one for the program's
# own steps between. How fast the machine is does not come into it.
expect_pauses() { # <what> <seconds>
    local starts ends i
    mapfile -t starts < <(try_starts)
    mapfile -t ends < <(try_ends)
    [ "${#ends[@]}" = "${#starts[@]}" ] || fail "$1: ${#starts[@]} tries and ${#ends[@]} ends in the record:
$(last_record)"
    for ((i = 1; i < ${#starts[@]}; i++)); do
        [ $((starts[i] - ends[i - 1])) -ge "$2" ] && [ $((starts[i] - ends[i - 1])) -le $(($2 + 2)) ] ||
            fail "$1: try $((i + 1)) began at +${starts[i]} s, after try $i ended at +${ends[i - 1]} s: not a pause of $2 s.
$(last_record)"
    done
}

OK_LINES=("  Try 1, at +0 s:" "    TSSTATEM = 40" "    TSSTATEM = 41" "    TSSYNC = 0A" "    TSSYNC = 1A"
          "    halvenor-fix.exe ended with exit status 0: both bits are set. The card is fixed."
          "  Result: 0 (0x00000000), the last try's, after 1 try.")

locate
clean_up

case $case in
good_run)
    set_up
    reset_card
    start_tray
    run_task
    stop_tray
    [ ! -s "$tray_record" ] || fail "a good run sent the notification area: $(cat "$tray_record")"
    expect_status 0 "the task's action"
    expect_card_fixed "the task's action"
    [ "$(record_count)" = 1 ] || fail "the log holds $(record_count) records, expected 1"
    expect_record "a good run" "${OK_LINES[@]}"
    last_record | head -n 1 | grep -qE "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{2}:[0-9]{2}  halvenor-fix-task $version\$" ||
        fail "the record's header is '$(last_record | head -n 1)'"
    expect_notepad_text
    # A log that cannot be written: a file holds its folder's name. The card
    # is still fixed, and the status is still the tool's.
    rm -rf "$log_folder_unix"
    touch "$log_folder_unix"
    reset_card
    run_task
    expect_status 0 "a run whose log cannot be written"
    expect_card_fixed "a run whose log cannot be written"
    rm -f "$log_folder_unix"
    ;;
never_found)
    set_up
    reset_card
    set_fault FailProbe 1
    start_tray
    timed_run_task
    expect_status 1 "a card never found"
    expect_notice_up "a card never found" "The card was not found, though halvenor-fix tried for a minute."
    stop_tray
    [ "$(record_count)" = 1 ] || fail "a run left $(record_count) records, expected 1"
    tries=$(try_count)
    [ "$(last_record | grep -c '^    Halvenor HD not found!$')" = "$tries" ] || fail "a try without its 'not found'"
    [ "$(last_record | grep -c '^    debugger output: TS_NXP_I2C_Check() : SAA716X_I2C_ACC_PROPERTY not supported !$')" = "$tries" ] ||
        fail "a try without its trace"
    # A try every ten seconds, each after its pause, for a minute: every try
    # but the last ended within the minute, and the last at its end or
    # after, as the record's own times say. On a slow PC a try takes longer
    # and a minute holds fewer.
    expect_pauses "a card never found" 10
    ends=$(try_ends | tr '\n' ' ')
    last_end=$(try_ends | tail -n 1)
    [ "$tries" -ge 2 ] && [ "$last_end" -ge 60 ] && [ -z "$(try_ends | head -n -1 | awk '$1 >= 60')" ] ||
        fail "a card never found: $tries tries ended at +$ends s, expected them to go on until one ended a minute in"
    expect_within_bound "a card never found"
    expect_record "a card never found" "  Result: 1 (0x00000001), the last try's, after $tries tries."
    last_record | grep -q "^    halvenor-fix.exe ended with exit status 1: it did not reach the card's I2C access" ||
        fail "the record does not put status 1 into words"
    expect_whole_records "a card never found"
    ;;
comes_back)
    set_up
    reset_card
    set_fault FailProbe 1
    # The driver comes back while the program waits between tries: once the
    # first try's tool has come and gone.
    (wait_until 60 is_running 'halvenor-fix\.exe' && wait_until 60 none_running 'halvenor-fix\.exe' &&
        wine reg delete "$card_key" /v FailProbe /f >/dev/null 2>&1) &
    run_task
    wait
    expect_status 0 "a card that comes back"
    expect_card_fixed "a card that comes back"
    tries=$(try_count)
    [ "$tries" -ge 2 ] && [ "$(try_starts | tail -n 1)" -lt 60 ] ||
        fail "a card that comes back: $tries tries, the last at +$(try_starts | tail -n 1) s"
    expect_record "a card that comes back" "    Halvenor HD not found!" "    TSSYNC = 1A" \
        "  Result: 0 (0x00000000), the last try's, after $tries tries."
    expect_whole_records "a card that comes back"
    ;;
failing_read)
    set_up
    reset_card
    set_fault FailRead 0xF575
    # Windows in French: the system's text is French, in the ANSI code page.
    LC_ALL=fr_FR.UTF-8 run_task
    expect_status 3 "a failing read"
    # The second try follows the first one's end after the 5 s pause.
    expect_pauses "a failing read" 5
    expect_record "a failing read" "  Try 1, at +0 s:" "    TSSTATEM = 40" "    TSSTATEM = 41" \
        "    I2C operation failed !" \
        "    debugger output: NXP_I2CRead() : SAA716X_I2C_ACC_PROPERTY get failed !" \
        "    debugger output: Erreur de périphérique d'E/S." \
        "    halvenor-fix.exe ended with exit status 3: a register read or write failed. Run it again; README.txt says more." \
        "  Result: 3 (0x00000003), the last try's, after 2 tries."
    [ "$(last_record | grep -c '^    I2C operation failed !$')" = 2 ] || fail "a failing read was not tried exactly once more"
    # No notification area: the status stays the tool's, and the record says
    # the notice waits for one.
    expect_record "a failing read, no notification area" \
        "  A notice waits for the notification area, which has not taken it yet, and shows there as soon as it does."
    expect_notepad_text
    ;;
notice_stays)
    set_up
    reset_card
    set_fault FailRead 0xF575
    start_tray
    # In a job that lets its programs leave it, as Task Scheduler may run
    # the task: the notice leaves it, and the record says so.
    HALVENOR_JOB=breakaway run_task
    expect_status 3 "a failing read, told"
    expect_notice_up "a failing read" "A register read or write failed, twice."
    expect_notice_line "a failing read"
    expect_record "a run in a job" \
        "  This run was in a job that lets its programs leave it, and the notice's process was started outside it."
    expect_record "a failing read, told" "  Result: 3 (0x00000003), the last try's, after 2 tries."
    expect_whole_records "a failing read, told"
    # A second failure, another outcome: the same notice, its newer outcome
    # in its tip and balloon.
    # The tool gone: it cannot be run.
    mv "$folder_unix/halvenor-fix.exe" "$out/halvenor-fix.exe"
    run_task
    mv "$out/halvenor-fix.exe" "$folder_unix/halvenor-fix.exe"
    expect_notice_up "a second failure" "halvenor-fix.exe could not be run."
    [ "$(balloons 1)" = 1 ] || fail "a second failure did not show the balloon again:
$(tray_calls)"
    expect_notice_line "a second failure"
    # The owner comes back: the balloon again, once, however often the
    # session is unlocked within minutes.
    tray_do unlock
    wait_until 10 has_balloons 1 2
    tray_do unlock
    sleep "$(scaled 1)"
    [ "$(balloons 1)" = 2 ] || fail "an unlock showed the balloon $(($(balloons 1) - 1)) times, expected once:
$(tray_calls)"
    # Explorer made anew: the icon comes back.
    tray_do restart
    wait_calls 0 2 10 || fail "the notice did not come back after TaskbarCreated:
$(tray_calls)"
    grep '^0	' "$tray_record" | tail -n 1 | grep -qF "halvenor-fix.exe could not be run." ||
        fail "the notice came back without its outcome"
    wait_calls 4 2 5 || fail "the notice that came back did not set its version:
$(tray_calls)"
    # A good run takes it away, and nothing of ours stays running.
    reset_card
    run_task
    expect_status 0 "a good run after failures"
    expect_notice_gone "a good run after failures"
    expect_record "a good run after failures" "  The notice of an earlier run was taken away." "${OK_LINES[6]}"
    # In a job that keeps its programs in it: the notice comes all the same,
    # started in the job, and the record says it may end with the run.
    set_fault FailRead 0xF575
    HALVENOR_JOB=keep run_task
    wait_calls 0 3 10 || fail "a run in a job that keeps its programs put no notice up:
$(tray_calls)"
    expect_record "a run in a job that keeps its programs" \
        "  This run was in a job that keeps its programs in it, so the notice's process was started in it, and may end with the run."
    reset_card
    run_task
    expect_notice_gone "a good run after a run in a job"
    stop_tray
    ;;
notice_late_taskbar)
    set_up
    reset_card
    set_fault FailRead 0xF575
    # No taskbar yet, as at a slow logon: the run still ends, and its notice
    # waits for one.
    timed_run_task
    expect_status 3 "a failing read before the taskbar"
    expect_within_bound "a failing read without a taskbar"
    expect_record "a failing read before the taskbar" \
        "  A notice waits for the notification area, which has not taken it yet, and shows there as soon as it does."
    # The taskbar comes, without a broadcast: the notice finds it.
    start_tray
    wait_calls 0 1 10 || fail "the notice did not come to a late taskbar:
$(tray_calls)"
    [ "$(balloons 0)" = 1 ] || fail "the notice came to a late taskbar without its balloon:
$(tray_calls)"
    expect_notice_up "a late taskbar" "A register read or write failed, twice."
    # /notify off takes it away.
    run_setup "$download" /notify off
    expect_status 0 "/notify off with a notice up"
    expect_output "/notify off with a notice up" "Took away the notice that was up."
    expect_notice_gone "/notify off with a notice up"
    stop_tray
    # A taskbar that refuses the icon's GUID, as Windows does when another
    # path registered it: the icon goes on without it, and every call after
    # names it by its owner and id.
    run_setup "$download" /notify on
    HALVENOR_TRAY_REFUSE_GUID=1 start_tray
    run_task
    expect_record "a refused GUID" \
        "  A notice waits for the notification area, which has not taken it yet, and shows there as soon as it does."
    wait_calls 4 1 10 || fail "a refused GUID: the icon was never added without it:
$(tray_calls)"
    added=$(grep '^0	' "$tray_record" | grep -vc 'refused$')
    [ "$added" = 1 ] && [ "$(grep -c 'refused$' "$tray_record")" -ge 1 ] ||
        fail "a refused GUID: the icon was not added once without it:
$(tray_calls)"
    [ "$(accepted_calls | sed -n '/^0	/,$p' | grep -c 'guid=')" = 0 ] ||
        fail "a call after the icon was added without its GUID named the GUID again:
$(tray_calls)"
    [ "$(balloons 0)" -ge 2 ] && accepted_calls | grep '^0	' | grep -q 'Halvenor HD card not fixed	A register' ||
        fail "a refused GUID: the icon added without it has no balloon:
$(tray_calls)"
    # Sign-out: the notice lets it go on at once, and ends.
    tray_do sign-out
    [ "$done" = "may end" ] || fail "at sign-out the notice answered: $done"
    wait_until 5 notice_ended || fail "the notice did not end at sign-out"
    expect_none_running "sign-out"
    stop_tray
    ;;
notice_menu)
    set_up
    reset_card
    set_fault FailRead 0xF575
    start_tray
    run_task
    expect_notice_up "before Dismiss" "A register read or write failed, twice."
    # Esc closes the menu and gives the keyboard back to the notification
    # area; the notice stays.
    tray_do "menu escape"
    [ "$done" = typed ] || fail "the notice's menu: $done"
    wait_calls 3 1 10 || fail "the menu closed with Esc did not give the focus back to the notification area:
$(tray_calls)"
    [ "$(calls 2)" = 0 ] || fail "Esc on the menu took the notice away"
    tray_do "menu d"
    [ "$done" = typed ] || fail "the notice's menu: $done"
    expect_notice_gone "Dismiss"
    # Enter on the icon, which can come as two NIN_KEYSELECTs, opens the log
    # once: in Notepad, as nothing is associated with .log in this prefix.
    run_task
    wait_calls 0 2 10 || fail "a failure after Dismiss showed no notice"
    tray_do keyselect
    expect_log_opened "Enter on the notice" 'C:\\windows\\system32\\notepad\.exe.*halvenor-fix\.log'
    # Where another program is associated with .log, a click opens the log
    # in that one. (Wine's HKCR has no per-user part: the association is
    # the PC's here.)
    wine reg add 'HKCR\.log' /ve /d halvenor.test.log /f >/dev/null || fail "reg add .log"
    wine reg add 'HKCR\halvenor.test.log\shell\open\command' /ve \
        /d '"C:\Program Files\Windows NT\Accessories\wordpad.exe" "%1"' /f >/dev/null || fail "reg add its command"
    tray_do click
    expect_log_opened "a click, with an editor for .log" 'wordpad\.exe.*halvenor-fix\.log'
    wine reg delete 'HKCR\.log' /f >/dev/null
    wine reg delete 'HKCR\halvenor.test.log' /f >/dev/null
    # The card is back: Try again now fixes it, keeps its record, and the
    # notice goes.
    records=$(record_count)
    reset_card
    tray_do "menu t"
    [ "$done" = typed ] || fail "the notice's menu: $done"
    # Wine's Task Scheduler does not run a task on demand
    # (IRegisteredTask::Run), so the run starts beside the task, as the tip
    # says while it runs.
    wait_calls 1 1 10
    grep '^1	' "$tray_record" | grep -qF "trying again now, without Task Scheduler, which could not run the task" ||
        fail "Try again now: the tip did not say the run started without Task Scheduler:
$(tray_calls)"
    expect_notice_gone "Try again now"
    [ "$(record_count)" = $((records + 1)) ] || fail "Try again now left $(( $(record_count) - records)) records, expected 1"
    expect_record "Try again now" "${OK_LINES[@]}" "  The notice of an earlier run was taken away."
    expect_card_fixed "Try again now"
    stop_tray
    ;;
notice_busy_taskbar)
    set_up
    reset_card
    # Two notices started at the same moment, and never told an outcome:
    # one stays, and it ends on its own.
    start_tray
    starters=()
    for _ in 1 2; do
        start_task_run /dev/null "\"$folder\\halvenor-fix-task.exe\" /notice"
        starters+=($!)
    done
    # The one that finds the other starting ends at once; the notice's own
    # process, not the one that started it, stays.
    wait_until 20 one_starter_ended || fail "neither of two notices started at once ended"
    notices=$(ours_running '^[^ ]*halvenor-fix-task\.exe /notice')
    [ "$(wc -w <<<"$notices")" = 1 ] || fail "two notices started at once: $(wc -w <<<"$notices") run"
    # A notice never told ends after 30 s.
    wait_until 50 none_running || fail "a notice never told an outcome still runs after $(scaled 50) s"
    wait "${starters[@]}"
    [ ! -s "$tray_record" ] || fail "a notice never told an outcome showed something:
$(tray_calls)"
    stop_tray
    set_fault FailRead 0xF575
    # The first add timed out, as Explorer too busy to answer in time makes
    # it, yet the icon was taken: one icon, and a good run leaves none.
    HALVENOR_TRAY_ADD_TIMES_OUT=1 start_tray
    run_task
    expect_status 3 "a failing read, the add timed out"
    expect_notice_line "an add that timed out"
    tray_do icons
    [ "$done" = 1 ] || fail "an add that timed out left $done icons:
$(tray_calls)"
    reset_card
    run_task
    expect_notice_gone "a good run after an add that timed out"
    tray_do icons
    [ "$done" = 0 ] || fail "a good run after an add that timed out left $done icons:
$(tray_calls)"
    stop_tray
    # A notice that crashed left its icon, and the GUID with it: the next
    # notice takes the GUID back, and a good run leaves no icon.
    start_tray
    set_fault FailRead 0xF575
    run_task
    tray_do kill-owner
    [ "$done" = killed ] || fail "the notice's process could not be ended: $done"
    run_task
    tray_do icons
    [ "$done" = 1 ] || fail "a notice after one that crashed: $done icons:
$(tray_calls)"
    accepted_calls | grep '^0	' | tail -n 1 | grep -q '	guid=4374BFC4' ||
        fail "a notice after one that crashed was not added with its GUID:
$(tray_calls)"
    reset_card
    run_task
    expect_notice_gone "a good run after a notice that crashed"
    tray_do icons
    [ "$done" = 0 ] || fail "a good run after a notice that crashed left $done icons:
$(tray_calls)"
    stop_tray
    # Another run's outcome comes while the notice waits for the answer to
    # its add: one icon, which shows the newer outcome.
    HALVENOR_TRAY_OUTCOME_DURING_ADD=1 start_tray
    set_fault FailRead 0xF575
    run_task
    wait_calls 1 1 10 || fail "the outcome sent during the add was never shown:
$(tray_calls)"
    [ "$(calls 0)" = 1 ] || fail "an outcome during the add: $(calls 0) adds:
$(tray_calls)"
    grep '^[01]	' "$tray_record" | tail -n 1 | grep -qF "The card was not found" ||
        fail "an outcome during the add: the icon does not show the newer outcome:
$(tray_calls)"
    tray_do icons
    [ "$done" = 1 ] || fail "an outcome during the add left $done icons"
    reset_card
    run_task
    expect_notice_gone "a good run after two outcomes at once"
    stop_tray
    # A run fails while the notice it finds is ending (Dismissed, with a
    # taskbar slow to delete its icon): its outcome goes to a new notice.
    HALVENOR_TRAY_SLOW_DELETE=1 start_tray
    set_fault FailRead 0xF575
    run_task
    tray_do "menu d"
    [ "$done" = typed ] || fail "the notice's menu: $done"
    # The tool gone: the run fails at once, while the old notice ends.
    mv "$folder_unix/halvenor-fix.exe" "$out/halvenor-fix.exe"
    run_task
    mv "$out/halvenor-fix.exe" "$folder_unix/halvenor-fix.exe"
    expect_notice_line "a run while the notice ended"
    tray_do icons
    [ "$done" = 1 ] || fail "a run while the notice ended left $done icons:
$(tray_calls)"
    accepted_calls | grep '^0	' | tail -n 1 | grep -qF "halvenor-fix.exe could not be run." ||
        fail "a run while the notice ended: the notice does not show its outcome:
$(tray_calls)"
    reset_card
    run_task
    expect_notice_gone "a good run after a notice that ended"
    stop_tray
    ;;
notice_setup)
    set_up
    reset_card
    set_fault FailRead 0xF575
    start_tray
    run_task
    expect_notice_up "before an update" "A register read or write failed, twice."
    # An update replaces the programs: the notice goes first, and comes back
    # from the new program since set-up's own run did not fix the card.
    run_setup "$download" /quiet
    expect_status 0 "an update with a notice up"
    expect_output "an update with a notice up" "Took away the notice that halvenor-fix-task.exe showed, to replace the programs." \
        "The notice is back in the notification area."
    tray_do ended
    [ "$done" = ended ] || fail "an update left the old notice's process running"
    wait_calls 0 2 10 || fail "the notice did not come back after an update:
$(tray_calls)"
    # Removal waits for a run under way (a card not found, tried for a
    # minute), which puts its notice up before it ends; then removal ends
    # it, and removes everything.
    set_fault FailProbe 1
    start_task_run "$out/under-way"
    under_way=$!
    wait_until 10 is_running 'halvenor-fix\.exe'
    # While removal waits, its own file cannot be renamed or replaced by a
    # Windows program: set-up holds it, sharing only reading.
    (run_setup "$download" /remove /quiet; echo "$status" >"$out/removal-status") &
    removal=$!
    wait_until 30 grep -q "A run of the task is under way" "$out/stdout" ||
        fail "removal with a run under way did not say it waits: $(cat "$out/stdout")"
    if wine cmd /c move "$download\halvenor-fix-setup.exe" "$download\renamed.exe" >"$out/move" 2>&1 ||
        [ ! -e "$download_unix/halvenor-fix-setup.exe" ]; then
        fail "a Windows program renamed set-up's file while set-up ran: $(cat "$out/move")"
    fi
    wait "$removal"
    status=$(cat "$out/removal-status")
    expect_status 0 "removal with a run under way and a notice up"
    expect_output "removal with a run under way" \
        "A run of the task is under way: waiting for it to end, for 5 minutes at the most."
    wait "$under_way"
    grep '^[01]	' "$tray_record" | tail -n 1 | grep -qF "The card was not found" ||
        fail "the run under way did not put its notice up before removal ended it:
$(tray_calls)"
    expect_output "removal with a notice up" "Took away the notice that halvenor-fix-task.exe showed." "halvenor-fix is removed for you ("
    expect_notice_gone "removal with a notice up"
    [ ! -e "$folder_unix" ] || fail "removal with a notice up left $(ls -A "$folder_unix")"
    stop_tray
    ;;
notify_off)
    set_up
    run_setup "$download" /notify off
    expect_status 0 "/notify off"
    expect_output "/notify off" "Notifications are off" "HKEY_CURRENT_USER\Software\halvenor-fix, value Notify"
    [ "$(reg_value 'HKCU\Software\halvenor-fix' Notify)" = 0x0 ] || fail "/notify off did not keep 0 in the registry"
    run_setup "$download" /status
    expect_output "/status with notifications off" "Notifications: off."
    reset_card
    set_fault FailRead 0xF575
    start_tray
    run_task
    expect_status 3 "a failing read, notifications off"
    # A run as the system has this session's own process decide, as the
    # user: it answers that notifications are off, and shows nothing.
    run_command_line "$command /tell 3" "$working"
    expect_status 2 "/tell 3 with notifications off"
    stop_tray
    [ ! -s "$tray_record" ] || fail "notifications off, yet the notification area got: $(cat "$tray_record")"
    expect_record "notifications off" \
        "  You were not notified: notifications are off (halvenor-fix-setup.exe /notify on)."
    run_setup "$download" /notify on
    expect_status 0 "/notify on"
    start_tray
    run_command_line "$command /tell 3" "$working"
    expect_status 0 "/tell 3 with notifications on"
    expect_notice_up "/tell 3" "A register read or write failed, twice."
    run_command_line "$command /tell 0" "$working"
    expect_status 0 "/tell 0 with a notice up"
    expect_notice_gone "/tell 0"
    run_command_line "$command /tell 0" "$working"
    expect_status 1 "/tell 0 with no notice up"
    stop_tray
    [ "$(reg_value 'HKCU\Software\halvenor-fix' Notify)" = 0x1 ] || fail "/notify on did not keep 1 in the registry"
    run_setup "$download" /status
    expect_output "/status with notifications on" "Notifications: on."
    run_setup "$download" /remove /quiet
    expect_status 0 "removal after /notify"
    expect_output "removal after /notify" "Removed your notification setting, HKEY_CURRENT_USER\Software\halvenor-fix."
    wine reg query 'HKCU\Software\halvenor-fix' >/dev/null 2>&1 && fail "removal left HKCU\Software\halvenor-fix"
    ;;
pc_notice)
    # The PC's programs beside the user's own set-up. Wine runs nothing as
    # the system, so the PC's program runs as the user here, as Try again
    # now starts it where Task Scheduler cannot run the task: its notice has
    # the PC's icon GUID and points to the PC's record; the user's own run
    # then tells that same notice, never a second one.
    set_up
    run_setup "$download" /all-users /quiet
    expect_status 0 "set-up for all users"
    pc_folder="$(windows_folder '%ProgramFiles(x86)%')\\halvenor-fix"
    reset_card
    set_fault FailRead 0xF575
    start_tray
    run_command_line "\"$pc_folder\\halvenor-fix-task.exe\"" "$pc_folder"
    expect_status 3 "the PC's program, a failing read"
    wait_calls 0 1 10 || fail "the PC's program put no notice up:
$(tray_calls)"
    [ "$(grep -vc '	id=1	guid=A91D9F26' "$tray_record")" = 0 ] ||
        fail "a call of the PC's notice did not name the PC's icon GUID:
$(tray_calls)"
    grep '^0	' "$tray_record" | grep -qF \
        'More: halvenor-fix-setup.exe /status /all-users, or the log in %ProgramData%\halvenor-fix' ||
        fail "the PC's notice does not say where the PC's record is:
$(tray_calls)"
    run_task
    expect_status 3 "the user's own run, a failing read"
    [ "$(calls 0)" = 1 ] || fail "two notices in one session:
$(tray_calls)"
    # Set-up's word to the PC's notices in other sessions, which Wine does
    # not have: the file it makes in the PC's log folder ends the notice.
    pc_log_folder_unix=$(unix_path "$(windows_folder '%ProgramData%')\\halvenor-fix")
    touch "$pc_log_folder_unix/halvenor-fix.notices-end"
    expect_notice_gone "the PC's notice told to end by set-up's file"
    rm -f "$pc_log_folder_unix/halvenor-fix.notices-end"
    # Removal for all users ends the PC's notice first, then removes the
    # PC's programs, and says so; the user's own set-up stays.
    run_command_line "\"$pc_folder\\halvenor-fix-task.exe\"" "$pc_folder"
    wait_calls 0 2 10 || fail "the PC's program put no notice up again:
$(tray_calls)"
    run_setup "$download" /remove /all-users /quiet
    expect_status 0 "removal for all users with the PC's notice up"
    expect_output "removal for all users with the PC's notice up" \
        "Took away the notice that halvenor-fix-task.exe showed."
    wait_calls 2 2 10 || fail "removal for all users did not take the icon away:
$(tray_calls)"
    expect_none_running "removal for all users"
    [ ! -e "$(unix_path "$pc_folder")" ] || fail "removal for all users left $(ls -A "$(unix_path "$pc_folder")")"
    [ ! -e "$pc_log_folder_unix/halvenor-fix.notices-end" ] || fail "removal left the file that ends the notices"
    stop_tray
    run_setup "$download" /status
    expect_status 0 "/status of the user's own set-up after removal for all users"

    # A notice of the PC's where set-up's window message cannot reach it, as
    # in another session: on a desktop of its own, whose windows set-up
    # does not see. Removal ends it by its file, and waits for its process.
    run_setup "$download" /all-users /quiet
    expect_status 0 "set-up for all users again"
    (cd "$build" && wine explorer /desktop=halvenor-other,640x480 run-command-line.exe \
        "\"$pc_folder\\halvenor-fix-task.exe\"" "$pc_folder") </dev/null >"$out/other-desktop.out" 2>&1 &
    wait_until 15 is_running 'halvenor-fix-task\.exe /notice' ||
        fail "no notice of the PC's came up on the other desktop: $(cat "$out/other-desktop.out")"
    run_setup "$download" /remove /all-users /quiet
    expect_status 0 "removal for all users with a notice on another desktop"
    expect_output "removal for all users with a notice on another desktop" \
        "Took away the notice that halvenor-fix-task.exe showed."
    expect_none_running "removal for all users with a notice on another desktop"
    [ ! -e "$(unix_path "$pc_folder")" ] || fail "removal for all users left $(ls -A "$(unix_path "$pc_folder")")"
    ;;
time_limit)
    set_up
    # A tool that never ends: the shipped program must end it at its limit.
    cp "$build/tests/task-test-program.exe" "$folder_unix/halvenor-fix.exe"
    HALVENOR_TEST_PROGRAM=stall timed_run_task
    expect_status 536870914 "a tool that never ends"
    # The limit is the behaviour: by the program's own time, the try ended
    # at 60 s, or within the 10 s it gives the tool to end and the time its
    # start took; by the machine's, no sooner, and not much later.
    ended=$(try_ends)
    [ "$ended" -ge 60 ] && [ "$ended" -le $((70 + $(scaled 2))) ] ||
        fail "a tool that never ends: its try ended at +$ended s, expected the 60 s limit"
    [ "$took" -ge 60 ] && [ "$took" -lt $((60 + $(scaled 40))) ] ||
        fail "a tool that never ends was ended after $took s, expected 60"
    expect_record "a tool that never ends" "    stalling" "    debugger output: stalling" \
        "  Result: 536870914 (0x20000002), the last try's, after 1 try."
    last_record | grep -q "^    halvenor-fix.exe had not ended after 60 seconds, and halvenor-fix-task.exe ended it" ||
        fail "the record does not say the tool was ended at the limit"
    ;;
killed_writing)
    set_up
    run_task
    run_task
    cp "$log_unix" "$out/before.log"
    # A reader holds the log, so the next run's new log waits beside it
    # while the run waits for the reader; then that run is killed.
    start_reader
    # In a process group of its own, which the Windows processes it starts
    # keep: only this run is killed, never another tree's or anyone's.
    setsid bash -c 'cd "$1" && exec "$2/wine-run" run-command-line.exe "$3" "$4"' run \
        "$build" "$dir" "$command" "$working" </dev/null >"$out/killed" 2>&1 &
    killed=$!
    wait_until 20 test -e "$log_unix.waiting" || fail "the run did not come to put its new log beside the log"
    group=$(ps -o pgid= -p "$killed" | tr -d ' ')
    victim=$(pgrep -g "$group" -f 'halvenor-fix-task\.exe')
    [ -n "$victim" ] || fail "the run's halvenor-fix-task.exe was gone before it could be killed"
    [ -z "$victim" ] || kill -KILL $victim
    wait "$killed" 2>/dev/null
    touch "$release"
    wait "$reader"
    cmp -s "$log_unix" "$out/before.log" || fail "the killed run changed the log"
    run_setup "$download" /status
    expect_output "/status after a killed run" "Its last record:" "      Result: 0 (0x00000000), the last try's, after 1 try."
    reset_card
    run_task
    expect_status 0 "the run after a killed one"
    [ "$(record_count)" = 4 ] || fail "after a killed run the log holds $(record_count) records, expected 4, the killed run's kept"
    cmp -s -n "$(stat -c %s "$out/before.log")" "$log_unix" "$out/before.log" ||
        fail "the earlier records are not as they were"
    expect_whole_records "after a killed run"
    expect_record "the run after a killed one" "${OK_LINES[@]}"
    expect_nothing_beside_log
    ;;
reader_holds)
    set_up
    run_task
    # A viewer that follows the log keeps it open, sharing reading, writing
    # and deletion, through a failing run and for a while after it.
    start_reader all
    reset_card
    set_fault FailRead 0xF575
    run_task
    expect_status 3 "a failing read while a reader holds the log"
    [ "$(record_count)" = 1 ] || fail "the log was replaced under its reader"
    sleep 3
    run_setup "$download" /status
    expect_output "/status while a reader holds the log" "Its last record:" "        I2C operation failed !" \
        "      Result: 3 (0x00000003), the last try's, after 2 tries."
    touch "$release"
    wait "$reader"
    reset_card
    run_task
    expect_status 0 "the run after the reader let go"
    [ "$(record_count)" = 3 ] || fail "after the reader let go the log holds $(record_count) records, expected 3"
    [ "$(log_text | grep -o '^  Result: [0-9]*' | tr -d ' ' | tr '\n' ' ')" = "Result:0 Result:3 Result:0 " ] ||
        fail "the records are not the three runs in order: $(log_text | grep '^  Result')"
    expect_whole_records "after a reader held the log"
    expect_nothing_beside_log
    ;;
log_bound)
    set_up
    # A log that an earlier version filled to within a record of its bound.
    mkdir -p "$log_folder_unix"
    printf '\xEF\xBB\xBF' >"$log_unix"
    for i in $(seq 1 400); do
        record=$(printf '2026-01-01 00:00:00 +00:00  halvenor-fix-task 0.9\r\n  earlier run %03d\r\n' "$i"
            printf '  TSSTATEM = 41\r\n  TSSTATEM = 41\r\n  TSSYNC = 1A\r\n  TSSYNC = 1A\r\n'
            printf '  halvenor-fix.exe ended with exit status 0: both bits are set. The card is fixed.\r\n\r\n.')
        record=${record%.}
        [ $(($(stat -c %s "$log_unix") + ${#record})) -le 65400 ] || break
        printf '%s' "$record" >>"$log_unix"
    done
    for run in $(seq 1 12); do
        run_task
        expect_status 0 "run $run over a full log"
        [ "$(stat -c %s "$log_unix")" -le 65536 ] || fail "after run $run the log is $(stat -c %s "$log_unix") bytes"
    done
    expect_notepad_text
    expect_whole_records "a full log after many runs"
    first=$(log_text | sed -n 2p)
    [ "$(log_text | grep -c '^  earlier run')" -lt 400 ] && [[ $first == "  earlier run "* ]] ||
        fail "the oldest records are not the ones that went: the log begins '$first'"
    [ "$(log_text | grep -c "halvenor-fix-task $version\$")" = 12 ] || fail "not all 12 runs are in the log"
    expect_record "the newest run" "    TSSTATEM = 41" "    TSSYNC = 1A" "${OK_LINES[5]}"
    ;;
two_at_once)
    set_up
    run_task
    # Another run is writing the log: four runs started meanwhile, as a
    # logon and a wake close together, or a run by hand, would be. One runs
    # the tool, and the three that find it under way run nothing; all wait
    # for the log, and then for each other.
    (cd "$build/tests" && HALVENOR_TEST_PROGRAM=hold HALVENOR_TEST_FILE="$log" wine task-test-program.exe) \
        </dev/null >"$out/holder" 2>&1 &
    holder=$!
    wait_until 10 grep -q held "$out/holder" || fail "the test's writer did not get the log: $(cat "$out/holder")"
    for run in 1 2 3 4; do
        start_task_run "$out/run.$run"
    done
    wait
    [ "$(record_count)" = 6 ] || fail "a run and four runs at once beside another writer left $(record_count) records"
    expect_whole_records "four runs at once"
    [ "$(log_text | grep -n '^[^ ]' | sed -n 2p)" = "$(log_text | grep -n "the test's writer")" ] ||
        fail "a run wrote while another had the log: $(log_text | grep '^[^ ]')"
    # The first run and one of the four read TSSYNC as 1A and write it back.
    [ "$(log_text | grep -c '^    TSSYNC = 1A$')" = 4 ] ||
        fail "$(($(log_text | grep -c '^    TSSYNC = 1A$') / 2)) runs ran the tool, expected the first and one of the four"
    [ "$(log_text | grep -c '^  Another run of halvenor-fix-task.exe, or set-up, was under way (0x20000004), so this one did not run halvenor-fix.exe\. ')" = 3 ] ||
        fail "three runs that found another under way did not each say so:
$(log_text)"
    expect_notepad_text
    ;;
unusual_profile)
    profile_folder='C:\users\Zoë & Jürgen Åström\AppData\Local'
    move_local_appdata "$profile_folder"
    locate "$profile_folder"
    before=$(profile)
    set_up
    reset_card
    run_task
    expect_status 0 "the task's action in '$profile_folder'"
    [ -f "$log_unix" ] || fail "no log at $log"
    expect_record "a run in '$profile_folder'" "${OK_LINES[@]}"
    run_setup "$download" /status
    expect_output "/status in '$profile_folder'" "The log: $log"
    run_setup "$download" /remove /quiet
    expect_status 0 "removal in '$profile_folder'"
    expect_output "removal in '$profile_folder'" "Removed the log and its folder"
    [ "$(profile)" = "$before" ] || fail "removal did not leave '$profile_folder' as it found it"
    move_local_appdata
    ;;
status_and_removal)
    before=$(profile)
    run_setup "$download" /status
    expect_status 4 "/status before set-up"
    expect_output "/status before set-up" "halvenor-fix is not set up for you on this PC." ": not registered" \
        "It holds no record yet"
    [ "$(profile)" = "$before" ] || fail "/status changed the profile"
    set_up
    run_setup "$download" /status
    expect_status 0 "/status after set-up"
    expect_output "/status after set-up" "halvenor-fix $version is set up for you, in" "$folder" \
        "The task \\$task_name: registered, enabled" "Last run: not known: the Task Scheduler does not say" \
        "Last result: not known: the Task Scheduler does not say" "The log: $log" "It holds no record yet"
    run_task
    run_setup "$download" /status
    expect_status 0 "/status after a run"
    expect_output "/status after a run" "Its last record:" "        TSSTATEM = 41" \
        "        halvenor-fix.exe ended with exit status 0: both bits are set. The card is fixed." \
        "      Result: 0 (0x00000000), the last try's, after 1 try."
    # A log left waiting beside the log, and the pieces a run that died
    # may leave: removal takes them too.
    for beside in waiting new lock; do cp "$log_unix" "$log_unix.$beside"; done
    # Partly set up: the task's program has gone.
    rm -f "$folder_unix/halvenor-fix-task.exe"
    run_setup "$download" /status
    expect_status 4 "/status with the task's program missing"
    expect_output "/status with the task's program missing" "set up only in part" "halvenor-fix-task.exe: missing"
    run_setup "$download" /remove /quiet
    expect_status 0 "removal"
    expect_output "removal" "Removed the log and its folder"
    [ "$(profile)" = "$before" ] || fail "removal did not leave the profile as it found it. Before:
$before
After:
$(profile)"
    run_setup "$download" /status
    expect_status 4 "/status after removal"
    ;;
*)
    fail "unknown case $case"
    ;;
esac
clean_up
finish
