#!/usr/bin/env bash
# Times `tonmorph render` of one minute of stereo speech next to FFmpeg doing the nearest thing a
# user would reach for instead, in one run on one machine, and prints one Markdown table.
#
# Usage: bash bench/render-vs-peers.sh [--runs N] [--update-readme] [--keep]
#   --runs N          timed runs of every operation (default 5; the median is reported); the
#                     20-minute row runs once, after the rounds
#   --update-readme   also write the table into bench/README.md between its markers
#   --keep            keep the work folder (input, outputs, logs) and print where it is
# Environment: TONMORPH (default build/bin/tonmorph), FFMPEG (default ffmpeg), WORK (work folder).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=5
update_readme=0
keep=0
while (($#)); do
    case "$1" in
        --runs) runs=${2:?--runs needs a number}; shift 2 ;;
        --update-readme) update_readme=1; shift ;;
        --keep) keep=1; shift ;;
        -h|--help) sed -n '2,9p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "render-vs-peers: unknown argument '$1'" >&2; exit 2 ;;
    esac
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "render-vs-peers: --runs wants a positive number" >&2; exit 2; }

tonmorph=${TONMORPH:-$root/build/bin/tonmorph}
ffmpeg=${FFMPEG:-ffmpeg}
gnu_time=/usr/bin/time
cave_impulse=$root/tonmorph/render/resources/104.wav
balrog_impulse=$root/tonmorph/render/resources/105.wav
readme=$root/bench/README.md

need() { command -v "$1" >/dev/null 2>&1 || { echo "render-vs-peers: $1 is missing ($2)" >&2; exit 1; }; }
[[ -x "$tonmorph" ]] || { echo "render-vs-peers: $tonmorph is missing; build the target tonmorph_cli" >&2; exit 1; }
need "$ffmpeg" "install ffmpeg"
need ffprobe "install ffmpeg"
need espeak-ng "install espeak-ng"
[[ -x "$gnu_time" ]] || { echo "render-vs-peers: $gnu_time is missing (install the package time)" >&2; exit 1; }
for f in "$cave_impulse" "$balrog_impulse"; do
    [[ -f "$f" ]] || { echo "render-vs-peers: $f is missing" >&2; exit 1; }
done

work=${WORK:-$(mktemp -d "${TMPDIR:-/tmp}/render-vs-peers.XXXXXX")}
mkdir -p "$work/out" "$work/temp"
cleanup() { if ((keep)); then echo "render-vs-peers: work folder kept: $work" >&2; else rm -rf "$work"; fi; }
trap cleanup EXIT

log() { echo "render-vs-peers: $*" >&2; }

# ---- The input: one minute of synthetic speech, 44100 Hz stereo 16-bit WAV, made once ----------
make_input() {
    local text="$work/speech.txt" voice="$work/voice.wav"
    : >"$text"
    local sentences=(
        "The quick brown fox jumps over the lazy dog, and the dog does not seem to mind at all."
        "Please call Stella and ask her to bring these things with her from the store."
        "Six spoons of fresh snow peas, five thick slabs of blue cheese, and maybe a snack for her brother Bob."
        "We also need a small plastic snake and a big toy frog for the kids."
        "She can scoop these things into three red bags, and we will go meet her Wednesday at the train station."
        "When the sunlight strikes raindrops in the air, they act as a prism and form a rainbow."
        "The rainbow is a division of white light into many beautiful colours."
        "These take the shape of a long round arch, with its path high above, and its two ends apparently beyond the horizon."
    )
    # The set lasts about 40 s as espeak-ng speaks it: twice is enough for the minute.
    local i
    for ((i = 0; i < 2; ++i)); do printf '%s\n' "${sentences[@]}" >>"$text"; done
    espeak-ng -v en -s 165 -w "$voice" -f "$text"
    local seconds
    seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$voice")
    awk -v s="$seconds" 'BEGIN { exit !(s >= 60) }' || { log "the speech is only ${seconds}s long"; exit 1; }
    "$ffmpeg" -nostdin -v error -y -i "$voice" \
        -af "aresample=44100:resampler=soxr,pan=stereo|c0=c0|c1=c0,atrim=0:60" \
        -ar 44100 -ac 2 -c:a pcm_s16le "$work/in.wav"
    # The same minute twenty times over: memory must not grow with the length of the input.
    "$ffmpeg" -nostdin -v error -y -stream_loop 19 -i "$work/in.wav" -c:a pcm_s16le "$work/in20.wav"
}

# ---- The operations ----------------------------------------------------------------------------
# Each entry: id|label|peer id (empty: none)|command, the command run with bash -c from $work.
ffmpeg_filters=$("$ffmpeg" -hide_banner -filters 2>/dev/null | awk '{print $2}')
has_filter() { grep -qx "$1" <<<"$ffmpeg_filters"; }
mp3="-c:a libmp3lame -b:a 176k"
ff="\"$ffmpeg\" -nostdin -v error -y"
tm="\"$tonmorph\" render in.wav -q --temp temp"

