#!/usr/bin/python3
"""The game's web page in a real browser: the room server (blixo-rooms --site) serves build-web/
and its rooms; the page opens in headless Chromium, driven over the DevTools protocol with keys
and clicks, reading the canvas's pixels. It checks the menu, NEXT leading through the intro to
the match, a held D moving the left mallet, a goal opening the goal pause and Space closing
it, and Escape ending the game with the page's offer to start again; the help in a monospaced
face, scrolled by its keys and within a phone's width; on a 1920 x 1080 screen at a device
scale of 2 the canvas holding the screen's pixels and a control's edge crisp, and at scales
of 2, 1.75 and 3 the parts redrawn matching the whole; three matches in a row (on clocks made
to run fast) leaving the page's DOM, listeners and heap where the first left them; a phone's
touch screen, upright and lying: the thumb pads shown once touched, two thumbs steering both
mallets at once, taps on the controls and on the goal pause, nothing scrolled or zoomed, the bar
in one line. On a line of 1.6 Mbit/s the loading bar shows at once and rises, and the menu is
drawn in its own faces only; a site without its code or pictures is told in one line, and fonts
that never come hold the menu back a few seconds only. Online, against the driver
(blixo-scenario) on x86-64 while the page runs WebAssembly, every second's digests compared: a
page opens a room and the driver joins it by the code the page shows, both steer, the page's
player scores and the driver closes the goal pause; a page joins by its ?room=
link a room the driver opened, and its player leaving by Escape is told to the driver; an
unknown code gets its line. A page, the guest of a driver's room, reloaded in mid-match takes
its seat back with the token its tab kept, catches up and plays on, a watching driver agreeing
with both; a host's page shows its watch link and how many watch. Replays: a whole match recorded
on the desktop, linked by ?replay=, ends with the desktop's last line, and damaged or foreign
files chosen in the bar or dropped on the page get the desktop's lines; an online match's
recording, taken from the bar, replays to agrees on the driver and in the page. It fails on
any error in the page's console or any file fetched from another host.

usage: page_test.py SITE_FOLDER [--build=DIR] [--figures] [--shots=FOLDER] [--evening]
  --build    the native build with blixo-rooms and blixo-scenario (build/ unless given)
  --figures  also prints the download's size and the time to the first screen
  --shots    keeps a screenshot of the page at each screen (menu, match, goal pause)
  --evening  only plays ten matches in a row and prints the page's DOM and memory after each
"""
import base64
import json
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import zlib
from pathlib import Path

import websocket

SITE = sys.argv[1] if len(sys.argv) > 1 else "build-web"
STEP = "start"


def fail(why):
    print(f"web.page: {STEP}: {why}", file=sys.stderr)
    sys.exit(1)


def step(what):
    global STEP
    STEP = what
    print(f"-- {what}", flush=True)


BUILD = next((a.split("=", 1)[1] for a in sys.argv if a.startswith("--build=")), "build")
HERE = os.path.dirname(os.path.abspath(__file__))


