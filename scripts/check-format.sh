#!/usr/bin/env bash
# Fails when any tracked C/C++ file differs from the repository's .clang-format, naming each one.
# Usage: scripts/check-format.sh   (fix the files named with: clang-format -i FILE...)
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null; then
    echo "check-format: clang-format is not installed (scripts/deps.sh test installs it)" >&2
    exit 2
fi

files=()
while IFS= read -r -d '' file; do
    [[ -f $file ]] && files+=("$file")  # a file deleted but not yet committed is no longer there
done < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
# One clang-format run over every file (a process per file takes minutes); it reports each
# offending file as "FILE:LINE:COLUMN: error: ...".
report=$(printf '%s\0' "${files[@]}" | xargs -0 clang-format --dry-run -Werror --ferror-limit=1 2>&1) && status=0 ||
    status=$?
mapfile -t offenders < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*clang-format-violations.*/\1/p' <<<"$report" | sort -u)

if ((status != 0 || ${#offenders[@]})); then
    if ((${#offenders[@]} == 0)); then
        echo "check-format: clang-format failed:" >&2
        echo "$report" >&2
        exit 2
    fi
    echo "check-format: ${#offenders[@]} file(s) differ from .clang-format ($(clang-format --version)):" >&2
    printf '  %s\n' "${offenders[@]}" >&2
    echo "Fix them with: clang-format -i FILE... (or git clang-format on your changes)" >&2
    exit 1
fi
echo "check-format: ${#files[@]} C/C++ files match .clang-format"
