#!/usr/bin/env bash
# The recorder's screen capture loop next to `ffmpeg -f x11grab` recording the same moving screen,
# in one run on one private X server, and one Markdown table of CPU per frame and frames per second.
#
# Usage: bash bench/capture-vs-x11grab.sh [--seconds N] [--keep]
#   --seconds N   length of each recording (default 20)
#   --keep        keep the work folder (both recordings, logs) and print where it is
# Environment: BENCH (default build/bin/vistrel_capture_bench), SIZE (default 1920x1080).
#
# The screen shows FFmpeg's testsrc2 played full screen by ffplay. ffmpeg records at the frame rate
# our loop reached, with the encoder settings of the recorder (libx264 ultrafast, zerolatency,
# crf 22, group 30, 3 B-frames), so both meet the same share of changed frames.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=20
keep=0
while (($#)); do
    case "$1" in
        --seconds) seconds=${2:?--seconds needs a number}; shift 2 ;;
        --keep) keep=1; shift ;;
        -h|--help) sed -n '2,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "capture-vs-x11grab: unknown argument '$1'" >&2; exit 2 ;;
    esac
done
bench=${BENCH:-$root/build/bin/vistrel_capture_bench}
size=${SIZE:-1920x1080}
[[ -x "$bench" ]] || { echo "capture-vs-x11grab: build the bench first: cmake --build build --target vistrel_capture_bench" >&2; exit 2; }

load_before=$(cut -d" " -f1-3 /proc/loadavg)
work=$(mktemp -d "${TMPDIR:-/tmp}/capture-bench.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if ((keep)); then echo "work folder: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# A private X server: it picks a free display and writes its number to fd 3.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
display=":$(tr -d '\n' < "$work/display")"
export DISPLAY=$display
width=${size%x*}
height=${size#*x}

ffplay -loglevel error -an -noborder -left 0 -top 0 -x "$width" -y "$height" -f lavfi \
    "testsrc2=size=${size}:rate=30" > "$work/ffplay.log" 2>&1 &
pids+=($!)
sleep 2  # the player's window is up and playing

ours=$("$bench" "$work/ours.mp4" "$seconds" 30 2> "$work/ours.log")
fps=$(sed -n 's/.*fps=\([0-9.]*\).*/\1/p' <<< "$ours")
our_cpu=$(sed -n 's/.*cpu_ms_per_frame=\([0-9.]*\).*/\1/p' <<< "$ours")
our_frames=$(sed -n 's/.* frames=\([0-9]*\).*/\1/p' <<< "$ours")
allocations=$(sed -n 's/.*cxx_allocations_warm=\([0-9]*\) over_frames=\([0-9]*\).*/\1 C++ allocations over \2 warm frames/p' <<< "$ours")

/usr/bin/time -f "%U %S" -o "$work/ffmpeg.time" ffmpeg -loglevel error -y -f x11grab -framerate "$fps" \
    -video_size "$size" -i "$display" -t "$seconds" -c:v libx264 -preset ultrafast -tune zerolatency -crf 22 \
    -g 30 -bf 3 -pix_fmt yuv420p "$work/ffmpeg.mp4" > "$work/ffmpeg.log" 2>&1
ff_frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 \
    "$work/ffmpeg.mp4")
read -r user sys < "$work/ffmpeg.time"
ff_cpu=$(awk -v u="$user" -v s="$sys" -v n="$ff_frames" 'BEGIN { printf "%.2f", (u + s) * 1000 / n }')
ff_fps=$(awk -v n="$ff_frames" -v s="$seconds" 'BEGIN { printf "%.2f", n / s }')
our_file_frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 \
    "$work/ours.mp4")

echo "| recorder | frames | frames/s | CPU ms per frame |"
echo "|---|---|---|---|"
echo "| vistrel capture loop | $our_frames (file: $our_file_frames) | $fps | $our_cpu |"
echo "| ffmpeg x11grab at $fps fps | $ff_frames | $ff_fps | $ff_cpu |"
echo
echo "Our loop, once warm: $allocations."
echo "$size, ${seconds} s each, $(nproc) cores, load average before: $load_before"
