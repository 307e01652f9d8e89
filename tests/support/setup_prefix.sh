# What the end-to-end tests of halvenor-fix-setup.exe and halvenor-fix-task.exe
# share, sourced by each: the fresh prefix of prepare_prefix.sh with the
# emulated card, Wine's paths and values, the release's programs unpacked
# where a user would, runs of the programs as a user or the Task Scheduler
# starts them, and the state of what set-up and the task's runs may change.
#
# The sourcing script sets dir (the folder of the prefix's scripts), build
# (the build tree) and case (its case's name) first.
out=$dir/out/$case
rm -rf "$out"
mkdir -p "$out"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Wine turns arguments and output into Windows text through the locale.
export LC_ALL=C.UTF-8

# The prefix's own display, which prepare_prefix.sh started.
[ -s "$dir/display" ] && export DISPLAY=:$(tr -d '\n' <"$dir/display")
. "$(dirname "${BASH_SOURCE[0]}")/wine_start.sh"
. "$(dirname "${BASH_SOURCE[0]}")/pace.sh"
wine() { wine_started "$dir/wine-run" "$@"; }

# What the tests ask Wine (a path, a value) is checked: Wine always has an
# answer, so none means Wine failed, as its start sometimes does. The
# question is asked once more, as the test runner repeats a start that
# failed; with no answer again the test stops there, saying that Wine did
# not answer, before any check of the product reads an empty answer.
trap 'echo "FAIL: Wine did not answer $(cat "$out/wine-silent" 2>/dev/null), twice: Wine failed, not the product"; exit 1' USR1
wine_answer() { # <question> <command...>
    local question=$1 answer attempt said
    shift
    for attempt in 1 2; do
        rm -f "$out/wine-said"
        answer=$("$@")
        if [ -n "$answer" ]; then
            printf '%s\n' "$answer"
            return 0
        fi
        said=$(tr '\n' ' ' <"$out/wine-said" 2>/dev/null)
        [ "$attempt" = 2 ] || echo "retried: Wine did not answer $question${said:+ (it said \"$said\")}" >&2
    done
    printf '%s' "$question" >"$out/wine-silent"
    kill -USR1 $$
    return 1
}
# A path or value is an answer only if it is one: Wine that fails to start a
# program may print its own message instead ("ShellExecuteEx failed"), seen
# once where a path was asked for. What was not an answer is kept for the
# retry's line.
not_an_answer() { printf '%s' "$1" >"$out/wine-said"; }
ask_winepath() {
    local path
    path=$(wine winepath "$1" "$2" 2>/dev/null | tr -d '\r')
    case $1 in
    -u) [[ $path == /* ]] || { not_an_answer "$path"; return 0; } ;;
    -w) [[ $path =~ ^[A-Za-z]:\\ ]] || { not_an_answer "$path"; return 0; } ;;
    esac
    [[ $path != *$'\n'* ]] || { not_an_answer "$path"; return 0; }
    printf '%s\n' "$path"
}
# An echoed value is one line with every variable expanded, and of its kind:
# a folder's is a drive path.
ask_echo() { # <text> [what the value must match]
    local value
    value=$(wine cmd /c echo "$1" 2>/dev/null | tr -d '\r')
    if [[ $value == *$'\n'* || $value == *%* ]] || [[ -n ${2:-} && ! $value =~ $2 ]]; then
        not_an_answer "$value"
        return 0
    fi
    printf '%s\n' "$value"
}
unix_path() { wine_answer "winepath -u '$1'" ask_winepath -u "$1"; }
windows_path() { wine_answer "winepath -w '$1'" ask_winepath -w "$1"; }
windows_folder() { wine_answer "cmd /c echo '$1'" ask_echo "$1" '^[A-Za-z]:\\'; }
# The user as <domain>\<name>.
windows_user() {
    wine_answer "cmd /c echo '%USERDOMAIN%\%USERNAME%'" ask_echo '%USERDOMAIN%\%USERNAME%' '^[^\]+\\[^\]+$'
}
# Exports <key> to $out/export.reg; says "missing" for a key that is not
# there, which reg says in its own words (on its standard output), and
# nothing when Wine failed.
ask_export() { # <key>
    rm -f "$out/export.reg"
    if wine reg export "$1" "$(windows_path "$out/export.reg")" /y >"$out/export.err" 2>&1; then
        [ -s "$out/export.reg" ] && echo exported
    elif grep -q 'Unable to find' "$out/export.err"; then
        echo missing
    fi
}
# A string or DWORD value, read through reg export: reg query prints through
# a code page that cannot hold every letter. A DWORD reads as 0x<hex>; a
# value or key that is not there, as nothing.
reg_value() { # <key> <name>
    [ "$(wine_answer "reg export '$1'" ask_export "$1")" = exported ] || return 0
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

# The version the programs under test were built as.
version=$(sed -n 's/^#define HALVENOR_VERSION_STRING "\(.*\)"$/\1/p' "$build/version/version.h")
# The user, the user's SID (the name of the user's own key under HKEY_USERS,
# which Wine always has) and the folders the cases use are the same for
# every case in a prefix, and each answer is a Wine start of seconds where
# Wine runs slowly: the prefix's first case asks Wine, and keeps the answers
# beside the prefix for the others ($dir/answers, which prepare_prefix.sh
# removes with the prefix).
download='C:\Downloads\halvenor-fix'
if [ -f "$dir/answers" ]; then
    . "$dir/answers"
else
    user=$(windows_user)
    ask_sid() { wine reg query HKU 2>/dev/null | tr -d '\r' | grep -o 'S-1-5-21-[0-9-]*$' | head -n 1; }
    sid=$(wine_answer "reg query HKU" ask_sid)
    temp_folder=$(unix_path "$(windows_folder '%TEMP%')")
    tasks=$(unix_path 'C:\windows\system32\tasks')
    drive_c=$(unix_path 'C:\')
    mkdir -p "$drive_c/Downloads/halvenor-fix"
    download_unix=$(unix_path "$download")
    printf 'user=%q\nsid=%q\ntemp_folder=%q\ntasks=%q\ndrive_c=%q\ndownload_unix=%q\n' \
        "$user" "$sid" "$temp_folder" "$tasks" "$drive_c" "$download_unix" >"$dir/answers.$$" &&
        mv -f "$dir/answers.$$" "$dir/answers"
fi
task_name=halvenor-fix-$sid
entry_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\halvenor-fix'
card_key='HKCU\Software\Halvenor\HD Emulator'
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'

# The release, unpacked where a user would.
mkdir -p "$download_unix"
cp "$build/halvenor-fix.exe" "$build/halvenor-fix-task.exe" "$build/halvenor-fix-setup.exe" "$download_unix/"

[ -n "$sid" ] || { echo "FAIL: the prefix's user has no SID under HKEY_USERS: Wine failed, not set-up"; exit 1; }
[ -n "$version" ] || { echo "FAIL: no version in $build/version/version.h"; exit 1; }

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

# Runs halvenor-fix-setup.exe from <folder> with <arguments> as a person
# does from a Command Prompt: in a console on a terminal of its own, where
# each of <answers> is typed, with Enter, once set-up has asked for the next
# one ("... press Enter"), and not before: a key typed before Wine's console
# takes the terminal is read as another key. Leaves what the console showed,
# as text, in $out/stdout, and the exit status in $status.
run_setup_typed() { # <Windows folder> <answers, one word each, "-" for Enter alone> [<arguments>...]
    local folder=$1 answers=$2 attempt command typer keys
    shift 2
    command=$(printf '%q ' "$dir/wine-run" "$folder\\halvenor-fix-setup.exe" "$@")
    # The keys go through a FIFO on this machine's own disk: the emulated
    # PC's share of the project folder cannot hold one.
    keys=$(mktemp -u "${TMPDIR:-/tmp}/halvenor-keys.XXXXXX")
    if ! mkfifo "$keys"; then
        fail "no FIFO could be made at $keys for the keys typed: the test machine failed, not set-up"
        finish
    fi
    for attempt in 1 2; do
        rm -f "$out/console"
        type_answers "$out/console" $answers >"$keys" &
        typer=$!
        (cd "$(unix_path "$folder")" && timeout "$(scaled 120)" script -qefc "$command" /dev/null) \
            <"$keys" >"$out/console" 2>"$out/stderr"
        status=$?
        kill "$typer" 2>/dev/null
        wait "$typer" 2>/dev/null
        sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r//g' "$out/console" >"$out/stdout"
        # Its first words, which Wine's own messages about the program's
        # file never hold.
        grep -q 'halvenor-fix-setup [0-9]' "$out/stdout" && { rm -f "$keys"; return; }
        [ "$attempt" = 2 ] || echo "retried: the Wine process ended (status $status) before halvenor-fix-setup.exe started"
    done
    rm -f "$keys"
    fail "the Wine process ended (status $status) before halvenor-fix-setup.exe started, twice: Wine failed, not set-up"
    finish
}
# Opens halvenor-fix-setup.exe from <folder> as a double-click in Explorer
# does, and types <answers> into the console window it gets, each once set-up
# has asked for it (double-click.exe). Leaves what the window showed in
# $out/stdout, and the exit status in $status.
run_setup_double_clicked() { # <Windows folder> <answers, one word each, "-" for Enter alone>
    rm -f "$out/screen"
    (cd "$build" && wine double-click.exe "$1\\halvenor-fix-setup.exe" "Z:${out//\//\\}\\screen" $2) \
        </dev/null >"$out/stdout" 2>"$out/stderr"
    status=$?
    if [ "$status" = 255 ] || [ ! -s "$out/screen" ]; then
        fail "double-click.exe could not open halvenor-fix-setup.exe or reach its console (status $status): Wine failed, not set-up"
        finish
    fi
    cp "$out/screen" "$out/stdout"
}
type_answers() { # <console file> <answer>...
    local console=$1 asked=0 answer
    shift
    for answer in "$@"; do
        asked=$((asked + 1))
        wait_until 60 asked_for "$console" "$asked" || return 0
        sleep 0.5
        [ "$answer" = - ] && answer=
        printf '%s\r' "$answer"
    done
    # The terminal stays open until set-up has ended.
    while :; do sleep 1; done
}
asked_for() { [ "$(grep -o 'ress Enter' "$1" 2>/dev/null | wc -l)" -ge "$2" ]; }

# Starts <command line> as Task Scheduler and Settings start theirs; its
# whole exit status, in decimal, is left in $status. run-command-line.exe
# writes "started" to the status file as the first thing its own code does:
# without it, Wine ended the process before, and the run is made once more.
run_command_line() { # <command line> <Windows working folder>
    local attempt
    for attempt in 1 2; do
        rm -f "$out/status"
        (cd "$build" && HALVENOR_STATUS_FILE="Z:${out//\//\\}\\status" wine run-command-line.exe "$1" "$2") \
            </dev/null >"$out/stdout" 2>"$out/stderr"
        status=$?
        if [ -s "$out/status" ]; then
            status=$(tr -d '\r\n' <"$out/status")
            return 0
        fi
        [ "$attempt" = 2 ] || echo "retried: the Wine process ended (status $status) before run-command-line.exe started"
    done
    fail "the Wine process ended (status $status) before run-command-line.exe started, twice: Wine failed, not the product"
    finish
}

expect_status() {
    [ "$status" = "$1" ] ||
        fail "$2: exit status $status, expected $1; it printed:
$(tail -n 20 "$out/stdout" "$out/stderr" 2>/dev/null)"
}
expect_output() { # <what> <text...>
    local what=$1 text
    shift
    for text in "$@"; do
        grep -qF -- "$text" "$out/stdout" "$out/stderr" || fail "$what: the output does not say '$text'"
    done
}

# What the owner came for is in the first lines of set-up's output, after
# its name: whether the card is fixed, and for whom it is set up.
expect_first_lines() { # <what> <text...>
    local what=$1 text
    shift
    for text in "$@"; do
        head -n 4 "$out/stdout" | grep -qF -- "$text" ||
            fail "$what: the first lines do not say '$text': $(head -n 4 "$out/stdout" | tr -d '\r' | tr '\n' '|')"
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

# What set-up and the task's runs may change: the programs folder, the log's
# folder, the task store, the entry and the temporary folder.
state() {
    echo "programs folder:"
    if [ -d "$programs_unix" ]; then (cd "$programs_unix" && find . -mindepth 1 | sort); else echo "(none)"; fi
    echo "log folder:"
    if [ -d "$log_folder_unix" ]; then (cd "$log_folder_unix" && find . -mindepth 1 | sort); else echo "(none)"; fi
    echo "tasks:"
    (cd "$tasks" && find . -mindepth 1 | sort)
    # Through reg export, which tells a key that is not there from a reg.exe
    # that Wine failed to start; the export's first line names the format.
    echo "entry:"
    case $(wine_answer "reg export '$entry_key'" ask_export "$entry_key") in
    exported) iconv -f UTF-16 -t UTF-8 "$out/export.reg" | tr -d '\r' | sed 1d | grep -v '^$' ;;
    missing) echo "(none)" ;;
    esac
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
    local_appdata=${1:-$(windows_folder '%USERPROFILE%')\\AppData\\Local}
    programs="$local_appdata\\Programs"
    folder="$programs\\halvenor-fix"
    programs_unix=$(unix_path "$programs")
    folder_unix=$(unix_path "$folder")
    log_folder="$local_appdata\\halvenor-fix"
    log="$log_folder\\halvenor-fix.log"
    log_folder_unix=$(unix_path "$log_folder")
    log_unix=$(unix_path "$log")
}

# Moves the profile's local application data to <folder>, as Windows allows
# for a user's folders; with no folder, back to Windows' default.
move_local_appdata() { # [<folder>]
    local target=${1:-%USERPROFILE%\\AppData\\Local}
    [ -z "${1:-}" ] || mkdir -p "$(unix_path "$1")"
    wine reg add "$shell_folders" /v 'Local AppData' /t REG_EXPAND_SZ /d "$target" /f >/dev/null
}