class Program:
    """A program of the native build, its standard output read line by line as it comes; `fed`,
    its standard input is the test's to write (feed)."""

    def __init__(self, name, *args, fed=False):
        path = os.path.join(BUILD, name)
        if not os.access(path, os.X_OK):
            fail(f"no {path}: build it first (cmake --build {BUILD})")
        self.command = " ".join((name,) + args)
        self.process = subprocess.Popen([path, *args], stdin=subprocess.PIPE if fed else None, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        self.out = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def line(self, seconds, what):
        """Its next line of standard output, waiting up to `seconds`."""
        try:
            line = self.lines.get(timeout=seconds)
        except queue.Empty:
            line = None
        if line is None:
            fail(f"{what}: {self.command} said nothing within {seconds} s; stderr: {self.stderr_so_far()}")
        self.out.append(line)
        return line

    def feed(self, text, last=False):
        self.process.stdin.write(text)
        self.process.stdin.flush()
        if last:
            self.process.stdin.close()

    def stderr_so_far(self):
        return self.process.stderr.read() if self.process.poll() is not None else "(still running)"

    def finish(self, seconds, what):
        """Its exit status, its whole standard output and its standard error."""
        try:
            self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            self.stop()
            fail(f"{what}: {self.command} did not end within {seconds} s")
        try:
            while (line := self.lines.get(timeout=10)) is not None:
                self.out.append(line)
        except queue.Empty:
            fail(f"{what}: {self.command} ended, but its output did not")
        return self.process.returncode, self.out, self.process.stderr.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def serve(folder):
    """The room server on a free port, serving the page; its address."""
    rooms = Program("blixo-rooms", "--port=0", "--listen=127.0.0.1", f"--site={os.path.abspath(folder)}")
    try:
        said = rooms.line(10, "the room server")
        m = re.fullmatch(r"blixo-rooms: listening on (http://\S+)", said)
        if not m:
            fail(f"the room server said {said!r}")
    except SystemExit:
        rooms.stop()
        raise
    return rooms, m.group(1)


# The canvas's pixels over a rectangle of the game's 800 x 600, one for each of the game's (the
# canvas pixel at its centre), as getImageData gives them: the canvas holds the screen's pixels,
# more or fewer than the game's. Defined in every page the browser opens.
GAME_PIXELS = """window.gamePixels = (x, y, w, h) => {
  const kx = Blixo.canvas.width / 800, ky = Blixo.canvas.height / 600;
  const at = (v, k) => Math.floor((v + 0.5) * k), left = at(x, kx), top = at(y, ky);
  const all = Blixo.ctx.getImageData(left, top, at(x + w - 1, kx) - left + 1, at(y + h - 1, ky) - top + 1);
  const data = new Uint8ClampedArray(w * h * 4);
  for (let j = 0; j < h; ++j)
    for (let i = 0; i < w; ++i) {
      const from = ((at(y + j, ky) - top) * all.width + at(x + i, kx) - left) * 4;
      data.set(all.data.subarray(from, from + 4), (j * w + i) * 4);
    }
  return {width: w, height: h, data};
};"""


class Browser:
    """Headless Chromium and one page of it, over the DevTools protocol."""

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="blixo-chromium-")
        args = ["chromium", "--headless=new", "--remote-debugging-port=0", f"--user-data-dir={self.profile}",
                "--window-size=800,628", "--autoplay-policy=no-user-gesture-required", "--no-first-run",
                "--mute-audio", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # Chromium refuses to run as root with its sandbox
        self.process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        end = time.time() + 30
        while not (os.path.exists(port_file) and open(port_file).read().count("\n") >= 1):
            if self.process.poll() is not None or time.time() > end:
                fail("Chromium did not start (is the chromium package installed?)")
            time.sleep(0.1)
        port = open(port_file).read().split("\n")[0]
        pages = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list"))
        target = next(p for p in pages if p["type"] == "page")
        self.socket = websocket.create_connection(target["webSocketDebuggerUrl"], timeout=30)
        self.next_id = 0
        self.errors = []
        self.downloads = {}  # request id: (url, bytes)
        self.sockets = []  # the page's WebSocket traffic: (moment, what, its text), what being sent,
        #                    received or closed
        self.urls = {}
        for domain in ("Runtime", "Log", "Network", "Page"):
            self.call(f"{domain}.enable")
        # A window of a usual size: the canvas is scaled up to fill it.
        self.call("Emulation.setDeviceMetricsOverride", width=1024, height=768, deviceScaleFactor=1, mobile=False)
        self.call("Page.addScriptToEvaluateOnNewDocument", source=GAME_PIXELS)

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
        shutil.rmtree(self.profile, ignore_errors=True)

    def note(self, message):
        method, params = message.get("method"), message.get("params", {})
        if method == "Runtime.consoleAPICalled" and params["type"] in ("error", "assert"):
            self.errors.append(" ".join(str(a.get("value", a.get("description"))) for a in params["args"]))
        elif method == "Runtime.exceptionThrown":
            d = params["exceptionDetails"]
            self.errors.append(d.get("exception", {}).get("description") or d.get("text"))
        elif method == "Log.entryAdded" and params["entry"]["level"] == "error":
            self.errors.append(params["entry"]["text"] + " " + params["entry"].get("url", ""))
        elif method == "Network.requestWillBeSent":
            self.urls[params["requestId"]] = params["request"]["url"]
        elif method in ("Network.webSocketFrameSent", "Network.webSocketFrameReceived"):
            if params["response"]["opcode"] == 1:
                self.sockets.append((time.time(), "sent" if method.endswith("Sent") else "received",
                                     params["response"]["payloadData"]))
        elif method == "Network.webSocketClosed":
            self.sockets.append((time.time(), "closed", ""))
        elif method == "Page.backForwardCacheNotUsed":
            self.sockets.append((time.time(), "not cached", json.dumps(params.get("notRestoredExplanations"))))
        elif method == "Network.loadingFinished":
            self.downloads[params["requestId"]] = params["encodedDataLength"]

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    fail(f"{method}: {message['error']}")
                return message.get("result", {})
            self.note(message)

    def pump(self, seconds):
        """Takes the page's events for a while."""
        end = time.time() + seconds
        while time.time() < end:
            self.socket.settimeout(max(0.01, end - time.time()))
            try:
                self.note(json.loads(self.socket.recv()))
            except websocket.WebSocketTimeoutException:
                pass
        self.socket.settimeout(30)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            fail(f"evaluating {expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def pixel(self, x, y):
        """The canvas's colour at (x, y) of the game's 800 x 600 pixels, as "rrggbb"."""
        rgba = self.evaluate(f"typeof Blixo === 'undefined' || !Blixo.ctx ? [0, 0, 0] :"
                             f" Array.from(gamePixels({x}, {y}, 1, 1).data)")
        return "%02x%02x%02x" % tuple(rgba[:3])

    def wait_for_pixel(self, x, y, colour, seconds, what):
        end = time.time() + seconds
        while time.time() < end:
            if self.pixel(x, y) == colour:
                return
            self.pump(0.1)
        fail(f"{what}: the canvas at {x},{y} is {self.pixel(x, y)}, not {colour}, after {seconds} s")

    def shot(self, name):
        folder = next((a.split("=", 1)[1] for a in sys.argv if a.startswith("--shots=")), None)
        if folder:
            data = self.call("Page.captureScreenshot", format="png")["data"]
            with open(os.path.join(folder, name + ".png"), "wb") as f:
                f.write(base64.b64decode(data))

    def click(self, x, y):
        """A click at the canvas's pixel (x, y), wherever the page shows the canvas."""
        box = self.evaluate("(() => { const r = Blixo.canvas.getBoundingClientRect();"
                            " return [r.left, r.top, r.width / 800]; })()")
        at = {"x": box[0] + (x + 0.5) * box[2], "y": box[1] + (y + 0.5) * box[2], "button": "left", "clickCount": 1}
        self.call("Input.dispatchMouseEvent", type="mouseMoved", **{k: at[k] for k in ("x", "y")})
        self.call("Input.dispatchMouseEvent", type="mousePressed", **at)
        self.call("Input.dispatchMouseEvent", type="mouseReleased", **at)

    KEYS = {"d": ("d", "KeyD", 68), "a": ("a", "KeyA", 65), " ": (" ", "Space", 32), "Escape": ("Escape", "Escape", 27),
            "ArrowDown": ("ArrowDown", "ArrowDown", 40), "ArrowRight": ("ArrowRight", "ArrowRight", 39),
            "End": ("End", "End", 35), "Home": ("Home", "Home", 36), "PageDown": ("PageDown", "PageDown", 34)}

    def key(self, name, down):
        key, code, number = self.KEYS[name]
        event = {"type": "keyDown" if down else "keyUp", "key": key, "code": code, "windowsVirtualKeyCode": number}
        if down and len(key) == 1:
            event["text"] = key
        self.call("Input.dispatchKeyEvent", **event)


def main():
    if not os.path.exists(os.path.join(SITE, "index.html")):
        fail(f"no page in {SITE}: build it first (bash tools/web.sh --build)")
    rooms, site = serve(SITE)
    browser = None
    try:
        browser = Browser()
        if "--evening" in sys.argv:
            evening(browser, site)
            return
        run(browser, site)
        touch_play(browser, site)
        loading_on_a_slow_line(browser, site)
        flat_over_matches(browser, site)
        online(browser, site)
        notices_fit(browser, site)
        replays(browser, site)
        recorded_online(browser, site)
        recorded_here(browser, site)
        watching(browser, site)
        rejoined_after_reload(browser, site)
        went_and_came_back(browser, site)
        watched_host_page(browser, site)
        check_fetched(browser, site)
    finally:
        if browser:
            browser.close()
        rooms.stop()
    print("web page checks passed")


def strike_until_goal(browser, seconds):
    """Player 1 strikes to the right from his start place and back until the goal pause opens
    (at level 1 that scores within seconds); whether it did within `seconds`."""
    end = time.time() + seconds
    while time.time() < end:
        for key in ("d", "a"):
            browser.key(key, True)
            browser.pump(0.4)
            browser.key(key, False)
            for _ in range(8 if key == "d" else 1):
                if browser.pixel(630, 150) == "000000":
                    return True
                browser.pump(0.2)
    return False


# Darker pixels in player 2's name box (its text; the box is light yellow).
INK_IN_NAME_BOX_2 = ("(() => { const d = gamePixels(552, 406, 190, 30).data; let n = 0;"
                     " for (let i = 0; i < d.length; i += 4) if (d[i] < 153) ++n; return n; })()")


HELP_TEXT = "document.querySelector('#help pre')"


def near(colour, expected, levels):
    """Whether two "rrggbb" colours are within so many levels in each channel."""
    return all(abs(int(colour[i:i + 2], 16) - int(expected[i:i + 2], 16)) <= levels for i in (0, 2, 4))


def press(browser, name, times=1):
    for _ in range(times):
        browser.key(name, True)
        browser.key(name, False)


def help_reads(browser):
    """The help shown: its face monospaced, its keys scrolling it, and on a phone's width its box
    within the screen and its long lines reached sideways."""
    step("the help's text is monospaced")
    face = browser.evaluate(f"(async () => {{ const s = getComputedStyle({HELP_TEXT}); await document.fonts.load(s.font);"
                            " const c = document.createElement('canvas').getContext('2d');"
                            " c.font = s.fontSize + ' \"DejaVu Sans Mono\"';"
                            " const loaded = [...document.fonts].some(f => f.family.replace(/\"/g, '') ==="
                            " 'DejaVu Sans Mono' && f.status === 'loaded');"
                            " return [s.fontFamily, loaded, c.measureText('iiii').width, c.measureText('MMMM').width]; })()")
    if not face[0].replace('"', "").startswith("DejaVu Sans Mono") or not face[1] or face[2] != face[3]:
        fail(f"the help's text is in {face[0]!r} (loaded: {face[1]}; iiii and MMMM {face[2]} and {face[3]} px wide)")

    browser.shot("help")
    step("the arrows, Page Down, Home and End scroll the help")
    where = f"[{HELP_TEXT}.scrollTop, {HELP_TEXT}.scrollHeight - {HELP_TEXT}.clientHeight]"
    top, most = browser.evaluate(where)
    if top != 0 or most < 100:
        fail(f"the help opens scrolled to {top} of {most} px: not a text to scroll")
    for key, wanted in (("ArrowDown", lambda t: 0 < t < most), ("End", lambda t: abs(t - most) <= 1),
                        ("Home", lambda t: t == 0), ("PageDown", lambda t: t > 100)):
        press(browser, key)
        browser.pump(0.1)
        at = browser.evaluate(where)[0]
        if not wanted(at):
            fail(f"{key} scrolled the help to {at} of {most} px")
    press(browser, "Home")

    step("the help on a phone's width: within the screen, its long lines reached sideways")
    browser.call("Emulation.setDeviceMetricsOverride", width=390, height=844, deviceScaleFactor=1, mobile=True)
    browser.pump(0.3)
    box = browser.evaluate(f"(() => {{ const t = {HELP_TEXT}, r = t.getBoundingClientRect();"
                           " return [r.left, r.top, r.right, r.bottom, innerWidth, innerHeight, t.scrollWidth,"
                           " t.clientWidth, getComputedStyle(t).overflowX]; })()")
    browser.shot("help-phone")
    left, top, right, bottom, width, height, scroll_width, client_width, overflow = box
    if left < 0 or top < 0 or right > width or bottom > height:
        fail(f"the help's box {left:.0f},{top:.0f} to {right:.0f},{bottom:.0f} runs off the {width} x {height} screen")
    if scroll_width > client_width:
        press(browser, "ArrowRight", 40)
        browser.pump(0.1)
        sideways = browser.evaluate(f"{HELP_TEXT}.scrollLeft")
        if overflow not in ("auto", "scroll") or abs(sideways - (scroll_width - client_width)) > 1:
            fail(f"the help's lines are {scroll_width} px in a {client_width} px box, and the Right arrow"
                 f" took them {sideways} px sideways (overflow {overflow})")
    browser.call("Emulation.setDeviceMetricsOverride", width=1024, height=768, deviceScaleFactor=1, mobile=False)
    browser.pump(0.3)


def run(browser, site):
    step("the page opens on the start menu")
    opened = time.time()
    browser.call("Page.navigate", url=site + "/index.html")
    # LEVEL 3 lit in yellow on the start menu.
    browser.wait_for_pixel(274, 100, "ffff00", 10, "the start menu")
    first_screen = time.time() - opened
    browser.pump(1)  # the fonts the menu draws with arrive meanwhile
    browser.shot("menu")
    # What a player downloads before he plays (fonts for other scripts come later, if at all).
    first_download = sum(browser.downloads.values())
    if "--figures" in sys.argv:
        print(f"first download: {first_download} bytes in {len(browser.downloads)} files")
    if first_download > 4_000_000:
        fail(f"the first screen took {first_download} bytes to download")
    if "--figures" in sys.argv:
        print(f"first screen after {first_screen:.2f} s")
    if first_screen > 2:
        fail(f"the first screen took {first_screen:.1f} s")

    if browser.evaluate(INK_IN_NAME_BOX_2) != 0:
        fail("player 2's name box is not empty on a fresh menu")
    crisp_on_a_large_screen(browser)

    step("names in any script")
    # Each script typed into player 1's name box adds ink of its own there (columns of the
    # light yellow box that hold darker text); the fonts for CJK and emoji arrive as needed.
    # The box has the focus from the start: no click is needed before typing.
    ink = ("(() => { const d = gamePixels(158, 402, 200, 36).data; let n = 0;"
           " for (let x = 0; x < 200; ++x) for (let y = 0; y < 36; ++y)"
           " if (d[(y * 200 + x) * 4] < 153) { ++n; break; } return n; })()")
    before = browser.evaluate(ink)
    for text in ("Ωж", "日本", "😀"):
        browser.call("Input.insertText", text=text)
        browser.pump(1)
        now = browser.evaluate(ink)
        if now < before + 4:
            fail(f"{text!r} added {now - before} columns of ink to the name box")
        before = now
    broken = browser.evaluate("[...document.fonts].filter(f => f.status === 'error').map(f => f.family)")
    if broken:
        fail(f"fonts that did not load: {broken}")
    # Forty characters in all, in three scripts: a name longer than any box that shows it.
    browser.call("Input.insertText", text=LONG_NAME_END)
    # What the page draws of each text, to read the name where the match shows it.
    browser.evaluate("(() => { const text = Blixo.text; window.texts = [];"
                     " Blixo.text = function (font, t, c, x, y) { window.texts.push({font, t, x, y});"
                     " return text.apply(this, arguments); }; })()")

    step("HELP shows the help text over the game, and Escape closes it")
    browser.click(459, 568)
    end = time.time() + 5
    while not browser.evaluate("!document.getElementById('help').hidden && "
                               "document.querySelector('#help pre').textContent.length > 200") and time.time() < end:
        browser.pump(0.1)
    if browser.evaluate("document.getElementById('help').hidden"):
        fail("no help after a click on HELP")
    help_reads(browser)
    step("Escape closes the help")
    browser.key("Escape", True)
    browser.key("Escape", False)
    browser.pump(0.3)
    if not browser.evaluate("document.getElementById('help').hidden"):
        fail("Escape left the help open")
    if browser.evaluate("document.getElementById('end').hidden") is not True:
        fail("Escape on the help ended the game")

    step("the page scrolls not with the game's keys")
    browser.key("ArrowDown", True)
    browser.key("ArrowDown", False)
    browser.key(" ", True)
    browser.key(" ", False)
    scrolled = browser.evaluate("[window.scrollX, window.scrollY, document.scrollingElement.scrollTop]")
    if any(scrolled):
        fail(f"the page scrolled to {scrolled}")

    step("level 1, NEXT, the intro, the match")
    browser.click(60, 110)
    browser.click(719, 567)
    clicked = time.time()
    end = clicked + 3
    while browser.pixel(274, 100) == "ffff00" and time.time() < end:
        browser.pump(0.1)
    if browser.pixel(274, 100) == "ffff00":
        fail("the start menu is still shown after NEXT")
    # Six seconds of intro, then the match: the left mallet on its start place, the goal lines.
    browser.wait_for_pixel(128, 316, "000000", 12, "the match screen")
    if time.time() - clicked < 5:
        fail(f"the match came {time.time() - clicked:.1f} s after NEXT, without the intro")
    for x, y, colour, what in ((52, 231, "e02020", "left goal line"), (747, 300, "e02020", "right goal line"),
                               (380, 536, "20e0f0", "bottom bumper")):
        # (The background is a picture scaled smoothly to the canvas: a few levels either way.)
        if not near(browser.pixel(x, y), colour, 8):
            fail(f"{what}: {browser.pixel(x, y)} at {x},{y}, not {colour}")

    browser.shot("match")
    long_name_fits(browser, "the match screen", 72, 296)

    step("a held D moves the left mallet")
    browser.key("d", True)
    browser.pump(0.4)
    moved = browser.pixel(128, 316) != "000000"
    browser.key("d", False)
    if not moved:
        fail("the left mallet is still on its start place")

    step("a goal opens the goal pause")
    if not strike_until_goal(browser, 30):
        fail("no goal within half a minute of play")
    browser.shot("goal")
    red = browser.evaluate("(() => { const d = gamePixels(126, 144, 511, 83).data; let n = 0;"
                           " for (let i = 0; i < d.length; i += 4) if (d[i] > 200 && d[i+1] < 60 && d[i+2] < 60) ++n;"
                           " return n; })()")
    if red < 500:
        fail(f"the goal pause shows {red} red pixels of GOAL !!")

    step("Space closes the goal pause")
    browser.key(" ", True)
    browser.key(" ", False)
    end = time.time() + 3
    while browser.pixel(630, 150) == "000000" and time.time() < end:
        browser.pump(0.1)
    if browser.pixel(630, 150) == "000000":
        fail("the goal pause is still open")

    step("a gamepad's D-pad steers the left mallet")
    # The browser's gamepad interface, with a pad whose D-pad holds up.
    pad = ("(held) => { window.pad = window.pad || {index: 0, connected: true, axes: [0, 0, 0, 0], buttons: []};"
           " window.pad.buttons = Array.from({length: 17}, (_, i) => ({pressed: i === held, value: i === held ? 1 : 0}));"
           " navigator.getGamepads = () => [window.pad]; window.dispatchEvent(new Event('gamepadconnected')); }")
    browser.evaluate(f"({pad})(12)")
    browser.pump(0.5)
    moved = browser.pixel(128, 316) != "000000"
    browser.evaluate(f"({pad})(-1)")
    if not moved:
        fail("the left mallet is still on its start place")

    step("the parts redrawn as they changed match the whole canvas drawn anew")
    # After a goal pause came and went and the mallets moved, what the page drew part by part
    # must be what a whole redraw draws (nothing moves meanwhile: no key is held).
    browser.pump(0.5)
    canvas = "Blixo.canvas.toDataURL()"
    parts = browser.evaluate(canvas)
    browser.evaluate("Blixo.push('R')")
    browser.pump(0.3)
    if browser.evaluate(canvas) != parts:
        fail("the canvas drawn whole differs from the one drawn in parts")
    parts_at_fractional_scales(browser)

    step("Escape ends the game")
    browser.key("Escape", True)
    browser.key("Escape", False)
    end = time.time() + 5
    while not browser.evaluate("!document.getElementById('end').hidden") and time.time() < end:
        browser.pump(0.1)
    said = browser.evaluate("document.getElementById('end').innerText")
    browser.shot("end")
    if "ended" not in said or "Start again" not in said:
        fail(f"the page says {said!r} at the end")

    step("?computer=hard hands player 2 to the computer")
    browser.call("Page.navigate", url=site + "/index.html?computer=hard")
    browser.pump(0.5)
    browser.wait_for_pixel(274, 100, "ffff00", 10, "the start menu")
    browser.pump(0.5)
    # "Computer" in player 2's name box, light yellow and empty before.
    named = browser.evaluate(INK_IN_NAME_BOX_2)
    if named < 30:
        fail(f"player 2's name box holds {named} pixels of ink, not the computer's name")
    if browser.evaluate("document.getElementById('seat-hard').className") != "chosen":
        fail("the bar does not show the computer's strength as chosen")
    if not browser.evaluate("document.getElementById('seat-unknown').hidden"):
        fail("the bar calls a known strength unknown")

    step("?computer=bogus: one line in the bar names the strengths, and two people play")
    browser.call("Page.navigate", url=site + "/index.html?computer=bogus")
    browser.pump(0.5)
    browser.wait_for_pixel(274, 100, "ffff00", 10, "the start menu")
    browser.shot("unknown-strength")
    line = browser.evaluate("(() => { const u = document.getElementById('seat-unknown'),"
                            " r = u.getBoundingClientRect(), bar = document.getElementById('bar').getBoundingClientRect();"
                            " return {hidden: u.hidden, text: u.textContent, lines: Math.round(r.height / 16),"
                            " inside: r.top >= bar.top && r.bottom <= bar.bottom}; })()")
    if line["hidden"] or not all(w in line["text"] for w in ("easy", "normal", "hard", "bogus")):
        fail(f"the bar says {line['text']!r} of ?computer=bogus")
    if line["lines"] != 1 or not line["inside"]:
        fail(f"the bar's line on ?computer=bogus takes {line['lines']} lines, inside the bar: {line['inside']}")
    if browser.evaluate(INK_IN_NAME_BOX_2) != 0:
        fail("player 2's name box is not empty: the computer plays, not a person")



def at_screen(browser, width, height, scale):
    """The page on a screen of width x height at a device scale, once its canvas holds the
    screen's pixels and is drawn anew; that scale of the canvas's pixels to the game's."""
    browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=scale,
                 mobile=False)
    sized = (f"devicePixelRatio === {scale} && innerWidth === {width} &&"
             " Math.abs(Blixo.canvas.getBoundingClientRect().width * devicePixelRatio - Blixo.canvas.width) < 0.1 &&"
             " Math.abs(Blixo.canvas.getBoundingClientRect().height * devicePixelRatio - Blixo.canvas.height) < 0.1")
    wait_until(browser, sized, 10, f"the canvas's pixels at {width} x {height}, scale {scale}")
    # A new size clears the canvas (black); the game draws it whole at its next pass.
    wait_until(browser, "gamePixels(0, 300, 800, 1).data.some(v => v > 0)", 10, "the canvas drawn at its new size")
    browser.pump(0.2)
    return browser.evaluate("Blixo.canvas.width / 800")


def parts_match_whole(browser, what):
    """The canvas drawn in parts as they changed is the canvas drawn whole anew: no seam, no
    part drawn a pixel off (compared in the page: the canvas is millions of pixels)."""
    browser.evaluate("window.drawnInParts = Blixo.ctx.getImageData(0, 0, Blixo.canvas.width, Blixo.canvas.height), 0")
    browser.evaluate("Blixo.push('R')")
    browser.pump(0.3)
    differ = browser.evaluate("(() => { const a = window.drawnInParts, w = a.width, b = Blixo.ctx.getImageData(0, 0,"
                              " w, a.height).data, d = a.data; let n = 0, x0 = w, y0 = 1e9, x1 = -1, y1 = -1;"
                              " for (let i = 0; i < d.length; i += 4) if (d[i] !== b[i] || d[i + 1] !== b[i + 1] ||"
                              " d[i + 2] !== b[i + 2]) { ++n; const x = (i / 4) % w, y = Math.floor(i / 4 / w);"
                              " x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y); }"
                              " window.drawnInParts = null; return [n, x0, y0, x1, y1]; })()")
    if differ[0]:
        fail(f"{what}: the canvas drawn whole differs from the one drawn in parts in {differ[0]} pixels,"
             f" from {differ[1]},{differ[2]} to {differ[3]},{differ[4]} of the canvas")


def soft_pixels(browser, x, y, dx, dy, steps, line, inside):
    """Across an edge of a control, from the game's pixel (x, y) one canvas pixel at a time along
    (dx, dy): how many canvas pixels the line's colour runs, and how many lie between it and the
    control's colour inside (a line drawn soft blends into both)."""
    colours = browser.evaluate(f"(() => {{ const X = Math.floor(({x} + 0.5) * Blixo.canvas.width / 800),"
                               f" Y = Math.floor(({y} + 0.5) * Blixo.canvas.height / 600), out = [];"
                               f" for (let i = 0; i < {steps}; ++i) {{ const d = Blixo.ctx.getImageData(X + i * {dx},"
                               f" Y + i * {dy}, 1, 1).data; out.push('%' + [0, 1, 2].map(c => d[c].toString(16)"
                               " .padStart(2, '0')).join('')); } return out; })()")
    colours = [c[1:] for c in colours]
    if line not in colours or inside not in colours:
        fail(f"no edge of {line} into {inside} across {x},{y}: {colours}")
    first = colours.index(line)
    run = next((i for i in range(first, len(colours)) if colours[i] != line), len(colours)) - first
    soft = colours.index(inside, first) - first - run
    return run, soft, colours


def crisp_on_a_large_screen(browser):
    step("a screen of 1920 x 1080 at a device scale of 2: the canvas holds its pixels, a control's edge is crisp")
    k = at_screen(browser, 1920, 1080, 2)
    if k < 3:
        fail(f"the canvas has {k:.2f} pixels for each of the game's at a device scale of 2")
    # Player 1's name box (a light yellow box from 153,399, 209 x 44 of the game's pixels) has a
    # sunken edge one game pixel thick: grey at its left and top.
    for x, y, dx, dy, what in ((150, 421, 1, 0, "left"), (250, 396, 0, 1, "top")):
        run, soft, colours = soft_pixels(browser, x, y, dx, dy, int(8 * k), "606060", "ffff80")
        if run < int(k) or soft > 2:
            fail(f"the name box's {what} edge is {run} canvas pixels of its grey and {soft} soft ones"
                 f" ({k:.2f} canvas pixels to one of the game's): {colours}")
    browser.shot("menu-scale-2")
    # A click still lands on the game's pixel it is aimed at: LEVEL 2 is lit.
    browser.click(60, 160)
    wait_until(browser, "(() => { const d = gamePixels(10, 142, 186, 43).data; let n = 0;"
               " for (let i = 0; i < d.length; i += 4) if (d[i] > 240 && d[i + 1] > 240 && d[i + 2] < 40) ++n;"
               " return n > 100; })()", 5, "LEVEL 2 lit in yellow after a click on it at a device scale of 2")
    at_screen(browser, 1024, 768, 1)


def parts_at_fractional_scales(browser):
    step("the parts redrawn match the whole at device scales of 2, 1.75 and 3 on a 1920 x 1080 screen")
    for scale, key in ((2, "a"), (1.75, "d"), (3, "a")):
        at_screen(browser, 1920, 1080, scale)
        # The left mallet steps aside and stops: its box drawn again in parts, at a scale that
        # puts the game's pixels on no whole number of the canvas's.
        browser.key(key, True)
        browser.pump(0.25)
        browser.key(key, False)
        browser.pump(0.5)
        parts_match_whole(browser, f"the match at a device scale of {scale}")
    at_screen(browser, 1024, 768, 1)


LONG_NAME_END = " Παπαδόπουλος Жуковский 東京都市 Ωμέγας"


def long_name_fits(browser, where, left, width):
    """Player 1's forty-character name, drawn last in the box at left of the given width, is
    whole or cut at its end with an ellipsis, and lies within the box."""
    name = "Ωж日本😀" + LONG_NAME_END
    drawn = browser.evaluate(f"(() => {{ const d = window.texts.filter(t => t.x >= {left} && t.x < {left + width}"
                             " && t.t.startsWith('Ω')).at(-1); if (!d) return null; Blixo.ctx.font = d.font;"
                             " return {t: d.t, x: d.x, w: Blixo.ctx.measureText(d.t).width}; })()")
    if not drawn:
        fail(f"no name drawn on {where}")
    # (A blank after it is the Space an earlier step pressed into the name box.)
    text = drawn["t"].rstrip(" ")
    if text != name and not (text.endswith("…") and name.startswith(text[:-1])):
        fail(f"{where} shows {text!r} of the name {name!r}: neither whole nor cut at its end")
    if drawn["x"] + drawn["w"] > left + width + 1:
        fail(f"{where} draws {text!r} {drawn['w']:.0f} pixels wide from {drawn['x']}, past its box")


def wait_until(browser, expression, seconds, what):
    """The value of a JavaScript expression of the page once it is true, asked every tenth of a second."""
    end = time.time() + seconds
    while time.time() < end:
        value = browser.evaluate(expression)
        if value:
            return value
        browser.pump(0.1)
    fail(f"{what}: not within {seconds} s ({expression})")


NOTICE = "(() => { const n = document.getElementById('notice'); return !n || n.hidden ? '' : n.textContent; })()"
ROOM_CODE = ("(() => { const o = document.getElementById('online');"
             " return !o || o.hidden ? '' : document.getElementById('room-code').textContent; })()")


def open_page(browser, url):
    """Opens the page at `url` and waits until its game has started, the page before it gone."""
    browser.call("Page.navigate", url=url)
    wait_until(browser, f"location.href === {json.dumps(url)} && document.readyState === 'complete' &&"
               " typeof Blixo !== 'undefined' && Blixo.playing === true", 10, f"the page {url} loaded")
# A fingerprint of the right mallet's start place on the match screen.
RIGHT_MALLET = ("(() => { const d = gamePixels(632, 283, 25, 71).data; let h = 0;"
                " for (const v of d) h = (h * 31 + v) | 0; return h; })()")
# Columns of player 1's name box (light yellow) that hold darker text.
INK_IN_NAME_BOX_1 = ("(() => { const d = gamePixels(158, 402, 200, 36).data; let n = 0;"
                     " for (let x = 0; x < 200; ++x) for (let y = 0; y < 36; ++y)"
                     " if (d[(y * 200 + x) * 4] < 153) { ++n; break; } return n; })()")


def no_differ(browser, said, what):
    """Neither the page's notice nor the driver's error output says the two games differ."""
    notice = browser.evaluate(NOTICE)
    if "differ" in notice or "differ" in said:
        fail(f"{what}: the digests of the page and the driver differ: {notice!r} {said!r}")


def watching(browser, site):
    """A page watches, with ?watch=CODE, the match two drivers play in real time: it catches up,
    shows the match, its keys do not reach the game (both drivers see the same match, untouched),
    and it says so when the match is over."""
    server = "ws" + site[len("http"):]
    step("watching: a page follows with ?watch=CODE the match two drivers play")
    os.environ["BLIXO_REAL_TIME"] = "1"
    try:
        host = Program("blixo-scenario", "--online", f"--server={server}", os.path.join(HERE, "watched_host.scn"))
        code = host.line(10, "the host's room").split()[1]
        guest = Program("blixo-scenario", f"--online={code}", f"--server={server}",
                        os.path.join(HERE, "watched_guest.scn"))
    finally:
        del os.environ["BLIXO_REAL_TIME"]
    try:
        guest.line(10, "the guest's token")
        open_page(browser, f"{site}/index.html?watch={code}")
        browser.wait_for_pixel(128, 316, "000000", 20, "the match screen, watched")
        browser.shot("watching")
        # The bar says the page watches, offers the watch link only, and no round trip.
        bar = ("[document.getElementById('room-word').textContent, document.getElementById('join').hidden,"
               " document.getElementById('round-trip').textContent, document.getElementById('watch-link').value]")
        wait_until(browser, "document.getElementById('watch-link').value !== ''", 5, "the watcher's bar")
        browser.pump(1.5)
        said = browser.evaluate(bar)
        if said != ["Watching room", True, "", f"{site}/index.html?watch={code}"]:
            fail(f"the watcher's bar shows {said} (what it says, the join link hidden, the round trip, the watch link)")
        for name in (" ", "d", "ArrowDown", "End"):
            press(browser, name)
        ended = wait_until(browser, f"({NOTICE}).includes('the match is over') && {NOTICE}", 30,
                           "the watching page told that the match is over")
        print(f"   the watching page says {ended!r}", flush=True)
        host_status, host_out, host_err = host.finish(30, "the watched host")
        guest_status, guest_out, guest_err = guest.finish(30, "the watched guest")
    finally:
        host.stop()
        guest.stop()
    looks = [line for line in host_out if line.startswith("score1=")]
    if host_status or guest_status or host_err or guest_err or not looks or \
            looks != [line for line in guest_out if line.startswith("score1=")] or guest_out[-1:] != ["left"]:
        fail(f"the watched match: host {host_status} {host_out} {host_err!r}, guest {guest_status} {guest_out} "
             f"{guest_err!r}")


def online(browser, site):
    server = "ws" + site[len("http"):]

    step("online: a page opens a room and shows its code and link")
    open_page(browser, site + "/index.html")
    browser.wait_for_pixel(274, 100, "ffff00", 10, "the start menu")
    began = time.time()
    browser.evaluate("document.getElementById('open-room').click()")
    code = wait_until(browser, ROOM_CODE, 10, "the room's code in the bar")
    if not re.fullmatch(r"[0-9A-HJKMNP-TV-Z]{6,7}", code):
        fail(f"the bar shows {code!r} as the room's code")
    link = browser.evaluate("document.getElementById('room-link').value")
    if link != f"{site}/index.html?room={code}":
        fail(f"the room's link is {link!r}")
    notice = browser.evaluate(NOTICE)
    if "waiting for the other player" not in notice or code not in notice:
        fail(f"the page's notice says {notice!r} while it waits for a guest")
    # At 1024 px the bar's room part is folded behind its "more": the notice says so.
    if not browser.evaluate("document.getElementById('bar').classList.contains('compact')") or \
            'its code or its link, under "more" above' not in notice:
        fail(f"the page's notice says {notice!r} while its bar is folded")
    browser.shot("room")
    # The window resized while the host waits: what the canvas showed stays (scaled), never black.
    for width, height in ((1280, 900), (1024, 768)):
        browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=1,
                     mobile=False)
        browser.pump(0.5)
        if not near(browser.pixel(274, 100), "ffff00", 40):
            fail(f"the waiting host's canvas at {width} x {height} shows {browser.pixel(274, 100)} at the menu's level 3")
    # The button copies the link (a page with the focus may write the clipboard) and gives the
    # keys back to the game.
    browser.call("Emulation.setFocusEmulationEnabled", enabled=True)
    browser.call("Browser.grantPermissions", permissions=["clipboardReadWrite", "clipboardSanitizedWrite"],
                 origin=site)
    browser.evaluate("document.getElementById('copy-link').click()")
    wait_until(browser, "document.getElementById('copied').textContent === 'copied'", 5, "the link copied")
    copied = browser.evaluate("navigator.clipboard.readText()")
    if copied != link or browser.evaluate("document.activeElement.id") != "typing":
        fail(f"the copy button copied {copied!r} and left the focus on {browser.evaluate('document.activeElement.id')!r}")
    browser.call("Emulation.setFocusEmulationEnabled", enabled=False)

    step("online: the driver joins by the code the page shows; the page's player starts the match")
    # (Typed in small letters: a code is read without regard to case.)
    guest = Program("blixo-scenario", f"--online={code.lower()}", f"--server={server}",
                    os.path.join(HERE, "online_guest.scn"))
    try:
        if not guest.line(10, "the guest's first line").startswith("token "):
            fail(f"the guest's first line is {guest.out[-1]!r}, not its token")
        wait_until(browser, f"!({NOTICE})", 10, "the page's notice gone once the guest is in")
        browser.wait_for_pixel(274, 100, "ffff00", 10, "the shared game's start menu")
        browser.click(60, 110)
        browser.click(719, 567)
        browser.wait_for_pixel(128, 316, "000000", 15, "the match screen")
        trip = browser.evaluate("document.getElementById('round-trip').textContent")
        if not re.fullmatch(r"round trip \d+ ms", trip):
            fail(f"the bar shows {trip!r} for the round trip")

        step("online: both steer; the page's player scores, the driver closes the goal pause")
        # The puck rests until struck: the page's player waits for the guest's steps (up and
        # back down) before he strikes, and the guest's script sees the goal pause later.
        resting = browser.evaluate(RIGHT_MALLET)
        wait_until(browser, f"{RIGHT_MALLET} !== {resting}", 20, "the guest's mallet moving on the page")
        browser.pump(1)
        struck = time.time()
        if not strike_until_goal(browser, 10):
            fail("no goal in the online match within 10 s of play")
        print(f"   the goal came {time.time() - struck:.1f} s after the first strike", flush=True)
        browser.shot("online-goal")
        # The goal pause stays until the driver's Space, some seconds of its script later.
        end = time.time() + 25
        while browser.pixel(630, 150) == "000000" and time.time() < end:
            browser.pump(0.2)
        if browser.pixel(630, 150) == "000000":
            fail("the driver's Space did not close the goal pause on the page")
        status, out, said = guest.finish(20, "the guest's script")
    finally:
        guest.stop()
    no_differ(browser, said, "the page hosting")
    if status != 0:
        fail(f"the guest's script ended with status {status}: {out} {said}")
    # Its mallet went up and came back; one goal (the host's, or one off his strikes into his
    # own goal) at the pause and after it.
    tops = [line for line in out if line.startswith("Form1.r.Top=")]
    scores = [line for line in out if line.startswith("score1=")]
    if len(tops) != 2 or tops[0] == tops[1]:
        fail(f"the guest's mallet did not move: {tops}")
    if scores not in (["score1=0 score2=1"] * 2, ["score1=1 score2=0"] * 2):
        fail(f"the guest saw {scores}, not one goal")
    # The host plays on alone in his room, waiting for another guest.
    said = wait_until(browser, NOTICE, 10, "the page's notice once the guest left")
    if "the other player left" not in said or "waiting for the other player" not in said:
        fail(f"the page says {said!r} once the guest left")
    browser.wait_for_pixel(274, 100, "ffff00", 10, "the page's own game after the guest left")
    if browser.evaluate(ROOM_CODE) != code:
        fail(f"the bar shows room {browser.evaluate(ROOM_CODE)!r} after the guest left, not {code}")
    print(f"   the page's room, the guest's match and its end took {time.time() - began:.1f} s", flush=True)

    step("online: a page joins by its ?room= link a room the driver opened")
    began = time.time()
    host = Program("blixo-scenario", "--online", f"--server={server}", os.path.join(HERE, "online_host.scn"))
    try:
        said = host.line(10, "the host's first line")
        if not said.startswith("room "):
            fail(f"the host's first line is {said!r}, not its room")
        code = said[len("room "):]
        open_page(browser, f"{site}/index.html?room={code}")
        wait_until(browser, f"{ROOM_CODE} === {json.dumps(code)}", 10, f"room {code} in the bar")
        wait_until(browser, f"!({NOTICE})", 10, "the page's notice gone once it joined")
        paired = time.time()
        browser.wait_for_pixel(274, 100, "ffff00", 10, "the shared game's start menu")
        # The guest types into his own box, player 2's; the host's name comes into player 1's.
        browser.call("Input.insertText", text="Pat")
        wait_until(browser, f"{INK_IN_NAME_BOX_1} > 10 && {INK_IN_NAME_BOX_2} > 10", 10,
                   "both players' names on the page's start menu")
        # Once the host's script has looked (at 6 s of the match's time, which keeps the page's
        # pace), the page's player leaves with Escape: the page says goodbye for him (a page
        # that merely goes says nothing: its seat is held for it), and forgets its seat.
        browser.pump(max(0.0, paired + 9 - time.time()))
        no_differ(browser, "", "the driver hosting")
        if not re.fullmatch(r"[0-9a-f]{32}", browser.evaluate(f"sessionStorage.getItem('blixo-seat-{code}')") or ""):
            fail("the page keeps no token for its seat in mid-match")
        press(browser, "Escape")
        wait_until(browser, "!document.getElementById('end').hidden", 10, "the page's end once its player left")
        if browser.evaluate(f"sessionStorage.getItem('blixo-seat-{code}')") is not None:
            fail("the page keeps its seat's token after its player left")

        step("online: a code no room has gets its line; the host is told the page's player left")
        open_page(browser, f"{site}/index.html?room=zzzzzz")
        status, out, said = host.finish(20, "the host's script")
    finally:
        host.stop()
    no_differ(browser, said, "the driver hosting")
    if status != 0 or out[2:] != ['Form4.Text3.Text="Pat"', "left"]:
        fail(f"the host's script ended with status {status}: {out} {said}")
    print(f"   the driver's room joined by its link took {time.time() - began:.1f} s", flush=True)
    said = wait_until(browser, f"(({NOTICE}).startsWith('joining') ? '' : {NOTICE})", 10,
                      "the page's line for an unknown room")
    if said != f"there is no room ZZZZZZ on {server}/rooms":
        fail(f"the page says {said!r} for an unknown room")
    browser.wait_for_pixel(274, 100, "ffff00", 10, "the page's own game after the unknown room")


