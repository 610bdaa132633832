#!/usr/bin/python3
"""The game's web page in a real browser: the room server (blixo-rooms --site) serves build-web/
and its rooms; the page opens in headless Chromium, driven over the DevTools protocol with keys
and clicks, reading the canvas's pixels. It checks the menu, NEXT leading through the intro to
the match, a held D moving the left mallet, a goal opening the goal pause and Space closing
it, and Escape ending the game with the page's offer to start again; the help in a monospaced
face, scrolled by its keys and within a phone's width; three matches in a row (on clocks made
to run fast) leaving the page's DOM, listeners and heap where the first left them. Online, against the
driver (blixo-scenario) on x86-64 while the page runs WebAssembly, every second's digests
compared: a page opens a room and the driver joins it by the code the page shows, both steer,
the page's player scores and the driver closes the goal pause; a page joins by its ?room=
link a room the driver opened; an unknown code gets its line. It fails on any error in the
page's console or any file fetched from another host.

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
    """A program of the native build, its standard output read line by line as it comes."""

    def __init__(self, name, *args):
        path = os.path.join(BUILD, name)
        if not os.access(path, os.X_OK):
            fail(f"no {path}: build it first (cmake --build {BUILD})")
        self.command = " ".join((name,) + args)
        self.process = subprocess.Popen([path, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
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
        flat_over_matches(browser, site)
        online(browser, site)
        watching(browser, site)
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
INK_IN_NAME_BOX_2 = ("(() => { const d = Blixo.ctx.getImageData(552, 406, 190, 30).data; let n = 0;"
                     " for (let i = 0; i < d.length; i += 4) if (d[i] < 153) ++n; return n; })()")


HELP_TEXT = "document.querySelector('#help pre')"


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
        if browser.pixel(x, y) != colour:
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
RIGHT_MALLET = ("(() => { const d = Blixo.ctx.getImageData(632, 283, 25, 71).data; let h = 0;"
                " for (const v of d) h = (h * 31 + v) | 0; return h; })()")
# Columns of player 1's name box (light yellow) that hold darker text.
INK_IN_NAME_BOX_1 = ("(() => { const d = Blixo.ctx.getImageData(158, 402, 200, 36).data; let n = 0;"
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
    browser.shot("room")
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
        # pace), the page's player goes away: the page says goodbye for him.
        browser.pump(max(0.0, paired + 9 - time.time()))
        no_differ(browser, "", "the driver hosting")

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


if __name__ == "__main__":
    main()
