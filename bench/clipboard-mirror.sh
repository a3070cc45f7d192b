#!/usr/bin/env bash
# Times Velmora_Clipbrd mirroring a copied 3840 x 2160 photo-like PNG (from the copy to the renamed
# size file) next to what a script would do instead (`xclip -o -t image/png` into a file, then
# ImageMagick `convert` re-encoding it), in one run on one machine, under a private Xvfb. Also
# reports the watcher's peak memory, the size of both PNGs and whether the idle watcher wakes.
#
# Usage: bash bench/clipboard-mirror.sh [--runs N] [--keep]
#   --runs N   timed runs of each (default 5; the median is reported)
#   --keep     keep the work folder and print where it is
# Environment: VELMORA_CLIPBRD (default build/bin/Velmora_Clipbrd), WORK (work folder).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=5
keep=0
while (($#)); do
    case "$1" in
        --runs) runs=${2:?--runs needs a number}; shift 2 ;;
        --keep) keep=1; shift ;;
        -h|--help) sed -n '2,11p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "clipboard-mirror: unknown argument '$1'" >&2; exit 2 ;;
    esac
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "clipboard-mirror: --runs wants a positive number" >&2; exit 2; }

watcher=${VELMORA_CLIPBRD:-$root/build/bin/Velmora_Clipbrd}
gnu_time=/usr/bin/time
need() { command -v "$1" >/dev/null 2>&1 || { echo "clipboard-mirror: $1 is missing ($2)" >&2; exit 1; }; }
[[ -x "$watcher" ]] || { echo "clipboard-mirror: $watcher is missing; build the target Velmora_Clipbrd" >&2; exit 1; }
need Xvfb "install xvfb"
need xclip "install xclip"
need convert "install imagemagick"
need identify "install imagemagick"
[[ -x "$gnu_time" ]] || { echo "clipboard-mirror: $gnu_time is missing (install the package time)" >&2; exit 1; }

work=${WORK:-$(mktemp -d "${TMPDIR:-/tmp}/clipboard-mirror.XXXXXX")}
mkdir -p "$work/runtime"
xvfb_pid=
watcher_pid=
cleanup() {
    [[ -n "$watcher_pid" ]] && kill "$watcher_pid" 2>/dev/null || true
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    if ((keep)); then echo "clipboard-mirror: work folder kept: $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
log() { echo "clipboard-mirror: $*" >&2; }
now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# ---- The picture: a 3840 x 2160 fractal plasma (smooth gradients and fine detail, as in a photo) --
photo=$work/photo.png
log "making the 3840 x 2160 picture"
convert -seed 7 -size 3840x2160 plasma:fractal -blur 0x1 -depth 8 -type TrueColor "$photo"

# ---- A private X server and the watcher on it ------------------------------------------------------
Xvfb -displayfd 4 -screen 0 1280x720x24 -nolisten tcp -noreset 4>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 300); do [[ -s "$work/display" ]] && break; sleep 0.1; done
[[ -s "$work/display" ]] || { log "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
export XDG_RUNTIME_DIR=$work/runtime
target=$work/out/clip.png
size_file=$work/out/clip.txt
mkdir -p "$work/out"
"$gnu_time" -f "%M" -o "$work/watcher.rss" "$watcher" "$target" &
time_pid=$!
for _ in $(seq 300); do watcher_pid=$(pgrep -P "$time_pid" || true); [[ -n "$watcher_pid" ]] && break; sleep 0.05; done
sleep 1.5  # past its start-up timer

wait_for() { local file=$1; for _ in $(seq 30000); do [[ -e "$file" ]] && return 0; sleep 0.002; done; return 1; }

ours=()
peers=()
for ((i = 1; i <= runs; i++)); do
    rm -f "$size_file"
    start=$(now)
    xclip -selection clipboard -t image/png -i "$photo" 2>>"$work/xclip.log"
    wait_for "$size_file" || { log "the watcher wrote no size file"; exit 1; }
    ours+=("$(calc "$(now) - $start")")

    start=$(now)
    xclip -o -selection clipboard -t image/png >"$work/fetched.png"
    convert "$work/fetched.png" "$work/peer.png"
    peers+=("$(calc "$(now) - $start")")
done
ours_median=$(printf '%s\n' "${ours[@]}" | median)
peers_median=$(printf '%s\n' "${peers[@]}" | median)

# ---- Idle: the watcher's CPU time and wake-ups over five quiet seconds -----------------------------
cpu() { awk '{ print $14 + $15 }' "/proc/$watcher_pid/stat"; }
wakes() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$watcher_pid/status"; }
cpu_before=$(cpu); wakes_before=$(wakes)
sleep 5
idle_ticks=$(($(cpu) - cpu_before)); idle_wakes=$(($(wakes) - wakes_before))

kill "$watcher_pid"; wait "$time_pid" || true; watcher_pid=
peak_kib=$(tail -n1 "$work/watcher.rss")
photo_bytes=$(stat -c %s "$photo")
rgba_bytes=$((3840 * 2160 * 4))
ours_bytes=$(stat -c %s "$target")
peer_bytes=$(stat -c %s "$work/peer.png")

cpus=$(nproc)
load=$(cut -d' ' -f1-3 /proc/loadavg)
echo
echo "Velmora_Clipbrd mirror of a copied 3840 x 2160 PNG ($photo_bytes bytes), $runs runs, medians;"
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $cpus CPUs, load average before the summary: $load"
echo
echo "| | seconds | PNG bytes |"
echo "|---|---:|---:|"
printf '| Velmora_Clipbrd: copy → renamed size file | %.3f | %s |\n' "$ours_median" "$ours_bytes"
printf '| xclip -o -t image/png + convert | %.3f | %s |\n' "$peers_median" "$peer_bytes"
printf '| ratio (goal ≤ 1.0; size within 10 %%) | %.2f | %.3f |\n' \
    "$(calc "$ours_median / $peers_median")" "$(calc "$ours_bytes / $peer_bytes")"
echo
printf 'Peak memory of the watcher: %d MiB; transfer + 2 x RGBA = %d MiB\n' \
    $((peak_kib / 1024)) $(((photo_bytes + 2 * rgba_bytes) / 1048576))
echo "Idle for 5 s: $idle_ticks CPU ticks, $idle_wakes wake-ups"
echo "runs (ours): ${ours[*]}"
echo "runs (peer): ${peers[*]}"
