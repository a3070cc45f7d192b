#!/usr/bin/env bash
# Regenerates the ten sounds embedded in the library from make-resources.cpp (seeded, so a run
# reproduces them). The generated files are committed: the build never runs this script.
# Needs g++ and ffmpeg with the libmp3lame encoder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

g++ -std=c++20 -O2 -Wall -Wextra -o "$work/make-resources" "$here/make-resources.cpp"
"$work/make-resources" "$here" "$work"

# The loops: 128 kbit/s joint stereo; the Xing/LAME header records the encoder delay and padding,
# so a decoder returns exactly the loop's samples and the loop joins without a gap. No tags, and no
# version strings, so that the bytes depend only on the encoder.
encode() {
    ffmpeg -nostdin -v error -y -i "$work/$1.wav" -map_metadata -1 -fflags +bitexact -flags:a +bitexact \
        -c:a libmp3lame -b:a 128k -joint_stereo 1 -ar "$2" -ac 2 -id3v2_version 0 -write_id3v1 0 \
        -f mp3 "$here/$1.mp3"
}
encode 112 48000
encode 113 44100
