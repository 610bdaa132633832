#!/usr/bin/env python3
"""The room server's defaults as its documents state them: the same as its --help, which is made
from the table of limits the server runs by.

    limits_documented.py BLIXO_ROOMS SOURCE_DIR

Read from `BLIXO_ROOMS --help`: every option whose help names a default (a number, or the
address it listens on). Fails when
- the manual page (dist/server/blixo-rooms.8) lacks the option's paragraph, or its paragraph
  states no default or another one;
- the table of limits in docs/room-server.md lacks the option or gives another default;
- the README or a document of docs/ states another amount just before naming the option, as in
  "held for 60 s (`--rejoin-wait`)" or "1 MiB a room unless `--log-bytes` says otherwise"
  (the amount read in the option's own unit: s and ms for MS and SECONDS, KiB and MiB for BYTES).
"""
import pathlib
import re
import subprocess
import sys

failures = []


def fail(what):
    failures.append(what)
    print("FAILED:", what)


def defaults_of(rooms):
    """{option: (its value's name, its default as --help writes it)} for each option with one."""
    text = subprocess.run([rooms, "--help"], capture_output=True, text=True, check=True, timeout=10).stdout
    found = {}
    for line in text.splitlines():
        option = re.match(r"  --([a-z-]+)=(\S+)\s+(.*)$", line)
        if not option:
            continue
        default = re.search(r"; ([0-9][0-9.]*)( unless given|$| )", option.group(3))
        if default:
            found[option.group(1)] = (option.group(2), default.group(1))
    if len(found) < 10:
        fail(f"--help names a default for only {len(found)} options: {text!r}")
    return found


def roff_text(lines):
    """The words of some lines of a manual page, its macros and escapes aside."""
    words = []
    for line in lines:
        line = re.sub(r"^\.[A-Z]{1,2}\s?", "", line)
        words.append(line.replace("\\-", "-").replace("\\&", "").replace("\\c", "").replace('"', ""))
    return " ".join(words)


def manual_paragraphs(page):
    """{option: the words of its paragraph} for each `.TP` paragraph that names an option."""
    lines = page.read_text().splitlines()
    paragraphs = {}
    for i, line in enumerate(lines):
        option = re.match(r"\.BI? \\-\\-([a-z\\-]+)=", line)
        if not option or i == 0 or lines[i - 1] != ".TP":
            continue
        end = next((j for j in range(i + 1, len(lines)) if lines[j].startswith((".TP", ".SH", ".SS"))), len(lines))
        paragraphs[option.group(1).replace("\\-", "-")] = roff_text(lines[i + 1:end])
    return paragraphs


def check_manual(page, defaults):
    paragraphs = manual_paragraphs(page)
    for option, (_, default) in defaults.items():
        text = paragraphs.get(option)
        if text is None:
            fail(f"{page.name} has no paragraph for --{option}")
            continue
        stated = re.search(r"(\S+) unless given", text) or re.search(r":\s+([0-9][0-9.]*)", text)
        stated = stated.group(1).rstrip(".,") if stated else None
        if stated != default:
            fail(f"{page.name} states --{option}'s default as {stated}, where --help says {default}: {text!r}")


def check_table(document, defaults):
    """The table of limits in the document: a row `| `--option=VALUE` | default | ... |` each."""
    rows = dict(re.findall(r"^\| `--([a-z-]+)=[A-Z]+` \| ([^|]*?) \|", document.read_text(), re.M))
    for option, (_, default) in defaults.items():
        if option not in rows:
            fail(f"{document.name}'s table of limits lacks --{option}")
        elif rows[option] != default:
            fail(f"{document.name}'s table gives --{option} a default of {rows[option]}, where --help says {default}")


# An amount's unit, as the documents write it, in each kind of value.
UNITS = {
    "MS": {"ms": 1, "s": 1000, "": 1},
    "SECONDS": {"s": 1, "": 1},
    "BYTES": {"bytes": 1, "KiB": 1024, "MiB": 1 << 20, "": 1},
    "N": {"": 1},
}


def check_prose(document, defaults):
    """An amount followed, within the same clause, by the option it is the default of."""
    text = re.sub(r"\s+", " ", document.read_text())
    for mention in re.finditer(r"`--([a-z-]+)`", text):
        option = mention.group(1)
        if option not in defaults:
            continue
        kind, default = defaults[option]
        before = re.split(r"[.;:]\s|`", text[max(0, mention.start() - 60):mention.start()])[-1]
        amount = re.findall(r"\b([0-9][0-9,]*)(?: (ms|s|bytes|KiB|MiB)\b)?", before)
        if not amount:
            continue
        number, unit = amount[-1]
        said = f"{number} {unit}".strip()
        if unit not in UNITS[kind]:
            fail(f"{document.name}: {said} before --{option} is not in its unit ({kind})")
        elif int(number.replace(",", "")) * UNITS[kind][unit] != int(default):
            fail(f"{document.name} states {said} for --{option}, where --help says {default}: {before!r}")


rooms, source = sys.argv[1], pathlib.Path(sys.argv[2])
defaults = defaults_of(rooms)
check_manual(source / "dist/server/blixo-rooms.8", defaults)
check_table(source / "docs/room-server.md", {o: d for o, d in defaults.items() if o not in ("port", "listen")})
for document in [source / "README.md", *sorted((source / "docs").glob("*.md"))]:
    check_prose(document, defaults)
print(f"{len(defaults)} defaults checked against the manual page and the documents, {len(failures)} failed")
sys.exit(1 if failures else 0)
