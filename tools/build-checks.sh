#!/usr/bin/env bash
# Configures and builds the checking builds with clang 22, each in a folder of its own:
#   rtsan  build-rtsan: the host torture suite under the real-time sanitizer
#   fuzz   build-fuzz:  the fuzz targets and the comparisons of the kernel copies under
#          AddressSanitizer and UBSan
#   asan   build-fuzz:  the whole test suite and the app, in the same build as the fuzz
#          targets (the instrumented instrument is compiled once for both)
#   tsan   build-tsan:  the threaded tests under ThreadSanitizer
# Only what those need is compiled.
#   bash tools/build-checks.sh [all|deep|rtsan|fuzz|asan|tsan]...   (default all: rtsan and
#   fuzz; deep: all four)      FUZZ_SECONDS: each fuzz run under CTest
set -euo pipefail
cd "$(dirname "$0")/.."

launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22
        -DMARLOCK_BENCH=OFF "${launcher[@]}")

builds=()
for arg in "${@:-all}"; do
    case "$arg" in
        all) builds+=(rtsan fuzz) ;;
        deep) builds+=(rtsan fuzz asan tsan) ;;
        rtsan|fuzz|asan|tsan) builds+=("$arg") ;;
        *) echo "usage: $0 [all|deep|rtsan|fuzz|asan|tsan]..." >&2; exit 2 ;;
    esac
done
wants() { [[ " ${builds[*]} " == *" $1 "* ]]; }

if wants rtsan; then
    cmake -S . -B build-rtsan "${common[@]}" -DMARLOCK_TESTS=OFF -DMARLOCK_RTSAN=ON
    cmake --build build-rtsan --target marlock_torture_rt
fi
if wants fuzz || wants asan; then
    cmake -S . -B build-fuzz "${common[@]}" -DMARLOCK_TESTS=ON -DMARLOCK_FUZZ=ON -DMARLOCK_FUZZ_SECONDS="${FUZZ_SECONDS:-20}"
    cmake --build build-fuzz --target marlock_fuzzers marlock_kernel_checks
    if wants asan; then
        cmake --build build-fuzz
    fi
fi
if wants tsan; then
    cmake -S . -B build-tsan "${common[@]}" -DMARLOCK_TESTS=OFF -DMARLOCK_TSAN=ON
    cmake --build build-tsan --target marlock_threads_tsan
fi
