#!/usr/bin/env python3
"""End-to-end benchmark of a conversion, against the I/O floor, in one run.

Draws N frames (default 1000) with the demo generator (256 x 192, 24 bits,
about half of the pixels changing from frame to frame), then times, in
interleaved rounds (each in its own order, seeded) on a warm page cache:

  floor        read every frame to /dev/null (tail -c +1), copy splash.ani and
               fsync the copy; "cat floor" the same with cat
  limit        tavrin-io-limit: every frame read whole into page-aligned
               memory, then as many bytes as splash.ani has written to a new
               file, synced and renamed into place: the least the reads and
               writes of a conversion cost, whatever it computes
  cli          tavrin-cli -q (the default: one worker per processor)
  cli -j N     tavrin-cli -q -j N, for N = 1, 2, 4, 8 and the processor count:
               the default must never be slower than the best of them
  cli, 2 cores and floor, 2 cores
               the same under taskset to 2 processors
  window       the Qt window from its start to its completion box (with --window,
               or whenever a display is there; without one, --window runs the
               benchmark under xvfb-run -a). The window answers its boxes by
               itself when TAVRIN_ANSWER_BOXES=1, which this script sets.
  qt floor     tavrin-qt-floor: a bare Qt program that puts a window of the
               same size on screen and shows a message box over it, what the
               toolkit costs whatever our code does

  version      tavrin-cli --version, 10 times a round, beside the same
               program built without video (TAVRIN_VIDEO off, in
               --no-video-build, default build-novideo; configured and built
               there when missing): what starting the program costs, FFmpeg
               included, against what it costs without

It prints the load (/proc/loadavg) before and after, the median time of each,
the table of jobs against the floor, and the median of the per-round ratios
with their targets: cli / floor (<= 0.75, also on 2 cores), cli -j 1 / floor
(<= 0.9), cli / limit (<= 1.3), cli / the best -j (<= 1.0), version / version
without video and window / (qt floor + cli),
then the shared libraries tavrin-cli --version maps (as ldd lists them) and
its peak RSS, for both programs. With the window it also times both
programs on one frame, to show what the window's start-up (loading Qt,
connecting to the display, putting the window on screen) costs whatever the
frame count. Then it
prints the peak RSS of tavrin-cli at 100, 5000 and 16000 frames (the frames
repeated as hard links, so only 1000 are drawn), as /usr/bin/time reports it:
memory must not grow with the frame count.

  python3 bench/end_to_end.py [--build build] [--no-video-build build-novideo] [--frames 1000] [--rounds 7]
                              [--window]

With --watch it times instead a pass of `tavrin-cli --watch` after one later
frame changed, on --frames frames (default there 4000: hard links to 100
drawn frames, kept under build/bench-watch), against writing the output file
alone (its bytes written to a new file in the same folder, flushed to disk
and renamed), in the same rounds, and prints the median of the per-round
ratios (target <= 0.8). The pass's time is the one the tool prints: from
reading the settings to both files in place.

  python3 bench/end_to_end.py --watch [--build build] [--frames 4000] [--rounds 7]

With --video it times a clip instead: a 60 s 1920 x 1080 H.264 clip at 30
frames/s (ffmpeg's testsrc2, made once and kept under the build folder),
converted by tavrin-cli -q with Resize=1 and no SourceFPS, against ffmpeg's own
decode and scale of the same clip (ffmpeg -threads N -i CLIP -vf scale=256:-1
-f null -, N the processor count, which is also what the converter's decoder
and workers use), in interleaved rounds; it prints the medians and the median
ratio (target <= 1.0), then the peak RSS of the conversion of a 10 s and of the
60 s clip, which must be within 10 % of each other.

  python3 bench/end_to_end.py --video [--build build] [--rounds 3]

With --all it runs the frames benchmark (with --version), then the watch's
(4000 frames) and the clip's, in one run: every ratio with a target, as the
README reports them.
"""
import argparse
import os
import random
import re
import signal
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

RSS_FRAMES = (100, 5000, 16000)
TWO_CORES = "0,1"


def job_counts():
    """The -j values the frames benchmark times: 1, 2, 4, 8 and every processor."""
    return sorted({1, 2, 4, 8, os.cpu_count() or 1})
SETTINGS = "[ConvertSetting]\r\nSourceFileMask=frame*.bmp\r\nSourceFPS=30\r\nWaitForTerminate=1\r\nAlreadyAllDraw=0\r\n"


