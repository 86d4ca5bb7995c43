#!/usr/bin/env bash
# Builds the benchmarks in Release and prints every figure as one table.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
bash tools/build.sh
json="$(mktemp)"
trap 'rm -f "$json"' EXIT
build/bench/marlock_bench --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json >/dev/null
python3 tools/bench_table.py "$json"
# The whole processor again with the baseline copy of the vector kernels (SSE2), as on a
# processor without AVX2.
MARLOCK_SIMD=baseline build/bench/marlock_bench --benchmark_filter=wholeProcessor --benchmark_format=json \
    --benchmark_out="$json" --benchmark_out_format=json >/dev/null
python3 tools/bench_table.py "$json"
