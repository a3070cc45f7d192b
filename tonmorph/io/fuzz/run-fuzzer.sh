#!/usr/bin/env bash
# Runs the reader fuzzer, niced, from the committed seed corpus (new finds go to a scratch copy).
# Usage: run-fuzzer.sh BUILD_DIR [SECONDS] [extra libFuzzer options...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1; seconds=${2:-900}; shift $(( $# > 1 ? 2 : 1 ))
work=$(mktemp -d)
cp "$here"/corpus/* "$work"/
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
exec nice -n 10 "$build/bin/tonmorph_reader_fuzzer" "$work" -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=4096 -max_len=65536 -print_final_stats=1 "$@"
