#!/usr/bin/env bash
# Runs the solver benchmarks of a build made with BEAMVIB_BENCH=ON and times a
# whole run of beamvib against empty programs built with the same flags.
#
#   bash tools/run_benchmarks.sh [build folder] [extra benchmark arguments...]
#
# Prints the machine, which LAPACK the benchmark links, the benchmark table,
# the ratio ours / LAPACK for each order, the fitted exponent of time against
# n, and the whole-run ratio: beamvib on a stepped beam against an empty
# program (which the linker leaves without the C++ library) and against an
# empty program that loads the C++ library and its streams, started in turn
# with the same standard input, median wall time of each. WHOLE_RUNS sets the
# number of timed runs of each (500).
set -euo pipefail

build="${1:-build-bench}"
shift || true
bench="$build/bench/solver_bench"
empty="$build/bench/empty_program"
linked="$build/bench/iostream_program"
timer="$build/bench/whole_run_timer"
program="$build/app/beamvib"
runs="${WHOLE_RUNS:-500}"

for file in "$bench" "$empty" "$linked" "$timer" "$program"; do
  if [ ! -x "$file" ]; then
    echo "run_benchmarks: $file is missing; build with -DBEAMVIB_BENCH=ON first (make bench)" >&2
    exit 1
  fi
done

echo "== machine"
echo "cores (nproc): $(nproc)"
echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')"
echo
echo "== LAPACK linked into the benchmark"
lapack=$(ldd "$bench" | awk '/liblapack/ {print $3}')
blas=$(ldd "$bench" | awk '/libblas/ {print $3}')
if [ -z "$lapack" ]; then
  echo "none: the benchmark was built without LAPACK and times beamvib's routines alone"
else
  echo "liblapack: $lapack -> $(readlink -f "$lapack")"
  echo "libblas:   ${blas:-none} -> $(readlink -f "${blas:-/dev/null}")"
  case "$(readlink -f "$lapack") $(readlink -f "${blas:-/dev/null}")" in
    *openblas* | *atlas* | *mkl* | *blis*)
      echo "note: an optimised BLAS/LAPACK is selected, not the reference implementation" ;;
    *)
      echo "reference implementation (netlib LAPACK and BLAS)" ;;
  esac
fi
echo

echo "== solver benchmarks"
"$bench" --benchmark_color=false "$@"
echo

echo "== whole run against empty programs ($runs runs each)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '500 20\r\n9 8 7 6 5 4 3 3\r\n' >"$work/input.txt"
program_abs=$(readlink -f "$program")
empty_abs=$(readlink -f "$empty")
timer_abs=$(readlink -f "$timer")
linked_abs=$(readlink -f "$linked")

cd "$work"
"$timer_abs" "$runs" "$work/input.txt" "$program_abs" "$empty_abs" "$linked_abs"
