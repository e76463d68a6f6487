"""Runs the commands of README.md as a reader pastes them, in order, in one
fresh clone of the project, and fails at the first one that fails.

    /usr/bin/python3 readme_test.py SOURCE-FOLDER

The clone is a `git clone` of SOURCE-FOLDER: the test sees the committed
files only, README.md included, never what the working tree holds besides.

Which blocks run:
  ```sh       runs with `bash -euo pipefail`, in the clone's folder
  ```python   runs with /usr/bin/python3 (Debian's), in the same folder
  ```         (no tag, or any other tag) is shown text or output: never run
Every block runs in the clone's folder, as blocks pasted one after another
into one terminal would; state goes from block to block through the files of
that folder and through the environment: the variables a shell block exports
(PATH above all) are those of every later block. HOME is a folder of the
test's own, so that `$HOME/...` never reaches the machine's.

Markers, each an HTML comment on the line directly before a block's fence
(several may stand in one comment, separated by ';'):
  <!-- readme-test: skip -->        not run; the README text beside the block
                                     says why (a cluster scheduler, another
                                     machine, the test suite itself)
  <!-- readme-test: input NAME -->  on a plain block: its text is the input
                                     NAME (such as the typed input of the
                                     example session), not run
  <!-- readme-test: stdin NAME -->  the block's standard input is the input
                                     NAME, as a user types it where the
                                     program asks; without it, standard
                                     input is empty
A tag that looks runnable but is not one of the two (bash, shell, console,
py, python3) is a fault of the README, so that no block is left out unseen.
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


def parse_directives(comment, line):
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
            fail(f"README.md line {line}: unknown marker '{part.strip()}' (skip, input NAME, stdin NAME)")
    return directives


def blocks_of(readme):
    lines = readme.split("\n")
    blocks = []
    i = 0
    while i < len(lines):
        opening = FENCE.match(lines[i])
        if not opening:
            i += 1
            continue
        indent, tag = opening.group(1), opening.group(2)
        marker = MARKER.match(lines[i - 1]) if i > 0 else None
        directives = parse_directives(marker.group(1), i) if marker else []
        body = []
        j = i + 1
        while j < len(lines) and lines[j].strip() != "```":
            text = lines[j]
            body.append(text[len(indent):] if text.startswith(indent) else text.lstrip())
            j += 1
        if j == len(lines):
            fail(f"README.md line {i + 1}: the block is never closed")
        blocks.append(Block(i + 1, tag, "\n".join(body) + "\n", directives))
        i = j + 1
    return blocks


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


def main():
    if len(sys.argv) != 2:
        fail("usage: readme_test.py SOURCE-FOLDER")
    source = sys.argv[1]
    work = tempfile.mkdtemp(prefix="beamvib-readme-")
    try:
        clone = os.path.join(work, "clone")
        home = os.path.join(work, "home")
        scratch = os.path.join(work, "blocks")
        os.mkdir(home)
        os.mkdir(scratch)
        subprocess.run(["git", "clone", "-q", source, clone], check=True)
        with open(os.path.join(clone, "README.md"), encoding="utf-8") as readme:
            blocks = blocks_of(readme.read())

        inputs = {}
        for block in blocks:
            name = block.directive("input")
            if name:
                if block.tag:
                    fail(f"README.md line {block.line}: an input is a plain block, not ```{block.tag}")
                inputs[name] = block.text
            if block.tag in MISTAKEN_TAGS:
                fail(f"README.md line {block.line}: ```{block.tag} is never run; tag a block to paste ```sh "
                     "or ```python, and shown text plain ```")

        environment = {k: v for k, v in os.environ.items() if k not in NOT_A_USERS}
        environment["HOME"] = home
        # The build inside the clone shares the machine with the rest of the suite.
        environment.setdefault("JOBS", "4")

        ran = 0
        for number, block in enumerate(blocks, 1):
            if block.tag not in ("sh", "python") or block.directive("skip"):
                continue
            stdin_name = block.directive("stdin")
            if stdin_name and stdin_name not in inputs:
                fail(f"README.md line {block.line}: no input named {stdin_name}")
            typed = inputs[stdin_name].encode() if stdin_name else b""

            script = os.path.join(scratch, f"block-{number}")
            state = os.path.join(scratch, f"environment-{number}")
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
                fail(f"README.md line {block.line}: ```{block.tag} block still running after "
                     f"{BLOCK_TIMEOUT_SECONDS} s")
            seconds = time.monotonic() - started
            if run.returncode != 0:
                show("the block", block.text)
                show("its standard output", run.stdout.decode("utf-8", "replace"))
                show("its standard error", run.stderr.decode("utf-8", "replace"))
                fail(f"README.md line {block.line}: the ```{block.tag} block failed with exit status "
                     f"{run.returncode}")
            if block.tag == "sh" and os.path.exists(state):  # a block that ends with exit keeps the environment
                with open(state, "rb") as f:
                    environment = carried_environment(f.read())
            ran += 1
            print(f"README.md line {block.line}: ```{block.tag} ok ({seconds:.1f} s)")
        if ran == 0:
            fail("README.md has no block to run")
        print(f"{ran} blocks of README.md run in a fresh clone")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
