#!/usr/bin/env bash
# Remakes the timed sources' fixtures under tests/data/video, each a few KB:
#   master/frame-<i>.png  four 32x24 RGB frames of few colours (a square
#                         moving over a fixed background), drawn here;
#   lossless/             the masters packed into every lossless RGB form
#                         read (FFV1, rawvideo, PNG and QuickTime RLE in
#                         containers, Ut Video, GIF, APNG, WebP lossless):
#                         each must decode to exactly the masters;
#   timing/               tiny H.264 clips at 30 and 30000/1001 frames/s in
#                         MP4 and Matroska, variable-rate ones, a GIF with
#                         3/100 s delays;
#   colour/               solid YUV frames (Y, U, V in the name) tagged as
#                         BT.601 or BT.709, limited or full range, or untagged
#                         at SD and HD sizes, all encoded losslessly;
#   transparent.gif       two frames with a transparent pixel and a second
#                         frame drawn over the first (kept, not disposed),
#                         with transparent-*.ppm the composed frames;
#   scale/                a 1920x1080 and a tall 64x128 clip;
#   bad/                  one defect each, named by the defect.
# Needs Debian's ffmpeg and python3-pil (scripts/setup-debian.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
out=tests/data/video
python=/usr/bin/python3
ff=(ffmpeg -v error -nostdin -y)
rm -rf "$out"
mkdir -p "$out"/{master,lossless,timing,colour,scale,bad}

