#!/bin/sh
# Renders the application icon from app-icon.svg into every raster the build
# uses: the window and installed icons, the page's icon asset and favicon.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
ui="$here/../../ui"
svg="$here/app-icon.svg"

rsvg-convert -w 256 -h 256 -f png -o "$here/256x256.png" "$svg"
rsvg-convert -w 32 -h 32 -f png -o "$here/32x32.tmp.png" "$svg"
# Plain 8-bit RGBA, no ancillary chunks, so the bytes depend on the picture only.
convert "$here/32x32.tmp.png" -strip -define png:color-type=6 -define png:bit-depth=8 "PNG32:$here/32x32.png"
convert "$here/256x256.png" -strip -define png:color-type=6 -define png:bit-depth=8 "PNG32:$here/256x256.png"
rm -f "$here/32x32.tmp.png"

cp "$here/256x256.png" "$ui/src/assets/128x128@2x.png"
# One 32x32 image, 32 bits per pixel, stored as a bitmap (not PNG).
convert "$here/32x32.png" -define icon:format=bmp "ICO:$ui/public/favicon.ico"