ops=()
add() { ops+=("$1|$2|$3|$4"); }
add floor "FFmpeg: decode + MP3 (libmp3lame 176k), the floor" "" "$ff -i in.wav $mp3 out/floor.mp3"
add none "tonmorph render, no effect" "floor" "$tm -o out/none.mp3"
# Child's peer: the rubberband program (Debian rubberband-cli), else FFmpeg's rubberband filter.
child_peer=""
if command -v rubberband >/dev/null 2>&1; then child_peer=p7; elif has_filter rubberband; then child_peer=p7f; fi
add e7 "tonmorph render, 7 Child" "$child_peer" "$tm -o out/e7.mp3 --effect 7"
command -v rubberband >/dev/null 2>&1 &&
    add p7 "rubberband -f 1.5 (pitch ×1.5), then FFmpeg to MP3" "" \
        "rubberband -q -f 1.5 in.wav out/p7.wav && $ff -i out/p7.wav $mp3 out/p7.mp3"
has_filter rubberband &&
    add p7f "FFmpeg: rubberband pitch 1.5 + MP3" "" "$ff -i in.wav -af rubberband=pitch=1.5 $mp3 out/p7f.mp3"
add e9 "tonmorph render, 9 OldMale" "" "$tm -o out/e9.mp3 --effect 9"
add e13 "tonmorph render, 13 Cave" "p13" "$tm -o out/e13.mp3 --effect 13"
add p13 "FFmpeg: afir with the Cave impulse (104) + MP3" "" \
    "$ff -i in.wav -i \"$cave_impulse\" -filter_complex '[0:a][1:a]afir[out]' -map '[out]' $mp3 out/p13.mp3"
add e12 "tonmorph render, 12 Balrog" "p12" "$tm -o out/e12.mp3 --effect 12"
add p12 "FFmpeg: afir with Balrog's impulse (105) + MP3" "" \
    "$ff -i in.wav -i \"$balrog_impulse\" -filter_complex '[0:a][1:a]afir[out]' -map '[out]' $mp3 out/p12.mp3"
add e18 "tonmorph render, 18 Telephone" "p18" "$tm -o out/e18.mp3 --effect 18"
add p18 "FFmpeg: lowpass 2000 ×2, highpass 500 ×2 + MP3" "" \
    "$ff -i in.wav -af lowpass=f=2000,lowpass=f=2000,highpass=f=500,highpass=f=500 $mp3 out/p18.mp3"
# Run once, after the rounds: the longest input through the reverb that holds the most memory.
long_op="e13x20|tonmorph render, 13 Cave, 20-minute input (one run)||\
\"$tonmorph\" render in20.wav -q --temp temp -o out/e13x20.mp3 --effect 13"

# The goals, as CPU ratios against the peer (the floor for the plain render); the wall-time goals
# allow the render loop's 2 ms pause per 4096-frame block on top of the peer's wall time.
declare -A cpu_goal=([none]=1.3 [e7]=1.0 [e13]=1.0 [e12]=1.0 [e18]=1.2)
declare -A wall_goal=([e7]=1 [e13]=1 [e12]=1)
max_rss_mib=80

field() { local IFS='|'; read -r -a parts <<<"$1"; echo "${parts[$2]}"; }

# One run: wall seconds, CPU seconds (user + system, all threads), peak resident KiB.
run_once() {
    local id=$1 cmd=$2 start end
    rm -f "$work/out/$id.mp3"
    start=$(date +%s%N)
    if ! (cd "$work" && "$gnu_time" -o "time-$id.txt" -f "%M %U %S" bash -c "$cmd" >"log-$id.txt" 2>&1); then
        log "$id failed: $cmd"
        sed 's/^/    /' "$work/log-$id.txt" >&2
        exit 1
    fi
    end=$(date +%s%N)
    local mem user sys
    read -r mem user sys <"$work/time-$id.txt"
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }') \
$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }') $mem" >>"$work/samples-$id.txt"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

load_average() { cut -d' ' -f1-3 /proc/loadavg; }

# ---- Run ---------------------------------------------------------------------------------------
log "work folder $work; making the input"
make_input
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/in.wav")
long_duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/in20.wav")
# The render loop pauses 2 ms after each 4096-frame block.
pauses=$(awk -v d="$duration" 'BEGIN { b = int(d * 44100 / 4096); if (b * 4096 < d * 44100) b++; printf "%.2f", b * 0.002 }')
load_before=$(load_average)

# One untimed pass of the floor and the plain render pulls the programs and libraries into memory.
for op in "${ops[@]:0:2}"; do run_once "warm-$(field "$op" 0)" "$(field "$op" 3)"; done

