#!/usr/bin/env bash
# Writes a capture of frames from the protocol core, dissects it with tshark and
# the Lua dissector, and compares the decoded fields with EXPECTED. Reading a
# capture file opens no socket.
#
# Usage: check-dissector.sh WRITER LUA_SCRIPT EXPECTED
# Exit 77 (skipped) when tshark is missing, unless VELQOR_REQUIRE_PACKAGING_TOOLS=1.
set -uo pipefail
export LC_ALL=C.UTF-8

writer=$1
script=$2
expected=$3

if ! command -v tshark >/dev/null 2>&1; then
    echo "SKIPPED: tshark is not installed (Debian package tshark)" >&2
    [ "${VELQOR_REQUIRE_PACKAGING_TOOLS:-0}" = 1 ] && exit 1
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
capture="$work/sample.pcap"
"$writer" "$capture" || {
    echo "FAIL: $writer could not write the capture" >&2
    exit 1
}

# tshark warns on stderr when run as root; anything else there is a fault
# (a Lua error is also reported there).
dissect() {
    tshark -n -X "lua_script:$script" -r "$capture" "$@" 2>"$work/stderr"
    grep -v 'Running as user "root"' "$work/stderr" >>"$work/errors"
}

fields() {
    local filter=$1
    shift
    local args=()
    for field in "$@"; do
        args+=(-e "$field")
    done
    dissect -Y "$filter" -T fields -E separator='|' -E occurrence=a -E aggregator=',' "${args[@]}"
}

: >"$work/errors"
{
    echo "== envelope"
    fields velqor frame.number velqor.lead velqor.length velqor.command velqor.mac velqor.checksum \
        velqor.checksum.calculated velqor.checksum.status _ws.col.Info
    echo "== search reply"
    fields "velqor.search.address" frame.number velqor.search.address velqor.search.firmware \
        velqor.search.name velqor.search.name_raw
    echo "== network record"
    fields "velqor.net.ipMode" frame.number velqor.net.ipMode velqor.net.ipMode.static \
        velqor.net.staticIp velqor.net.gateway velqor.net.subnetMask velqor.net.carriedA \
        velqor.net.maxConnections velqor.net.workMode velqor.net.carriedB
    echo "== connections"
    fields "velqor.net.ipMode" frame.number velqor.net.connection velqor.net.localPort \
        velqor.net.targetPort velqor.net.targetAddress
    echo "== first target address field"
    dissect -Y "velqor.net.ipMode" -T fields -E occurrence=f -e frame.number \
        -e velqor.net.targetAddressField
    echo "== write result and MAC write"
    fields "velqor.net.writeStatus || velqor.newMac" frame.number velqor.net.writeStatus \
        velqor.newMac
    echo "== parameter blocks"
    fields "velqor.param.operation" frame.number velqor.param.operation velqor.param.count \
        velqor.param.id velqor.param.length velqor.param.float velqor.param.u8
    echo "== element labels"
    dissect -V -O velqor -Y "frame.number == 9 || frame.number == 17" | grep -E '^ +Element '
    echo "== expert info"
    # Severity as words: PI_ERROR, PI_WARN and PI_NOTE.
    fields "_ws.expert" frame.number _ws.expert.severity _ws.expert.message |
        sed -e 's/\b8388608\b/error/g' -e 's/\b6291456\b/warning/g' -e 's/\b4194304\b/note/g'
    echo "== bad checksum filter"
    fields "velqor.checksum.bad" frame.number
} >"$work/actual"

failures=0
if ! diff -u "$expected" "$work/actual"; then
    echo "FAIL: the dissected fields differ from $expected (- expected, + actual)" >&2
    failures=1
fi

# The full tree of every frame must build without Lua errors or malformed items.
dissect -V >"$work/tree"
if grep -nE 'Lua Error|\[Malformed|Dissector bug' "$work/tree" >&2; then
    echo "FAIL: errors in the dissected tree" >&2
    failures=1
fi
if [ -s "$work/errors" ]; then
    echo "FAIL: tshark reported errors:" >&2
    cat "$work/errors" >&2
    failures=1
fi
[ "$failures" -eq 0 ] && echo "ok: dissector"
exit "$failures"
