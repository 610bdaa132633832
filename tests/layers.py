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
    "session": {CORE},
}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def folder_of(path):
    return str(pathlib.PurePosixPath(path).parent)


def sources():
    for path in sorted(ROOT.rglob("*")):
        rel = path.relative_to(ROOT).as_posix()
        if path.suffix in (".h", ".cpp") and not rel.startswith((".git/", "build")):
            yield rel


def main():
    problems = []
    arrows = {}  # folder -> {included folder: an include that shows it}
    for rel in sources():
        here = folder_of(rel)
        tests = here == "tests" or here.startswith("tests/")
        for kind, name in INCLUDE.findall((ROOT / rel).read_text(errors="replace")):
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
        return 1
    print(f"the include arrows of {len(arrows)} folders point down only")
    return 0


if __name__ == "__main__":
    sys.exit(main())
