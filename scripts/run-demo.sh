#!/usr/bin/env bash
# Builds the project, renders the built-in voice through all 23 effects (into ./tonmorph-demo unless
# a folder is given), then records a short screen video with the recorder on a private X server and
# sound server: a moving test picture, a tone as the microphone, F8 to start and F10 to end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh demo
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo

build/bin/tonmorph demo "$@"

out="$PWD/vistrel-demo"
mkdir -p "$out"
rm -f "$out/screen.mp4" "$out/log.txt"
work=$(mktemp -d /tmp/vistrel-demo-XXXXXX)
pids=()
source scripts/private-session.sh
cleanup() {
    stop_private_session
    rm -rf "$work"
}
trap cleanup EXIT

start_private_x 1280x720
start_private_pulse "set-sink-volume microphone 45000"

# Something that moves, to record.
ffplay -loglevel error -an -noborder -left 0 -top 0 -f lavfi -i "testsrc2=size=1280x720:rate=30" \
    > "$work/ffplay.log" 2>&1 &
pids+=($!)

build/bin/Vistrel -video "$out/screen.mp4" -log "$out/log.txt" -lang 0 > "$work/vistrel.log" 2>&1 &
vistrel=$!
wait_for_window() {  # class, wanted (1 shown, 0 gone)
    for _ in $(seq 600); do
        if xdotool search --class "^$1\$" > /dev/null 2>&1; then [[ $2 == 1 ]] && return 0
        else [[ $2 == 0 ]] && return 0; fi
        kill -0 "$vistrel" 2>/dev/null || { echo "Vistrel ended early" >&2; return 1; }
        sleep 0.1
    done
    echo "timed out waiting for the window $1" >&2
    return 1
}
wait_for_window App 1
sleep 1
xdotool key F8                 # start: three seconds of the end tip, then 3, 2, 1
wait_for_window StopTips 1
wait_for_window CoundDown 1
wait_for_window CoundDown 0
sleep 5
xdotool key F10                # end: the file is finished and the program ends with 1
status=0
wait "$vistrel" || status=$?
[[ $status == 1 ]] || { echo "Vistrel ended with $status: $(cat "$work/vistrel.log")" >&2; exit 1; }

echo "Voice demo: ${1:-./tonmorph-demo}"
echo "Screen recording: $out/screen.mp4"
ffprobe -v error -show_entries stream=codec_name,width,height:format=duration -of compact=p=0 "$out/screen.mp4" || true
