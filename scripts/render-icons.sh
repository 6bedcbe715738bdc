#!/usr/bin/env bash
# Renders the desktop icon, data/icons/tavrin.svg, into the PNG sizes the
# desktop's icon theme looks for (data/icons/tavrin-SIZE.png, committed).
# Run it again after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh librsvg2-bin
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" data/icons/tavrin.svg -o "data/icons/tavrin-$size.png"
done