# Where the page lays out its parts, in CSS pixels of the window: the bar and whatever of it
# shows, the stage, the canvas and the two thumb pads (none while they are hidden).
LAYOUT = ("(() => { const box = (e) => { const r = e.getBoundingClientRect();"
          " return r.width || r.height ? [r.left, r.top, r.right, r.bottom] : null; };"
          " const bar = document.getElementById('bar');"
          " return {bar: box(bar), parts: [...bar.querySelectorAll('*')].map(e => [e.id || e.tagName, box(e)])"
          ".filter(p => p[1]), stage: box(document.getElementById('stage')), canvas: box(Blixo.canvas),"
          " pads: [box(document.getElementById('pad1')), box(document.getElementById('pad2'))],"
          " width: innerWidth, height: innerHeight}; })()")
YELLOW_IN_LEVEL_1 = ("(() => { const d = Blixo.ctx.getImageData(10, 89, 186, 43).data; let n = 0;"
                     " for (let i = 0; i < d.length; i += 4) if (d[i] > 200 && d[i+1] > 200 && d[i+2] < 100) ++n;"
                     " return n; })()")
STILL = ("[window.scrollX, window.scrollY, document.scrollingElement.scrollTop, visualViewport.scale,"
         " visualViewport.offsetLeft, visualViewport.offsetTop]")


