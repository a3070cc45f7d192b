#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds a small C program against that copy twice,
# through pkg-config and through find_package(Tonmorph); each build renders a file.
# Usage: InstallTest.sh BUILD_DIR INPUT_SOUND
set -euo pipefail
build=$1
input=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TEST_TMPDIR:-/tmp}/tonmorph-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
libdir=$(dirname "$(find "$prefix" -name 'libtonmorph.so' -print -quit)")
[[ -L $libdir/libtonmorph.so ]] || fail "no libtonmorph.so link under $prefix"
soname=$(objdump -p "$libdir/libtonmorph.so" | awk '$1 == "SONAME" { print $2 }')
[[ $soname == libtonmorph.so.1 && -e $libdir/$soname ]] || fail "soname '$soname'"
for file in include/Tonmorph.h bin/tonmorph bin/tonmorph-play; do
    [[ -e $prefix/$file ]] || fail "$file is not installed"
done
"$prefix/bin/tonmorph" effects >/dev/null || fail "the installed tool does not run"

renders() {  # the output must be a sound of some length
    local output=$1
    ffprobe -v error -show_entries format=duration -of csv=p=0 "$output" | awk '{ exit !($1 > 1) }' ||
        fail "$output holds no sound"
}

# Through pkg-config.
export PKG_CONFIG_PATH=$libdir/pkgconfig
[[ $(pkg-config --modversion tonmorph) == 1.0.0 ]] || fail "pkg-config --modversion"
# shellcheck disable=SC2046
cc -std=c11 -Wall -Wextra -Werror -pthread -o "$work/render-one-pc" "$here/RenderOne.c" \
    $(pkg-config --cflags --libs tonmorph) || fail "building through pkg-config"
LD_LIBRARY_PATH=$libdir "$work/render-one-pc" "$input" "$work/pkg-config.wav" 9 || fail "the pkg-config build"
renders "$work/pkg-config.wav"

# Through find_package(Tonmorph).
cmake -S "$here" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
    >"$work/consumer.log" || { cat "$work/consumer.log"; fail "configuring through find_package"; }
cmake --build "$work/consumer" >>"$work/consumer.log" || { cat "$work/consumer.log"; fail "building through find_package"; }
"$work/consumer/render-one" "$input" "$work/cmake.mp3" 2 || fail "the find_package build"
renders "$work/cmake.mp3"
echo "installed copy in $prefix: built through pkg-config and find_package; both rendered"
