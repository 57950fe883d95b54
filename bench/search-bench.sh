#!/bin/bash
# velqorctl search of N simulated modules without loss and at 30 % reply loss,
# one simulator seed per search, in one run: how many searches listed every
# module, and how long they took. Opens sockets: run it through scripts/netns-run.
#   bench/search-bench.sh BUILD_DIR [MODULES] [SEEDS]
set -euo pipefail
build=${1:?build folder}
modules=${2:-1000}
seeds=${3:-50}
ctl="$build/cli/velqorctl"
sim="$build/sim/velqor-sim"
sim_pid=
trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; wait 2>/dev/null' EXIT

# /proc/1 may be unreadable (a container): the interfaces tell, not the namespace's id.
if [ "$(ip -o link show | awk -F': ' '{print $2}' | paste -sd' ' -)" != lo ]; then
    echo "refusing to run outside a network namespace of its own (only loopback)" >&2
    exit 2
fi
now() { date +%s.%N; }

# One search per seed: how many modules it lists and how long it takes.
searches() { # drop, seeds
    local complete=0 total=0 worst=0
    for ((seed = 1; seed <= $2; seed++)); do
        "$sim" -n "$modules" --drop "$1" --seed "$seed" --quiet >/dev/null 2>&1 &
        sim_pid=$!
        sleep 0.3
        local start end took listed
        start=$(now)
        listed=$("$ctl" search --json 2>/dev/null | grep -c '"mac"' || true)
        end=$(now)
        kill "$sim_pid"
        wait "$sim_pid" 2>/dev/null || true
        sim_pid=
        took=$(echo "$end - $start" | bc -l)
        total=$(echo "$total + $took" | bc -l)
        if (($(echo "$took > $worst" | bc -l))); then worst=$took; fi
        if [ "$listed" -eq "$modules" ]; then complete=$((complete + 1)); fi
    done
    printf '%-28s %3d of %3d complete, mean %.3f s, worst %.3f s\n' \
        "search, $(echo "$1 * 100" | bc -l | cut -d. -f1) % loss:" "$complete" "$2" \
        "$(echo "$total / $2" | bc -l)" "$worst"
}

echo "velqorctl search of $modules modules (velqor-sim, loopback)"
searches 0 5
searches 0.3 "$seeds"
