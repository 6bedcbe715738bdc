#!/usr/bin/env python3
"""How many frames the players show on their tick.

Makes a splash.ani of 240 frames at 24 frames/s (VSync floor(i * 60 / 24):
the 2, 3, 2, 3 tick cadence), plays it for 10 s in the Qt player on a virtual
display (Xvfb) and, when a Windows build is given, in the Win32 player under
Wine on one, each with TAVRIN_PLAYER_TRACE set, and prints for each

    N of M frames on their tick (late by more than 1/60 s: K)

M counts the frames due within the 10 s (looping), N those handed to the
window before their first tick was over, K those handed over later; a frame
never shown is in neither. The figures depend on the machine and its load:
compare players within one run.

Usage: python3 bench/player_ticks.py [--linux-build build] [--windows-build build-windows] [--seconds 10]
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

FRAMES = 240
FPS = 24
TICK_NS = 1e9 / 60


def write_bmp(path, frame):
    """A 256 x 192 24-bit bitmap whose pattern moves with the frame."""
    width, height = 256, 192
    rows = []
    for y in range(height - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(width):
            row += bytes(((x + 3 * frame) & 0xFF, (y * 2 + frame) & 0xFF, ((x ^ y) + 5 * frame) & 0xFF))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    path.write_bytes(header + info + pixels)


def make_animation(folder, cli):
    for i in range(FRAMES):
        write_bmp(folder / f"frame{i:03d}.bmp", i)
    (folder / "splash.ini").write_text(
        f"[ConvertSetting]\r\nSourceFileMask=frame*.bmp\r\nSourceFPS={FPS}\r\nWaitForTerminate=1\r\nAlreadyAllDraw=0\r\n"
    )
    subprocess.run([str(cli), "splash.ini"], cwd=folder, check=True, stdout=subprocess.DEVNULL)
    return folder / "splash.ani"


def due_ticks(seconds):
    """(frame, tick) of every frame due within the playback, looping."""
    starts = [i * 60 // FPS for i in range(FRAMES)]
    end = starts[-1] + 1  # the last frame is held one tick
    limit = round(seconds * 60)
    due = []
    for pass_start in range(0, limit, end):
        due += [(k, pass_start + s) for k, s in enumerate(starts) if pass_start + s < limit]
    return due


def report(name, trace, seconds):
    records = [tuple(int(v) for v in line.split()) for line in trace.read_text().splitlines() if line.strip()]
    expected = due_ticks(seconds)
    if not records:
        print(f"{name}: no frame was traced")
        return
    # Playing began when the first traced frame's due tick, in the first pass, began.
    t0 = records[0][1] - records[0][0] * 60 // FPS * TICK_NS
    late_ns = {(frame, round((due - t0) / TICK_NS)): shown - due for frame, due, shown in records}
    on_tick = sum(1 for key in expected if key in late_ns and late_ns[key] < TICK_NS)
    late = sum(1 for key in expected if key in late_ns and late_ns[key] >= TICK_NS)
    lateness = sorted(late_ns[key] / 1e6 for key in expected if key in late_ns)
    median = lateness[len(lateness) // 2] if lateness else float("nan")
    worst = lateness[-1] if lateness else float("nan")
    print(
        f"{name}: {on_tick} of {len(expected)} frames on their tick (late by more than 1/60 s: {late})"
        f"   handed over after their tick began by: median {median:.2f} ms, worst {worst:.2f} ms"
    )


class VirtualDisplay:
    """An Xvfb of our own, gone on exit."""

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        os.close(write_end)
        with os.fdopen(read_end) as answer:
            self.display = ":" + answer.readline().strip()
        return self

    def __exit__(self, *exc):
        self.server.terminate()
        self.server.wait(timeout=10)


def play_qt(build, ani, seconds, trace):
    with VirtualDisplay() as display:
        env = dict(os.environ, DISPLAY=display.display, QT_QPA_PLATFORM="xcb", TAVRIN_PLAYER_TRACE=str(trace))
        player = subprocess.Popen([str(build / "src/gui/tavrin"), str(ani)], env=env)
        try:
            time.sleep(seconds + 1)
        finally:
            player.terminate()
            player.wait(timeout=10)


def play_wine(build, ani, seconds, trace):
    build = build.resolve()
    exe = "Z:" + str(build / "src/win32/tavrin.exe").replace("/", "\\")
    driver = build / "tests/win32/window_driver.exe"
    env = dict(
        os.environ, WINEPREFIX=str(build / "wine-prefix"), WINEDEBUG="-all", TAVRIN_PLAYER_TRACE=trace.name
    )
    with VirtualDisplay() as display:
        env["DISPLAY"] = display.display
        try:
            steps = ["--step", "title .* - Tavrin FixVersion", "--step", f"sleep {(seconds + 1) * 1000}", "--step", "close"]
            subprocess.run(
                ["wine", str(driver), "--timeout", str(seconds + 60), *steps, "--", exe, ani.name],
                cwd=ani.parent,
                env=env,
                check=True,
                timeout=seconds + 120,
                stdout=subprocess.DEVNULL,
            )
        finally:
            subprocess.run(["wineserver", "-k"], env=env, check=False)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--linux-build", type=Path, default=Path("build"))
    parser.add_argument("--windows-build", type=Path)
    parser.add_argument("--seconds", type=int, default=10)
    args = parser.parse_args()

    work = Path(tempfile.mkdtemp(prefix="player-ticks-"))
    try:
        linux_build = args.linux_build.resolve()
        ani = make_animation(work, linux_build / "src/cli/tavrin-cli")
        print(f"{FRAMES} frames at {FPS} frames/s, played {args.seconds} s; load average {os.getloadavg()[0]:.1f}")
        qt_trace = work / "trace-qt.txt"
        play_qt(linux_build, ani, args.seconds, qt_trace)
        report("Qt player (Xvfb)", qt_trace, args.seconds)
        if args.windows_build:
            wine_trace = work / "trace-win32.txt"
            play_wine(args.windows_build, ani, args.seconds, wine_trace)
            report("Win32 player (Wine, Xvfb)", wine_trace, args.seconds)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
