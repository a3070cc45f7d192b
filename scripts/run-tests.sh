#!/usr/bin/env bash
# The whole test suite: the formatting check (first, so that it fails fast), a normal build,
# then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, then under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
bash scripts/check-format.sh

jobs=$(nproc)
run_suite() {
    local dir=$1; shift
    bash scripts/build.sh "$dir" "$@"
    mkdir -p "$dir/test-tmp"
    (cd "$dir" && ctest --output-on-failure -j"$jobs" ${CTEST_ARGS:-})
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=address,undefined -DBENCHMARKS=OFF
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    run_suite build-tsan -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=thread -DBENCHMARKS=OFF
echo "All test suites passed."
