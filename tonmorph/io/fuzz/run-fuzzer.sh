#!/usr/bin/env bash
# Runs the reader fuzzer from its seed corpus (see scripts/run-fuzzer.sh).
# Usage: run-fuzzer.sh BUILD_DIR [SECONDS] [extra libFuzzer options...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1; seconds=${2:-900}; shift $(( $# > 1 ? 2 : 1 ))
exec bash "$here/../../../scripts/run-fuzzer.sh" tonmorph_reader_fuzzer "$here/corpus" "$build" "$seconds" \
    -timeout=20 -max_len=65536 "$@"
