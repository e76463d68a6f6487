"""The link check finds each kind of broken link and passes the links that hold.

    /usr/bin/python3 link_check_test.py

Each case is a document docs/guide.md beside a small committed tree; the
check must report exactly the targets listed as broken.
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import link_check  # noqa: E402

# The tree every case links into: README.md is committed, notes.txt is committed but has no headings,
# draft.md lies in the folder but is not committed.
README = """# beamvib

## Parameter studies: `beamvib-batch`

## Notes

## Notes

## Frequencies — Ümlaut, [linked](x.md)
"""
COMMITTED = {"README.md", "notes.txt", "docs/guide.md", "docs/pictures/page.png"}

CASES = [
    # (what the guide holds, the targets the check must call broken)
    ("[a](../README.md) [b](../README.md#parameter-studies-beamvib-batch) ![c](pictures/page.png)", []),
    ("[first](../README.md#notes) [second](../README.md#notes-1) [third](../README.md#notes-2)",
     ["../README.md#notes-2"]),
    ("[heading with markup](../README.md#frequencies--ümlaut-linked)", []),
    ("[no file](../INSTALL.md) [not committed](draft.md)", ["../INSTALL.md", "draft.md"]),
    ("[no heading](../README.md#installing) [anchor into text](../notes.txt#top)",
     ["../README.md#installing", "../notes.txt#top"]),
    ("## Here\n\n[own heading](#here) [not here](#there)", ["#there"]),
    ("```\n[in a block](missing.md)\n```\n`[in a span](missing.md)`\n[ref]: ../README.md#notes\n", []),
    ("[ref]: ../MISSING.md\n", ["../MISSING.md"]),
    # wrapped prose: the text of a link runs over a line end; a blank line or a block ends a paragraph
    ("See [the guide of\nthe batch](../BATCH.md) and [the\nnotes](../README.md#notes).\n", ["../BATCH.md"]),
    ("[not a link\n\n](../MISSING.md) [nor\n```\nx\n```\n](../MISSING.md)\n", []),
    ("<http://127.0.0.1:8000/?L=1000> [page](http://localhost:8000/) <https://example.org/> [x](http://example.org)",
     ["https://example.org/", "http://example.org"]),
]


def main():
    failures = 0
    for text, expected in CASES:
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "docs", "pictures"))
            for path, content in (("README.md", README), ("notes.txt", "text\n"), ("docs/draft.md", "# Draft\n"),
                                  ("docs/guide.md", text), ("docs/pictures/page.png", "")):
                with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                    f.write(content)
            found = link_check.problems(root, ["docs/guide.md"], COMMITTED)
            broken = [line.split(": ")[1] for line in found]
            if sorted(broken) != sorted(expected):
                failures += 1
                print(f"FAIL: {text!r}\n  expected broken {expected}\n  found {found}", file=sys.stderr)
    total = len(CASES)
    print(f"{total - failures} passed, {failures} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
