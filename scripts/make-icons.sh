#!/usr/bin/env bash
# Draws the PNG icons from packaging/icons/korvel.svg (rsvg-convert, from
# librsvg2-bin). The PNGs are kept in the tree; run this after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")/../packaging/icons"
for size in 16 32 48 64 128 256; do
  mkdir -p "hicolor/${size}x${size}/apps"
  rsvg-convert --width "$size" --height "$size" korvel.svg -o "hicolor/${size}x${size}/apps/korvel.png"
done