def peak_rss_kib(cmd):
    """The peak RSS of cmd in KiB, as /usr/bin/time reports it: measured in a
    child of Python, it would count the forked Python before the exec."""
    out = subprocess.run(["/usr/bin/time", "-f", "%M", *cmd], check=True, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True).stderr
    return int(out.strip().splitlines()[-1])


def timed(cmd, env=None):
    """Runs cmd; returns its wall time and its processor time (user + system,
    all threads) in seconds. Fails on a non-zero exit."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise SystemExit(f"failed ({proc.returncode}): {' '.join(map(str, cmd))}")
    return seconds, usage.ru_utime + usage.ru_stime


VERSION_RUNS = 10


def version_runs(cli):
    """A shell command that starts cli --version VERSION_RUNS times."""
    return ["sh", "-c", f'for i in $(seq {VERSION_RUNS}); do "$0" --version; done', cli]


def shared_libraries(program):
    """The shared libraries the loader maps for program, as ldd lists them
    (the kernel's vDSO left out)."""
    listed = subprocess.run(["ldd", program], check=True, stdout=subprocess.PIPE, text=True).stdout
    return [line.split()[0] for line in listed.splitlines() if line.strip() and "vdso" not in line]


def no_video_cli(build, folder):
    """tavrin-cli built without video in folder, configured and built there
    when missing, with the options of the build beside it."""
    cli = folder / "src" / "cli" / "tavrin-cli"
    if not cli.exists():
        cache = (build / "CMakeCache.txt").read_text()
        build_type = re.search(r"^CMAKE_BUILD_TYPE:STRING=(.*)$", cache, re.M)
        subprocess.run(["cmake", "--preset", "no-video", "-B", folder.resolve(),
                        f"-DCMAKE_BUILD_TYPE={build_type.group(1) if build_type else 'Release'}"],
                       cwd=Path(__file__).resolve().parent.parent, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "-j2", "--target", "tavrin-cli"], check=True,
                   stdout=subprocess.DEVNULL)
    return cli


def draw_frames(build, folder, frames):
    marker = folder / f".drawn-{frames}"
    if marker.exists():
        return
    shutil.rmtree(folder, ignore_errors=True)
    subprocess.run([build / "examples" / "tavrin-demo-frames", folder, str(frames)], check=True,
                   stdout=subprocess.DEVNULL)
    (folder / "splash.ini").write_bytes(SETTINGS.encode())
    marker.touch()


def linked_frames(source, folder, frames):
    """frames names in folder, hard links to the drawn frames in turn."""
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    drawn = sorted(source.glob("frame*.bmp"))
    digits = max(3, len(str(frames - 1)))
    for i in range(frames):
        os.link(drawn[i % len(drawn)], folder / f"frame{i:0{digits}d}.bmp")
    (folder / "splash.ini").write_bytes(SETTINGS.encode())


VIDEO_SETTINGS = "[ConvertSetting]\r\nSourceFileMask=clip.mp4\r\nResize=1\r\n"
VIDEO_SECONDS = (10, 60)


def video_clip(folder, seconds):
    """A folder holding clip.mp4, seconds of 1920 x 1080 H.264 at 30 frames/s,
    and settings that convert it with Resize=1; made once."""
    clip = folder / "clip.mp4"
    if not clip.exists():
        folder.mkdir(parents=True, exist_ok=True)
        partial = folder / "partial.mp4"
        subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=1920x1080:rate=30", "-t", str(seconds), "-c:v", "libx264", "-preset", "veryfast",
                        "-pix_fmt", "yuv420p", partial], check=True)
        partial.rename(clip)
    (folder / "splash.ini").write_bytes(VIDEO_SETTINGS.encode())
    return folder


