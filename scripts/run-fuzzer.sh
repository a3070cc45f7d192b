#!/usr/bin/env bash
# Runs one fuzzer of a fuzz build (cmake/Fuzzers.cmake) at the lowest priority, from its committed seed corpus.
# The committed corpus is never written: the run works on a scratch copy, whose size is reported at the end,
# and findings (crash-*, timeout-*, leak-*, oom-*) go beside it. Later libFuzzer options override earlier ones.
# Usage: run-fuzzer.sh FUZZER SEED_CORPUS BUILD_DIR [SECONDS] [libFuzzer options...]
set -euo pipefail
fuzzer=$1; seeds=$2; build=$3; seconds=${4:-900}; shift $(( $# > 3 ? 4 : 3 ))
work=$(mktemp -d "${TMPDIR:-/tmp}/$fuzzer.XXXXXX")
mkdir "$work/corpus" "$work/findings"
cp "$seeds"/* "$work/corpus/"
echo "$fuzzer: corpus $work/corpus ($(ls "$work/corpus" | wc -l) seeds), findings in $work/findings"
status=0
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1} \
nice -n 19 "$build/bin/$fuzzer" "$work/corpus" -max_total_time="$seconds" -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$work/findings/" "$@" || status=$?
echo "$fuzzer: exit status $status; corpus now $(ls "$work/corpus" | wc -l) inputs;" \
     "findings: $(ls "$work/findings" | wc -l)"
exit "$status"
