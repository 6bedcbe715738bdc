#!/usr/bin/env bash
# Remakes the PNG reader's fixtures. tests/data/png/good/<name>.png is written by
# ImageMagick or Pillow in one PNG variant each (grey, grey + alpha, truecolour
# with and without alpha, palette; 1 to 16 bits; tRNS; interlaced), and
# <name>.ppm holds what the frame must show: ImageMagick's 16-bit decode of the
# file composited over black and rounded to 8 bits. tests/data/png/bad/ holds
# good files with one defect each, named by the defect.
# Needs Debian's imagemagick and python3-pil (scripts/setup-debian.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
good=tests/data/png/good
bad=tests/data/png/bad
convert=/usr/bin/convert
python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$good" "$bad"
rm -f "$good"/*.png "$good"/*.ppm "$bad"/*.png

# Masters with true 16-bit samples (so rounding to 8 bits matters) and an alpha
# channel from fully transparent to opaque: odd sizes, so low bit depths end
# rows inside a byte and interlace passes are partly empty.
"$python" - "$work" <<'EOF'
import struct, sys
def master(path, w, h):
    samples = []
    for y in range(h):
        for x in range(w):
            r = (x * 7919 + y * 104729) % 65536
            g = (x * 2654435761 + y * 40503) % 65536
            b = (0x8080 + x * 0x0101 * 9 + y * 0x1001) % 65536
            a = 65535 if x % 4 == 0 else 0 if x % 4 == 1 else (x * 4099 + y * 977) % 65536
            samples += [r, g, b, a]
    header = f"P7\nWIDTH {w}\nHEIGHT {h}\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n".encode()
    open(path, "wb").write(header + struct.pack(f">{len(samples)}H", *samples))
master(sys.argv[1] + "/wide.pam", 33, 9)
master(sys.argv[1] + "/small.pam", 13, 7)
master(sys.argv[1] + "/tiny.pam", 3, 2)
EOF

# Usage: magick <fixture> <master> [options...]: ImageMagick writes the PNG.
magick() {
  local name=$1 source=$2
  shift 2
  "$convert" "$work/$source.pam" "$@" -define png:exclude-chunks=date,time "png:$good/$name.png"
}
grey=(-colorspace Gray -define png:color-type=0)
magick grey-1 wide -alpha off "${grey[@]}" -define png:bit-depth=1
magick grey-2 wide -alpha off "${grey[@]}" -define png:bit-depth=2
magick grey-4 small -alpha off "${grey[@]}" -define png:bit-depth=4
magick grey-8 wide -alpha off "${grey[@]}" -define png:bit-depth=8
magick grey-16 small -alpha off "${grey[@]}" -define png:bit-depth=16
magick grey-alpha-8 wide -colorspace Gray -define png:color-type=4 -define png:bit-depth=8
magick grey-alpha-16 small -colorspace Gray -define png:color-type=4 -define png:bit-depth=16
magick rgb-8 wide -alpha off -define png:color-type=2 -define png:bit-depth=8
magick rgb-16 small -alpha off -define png:color-type=2 -define png:bit-depth=16
magick rgba-8 wide -define png:color-type=6 -define png:bit-depth=8
magick rgba-16 small -define png:color-type=6 -define png:bit-depth=16
magick palette-8 wide -alpha off -colors 200 -define png:color-type=3 -define png:bit-depth=8
magick interlaced-rgb-8 wide -alpha off -interlace PNG -define png:color-type=2 -define png:bit-depth=8
magick interlaced-palette-8 small -alpha off -colors 30 -interlace PNG -define png:color-type=3 -define png:bit-depth=8
magick interlaced-grey-2 wide -alpha off -interlace PNG "${grey[@]}" -define png:bit-depth=2
magick interlaced-grey-alpha-16 small -interlace PNG -colorspace Gray -define png:color-type=4 -define png:bit-depth=16
magick interlaced-rgba-16 tiny -interlace PNG -define png:color-type=6 -define png:bit-depth=16

# Pillow writes what ImageMagick will not from these masters: palettes of fewer
# than 8 bits and with alpha, and the single-colour transparency (tRNS) of grey
# and truecolour images.
"$python" - "$work" "$good" <<'EOF'
import sys
from PIL import Image
work, good = sys.argv[1], sys.argv[2]
rgb = Image.open(f"{good}/rgb-8.png").convert("RGB")
grey = Image.open(f"{good}/grey-8.png").convert("L")
Image.open(f"{good}/rgba-8.png").quantize(40, method=Image.Quantize.FASTOCTREE).save(f"{good}/palette-8-alpha.png")
for bits, picture in ((1, rgb), (2, rgb.crop((0, 0, 13, 7))), (4, rgb)):
    picture.quantize(1 << bits).save(f"{good}/palette-{bits}.png", bits=bits)
rgb.save(f"{good}/rgb-8-trns.png", transparency=rgb.getpixel((1, 0)))
grey.save(f"{good}/grey-8-trns.png", transparency=grey.getpixel((2, 0)))
EOF

# Each file must really be the variant its name says, and its expectation is
# ImageMagick's 16-bit decode composited over black: round(c * a / 65535) and
# then round(v * 255 / 65535), done exactly as one fraction.
"$python" - "$good" <<'EOF'
import os, re, struct, subprocess, sys, zlib
good = sys.argv[1]
def chunks(data):
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind, data[at + 8:at + 8 + length]
        at += 12 + length
def variant(name):
    expect_type = 3 if "palette" in name else 0 if "grey" in name else 2
    if ("alpha" in name or "rgba" in name) and "palette" not in name:
        expect_type += 4
    depth = int(re.search(r"-(\d+)(-|$)", name.replace("-trns", "").replace("-alpha", "")).group(1))
    return expect_type, depth, "interlaced" in name, "trns" in name or "palette-8-alpha" in name
for file in sorted(os.listdir(good)):
    if not file.endswith(".png"):
        continue
    name, path = file[:-4], f"{good}/{file}"
    data = open(path, "rb").read()
    found = dict(chunks(data))
    w, h, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", found[b"IHDR"])
    expect = variant(name)
    actual = (colour, depth, interlace == 1, b"tRNS" in found)
    if actual != expect:
        sys.exit(f"{file}: written as colour type {colour}, {depth} bits, interlace {interlace}, "
                 f"tRNS {b'tRNS' in found}; its name says {expect}")
    pam = subprocess.run(["/usr/bin/convert", path, "-depth", "16", "pam:-"], check=True, capture_output=True).stdout
    end = pam.index(b"ENDHDR\n") + 7
    fields = dict(line.split(b" ", 1) for line in pam[:end].split(b"\n")[1:-2])
    channels = int(fields[b"DEPTH"])
    samples = struct.unpack(f">{w * h * channels}H", pam[end:])
    out = bytearray()
    for i in range(w * h):
        px = samples[i * channels:(i + 1) * channels]
        colour = px[:3] if channels >= 3 else px[:1] * 3
        alpha = px[-1] if channels in (2, 4) else 65535
        for c in colour:
            out.append((c * alpha * 255 + (65535 * 65535) // 2) // (65535 * 65535))
    open(f"{good}/{name}.ppm", "wb").write(f"P6\n{w} {h}\n255\n".encode() + bytes(out))
EOF

# The must-fail corpus: one defect each, chunk checksums kept right unless the
# defect is the checksum.
"$python" - "$good" "$bad" <<'EOF'
import struct, sys, zlib
good, bad = sys.argv[1], sys.argv[2]
def chunks(data):
    at, out = 8, []
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        out.append([kind, data[at + 8:at + 8 + length]])
        at += 12 + length
    return out
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
def build(parts):
    return b"\x89PNG\r\n\x1a\n" + b"".join(chunk(k, b) for k, b in parts)
def with_ihdr(name, **fields):
    parts = chunks(open(f"{good}/{name}.png", "rb").read())
    w, h, depth, colour, comp, filt, inter = struct.unpack(">IIBBBBB", parts[0][1])
    values = dict(w=w, h=h, depth=depth, colour=colour, inter=inter) | fields
    parts[0][1] = struct.pack(">IIBBBBB", values["w"], values["h"], values["depth"], values["colour"], comp, filt,
                              values["inter"])
    return build(parts)
def without(name, kind):
    return build([p for p in chunks(open(f"{good}/{name}.png", "rb").read()) if p[0] != kind])
def with_rows(name, change):
    parts = chunks(open(f"{good}/{name}.png", "rb").read())
    idat = bytearray(zlib.decompress(b"".join(b for k, b in parts if k == b"IDAT")))
    change(idat)
    rest = [p for p in parts if p[0] != b"IDAT"]
    return build(rest[:-1] + [[b"IDAT", zlib.compress(bytes(idat))], rest[-1]])
rgb = open(f"{good}/rgb-8.png", "rb").read()
idat_at = rgb.index(b"IDAT") - 4
garbled = bytearray(rgb)
garbled[8 + 8 + 13] ^= 0xFF  # IHDR's checksum
def set_filter(rows):
    rows[0] = 9
files = {
    "not-a-png.png": b"\x88" + rgb[1:],
    "truncated-signature.png": rgb[:5],
    "truncated-header.png": rgb[:8 + 8 + 6],
    "header-checksum.png": garbled,
    "width-0.png": with_ihdr("rgb-8", w=0),
    "width-2pow31.png": with_ihdr("rgb-8", w=0x80000000),
    "size-over-pixel-cap.png": with_ihdr("rgb-8", w=5000, h=5000),
    "width-over-row-cap.png": with_ihdr("rgb-8", w=70000, h=1),
    "bit-depth-3.png": with_ihdr("rgb-8", depth=3),
    "colour-type-1.png": with_ihdr("rgb-8", colour=1),
    "interlace-method-2.png": with_ihdr("rgb-8", inter=2),
    "palette-missing.png": without("palette-4", b"PLTE"),
    "image-data-missing.png": without("rgb-8", b"IDAT"),
    "image-data-cut.png": rgb[:idat_at + 60],
    "image-data-short.png": with_rows("rgb-8", lambda rows: rows.__delitem__(slice(len(rows) // 2, None))),
    "image-data-not-zlib.png": build([p if p[0] != b"IDAT" else [b"IDAT", b"\x00" * len(p[1])]
                                      for p in chunks(rgb)]),
    "row-filter-9.png": with_rows("rgb-8", set_filter),
    "chunk-length-huge.png": rgb[:33] + struct.pack(">I", 0x7FFFFFF0) + rgb[37:],
    "chunk-before-header.png": build([[b"tEXt", b"a\x00b"]] + chunks(rgb)),
}
for name, data in files.items():
    open(f"{bad}/{name}", "wb").write(bytes(data))
# Not a failure: indices beyond a short palette show black, as in bitmaps. Made
# by hand, so its expectation is known by construction.
short = build([[b"IHDR", struct.pack(">IIBBBBB", 4, 1, 8, 3, 0, 0, 0)], [b"PLTE", b"\xff\x00\x00\x00\xff\x00"],
               [b"IDAT", zlib.compress(bytes([0, 0, 1, 2, 255]))], [b"IEND", b""]])
open(f"{good}/palette-index-past-end.png", "wb").write(short)
open(f"{good}/palette-index-past-end.ppm", "wb").write(b"P6\n4 1\n255\n" + bytes([255, 0, 0, 0, 255, 0] + [0] * 6))
EOF
echo "fixtures written to $good and $bad"
