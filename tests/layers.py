#!/usr/bin/env python3
"""The include arrows of the game's sources point down only.

Reads every #include of the C++ sources and fails on
- a cycle between folders;
- an arrow that the table of layers below does not allow (the platform core includes nothing
  above it; a backend includes only the core; the look lies below the match, and the match
  below the screens; the rink's geometry lies below the match and the computer opponent;
  the session layer knows only the core);
- a backend included from anywhere but app/ and the tests;
- SDL outside the SDL backend, and the browser's interfaces (emscripten) outside the web one.
The tests wire layers together as app/ does, so they may include any of them.

It also fails on a clock, a random source or the environment read in a deterministic layer
(see DETERMINISTIC below), whether by an include or by a call, comments aside.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORE = "platform"
BACKENDS = {"platform/sdl", "platform/headless", "platform/net", "platform/web"}
# What each folder may include besides itself: everything below it.
ALLOWED = {
    CORE: set(),
    **{backend: {CORE} for backend in BACKENDS},
    "look": {CORE},
    "rink": {CORE},
    "match": {CORE, "look", "rink"},
    "screens": {CORE, "look", "match", "rink"},
    "opponent": {CORE, "rink"},
    "rules": {CORE, "look", "match", "rink", "screens"},
    "session": {CORE, "rooms"},
    "play": {CORE, "look", "match", "rink", "screens", "rules", "session", "rooms"},
    "rooms": set(),
    "server": {"rooms"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)

# The game is a pure function of its inputs: recordings, the lockstep and watchers rest on it.
# So the layers that make the game read no clock, random source or environment of their own;
# the time, the time of day and the computer's seeds reach them as inputs of the machine. A
# header whose comments say it lies "outside the deterministic line" takes itself and its .cpp
# out, with the reason beside it: live play's pacing, the lockstep's pace and time-out, the
# recording's writer thread. (The build checks the compiled libraries the same way:
# cmake/Determinism.cmake.)
DETERMINISTIC = {CORE, "look", "rink", "match", "screens", "opponent", "rules", "session"}
OUTSIDE_THE_LINE = re.compile(r"outside\s+(//\s*)?the\s+(//\s*)?deterministic\s+(//\s*)?line", re.I)
FORBIDDEN_HEADERS = {
    "chrono": "a clock", "ctime": "a clock", "time.h": "a clock", "sys/time.h": "a clock",
    "random": "a random source", "thread": "threads and their sleeps", "future": "threads",
}
FORBIDDEN_NAMES = re.compile(
    r"\b(?P<clock>system_clock|steady_clock|high_resolution_clock|clock_gettime|gettimeofday|timespec_get)\b"
    r"|(?<![\w.>])(?P<clockcall>time|clock)\s*\("
    r"|\b(?P<random>random_device|srand|srandom|drand48|arc4random)\b|(?<![\w.>])(?P<randcall>rand|random)\s*\("
    r"|\b(?P<env>getenv|secure_getenv|environ)\b")
WHAT = {"clock": "a clock", "clockcall": "a clock", "random": "a random source", "randcall": "a random source",
        "env": "the environment"}
# Comments, and string and character literals, whose words are not code.
NOT_CODE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def folder_of(path):
    return str(pathlib.PurePosixPath(path).parent)


def sources():
    for path in sorted(ROOT.rglob("*")):
        rel = path.relative_to(ROOT).as_posix()
        if path.suffix in (".h", ".cpp") and not rel.startswith((".git/", "build")):
            yield rel


def code_of(text):
    """The text with comments and literals blanked, lines kept in place; includes stay."""
    def blank(m):
        t = m.group(0)
        if t.startswith('"') and re.search(r'#\s*include\s*$', text[text.rfind("\n", 0, m.start()) + 1:m.start()]):
            return t
        return re.sub(r"[^\n]", " ", t)
    return NOT_CODE.sub(blank, text)


def determinism_problems(rel, text):
    header = ROOT / (rel.rsplit(".", 1)[0] + ".h")
    if folder_of(rel) not in DETERMINISTIC or (header.exists() and OUTSIDE_THE_LINE.search(header.read_text())):
        return []
    code = code_of(text)
    problems = []
    for m in INCLUDE.finditer(code):
        if m.group(1) == "<" and m.group(2) in FORBIDDEN_HEADERS:
            line = code.count("\n", 0, m.start(2)) + 1
            problems.append(f"{rel}:{line}: includes <{m.group(2)}> ({FORBIDDEN_HEADERS[m.group(2)]})")
    for m in FORBIDDEN_NAMES.finditer(code):
        line = code.count("\n", 0, m.start()) + 1
        name = m.group(m.lastgroup)
        problems.append(f"{rel}:{line}: reads {WHAT[m.lastgroup]} ({name})")
    return problems


def main():
    problems = []
    unsteady = []  # clocks, random sources and the environment read in a deterministic layer
    arrows = {}  # folder -> {included folder: an include that shows it}
    for rel in sources():
        here = folder_of(rel)
        tests = here == "tests" or here.startswith("tests/")
        text = (ROOT / rel).read_text(errors="replace")
        unsteady += determinism_problems(rel, text)
        for kind, name in INCLUDE.findall(text):
            if kind == "<":
                if name.startswith("SDL") and here != "platform/sdl" and not tests:
                    problems.append(f"{rel}: includes <{name}> outside platform/sdl")
                if name.startswith("emscripten") and here != "platform/web":
                    problems.append(f"{rel}: includes <{name}> outside platform/web")
                continue
            there = folder_of(name)
            if there == here:
                continue
            arrows.setdefault(here, {}).setdefault(there, f"{rel} includes {name}")
            if there in BACKENDS and here != "app" and not tests:
                problems.append(f"{rel}: includes the backend {there} outside app/")
            elif not tests and here != "app":
                allowed = ALLOWED.get(here)
                if allowed is None:
                    problems.append(f"{rel}: its folder {here} is not in the table of layers")
                elif there not in allowed:
                    problems.append(f"{rel}: {here} may not include {name} (it lies above or beside it)")

    # Cycles between folders: a folder that can reach itself through the arrows.
    def reach(start):
        seen, todo = set(), [start]
        while todo:
            for nxt in arrows.get(todo.pop(), {}):
                if nxt not in seen:
                    seen.add(nxt)
                    todo.append(nxt)
        return seen

    for here, theres in arrows.items():
        for there, example in theres.items():
            if here in reach(there):
                problems.append(f"cycle between {here} and {there}: {example}, and {there} leads back")

    if problems:
        print("include arrows that point the wrong way:", *problems, sep="\n  ", file=sys.stderr)
    if unsteady:
        print("the game must be a pure function of its inputs, but a deterministic layer reads its own clock, "
              "random source or environment (take it as an input of the machine, or move it outside the line "
              "that HACKING.md draws):", *unsteady, sep="\n  ", file=sys.stderr)
    if problems or unsteady:
        return 1
    print(f"the include arrows of {len(arrows)} folders point down only, and the deterministic layers read no "
          "clock, random source or environment")
    return 0


if __name__ == "__main__":
    sys.exit(main())
