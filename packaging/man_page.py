#!/usr/bin/env python3
"""Writes a program's manual page from its --help text, so that the two
never disagree.

Usage: man_page.py PROGRAM VERSION DATE OUTPUT

The help text is read as:
- "Usage: ..." and the lines below it indented to line up: the synopsis;
- the paragraphs up to the first heading: the description;
- a heading: a line at the margin, after a blank one, ending in ":";
- an entry: a term two spaces in (lines indented otherwise continue it),
  then its text eight spaces in;
- any other line at the margin: running text of its section.
"""
import os
import re
import subprocess
import sys


def escape(text):
    """Text as roff prints it: backslashes and minus signs kept, and no line
    taken for a request."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def indent_of(line):
    return len(line) - len(line.lstrip(" "))


def parse(help_text):
    """The synopsis lines, the description paragraphs, and the sections as
    (heading, [("text", paragraph) | ("entry", term, text)])."""
    lines = help_text.rstrip("\n").splitlines()
    synopsis = []
    at = 0
    while at < len(lines) and (lines[at].startswith("Usage: ") or (synopsis and lines[at].startswith("       "))):
        synopsis.append(lines[at][len("Usage: "):].strip())
        at += 1
    description, sections = [], []
    items = description
    paragraph = None
    entry = None
    after_blank = True
    for line in lines[at:]:
        if not line.strip():
            paragraph = entry = None
            after_blank = True
            continue
        depth = indent_of(line)
        heading = depth == 0 and after_blank and line.endswith(":")
        after_blank = False
        if heading:
            items = []
            sections.append((line[:-1], items))
            paragraph = entry = None
        elif depth == 0:
            if paragraph is None:
                paragraph = ["text", ""]
                items.append(paragraph)
            paragraph[1] = (paragraph[1] + " " + line.strip()).strip()
            entry = None
        elif depth < 8 and (entry is None or entry[2] or depth == 2):
            entry = ["entry", line.strip(), ""]
            items.append(entry)
            paragraph = None
        elif depth != 8 and entry is not None and not entry[2]:
            entry[1] += " " + line.strip()
        else:
            if entry is None:
                raise SystemExit(f"text without a term: {line!r}")
            entry[2] = (entry[2] + " " + line.strip()).strip()
    return synopsis, description, sections


def name_line(program, description):
    """NAME: the first sentence of the description, as a man page's summary."""
    if not description:
        raise SystemExit("the help text has no description")
    first = re.split(r"(?<=\.)\s", description[0][1])[0].rstrip(".")
    return f"{program} \\- {escape(first[:1].lower() + first[1:])}"


def render(program, version, date, help_text):
    synopsis, description, sections = parse(help_text)
    out = [f'.TH {program.upper()} 1 "{date}" "tandrel {version}" "User Commands"',
           ".SH NAME", name_line(program, description), ".SH SYNOPSIS"]
    for i, line in enumerate(synopsis):
        if i:
            out.append(".br")
        out.append(escape(line))
    out.append(".SH DESCRIPTION")
    for item in description:
        out += [".PP", escape(item[1])]
    for heading, items in sections:
        out.append(f'.SH "{heading.upper()}"')
        for item in items:
            if item[0] == "text":
                out += [".PP", escape(item[1])]
            else:
                out += [".TP", ".B " + escape(item[1]), escape(item[2])]
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    program_path, version, date, output = sys.argv[1:]
    env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
    help_text = subprocess.run([program_path, "--help"], check=True, capture_output=True, text=True, env=env).stdout
    with open(output, "w", encoding="utf-8") as page:
        page.write(render(os.path.basename(program_path), version, date, help_text))


if __name__ == "__main__":
    main()
