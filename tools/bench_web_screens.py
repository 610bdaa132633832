#!/usr/bin/python3
"""The CPU two builds of the page take in a match on a large screen, measured over the same
seconds side by side in one run: each in a headless Chromium of its own at 1920 x 1080 (at a
device scale of 1, then of 2), first the match standing, then player 1 steering left and
right (D and A held in turn, half a second each). Per cent of one core, for all of each
Chromium's processes and for its page's own (the renderer).

usage: tools/bench_web_screens.py BEFORE_SITE AFTER_SITE [SECONDS]   (default 10 s each)
Build both sites first (bash tools/web.sh --build; an older one from another checkout), and
build/blixo-rooms, which serves them.
"""
import os
import pathlib
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "web"))
sys.path.insert(0, str(ROOT / "tools"))
import page_test  # noqa: E402  (the DevTools client of the page's test)
from process_cpu import cpu_seconds, tree  # noqa: E402

SITES = sys.argv[1:3]
SECONDS = float(sys.argv[3]) if len(sys.argv) > 3 else 10


def renderers(pids):
    def command(pid):
        try:
            return open(f"/proc/{pid}/cmdline").read()
        except FileNotFoundError:
            return ""
    return [pid for pid in pids if "--type=renderer" in command(pid)]


def into_match(browser, site):
    page_test.open_page(browser, site + "/index.html")
    browser.wait_for_pixel(274, 100, "ffff00", 10, "the start menu")
    browser.click(60, 110)
    browser.click(719, 567)
    browser.wait_for_pixel(128, 316, "000000", 15, "the match screen")


def measure(browsers, seconds, steer):
    """Per cent of a core for each browser's processes and its renderer over `seconds`."""
    groups = [(tree(b.process.pid), renderers(tree(b.process.pid))) for b in browsers]
    before = [(cpu_seconds(all_), cpu_seconds(page)) for all_, page in groups], time.monotonic()
    for i in range(int(seconds * 2)):
        for b in browsers:
            if steer:
                press, free = ("d", "a") if i % 2 == 0 else ("a", "d")
                b.key(free, False)
                b.key(press, True)
        for b in browsers:
            b.pump(0.5 / len(browsers))
    for b in browsers:
        b.key("d", False)
        b.key("a", False)
    after = [(cpu_seconds(all_), cpu_seconds(page)) for all_, page in groups], time.monotonic()
    wall = after[1] - before[1]
    return [(100 * (a[0] - b[0]) / wall, 100 * (a[1] - b[1]) / wall) for a, b in zip(after[0], before[0])]


def main():
    if len(SITES) != 2:
        sys.exit(__doc__)
    served = [page_test.serve(site) for site in SITES]
    browsers = []
    try:
        browsers = [page_test.Browser() for _ in SITES]
        print(f"a match on a 1920 x 1080 screen, {SECONDS:.0f} s each, in one run (per cent of one core):"
              " standing / steering, all of Chromium's processes (the page's own)")
        for scale in (1, 2):
            for browser, (_, site) in zip(browsers, served):
                browser.call("Emulation.setDeviceMetricsOverride", width=1920, height=1080, deviceScaleFactor=scale,
                             mobile=False)
                into_match(browser, site)
            for b in browsers:
                b.pump(1)
            standing = measure(browsers, SECONDS, False)
            steering = measure(browsers, SECONDS, True)
            for name, browser, s, p in zip(SITES, browsers, standing, steering):
                canvas = browser.evaluate("[Blixo.canvas.width, Blixo.canvas.height]")
                print(f"  scale {scale}, {name} (canvas {canvas[0]} x {canvas[1]}):"
                      f" {s[0]:.1f} ({s[1]:.1f}) / {p[0]:.1f} ({p[1]:.1f})", flush=True)
    finally:
        for b in browsers:
            b.close()
        for rooms, _ in served:
            rooms.stop()


if __name__ == "__main__":
    main()
