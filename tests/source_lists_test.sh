#!/bin/sh
# tools/source_lists.sh turns a sample apt configuration, in the one-line and
# the deb822 formats, into exactly the deb-src lists of
# fixtures/apt_sources/expected, and says so when a configuration holds no
# package source at all.
#
#   sh source_lists_test.sh SOURCE-FOLDER
set -eu
source="$1"
fixture="$source/tests/fixtures/apt_sources"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sh "$source/tools/source_lists.sh" "$fixture/etc/sources.list" "$fixture/etc/sources.list.d" "$work/out"
diff -r "$fixture/expected" "$work/out"

# Nothing but comments, a disabled stanza and a list apt does not read: no source, exit status 1.
mkdir -p "$work/bare/parts"
printf '# deb http://mirror.example.org/debian bookworm main\n' >"$work/bare/sources.list"
printf 'Types: deb\nURIs: http://mirror.example.org/debian\nSuites: bookworm\nComponents: main\nEnabled: no\n' \
  >"$work/bare/parts/off.sources"
printf 'deb http://mirror.example.org/debian bookworm main\n' >"$work/bare/parts/off.list.save"
status=0
sh "$source/tools/source_lists.sh" "$work/bare/sources.list" "$work/bare/parts" "$work/none" 2>"$work/err" || status=$?
test "$status" -eq 1 || { echo "a configuration without a source: exit status $status, not 1"; exit 1; }
grep -q 'no deb line' "$work/err"
test ! -s "$work/none/sources.list" && test -z "$(ls "$work/none/sources.list.d")"
echo "the machine's package sources as deb-src lists, both formats"
