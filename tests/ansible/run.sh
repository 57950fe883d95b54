#!/usr/bin/env bash
# Runs the Ansible collection's tests (test_fleet.py) against velqorctl and
# simulated sites. Every simulator answers broadcasts, so this refuses to run
# outside a private network namespace; ctest starts it through scripts/netns-run.
# Usage: scripts/netns-run bash tests/ansible/run.sh VELQORCTL VELQOR_SIM [unittest options]
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: run.sh VELQORCTL VELQOR_SIM [unittest options]" >&2
    exit 2
fi
if [ "$(readlink /proc/self/ns/net)" = "$(readlink /proc/1/ns/net 2>/dev/null || true)" ]; then
    echo "run.sh: refusing to run in the initial network namespace (use scripts/netns-run)" >&2
    exit 1
fi
for name in $(ip -o link show | awk -F': ' '{ sub(/@.*/, "", $2); print $2 }'); do
    if [ "$name" != lo ]; then
        echo "run.sh: refusing to run: this namespace has the interface $name" >&2
        exit 1
    fi
done
for tool in ansible-playbook ansible-galaxy ansible-doc nsenter setpriv; do
    if ! command -v "$tool" >/dev/null; then
        echo "run.sh: $tool not found (scripts/install-deps installs it)" >&2
        exit 1
    fi
done

# Ansible loads the test callback from the source tree: leave no bytecode there.
export PYTHONDONTWRITEBYTECODE=1
exec python3 "$(dirname "$0")/test_fleet.py" "$@"
