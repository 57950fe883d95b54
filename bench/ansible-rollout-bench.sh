#!/bin/bash
# The Ansible roll-out of thirty simulated modules at three sites, in three
# forks and with forks=1: prints both wall times. Opens sockets: it runs the
# collection's test inside a private network namespace of its own.
#   bench/ansible-rollout-bench.sh BUILD_DIR
set -euo pipefail
build=${1:?build folder}
top=$(cd "$(dirname "$0")/.." && pwd)
VELQOR_ANSIBLE_SERIAL_FIGURE=1 "$top/scripts/netns-run" bash "$top/tests/ansible/run.sh" \
    "$build/cli/velqorctl" "$build/sim/velqor-sim" \
    FleetTest.test_rollout_in_parallel_then_nothing_left_to_change 2>&1 | grep '^roll-out of'
