"""Runs the commands of README.md and of every guide in docs/ as a reader
pastes them, in order, in one fresh clone of the project, and fails at the
first one that fails.

    /usr/bin/python3 readme_test.py SOURCE-FOLDER [GUIDE]...

The clone is a `git clone` of SOURCE-FOLDER: the test sees the committed
files only, the documents included, never what the working tree holds besides.
README.md runs first: it is the set-up, and its `make run` builds the
programs into build-run/. Then each guide (every committed docs/*.md, in the
order of their names, or the GUIDEs named) runs as pasted into a fresh clone
in which the programs are built: before it, every file that an earlier
document made or changed is gone (build-run/ alone stays), HOME is empty and
the environment is the one the README started with, so that a guide never
depends on what another one left.

Which blocks run:
  ```sh       runs with `bash -euo pipefail`, in the clone's folder
  ```python   runs with /usr/bin/python3 (Debian's), in the same folder
  ```         (no tag, or any other tag) is shown text or output: never run
Every block runs in the clone's folder, as blocks pasted one after another
into one terminal would; state goes from block to block of a document through
the files of that folder and through the environment: the variables a shell
block exports (PATH above all) are those of every later block of the
document. HOME is a folder of the test's own, so that `$HOME/...` never
reaches the machine's.

Markers, each an HTML comment on the line directly before a block's fence
(several may stand in one comment, separated by ';'):
  <!-- readme-test: skip -->        not run; the text beside the block says
                                     why (a cluster scheduler, another
                                     machine, the test suite itself)
  <!-- readme-test: input NAME -->  on a plain block: its text is the input
                                     NAME of its document (such as the typed
                                     input of the example session), not run
  <!-- readme-test: stdin NAME -->  the block's standard input is the input
                                     NAME, as a user types it where the
                                     program asks; without it, standard
                                     input is empty
A tag that looks runnable but is not one of the two (bash, shell, console,
py, python3) is a fault of the document, and so is a fence of another form
(words after the tag, ~~~, words after a closing fence, inside a block), which
would hide the blocks after it: no block is left out unseen.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

PYTHON = "/usr/bin/python3"
BLOCK_TIMEOUT_SECONDS = 1200
MISTAKEN_TAGS = {"bash", "shell", "console", "shell-session", "py", "python3", "sh-session"}
MARKER = re.compile(r"^\s*<!--\s*readme-test:(.*?)-->\s*$")
FENCE = re.compile(r"^(\s*)```\s*([^\s`]*)\s*$")
# Any line that opens a fence as Markdown reads it: one that FENCE does not take would hide the blocks after it.
ANY_FENCE = re.compile(r"^\s*(```|~~~)")
# What the test's own environment may hold that a user's shell does not:
# make's variables of the make that runs the suite, CTest's settings.
NOT_A_USERS = ("MAKEFLAGS", "MAKELEVEL", "MFLAGS", "MAKEOVERRIDES")
# Variables that bash sets for itself.
BASH_OWN = {"PWD", "OLDPWD", "SHLVL", "_"}


class Block:
    def __init__(self, line, tag, text, directives):
        self.line = line  # 1-based line of the opening fence
        self.tag = tag
        self.text = text
        self.directives = directives  # [(word, argument)]

    def directive(self, word):
        for w, argument in self.directives:
            if w == word:
                return argument if argument else True
        return None


def fail(message):
    print("README test: " + message, file=sys.stderr)
    sys.exit(1)


def parse_directives(comment, where):
    directives = []
    for part in comment.split(";"):
        words = part.split()
        if not words:
            continue
        if words[0] == "skip" and len(words) == 1:
            directives.append(("skip", None))
        elif words[0] in ("input", "stdin") and len(words) == 2:
            directives.append((words[0], words[1]))
        else:
            fail(f"{where}: unknown marker '{part.strip()}' (skip, input NAME, stdin NAME)")
    return directives


def blocks_of(document, text):
    lines = text.split("\n")
    blocks = []
    i = 0
    while i < len(lines):
        opening = FENCE.match(lines[i])
        if not opening:
            if ANY_FENCE.match(lines[i]):
                fail(f"{document} line {i + 1}: a fence this test does not read; open a block with ```sh, "
                     "```python or ``` alone, and close it with ```")
            i += 1
            continue
        indent, tag = opening.group(1), opening.group(2)
        marker = MARKER.match(lines[i - 1]) if i > 0 else None
        directives = parse_directives(marker.group(1), f"{document} line {i}") if marker else []
        body = []
        j = i + 1
        while j < len(lines) and lines[j].strip() != "```":
            if ANY_FENCE.match(lines[j]):
                # A closing fence with words after it does not close the block: the
                # prose and the blocks after it would be this block's text, never run.
                fail(f"{document} line {j + 1}: a fence inside the block of line {i + 1}; close a block with "
                     "``` alone on its line")
            text_line = lines[j]
            body.append(text_line[len(indent):] if text_line.startswith(indent) else text_line.lstrip())
            j += 1
        if j == len(lines):
            fail(f"{document} line {i + 1}: the block is never closed")
        blocks.append(Block(i + 1, tag, "\n".join(body) + "\n", directives))
        i = j + 1
    return blocks


def inputs_of(document, blocks):
    """The document's named inputs; a block that looks runnable but is not is refused here, before any runs."""
    inputs = {}
    for block in blocks:
        name = block.directive("input")
        if name:
            if block.tag:
                fail(f"{document} line {block.line}: an input is a plain block, not ```{block.tag}")
            inputs[name] = block.text
        if block.tag in MISTAKEN_TAGS:
            fail(f"{document} line {block.line}: ```{block.tag} is never run; tag a block to paste ```sh "
                 "or ```python, and shown text plain ```")
    for block in blocks:
        name = block.directive("stdin")
        if name and name not in inputs:
            fail(f"{document} line {block.line}: no input named {name}")
    return inputs


