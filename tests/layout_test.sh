#!/bin/sh
# Each program's folder uses the shared folders only: no file of one program
# (app/, batch/, design/, plot/, and python/ and web/ where they exist) includes a
# header of another program's folder, and no program's CMakeLists.txt links
# another program's library (beam_app, beam_batch, ...). What two programs
# share belongs in a shared folder named for what it holds.
#
#   sh layout_test.sh SOURCE-FOLDER
set -eu
cd "$1"
programs="app batch design plot python web"
faults=0
for program in $programs; do
  [ -d "$program" ] || continue
  for other in $programs; do
    [ "$other" = "$program" ] && continue
    # #include "other/x.hpp", <other/x.hpp> or "../other/x.hpp"
    found=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"](\.\./)*$other/" "$program" \
              --include='*.c' --include='*.cc' --include='*.cpp' --include='*.h' --include='*.hpp' \
              --include='*.inc' --include='*.in' || true)
    if [ -n "$found" ]; then
      echo "$program/ includes headers of $other/, another program's folder:"
      echo "$found"
      faults=$((faults + 1))
    fi
    if [ -f "$program/CMakeLists.txt" ] && grep -nE "(^|[^[:alnum:]_])beam_$other([^[:alnum:]_]|$)" "$program/CMakeLists.txt"; then
      echo "$program/CMakeLists.txt links beam_$other, the library of another program's folder"
      faults=$((faults + 1))
    fi
  done
done
[ "$faults" -eq 0 ] || exit 1
echo "every program folder uses the shared folders only"