def video_benchmark(build, rounds_wanted):
    cli = build / "src" / "cli" / "tavrin-cli"
    work = build / "bench-e2e" / "video"
    folders = {seconds: video_clip(work / f"{seconds}s", seconds) for seconds in VIDEO_SECONDS}
    longest = folders[VIDEO_SECONDS[-1]]
    threads = str(os.cpu_count())
    commands = {
        "cli": [cli, "-q", longest / "splash.ini"],
        "ffmpeg": ["ffmpeg", "-v", "error", "-nostdin", "-threads", threads, "-i", longest / "clip.mp4", "-vf",
                   "scale=256:-1", "-f", "null", "-"],
    }
    print(f"load before {load_average()}")
    for cmd in commands.values():  # warm the page cache
        timed(cmd)
    rounds = {name: [] for name in commands}
    cpu = {name: [] for name in commands}
    for r in range(rounds_wanted):
        names = list(commands) if r % 2 == 0 else list(reversed(commands))
        for name in names:
            wall, used = timed(commands[name])
            rounds[name].append(wall)
            cpu[name].append(used)
    print(f"{VIDEO_SECONDS[-1]} s of 1920 x 1080 H.264 at 30 frames/s, Resize=1, {threads} processors, "
          f"medians of {rounds_wanted} interleaved rounds")
    print(f"  {'':9} {'wall':>8}    {'processor':>9}")
    for name, times in rounds.items():
        print(f"  {name:9} {statistics.median(times) * 1000:8.1f} ms {statistics.median(cpu[name]) * 1000:8.1f} ms")
    print(f"  cli / ffmpeg decode and scale   {ratios(rounds, 'cli', 'ffmpeg'):.2f}x   (target <= 1.0)")
    print(f"  load {load_average()}")
    peaks = {seconds: peak_rss_kib([cli, "-q", folder / "splash.ini"]) for seconds, folder in folders.items()}
    shown = ", ".join(f"{peaks[seconds] / 1024:.1f} MiB for {seconds} s" for seconds in VIDEO_SECONDS)
    growth = peaks[VIDEO_SECONDS[-1]] / peaks[VIDEO_SECONDS[0]] - 1
    print(f"  peak RSS of tavrin-cli: {shown} ({growth * 100:+.1f} %; target within 10 %)")


def load_average():
    """The machine's load as /proc/loadavg gives it (1, 5 and 15 minutes)."""
    return " ".join(f"{x:.2f}" for x in os.getloadavg())


def ratios(rounds, numerator, denominator):
    return statistics.median(n / d for n, d in zip(rounds[numerator], rounds[denominator]))


PASS_LINE = re.compile(r"pass (\d+): (\d+) frames \((\d+) encoded\), (\d+) bytes, ([0-9.]+) s")


