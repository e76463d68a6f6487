#!/bin/sh
# Installs what building, testing and benchmarking beamvib needs on a Debian
# machine. Without arguments: what building the programs needs (cmake, make,
# a C++ compiler, NLopt for beamvib-design). With "test": also what the test suite uses (GoogleTest,
# xmllint, man and col, script, git, for the README's commands pandas and
# matplotlib of /usr/bin/python3 and iconv, and for the Python module
# python3-dev, pybind11, numpy, pandas, pytest, Dask, xarray, mypy,
# hypothesis, tqdm, and setuptools, wheel, pip and venv for its wheel); with
# "benchmark" and "lapack": Google Benchmark (and scipy for the Python module's benchmark) and
# reference LAPACK; with "web": the WebAssembly toolchain of the page ("test"
# adds it too, with the browser its tests use). As root it runs apt-get
# itself; otherwise it prints the one command to run and stops. Every message goes to standard error, so
# that `make run` shows nothing but the program on standard output.
set -eu
exec 1>&2

missing=""
need() { missing="$missing $1"; }
# The package that brings command $1 is $2.
command_from() { command -v "$1" >/dev/null 2>&1 || need "$2"; }
# Whether the linker finds library $1, the way a build links it.
links() {
  scratch=$(mktemp -d)
  printf 'int main() { return 0; }\n' >"$scratch/probe.cpp"
  found=0
  c++ "$scratch/probe.cpp" -o "$scratch/probe" "-l$1" >/dev/null 2>&1 || found=1
  rm -rf "$scratch"
  return $found
}
# Whether Debian package $1 is installed.
package() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed' || need "$1"; }

# ---- The page (web/) -------------------------------------------------------
# clang-14 for wasm32-wasi with the WASI C library and libc++ (not emscripten,
# see web/wasm32-wasi.cmake); the headless browser tests use Debian's chromium
# and chromedriver through Debian's selenium and pytest, Debian's firefox-esr
# through its own Marionette port, and a Japanese font for the title in the
# page's screenshot.
web_deps() {
  command_from clang++-14 clang-14
  command_from wasm-ld-14 lld-14
  [ -f /usr/include/wasm32-wasi/stdio.h ] || need wasi-libc
  [ -f /usr/lib/wasm32-wasi/libc++.a ] || need libc++-dev-wasm32
  ls /usr/lib/llvm-14/lib/clang/*/lib/wasi/libclang_rt.builtins-wasm32.a >/dev/null 2>&1 || need libclang-rt-14-dev-wasm32
  # clang runs binaryen's wasm-opt over the module when it finds it: every
  # build of the page is the same module, a sixth smaller.
  command_from wasm-opt binaryen
  # The design panel's optimiser: NLopt's sources (below), unpacked by dpkg-source.
  command_from dpkg-source dpkg-dev
  want_nlopt_source=yes
}
web_test_deps() {
  command_from npm npm
  [ -f "$root/tests/web/node_modules/axe-core/axe.min.js" ] || axe_wanted=1
  [ -x /usr/bin/chromium ] || need chromium
  [ -x /usr/bin/chromedriver ] || need chromium-driver
  [ -x /usr/bin/firefox-esr ] || need firefox-esr
  /usr/bin/python3 -c 'import selenium' >/dev/null 2>&1 || need python3-selenium
  /usr/bin/python3 -c 'import pytest' >/dev/null 2>&1 || need python3-pytest
  [ -f /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf ] || need fonts-ipafont-gothic
}
# axe-core, the accessibility audit the page's tests run, comes from npm at
# the version tests/web/package-lock.json pins.
root=$(cd "$(dirname "$0")/.." && pwd)
axe_wanted=0
install_axe() {
  [ "$axe_wanted" -eq 1 ] || return 0
  echo "installing axe-core for the page's tests (npm ci in tests/web)"
  (cd "$root/tests/web" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
}
# ---- end of the page's lines --------------------------------------------------

# ---- The page's optimiser: NLopt's C sources, of the version of the
# libnlopt-dev the programs link, from Debian's source package nlopt, into
# NLOPT_SOURCE (where web/nlopt_wasm.cmake looks: BEAMVIB_NLOPT_SOURCE).
# apt-get source reads sources lists of its own in a scratch folder, written
# from the machine's apt configuration by tools/source_lists.sh (each deb
# entry as deb-src), so it fetches from wherever the machine gets its
# packages, a mirror included, and the machine's sources and package lists
# stay as they are.
NLOPT_SOURCE=${NLOPT_SOURCE:-/usr/local/src/nlopt}
want_nlopt_source=no
nlopt_sources() {
  version=$(dpkg-query -W -f='${Version}' libnlopt-dev)
  [ -f "$NLOPT_SOURCE/debian-version" ] && [ "$(cat "$NLOPT_SOURCE/debian-version")" = "$version" ] && return 0
  if [ "$(id -u)" -ne 0 ] && ! { mkdir -p "$NLOPT_SOURCE" && [ -w "$NLOPT_SOURCE" ]; } 2>/dev/null; then
    echo "beamvib needs NLopt's sources (Debian's nlopt $version) in $NLOPT_SOURCE"
    echo "run:  sudo sh tools/deps.sh web   (or NLOPT_SOURCE=a-folder-of-yours sh tools/deps.sh web)"
    exit 1
  fi
  scratch=$(mktemp -d)
  mkdir -p "$scratch/lists/partial" "$scratch/cache/archives/partial" "$scratch/unpacked"
  eval "$(apt-config shell machine_list Dir::Etc::SourceList/f machine_parts Dir::Etc::SourceParts/d)"
  if ! sh "$root/tools/source_lists.sh" "$machine_list" "$machine_parts" "$scratch/sources"; then
    rm -rf "$scratch"
    echo "deps.sh: the machine's apt configuration names no package source to fetch nlopt $version from"
    exit 1
  fi
  echo "fetching Debian's source package nlopt $version into $NLOPT_SOURCE"
  set -- -q -o Dir::Etc::SourceList="$scratch/sources/sources.list" \
         -o Dir::Etc::SourceParts="$scratch/sources/sources.list.d" \
         -o Dir::State::Lists="$scratch/lists" -o Dir::Cache="$scratch/cache" -o APT::Sandbox::User="$(id -un)"
  if ! { apt-get "$@" update >/dev/null && (cd "$scratch/unpacked" && apt-get "$@" source "nlopt=$version" >/dev/null); }; then
    rm -rf "$scratch"
    echo "deps.sh: apt-get source nlopt=$version failed"
    exit 1
  fi
  rm -rf "$NLOPT_SOURCE"
  mkdir -p "$(dirname "$NLOPT_SOURCE")"
  mv "$scratch/unpacked/nlopt-"*/ "$NLOPT_SOURCE"
  echo "$version" >"$NLOPT_SOURCE/debian-version"
  rm -rf "$scratch"
}
# ---- end of the page's optimiser ------------------------------------------