# Rounds rather than one operation at a time, so that a change in the machine's load spreads over
# every operation instead of landing on one.
for ((r = 1; r <= runs; ++r)); do
    log "round $r of $runs"
    for op in "${ops[@]}"; do run_once "$(field "$op" 0)" "$(field "$op" 3)"; done
done
log "the 20-minute input, once"
run_once "$(field "$long_op" 0)" "$(field "$long_op" 3)"
ops+=("$long_op")
load_after=$(load_average)

# An effect that is not in this build renders as no effect: say so rather than time it as one.
decoded_md5() { "$ffmpeg" -nostdin -v error -i "$1" -f md5 - 2>/dev/null; }
plain_md5=$(decoded_md5 "$work/out/none.mp3")

declare -A wall cpu peak
for op in "${ops[@]}"; do
    id=$(field "$op" 0)
    wall[$id]=$(awk '{print $1}' "$work/samples-$id.txt" | median)
    cpu[$id]=$(awk '{print $2}' "$work/samples-$id.txt" | median)
    peak[$id]=$(awk '$3 > m { m = $3 } END { print m }' "$work/samples-$id.txt")
done

per_minute() { awk -v s="$1" -v d="${2:-$duration}" 'BEGIN { printf "%.2f", s * 60 / d }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "–" }'; }

table=$work/table.md
{
    echo "Taken $(date -u '+%Y-%m-%d %H:%M UTC') on $(uname -n): $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), \
$(nproc) CPUs, $(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) RAM, \
$(. /etc/os-release && echo "$PRETTY_NAME"), $("$ffmpeg" -version | head -1 | cut -d' ' -f1-3)."
    echo "tonmorph $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)$(git -C "$root" diff --quiet HEAD -- tonmorph CMakeLists.txt 2>/dev/null || echo '+local changes'); \
input: ${duration%.*} s of espeak-ng speech, 44100 Hz stereo 16-bit WAV (the 20-minute row: that minute 20 times over); \
median of $runs runs each (in rounds); the render loop's pauses: ${pauses} s per minute; \
load average $load_before before and $load_after after."
    echo
    echo "| operation | s per min of audio | CPU s per min | CPU × floor | CPU × peer | goal | peak RSS MiB |"
    echo "|---|---:|---:|---:|---:|---|---:|"
    for op in "${ops[@]}"; do
        id=$(field "$op" 0)
        label=$(field "$op" 1)
        peer=$(field "$op" 2)
        length=$duration
        [[ $id == e13x20 ]] && length=$long_duration
        if [[ $id == e* ]] && [[ $id != e13x20 ]] && [[ "$(decoded_md5 "$work/out/$id.mp3")" == "$plain_md5" ]]; then
            label="$label (not in this build: rendered as no effect)"
        fi
        peer_ratio="–"
        goal=""
        if [[ -n "$peer" ]]; then
            peer_ratio=$(ratio "${cpu[$id]}" "${cpu[$peer]}")
            if [[ -n "${cpu_goal[$id]:-}" ]]; then
                goal="CPU ≤ ${cpu_goal[$id]}×: $(awk -v r="$peer_ratio" -v g="${cpu_goal[$id]}" 'BEGIN { print (r <= g ? "met" : "missed") }')"
            fi
            if [[ -n "${wall_goal[$id]:-}" ]]; then
                goal="$goal; wall ≤ peer + ${pauses} s pauses: $(awk -v w="${wall[$id]}" -v p="${wall[$peer]}" -v z="$pauses" \
                    'BEGIN { printf "%s (%+.2f s)", (w <= p + z ? "met" : "missed"), w - p - z }')"
            fi
        fi
        peak_mib=$(awk -v k="${peak[$id]}" 'BEGIN { printf "%.0f", k / 1024 }')
        ((peak_mib <= max_rss_mib)) || goal="${goal:+$goal; }memory over ${max_rss_mib} MiB"
        printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$label" "$(per_minute "${wall[$id]}" "$length")" \
            "$(per_minute "${cpu[$id]}" "$length")" "$(ratio "${cpu[$id]}" "$(awk -v c="${cpu[floor]}" -v d="$duration" -v l="$length" 'BEGIN { print c * l / d }')")" \
            "$peer_ratio" "${goal:-–}" "$peak_mib"
    done
} >"$table"
cat "$table"

if ((update_readme)); then
    begin='<!-- render-vs-peers:begin -->'
    end='<!-- render-vs-peers:end -->'
    if ! grep -qF "$begin" "$readme" || ! grep -qF "$end" "$readme"; then
        log "$readme lacks the markers $begin and $end; not updated"
        exit 1
    fi
    awk -v begin="$begin" -v end="$end" -v table="$table" '
        $0 == begin { print; while ((getline line < table) > 0) print line; skipping = 1; next }
        $0 == end { skipping = 0 }
        !skipping { print }' "$readme" >"$work/README.md"
    cp "$work/README.md" "$readme"
    log "table written into $readme"
fi
