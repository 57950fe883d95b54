#!/bin/bash
# velqorctl modbus-check --all of N simulated modules (each its own address and
# port) against a sequential loop of mbpoll calls, in one run. Prints figures.
# Opens sockets: run it through scripts/netns-run (a namespace of its own).
#   bench/modbus-check-bench.sh BUILD_DIR [MODULES] [MBPOLL_SAMPLE]
set -euo pipefail
build=${1:?build folder}
modules=${2:-1000}
sample=${3:-50}
ctl="$build/cli/velqorctl"
sim="$build/sim/velqor-sim"
work=$(mktemp -d)
trap 'kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; rm -rf "$work"' EXIT

# /proc/1 may be unreadable (a container): the interfaces tell, not the namespace's id.
if [ "$(ip -o link show | awk -F': ' '{print $2}' | paste -sd' ' -)" != lo ]; then
    echo "refusing to run outside a network namespace of its own (only loopback)" >&2
    exit 2
fi
ulimit -n 65536 2>/dev/null || true

"$sim" --modbus -n "$modules" --quiet --state-file "$work/state.json" &
sim_pid=$!
sleep 1
now() { date +%s.%N; }

# Each module its own port: 1502 + its number, through the network write.
mac() { printf '02-00-00-%02X-%02X-%02X' $((($1 + 1) >> 16 & 255)) $((($1 + 1) >> 8 & 255)) $((($1 + 1) & 255)); }
for ((i = 0; i < modules; i++)); do echo "$(mac "$i") $((1502 + i))"; done |
    xargs -P 8 -n 2 sh -c '"$0" --reply-timeout 0.5 net set "$1" --modbus-tcp "$2,0.0.0.0,0" 2>/dev/null' "$ctl"
sleep 0.5

# velqorctl: search, read every module's settings, check each.
start=$(now)
/usr/bin/time -q -f "%M" -o "$work/rss" "$ctl" --reply-timeout 0.3 modbus-check --all --json \
    >"$work/all.json" 2>"$work/all.err" || true
end=$(now)
wall=$(echo "$end - $start" | bc -l)
answering=$(grep -o '"answering": [0-9]*' "$work/all.json" | grep -o '[0-9]*$')
outcomes=$(grep -o '"outcome": "[a-zA-Z]*"' "$work/all.json" | sort | uniq -c | tr -s ' ' | paste -sd, -)

# The checks alone, without the search and the reads: every module by address
# and port as --all found them, unit id 255 (which every module answers too).
mapfile -t targets < <(python3 -c '
import json, sys
for m in json.load(open(sys.argv[1]))["modules"]:
    if m["ip"] and m["port"]:
        print(m["ip"] + ":" + str(m["port"]))' "$work/all.json")
start=$(now)
"$ctl" modbus-check --unit 255 "${targets[@]}" >"$work/direct.txt" 2>/dev/null || true
end=$(now)
direct=$(echo "$end - $start" | bc -l)

# mbpoll, one call per module in turn, over a sample scaled to every module.
mb_times=()
start=$(now)
for ((i = 0; i < sample; i++)); do
    t0=$(now)
    mbpoll -m tcp -a 255 -r 0 -0 -c 1 -1 -p "${targets[i]#*:}" "${targets[i]%:*}" >/dev/null 2>&1 || true
    t1=$(now)
    mb_times+=("$(echo "($t1 - $t0) * 1000" | bc -l)")
done
end=$(now)
mb_each=$(echo "($end - $start) / $sample" | bc -l)
mb_all=$(echo "$mb_each * $modules" | bc -l)
mb_median=$(printf '%s\n' "${mb_times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')

# One module's check as velqorctl reports it (the connect, the read, the answer).
ours_median=$(grep -o '"ms": [0-9.]*' "$work/all.json" | grep -o '[0-9.]*$' | sort -g |
    awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
# The same, with a process per check as mbpoll has.
cmd_times=()
for ((i = 0; i < sample; i++)); do
    t0=$(now)
    "$ctl" modbus-check --unit 255 "${targets[i]}" >/dev/null 2>&1 || true
    t1=$(now)
    cmd_times+=("$(echo "($t1 - $t0) * 1000" | bc -l)")
done
cmd_median=$(printf '%s\n' "${cmd_times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')

printf 'modules                                 %d (ports 1502-%d)\n' "$modules" $((1501 + modules))
printf 'modbus-check --all: wall time           %.2f s (search, reads and checks; %s answering)\n' "$wall" "$answering"
printf 'outcomes                                %s\n' "$outcomes"
printf 'modbus-check --all: peak memory (RSS)   %d KiB\n' "$(cat "$work/rss")"
printf 'modbus-check of %d IP:PORT targets      %.3f s (checks alone)\n' "$modules" "$direct"
printf 'mbpoll loop: %d calls took              %.2f s, scaled to %d: %.1f s\n' "$sample" "$(echo "$mb_each * $sample" | bc -l)" "$modules" "$mb_all"
printf 'ratio mbpoll loop / --all               %.1fx\n' "$(echo "$mb_all / $wall" | bc -l)"
printf 'ratio mbpoll loop / checks alone        %.1fx\n' "$(echo "$mb_all / $direct" | bc -l)"
printf 'one check, median (velqorctl reports)   %.3f ms\n' "$ours_median"
printf 'one check, median, velqorctl process    %.1f ms\n' "$cmd_median"
printf 'one check, median, mbpoll process       %.1f ms\n' "$mb_median"
