#!/bin/sh
# `make run` in a fresh clone of the project, with a beam piped in, as a user
# types it: standard output holds exactly the program's bytes, the result file
# is the program's, only beamvib was built (no tests, no GoogleTest), and a
# second call configures and builds nothing again.
#
#   sh make_run_test.sh SOURCE-FOLDER BEAMVIB FIXTURES
set -eu
source=$1
program=$2
fixtures=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Not a sub-make of the make that runs the tests: a user's shell.
unset MAKEFLAGS MAKELEVEL MFLAGS
input='1000 50\n8*10\n'

mkdir "$work/direct"
(cd "$work/direct" && printf "$input" | "$program" >out 2>err)

git clone -q "$source" "$work/clone"
cd "$work/clone"
printf "$input" | make run JOBS=4 >"$work/out" 2>"$work/err"
cmp "$work/out" "$work/direct/out"
cmp "$work/err" "$work/direct/err"
cmp VERA01.CSV "$fixtures/uniform_1000x50x10.csv"
grep -q '^BEAMVIB_TESTS:BOOL=OFF$' build-run/CMakeCache.txt
test ! -e build-run/tests

before=$(stat -c '%y' build-run/CMakeCache.txt build-run/app/beamvib)
printf "$input" | make run JOBS=4 >"$work/again" 2>&1
cmp "$work/again" "$work/direct/out"
test "$(stat -c '%y' build-run/CMakeCache.txt build-run/app/beamvib)" = "$before"
echo "make run: the program's bytes alone, from a fresh clone"
