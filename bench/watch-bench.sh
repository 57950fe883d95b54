#!/bin/bash
# velqorctl watch --all --csv of N simulated modules at 1 s for S seconds:
# CPU of one core and peak memory while it polls, samples missed; against a
# sequential loop of mbpoll -1 calls, one per module and sample, and against one
# mbpoll -l 1000 per module (a sample of them, scaled to N). Prints figures.
# Opens sockets: run it through scripts/netns-run (a namespace of its own).
#   bench/watch-bench.sh BUILD_DIR [MODULES] [SECONDS] [MBPOLL_SAMPLE]
set -euo pipefail
build=${1:?build folder}
modules=${2:-1000}
seconds=${3:-60}
sample=${4:-100}
ctl="$build/cli/velqorctl"
sim="$build/sim/velqor-sim"
work=$(mktemp -d)
sim_pid=
mb_pids=()
trap 'kill "${mb_pids[@]}" $sim_pid 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

# /proc/1 may be unreadable (a container): the interfaces tell, not the namespace's id.
if [ "$(ip -o link show | awk -F': ' '{print $2}' | paste -sd' ' -)" != lo ]; then
    echo "refusing to run outside a network namespace of its own (only loopback)" >&2
    exit 2
fi
ulimit -n 65536 2>/dev/null || true
ticks=$(getconf CLK_TCK)

"$sim" --modbus -n "$modules" --quiet --true-values all=21.5,45 &
sim_pid=$!
sleep 1

# CPU ticks (user + system) of a process.
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

"$ctl" --reply-timeout 0.3 watch --all --interval 1 --count "$seconds" --csv "$work/log.csv" \
    >/dev/null 2>"$work/err" &
pid=$!
until grep -q '^watching' "$work/err" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
done
start_cpu=$(cpu "$pid")
start=$(date +%s.%N)
last_cpu=$start_cpu
peak=0
while kill -0 "$pid" 2>/dev/null; do
    now_cpu=$(cpu "$pid")
    [ "$now_cpu" -gt 0 ] && last_cpu=$now_cpu && last=$(date +%s.%N)
    rss=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
    [ -n "$rss" ] && [ "$rss" -gt "$peak" ] && peak=$rss
    sleep 0.5
done
wait "$pid" || true
polling=$(echo "$last - $start" | bc -l)
cpu_pct=$(echo "($last_cpu - $start_cpu) / $ticks / $polling * 100" | bc -l)
answers=$(grep -c ',answers' "$work/log.csv" || true)
rows=$(($(wc -l <"$work/log.csv") - 4))
expected=$((modules * seconds))

# mbpoll: one call per module and sample, in turn, over a sample of modules.
mapfile -t ips < <(grep ',answers' "$work/log.csv" | cut -d, -f3 | sort -u | head -n "$sample")
TIMEFORMAT='%R %U %S'
mb=$( { time (for ip in "${ips[@]}"; do
    mbpoll -m tcp -a 255 -r 0 -0 -c 2 -1 -p 502 "$ip" >/dev/null 2>&1 || true
done) ; } 2>&1)
read -r mb_wall mb_user mb_sys <<<"$mb"
per_call=$(echo "$mb_wall / ${#ips[@]} * 1000" | bc -l)
mb_round=$(echo "$mb_wall / ${#ips[@]} * $modules" | bc -l)
mb_cpu=$(echo "($mb_user + $mb_sys) / $mb_wall * 100" | bc -l)

# mbpoll: one process per module polling every 1000 ms, over the sample, for
# a tenth of the run (at least 10 s); CPU and memory scaled to every module.
span=$(( seconds / 10 > 10 ? seconds / 10 : 10 ))
for ip in "${ips[@]}"; do
    mbpoll -m tcp -a 255 -r 0 -0 -c 2 -l 1000 -p 502 "$ip" >/dev/null 2>&1 &
    mb_pids+=($!)
done
sleep 1
# Nanoseconds on a CPU: each process is too light for clock ticks.
cpu_sum() { local t=0 p; for p in "${mb_pids[@]}"; do
    t=$((t + $(awk '{ print $1 }' "/proc/$p/schedstat" 2>/dev/null || echo 0))); done; echo "$t"; }
alive() { local n=0 p; for p in "${mb_pids[@]}"; do kill -0 "$p" 2>/dev/null && n=$((n + 1)); done; echo "$n"; }
rss_sum() { local t=0 p; for p in "${mb_pids[@]}"; do
    t=$((t + $(awk '/^VmRSS/ { print $2 }' "/proc/$p/status" 2>/dev/null || echo 0))); done; echo "$t"; }
l_start=$(cpu_sum)
sleep "$span"
l_cpu=$(( $(cpu_sum) - l_start ))
l_rss=$(rss_sum)
l_alive=$(alive)
kill "${mb_pids[@]}" 2>/dev/null || true
wait "${mb_pids[@]}" 2>/dev/null || true
mb_pids=()
l_pct=$(echo "$l_cpu / 1000000000 / $span * 100 / ${#ips[@]} * $modules" | bc -l)
l_mb=$(echo "$l_rss / 1024 / ${#ips[@]} * $modules" | bc -l)

printf 'velqorctl watch --all --csv: %d modules, 1 s, %d s\n' "$modules" "$seconds"
printf '  polling for %.1f s: CPU %.1f %% of one core, peak memory %.1f MB\n' \
    "$polling" "$cpu_pct" "$(echo "$peak / 1024" | bc -l)"
printf '  samples: %d expected, %d logged, %d answered, %d missed\n' \
    "$expected" "$rows" "$answers" "$((expected - answers))"
printf 'mbpoll -1 in a loop (%d calls): %.2f ms a call, %.1f %% CPU of one core;\n' \
    "${#ips[@]}" "$per_call" "$mb_cpu"
printf '  one round of %d modules takes %.2f s (the period is 1 s)\n' "$modules" "$mb_round"
printf 'mbpoll -l 1000, one per module (%d of them, %d still polling after %d s; scaled to %d):\n' \
    "${#ips[@]}" "$l_alive" "$span" "$modules"
printf '  CPU %.1f %% of one core, memory %.1f MB, %d processes\n' "$l_pct" "$l_mb" "$modules"
