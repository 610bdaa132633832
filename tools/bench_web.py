#!/usr/bin/python3
"""The CPU the game takes during a match, in the browser (headless Chromium, all its processes)
and on the desktop (the game in a virtual display), measured over the same seconds side by
side in one run: first the match standing, then player 1 steering left and right (D and A
held in turn, half a second each) in both.

usage: tools/bench_web.py [DESKTOP_GAME [SECONDS]]   (defaults: build/blixo-blaxo, 10)
Build both first: cmake --build build, and bash tools/web.sh --build.
"""
import os
import pathlib
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "web"))
sys.path.insert(0, str(ROOT / "tools"))
import page_test  # noqa: E402  (the DevTools client of the page's test)
from process_cpu import cpu_seconds, tree  # noqa: E402

GAME = sys.argv[1] if len(sys.argv) > 1 else str(ROOT / "build" / "blixo-blaxo")
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 10


def desktop_match():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "800x600x24", "-nolisten", "tcp"],
                            pass_fds=[write], stderr=subprocess.DEVNULL)
    os.close(write)
    display = ":" + os.read(read, 16).decode().strip()
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
    game = subprocess.Popen([GAME, "--window"], env=env, stderr=subprocess.DEVNULL)
    time.sleep(2)
    for x, y in ((60, 110), (719, 567)):  # level 1, NEXT
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=env, check=True)
    return xvfb, game, env


def measure(pages, game, seconds, step=None):
    """Per cent of a core for the browser's processes and the desktop game over `seconds`;
    step(i) runs every half second meanwhile."""
    before = (cpu_seconds(pages), cpu_seconds([game.pid]), time.monotonic())
    for i in range(int(seconds * 2)):
        if step:
            step(i)
        time.sleep(0.5)
    after = (cpu_seconds(pages), cpu_seconds([game.pid]), time.monotonic())
    wall = after[2] - before[2]
    return 100 * (after[0] - before[0]) / wall, 100 * (after[1] - before[1]) / wall


def main():
    xvfb, game, env = desktop_match()
    rooms, site = page_test.serve(str(ROOT / "build-web"))
    browser = page_test.Browser()
    try:
        browser.call("Page.navigate", url=site + "/index.html")
        browser.wait_for_pixel(274, 100, "ffff00", 10, "the start menu")
        browser.click(60, 110)
        browser.click(719, 567)
        browser.wait_for_pixel(128, 316, "000000", 12, "the match screen")
        time.sleep(1)
        pages = tree(browser.process.pid)
        standing = measure(pages, game, SECONDS)

        def steer(i):
            press, free = ("d", "a") if i % 2 == 0 else ("a", "d")
            browser.key(free, False)
            browser.key(press, True)
            subprocess.run(["xdotool", "keyup", free, "keydown", press], env=env, check=True)

        playing = measure(pages, game, SECONDS, steer)
        print(f"a match, {SECONDS:.0f} s each, in one run (per cent of one core): standing / steering")
        print(f"  browser (headless Chromium, {len(pages)} processes): {standing[0]:.1f} / {playing[0]:.1f}")
        print(f"  desktop game (--window, virtual display):  {standing[1]:.1f} / {playing[1]:.1f}")
    finally:
        browser.close()
        rooms.stop()
        game.terminate()
        game.wait()
        xvfb.terminate()


if __name__ == "__main__":
    main()