def touches(browser, kind, *points):
    """A touch event of the emulated touch screen with these points (x, y) down, numbered."""
    browser.call("Input.dispatchTouchEvent", type=kind,
                 touchPoints=[{"x": x, "y": y, "id": n} for n, (x, y) in enumerate(points)])


def tap_canvas(browser, x, y):
    """A finger tapping the canvas's pixel (x, y)."""
    box = browser.evaluate("(() => { const r = Blixo.canvas.getBoundingClientRect();"
                           " return [r.left, r.top, r.width / 800]; })()")
    point = (box[0] + (x + 0.5) * box[2], box[1] + (y + 0.5) * box[2])
    touches(browser, "touchStart", point)
    touches(browser, "touchEnd")


def laid_out_for_touch(browser, upright):
    """The bar in one line with all of it inside, its title whole on the screen; the canvas
    below it, filling the width upright; the pads on the players' sides, outside the rink."""
    at = browser.evaluate(LAYOUT)
    bar, stage, canvas, (pad1, pad2) = at["bar"], at["stage"], at["canvas"], at["pads"]
    outside = [(name, box) for name, box in at["parts"]
               if box[0] < bar[0] - 0.5 or box[1] < bar[1] - 0.5 or box[2] > bar[2] + 0.5 or box[3] > bar[3] + 0.5]
    if outside or bar[0] < 0 or bar[1] < 0 or bar[2] > at["width"] + 0.5 or bar[3] > stage[1] + 0.5:
        fail(f"the bar {bar} on the {at['width']} x {at['height']} screen, above the stage at {stage[1]},"
             f" has parts outside it: {outside}")
    if bar[3] - bar[1] > 40:
        fail(f"the bar is {bar[3] - bar[1]:.0f} px high: it wraps")
    if canvas[1] < stage[1] - 0.5 or canvas[3] > at["height"] + 0.5:
        fail(f"the canvas {canvas} lies outside the stage {stage}")
    if not pad1 or not pad2:
        fail(f"the thumb pads are not shown after a touch: {pad1}, {pad2}")
    for pad in (pad1, pad2):
        if pad[0] < 0 or pad[1] < stage[1] or pad[2] > at["width"] + 0.5 or pad[3] > at["height"] + 0.5:
            fail(f"a thumb pad {pad} runs off the {at['width']} x {at['height']} screen")
    if upright:
        if canvas[0] > 0.5 or canvas[2] < at["width"] - 1.5:
            fail(f"upright, the canvas {canvas} does not fill the {at['width']} px width")
        if pad1[1] < canvas[3] or pad2[1] < canvas[3] or pad1[2] > at["width"] / 2 or pad2[0] < at["width"] / 2:
            fail(f"upright, the pads {pad1} and {pad2} are not below the canvas {canvas}, left and right")
    elif pad1[2] > canvas[0] + 0.5 or pad2[0] < canvas[2] - 0.5:
        fail(f"the pads {pad1} and {pad2} are not in the margins beside the canvas {canvas}")
    return at