"$python" - "$out" <<'PY'
import sys
from PIL import Image
out = sys.argv[1]
w, h = 32, 24
background = [(40 * (x // 8), 30 + 50 * (y // 6), 200 - 20 * ((x + y) % 3)) for y in range(h) for x in range(w)]
for i in range(4):
    pixels = list(background)
    for y in range(6, 14):
        for x in range(4 + 5 * i, 12 + 5 * i):
            pixels[y * w + x] = (250, 250 - 60 * i, 10 + 60 * i)
    img = Image.new("RGB", (w, h))
    img.putdata(pixels)
    img.save(f"{out}/master/frame-{i}.png")

# Two frames: red with a transparent corner, then a green square drawn over it
# with the first kept (disposal 1) and its own corner transparent too.
palette = [255, 0, 0, 0, 255, 0, 0, 0, 0] + [0] * (256 * 3 - 9)
first = Image.new("P", (8, 8), 0)
first.putpalette(palette)
first.putpixel((0, 0), 2)
second = first.copy()
for y in range(2, 6):
    for x in range(2, 6):
        second.putpixel((x, y), 1)
first.save(f"{out}/transparent.gif", save_all=True, append_images=[second], transparency=2, disposal=1,
           duration=100, optimize=False, loop=0)
def ppm(name, img):
    rgb = img.convert("RGB")
    data = bytearray(rgb.tobytes())
    data[0:3] = b"\0\0\0"  # the transparent pixel shows black
    open(f"{out}/{name}", "wb").write(b"P6\n8 8\n255\n" + bytes(data))
ppm("transparent-0.ppm", first)
ppm("transparent-1.ppm", second)
PY

masters=(-framerate 10 -i "$out/master/frame-%d.png")
"${ff[@]}" "${masters[@]}" -c:v ffv1 -level 3 -pix_fmt bgr0 "$out/lossless/ffv1-rgb.mkv"
"${ff[@]}" "${masters[@]}" -c:v rawvideo -pix_fmt bgr24 "$out/lossless/rawvideo-rgb.avi"
"${ff[@]}" "${masters[@]}" -c:v png "$out/lossless/png.mkv"
"${ff[@]}" "${masters[@]}" -c:v qtrle "$out/lossless/qtrle.mov"
"${ff[@]}" "${masters[@]}" -c:v utvideo -pix_fmt gbrp "$out/lossless/utvideo-rgb.avi"
"${ff[@]}" "${masters[@]}" -vf "split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=none" \
  "$out/lossless/animated.gif"
"${ff[@]}" "${masters[@]}" -f apng -plays 0 "$out/lossless/animated.apng"
"${ff[@]}" "${masters[@]}" -c:v libwebp_anim -lossless 1 -loop 0 "$out/lossless/animated.webp"

clip() {  # clip <file> <rate> <frames> [output options...]
  local file=$1 rate=$2 frames=$3
  shift 3
  "${ff[@]}" -f lavfi -i "testsrc2=size=32x24:rate=$rate" -frames:v "$frames" -c:v libx264 -preset ultrafast \
    -pix_fmt yuv420p "$@" "$out/timing/$file"
}
clip h264-30.mp4 30 7
clip h264-ntsc.mp4 30000/1001 7
clip h264-30.mkv 30 7
clip h264-ntsc.mkv 30000/1001 7
# Frames at 0, 50, 150, 160 and 400 ms, each kept as it is.
vfr='setpts=(0*eq(N\,0)+0.05*eq(N\,1)+0.15*eq(N\,2)+0.16*eq(N\,3)+0.4*eq(N\,4))/TB'
clip vfr.mp4 100 5 -vf "$vfr" -fps_mode passthrough -video_track_timescale 1000
clip vfr.mkv 100 5 -vf "$vfr" -fps_mode passthrough
"${ff[@]}" -framerate 100/3 -i "$out/master/frame-%d.png" -vf "split[a][b];[a]palettegen[p];[b][p]paletteuse" \
  "$out/timing/delay-3cs.gif"

solid() {  # solid <file> <width> <height> <y> <u> <v> [output options...]
  local file=$1 w=$2 h=$3 y=$4 u=$5 v=$6
  shift 6
  "$python" -c "import sys; n=$w*$h; sys.stdout.buffer.write(bytes([$y])*n + bytes([$u])*(n//4) + bytes([$v])*(n//4))" |
    "${ff[@]}" -f rawvideo -pix_fmt yuv420p -s "${w}x${h}" -i - -c:v libx264 -qp 0 -preset ultrafast "$@" \
      "$out/colour/$file"
}
solid bt601-limited-120-90-180.mkv 16 16 120 90 180 -colorspace smpte170m -color_range tv
solid bt709-limited-120-90-180.mkv 16 16 120 90 180 -colorspace bt709 -color_range tv
solid bt709-full-120-90-180.mkv 16 16 120 90 180 -colorspace bt709 -color_range pc
solid bt601-full-200-160-60.mkv 16 16 200 160 60 -colorspace bt470bg -color_range pc
solid untagged-sd-120-90-180.mkv 16 16 120 90 180
solid untagged-hd-120-90-180.mkv 1280 720 120 90 180

"${ff[@]}" -f lavfi -i "testsrc2=size=1920x1080:rate=30" -frames:v 1 -c:v libx264 -crf 51 -preset ultrafast \
  "$out/scale/hd-1920x1080.mp4"
"${ff[@]}" -f lavfi -i "testsrc2=size=64x128:rate=30" -frames:v 2 -c:v ffv1 "$out/scale/tall-64x128.mkv"

"${ff[@]}" -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=0.05" -c:a pcm_u8 "$out/bad/audio-only.mka"
PY_BAD=$(cat <<'PY'
import json, struct, subprocess, sys
out = sys.argv[1]
def read(name): return bytearray(open(f"{out}/{name}", "rb").read())
def write(name, data): open(f"{out}/bad/{name}", "wb").write(bytes(data))
mp4 = read("timing/h264-30.mp4")
write("truncated.mp4", mp4[: len(mp4) // 2])
mkv = read("lossless/ffv1-rgb.mkv")
write("truncated.mkv", mkv[: len(mkv) * 2 // 3])
# Damage inside the third frame's compressed rows (PNG in Matroska), which
# the decoder's inflate step refuses.
png = read("lossless/png.mkv")
packets = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "packet=pos,size",
                          "-of", "json", f"{out}/lossless/png.mkv"], capture_output=True, text=True,
                         check=True).stdout
third = json.loads(packets)["packets"][2]
pos, size = int(third["pos"]), int(third["size"])
damaged = bytearray(png)
for at in range(pos + size // 3, pos + size // 3 + 16):
    damaged[at] ^= 0x5A
write("damaged-frame-2.mkv", damaged)
# A codec no decoder knows: the MJPEG clip's four-character codes renamed.
avi = read("bad/mjpeg.avi")
write("unknown-codec.avi", avi.replace(b"MJPG", b"QZX9"))
# A GIF whose screen claims 20000 x 20000 pixels.
gif = read("transparent.gif")
gif[6:10] = struct.pack("<HH", 20000, 20000)
write("huge-screen.gif", gif)
PY
)
"${ff[@]}" -f lavfi -i "testsrc2=size=32x24:rate=10" -frames:v 3 -c:v mjpeg "$out/bad/mjpeg.avi"
"$python" -c "$PY_BAD" "$out"
# A file whose video stream has no frame.
"${ff[@]}" -f lavfi -i "testsrc2=size=32x24:rate=10" -frames:v 0 -c:v ffv1 "$out/bad/no-frames.avi"
rm "$out/bad/mjpeg.avi"
echo "fixtures written to $out"
