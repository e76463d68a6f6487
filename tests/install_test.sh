#!/bin/sh
# Installs the build into a temporary prefix and checks what lands there:
# the programs, runnable, and manual pages that man renders.
set -eu
build="$1"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/beamvib"
test -x "$prefix/bin/beamvib-plot"
test -f "$prefix/share/man/man1/beamvib.1"
test -x "$prefix/bin/beamvib-batch"
test -f "$prefix/share/man/man1/beamvib-batch.1"
"$prefix/bin/beamvib-batch" --version | grep -q '^beamvib-batch 1\.0\.0$'
"$prefix/bin/beamvib" --version | tr -d '\r' | grep -q '^beamvib 1\.0\.0$'

if command -v man >/dev/null 2>&1; then
  page=$(MANWIDTH=80 man -l "$prefix/share/man/man1/beamvib.1" 2>/dev/null | col -b)
  echo "$page" | grep -q 'beamvib - free vibration of a stepped steel cantilever beam'
  echo "$page" | grep -q 'EXIT STATUS'
  MANWIDTH=80 man -l "$prefix/share/man/man1/beamvib-batch.1" 2>/dev/null | col -b | grep -q 'EXIT STATUS'
else
  echo "man is not installed: the page was installed but not rendered"
fi
echo "installed and checked under $prefix"