# A fingerprint of the canvas's pixels in a box: the left mallet's part of the rink, the right one's.
ZONE = ("(() => {{ const d = Blixo.ctx.getImageData({}, 60, 220, 480).data; let h = 0;"
        " for (const v of d) h = (h * 31 + v) | 0; return h; }})()")
LEFT_ZONE, RIGHT_ZONE = ZONE.format(60), ZONE.format(520)


def thumbs_steer_both(browser, layout, leans):
    """Two thumbs at once, one on each pad, go down at its centre and lean from it (each lean a
    step of the pad's radius right and down): both mallets move while both are held."""
    centres = [((p[0] + p[2]) / 2, (p[1] + p[3]) / 2, (p[2] - p[0]) / 2) for p in layout["pads"]]
    before = browser.evaluate(f"[{LEFT_ZONE}, {RIGHT_ZONE}]")
    touches(browser, "touchStart", *[(x, y) for x, y, _ in centres])
    touches(browser, "touchMove", *[(x + dx * r, y + dy * r) for (x, y, r), (dx, dy) in zip(centres, leans)])
    end = time.time() + 5
    while True:
        after = browser.evaluate(f"[{LEFT_ZONE}, {RIGHT_ZONE}]")
        if (after[0] != before[0] and after[1] != before[1]) or time.time() > end:
            break
        browser.pump(0.1)
    touches(browser, "touchEnd")
    if after[0] == before[0] or after[1] == before[1]:
        fail(f"two thumbs leaning {leans} on the pads: the left mallet moved {after[0] != before[0]},"
             f" the right one {after[1] != before[1]}")


def tap_closes_goal_pause(browser):
    tap_canvas(browser, 400, 300)
    end = time.time() + 3
    while browser.pixel(630, 150) == "000000" and time.time() < end:
        browser.pump(0.1)
    if browser.pixel(630, 150) == "000000":
        fail("a tap left the goal pause open")


def nothing_scrolls_nor_zooms(browser, layout):
    """A finger dragged up the canvas, and two spread apart on it: the page stays where it was,
    unzoomed."""
    canvas = layout["canvas"]
    x, y = (canvas[0] + canvas[2]) / 2, (canvas[1] + canvas[3]) / 2
    touches(browser, "touchStart", (x, y))
    for dy in range(20, 220, 40):
        touches(browser, "touchMove", (x, y - dy))
    touches(browser, "touchEnd")
    touches(browser, "touchStart", (x - 15, y), (x + 15, y))
    for d in range(10, 120, 10):
        touches(browser, "touchMove", (x - 15 - d, y), (x + 15 + d, y))
    touches(browser, "touchEnd")
    browser.pump(0.2)
    still = browser.evaluate(STILL)
    if still != [0, 0, 0, 1, 0, 0]:
        fail(f"the page scrolled or zoomed: scroll {still[:3]}, zoom {still[3]}, at {still[4:]}")


def touch_play(browser, site):
    """A phone, upright and lying: the pads show once touched, taps work the menu's controls, two
    thumbs steer both mallets at once, a tap closes the goal pause, and the page neither scrolls
    nor zooms; the bar stays in one line above the game. The phone turns while the goal pause is
    shown (a goal needs the mallets at home, where closing the pause puts them)."""
    upright, lying = (390, 844), (844, 390)

    def turn(screen):
        browser.call("Emulation.setDeviceMetricsOverride", width=screen[0], height=screen[1], deviceScaleFactor=1,
                     mobile=True)
        browser.pump(0.3)
        return laid_out_for_touch(browser, screen == upright)

    def goal():
        if not strike_until_goal(browser, 30):
            fail("no goal within half a minute of play")

    step("a phone upright (390 x 844): no pads before a touch; taps choose level 1 and NEXT")
    browser.call("Emulation.setDeviceMetricsOverride", width=390, height=844, deviceScaleFactor=1, mobile=True)
    browser.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
    try:
        open_page(browser, site + "/index.html")
        browser.wait_for_pixel(274, 100, "ffff00", 10, "the start menu")
        shown = browser.evaluate(LAYOUT)["pads"]
        if any(shown):
            fail(f"thumb pads {shown} shown before any touch")
        tap_canvas(browser, 60, 110)
        # (The game moves up as the pads show.)
        wait_until(browser, f"{LAYOUT}.pads.every(p => p)", 5, "the thumb pads shown after a touch")
        wait_until(browser, f"{YELLOW_IN_LEVEL_1} > 300", 5, "LEVEL 1 lit after a tap on it")
        # A tap on a name box brings up the keyboard (the typing field takes the focus afresh);
        # one on a level put it away.
        focused = browser.evaluate("document.activeElement.id")
        tap_canvas(browser, 250, 420)
        wait_until(browser, "document.activeElement.id === 'typing'", 5,
                   f"the typing field focused by a tap on a name box (before it: {focused!r})")
        if focused == "typing":
            fail("the typing field kept the focus after a tap on a level")
        # "full screen" asks for landscape too, which this browser refuses: the refusal is taken
        # (an error in the console would fail the run) and the game plays on.
        full = browser.evaluate("(() => { const r = document.getElementById('full-screen').getBoundingClientRect();"
                                " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
        touches(browser, "touchStart", full)
        touches(browser, "touchEnd")
        wait_until(browser, "!!document.fullscreenElement && document.getElementById('full-screen').hidden", 5,
                   "full screen after a tap on its button")
        browser.evaluate("document.exitFullscreen()")
        wait_until(browser, "!document.fullscreenElement", 5, "full screen left")
        tap_canvas(browser, 719, 567)
        browser.wait_for_pixel(128, 316, "000000", 15, "the match after taps on level 1 and NEXT")

        step("upright: the bar in one line, the game filling the width, the pads below it; a goal")
        turn(upright)
        browser.shot("touch-upright")
        goal()
        step("lying (844 x 390): the bar in one line, the pads beside the rink; a tap closes the goal pause")
        turn(lying)
        browser.shot("touch-lying")
        tap_closes_goal_pause(browser)
        goal()
        step("upright: a tap closes the goal pause; two thumbs at once steer both mallets; nothing scrolls")
        layout = turn(upright)
        tap_closes_goal_pause(browser)
        thumbs_steer_both(browser, layout, [(0.5, -0.5), (-0.5, -0.5)])
        nothing_scrolls_nor_zooms(browser, layout)
        step("lying: two thumbs at once steer both mallets; nothing scrolls")
        layout = turn(lying)
        thumbs_steer_both(browser, layout, [(-0.6, 0.6), (0.6, 0.6)])
        nothing_scrolls_nor_zooms(browser, layout)
    finally:
        browser.call("Emulation.setTouchEmulationEnabled", enabled=False)
        browser.call("Emulation.setDeviceMetricsOverride", width=1024, height=768, deviceScaleFactor=1, mobile=False)
# Set up before the page's own scripts: when the loading bar is first laid out and its figures
# frame by frame until it goes, and each text the canvas draws with whether its own face (the
# font's first family, in its cut or the cut it is made from) had come by then. (The browser's
# document.fonts.check() holds for a face not even asked for yet.)
LOADING_WATCH = """(() => {
  // (Frames are counted: a text drawn in the frame in which the bar went was never seen beside
  // it, however late a loaded machine runs that frame's callbacks.)
  const seen = window.loadingSeen = {barAt: null, goneAt: null, goneFrame: null, frame: 0, values: [], texts: []};
  const there = (font) => {
    const family = font.split(',')[0].replace(/^.*?px /, '').replace(/"/g, '');
    const bold = /\\bbold\\b/.test(font), italic = /\\bitalic\\b/.test(font);
    let faces = [...document.fonts].filter(f => f.family.replace(/"/g, '') === family);
    if (faces.some(f => (f.style === 'italic') === italic)) faces = faces.filter(f => (f.style === 'italic') === italic);
    const cut = faces.filter(f => /bold|700/.test(f.weight) === bold);
    return (cut.length ? cut : faces).some(f => f.status === 'loaded') || !faces.length && 'not a face of the page';
  };
  const fillText = CanvasRenderingContext2D.prototype.fillText;
  CanvasRenderingContext2D.prototype.fillText = function (text, ...rest) {
    seen.texts.push({font: this.font, text, there: there(this.font), at: performance.now(), frame: seen.frame});
    return fillText.call(this, text, ...rest);
  };
  const look = () => {
    ++seen.frame;
    const bar = document.querySelector('#loading progress');
    if (bar && bar.getClientRects().length) {
      if (seen.barAt === null) seen.barAt = performance.now();
      if (seen.values.at(-1) !== bar.value) seen.values.push(bar.value);
    } else if (bar && seen.barAt !== null) {
      seen.goneAt = performance.now();
      seen.goneFrame = seen.frame;
      return;
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
})()"""


def loading_on_a_slow_line(browser, site):
    """At 1.6 Mbit/s: the loading bar at once, its figure rising, the menu drawn in its own faces
    only (never first in a fallback); a missing file told in one line."""
    step("at 1.6 Mbit/s the loading bar shows at once and rises; the menu is drawn in its own faces only")
    browser.call("Network.setCacheDisabled", cacheDisabled=True)
    browser.call("Network.emulateNetworkConditions", offline=False, latency=40, downloadThroughput=200_000,
                 uploadThroughput=100_000)
    script = browser.call("Page.addScriptToEvaluateOnNewDocument", source=LOADING_WATCH)["identifier"]
    requested = set(browser.urls)
    try:
        began = time.time()
        browser.call("Page.navigate", url=site + "/index.html")
        browser.wait_for_pixel(274, 100, "ffff00", 60, "the start menu on a slow line")
        print(f"   the menu came after {time.time() - began:.1f} s", flush=True)
        browser.pump(1.5)  # a font that came late would be drawn meanwhile
        seen = browser.evaluate("window.loadingSeen")
    finally:
        browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=script)
        browser.call("Network.emulateNetworkConditions", offline=False, latency=0, downloadThroughput=-1,
                     uploadThroughput=-1)
        browser.call("Network.setCacheDisabled", cacheDisabled=False)
    if seen["barAt"] is None or seen["barAt"] > 300:
        fail(f"the loading bar showed {seen['barAt']} ms after the page was asked for, not within 300 ms")
    values = seen["values"]
    print(f"   the bar showed after {seen['barAt']:.0f} ms, went at {seen['goneAt']:.0f} ms, in {len(values)} steps",
          flush=True)
    if len(values) < 8 or values != sorted(values) or values[0] > 0.2 or values[-1] < 0.8:
        fail(f"the loading bar went {values}: not a rise from the start to near its end")
    if not seen["goneAt"]:
        fail("the loading bar is still there over the menu")
    texts = seen["texts"]
    if not texts:
        fail("the menu drew no text")
    fallback = [t for t in texts if t["there"] is not True]
    if fallback:
        fail(f"the menu drew {len(fallback)} texts before their face came, first {fallback[0]}")
    if texts[0]["frame"] < seen["goneFrame"] - 1:
        fail(f"the menu's first text came {texts[0]['at']:.0f} ms (frame {texts[0]['frame']}), while the loading bar "
             f"was shown (it went at {seen['goneAt']:.0f} ms, frame {seen['goneFrame']})")
    fonts = [u for rid, u in browser.urls.items() if rid not in requested and "/fonts/" in u]
    if len(fonts) != len(set(fonts)):
        fail(f"font files fetched twice: {sorted(fonts)}")

    # A site that lacks the game's code, or its pictures: what the page says (a pattern).
    for files, what, line in (
            (("index.html", "page", "blixo-blaxo.js"), "its code",
             r"The game cannot start: the file blixo-blaxo\.wasm is missing \(404\)"),
            (("index.html", "page", "blixo-blaxo.js", "blixo-blaxo.wasm"), "its pictures",
             r"The game stopped: the file [a-z-]+\.png is missing \(404\)")):
        step(f"a site without {what}: one line says so, not a bar that stays")
        folder = tempfile.mkdtemp(prefix="blixo-site-")
        try:
            for name in files:
                if os.path.isdir(os.path.join(SITE, name)):  # the page's scripts
                    shutil.copytree(os.path.join(SITE, name), os.path.join(folder, name))
                else:
                    shutil.copy(os.path.join(SITE, name), folder)
            rooms, missing_site = serve(folder)
            try:
                browser.call("Page.navigate", url=missing_site + "/index.html")
                said = wait_until(browser, "document.getElementById('end').hidden ? '' :"
                                  " document.querySelector('#end p').textContent", 10, "the line on the missing file")
                loading = browser.evaluate("document.getElementById('loading').hidden")
                browser.pump(0.3)
            finally:
                rooms.stop()
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        if not re.fullmatch(line + r": build the page again \(bash tools/web\.sh --build\) and reload it", said) \
                or not loading:
            fail(f"the page says {said!r} without {what} (the loading bar hidden: {loading})")
        # The browser's own lines on the files that were not there, the game's line on its
        # standard error, and that site's addresses.
        told = said.split(": ", 1)[1]
        browser.errors = [e for e in browser.errors if missing_site not in e and told not in e]
        browser.urls = {rid: url for rid, url in browser.urls.items() if not url.startswith(missing_site)}

    step("fonts that never come hold the menu back a few seconds, not for ever")
    browser.call("Fetch.enable", patterns=[{"urlPattern": "*/fonts/*"}])  # held, never answered
    try:
        began = time.time()
        browser.call("Page.navigate", url=site + "/index.html")
        browser.wait_for_pixel(274, 100, "ffff00", 20, "the start menu without its fonts")
        waited = time.time() - began
    finally:
        browser.call("Fetch.disable")
    print(f"   the menu came after {waited:.1f} s without its fonts", flush=True)
    if waited < 3:
        fail(f"the menu came after {waited:.1f} s, before its fonts could have")


