#!/usr/bin/env bash
# Runs the solver benchmarks of a build made with BEAMVIB_BENCH=ON and times a
# whole run of beamvib against empty programs built with the same flags.
#
#   bash tools/run_benchmarks.sh [build folder] [extra benchmark arguments...]
#
# Prints the machine, which LAPACK the benchmark links, the benchmark table,
# the ratio ours / LAPACK for each order, the fitted exponent of time against
# n; the whole-run ratio: beamvib on the README's example against an empty C
# program linked the same way (static PIE when the build links so) and
# against an empty C++ program that sets up the C++ library's streams,
# started in turn with the same standard input, the median and the spread of
# the ratio of the runs of each round; and the peak resident memory of runs
# on a line of LINE_BYTES bytes (1 GB) and on /dev/zero stopped after
# ZERO_SECONDS (10). WHOLE_RUNS sets the number of timed runs of each (2000).
# Then the design search against its multi-start reference (DESIGN_PROBLEMS
# random problems of each kind, 1000, and DESIGN_BAND_PROBLEMS band problems,
# 200), the design against scipy's SLSQP over a model written apart
# (REFERENCE_PROBLEMS of each kind, 1000, REFERENCE_BAND_PROBLEMS, 100), the
# tip mass, the shear-deformable theory, the tip load and its design against
# references written apart (bench/real_beam_reference.py), the design with the shop's thicknesses against exhaustive enumeration
# (SHOP_PROBLEMS, 100, and a quarter as many of each other kind) and
# beamvib-design's table mode on 1, 2, 4 and every core.
set -euo pipefail

build="${1:-build-bench}"
shift || true
build_abs=$(readlink -f "$build")
bench="$build/bench/solver_bench"
empty="$build/bench/empty_program"
linked="$build/bench/iostream_program"
timer="$build/bench/whole_run_timer"
peak="$build/bench/peak_memory"
program="$build/app/beamvib"
runs="${WHOLE_RUNS:-2000}"

for file in "$bench" "$empty" "$linked" "$timer" "$peak" "$program"; do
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

echo "== whole run against empty programs ($runs runs each, interleaved)"
for file in "$program" "$empty" "$linked"; do
  echo "$(basename "$file"): $(ldd "$file" 2>&1 | head -n 1 | sed 's/^[[:space:]]*//')"
done
echo "other load on the machine now: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '1000 50\n12 12 10.5 10 8.25 8 6 5\n' >"$work/input.txt"
program_abs=$(readlink -f "$program")
empty_abs=$(readlink -f "$empty")
timer_abs=$(readlink -f "$timer")
linked_abs=$(readlink -f "$linked")
peak_abs=$(readlink -f "$peak")

cd "$work"
"$timer_abs" "$runs" "$work/input.txt" "$program_abs" "$empty_abs" "$linked_abs"
echo

echo "== peak resident memory"
"$peak_abs" "$program_abs" "${LINE_BYTES:-1073741824}" "${ZERO_SECONDS:-10}"

echo
echo "== the design search against a multi-start reference (bench/design_bench.cpp)"
"$build_abs/bench/design_bench" "${DESIGN_PROBLEMS:-1000}" "${DESIGN_BAND_PROBLEMS:-200}"
echo
echo "== the design against a reference written apart: scipy's SLSQP over a model of its own (bench/design_reference.py)"
PYTHONPATH="$build_abs/python" /usr/bin/python3 "$(dirname "$0")/../bench/design_reference.py" \
  "${REFERENCE_PROBLEMS:-1000}" "${REFERENCE_BAND_PROBLEMS:-100}"
echo
echo "== real beams against references written apart: the tip mass's frequency equation, a refined mesh of another"
echo "   shear-deformable element, the unit-load integral, SLSQP under the load (bench/real_beam_reference.py)"
/usr/bin/python3 "$(dirname "$0")/../bench/real_beam_reference.py" "$build_abs"
echo
echo "== the shop's thicknesses against exhaustive enumeration (bench/shop_bench.cpp)"
"$build_abs/bench/shop_bench" "${SHOP_PROBLEMS:-100}"
echo
echo "== beamvib-design --table: 4000 beams (L 500-1500 mm, b 10-200 mm, H 2-30 mm), f1 >= 10 Hz within 2-30 mm"
/usr/bin/python3 -c "
import random
random.seed(5)
for i in range(4000):
    L = random.uniform(500, 1500); b = random.uniform(10, 200)
    print(' '.join('%.4g' % v for v in [L, b] + [random.uniform(2, 30) for _ in range(8)]))
" >"$work/study.txt"
for jobs in 1 2 4 "$(nproc)"; do
  TIMEFORMAT="-j $jobs: %R s"
  time "$build_abs/design/beamvib-design" --f1-min=10 --bounds=2:30 --table="$work/study.txt" -j "$jobs" \
    -o "$work/designs-$jobs.csv"
  cmp "$work/designs-1.csv" "$work/designs-$jobs.csv"
done
echo "other load on the machine now: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"
