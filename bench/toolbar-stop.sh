#!/usr/bin/env bash
# The recorder's end of a recording as a user meets it: on a private 1920 x 1080 X server showing a
# moving picture, with a private sound server whose microphone hears a tone, `Vistrel` records for N
# seconds (started with F8, ended with F10). Measured: the UI thread's CPU while recording and the time
# from the end key to the process's exit; next to it, in the same run, the encoder's own flush and
# trailer time after N seconds of the same screen (`vistrel_capture_bench`: video only).
#
# Usage: bash bench/toolbar-stop.sh [--seconds N]   (default 60)
# Goals: end key to exit at most the encoder's flush + 0.5 s; UI thread under 1 % of a core.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=60
while (($#)); do
    case "$1" in
        --seconds) seconds=${2:?--seconds needs a number}; shift 2 ;;
        -h|--help) sed -n '2,10p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "toolbar-stop: unknown argument '$1'" >&2; exit 2 ;;
    esac
done
program=$root/build/bin/Vistrel
bench=$root/build/bin/vistrel_capture_bench
for f in "$program" "$bench"; do
    [[ -x "$f" ]] || { echo "toolbar-stop: build first: cmake --build build --target Vistrel vistrel_capture_bench" >&2; exit 2; }
done

load_before=$(cut -d" " -f1-3 /proc/loadavg)
work=$(mktemp -d "${TMPDIR:-/tmp}/toolbar-stop.XXXXXX")
pids=()
source "$root/scripts/private-session.sh"
cleanup() {
    stop_private_session
    rm -rf "$work"
}
trap cleanup EXIT

start_private_x 1920x1080
start_private_pulse

ffplay -loglevel error -an -noborder -left 0 -top 0 -f lavfi -i "testsrc2=size=1920x1080:rate=30" \
    > "$work/ffplay.log" 2>&1 &
pids+=($!)
sleep 2

# The encoder alone: the same screen for the same time, then its flush and trailer.
alone=$("$bench" "$work/alone.mp4" "$seconds" 30 2> "$work/alone.log")
flush=$(sed -n 's/.*finish_seconds=\([0-9.]*\).*/\1/p' <<< "$alone")

"$program" -video "$work/out.mp4" -log "$work/log.txt" -lang 0 > "$work/vistrel.log" 2>&1 &
vistrel=$!
shown() { xdotool search --class "^$1\$" > /dev/null 2>&1; }
for _ in $(seq 300); do shown App && break; sleep 0.1; done
sleep 1
xdotool key F8
for _ in $(seq 300); do shown CoundDown && break; sleep 0.05; done
for _ in $(seq 300); do shown CoundDown || break; sleep 0.05; done
ticks() { awk '{print $14 + $15}' "/proc/$vistrel/task/$vistrel/stat"; }  # the UI thread is the main one
hz=$(getconf CLK_TCK)
t0=$(ticks); w0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks); w1=$(date +%s.%N)
e0=$(date +%s.%N)
xdotool key F10
status=0
wait "$vistrel" || status=$?
e1=$(date +%s.%N)
[[ $status == 1 ]] || { echo "toolbar-stop: Vistrel ended with $status" >&2; exit 1; }

stop=$(echo "$e1 - $e0" | bc -l)
ui=$(echo "($t1 - $t0) / $hz / ($w1 - $w0) * 100" | bc -l)
printf '| %s s of 1920 x 1080 | value | goal |\n|---|---|---|\n' "$seconds"
printf '| end key to exit (s) | %.3f | <= %.3f (encoder flush %.3f + 0.5) |\n' "$stop" "$(echo "$flush + 0.5" | bc -l)" "$flush"
printf '| UI thread CPU (%% of a core) | %.3f | < 1 |\n' "$ui"
echo "load average before: $load_before; after: $(cut -d" " -f1-3 /proc/loadavg); $(nproc) cores"