# The page's clocks made to run FAST times faster (performance.now, which paces the game, and
# setTimeout, by which it waits), so that a match's 96 s of intro and play pass in a few. Each
# timer is set from a message of its own, outside the timer that set it: a browser holds timers
# nested in timers to 4 ms at least, which would hold the game back to some 8 times.
FAST = 24
FAST_CLOCKS = ("(() => { const now = performance.now.bind(performance), begun = now();"
               " const later = setTimeout, cancel = clearTimeout, timers = new Map(), line = new MessageChannel();"
               f" performance.now = () => begun + (now() - begun) * {FAST};"
               " let last = 0;"
               " line.port1.onmessage = (e) => { const t = timers.get(e.data);"
               "   if (t) t.timer = later(() => { timers.delete(e.data); t.run(); }, t.ms); };"
               " window.setTimeout = (f, ms, ...a) => { const id = ++last;"
               f"   timers.set(id, {{run: () => f(...a), ms: (ms || 0) / {FAST}}}); line.port2.postMessage(id); return id; }};"
               " window.clearTimeout = (id) => { const t = timers.get(id); if (t) { cancel(t.timer); timers.delete(id); } };"
               " })()")


def counters(browser):
    """The page's documents, DOM nodes, listeners, used JS heap and the game's memory (bytes),
    after a collection."""
    browser.call("HeapProfiler.collectGarbage")
    dom = browser.call("Memory.getDOMCounters")
    heap = browser.call("Runtime.getHeapUsage")
    return {"documents": dom["documents"], "nodes": dom["nodes"], "listeners": dom["jsEventListeners"],
            "heap": heap["usedSize"], "game memory": browser.evaluate("HEAPU8.length")}


def play_matches(browser, site, matches):
    """Plays `matches` matches in a row (level 1, NEXT, then PLAY on each results screen) on the
    fast clocks, player 1 stepping back and forth with his letter keys but never striking; the
    page's counters once each match's results are shown."""
    script = browser.call("Page.addScriptToEvaluateOnNewDocument", source=FAST_CLOCKS)["identifier"]
    try:
        open_page(browser, site + "/index.html")
        browser.wait_for_pixel(274, 100, "ffff00", 10, "the start menu")
        browser.click(60, 110)
        browser.click(719, 567)
        seen = []
        for match in range(matches):
            # The match (its left goal line), then the results screen once it has gone.
            browser.wait_for_pixel(52, 231, "e02020", 30, f"match {match + 1}")
            for _ in range(10):
                press(browser, "a")
                press(browser, "d")
            end = time.time() + 60
            while browser.pixel(52, 231) == "e02020" and time.time() < end:
                browser.pump(0.2)
            if browser.pixel(52, 231) == "e02020":
                fail(f"match {match + 1} did not end within 60 s")
            browser.pump(0.5)
            seen.append(counters(browser))
            browser.click(693, 552)  # PLAY
    finally:
        browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=script)
    return seen


def flat_over_matches(browser, site):
    step("three matches in a row leave the page's DOM, listeners and heap where the first left them")
    began = time.time()
    first, *_, last = play_matches(browser, site, 3)
    print(f"   three matches took {time.time() - began:.1f} s; after the first {first}, after the third {last}",
          flush=True)
    if last["nodes"] > first["nodes"] + 3 or last["listeners"] > first["listeners"] or last["documents"] > first["documents"]:
        fail(f"the page's DOM grew from {first} after the first match to {last} after the third")
    if last["heap"] > first["heap"] * 1.25 or last["game memory"] > first["game memory"]:
        fail(f"the page's memory grew from {first} after the first match to {last} after the third")


def evening(browser, site):
    """Ten matches in a row, and the page's counters after each (--evening)."""
    step("ten matches in a row")
    for match, seen in enumerate(play_matches(browser, site, 10), 1):
        print(f"   after match {match:2d}: " + ", ".join(f"{k} {v}" for k, v in seen.items()), flush=True)


def resealed(lines):
    """A recording's lines with each block's check made anew, as if the lines had been written so."""
    blocks = re.split(r"^# check \S*\n", "".join(line + "\n" for line in lines), flags=re.M)
    return ("".join(b + "# check %08x\n" % zlib.crc32(b.encode()) for b in blocks[:-1]) + blocks[-1]).encode()


def desktop_says(path):
    """The driver's last line on replaying the recording at `path`, without its program's and
    the file's names."""
    done = subprocess.run([os.path.join(BUILD, "blixo-scenario"), "--replay", path], capture_output=True, text=True,
                          timeout=60)
    said = (done.stdout + done.stderr).strip().split("\n")[-1]
    return said.removeprefix("blixo-scenario: ").removeprefix(path + ": ")


# What the page says in its console, kept from the start of each document.
CONSOLE_KEPT = ("window.saidInConsole = []; { const log = console.log.bind(console);"
                " console.log = (...a) => { window.saidInConsole.push(a.join(' ')); log(...a); }; }")
# The bar's line while a replay plays.
REPLAYING = "(() => { const r = document.getElementById('replaying'); return r.hidden ? '' : r.textContent; })()"


def choose_file(browser, path):
    """The bar's "open a replay" given the file at `path`, as a player's choice would."""
    root = browser.call("DOM.getDocument")["root"]["nodeId"]
    chooser = browser.call("DOM.querySelector", nodeId=root, selector="#replay-file")["nodeId"]
    browser.call("DOM.setFileInputFiles", files=[os.path.abspath(path)], nodeId=chooser)


def drop_file(browser, path):
    """The file at `path` dragged onto the page and dropped on the canvas."""
    data = {"items": [], "files": [os.path.abspath(path)], "dragOperationsMask": 1}
    for kind in ("dragEnter", "dragOver", "drop"):
        browser.call("Input.dispatchDragEvent", type=kind, x=400, y=300, data=data)


def replays(browser, site):
    """Recordings replayed in the page, by link and by a file chosen in the bar, end with the
    desktop's own last line for each, on the page and in its console."""
    step("replays: a whole match recorded on the desktop, linked by ?replay=, plays to agrees")
    linked = os.path.join(SITE, "test-replays")
    os.makedirs(linked, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="blixo-replays-")
    kept = browser.call("Page.addScriptToEvaluateOnNewDocument", source=CONSOLE_KEPT)["identifier"]
    # The replays play on the page's clocks made to run fast: a match's 96 s in a few.
    fast = browser.call("Page.addScriptToEvaluateOnNewDocument", source=FAST_CLOCKS)["identifier"]
    try:
        match = os.path.join(HERE, "..", "recordings", "level1.rec")
        shutil.copy(match, linked)
        expected = desktop_says(match)
        if not expected.startswith("replay: agrees over "):
            fail(f"the driver says {expected!r} of {match}")
        began = time.time()
        open_page(browser, f"{site}/index.html?replay=test-replays/level1.rec")
        wait_until(browser, REPLAYING, 10, "the bar's line while the replay plays")
        said = wait_until(browser, f"(({NOTICE}).startsWith('replay') ? {NOTICE} : '')", 60, "the replay's end")
        print(f"   the match replayed in {time.time() - began:.1f} s on clocks {FAST} times as fast", flush=True)
        if said != expected:
            fail(f"the page's replay ends with {said!r}, the desktop's with {expected!r}")
        if "blixo-blaxo: " + expected not in browser.evaluate("window.saidInConsole"):
            fail(f"the console does not say {expected!r}: {browser.evaluate('window.saidInConsole')}")
        if browser.evaluate(REPLAYING):
            fail("the bar still says a replay plays once it ended")

        step("replays: a link to no file, or to another site, gets its line")
        other = site.replace("127.0.0.1", "localhost") + "/test-replays/level1.rec"
        missing = os.path.join(scratch, "none.rec")
        for address, line in (("test-replays/none.rec", desktop_says(missing)),
                              (other, "on another site: the page replays recordings of its own site only"
                                      f" ({site})")):
            open_page(browser, f"{site}/index.html?replay={address}")
            said = wait_until(browser, NOTICE, 10, f"the page's line for ?replay={address}")
            if said != f"{address}: {line}":
                fail(f"the page says {said!r} for ?replay={address}, not {address + ': ' + line!r}")
        if any(u.startswith(other) for u in browser.urls.values()):
            fail(f"the page fetched {other}")
        # (The browser's console names the file the site did not have: that error was asked for.)
        browser.errors = [e for e in browser.errors if not ("404" in e and "/test-replays/none.rec" in e)]

        step("replays: damaged or foreign files chosen in the bar or dropped on the page get the desktop's lines")
        with open(match) as f:
            lines = f.read().split("\n")[:-1]
        state = next(i for i, line in enumerate(lines) if line.startswith("# state 40 "))
        cut = next(i for i, line in enumerate(lines) if i > state and line.startswith("# check "))
        key = next(i for i, line in enumerate(lines) if i > cut and line.startswith("press "))
        cases = {
            # A line changed after its check was written.
            "damaged.rec": "".join(line + "\n" for line in lines[:key] + ["press Q"] + lines[key + 1:]).encode(),
            "picture.rec": Path(SITE, "icon.png").read_bytes(),
            "rules.rec": resealed(["# rules 999" if line.startswith("# rules ") else line for line in lines]),
            "empty.rec": b"",  # (dropped on the page)
            # Whole blocks as the game writes them, with a digest it does not give.
            "differs.rec": resealed(lines[:state] + [lines[state].replace("hash=", "hash=0")] + lines[state + 1:]),
            # A game killed after its first seconds.
            "cut.rec": "".join(line + "\n" for line in lines[:cut + 1]).encode(),
        }
        open_page(browser, site + "/index.html")
        browser.wait_for_pixel(274, 100, "ffff00", 10, "the start menu")
        for name, data in cases.items():
            path = os.path.join(scratch, name)
            with open(path, "wb") as f:
                f.write(data)
            line = desktop_says(path)
            if name in ("differs.rec", "cut.rec"):
                expected = line
            else:
                expected = f"{name}: {line}"
            browser.evaluate("Blixo.notice('', 0)")
            (drop_file if name == "empty.rec" else choose_file)(browser, path)
            said = wait_until(browser, NOTICE, 15, f"the page's line for {name}")
            if said != expected:
                fail(f"the page says {said!r} for {name}, the desktop {expected!r}")
            if "blixo-blaxo: " + expected not in browser.evaluate("window.saidInConsole"):
                fail(f"the console does not say {expected!r} for {name}")
            print(f"   {said}", flush=True)

        step("replays: Escape leaves a replay, and the page's own game comes back")
        choose_file(browser, match)
        wait_until(browser, REPLAYING, 10, "the bar's line while the replay plays")
        press(browser, "Escape")
        said = wait_until(browser, NOTICE, 10, "the page's line once the replay was left")
        if not re.fullmatch(r"replay left at pass \d+; it agreed until then", said):
            fail(f"the page says {said!r} once the replay was left")
        browser.wait_for_pixel(274, 100, "ffff00", 10, "the page's own start menu after the replay")
        if browser.evaluate("Blixo.playing") is not True or browser.evaluate(REPLAYING):
            fail("the page's own game did not come back after the replay")
    finally:
        browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=fast)
        browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=kept)
        shutil.rmtree(linked, ignore_errors=True)
        shutil.rmtree(scratch, ignore_errors=True)


