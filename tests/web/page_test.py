#!/usr/bin/python3
"""The game's web page in a real browser: serves build-web/, opens it in headless Chromium and
drives it over the DevTools protocol with keys and clicks, reading the canvas's pixels. It
checks the menu, NEXT leading through the intro to the match, a held D moving the left mallet,
a goal opening the goal pause and Space closing it, and Escape ending the game with the
page's offer to start again; and it fails on any error in the page's console or any file
fetched from another host.

usage: page_test.py SITE_FOLDER [--figures] [--shots=FOLDER]
  --figures  also prints the download's size and the time to the first screen
  --shots    keeps a screenshot of the page at each screen (menu, match, goal pause)
"""
import base64
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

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


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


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
        self.urls = {}
        for domain in ("Runtime", "Log", "Network", "Page"):
            self.call(f"{domain}.enable")
        # A window of a usual size: the canvas is scaled up to fill it.
        self.call("Emulation.setDeviceMetricsOverride", width=1024, height=768, deviceScaleFactor=1, mobile=False)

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
        """The canvas's colour at (x, y) of its 800 x 600 pixels, as "rrggbb"."""
        rgba = self.evaluate(f"typeof Blixo === 'undefined' || !Blixo.ctx ? [0, 0, 0] :"
                             f" Array.from(Blixo.ctx.getImageData({x}, {y}, 1, 1).data)")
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
            "ArrowDown": ("ArrowDown", "ArrowDown", 40)}

    def key(self, name, down):
        key, code, number = self.KEYS[name]
        event = {"type": "keyDown" if down else "keyUp", "key": key, "code": code, "windowsVirtualKeyCode": number}
        if down and len(key) == 1:
            event["text"] = key
        self.call("Input.dispatchKeyEvent", **event)


def main():
    if not os.path.exists(os.path.join(SITE, "index.html")):
        fail(f"no page in {SITE}: build it first (bash tools/web.sh --build)")
    server = serve(SITE)
    browser = Browser()
    try:
        run(browser, f"http://127.0.0.1:{server.server_address[1]}")
    finally:
        browser.close()
        server.shutdown()
    print("web page checks passed")


# Darker pixels in player 2's name box (its text; the box is light yellow).
INK_IN_NAME_BOX_2 = ("(() => { const d = Blixo.ctx.getImageData(552, 406, 190, 30).data; let n = 0;"
                     " for (let i = 0; i < d.length; i += 4) if (d[i] < 153) ++n; return n; })()")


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

    step("names in any script")
    # Each script typed into player 1's name box adds ink of its own there (columns of the
    # light yellow box that hold darker text); the fonts for CJK and emoji arrive as needed.
    # The box has the focus from the start: no click is needed before typing.
    ink = ("(() => { const d = Blixo.ctx.getImageData(158, 402, 200, 36).data; let n = 0;"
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

    step("HELP shows the help text over the game, and Escape closes it")
    browser.click(459, 568)
    end = time.time() + 5
    while not browser.evaluate("!document.getElementById('help').hidden && "
                               "document.querySelector('#help pre').textContent.length > 200") and time.time() < end:
        browser.pump(0.1)
    if browser.evaluate("document.getElementById('help').hidden"):
        fail("no help after a click on HELP")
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
        if browser.pixel(x, y) != colour:
            fail(f"{what}: {browser.pixel(x, y)} at {x},{y}, not {colour}")

    browser.shot("match")

    step("a held D moves the left mallet")
    browser.key("d", True)
    browser.pump(0.4)
    moved = browser.pixel(128, 316) != "000000"
    browser.key("d", False)
    if not moved:
        fail("the left mallet is still on its start place")

    step("a goal opens the goal pause")
    # Level 1: the left player's strike to the right from his start place scores within seconds.
    goal = False
    for _ in range(12):
        for key in ("d", "a"):
            browser.key(key, True)
            browser.pump(0.4)
            browser.key(key, False)
            for _ in range(8 if key == "d" else 1):
                if browser.pixel(630, 150) == "000000":
                    goal = True
                    break
                browser.pump(0.2)
            if goal:
                break
        if goal:
            break
    if not goal:
        fail("no goal within half a minute of play")
    browser.shot("goal")
    red = browser.evaluate("(() => { const d = Blixo.ctx.getImageData(126, 144, 511, 83).data; let n = 0;"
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


if __name__ == "__main__":
    main()
