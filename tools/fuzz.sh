#!/usr/bin/env bash
# Runs every fuzz target for a long time (seconds each, default one hour), on all
# cores; the corpora grow in build-fuzz/fuzz/corpus, crashes land in build-fuzz/fuzz/crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
FUZZ_SECONDS="${1:-3600}" bash tools/build-checks.sh fuzz
ctest --test-dir build-fuzz --output-on-failure -j "$(nproc)" -R '^fuzz\.'
