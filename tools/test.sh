#!/usr/bin/env bash
# Builds Marlock with its tests and runs every test; then the torture suite under the
# real-time sanitizer and a short run of each fuzz target. Ends with CTest's summaries.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
bash tools/build.sh

# Tests that open windows get a virtual display of their own.
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
display_number=$((90 + RANDOM % 400))
Xvfb ":$display_number" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display_number"
for _ in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X$display_number" ] && break
    sleep 0.1
done

status=0
ctest --test-dir build --output-on-failure -j "$(nproc)" || status=1

# The checking builds (clang 22): real-time sanitizer and fuzzing.
FUZZ_SECONDS="${FUZZ_SECONDS:-20}" bash tools/build-checks.sh
ctest --test-dir build-rtsan --output-on-failure -j "$(nproc)" || status=1
ctest --test-dir build-fuzz --output-on-failure -j "$(nproc)" || status=1
exit $status
