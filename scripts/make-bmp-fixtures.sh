#!/usr/bin/env bash
# Remakes the BMP reader's third-party fixtures in tests/data/bmp/good/: each
# <name>.bmp is written by ImageMagick or Pillow, and <name>.ppm holds the
# pixels that the same tool decodes from it, which the reader must reproduce.
# Needs Debian's imagemagick and python3-pil (scripts/setup-debian.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
out=tests/data/bmp/good
convert=/usr/bin/convert
python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# Two small pictures with odd widths, so every row needs padding: bands of
# repeated colours (runs for the run-length writer) beside varied pixels
# (literal runs), in many hues and greys.
"$python" - "$work" <<'EOF'
import sys
from PIL import Image
hues = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255), (255, 0, 255),
        (128, 64, 32), (32, 128, 64), (64, 32, 128), (250, 250, 250), (5, 5, 5), (128, 128, 128)]
def picture(w, h):
    im = Image.new("RGB", (w, h))
    for y in range(h):
        for x in range(w):
            if x < w // 2:
                im.putpixel((x, y), hues[(x // 4 + y) % len(hues)])
            else:
                im.putpixel((x, y), ((x * 37 + y * 11) % 256, (x * 13 + y * 71) % 256, (x * y * 7 + 3) % 256))
    return im
picture(33, 9).save(sys.argv[1] + "/wide.png")
picture(13, 7).save(sys.argv[1] + "/small.png")
EOF

# ImageMagick writes the BMP; its own decode of that file is the expectation.
# Usage: magick <fixture> <picture> <format:> [options...]
magick() {
  local name=$1 source=$2 format=$3
  shift 3
  "$convert" "$work/$source.png" "$@" "$format$out/$name.bmp"
  "$convert" "$out/$name.bmp" -depth 8 "ppm:$out/$name.ppm"
}
magick im-core-pal8 small BMP2: -type Palette
magick im-core-pal4 small BMP2: -colors 16 -type Palette
magick im-core-24 small BMP2:
magick im-info-24 wide BMP3:
magick im-info-pal8 wide BMP3: -type Palette -compress None
magick im-info-pal4 wide BMP3: -colors 16
magick im-info-pal1 wide BMP3: -monochrome
magick im-info-rle8 wide BMP3: -type Palette -compress RLE
magick im-info-rle8-small small BMP3: -colors 7 -compress RLE
magick im-v5-24 wide BMP:
magick im-v5-rle8 small BMP: -type Palette
magick im-v5-pal4 wide BMP: -colors 16
magick im-v5-32bit-alpha small BMP: -alpha on -channel A -evaluate set 100% +channel
magick im-v5-16bit-rgb565 wide BMP: -define bmp:subtype=RGB565
magick im-v5-16bit-rgb555 wide BMP: -define bmp:subtype=RGB555
magick im-v5-16bit-argb1555 small BMP: -alpha on -define bmp:subtype=ARGB1555
magick im-v5-16bit-argb4444 small BMP: -alpha on -define bmp:subtype=ARGB4444
# ImageMagick reads a 4-bit channel v back as v << 4 (15 -> 240) and Pillow cannot
# read this layout at all; the colour the file shows is v * 17 (15 -> 255).
"$python" - "$out/im-v5-16bit-argb4444.ppm" <<'EOF'
import sys
path = sys.argv[1]
data = open(path, "rb").read()
head_end = data.index(b"255\n") + 4
levels = bytes((b >> 4) * 17 for b in data[head_end:])
open(path, "wb").write(data[:head_end] + levels)
EOF

# Pillow writes the BMP and decodes it again.
"$python" - "$work" "$out" <<'EOF'
import sys
from PIL import Image
work, out = sys.argv[1], sys.argv[2]
wide = Image.open(work + "/wide.png").convert("RGB")
small = Image.open(work + "/small.png").convert("RGB")
variants = {
    "pil-24": wide,
    "pil-32": small.convert("RGBA"),
    "pil-pal8": wide.quantize(200),
    "pil-pal8-5colours": small.quantize(5),
    "pil-gray8": wide.convert("L"),
    "pil-pal1": wide.convert("1"),
}
for name, image in variants.items():
    image.save(f"{out}/{name}.bmp")
    Image.open(f"{out}/{name}.bmp").convert("RGB").save(f"{out}/{name}.ppm")
EOF
# The must-fail corpus in tests/data/bmp/bad/: good files with one defect each,
# named by the defect.
"$python" - "$out" tests/data/bmp/bad <<'EOF'
import os, struct, sys
good, bad = sys.argv[1], sys.argv[2]
os.makedirs(bad, exist_ok=True)
def load(name):
    return bytearray(open(f"{good}/{name}.bmp", "rb").read())
def put(data, at, fmt, value):
    struct.pack_into(fmt, data, at, value)
    return data
def rle8(stream, width=4, height=2, top_down=False):
    palette = b"".join(struct.pack("<I", i * 0x111111) for i in range(16))
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, 8, 1, len(stream), 0, 0, 16, 0)
    offset = 14 + len(info) + len(palette)
    return struct.pack("<2sIHHI", b"BM", offset + len(stream), 0, 0, offset) + info + palette + bytes(stream)
rgb24, rle = load("im-info-24"), load("im-info-rle8")
files = {
    "not-a-bitmap.bmp": b"GIF89a\x01\x00\x01\x00",
    "header-size-unknown.bmp": put(load("im-info-24"), 14, "<I", 66),
    "truncated-file-header.bmp": rgb24[:9],
    "truncated-info-header.bmp": rgb24[:40],
    "truncated-masks.bmp": put(put(load("im-v5-16bit-rgb565")[:60], 14, "<I", 40), 10, "<I", 66),
    "truncated-palette.bmp": load("im-info-pal8")[:54 + 100],
    "truncated-pixels.bmp": rgb24[:-40],
    "pixel-offset-past-end.bmp": put(load("im-info-24"), 10, "<I", len(rgb24) + 1),
    "pixel-offset-inside-header.bmp": put(load("im-info-24"), 10, "<I", 30),
    "planes-0.bmp": put(load("im-info-24"), 26, "<H", 0),
    "bits-per-pixel-0.bmp": put(load("im-info-24"), 28, "<H", 0),
    "bits-per-pixel-3.bmp": put(load("im-info-pal4"), 28, "<H", 3),
    "bits-per-pixel-64.bmp": put(load("im-info-24"), 28, "<H", 64),
    "compression-jpeg.bmp": put(load("im-info-24"), 30, "<I", 4),
    "compression-png.bmp": put(load("im-info-24"), 30, "<I", 5),
    "compression-7.bmp": put(load("im-info-24"), 30, "<I", 7),
    "compression-cmyk.bmp": put(load("im-info-24"), 30, "<I", 11),
    "rle4-on-8-bits.bmp": put(load("im-info-pal8"), 30, "<I", 2),
    "width-negative.bmp": put(load("im-info-24"), 18, "<i", -33),
    "height-2pow31.bmp": put(load("im-info-24"), 22, "<I", 0x80000000),
    "width-huge.bmp": put(load("im-info-24"), 18, "<i", 0x7FFFFFFF),
    "palette-size-huge.bmp": put(load("im-info-pal8"), 46, "<I", 0x40000000),
    "masks-with-gap.bmp": put(load("im-v5-16bit-rgb565"), 14 + 40, "<I", 0xF0F0),
    "rle8-delta-past-end.bmp": rle8([0, 2, 0, 200, 0, 1]),
    "rle8-absolute-past-end-of-data.bmp": rle8([0, 200, 1, 2, 3]),
    "rle8-top-down.bmp": rle8([4, 1, 0, 1], top_down=True),
    "rle8-cut-in-delta.bmp": rle8([0, 2, 1]),
}
for name, data in files.items():
    open(f"{bad}/{name}", "wb").write(bytes(data))
EOF
echo "fixtures written to $out and tests/data/bmp/bad"