def show(title, text, limit=6000):
    if not text:
        return
    if len(text) > limit:
        text = "...\n" + text[-limit:]
    print(f"--- {title} ---\n{text.rstrip()}", file=sys.stderr)


def carried_environment(dump):
    environment = {}
    for entry in dump.split(b"\0"):
        if b"=" not in entry:
            continue
        name, value = entry.split(b"=", 1)
        name = name.decode("utf-8", "surrogateescape")
        if name not in BASH_OWN:
            environment[name] = value.decode("utf-8", "surrogateescape")
    return environment


def run_document(document, blocks, inputs, clone, scratch, environment):
    """Runs the blocks of one document in order; returns how many ran."""
    ran = 0
    for number, block in enumerate(blocks, 1):
        if block.tag not in ("sh", "python") or block.directive("skip"):
            continue
        stdin_name = block.directive("stdin")
        typed = inputs[stdin_name].encode() if stdin_name else b""

        stem = document.replace("/", "-")
        script = os.path.join(scratch, f"{stem}-block-{number}")
        state = os.path.join(scratch, f"{stem}-environment-{number}")
        if block.tag == "sh":
            # The environment after the block, for the blocks after it.
            with open(script, "w", encoding="utf-8") as f:
                f.write(block.text + f"\nenv -0 > '{state}'\n")
            command = ["bash", "-euo", "pipefail", script]
        else:
            with open(script, "w", encoding="utf-8") as f:
                f.write(block.text)
            command = [PYTHON, script]

        started = time.monotonic()
        try:
            run = subprocess.run(command, cwd=clone, env=environment, input=typed, capture_output=True,
                                 timeout=BLOCK_TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            show("the block", block.text)
            fail(f"{document} line {block.line}: ```{block.tag} block still running after "
                 f"{BLOCK_TIMEOUT_SECONDS} s")
        seconds = time.monotonic() - started
        if run.returncode != 0:
            show("the block", block.text)
            show("its standard output", run.stdout.decode("utf-8", "replace"))
            show("its standard error", run.stderr.decode("utf-8", "replace"))
            fail(f"{document} line {block.line}: the ```{block.tag} block failed with exit status "
                 f"{run.returncode}")
        if block.tag == "sh" and os.path.exists(state):  # a block that ends with exit keeps the environment
            with open(state, "rb") as f:
                environment.clear()
                environment.update(carried_environment(f.read()))
        ran += 1
        print(f"{document} line {block.line}: ```{block.tag} ok ({seconds:.1f} s)")
    return ran


def as_a_fresh_clone(clone, home):
    """Leaves the clone as a fresh clone whose programs are built: build-run/ stays, all else is undone."""
    subprocess.run(["git", "-C", clone, "reset", "-q", "--hard"], check=True)
    subprocess.run(["git", "-C", clone, "clean", "-q", "-ffdx", "-e", "/build-run/"], check=True)
    shutil.rmtree(home)
    os.mkdir(home)


def main():
    if len(sys.argv) < 2:
        fail("usage: readme_test.py SOURCE-FOLDER [GUIDE]...")
    source = sys.argv[1]
    work = tempfile.mkdtemp(prefix="beamvib-readme-")
    try:
        clone = os.path.join(work, "clone")
        home = os.path.join(work, "home")
        scratch = os.path.join(work, "blocks")
        os.mkdir(home)
        os.mkdir(scratch)
        subprocess.run(["git", "clone", "-q", source, clone], check=True)
        guides = sys.argv[2:] or sorted(
            name for name in subprocess.run(["git", "-C", clone, "ls-files", "docs/*.md"], check=True,
                                            capture_output=True, text=True).stdout.split())
        documents = []
        for document in ["README.md"] + guides:
            path = os.path.join(clone, document)
            if not os.path.isfile(path):
                fail(f"{document}: no such document in the clone")
            with open(path, encoding="utf-8") as f:
                blocks = blocks_of(document, f.read())
            documents.append((document, blocks, inputs_of(document, blocks)))

        started_with = {k: v for k, v in os.environ.items() if k not in NOT_A_USERS}
        started_with["HOME"] = home
        # The build inside the clone shares the machine with the rest of the suite.
        started_with.setdefault("JOBS", "4")

        total = 0
        for document, blocks, inputs in documents:
            if document != "README.md":
                as_a_fresh_clone(clone, home)
            ran = run_document(document, blocks, inputs, clone, scratch, dict(started_with))
            if document == "README.md" and ran == 0:
                fail("README.md has no block to run")
            total += ran
        print(f"{total} blocks of {len(documents)} documents run in a fresh clone")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
