#!/bin/sh
# Installs the build into a temporary prefix and checks what lands there:
# both programs, runnable, statically linked when the second argument is ON,
# and a manual page that man renders.
set -eu
build="$1"
static="${2:-OFF}"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/beamvib"
test -x "$prefix/bin/beamvib-plot"
test -f "$prefix/share/man/man1/beamvib.1"
"$prefix/bin/beamvib" --version | tr -d '\r' | grep -q '^beamvib 1\.0\.0$'

if [ "$static" = ON ]; then
  for program in "$prefix"/bin/*; do
    # ldd says so on standard output, or standard error, and may exit 1.
    if ! ldd "$program" 2>&1 | grep -q 'statically linked'; then
      echo "$program is not statically linked:" >&2
      ldd "$program" >&2 || true
      exit 1
    fi
  done
fi

if command -v man >/dev/null 2>&1; then
  page=$(MANWIDTH=80 man -l "$prefix/share/man/man1/beamvib.1" 2>/dev/null | col -b)
  echo "$page" | grep -q 'beamvib - free vibration of a stepped steel cantilever beam'
  echo "$page" | grep -q 'EXIT STATUS'
else
  echo "man is not installed: the page was installed but not rendered"
fi
echo "installed and checked under $prefix"
