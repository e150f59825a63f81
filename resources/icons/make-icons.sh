#!/usr/bin/env bash
# Draws the program's icon (the logo's picture: a light beam from the emitter,
# interrupted by the measured object) at 256 pixels and scales it to the sizes
# the hicolor icon theme expects. Needs ImageMagick; the PNGs are committed, so
# the build does not run this.
set -euo pipefail
cd "$(dirname "$0")"
master=$(mktemp --suffix=.png)
trap 'rm -f "$master"' EXIT
convert -size 256x256 xc:none \
    -fill '#0080FF' -draw 'roundrectangle 8,8 247,247 40,40' \
    -fill white -draw 'rectangle 40,116 216,139' \
    -fill '#FFD700' -stroke '#E0A800' -strokewidth 3 -draw 'polygon 34,80 110,128 34,176' \
    -stroke none -fill white -draw 'roundrectangle 156,56 186,200 6,6' \
    -strip "$master"
for size in 16 24 32 48 64 128 256; do
    convert "$master" -filter Lanczos -resize ${size}x${size} -strip PNG32:vk-divor-$size.png
done
