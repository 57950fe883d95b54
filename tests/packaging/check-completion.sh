#!/usr/bin/env bash
# Drives the velqorctl bash completion as bash would, and checks that every
# command's options in it are exactly those the program's --help lists.
#
# Usage: check-completion.sh COMPLETION_FILE VELQORCTL
# Runs only velqorctl ... --help: no socket is opened.
set -uo pipefail
export LC_ALL=C

completion=$1
velqorctl=$2

# shellcheck source=/dev/null
source "$completion"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Completes the last word of LINE (a trailing blank starts an empty word) and
# prints the candidates sorted, on one line.
complete_line() {
    local line=$1
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _velqorctl velqorctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    [ ${#COMPREPLY[@]} -gt 0 ] && printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' '
    return 0
}

expect() {
    local line=$1 expected=$2 got
    got=$(complete_line "$line")
    [ "$got" = "$expected" ] || fail "'$line': got '$got', expected '$expected'"
}

workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
touch "$workdir/plan.json" "$workdir/plan two.json"
cd "$workdir" || exit 1

commands_sorted="apply calibrate device doctor modbus-check monitor net report reset search set-mac watch"
expect "velqorctl " "$commands_sorted"
expect "velqorctl s" "search set-mac"
expect "velqorctl report 02-00-00-00-00-01 --pdf pl" "plan two.json plan.json"
expect "velqorctl --re" "--reply-timeout --retries"
expect "velqorctl --interface lo --retries 3 -v " "$commands_sorted"
expect "velqorctl --reply-timeout " ""
expect "velqorctl net " "get set"
expect "velqorctl device -" "--help"
expect "velqorctl device g" "get"
expect "velqorctl net get " ""
expect "velqorctl net get 02-00-00-00-00-01 --" \
    "--help --interface --json --output --reply-timeout --retries --verbose"
expect "velqorctl net get 02-00-00-00-00-01 --retries 3 --o" "--output"
expect "velqorctl search --reply-timeout 2 --r" "--reply-timeout --retries --rounds"
expect "velqorctl search --e" "--expect"
expect "velqorctl search --expect " ""
expect "velqorctl search --expect 20 --j" "--json"
expect "velqorctl reset 02-00-00-00-00-01 --y" "--yes"
expect "velqorctl net get 02-00-00-00-00-01 --output pl" "plan two.json plan.json"
expect "velqorctl net set 02-00-00-00-00-01 --ip-mode " "dhcp static"
expect "velqorctl net set 02-00-00-00-00-01 --work-mode c" "client"
expect "velqorctl net set 02-00-00-00-00-01 --ip " ""
expect "velqorctl device set 02-00-00-00-00-01 --hum-lower-relay " "1 2 none"
expect "velqorctl device set 02-00-00-00-00-01 --temp-c" "--temp-calibration"
expect "velqorctl device set 02-00-00-00-00-01 --from pl" "plan two.json plan.json"
expect "velqorctl apply " "plan two.json plan.json"
expect "velqorctl apply plan.json --d" "--dry-run"
expect "velqorctl apply plan.json --c" "--check"
expect "velqorctl -v monitor --c" "--count"
expect "velqorctl set-mac 02-00-00-00-00-01 02-00-00-00-00-02 --c" "--confirm-timeout"
expect "velqorctl set-mac 02-00-00-00-00-01 02-00-00-00-00-02 --f" "--force"
expect "velqorctl doctor --j" "--json"
expect "velqorctl --interface lo doctor --o" "--output"
if [ -d /sys/class/net/lo ]; then
    got=$(complete_line "velqorctl --interface l")
    [[ " $got " == *" lo "* ]] || fail "'velqorctl --interface l': got '$got', expected lo among them"
fi

# The options offered after "-" for each command against its --help, which
# lists each option at the start of a line ("  -v,--verbose", "  --json"), and
# the global options, which a command takes too.
help_options() {
    grep -oE -- '^ +(-[a-z],)?--[a-z][a-z0-9-]*' | grep -oE -- '--[a-z0-9-]+' | sort -u
}
global=$("$velqorctl" --help | help_options | grep -vxE -- '--help|--version')
for command in "" search "net get" "net set" "device get" "device set" reset set-mac apply monitor \
    doctor modbus-check report watch calibrate; do
    # shellcheck disable=SC2086
    help=$({
        "$velqorctl" $command --help | help_options
        [ -n "$command" ] && echo "$global"
    } | sort -u | paste -sd' ' -)
    offered=$(complete_line "velqorctl ${command:+$command 02-00-00-00-00-01 }-" | tr ' ' '\n' |
        grep -E -- '^--' | sort -u | paste -sd' ' -)
    [ -n "$help" ] || fail "velqorctl $command --help lists no options"
    [ "$offered" = "$help" ] ||
        fail "velqorctl $command: completion offers '$offered', --help lists '$help'"
done

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "ok: completion"
