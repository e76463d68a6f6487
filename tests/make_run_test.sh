#!/bin/sh
# `make run` in a fresh clone of the project, with a beam piped in, as a user
# types it: standard output holds exactly the program's bytes, the result file
# is the program's, only the four executables were built (no tests, and
# GoogleTest is never looked for), the Python module built by a later make
# once its packages are there, and a call after that configures and builds
# nothing again. Then `make install DESTDIR=...` in that clone installs from
# the same build, still without the tests.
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
# A find_package(GTest) would fail the configuration. The first call is made
# as on a machine without the Python module's packages (pybind11 not found).
without_gtest='CMAKE_FLAGS=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE -DCMAKE_DISABLE_FIND_PACKAGE_pybind11=TRUE'

mkdir "$work/direct"
(cd "$work/direct" && printf "$input" | "$program" >out 2>err)

# A clone holds the committed files only.
git clone -q "$source" "$work/clone"
cd "$work/clone"
printf "$input" | make run JOBS=4 "$without_gtest" >"$work/out" 2>"$work/err"
cmp "$work/out" "$work/direct/out"
cmp "$work/err" "$work/direct/err"
cmp VERA01.CSV "$fixtures/uniform_1000x50x10.csv"
grep -q '^BEAMVIB_TESTS:BOOL=OFF$' build-run/CMakeCache.txt
test ! -e build-run/tests
for executable in build-run/app/beamvib build-run/batch/beamvib-batch build-run/plot/beamvib-plot \
                  build-run/design/beamvib-design; do
  test -x "$executable"
done

# The module's packages come later (make test installs them): the next make
# configures the folder again, and the module is built.
test ! -e build-run/python/beamvib
make JOBS=4 CMAKE_FLAGS=-DCMAKE_DISABLE_FIND_PACKAGE_pybind11=FALSE >"$work/module.log" 2>&1 ||
  { cat "$work/module.log"; exit 1; }
grep -q '^CMAKE_DISABLE_FIND_PACKAGE_pybind11:.*=FALSE$' build-run/CMakeCache.txt ||
  { echo "make did not configure build-run again while the Python module was left out"; exit 1; }
PYTHONPATH=build-run/python /usr/bin/python3 -c 'import beamvib'

before=$(stat -c '%y' build-run/CMakeCache.txt build-run/app/beamvib)
printf "$input" | make run JOBS=4 >"$work/again" 2>&1
cmp "$work/again" "$work/direct/out"
test "$(stat -c '%y' build-run/CMakeCache.txt build-run/app/beamvib)" = "$before"

make install JOBS=4 PREFIX=/usr DESTDIR="$work/stage" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
for file in bin/beamvib bin/beamvib-batch bin/beamvib-plot bin/beamvib-design share/man/man1/beamvib-batch.1 \
            share/man/man1/beamvib-design.1 \
            share/doc/beamvib/README.md share/doc/beamvib/docs/example-modes.png; do
  test -s "$work/stage/usr/$file" || { echo "make install left out /usr/$file"; exit 1; }
done
test ! -e build && test ! -e build-run/tests
echo "make run: the program's bytes alone, from a fresh clone; make install without the tests"
