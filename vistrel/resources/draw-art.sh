#!/usr/bin/env bash
# Redraws the numbered PNG art of this folder with the art program (vistrel/resources/art).
# Usage: vistrel/resources/draw-art.sh [BUILD_FOLDER] [SET...]   (default build folder: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${1:-$top/build}
shift || true
cmake --build "$build" --target vistrel_art
"$build/bin/vistrel_art" "$here" "$@"