def downloaded(browser, path, opponent):
    """The recording the bar offers, written to `path`; its header says the page made it, with the
    computer's strength if it played."""
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(browser.evaluate("Blixo.recording.blob.text()"))
    with open(path, encoding="utf-8") as f:
        header = f.read().split("\n")[:5]
    if header[3] != "# window page" or (header[4] == f"# opponent {opponent}") != bool(opponent):
        fail(f"the recording's header is {header}")
    return path


def start_and_steer(browser):
    """From the start menu, the page's player starts a match at level 1 and steps about in it."""
    browser.wait_for_pixel(274, 100, "ffff00", 10, "the start menu")
    browser.click(60, 110)
    browser.click(719, 567)
    browser.wait_for_pixel(128, 316, "000000", 15, "the match screen")
    for _ in range(4):
        press(browser, "d")
        browser.pump(0.25)


def recorded_here(browser, site):
    step("recorded here: the page's own game against the computer, left by Escape, replays to agrees headlessly")
    scratch = tempfile.mkdtemp(prefix="blixo-recorded-")
    fast = browser.call("Page.addScriptToEvaluateOnNewDocument", source=FAST_CLOCKS)["identifier"]
    try:
        open_page(browser, site + "/index.html?computer=hard")
        start_and_steer(browser)
        press(browser, "Escape")
        wait_until(browser, "!document.getElementById('recording').hidden", 10, "the bar's offer of the recording")
        path = downloaded(browser, os.path.join(scratch, "here.rec"), "hard")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if not re.search(r"^computer 2 hard \d+$", text, re.M) or "\n# end program\n" not in text:
            fail("the recording names no computer or lacks its end")
        said = desktop_says(path)
        print(f"   {said}", flush=True)
        if not re.fullmatch(r"replay: agrees over \d+ passes, score \d+-\d+", said) or int(said.split()[3]) < 100:
            fail(f"the driver replays the page's own game to {said!r}")
    finally:
        browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=fast)
        shutil.rmtree(scratch, ignore_errors=True)


# The guest of recorded_online: he steers a little once the match is on, and leaves.
RECORDED_GUEST = "wait 9000\npress W\nwait 300\nrelease W\npress Down\nwait 500\nrelease Down\nwait 1500\n"


def recorded_online(browser, site):
    """A match played online in the page is offered to download; the recording replays to
    agrees on the desktop's driver and in the page."""
    step("recorded online: the page's match, downloaded, replays to agrees headlessly and in the page")
    scratch = tempfile.mkdtemp(prefix="blixo-recorded-")
    try:
        open_page(browser, site + "/index.html")
        browser.wait_for_pixel(274, 100, "ffff00", 10, "the start menu")
        if not browser.evaluate("document.getElementById('recording').hidden"):
            fail("the bar offers a recording before any online match")
        browser.evaluate("document.getElementById('open-room').click()")
        code = wait_until(browser, ROOM_CODE, 10, "the room's code in the bar")
        script = os.path.join(scratch, "guest.scn")
        with open(script, "w") as f:
            f.write(RECORDED_GUEST)
        guest = Program("blixo-scenario", f"--online={code}", "--server=ws" + site[len("http"):], script)
        try:
            guest.line(10, "the guest's first line")
            wait_until(browser, f"!({NOTICE})", 10, "the page's notice gone once the guest is in")
            start_and_steer(browser)
            status, out, said = guest.finish(30, "the guest's script")
        finally:
            guest.stop()
        if status != 0:
            fail(f"the guest's script ended with status {status}: {out} {said}")
        # (The page's own game before it, ended by opening the room, was offered first.)
        name = f"blixo-blaxo-{code}.rec"
        wait_until(browser, f"!document.getElementById('recording').hidden &&"
                   f" document.getElementById('recording').download === '{name}'", 10, "the bar's offer of the recording")
        path = downloaded(browser, os.path.join(scratch, name), "")
        expected = desktop_says(path)
        if not re.fullmatch(r"replay: agrees over \d+ passes, score \d+-\d+", expected):
            fail(f"the driver replays the page's recording to {expected!r}")
        # (Passes run while a loop does: the match's some 4 s of play, and the menu's disc.)
        passes = int(expected.split()[3])
        if passes < 90:
            fail(f"the page's recording holds {passes} passes, not the match's")
        print(f"   {expected}", flush=True)
        # (The page's player, alone in his room, leaves it for the page afresh, on fast clocks.)
        fast = browser.call("Page.addScriptToEvaluateOnNewDocument", source=FAST_CLOCKS)["identifier"]
        try:
            open_page(browser, site + "/index.html")
            choose_file(browser, path)
            said = wait_until(browser, f"(({NOTICE}).startsWith('replay') ? {NOTICE} : '')", 40, "the page's replay")
        finally:
            browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=fast)
        if said != expected:
            fail(f"the page replays its own recording to {said!r}, the driver to {expected!r}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def check_fetched(browser, site):
    step("what the page fetched")
    browser.pump(0.5)
    foreign = [u for u in browser.urls.values() if not u.startswith(site) and not u.startswith("data:")]
    if foreign:
        fail(f"fetched from elsewhere: {foreign}")
    if "--figures" in sys.argv:
        print(f"downloaded in all: {sum(browser.downloads.values())} bytes in {len(browser.downloads)} files")
        for rid, size in sorted(browser.downloads.items(), key=lambda kv: -kv[1]):
            print(f"  {size:9d} {browser.urls.get(rid, '?')[len(site):]}")
    if browser.errors:
        fail("errors in the console: " + "; ".join(browser.errors))


# The moment of the match (ms after the intro) at which the rejoin step reloads the page:
# BLIXO_REJOIN_AT=89000 measures a rejoin late in the match.
REJOIN_AT = int(os.environ.get("BLIXO_REJOIN_AT", "4000"))
# Injected into every page of the rejoin step: what the page prints, and the notices it shows,
# each with the moment (ms since the epoch).
HEARD = """(() => { window.said = []; window.notices = [];
  const log = console.log.bind(console);
  console.log = (...words) => { window.said.push([Date.now(), words.join(' ')]); log(...words); };
  document.addEventListener('DOMContentLoaded', () => { const n = document.getElementById('notice');
    if (n) new MutationObserver(() => { if (!n.hidden) window.notices.push([Date.now(), n.textContent]); })
      .observe(n, {attributes: true, childList: true, characterData: true, subtree: true}); });
})()"""


def wait_for_match_screen(browser, seconds, what):
    """Waits for the match's screen by its bottom bumper, where no mallet ever stands: the host
    here steps from the match's first ticks on, and his mallet stands on its start place for a
    tenth of a second only, less than the time between two looks at the page."""
    end = time.time() + seconds
    while not near(browser.pixel(380, 536), "20e0f0", 8) and time.time() < end:
        browser.pump(0.1)
    if not near(browser.pixel(380, 536), "20e0f0", 8):
        fail(f"{what}: the canvas shows {browser.pixel(380, 536)} at the match's bottom bumper after {seconds} s")


def hold(browser, name, seconds):
    browser.key(name, True)
    browser.pump(seconds)
    browser.key(name, False)


def rejoined_after_reload(browser, site):
    """The page as the guest of a driver's room, reloaded in mid-match: it takes its seat back
    with the token its tab kept, catches up on the room's log and plays on in lockstep; the host
    waits meanwhile and is never told "lost"; a third driver watching from then on agrees with
    the host to the end, and the page's bar counts him."""
    sys.path.insert(0, os.path.join(HERE, "..", "net"))
    from whole_match import LOOK, MATCH_FROM, NEXT_AT, script, steering
    server = "ws" + site[len("http"):]
    mark, marked = MATCH_FROM + REJOIN_AT, "launches=0"  # (printed by `print launches` alone)
    ends = mark + 8000
    looks = [(moment, LOOK) for moment in range(2500, ends, 2500)] + [(mark, LOOK)]
    steps = [event for event in steering(1, ["W", "S", "A", "D", "Q", "E", "Z", "C"]) if event[0] < ends - 1000]
    scratch = tempfile.mkdtemp(prefix="blixo-rejoin-")
    heard = browser.call("Page.addScriptToEvaluateOnNewDocument", source=HEARD)["identifier"]
    host = watcher = None
    try:
        step(f"rejoin: the page joins a driver's room as its guest and plays; reloaded at the match's {REJOIN_AT} ms")
        # The host reads his script as it is fed: he stands still at the moment of the reload (his
        # output so far out, as he reads on), and the match waits for him there.
        events = [(0, "click Form4.Label3"), (NEXT_AT, "click Form4.Image1")] + looks + steps
        with open(os.path.join(scratch, "watcher.scn"), "w") as f:
            f.write(f"wait 2000\n{LOOK}\nwait 20000\n")
        host = Program("blixo-scenario", "--online", f"--server={server}", fed=True)
        host.feed(script([e for e in events if e[0] <= mark], mark) + "print launches\n")
        code = host.line(10, "the host's room").split()[1]
        open_page(browser, f"{site}/index.html?room={code}")
        wait_until(browser, f"{ROOM_CODE} === {json.dumps(code)} && !({NOTICE})", 10, "the page seated in the room")
        kept = browser.evaluate(f"sessionStorage.getItem('blixo-seat-{code}')") or ""
        if not re.fullmatch(r"[0-9a-f]{32}", kept):
            fail(f"the page keeps {kept!r} as its seat's token")
        wait_for_match_screen(browser, 20, "the match screen")
        hold(browser, "ArrowDown", 0.3)
        while host.line(REJOIN_AT / 1000 + 30, "the host at the moment of the reload") != marked:
            pass

        step("rejoin: the page reloaded takes its seat back, catches up and plays on")
        reloaded = time.time()
        browser.call("Page.reload")
        said = wait_until(browser, "typeof said !== 'undefined' && said.find(l => l[1].includes('rejoined at tick'))",
                          20, "the page reloaded taking its seat back")
        host.feed(script([(moment - mark, line) for moment, line in events if moment > mark], ends - mark), last=True)
        took = said[0] / 1000 - reloaded
        tick = int(said[1].split()[-1])
        print(f"   the page took its seat back {took:.2f} s after its reload, at tick {tick}", flush=True)
        if tick * 34 < mark:
            fail(f"the page reloaded went on from tick {tick}, before the match's {mark} ms")
        notices = [text for _, text in browser.evaluate("notices")]
        if not notices or not notices[-1].startswith("catching up") and "catching up" not in notices:
            fail(f"the page reloaded showed {notices}, never \"catching up\"")
        if browser.evaluate(NOTICE):
            fail(f"the page still says {browser.evaluate(NOTICE)!r} once it caught up")
        wait_for_match_screen(browser, 10, "the page caught up")
        watcher = Program("blixo-scenario", f"--watch={code}", f"--server={server}",
                          os.path.join(scratch, "watcher.scn"))
        if watcher.line(10, "the watcher") != f"watching {code}":
            fail(f"the watcher's first line is {watcher.out[-1]!r}")
        hold(browser, "Home", 0.3)
        wait_until(browser, "document.getElementById('watchers').textContent === '1 watching'", 10,
                   "the page's bar counting the watcher")
        host_status, host_out, host_err = host.finish(REJOIN_AT / 1000 + 60, "the host's script")
        watcher_status, watcher_out, watcher_err = watcher.finish(30, "the watcher")
        said = wait_until(browser, NOTICE, 10, "the page's notice once the host left")
        if "the other player left" not in said:
            fail(f"the page says {said!r} once the host left")
        notices = [text for _, text in browser.evaluate("notices")]
        rejoined = [line for _, line in browser.evaluate("said") if "rejoined" in line]
    finally:
        browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=heard)
        for each in (host, watcher):
            if each:
                each.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    no_differ(browser, host_err + watcher_err, "the page reloaded")
    # (Once, though a loop's passes run the history's last ticks from within a tick of it.)
    if len(rejoined) != 1:
        fail(f"the page reloaded says {rejoined}")
    if any("differ" in text or "lost" in text for text in notices):
        fail(f"the page reloaded said {notices}")
    played = [line for line in host_out if line.startswith("score1=")]
    if host_status or host_err or "lost" in host_out or len(played) != len(looks):
        fail(f"the host of the page reloaded: status {host_status}, {host_out}, {host_err!r}")
    # The page's mallet (the right one) went down before the reload, and up after it.
    at_mark = host_out[host_out.index(marked) - 1]
    if played[-1].split()[-3] == at_mark.split()[-3]:
        fail(f"the page's steps after the reload did not reach the host: {at_mark} then {played[-1]}")
    # (A watcher's copy that parts from either player's digests says so, and fails.)
    if watcher_status or watcher_err or watcher_out[-1:] != ["ended"] or len(watcher_out) < 3:
        fail(f"the watcher from the reload on: status {watcher_status}, {watcher_out}, {watcher_err!r}")
    if browser.evaluate(f"sessionStorage.getItem('blixo-seat-{code}')") is not None or "room=" in browser.evaluate(
            "location.search"):
        fail("the page keeps its seat once the match is over")
    print(f"   the host printed {played[-1]}", flush=True)


