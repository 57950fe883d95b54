#!/bin/bash
# Work on many modules, in one run: the figures a user meets with a big LAN,
# each against the simulator (velqor-sim) on loopback, printed as one table.
#
#   bench/many-modules-bench.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/release of the tree this script is in. Opens
# sockets: outside a network namespace of its own the script runs itself again
# through scripts/netns-run. Every command is bounded (timeout), and the whole
# run takes a few minutes. Figures, not a test: nothing here passes or fails.
set -euo pipefail
tree=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$tree/build/release}" && pwd)
ctl="$build/cli/velqorctl"
sim="$build/sim/velqor-sim"
batch="$build/bench/batch_address_bench"
for program in "$ctl" "$sim"; do
    [ -x "$program" ] || {
        echo "no $program: build the release tree first" >&2
        exit 2
    }
done
# Only inside a namespace whose one interface is loopback: the run broadcasts.
only_loopback() { [ "$(ip -o link show | awk -F': ' '{print $2}' | paste -sd' ' -)" = lo ]; }
if ! only_loopback; then
    [ "${VELQOR_BENCH_NETNS:-}" = 1 ] && {
        echo "refusing to run: interfaces besides loopback are up here" >&2
        exit 2
    }
    VELQOR_BENCH_NETNS=1 exec "$tree/scripts/netns-run" "$0" "$build"
fi
ulimit -n 65536 2>/dev/null || true

work=$(mktemp -d)
sim_pid=
site_pid=
stop_sim() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
        sim_pid=
    fi
    # The site's namespace goes with its holder, and its link with it.
    if [ -n "$site_pid" ]; then
        kill "$site_pid" 2>/dev/null || true
        wait "$site_pid" 2>/dev/null || true
        site_pid=
    fi
}
trap 'stop_sim; rm -rf "$work"' EXIT

# The simulator with these options, once it listens on port 1901 (and, with
# --modbus, on every module's Modbus-TCP port).
start_sim() {
    local modules=$1
    shift
    "$sim" --quiet -n "$modules" "$@" --state-file "$work/state.json" 2>"$work/sim.err" &
    sim_pid=$!
    local want_tcp=0
    [[ " $* " == *" --modbus "* ]] && want_tcp=$modules
    for _ in $(seq 500); do
        if [ -n "$(ss -Hlun 'sport = :1901')" ] &&
            [ "$(ss -Hltn | wc -l)" -ge "$want_tcp" ]; then
            return 0
        fi
        sleep 0.02
    done
    echo "velqor-sim did not start: $(cat "$work/sim.err")" >&2
    exit 1
}

# The simulator in a namespace of its own behind one link, as modules are on a
# site: here velqorctl has one address on the link (and loopback), so it binds
# two slots rather than one per module address the simulator puts on lo.
start_sim_behind_link() {
    local modules=$1
    shift
    # The module addresses a simulator here put on lo would be reached (and
    # slotted) instead of the link's.
    ip -4 addr flush dev lo to 192.168.0.0/16
    unshare -n sleep 3600 &
    site_pid=$!
    for _ in $(seq 100); do
        [ "$(readlink "/proc/$site_pid/ns/net")" != "$(readlink /proc/self/ns/net)" ] && break
        sleep 0.01
    done
    ip link add site0 type veth peer name site1
    ip link set site1 netns "$site_pid"
    ip addr add 10.201.0.1/24 dev site0
    ip link set site0 up
    ip route add 192.168.0.0/16 via 10.201.0.2
    nsenter -t "$site_pid" -n sh -c 'ip link set lo up && ip addr add 10.201.0.2/24 dev site1 &&
        ip link set site1 up && ip route add 255.255.255.255/32 dev site1'
    nsenter -t "$site_pid" -n "$sim" --quiet -n "$modules" "$@" --state-file "$work/state.json" \
        2>"$work/sim.err" &
    sim_pid=$!
    for _ in $(seq 500); do
        if [ -n "$(nsenter -t "$site_pid" -n ss -Hlun 'sport = :1901')" ] &&
            [ "$(nsenter -t "$site_pid" -n ss -Hltn | wc -l)" -ge "$modules" ]; then
            return 0
        fi
        sleep 0.02
    done
    echo "velqor-sim did not start behind the link: $(cat "$work/sim.err")" >&2
    exit 1
}

# Runs a command with a bound; leaves "wall user sys peak-KiB" in $work/time
# (its messages in $work/err).
timed() {
    local bound=$1
    shift
    /usr/bin/time -q -f "%e %U %S %M" -o "$work/time" timeout "$bound" "$@" 2>>"$work/err" || true
}
wall() { cut -d' ' -f1 "$work/time"; }
cpu() { awk '{printf "%.2f", $2 + $3}' "$work/time"; }
peak_mib() { awk '{printf "%.1f", $4 / 1024}' "$work/time"; }
json_count() {
    python3 -c 'import json,sys
try: print(len(json.load(open(sys.argv[1]))["modules"]))
except Exception: print("invalid")' "$1"
}
row() { printf '%-52s %s\n' "$1" "$2"; }

echo "velqorctl: $("$ctl" --version)  ($build)"
echo

