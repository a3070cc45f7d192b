#!/usr/bin/env bash
# Runs the settings loader's fuzzer from its seed corpus with the settings keys as its dictionary
# (see scripts/run-fuzzer.sh). Files are small; 1 MiB and more are refused before parsing anyway.
# Usage: run-fuzzer.sh BUILD_DIR [SECONDS] [extra libFuzzer options...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1; seconds=${2:-900}; shift $(( $# > 1 ? 2 : 1 ))
exec bash "$here/../../../scripts/run-fuzzer.sh" vistrel_settings_fuzzer "$here/corpus" "$build" "$seconds" \
    -timeout=10 -max_len=4096 -dict="$here/settings.dict" "$@"
