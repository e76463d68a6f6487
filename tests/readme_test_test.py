"""The README test reads a document's blocks as a reader sees them, and refuses
a document in which a block would be left out unseen.

    /usr/bin/python3 readme_test_test.py
"""

import contextlib
import io
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import readme_test  # noqa: E402

# Documents that must be refused before anything runs, each for the fault named.
REFUSED = [
    ("words after the tag", "```sh title\necho one\n```\n\n```sh\nexit 1\n```\n"),
    ("a tilde fence", "~~~sh\nexit 1\n~~~\n"),
    ("a tag that is never run", "```bash\nexit 1\n```\n"),
    ("an input that is not plain", "<!-- readme-test: input typed -->\n```sh\n1 2\n```\n"),
    ("standard input of no input", "<!-- readme-test: stdin typed -->\n```sh\ncat\n```\n"),
    ("an unknown marker", "<!-- readme-test: skipp -->\n```sh\nexit 1\n```\n"),
    ("a block never closed", "```sh\necho one\n"),
    ("words after a closing fence", "```\nout\n``` Then:\n\n```sh\nexit 1\n```\n"),
]


def refused(text):
    try:
        with contextlib.redirect_stderr(io.StringIO()):
            blocks = readme_test.blocks_of("guide.md", text)
            readme_test.inputs_of("guide.md", blocks)
    except SystemExit:
        return True
    return False


def main():
    failures = [name for name, text in REFUSED if not refused(text)]
    # What a reader pastes: the runnable blocks with their markers, in order, an indented one included.
    text = ("<!-- readme-test: input typed -->\n```\n1000 50\n```\n\n"
            "<!-- readme-test: stdin typed; skip -->\n```sh\nmake run\n```\n\n"
            "- In a list:\n\n  ```python\n  print(1)\n  ```\n")
    blocks = [(b.tag, b.text, b.directives) for b in readme_test.blocks_of("guide.md", text)]
    expected = [("", "1000 50\n", [("input", "typed")]),
                ("sh", "make run\n", [("stdin", "typed"), ("skip", None)]),
                ("python", "print(1)\n", [])]
    if blocks != expected:
        failures.append(f"the blocks read: {blocks}")
    for failure in failures:
        print(f"FAIL: {failure}", file=sys.stderr)
    print(f"{len(REFUSED) + 1 - len(failures)} passed, {len(failures)} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
