#!/bin/bash
# The task definition that set-up registers, as /show prints it, checked
# against the Task Scheduler's XML format (MS-TSCH section 2.5) with a strict
# parser: well-formed, every element in the task namespace, the elements and
# values set-up promises, the trigger elements in the format's order, and
# every value read back as the text it stands for; the element order and
# value types of the format's published types (task_definition.xsd beside
# this script). Then the wake trigger's
# event query is evaluated against sample events: its Select elements apply
# to the log their Path names, and their XPath to the event in that log.
#
#   check_task_definition.sh <definition.xml> <user> <SID> <tool path> <folder> <events folder>
#
# <user> is DOMAIN\name, the author; the task names the user by <SID>. With
# the system's SID, S-1-5-18, it is the task for all users: it runs as the
# system (with no LogonType, which the format has no value for; registration
# gives it), at start-up, at any user's logon, after a wake and after a start
# with Fast Startup.
set -u
xml=$1 user=$2 sid=$3 tool=$4 folder=$5 events=$6
if [ "$sid" = S-1-5-18 ]; then
    uri='\halvenor-fix-all-users' logon_user='' logon_type='' run_level=HighestAvailable triggers=4
    expected_events=$events/expected-all-users.txt
else
    uri="\\halvenor-fix-$sid" logon_user=$sid logon_type=InteractiveToken run_level=LeastPrivilege triggers=2
    expected_events=$events/expected.txt
fi
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

task_namespace=http://schemas.microsoft.com/windows/2004/02/mit/task
if ! xmllint --noout "$xml" 2>"$xml.lint"; then
    echo "FAIL: the definition is not well-formed XML: $(cat "$xml.lint")"
    exit 1
fi
# "Task/Triggers/LogonTrigger" -> an XPath that names each element by its
# local name; the namespace is checked once for all.
path() {
    local expression="" part
    IFS=/ read -ra parts <<<"$1"
    for part in "${parts[@]}"; do
        if [[ $part == @* ]]; then expression+="/$part"; else expression+="/*[local-name()='$part']"; fi
    done
    printf '%s' "$expression"
}
value() { xmllint --xpath "string($(path "$1"))" "$2" 2>/dev/null; }
count() { xmllint --xpath "count($1)" "$2" 2>/dev/null; }

[ "$(xmllint --xpath "namespace-uri(/*)" "$xml")" = "$task_namespace" ] || fail "the root is not in the task namespace"
xmllint --noout --schema "$(dirname "$0")/task_definition.xsd" "$xml" 2>"$xml.schema" ||
    fail "the definition breaks the format's element order or types: $(grep -v 'fails to validate' "$xml.schema")"
[ "$(count "//*[namespace-uri() != '$task_namespace']" "$xml")" = 0 ] || fail "an element is outside the task namespace"

# <path> <expected text>
while IFS='|' read -r element expected; do
    [ -n "$element" ] || continue
    actual=$(value "$element" "$xml")
    [ "$actual" = "$expected" ] || fail "$element is '$actual', expected '$expected'"
done <<EOF
Task/@version|1.2
Task/RegistrationInfo/Author|$user
Task/RegistrationInfo/URI|$uri
Task/Triggers/LogonTrigger/Enabled|true
Task/Triggers/LogonTrigger/UserId|$logon_user
Task/Triggers/LogonTrigger/Delay|PT30S
Task/Triggers/EventTrigger/Enabled|true
Task/Triggers/EventTrigger/Delay|PT30S
Task/Principals/Principal/UserId|$sid
Task/Principals/Principal/LogonType|$logon_type
Task/Principals/Principal/RunLevel|$run_level
Task/Settings/MultipleInstancesPolicy|Queue
Task/Settings/DisallowStartIfOnBatteries|false
Task/Settings/StopIfGoingOnBatteries|false
Task/Settings/ExecutionTimeLimit|PT5M
Task/Settings/Enabled|true
Task/Actions/Exec/Command|"$tool"
Task/Actions/Exec/WorkingDirectory|$folder
EOF
# Exactly one Task root.
[ "$(count "$(path Task)" "$xml")" = 1 ] || fail "there is no Task root"

# <XPath count> <expected>
while IFS='|' read -r expression expected; do
    [ -n "$expression" ] || continue
    actual=$(count "$expression" "$xml")
    [ "$actual" = "$expected" ] || fail "count($expression) is $actual, expected $expected"
done <<EOF
$(path Task/Triggers)/*|$triggers
$(path Task/Triggers/BootTrigger)|$((triggers == 4))
$(path Task/Triggers/BootTrigger/Delay)[. = 'PT30S']|$((triggers == 4))
$(path Task/Triggers/LogonTrigger)|1
$(path Task/Principals)/*|1
$(path Task/Actions)/*|1
$(path Task/Actions/Exec)/*[local-name()='Arguments']|0
$(path Task/Triggers)/*[*[1][local-name() != 'Enabled']]|0
$(path Task/Actions/Exec)/*[1][local-name() = 'Command']|1
EOF
context=$(value Task/Actions/@Context "$xml")
principal=$(value Task/Principals/Principal/@id "$xml")
[ -n "$context" ] && [ "$context" = "$principal" ] || fail "the action's Context '$context' is not the principal's id '$principal'"

# Each event trigger's query: a QueryList of its own.
queries=$(count "$(path Task/Triggers/EventTrigger)" "$xml")
for ((q = 1; q <= queries; q++)); do
    xmllint --xpath "string(($(path Task/Triggers/EventTrigger/Subscription))[$q])" "$xml" >"$xml.query$q.xml"
    query=$xml.query$q.xml
    xmllint --noout "$query" 2>/dev/null || fail "the subscription is not a well-formed query: $(cat "$query")"
    [ "$(count "//*[local-name()='Suppress']" "$query")" = 0 ] || fail "the query suppresses events"
    [ "$(count "//*[local-name()='Select']" "$query")" -gt 0 ] 2>/dev/null || fail "the query has no Select"
done

while read -r sample expected; do
    [[ -z "$sample" || "$sample" == \#* ]] && continue
    [ "$expected" = selected ] || expected="not selected"
    # The event log's XPath names elements without their namespace.
    event=$xml.event.xml
    sed 's/ xmlns="[^"]*"//' "$events/$sample" >"$event"
    log=$(value Event/System/Channel "$event")
    outcome="not selected"
    for ((q = 1; q <= queries; q++)); do
        query=$xml.query$q.xml
        selects=$(count "//*[local-name()='Select']" "$query")
        for ((i = 1; i <= selects; i++)); do
            select_log=$(xmllint --xpath "string((//*[local-name()='Select'])[$i]/@Path)" "$query")
            expression=$(xmllint --xpath "string((//*[local-name()='Select'])[$i])" "$query")
            [ "$select_log" = "$log" ] || continue
            if [ "$(xmllint --xpath "boolean($expression)" "$event" 2>&1)" = true ]; then
                outcome=selected
            fi
        done
    done
    [ "$outcome" = "$expected" ] || fail "the event queries: $sample is $outcome, expected $expected"
done <"$expected_events"

[ "$failures" -eq 0 ] || exit 1
echo "task definition: as the format and set-up say; the event queries select what they should"
