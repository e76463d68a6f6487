#!/bin/sh
# Installs the build into a temporary prefix and checks what lands there:
# the four programs, runnable, their manual pages, which man renders, and the
# README and the guides with the files they link to, changelog and licence;
# the programs statically linked when the third argument is ON (all but
# beamvib-design, which links Debian's NLopt, a shared library only).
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
doc="$prefix/share/doc/beamvib"
for file in README.md BENCHMARKS.md CHANGELOG.md LICENSE; do test -s "$doc/$file"; done
grep -q '^MIT License' "$doc/LICENSE"
# Every guide of the sources is installed in docs/ beside the README.
for guide in "$(dirname "$0")"/../docs/*.md; do
  test -s "$doc/docs/${guide##*/}" || { echo "the guide docs/${guide##*/} is not installed"; exit 1; }
done
# Every file the installed README and guides link to is installed where the link points.
for document in "$doc/README.md" "$doc"/docs/*.md; do
  links=$(grep -o '](\([^):]*\))' "$document" | sed 's/^](//; s/)$//; s/#.*//')
  test -n "$links"
  for link in $links; do
    test -s "$(dirname "$document")/$link" || { echo "${document#"$doc"/} links $link, which is not installed"; exit 1; }
  done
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
  # The guide the page points to is installed.
  guide=$(echo "$text" | grep -o 'docs/[a-z-]*\.md' | head -n 1)
  test -n "$guide" && test -s "$doc/$guide" || { echo "$page(1): names no installed guide (${guide:-none})"; exit 1; }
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
