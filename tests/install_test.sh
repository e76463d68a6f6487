#!/bin/sh
# Installs the build into a temporary prefix and checks what lands there:
# the four programs, runnable, their manual pages, which man renders, and the
# README with the files it links to, changelog and licence; the programs statically linked when the
# third argument is ON (all but beamvib-design, which links Debian's NLopt, a
# shared library only).
#
#   sh install_test.sh BUILD-FOLDER VERSION [STATIC]
set -eu
build="$1"
version="$2"
static="${3:-OFF}"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
for program in beamvib beamvib-plot beamvib-batch beamvib-design; do
  test -x "$prefix/bin/$program"
  "$prefix/bin/$program" --version | head -n 1 | grep -qx "$program $version"
done
for file in README.md CHANGELOG.md LICENSE; do test -s "$prefix/share/doc/beamvib/$file"; done
grep -q '^MIT License' "$prefix/share/doc/beamvib/LICENSE"
# Every file the installed README links to is installed beside it.
links=$(grep -o '](\([^)#:]*\))' "$prefix/share/doc/beamvib/README.md" | sed 's/^](//; s/)$//')
test -n "$links"
for link in $links; do
  test -s "$prefix/share/doc/beamvib/$link" || { echo "README.md links $link, which is not installed"; exit 1; }
done

# Each page renders, names itself and its version, and points to what is installed.
for page in beamvib beamvib-plot beamvib-batch beamvib-design; do
  file="$prefix/share/man/man1/$page.1"
  grep -q "^\.TH .* \"beamvib $version\"" "$file"
  text=$(MANWIDTH=200 man -l "$file" 2>"$prefix/man.err" | col -b)
  if [ -s "$prefix/man.err" ]; then cat "$prefix/man.err"; exit 1; fi
  for heading in NAME SYNOPSIS OPTIONS 'EXIT STATUS' 'SEE ALSO'; do
    echo "$text" | grep -qx "$heading" || { echo "$page(1): no $heading"; exit 1; }
  done
  echo "$text" | grep -q "^ *$page - " || { echo "$page(1): no NAME line"; exit 1; }
  echo "$text" | grep -q 'share/doc/beamvib' || { echo "$page(1): SEE ALSO misses the documents"; exit 1; }
  if echo "$text" | grep -q '\.\.$'; then echo "$page(1): a sentence ends in two periods"; exit 1; fi
done

if [ "$static" = ON ]; then
  for program in "$prefix"/bin/*; do
    [ "${program##*/}" = beamvib-design ] && continue
    # ldd says so on standard output, or standard error, and may exit 1.
    if ! ldd "$program" 2>&1 | grep -q 'statically linked'; then
      echo "$program is not statically linked:" >&2
      ldd "$program" >&2 || true
      exit 1
    fi
  done
fi
echo "installed and checked under $prefix"
