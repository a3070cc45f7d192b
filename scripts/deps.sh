#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Usage: scripts/deps.sh build|demo|test|fuzz (fuzz: also clang-14 and libFuzzer for the fuzz build, cmake/Fuzzers.cmake)
set -euo pipefail

build_packages=(build-essential cmake pkg-config libavformat-dev libavcodec-dev libavutil-dev
                libswresample-dev libpostproc-dev libswscale-dev libavfilter-dev libavdevice-dev
                libpulse-dev libgtest-dev libgmock-dev libbenchmark-dev time ccache
                libx11-dev libx11-xcb-dev libxext-dev libxtst-dev libxfixes-dev libxi-dev libcairo2-dev libpixman-1-dev
                libpango1.0-dev
                libpugixml-dev rapidjson-dev libpng-dev libfftw3-dev)
# pulseaudio and parec (pulseaudio-utils): the sound tests start a private server and record it.
# The desktop tests start a private Xvfb, drive it with xdotool/xclip and look at it with ImageMagick.
# clang-format: scripts/check-format.sh holds every C/C++ file to .clang-format.
# rubberband-cli: the pitch-shift peer in bench/render-vs-peers.sh; libvips-tools: bench/pictavo-vs-peers.sh
# compares the image library with it.
test_packages=(ffmpeg sox espeak-ng pulseaudio pulseaudio-utils xvfb xdotool xclip x11-utils
               x11-xserver-utils x11-apps x11-xkb-utils imagemagick fonts-wqy-microhei fonts-liberation2
               rubberband-cli libvips-tools clang-format)

# The demo's screen recording: a private X server and sound server, key presses, a moving picture.
demo_packages=(ffmpeg pulseaudio pulseaudio-utils xvfb xdotool x11-xkb-utils fonts-wqy-microhei fonts-liberation2)

wanted=("${build_packages[@]}")
if [[ "${1:-build}" == demo ]]; then
    wanted+=("${demo_packages[@]}")
fi
if [[ "${1:-build}" == test ]]; then
    wanted+=("${test_packages[@]}")
fi
if [[ "${1:-build}" == fuzz ]]; then
    wanted+=(clang-14 libfuzzer-14-dev)
fi

missing=()
for pkg in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
