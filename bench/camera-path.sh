#!/usr/bin/env bash
# CPU time per frame of the recorder's camera path (a 1280 x 720 testsrc2 test camera read, turned
# into BGRA, converted to 4:2:0 and encoded with libx264 ultrafast/zerolatency into an MP4) next to
# the ffmpeg command line doing the same work, in one run on one machine.
# Usage: bash bench/camera-path.sh [SECONDS]   (default 10)
# Environment: CAMERA_PATH_BENCH (default build/bin/camera_path_bench).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-10}
bench=${CAMERA_PATH_BENCH:-$root/build/bin/camera_path_bench}
[[ -x "$bench" ]] || bench=$root/build/bench/camera_path_bench
[[ -x "$bench" ]] || { echo "camera-path: build the target camera_path_bench" >&2; exit 1; }
command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null || { echo "camera-path: install ffmpeg" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/camera-path.XXXXXX")
trap 'rm -rf "$work"' EXIT
graph='testsrc2=s=1280x720:r=30'

cpu() {  # runs the command, prints its user+system seconds
    /usr/bin/time -f '%U %S' -o "$work/time" "$@" >/dev/null 2>&1
    awk '{print $1 + $2}' "$work/time"
}
frames() { ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }

ours_cpu=$(VISTREL_TEST_CAMERAS="Bench=$graph" cpu "$bench" "$work/ours.mp4" "$seconds")
ours_frames=$(frames "$work/ours.mp4")
theirs_cpu=$(cpu ffmpeg -v error -y -f lavfi -i "$graph" -frames:v "$ours_frames" -vf format=bgra,format=yuv420p \
    -c:v libx264 -preset ultrafast -tune zerolatency -crf 22 "$work/theirs.mp4")
theirs_frames=$(frames "$work/theirs.mp4")
awk -v oc="$ours_cpu" -v of="$ours_frames" -v tc="$theirs_cpu" -v tf="$theirs_frames" 'BEGIN {
    o = oc * 1000 / of; t = tc * 1000 / tf;
    printf "camera path:  %d frames, %.2f ms CPU per frame\n", of, o;
    printf "ffmpeg CLI:   %d frames, %.2f ms CPU per frame\n", tf, t;
    printf "ratio: %.2f (goal <= 1.2)\n", o / t }'
