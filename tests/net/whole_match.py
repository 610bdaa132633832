"""A whole level-3 match played by two sides of a network game, each its own player, and what
both sides' outputs must show; shared by the direct game's tests and the online rooms'."""
import random
import subprocess
import time

NEXT_AT = 1000                  # the host starts the match
MATCH_FROM = NEXT_AT + 6000     # after the intro
RESULTS_AT = MATCH_FROM + 90000
LAST_LOOK = RESULTS_AT + 2000
MALLETS = ["r.Left", "r.Top", "l.Left", "l.Top"]
LOOK = "print score1 score2 b.Left b.Top " + " ".join(MALLETS)
NAMES_BEFORE_NEXT = 'Form4.Text1.Text="" Form4.Text3.Text="Bob"'
NAMES_HANDED_OVER = 'gspeed=600 gname1="" gname2="Bob "'


class Checks:
    """Failed checks, each printed as it fails."""

    def __init__(self):
        self.failures = []

    def __call__(self, condition, what):
        if not condition:
            self.failures.append(what)
            print("FAILED:", what)
        return condition


class Side:
    """One run of the driver (a side of a network game), its output kept in files."""

    def __init__(self, driver, folder, name, options, script, check, env=None):
        self.name = name
        self.check = check
        path = folder / f"{name}.scn"
        path.write_text(script)
        self.out = open(folder / f"{name}.out", "w+")
        self.err = open(folder / f"{name}.err", "w+")
        self.started = time.monotonic()
        self.process = subprocess.Popen([driver, *options, str(path)], stdout=self.out, stderr=self.err, env=env)

    def first_lines(self, count, within):
        """The first `count` lines of its output, waiting up to `within` seconds for them (fewer
        when it ends or the time is up)."""
        end = time.monotonic() + within
        with open(self.out.name) as out:
            while True:
                text = out.read()
                out.seek(0)
                lines = text.split("\n")[:-1]
                if len(lines) >= count or self.process.poll() is not None or time.monotonic() > end:
                    return lines[:count]
                time.sleep(0.05)

    def finish(self, within):
        """Waits up to `within` seconds for the side to end; keeps its status and output."""
        try:
            self.status = self.process.wait(timeout=max(0.0, self.started + within - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.status = self.process.wait()
            self.check(False, f"{self.name} ends within {within} s")
        self.ended = time.monotonic()
        self.out.seek(0)
        self.err.seek(0)
        self.lines = self.out.read().splitlines()
        self.errors = self.err.read()
        self.out.close()
        self.err.close()
        return self

    def took(self):
        return self.ended - self.started


def script(events, end):
    """A script of (moment in ms, line) events, a wait before each later moment, that ends at
    the moment `end`."""
    lines, now = [], 0
    for moment, line in sorted(events, key=lambda event: event[0]) + [(end, None)]:
        if moment > now:
            lines.append(f"wait {moment - now}")
            now = moment
        if line:
            lines.append(line)
    return "\n".join(lines) + "\n"


def looks():
    """What both sides print, at the same moments: the names, then the match every 2.5 s."""
    events = [(NEXT_AT - 100, "print Form4.Text1.Text Form4.Text3.Text"),
              (NEXT_AT + 500, "print gspeed gname1 gname2")]
    for moment in range(2500, RESULTS_AT, 2500):
        events += [(moment, LOOK), (moment, "screens")]
    return events + [(LAST_LOOK, "print gscore1 gscore2 Form6.Label2.Caption Form6.Label3.Caption"),
                     (LAST_LOOK, "screens")]


def steering(seed, keys):
    """A player who changes direction every 600 to 800 ms and presses Space every 3 s, which
    closes a goal pause."""
    draw = random.Random(seed)
    events = []
    moment = MATCH_FROM + draw.randrange(300)
    while moment < RESULTS_AT - 1000:
        key = draw.choice(keys)
        events += [(moment, f"press {key}"), (moment + draw.randrange(350, 650), f"release {key}")]
        moment += draw.randrange(600, 800)
    for moment in range(MATCH_FROM + 1500 + draw.randrange(1000), RESULTS_AT, 3000):
        events += [(moment, "press Space"), (moment + 60, "release Space")]
    return events


def host_script():
    """The host's player chooses level 3, starts and steers. He stays longer than the guest, so
    that his copy says the guest left."""
    return script([(0, "click Form4.Label3"), (NEXT_AT, "click Form4.Image1")] + looks()
                  + steering(1, ["W", "S", "A", "D", "Q", "E", "Z", "C", "Up", "Left"]), LAST_LOOK + 6000)


GUEST_ENDS = LAST_LOOK + 2000


def guest_events():
    """The guest types his name and steers."""
    return ([(0, 'type "Bob"')] + looks()
            + steering(2, ["Up", "Down", "Left", "Right", "Home", "End", "PageUp", "PageDown", "W", "D"]))


def guest_script():
    """The guest's events. He stays a while after the last look, so that the host, at most an
    input delay behind, sees it too before he leaves."""
    return script(guest_events(), GUEST_ENDS)


def values(line):
    return dict(word.split("=", 1) for word in line.split())


def check_match(check, host_lines, guest_lines):
    """Both copies print the same lines, the host's with the guest's name and mallet in it and
    'left' at its end, and the match ends on the results screen."""
    lines = host_lines
    check(lines[:-1] == guest_lines and lines[-1:] == ["left"],
          "both copies print the same lines, and the host's ends with 'left':\n"
          + "".join(f"  {h!r:60} {g!r}\n" for h, g in zip(lines, guest_lines) if h != g))
    check(NAMES_BEFORE_NEXT in lines, f"the host's menu shows the guest's name: {lines[:1]}")
    check(NAMES_HANDED_OVER in lines, f"the host's match has level 3 and the guest's name: {lines[1:2]}")
    match = [values(line) for line in lines if line.startswith("score1=")]
    for mallet in ("r", "l"):
        places = {(look[f"{mallet}.Left"], look[f"{mallet}.Top"]) for look in match} - {("unloaded",) * 2}
        check(len(places) > 5, f"the mallet {mallet} moves in the host's copy: {sorted(places)}")
    screens = [line for line in lines if line.startswith("screens:")]
    check(screens and screens[-1].startswith("screens: Form6+"),
          f"the match ends on the results screen: {screens[-1:]}")
    print("match: the results:", *[line for line in lines if line.startswith("gscore1=")])
