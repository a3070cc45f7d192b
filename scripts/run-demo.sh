#!/usr/bin/env bash
# Builds the project, then renders the built-in voice through all 23 effects
# (into ./tonmorph-demo unless a folder is given).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec build/bin/tonmorph demo "$@"