def write_alone(data, path):
    """Seconds to write data as a new file, flush it to disk and rename it
    into place, as a conversion puts splash.ani in place."""
    start = time.perf_counter()
    part = path.with_name(path.name + ".part")
    with open(part, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    os.replace(part, path)
    folder = os.open(path.parent, os.O_RDONLY)
    os.fsync(folder)
    os.close(folder)
    return time.perf_counter() - start


def next_pass(proc):
    line = proc.stdout.readline()
    match = PASS_LINE.match(line)
    if not match:
        proc.kill()
        raise SystemExit(f"unexpected line from tavrin-cli --watch: {line!r}")
    return match


def watch_benchmark(build, cli, frames, rounds):
    work = build / "bench-watch"
    drawn = work / "drawn"
    draw_frames(build, drawn, 100)
    folder = work / f"frames-{frames}"
    if not (folder / ".linked").exists():
        linked_frames(drawn, folder, frames)
        (folder / ".linked").touch()
    names = sorted(folder.glob("frame*.bmp"))
    changed = names[len(names) // 2]
    variants = sorted(drawn.glob("frame*.bmp"))[1:3]
    print(f"load before {load_average()}")
    proc = subprocess.Popen([cli, "--watch", folder / "splash.ini"], stdout=subprocess.PIPE, text=True)
    try:
        first = next_pass(proc)
        passes, floors = [], []
        for r in range(rounds):
            part = folder / "changing.part"
            shutil.copyfile(variants[r % 2], part)
            os.replace(part, changed)  # one later frame saved
            match = next_pass(proc)
            if match.group(3) != "1":
                raise SystemExit(f"the pass encoded {match.group(3)} frames, not 1")
            passes.append(float(match.group(5)))
            floors.append(write_alone((folder / "splash.ani").read_bytes(), folder / "floor.ani"))
    finally:
        proc.send_signal(signal.SIGINT)
        proc.wait()
    (folder / "floor.ani").unlink(missing_ok=True)
    size_out = int(first.group(4))
    print(f"{frames} frames, {size_out / 1e6:.0f} MB out, {os.cpu_count()} processors, medians of {rounds} rounds")
    print(f"  first pass (every frame encoded)   {float(first.group(5)) * 1000:8.1f} ms")
    print(f"  pass after one later frame changed {statistics.median(passes) * 1000:8.1f} ms")
    print(f"  writing the output file alone      {statistics.median(floors) * 1000:8.1f} ms")
    ratio = statistics.median(p / f for p, f in zip(passes, floors))
    print(f"  pass / writing alone {ratio:.2f}x   (target <= 0.8)")
    print(f"  load {load_average()}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", type=Path)
    parser.add_argument("--no-video-build", default="build-novideo", type=Path,
                        help="where tavrin-cli without video is (built there when missing)")
    parser.add_argument("--frames", default=None, type=int, help="default: 1000, with --watch 4000")
    parser.add_argument("--watch", action="store_true", help="time a watch pass after one frame changed instead")
    parser.add_argument("--rounds", default=7, type=int)
    parser.add_argument("--window", action="store_true", help="time the window too (under xvfb-run without a display)")
    parser.add_argument("--no-rss", action="store_true", help="skip the peak RSS at 100, 5000 and 16000 frames")
    parser.add_argument("--video", action="store_true", help="time a 60 s 1080p H.264 clip against ffmpeg instead")
    parser.add_argument("--all", action="store_true", help="the frames benchmark, then the watch's and the clip's")
    args = parser.parse_args()
    video_rounds = args.rounds if "--rounds" in sys.argv else 3
    if args.video:
        video_benchmark(args.build.resolve(), video_rounds)
        return
    if args.watch:
        build = args.build.resolve()
        watch_benchmark(build, build / "src" / "cli" / "tavrin-cli", args.frames or 4000, args.rounds)
        return
    args.frames = args.frames or 1000

    display = bool(os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY"))
    if args.window and not display:
        os.execvp("xvfb-run", ["xvfb-run", "-a", sys.executable, *sys.argv])
    build = args.build.resolve()
    cli = build / "src" / "cli" / "tavrin-cli"
    window = build / "src" / "gui" / "tavrin"
    qt_floor = build / "bench" / "tavrin-qt-floor"
    limit = build / "bench" / "tavrin-io-limit"
    work = build / "bench-e2e"
    frames_dir = work / "frames"
    draw_frames(build, frames_dir, args.frames)
    settings = frames_dir / "splash.ini"
    plain_cli = no_video_cli(build, args.no_video_build.resolve())

    # The floor reads every frame with tail: coreutils' cat hands a copy to
    # /dev/null to the kernel (copy_file_range), which some kernels serve
    # slowly, page by page; it is timed too, as "cat floor", for reference.
    copy = 'cp "$0"/splash.ani "$0"/floor.ani && sync "$0"/floor.ani'
    floor_cmd = ["sh", "-c", 'tail -q -c +1 "$0"/frame*.bmp >/dev/null && ' + copy, frames_dir]
    cat_floor_cmd = ["sh", "-c", 'cat "$0"/frame*.bmp >/dev/null && ' + copy, frames_dir]
    frames = sorted(frames_dir.glob("frame*.bmp"))
    timed([cli, "-q", settings])  # splash.ani, whose size the limit writes
    limit_cmd = [limit, frames_dir / "limit.ani", str((frames_dir / "splash.ani").stat().st_size), *frames]
    two_cores = ["taskset", "-c", TWO_CORES]
    commands = {
        "floor": (floor_cmd, None),
        "cat floor": (cat_floor_cmd, None),
        "limit": (limit_cmd, None),
        "cli": ([cli, "-q", settings], None),
        **{f"cli -j {jobs}": ([cli, "-q", "-j", str(jobs), settings], None) for jobs in job_counts()},
        "cli, 2 cores": ([*two_cores, cli, "-q", settings], None),
        "floor, 2 cores": ([*two_cores, *floor_cmd], None),
        "version": (version_runs(cli), None),
        "version, no video": (version_runs(plain_cli), None),
    }
    if display and window.exists() and qt_floor.exists():
        answered = dict(os.environ, TAVRIN_ANSWER_BOXES="1")
        one_frame = work / "one-frame"
        linked_frames(frames_dir, one_frame, 1)
        commands["window"] = ([window, settings], answered)
        commands["qt floor"] = ([qt_floor], None)
        commands["window 1"] = ([window, one_frame / "splash.ini"], answered)
        commands["cli 1"] = ([cli, "-q", one_frame / "splash.ini"], None)

    print(f"load before {load_average()}")
    for cmd, env in [commands["cli"], commands["floor"], commands["limit"]]:  # warm the page cache
        timed(cmd, env)
    rounds = {name: [] for name in commands}
    cpu = {name: [] for name in commands}
    for r in range(args.rounds):
        # Each round in its own order (seeded, so every run the same): a run
        # leaves the system work behind (freeing the file it replaced, writing
        # back what it wrote) that slows whatever comes next, and a fixed
        # order put the same command after the same one every time (the
        # default and -j 15, the same run, differed by 20 %).
        names = list(commands)
        random.Random(r).shuffle(names)
        for name in names:
            cmd, env = commands[name]
            wall, used = timed(cmd, env)
            rounds[name].append(wall)
            cpu[name].append(used)

    size_in = sum(p.stat().st_size for p in frames_dir.glob("frame*.bmp"))
    size_out = (frames_dir / "splash.ani").stat().st_size
    print(f"{args.frames} frames, {size_in / 1e6:.0f} MB in, {size_out / 1e6:.0f} MB out, {os.cpu_count()} processors, "
          f"medians of {args.rounds} interleaved rounds")
    print(f"  {'':17} {'wall':>8}    {'processor':>9}")
    for name, times in rounds.items():
        print(f"  {name:17} {statistics.median(times) * 1000:8.1f} ms {statistics.median(cpu[name]) * 1000:8.1f} ms")
    print(f"  load after {load_average()}")
    print(f"  {'jobs':17} {'wall':>8}    {'/ floor':>7}")
    for jobs in job_counts():
        name = f"cli -j {jobs}"
        print(f"  {'-j ' + str(jobs):17} {statistics.median(rounds[name]) * 1000:8.1f} ms {ratios(rounds, name, 'floor'):6.2f}x")
    best = min((f"cli -j {jobs}" for jobs in job_counts()), key=lambda name: statistics.median(rounds[name]))
    print(f"  cli / floor        {ratios(rounds, 'cli', 'floor'):.2f}x   (target <= 0.75)")
    print(f"  cli / floor, 2 cores   {ratios(rounds, 'cli, 2 cores', 'floor, 2 cores'):.2f}x   (target <= 0.75; "
          f"taskset -c {TWO_CORES})")
    print(f"  cli -j 1 / floor   {ratios(rounds, 'cli -j 1', 'floor'):.2f}x   (target <= 0.9)")
    print(f"  cli / limit        {ratios(rounds, 'cli', 'limit'):.2f}x   (target <= 1.3)")
    print(f"  cli / best jobs    {ratios(rounds, 'cli', best):.2f}x   (target <= 1.0; the best: {best})")
    print(f"  cli / cat floor    {ratios(rounds, 'cli', 'cat floor'):.2f}x")
    print(f"  version / version without video   {ratios(rounds, 'version', 'version, no video'):.2f}x   "
          f"(target <= 1.5; {VERSION_RUNS} starts a round)")
    for name, program in (("tavrin-cli --version", cli), ("without video", plain_cli)):
        libraries = shared_libraries(program)
        rss = peak_rss_kib([program, "--version"])
        print(f"  {name:21} maps {len(libraries)} shared libraries, peak RSS {rss / 1024:.1f} MiB")
    if "window" in rounds:
        toolkit_and_cli = statistics.median(
            w / (q + c) for w, q, c in zip(rounds["window"], rounds["qt floor"], rounds["cli"]))
        print(f"  window / (qt floor + cli) {toolkit_and_cli:.2f}x   (target <= 1.15)")
        print(f"  window / cli       {ratios(rounds, 'window', 'cli'):.2f}x")
        start_up = statistics.median(w - c for w, c in zip(rounds["window 1"], rounds["cli 1"]))
        print(f"  window start-up    {start_up * 1000:.1f} ms more than the CLI's on one frame "
              f"(window 1 - cli 1, median)")
    else:
        print("  window: not timed (no display; --window runs under xvfb-run)")

    if not args.no_rss:
        peaks = {}
        for count in RSS_FRAMES:
            folder = work / f"rss-{count}"
            linked_frames(frames_dir, folder, count)
            timed([cli, "-q", folder / "splash.ini"])
            peaks[count] = peak_rss_kib([cli, "-q", folder / "splash.ini"])
            shutil.rmtree(folder)
        shown = ", ".join(f"{peaks[count] / 1024:.2f} MiB at {count}" for count in RSS_FRAMES)
        growth = (peaks[RSS_FRAMES[-1]] - peaks[RSS_FRAMES[0]]) / 1024
        print(f"  peak RSS of tavrin-cli: {shown} frames (+{growth:.2f} MiB from {RSS_FRAMES[0]} to {RSS_FRAMES[-1]}; "
              f"target <= 16 MiB, and within 1 MiB of the {RSS_FRAMES[0]}-frame peak)")
    if args.all:
        watch_benchmark(build, cli, 4000, args.rounds)
        video_benchmark(build, video_rounds)


if __name__ == "__main__":
    main()