# --- search, 1,000 modules, without loss and with 30 % of replies lost.
for loss in 0 0.3; do
    seeds=(1 2 3)
    [ "$loss" = 0.3 ] && seeds=(1 2 3 4 5 6 7 8)
    listed=()
    times=()
    all=0
    for seed in "${seeds[@]}"; do
        start_sim 1000 --drop "$loss" --seed "$seed"
        timed 60 "$ctl" search --json --output "$work/search.json"
        stop_sim
        count=$(json_count "$work/search.json")
        listed+=("$count")
        times+=("$(wall)")
        [ "$count" = 1000 ] && all=$((all + 1))
    done
    slowest=$(printf '%s\n' "${times[@]}" | sort -g | tail -n1)
    median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    row "search of 1,000, $(awk -v l="$loss" 'BEGIN{print l*100}') % loss (${#seeds[@]} seeds)" \
        "all listed in $all of ${#seeds[@]}; median $median s, slowest $slowest s; listed: ${listed[*]}"
done

# --- batch addressing of 100 factory-fresh modules (the window's batch).
if [ -x "$batch" ]; then
    timed 240 "$batch" >"$work/batch.txt" 2>&1
    while IFS= read -r line; do
        row "batch addressing of 100:" "$line"
    done < <(grep -E 'at a time|ratio' "$work/batch.txt")
fi

# --- modbus-check --all of 1,000 modules, default options and --reply-timeout 0.3.
start_sim 1000 --modbus
# velqorctl binds a slot per address of this namespace, ten at most.
slots=$(ip -4 -o addr show | wc -l)
[ "$slots" -gt 10 ] && slots=10
for options in "" "--reply-timeout 0.3"; do
    # shellcheck disable=SC2086
    timed 120 "$ctl" $options modbus-check --all --json --output "$work/check.json"
    answering=$(python3 -c 'import json,sys
try: print(json.load(open(sys.argv[1]))["answering"])
except Exception: print("?")' "$work/check.json")
    row "modbus-check --all of 1,000 ${options:-(default options)}" \
        "$(wall) s, CPU $(cpu) s; $answering answering ($slots slots)"
done
stop_sim
# The same behind one link: each request goes out through two slots, not ten.
start_sim_behind_link 1000 --modbus
for options in "" "--reply-timeout 0.3"; do
    # shellcheck disable=SC2086
    timed 120 "$ctl" $options modbus-check --all --json --output "$work/check.json"
    answering=$(python3 -c 'import json,sys
try: print(json.load(open(sys.argv[1]))["answering"])
except Exception: print("?")' "$work/check.json")
    row "  behind one link ${options:-(default options)}" \
        "$(wall) s, CPU $(cpu) s; $answering answering (2 slots)"
done
stop_sim

# --- apply of a plan: 100 factory-fresh modules on one address, each given its
# own address and Modbus address; and 20 of them with 30 % loss.
make_plan() {
    python3 - "$1" >"$work/plan.json" <<'EOF'
import json, sys
modules = []
for i in range(int(sys.argv[1])):
    n = i + 1
    modules.append({"mac": "02-00-00-%02X-%02X-%02X" % (n >> 16 & 255, n >> 8 & 255, n & 255),
                    "net": {"ipMode": "static", "staticIp": "10.0.%d.%d" % (n // 250, n % 250 + 2),
                            "subnetMask": "255.255.0.0", "gateway": "10.0.0.1"},
                    "device": {"modbusAddress": n % 247 + 1}})
print(json.dumps({"format": 1, "modules": modules}))
EOF
}
for spec in "100 0" "20 0.3"; do
    read -r count loss <<<"$spec"
    make_plan "$count"
    start_sim "$count" --address 192.168.0.100 --drop "$loss"
    timed 240 "$ctl" apply --json --output "$work/apply.json" "$work/plan.json"
    stop_sim
    ok=$(python3 -c 'import json,sys
try: print(json.load(open(sys.argv[1]))["summary"]["ok"])
except Exception: print("?")' "$work/apply.json")
    row "apply of $count, $(awk -v l="$loss" 'BEGIN{print l*100}') % loss" \
        "$(wall) s, CPU $(cpu) s; $ok of $count ok"
done

# --- report --all of 200 modules that answer the search and nothing else.
start_sim 200 --search-only
timed 240 "$ctl" report --all --json --output "$work/report.json"
stop_sim
row "report --all, 200 answering only the search" \
    "$(wall) s; $(json_count "$work/report.json") modules in the report"

# --- start-up: velqorctl --version against mbpoll -V, 200 runs each.
per_run() {
    local start end
    start=$(date +%s%N)
    for _ in $(seq 200); do "$@" >/dev/null 2>&1 || true; done
    end=$(date +%s%N)
    echo "scale=2; ($end - $start) / 200 / 1000000" | bc -l
}
mbpoll_ms=n/a
command -v mbpoll >/dev/null && mbpoll_ms=$(per_run mbpoll -V)
# /bin/true: what starting any program costs here (the floor).
row "velqorctl --version (200 runs)" \
    "$(per_run "$ctl" --version) ms per run; mbpoll -V: $mbpoll_ms ms; /bin/true: $(per_run /bin/true) ms"
qt=$(ldd "$ctl" | { grep -oE 'libQt6[A-Za-z]+' || true; } | sort -u | paste -sd, -)
row "velqorctl links" "${qt:-no Qt library}"

# --- search --json under a storm: 100,000 modules answer every round.
start_sim 100000
timed 120 "$ctl" search --json >"$work/storm.json"
storm_json=$(peak_mib)
storm_listed=$(json_count "$work/storm.json")
timed 120 "$ctl" search --json --output "$work/storm-file.json"
storm_file=$(peak_mib)
timed 120 "$ctl" search >"$work/storm.txt"
storm_table=$(peak_mib)
stop_sim
row "search under a storm of 100,000 new MACs, peak memory" \
    "--json: $storm_json MiB ($storm_listed listed); --json --output: $storm_file MiB; table: $storm_table MiB"
