#!/usr/bin/env bash
# Draws the window's images into ui/qt/images (committed; run again only to change them):
# the splash (300 x 212, 8 bits per pixel) with the product's name over eight module slots on
# a backplane, and the application icon at 32 x 32 and 16 x 16; the same images for the Win32
# resources in ui/win32/images. Needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/../ui/qt/images"

slots() {  # $1: x of the first slot, $2: y, $3: width, $4: height, $5: step, $6: count
  local out=""
  for ((i = 0; i < ${6:-8}; i++)); do
    local x=$(($1 + i * $5))
    out+="rectangle $x,$2 $((x + $3)),$(($2 + $4)) "
  done
  echo "$out"
}

convert -size 300x212 gradient:'#0b2a4a'-'#14548c' \
  -fill '#e8eef5' -font DejaVu-Sans-Bold -pointsize 30 -gravity north -annotate +0+28 'vask-gateway' \
  -fill '#9fc3e6' -font DejaVu-Sans -pointsize 13 -annotate +0+70 'TCP to serial, slot by slot' \
  -gravity northwest -stroke '#9fc3e6' -strokewidth 2 -draw 'line 38,186 262,186' \
  -stroke none -fill '#f2a93b' -draw "$(slots 42 112 20 62 28)" \
  -fill '#0b2a4a' -draw "$(slots 47 120 10 4 28)" \
  -fill '#7fd17f' -draw "$(slots 49 162 6 6 28)" \
  -colors 256 -type Palette PNG8:splash.png

convert -size 32x32 xc:'#14548c' \
  -fill '#f2a93b' -draw "$(slots 4 6 4 19 7 4)" \
  -fill '#e8eef5' -draw 'rectangle 1,27 30,29' \
  -colors 16 PNG8:icon-32.png
convert icon-32.png -filter point -resize 16x16 -colors 16 PNG8:icon-16.png

# Win32 resources: an uncompressed 256-colour bitmap (a DIB section takes no run-length
# encoding) and one icon file with both sizes.
convert splash.png -type Palette -compress None BMP3:../../win32/images/splash.bmp
convert icon-32.png icon-16.png ../../win32/images/icon.ico
