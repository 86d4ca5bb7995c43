#!/usr/bin/env bash
# Configures and builds the checking builds with clang 22, each in a folder of its own:
# build-rtsan (the torture suite under the real-time sanitizer) and build-fuzz (the fuzz
# targets under AddressSanitizer and UBSan). Only what those need is compiled.
#   bash tools/build-checks.sh [all|rtsan|fuzz]    FUZZ_SECONDS: each fuzz run under CTest
set -euo pipefail
cd "$(dirname "$0")/.."

launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22
        -DMARLOCK_TESTS=OFF -DMARLOCK_BENCH=OFF "${launcher[@]}")

which="${1:-all}"
if [ "$which" = all ] || [ "$which" = rtsan ]; then
    cmake -S . -B build-rtsan "${common[@]}" -DMARLOCK_RTSAN=ON
    cmake --build build-rtsan --target marlock_torture_rt
fi
if [ "$which" = all ] || [ "$which" = fuzz ]; then
    cmake -S . -B build-fuzz "${common[@]}" -DMARLOCK_FUZZ=ON -DMARLOCK_FUZZ_SECONDS="${FUZZ_SECONDS:-20}"
    cmake --build build-fuzz --target marlock_fuzzers
fi