command_from cmake cmake
command_from make make
command -v c++ >/dev/null 2>&1 || command -v g++ >/dev/null 2>&1 || need g++
# beamvib-design's optimiser: NLopt's C library and its CMake package.
package libnlopt-dev
for extra in "$@"; do
  case "$extra" in
    test)
      if [ ! -f /usr/include/gtest/gtest.h ] && [ ! -f /usr/local/include/gtest/gtest.h ]; then need libgtest-dev; fi
      command_from xmllint libxml2-utils
      command_from man man-db
      command_from col bsdextrautils
      command_from script bsdutils
      command_from git git
      command_from taskset util-linux
      # The README's commands, which the tests run: its Python snippets with
      # Debian's interpreter, and iconv for the saved console.
      command_from bash bash
      command_from iconv libc-bin
      /usr/bin/python3 -c 'import pandas' >/dev/null 2>&1 || need python3-pandas
      /usr/bin/python3 -c 'import matplotlib' >/dev/null 2>&1 || need python3-matplotlib
      # The Python module (python/) and its tests, for Debian's /usr/bin/python3.
      for module_package in python3-dev pybind11-dev python3-numpy python3-pandas python3-pytest \
                            python3-dask python3-distributed python3-xarray python3-mypy python3-hypothesis \
                            python3-setuptools python3-wheel python3-pip python3-venv python3-tqdm; do
        package "$module_package"
      done
      web_deps
      web_test_deps ;;
    benchmark) [ -f /usr/include/benchmark/benchmark.h ] || need libbenchmark-dev
      # bench/python_module_bench.py: the eigh loop it is timed beside;
      # bench/design_reference.py: the design's reference, scipy's SLSQP.
      package python3-scipy
      package python3-threadpoolctl ;;
    # ---- The page (web/): its WebAssembly toolchain; with "test" also the
    # browser, its driver and the client the page's tests drive it with.
    web) web_deps ;;
    # ---- end of the page's lines
    lapack) links lapack || need liblapack-dev ;;
    *) echo "deps.sh: unknown set $extra (test, benchmark, lapack, web)"; exit 2 ;;
  esac
done

if [ -z "$missing" ]; then
  install_axe
  if [ "$want_nlopt_source" = yes ]; then nlopt_sources; fi
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  echo "installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  # shellcheck disable=SC2086
  apt-get -o DPkg::Lock::Timeout=900 install -y -q $missing ||
    { apt-get update -q && apt-get -o DPkg::Lock::Timeout=900 install -y -q $missing; }
  install_axe
  if [ "$want_nlopt_source" = yes ]; then nlopt_sources; fi
else
  echo "beamvib needs:$missing"
  echo "run:  sudo apt-get install -y$missing"
  exit 1
fi