# Injected into the pages of the step below: each pageshow, whether the page came from the
# browser's back-forward cache.
SHOWS = "window.shows = []; addEventListener('pageshow', (e) => window.shows.push(e.persisted));"


def go_and_come_back(browser, site, away):
    """The page goes to about:blank for `away` seconds and comes back by history (back): what its
    sockets said and did from its going on, and the moment it was back."""
    history = browser.call("Page.getNavigationHistory")
    back = history["entries"][history["currentIndex"]]["id"]
    went = len(browser.sockets)
    browser.call("Page.navigate", url="about:blank")
    browser.pump(away)
    browser.call("Page.navigateToHistoryEntry", entryId=back)
    wait_until(browser, f"location.href.startsWith({json.dumps(site)}) && typeof Blixo !== 'undefined'", 10,
               "the page back")
    return went, time.time()


def went_and_came_back(browser, site):
    """A page in a match goes to another address for 10 s and comes back by its link (history
    back): as it goes its connection closes as a drop (no bye), so that the room server holds
    its seat; back from the browser's cache it takes the seat back by itself and the match goes
    on, the host (a driver) never told "lost". A host's page that goes while it waits for a
    guest says bye, and its room is let go; back, it starts afresh."""
    sys.path.insert(0, os.path.join(HERE, "..", "net"))
    from whole_match import LOOK, MATCH_FROM, NEXT_AT, script
    server = "ws" + site[len("http"):]
    ends = MATCH_FROM + 12000
    scratch = tempfile.mkdtemp(prefix="blixo-went-")
    shows = browser.call("Page.addScriptToEvaluateOnNewDocument", source=SHOWS)["identifier"]
    heard = browser.call("Page.addScriptToEvaluateOnNewDocument", source=HEARD)["identifier"]
    host = None
    try:
        step("went: the page, a guest in a match, goes to about:blank for 10 s and comes back by its link")
        with open(os.path.join(scratch, "host.scn"), "w") as f:
            f.write(script([(0, "click Form4.Label3"), (NEXT_AT, "click Form4.Image1")] +
                           [(moment, LOOK) for moment in range(2500, ends, 2500)], ends))
        host = Program("blixo-scenario", "--online", f"--server={server}", os.path.join(scratch, "host.scn"))
        code = host.line(10, "the host's room").split()[1]
        open_page(browser, f"{site}/index.html?room={code}")
        wait_until(browser, f"{ROOM_CODE} === {json.dumps(code)} && !({NOTICE})", 10, "the page seated in the room")
        token = browser.evaluate(f"sessionStorage.getItem('blixo-seat-{code}')")
        browser.wait_for_pixel(128, 316, "000000", 20, "the match screen")
        browser.pump(2)
        went, back = go_and_come_back(browser, site, 10)
        said = browser.sockets[went:]
        if browser.evaluate("shows") != [False, True]:
            fail(f"the page came back not from the browser's cache: pageshow said {browser.evaluate('shows')}, {said}")
        gone = [what for moment, what, _ in said if moment < back]
        if any(text == "bye" for _, what, text in said if what == "sent") or "closed" not in gone:
            fail(f"the page going said or did {said}, not a connection closed without bye")
        wait_until(browser, f"{ROOM_CODE} === {json.dumps(code)} && !({NOTICE}).includes('lost')", 5,
                   "the page back in its room")
        end = time.time() + 15
        while not any(what == "received" and text == "rejoined 2" for _, what, text in browser.sockets[went:]) \
                and time.time() < end:
            browser.pump(0.2)
        again = [(what, text) for moment, what, text in browser.sockets[went:] if moment >= back]
        if ("sent", f"rejoin {code} {token}") not in again or ("received", "rejoined 2") not in again:
            fail(f"the page back did not take its seat back with its token: {again}")
        print(f"   the page took its seat back {[m for m, w, t in browser.sockets[went:] if t == 'rejoined 2'][0] - back:.2f} s"
              " after it came back", flush=True)
        hold(browser, "Home", 0.3)
        status, out, err = host.finish(60, "the host's script")
        notices = [text for _, text in browser.evaluate("notices")]
    finally:
        browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=shows)
        browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=heard)
        if host:
            host.stop()
    no_differ(browser, err, "the page that went and came back")
    looks = [line for line in out if line.startswith("score1=")]
    if status or err or "lost" in out or len(looks) != len(range(2500, ends, 2500)):
        fail(f"the host of the page that went: status {status}, {out}, {err!r}")
    if any("lost" in text or "differ" in text for text in notices):
        fail(f"the page that went and came back said {notices}")

    step("went: a host's page waiting for a guest goes: its room is let go; back, it starts afresh")
    try:
        open_page(browser, site + "/index.html")
        browser.wait_for_pixel(274, 100, "ffff00", 10, "the start menu")
        browser.evaluate("document.getElementById('open-room').click()")
        code = wait_until(browser, ROOM_CODE, 10, "the room's code in the bar")
        history = browser.call("Page.getNavigationHistory")
        back = history["entries"][history["currentIndex"]]["id"]
        browser.call("Page.navigate", url="about:blank")
        browser.pump(1)
        with open(os.path.join(scratch, "guest.scn"), "w") as f:
            f.write("wait 1000\n")
        guest = Program("blixo-scenario", f"--online={code}", f"--server={server}", os.path.join(scratch, "guest.scn"))
        status, out, err = guest.finish(20, "the guest of the room let go")
        if status == 0 or "no room" not in err:
            fail(f"a guest of the room the page let go: status {status}, {out}, {err!r}")
        browser.call("Page.navigateToHistoryEntry", entryId=back)
        browser.pump(1)
        wait_until(browser, "typeof Blixo !== 'undefined' && Blixo.playing === true", 10, "the page back, afresh")
        browser.wait_for_pixel(274, 100, "ffff00", 10, "the page's own game, afresh")
        if browser.evaluate(ROOM_CODE):
            fail(f"the page back shows room {browser.evaluate(ROOM_CODE)!r}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def watched_host_page(browser, site):
    """A host's page shows the watch link (?watch=CODE) beside the room's, with its own copy
    button, and counts the watchers of its match in the bar."""
    server = "ws" + site[len("http"):]
    step("watched: a host's page shows its watch link, and how many watch")
    # (In a window wide enough for the whole bar, whose notice then points above.)
    browser.call("Emulation.setDeviceMetricsOverride", width=1800, height=900, deviceScaleFactor=1, mobile=False)
    open_page(browser, site + "/index.html")
    browser.wait_for_pixel(274, 100, "ffff00", 10, "the start menu")
    browser.evaluate("document.getElementById('open-room').click()")
    code = wait_until(browser, ROOM_CODE, 10, "the room's code in the bar")
    notice = wait_until(browser, NOTICE, 10, "the waiting host's notice")
    if browser.evaluate("document.getElementById('bar').classList.contains('compact')") or \
            not notice.startswith("waiting for the other player") or "its code or its link, above" not in notice:
        fail(f"the host's page with its whole bar says {notice!r}")
    link = browser.evaluate("document.getElementById('watch-link').value")
    # (Shown beside the room's link: in the bar's menu where the bar is too narrow for both.)
    shown = browser.evaluate("(() => { const bar = document.getElementById('bar'), menu = document.getElementById('bar-menu');"
                             " const compact = bar.classList.contains('compact'); if (compact) menu.click();"
                             " const shown = ['room-link', 'watch-link', 'copy-watch-link'].every("
                             "id => document.getElementById(id).offsetWidth > 0);"
                             " if (compact) menu.click(); return shown; })()")
    if link != f"{site}/index.html?watch={code}" or not shown:
        fail(f"the watch link is {link!r}, shown {shown}")
    browser.call("Emulation.setFocusEmulationEnabled", enabled=True)
    browser.call("Browser.grantPermissions", permissions=["clipboardReadWrite", "clipboardSanitizedWrite"],
                 origin=site)
    browser.evaluate("document.getElementById('copy-watch-link').click()")
    wait_until(browser, "document.getElementById('watch-copied').textContent === 'copied'", 5, "the watch link copied")
    if browser.evaluate("navigator.clipboard.readText()") != link:
        fail("the watch link's button copied something else")
    browser.call("Emulation.setFocusEmulationEnabled", enabled=False)
    scratch = tempfile.mkdtemp(prefix="blixo-watched-")
    guest = watcher = None
    try:
        # The guest stays a few seconds; the watcher comes once the match is on, and goes first.
        for name, text in (("guest", "wait 8000\n"), ("watcher", "wait 2000\n")):
            with open(os.path.join(scratch, name + ".scn"), "w") as f:
                f.write(text)
        guest = Program("blixo-scenario", f"--online={code}", f"--server={server}", os.path.join(scratch, "guest.scn"))
        guest.line(10, "the guest's token")
        wait_until(browser, f"!({NOTICE})", 10, "the page's notice gone once the guest is in")
        if browser.evaluate("document.getElementById('watchers').textContent"):
            fail("the bar counts watchers before any came")
        watcher = Program("blixo-scenario", f"--watch={code}", f"--server={server}",
                          os.path.join(scratch, "watcher.scn"))
        if watcher.line(10, "the watcher's first line") != f"watching {code}":
            fail(f"the watcher's first line is {watcher.out[-1]!r}")
        wait_until(browser, "document.getElementById('watchers').textContent === '1 watching'", 10,
                   "the bar counting the watcher")
        wait_until(browser, "document.getElementById('watchers').textContent === ''", 10,
                   "the bar once the watcher went")
        guest.finish(20, "the guest")
        watcher.finish(10, "the watcher")
    finally:
        for each in (guest, watcher):
            if each:
                each.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    said = wait_until(browser, f"(({NOTICE}).includes('the other player left') && {NOTICE})", 10,
                      "the host's page once the guest went")
    no_differ(browser, "", "the watched host")
    browser.call("Emulation.setDeviceMetricsOverride", width=1024, height=768, deviceScaleFactor=1, mobile=False)


# Where the notice lies and whether its text overflows it: its box, the canvas's, its widths, and
# about how many lines it holds (its height less its padding, in its font's size).
NOTICE_BOX = ("(() => { const e = document.getElementById('notice'), n = e.getBoundingClientRect(),"
              " c = Blixo.canvas.getBoundingClientRect();"
              " return {notice: [n.left, n.right], canvas: [c.left, c.right], scroll: e.scrollWidth, width: e.clientWidth,"
              " lines: (n.height - 36) / parseFloat(getComputedStyle(e).fontSize)}; })()")


def notices_fit(browser, site):
    """A notice wider than the canvas wraps onto more lines within the canvas, an address or a
    file's name broken where it must, never cut at the edges: in a window of usual size, a wide
    one and a phone's."""
    step("a notice wider than the canvas wraps within it, never cut")
    open_page(browser, site + "/index.html")
    browser.wait_for_pixel(274, 100, "ffff00", 10, "the start menu")
    line = ("the room server wss://rooms.example.org/rooms is refused: its certificate is signed by no authority"
            " this machine trusts (a private authority is given by SSL_CERT_FILE=/home/somebody/certificates/"
            "a-private-authority-for-the-rooms-of-this-club.pem)")
    try:
        for width, height in ((1024, 768), (1800, 700), (400, 700)):
            browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=1,
                         mobile=False)
            browser.pump(0.3)
            browser.evaluate(f"Blixo.notice({json.dumps(line)}, 0)")
            box = browser.evaluate(NOTICE_BOX)
            (left, right), (canvas_left, canvas_right) = box["notice"], box["canvas"]
            if left < canvas_left - 1 or right > canvas_right + 1 or box["scroll"] > box["width"] or box["lines"] < 2.2:
                fail(f"at {width} x {height} the notice lies at {box} (the notice's edges, the canvas's, its text's"
                     " width and its own, its lines)")
    finally:
        browser.evaluate("Blixo.notice('', 0)")
        browser.call("Emulation.setDeviceMetricsOverride", width=1024, height=768, deviceScaleFactor=1, mobile=False)

if __name__ == "__main__":
    main()
