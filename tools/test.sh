#!/usr/bin/env bash
# Builds Marlock with its tests and runs every test; then the torture suite under the
# real-time sanitizer, the comparisons of the kernel copies under AddressSanitizer and
# UBSan, and a short run of each fuzz target. Ends with CTest's summaries.
#   bash tools/test.sh [--deep]
# --deep adds the whole test suite under AddressSanitizer and UBSan and the threaded
# tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

deep=0
for arg in "$@"; do
    case "$arg" in
        --deep) deep=1 ;;
        *) echo "usage: $0 [--deep]" >&2; exit 2 ;;
    esac
done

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

# The checking builds (clang 22): real-time sanitizer and fuzzing, and with --deep the
# address, undefined-behaviour and thread sanitizers over the tests.
checks=(all)
[ "$deep" = 1 ] && checks=(deep)
FUZZ_SECONDS="${FUZZ_SECONDS:-20}" bash tools/build-checks.sh "${checks[@]}"
ctest --test-dir build-rtsan --output-on-failure -j "$(nproc)" || status=1
ctest --test-dir build-fuzz --output-on-failure -j "$(nproc)" -R '^(fuzz|kernels)\.' || status=1
if [ "$deep" = 1 ]; then
    ctest --test-dir build-fuzz --output-on-failure -j "$(nproc)" -E '^(fuzz|kernels)\.' || status=1
    ctest --test-dir build-tsan --output-on-failure -j "$(nproc)" || status=1
fi

# --deep: the instrumented app under random real X input for ten minutes (tests/soak);
# its actions, pictures and any reports land in build-fuzz/tests/soak.
if [ "$deep" = 1 ]; then
    build-fuzz/tests/marlock_soak --seed "${SOAK_SEED:-1}" --minutes "${SOAK_MINUTES:-10}" || status=1
fi
exit $status
