#!/bin/sh
# Writes the machine's package sources as source-package sources: every
# binary-package entry of its apt configuration turned into the same entry
# for source packages, so that `apt-get source` reaches the very archive or
# mirror the machine installs its packages from, and no host is written
# anywhere but in the machine's own configuration.
#
#   sh source_lists.sh MAIN-LIST PARTS-FOLDER OUT-FOLDER
#
# MAIN-LIST is the one-line list (/etc/apt/sources.list), PARTS-FOLDER the
# folder of further lists (/etc/apt/sources.list.d): its *.list files in the
# one-line format, its *.sources files in the deb822 format; `apt-config
# shell` gives both as apt itself sees them. Into OUT-FOLDER go sources.list
# and sources.list.d/ with a file of the same name for each file that yields
# an entry, for apt-get's Dir::Etc::SourceList and Dir::Etc::SourceParts.
#   one-line:  "deb [options] URI SUITE COMPONENT..." becomes the same line
#              with deb-src; a deb-src line stays; comments (from # to the
#              end of the line), blank lines and repeated lines go.
#   deb822:    a stanza whose Types hold deb or deb-src keeps its every field,
#              continuation lines included, with "Types: deb-src"; a stanza
#              with "Enabled: no", or without either type, goes, and so do
#              comment lines.
# Exit status 0 when some entry was written, 1 when the configuration holds
# none (nothing to fetch from), 2 for a usage error.
set -eu
if [ $# -ne 3 ]; then
  echo "usage: source_lists.sh MAIN-LIST PARTS-FOLDER OUT-FOLDER" >&2
  exit 2
fi
main_list=$1
parts=$2
out=$3
mkdir -p "$out/sources.list.d"

# One-line entries of file $1, as deb-src lines, into file $2 (not made when none).
one_line() {
  awk '
    { sub(/#.*/, ""); sub(/^[ \t]+/, ""); sub(/[ \t]+$/, "") }
    $1 == "deb" { sub(/^deb/, "deb-src") }
    $1 == "deb-src" && !seen[$0]++ { print }
  ' "$1" >"$2.new"
  if [ -s "$2.new" ]; then mv "$2.new" "$2"; else rm -f "$2.new"; fi
}

# deb822 stanzas of file $1, as deb-src stanzas, into file $2 (not made when none).
deb822() {
  awk '
    function flush(   i) {
      if (count > 0 && wanted && enabled) {
        if (written++) print ""
        for (i = 1; i <= count; i++) print field[i]
      }
      count = 0; wanted = 0; enabled = 1
    }
    BEGIN { count = 0; wanted = 0; enabled = 1; written = 0 }
    /^#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^[ \t]/ { if (count > 0) field[count] = field[count] "\n" $0; next }
    {
      name = tolower($0); sub(/:.*/, "", name)
      value = $0; sub(/^[^:]*:[ \t]*/, "", value)
      if (name == "types") {
        n = split(value, types, /[ \t]+/)
        for (i = 1; i <= n; i++) if (types[i] == "deb" || types[i] == "deb-src") wanted = 1
        field[++count] = "Types: deb-src"
      } else {
        if (name == "enabled" && tolower(value) == "no") enabled = 0
        field[++count] = $0
      }
    }
    END { flush() }
  ' "$1" >"$2.new"
  if [ -s "$2.new" ]; then mv "$2.new" "$2"; else rm -f "$2.new"; fi
}

if [ -f "$main_list" ]; then one_line "$main_list" "$out/sources.list"; fi
# apt reads the files of the parts folder whose names hold only these characters.
if [ -d "$parts" ]; then
  for file in "$parts"/*.list "$parts"/*.sources; do
    [ -f "$file" ] || continue
    name=${file##*/}
    case "$name" in *[!A-Za-z0-9_.-]*) continue ;; esac
    case "$name" in
      *.list) one_line "$file" "$out/sources.list.d/$name" ;;
      *.sources) deb822 "$file" "$out/sources.list.d/$name" ;;
    esac
  done
fi
[ -f "$out/sources.list" ] || : >"$out/sources.list"
if [ ! -s "$out/sources.list" ] && [ -z "$(ls "$out/sources.list.d")" ]; then
  echo "source_lists.sh: no deb line in $main_list and no *.list or *.sources entry in $parts" >&2
  exit 1
fi
