"""Checks every link of the project's documents: the file a link names is
committed, and the heading its anchor names stands in that file.

    /usr/bin/python3 link_check.py SOURCE-FOLDER

The documents are README.md, BENCHMARKS.md, CHANGELOG.md and every docs/*.md
that git knows. A link is an inline link or picture, [text](target) or
![text](target), its text on one line or more, a reference definition `[name]: target`, or an address in
angle brackets; code (a fenced block, a `span`) holds none. Its target is
  - a relative path (with an optional #anchor): the file, resolved from the
    document's folder, must be committed; an anchor must name a heading of
    that file, a Markdown file, as the forge makes anchors from headings;
  - #anchor alone: a heading of the document itself;
  - the page's local address (http://127.0.0.1 or http://localhost): not a
    file, left alone;
  - any other address: refused, since it cannot be checked offline.
Exit status 0 when every link holds, 1 with one line per broken link.
"""

import os
import re
import subprocess
import sys
import urllib.parse

FENCE = re.compile(r"^\s*(```|~~~)")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
INLINE = re.compile(r"!?\[((?:[^\[\]]|\[[^\[\]]*\])*)\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
AUTOLINK = re.compile(r"<([a-zA-Z][a-zA-Z0-9+.-]*:[^>\s]*)>")
HEADING = re.compile(r"^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
LOCAL_HOSTS = {"127.0.0.1", "localhost"}


def prose_lines(text):
    """The lines of a Markdown text outside fenced blocks, as (number, line), code spans blanked."""
    fenced = False
    for number, line in enumerate(text.split("\n"), 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced:
            yield number, CODE_SPAN.sub(lambda m: " " * len(m.group(0)), line)


def anchor_of(heading):
    """The anchor the forge gives a heading: its text without markup, lower case, punctuation dropped,
    each blank a hyphen."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)  # a link's text stays
    text = re.sub(r"<[^>]+>", "", text)                       # inline HTML goes
    text = text.lower()
    text = re.sub(r"[^\w\- ]", "", text)                      # \w: letters, digits, _ of any script
    return text.replace(" ", "-")


def anchors_in(text):
    """Every anchor of a Markdown text: a repeated heading gets -1, -2, ... as the forge numbers them."""
    seen = {}
    anchors = set()
    fenced = False
    for line in text.split("\n"):
        if FENCE.match(line):
            fenced = not fenced
            continue
        heading = HEADING.match(line) if not fenced else None
        if not heading:
            continue
        anchor = anchor_of(heading.group(2))
        count = seen.get(anchor, 0)
        seen[anchor] = count + 1
        anchors.add(anchor if count == 0 else f"{anchor}-{count}")
    for explicit in re.findall(r"<a\s+(?:name|id)=\"([^\"]+)\"", text):
        anchors.add(explicit)
    return anchors


def paragraphs(text):
    """The paragraphs of prose, as (text, the line number of each of its characters): a link's text may
    run over a line end, as wrapped prose has it."""
    lines, numbers = [], []
    for number, line in list(prose_lines(text)) + [(0, "")]:
        if lines and (not line.strip() or number != numbers[-1] + 1):  # a blank line or a fenced block between
            yield "\n".join(lines), numbers
            lines, numbers = [], []
        if line.strip():
            lines.append(line)
            numbers.extend([number] * (len(line) + 1))


def links_in(text):
    for paragraph, numbers in paragraphs(text):
        for match in INLINE.finditer(paragraph):
            yield numbers[match.start(2)], match.group(2)
    for number, line in prose_lines(text):
        reference = REFERENCE.match(line)
        if reference:
            yield number, reference.group(1)
        for match in AUTOLINK.finditer(line):
            yield number, match.group(1)


def problems(root, documents, committed):
    """The broken links of DOCUMENTS (paths relative to ROOT), as lines to print; COMMITTED is the set of
    committed paths, relative to ROOT with '/' between folders."""
    found = []
    texts = {}

    def text_of(path):
        if path not in texts:
            with open(os.path.join(root, path), encoding="utf-8") as f:
                texts[path] = f.read()
        return texts[path]

    for document in documents:
        for number, target in links_in(text_of(document)):
            where = f"{document} line {number}: {target}"
            parts = urllib.parse.urlsplit(target)
            if parts.scheme:
                if parts.scheme in ("http", "https") and parts.hostname in LOCAL_HOSTS:
                    continue
                found.append(f"{where}: an address of another host, which cannot be checked offline")
                continue
            path = urllib.parse.unquote(parts.path)
            if path:
                named = os.path.normpath(os.path.join(os.path.dirname(document), path)).replace(os.sep, "/")
                is_folder = any(c.startswith(named.rstrip("/") + "/") for c in committed)
                if named not in committed and not is_folder:
                    found.append(f"{where}: no committed file {named}")
                    continue
            else:
                named = document
            if parts.fragment:
                if not named.endswith(".md"):
                    found.append(f"{where}: an anchor into {named}, which has no headings")
                elif urllib.parse.unquote(parts.fragment) not in anchors_in(text_of(named)):
                    found.append(f"{where}: no heading #{parts.fragment} in {named}")
    return found


def main():
    if len(sys.argv) != 2:
        print("usage: link_check.py SOURCE-FOLDER", file=sys.stderr)
        sys.exit(2)
    root = sys.argv[1]
    listed = subprocess.run(["git", "-C", root, "ls-files", "-z"], check=True, capture_output=True).stdout
    committed = {name for name in listed.decode("utf-8").split("\0") if name}
    documents = sorted(name for name in committed
                       if name in ("README.md", "BENCHMARKS.md", "CHANGELOG.md")
                       or (name.startswith("docs/") and name.endswith(".md")))
    found = problems(root, documents, committed)
    for line in found:
        print(line, file=sys.stderr)
    if found:
        sys.exit(1)
    print(f"every link of {len(documents)} documents holds")


if __name__ == "__main__":
    main()
