#!/usr/bin/env bash
# Draws the "@2x" companions of the pictures in resources/ (twice their size,
# for screens of twice the density) with the renderer tools/pictures.cpp:
# the smileys as GIFs like their originals (through the ffmpeg tool, which
# can write them), the arrows and the icon as PNGs.
#
#   tools/pictures.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: tools/pictures.sh BUILD_DIR}" && pwd)
cmake --build "$build" --target sonivara-pictures >/dev/null
tmp=$(mktemp -d /tmp/sonivara-pictures.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
QT_QPA_PLATFORM=offscreen "$build/tools/sonivara-pictures" "$tmp" 2
for png in "$tmp"/*.png; do
  name=$(basename "$png" .png)
  case "$name" in
    *.gif)
      out="$here/resources/${name%.gif}@2x.gif"
      # One palette for the whole picture, no dithering: flat colours stay flat.
      ffmpeg -loglevel error -y -i "$png" \
        -filter_complex "[0]split[a][b];[a]palettegen=max_colors=256:reserve_transparent=0[p];[b][p]paletteuse=dither=none" \
        "$out"
      ;;
    *) out="$here/resources/$name@2x" && cp "$png" "$out" ;;
  esac
  echo "$out: $(file -b "$out")"
done
