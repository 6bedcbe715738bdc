#!/usr/bin/env python3
"""Opens the report of each animation in headless Chromium and checks that it
renders with no console message and no error (the page marks its body
data-report-status="ok" once loaded with every image decoded), and that the
chart's bars are the frames, ticks and bytes `info --cost --json` gives.

  report-in-chromium.py TAVRIN_CLI WORK_DIR (FILE.ani | --demo FRAMES_TOOL SETTINGS)...

--demo draws the demo's frames with its generator and converts them first.
Exits 77 (skipped) when Chromium is not installed.
"""
import html.parser
import json
import os
import shutil
import subprocess
import sys

# A failure guard only: a page renders in seconds. Chromium's virtual time
# budget ends the page's own clock once it is idle, so nothing here waits on
# the wall clock.
CHROMIUM_TIMEOUT_S = 120


class ReportPage(html.parser.HTMLParser):
    """What the dumped page shows: its status and its bars."""

    def __init__(self):
        super().__init__()
        self.status = None
        self.errors = None
        self.bars = []
        self.thumbnails = 0

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "body":
            self.status = a.get("data-report-status")
            self.errors = a.get("data-report-errors")
        elif tag == "rect" and "bar" in a.get("class", "").split():
            self.bars.append((int(a["data-frame"]), int(a["data-tick"]), int(a["data-bytes"])))
        elif tag == "figure" and "data-frame" in a:
            self.thumbnails += 1


def find_chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def run(args, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        sys.exit(f"{' '.join(args)} exited {result.returncode}:\n{result.stderr}")
    return result


def render(chromium, page, profile):
    result = run(
        [chromium, "--headless", "--disable-gpu", "--no-sandbox", "--no-first-run", f"--user-data-dir={profile}",
         "--enable-logging=stderr", "--v=0", "--virtual-time-budget=10000", "--dump-dom",
         "file://" + os.path.abspath(page)],
        timeout=CHROMIUM_TIMEOUT_S)
    console = [line for line in result.stderr.splitlines() if ":CONSOLE" in line]
    return result.stdout, console


def check(cli, chromium, ani, work):
    name = os.path.splitext(os.path.basename(ani))[0]
    page = os.path.join(work, name + ".html")
    run([cli, "report", ani, page])
    cost = json.loads(run([cli, "info", "--cost", "--json", ani]).stdout)
    dom, console = render(chromium, page, os.path.join(work, "profile"))

    problems = [f"console: {line}" for line in console]
    report = ReportPage()
    report.feed(dom)
    if report.status != "ok":
        problems.append(f"the page's status is {report.status!r} ({report.errors})")
    expected = [(f["index"], f["startTick"], f["bytes"]) for f in cost["frames"]]
    if report.bars != expected:
        problems.append(f"bars {report.bars[:5]}... differ from info --cost --json {expected[:5]}...")
    if sum(b[2] for b in report.bars) + cost["headerBytes"] != os.path.getsize(ani):
        problems.append("the bars and the header do not add up to the file's size")
    if report.thumbnails != min(len(expected), 60):
        problems.append(f"{report.thumbnails} thumbnails for {len(expected)} frames")
    if problems:
        sys.exit(f"{ani}:\n  " + "\n  ".join(problems))
    print(f"{ani}: {len(report.bars)} bars match info --cost, {report.thumbnails} thumbnails, "
          f"{os.path.getsize(page)} bytes of page, no console message")


def demo_animation(cli, frames_tool, settings, work):
    folder = os.path.join(work, "demo")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    run([frames_tool, folder])
    shutil.copy(settings, os.path.join(folder, "splash.ini"))
    run([cli, "-q", os.path.join(folder, "splash.ini")])
    return os.path.join(folder, "splash.ani")


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    cli, work, rest = argv[1], argv[2], argv[3:]
    chromium = find_chromium()
    if chromium is None:
        print("Chromium is not installed (Debian's package chromium): the report is not rendered", file=sys.stderr)
        return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    animations = []
    while rest:
        if rest[0] == "--demo":
            animations.append(demo_animation(cli, rest[1], rest[2], work))
            rest = rest[3:]
        else:
            animations.append(rest[0])
            rest = rest[1:]
    for ani in animations:
        check(cli, chromium, ani, work)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
