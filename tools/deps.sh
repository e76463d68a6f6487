#!/bin/sh
# Installs what building and testing beamvib needs on a Debian machine:
# cmake, make, a C++ compiler and GoogleTest. As root it runs apt-get itself;
# otherwise it prints the one command to run and stops.
set -eu

missing=""
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v make >/dev/null 2>&1 || missing="$missing make"
command -v c++ >/dev/null 2>&1 || command -v g++ >/dev/null 2>&1 || missing="$missing g++"
if [ ! -f /usr/include/gtest/gtest.h ] && [ ! -f /usr/local/include/gtest/gtest.h ]; then
  missing="$missing libgtest-dev"
fi
for extra in "$@"; do
  case "$extra" in
    benchmark) [ -f /usr/include/benchmark/benchmark.h ] || missing="$missing libbenchmark-dev" ;;
    lapack)
      ls /usr/lib/*/liblapack.so /usr/lib/liblapack.so >/dev/null 2>&1 || missing="$missing liblapack-dev" ;;
    *) command -v "$extra" >/dev/null 2>&1 || missing="$missing $extra" ;;
  esac
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  # shellcheck disable=SC2086
  apt-get install -y -q $missing
else
  echo "beamvib needs:$missing" >&2
  echo "run:  sudo apt-get install -y$missing" >&2
  exit 1
fi
