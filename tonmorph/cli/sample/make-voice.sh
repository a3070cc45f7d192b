#!/usr/bin/env bash
# Regenerates the voice sample built into the command-line tool (committed; the build
# never runs this). Needs espeak-ng and ffmpeg.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
espeak-ng -v en-us -s 150 -p 45 -w "$work/voice.wav" \
    "Hello! This is a short voice sample. Listen to how every effect changes the way I sound."
# Mono, 22050 Hz, 16-bit, without tags, so the bytes depend only on the synthesiser.
ffmpeg -nostdin -v error -y -i "$work/voice.wav" -map_metadata -1 -fflags +bitexact -flags:a +bitexact \
    -ac 1 -ar 22050 -c:a pcm_s16le "$here/voice.wav"
