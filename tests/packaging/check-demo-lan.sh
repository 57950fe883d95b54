#!/usr/bin/env bash
# The demo's LAN (scripts/demo-lan) tells no false story: no module answers
# from an address of the tool's computer, and an adapter of the computer holds
# every module's address in its subnet, so the window marks nothing; the
# modules answer the search through that adapter and Modbus-TCP from there.
#
# Usage: check-demo-lan.sh DEMO_LAN VELQOR_SIM VELQORCTL (inside netns-run)
set -uo pipefail

demo_lan=$1
sim=$2
velqorctl=$3

check() {
    local found hosts ip failures=0
    found=$("$velqorctl" search 2>/dev/null)
    hosts=$(ip -o -4 addr show | awk '{print $4}')
    [ "$(grep -c '^192\.168\.0\.' <<<"$found")" -eq 3 ] || {
        echo "FAIL: three modules expected, found: $found" >&2
        return 1
    }
    for ip in $(grep -o '^192\.168\.0\.[0-9]*' <<<"$found"); do
        if grep -qx "$ip/[0-9]*" <<<"$hosts"; then
            echo "FAIL: $ip is an address of the tool's computer: $hosts" >&2
            failures=$((failures + 1))
        fi
    done
    grep -qx '192\.168\.0\.2/24' <<<"$hosts" || {
        echo "FAIL: no adapter in the modules' subnet: $hosts" >&2
        failures=$((failures + 1))
    }
    grep -q 'vqdemo0' <<<"$found" || {
        echo "FAIL: not answered through the demo's adapter: $found" >&2
        failures=$((failures + 1))
    }
    "$velqorctl" modbus-check --all >/dev/null 2>&1 || {
        echo "FAIL: the modules do not answer Modbus-TCP from here" >&2
        failures=$((failures + 1))
    }
    [ "$failures" -eq 0 ]
}
export -f check
export velqorctl

"$demo_lan" "$sim" --quiet --modbus --modules 3 -- bash -c 'sleep 0.5; check'
