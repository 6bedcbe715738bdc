#!/usr/bin/env python3
"""The tolerance's corpus, its table and its targets, in one run.

Makes, once, under BUILD/bench-tolerance (Debian's ffmpeg and python3-pil):

  still.mp4     a still scene with one moving sprite, 90 frames at 30/s,
                H.264 at CRF 23: the lossy clip whose noise the tolerance hides
  dither.gif    a smooth gradient with a moving disc, its palette error-diffused
                by ffmpeg's paletteuse (a GIF with its own dither)
  pixelart/     60 BMP frames of 16-colour blocks with a moving sprite: exact
                already, the tolerance must cost it nothing
  motion.mp4    ffmpeg's testsrc2, 90 frames, H.264 at CRF 23: full motion
  still-long.mp4  still.mp4 ten times over, for the timings

then prints:
  - the three rules of tavrin-tolerance-rules (bytes, share of the exact
    streams, worst and mean frame PSNR) at N = 1, 2, 3, 4, 6, 8;
  - the table of tavrin-cli --tolerance N for N = 0 .. 8 on every source: the
    file's size, its share of the exact file and the worst frame's PSNR, as the
    tool itself prints them;
  - the targets, in interleaved rounds with the medians: still.mp4 at N = 1
    at most 30 % of the exact size with the worst frame at least 40 dB; a
    conversion with --tolerance 1 at most 1.05 times the time of the exact one
    and --fit to the size of the N = 2 file at most 3 times one exact
    conversion, both timed on still-long.mp4 (the still clip ten times over,
    900 frames); the load before and after.

  python3 bench/tolerance.py [--build build] [--rounds 7]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

FF = ["ffmpeg", "-v", "error", "-nostdin", "-y"]
W, H = 256, 192


def make_corpus(folder):
    folder.mkdir(parents=True, exist_ok=True)
    if (folder / "done").exists():
        return
    draw = folder / "draw"
    shutil.rmtree(draw, ignore_errors=True)
    for sub in ("still", "gradient", "pixelart"):
        (draw / sub).mkdir(parents=True)
    script = r'''
import math, sys
from PIL import Image, ImageDraw
out = sys.argv[1]
W, H = 256, 192
# A still scene: sky, hills, a textured ground; a sprite walks across it.
bg = Image.new("RGB", (W, H))
px = bg.load()
for y in range(H):
    for x in range(W):
        if y < 90 + 20 * math.sin(x / 23.0):
            px[x, y] = (90 + y // 2, 140 + y // 3, 230 - y // 3)
        else:
            t = (x * 7 + y * 13) % 17
            px[x, y] = (70 + t * 3, 120 + (x // 9 + y // 7) % 5 * 8, 40 + t)
for i in range(90):
    im = bg.copy()
    d = ImageDraw.Draw(im)
    x = 20 + i * 2
    y = 120 + int(8 * math.sin(i / 4.0))
    d.ellipse((x, y, x + 28, y + 28), fill=(220, 60, 50), outline=(30, 20, 20))
    d.rectangle((x + 8, y + 8, x + 12, y + 12), fill=(250, 250, 250))
    im.save(f"{out}/still/f{i:03d}.png")
# A smooth gradient with a moving disc, for the GIF.
for i in range(60):
    im = Image.new("RGB", (W, H))
    p = im.load()
    for y in range(H):
        for x in range(W):
            p[x, y] = (x * 255 // W, y * 255 // H, (x + y) * 255 // (W + H))
    d = ImageDraw.Draw(im)
    x = 30 + i * 3
    d.ellipse((x, 60, x + 50, 110), fill=(240, 200, 40))
    im.save(f"{out}/gradient/f{i:03d}.png")
# Pixel art: 16 colours, 8 x 8 blocks, a sprite hopping over them.
palette = [(0, 0, 0), (29, 43, 83), (126, 37, 83), (0, 135, 81), (171, 82, 54), (95, 87, 79), (194, 195, 199),
           (255, 241, 232), (255, 0, 77), (255, 163, 0), (255, 236, 39), (0, 228, 54), (41, 173, 255),
           (131, 118, 156), (255, 119, 168), (255, 204, 170)]
for i in range(60):
    im = Image.new("RGB", (W, H))
    d = ImageDraw.Draw(im)
    for by in range(0, H, 8):
        for bx in range(0, W, 8):
            d.rectangle((bx, by, bx + 7, by + 7), fill=palette[(bx // 8 * 3 + by // 8 * 5) % 4 + 1])
    x = (i * 4) % (W - 16)
    y = 100 - abs((i % 20) - 10) * 4
    d.rectangle((x, y, x + 15, y + 15), fill=palette[8])
    d.rectangle((x + 4, y + 4, x + 7, y + 7), fill=palette[7])
    im.save(f"{out}/pixelart/f{i:03d}.bmp")
'''
    subprocess.run(["/usr/bin/python3", "-c", script, str(draw)], check=True)
    subprocess.run(FF + ["-framerate", "30", "-i", str(draw / "still" / "f%03d.png"), "-c:v", "libx264", "-crf", "23",
                         "-pix_fmt", "yuv420p", str(folder / "still.mp4")], check=True)
    subprocess.run(FF + ["-framerate", "30", "-i", str(draw / "gradient" / "f%03d.png"), "-vf",
                         "split[a][b];[a]palettegen=max_colors=64[p];[b][p]paletteuse=dither=floyd_steinberg",
                         str(folder / "dither.gif")], check=True)
    subprocess.run(FF + ["-f", "lavfi", "-i", f"testsrc2=s={W}x{H}:r=30:d=3", "-c:v", "libx264", "-crf", "23",
                         "-pix_fmt", "yuv420p", str(folder / "motion.mp4")], check=True)
# The still clip ten times over, for timing: a conversion long enough
# (900 frames) that starting the program does not count.
    subprocess.run(FF + ["-stream_loop", "9", "-i", str(folder / "still.mp4"), "-c:v", "libx264", "-crf", "23",
                         "-pix_fmt", "yuv420p", str(folder / "still-long.mp4")], check=True)
    shutil.rmtree(folder / "pixelart", ignore_errors=True)
    shutil.move(str(draw / "pixelart"), str(folder / "pixelart"))
    shutil.rmtree(draw)
    (folder / "done").write_text("")


SOURCES = ("still.mp4", "dither.gif", "pixelart", "motion.mp4")


def settings_for(folder, source):
    """A folder with the settings of one source; returns the settings path."""
    project = folder / ("run-" + source.replace(".", "-"))
    project.mkdir(exist_ok=True)
    if source == "pixelart":
        link = project / "pixelart"
        if not link.exists():
            link.symlink_to(folder / "pixelart")
        mask, fps = "pixelart/f*.bmp", "SourceFPS=30\r\n"
    else:
        link = project / source
        if not link.exists():
            link.symlink_to(folder / source)
        mask, fps = source, ""
    ini = project / "splash.ini"
    ini.write_text(f"[ConvertSetting]\r\nSourceFileMask={mask}\r\n{fps}")
    return ini


def convert(cli, ini, *args):
    out = subprocess.run([cli, *args, str(ini)], check=True, stdout=subprocess.PIPE, text=True).stdout
    return out, (ini.parent / "splash.ani").stat().st_size


def worst_db(out):
    m = re.search(r"Worst frame: \d+, ([0-9.]+) dB", out)
    return float(m.group(1)) if m else float("inf")


def timed(cmd):
    start = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def load():
    return " ".join(f"{x:.2f}" for x in os.getloadavg())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()
    build = Path(args.build).resolve()
    cli = build / "src" / "cli" / "tavrin-cli"
    rules = build / "bench" / "tavrin-tolerance-rules"
    folder = build / "bench-tolerance"
    make_corpus(folder)
    print("load before:", load())
    print("\nRules (delta streams only):")
    sys.stdout.flush()
    subprocess.run([rules, *[folder / s for s in SOURCES]], check=True)

    print("\ntavrin-cli --tolerance N: splash.ani bytes, share of the exact file, worst frame PSNR (dB)")
    print(f"{'source':<12}" + "".join(f"{'N=' + str(n):>22}" for n in range(0, 9)))
    sizes = {}
    for source in SOURCES:
        ini = settings_for(folder, source)
        row = []
        for n in range(0, 9):
            out, size = convert(cli, ini, "--tolerance", str(n))
            sizes[(source, n)] = size
            share = 100.0 * size / sizes[(source, 0)]
            row.append(f"{size:>9} {share:5.1f}% {worst_db(out):5.1f}" if n else f"{size:>9}  100%   inf")
        print(f"{source:<12}" + "".join(f"{c:>22}" for c in row))

    print("\nTargets:")
    still = settings_for(folder, "still.mp4")
    out, size1 = convert(cli, still, "--tolerance", "1")
    share = size1 / sizes[("still.mp4", 0)]
    db = worst_db(out)
    print(f"  still.mp4 at N=1: {100 * share:.1f} % of the exact size (target <= 30 %), worst frame {db:.1f} dB"
          f" (target >= 40 dB): {'ok' if share <= 0.30 and db >= 40 else 'MISSED'}")
    for source in ("still-long.mp4",):
        ini = settings_for(folder, source)
        exact, tol, fit = [], [], []
        _, budget = convert(cli, ini, "--tolerance", "2")
        budget = str(budget)
        for _ in range(args.rounds):
            exact.append(timed([cli, "-q", str(ini)]))
            tol.append(timed([cli, "-q", "--tolerance", "1", str(ini)]))
            fit.append(timed([cli, "-q", "--max-size", budget, "--fit", str(ini)]))
        ratios = [t / e for t, e in zip(tol, exact)]
        fits = [f / e for f, e in zip(fit, exact)]
        print(f"  {source}: exact {statistics.median(exact):.3f} s, --tolerance 1 {statistics.median(tol):.3f} s, "
              f"--fit to {budget} bytes {statistics.median(fit):.3f} s")
        print(f"    tolerance / exact {statistics.median(ratios):.3f} (target <= 1.05): "
              f"{'ok' if statistics.median(ratios) <= 1.05 else 'MISSED'}")
        print(f"    fit / exact {statistics.median(fits):.3f} (target <= 3): "
              f"{'ok' if statistics.median(fits) <= 3 else 'MISSED'}")
    print("load after:", load())


if __name__ == "__main__":
    main()
