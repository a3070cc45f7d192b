#!/usr/bin/env bash
# Builds the project and renders the built-in demo graph to an audio file.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
if (($# == 0)); then set -- build/tonmorph-demo.mp3; fi
exec build/bin/tonmorph-demo "$@"
