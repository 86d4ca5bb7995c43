#!/usr/bin/env bash
# Builds Marlock and starts the standalone app.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
bash tools/build.sh
exec "build/Marlock_artefacts/Release/Standalone/Marlock"
