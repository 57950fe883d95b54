#!/usr/bin/env bash
# Runs PROGRAM --version (it opens no socket) and compares its output with EXPECTED.
set -euo pipefail
program=$1
expected=$2
output=$("$program" --version) || {
    echo "FAIL: $program --version exited with $?" >&2
    exit 1
}
if [ "$output" != "$expected" ]; then
    echo "FAIL: $program --version printed '$output', expected '$expected'" >&2
    exit 1
fi
echo "ok: $output"
