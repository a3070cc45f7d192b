#!/usr/bin/env bash
# The image library next to libvips and ImageMagick on one 4000 x 3000 photo-like picture, one run,
# medians of 5, every tool on all cores. Ours runs in-process (build/bin/pictavo_bench); libvips
# is timed per command minus the time of "vips copy" (PNG load and save alone); ImageMagick per
# iteration from "convert -bench 5", with and without the time of reading the picture alone.
# Usage: bench/pictavo-vs-peers.sh [BUILD_DIR]   (needs libvips-tools and imagemagick)
# Environment: IM_GAUSS_LIMIT (seconds, default 120) bounds ImageMagick's one Gaussian run.
set -euo pipefail
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
photo=$work/photo.png
"$build/bin/pictavo_bench" --write "$photo"

calc() { awk "BEGIN {print $1}"; }
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
now() { date +%s.%N; }
# Median wall seconds of 5 runs of a shell command.
timed() {
    for _ in 1 2 3 4 5; do
        local start; start=$(now)
        eval "$1" >/dev/null 2>&1
        awk -v a="$(now)" -v b="$start" 'BEGIN {print a - b}'
    done | median
}
# Seconds per iteration of "convert -bench 5 ..." with the most threads.
im_bench() {
    convert -bench 5 "$photo" "$@" null: 2>&1 | awk '/Performance/ {ips=$3} END {sub("ips","",ips); print 1/ips}'
}

echo "== ours (in-process)"
"$build/bin/pictavo_bench" "$photo"

copy=$(timed "vips copy '$photo' '$work/o.v'")
echo
echo "== libvips $(vips --version) (vips copy: ${copy}s, subtracted)"
v_hue=$(timed "vips sRGB2HSV '$photo' '$work/h.v' && vips HSV2sRGB '$work/h.v' '$work/o.v'")
v_median=$(timed "vips rank '$photo' '$work/o.v' 3 3 4")
v_gauss=$(timed "vips gaussblur '$photo' '$work/o.v' 5")
for row in "hue/saturation:$v_hue" "3x3 median:$v_median" "gaussian 5:$v_gauss"; do
    printf '%s: %.0f ms\n' "${row%%:*}" "$(calc "(${row##*:} - $copy) * 1000")"
done

read_only=$(im_bench)
echo
echo "== $(convert -version | head -1 | cut -d' ' -f2-3) (reading alone: ${read_only}s per iteration)"
for row in "hue +60:-modulate 100,100,133.33" "saturation -50:-modulate 100,50" \
           "3x3 median:-statistic median 3x3"; do
    # shellcheck disable=SC2086
    s=$(im_bench ${row##*:})
    printf '%s: %.0f ms (%.0f ms without reading)\n' "${row%%:*}" "$(calc "$s * 1000")" "$(calc "($s - $read_only) * 1000")"
done
# Its Gaussian filters with the whole two-dimensional kernel: one run, given up after a limit.
limit=${IM_GAUSS_LIMIT:-120}
start=$(now)
if timeout "$limit" convert "$photo" -gaussian-blur 0x5 null: 2>/dev/null; then
    printf 'gaussian 5: %.0f ms (one run, with reading)\n' "$(calc "($(now) - $start) * 1000")"
else
    echo "gaussian 5: not finished within ${limit} s (one run)"
fi
echo
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
