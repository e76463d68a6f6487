#!/usr/bin/env bash
# Runs each libFuzzer target for the given number of seconds (default 60) on
# a copy of its seed corpus; fails when any target finds an input that breaks
# it. The findings are kept in build-fuzz/findings/<target>/.
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
targets=(fuzz_free_reader fuzz_record_editing fuzz_run_sequence fuzz_table_reader fuzz_page_exports
         fuzz_design_exports fuzz_result_file_reader fuzz_batch_command_line fuzz_design_command_line
         fuzz_replaced_file)

if ! command -v clang++ >/dev/null 2>&1; then
  echo "run_fuzzers: clang++ is not installed, so there is no libFuzzer; nothing was fuzzed" >&2
  echo "run_fuzzers: to fuzz, install clang and its runtime (apt-get install clang libclang-rt-dev)" >&2
  exit 0
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/beamvib-fuzz-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# libFuzzer comes with clang's runtime package, not always with clang itself.
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$work/probe.cpp"
if ! clang++ -fsanitize=fuzzer "$work/probe.cpp" -o "$work/probe" >/dev/null 2>&1; then
  echo "run_fuzzers: clang++ cannot link with -fsanitize=fuzzer (libFuzzer missing); nothing was fuzzed" >&2
  echo "run_fuzzers: install clang's runtime, e.g. apt-get install libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev" >&2
  exit 0
fi

# Configured on every run, not only the first: a target added since the
# folder was made is unknown to its build files until CMake runs again, and
# building it by name would fail once.
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBEAMVIB_FUZZ=ON -DBEAMVIB_SANITIZE=ON -DBEAMVIB_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
if ! cmake --build "$build" -j "${JOBS:-4}" --target "${targets[@]}" >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  echo "run_fuzzers: the fuzz targets did not build" >&2
  exit 1
fi

# The reader and the whole run take inputs of any length in the same memory:
# long inputs are allowed, so that values and lines cross the read buffer.
max_len() {
  case "$1" in
    fuzz_free_reader | fuzz_run_sequence | fuzz_table_reader) echo 131072 ;;
    # Every line of a table is analysed twice (by the batch and the page).
    fuzz_page_exports) echo 16384 ;;
    # Each problem is a search of its own.
    fuzz_design_exports) echo 1024 ;;
    # A command line and a few table lines, each row a search.
    fuzz_design_command_line) echo 2048 ;;
    # Paths up to PATH_MAX and past it.
    fuzz_replaced_file) echo 8192 ;;
    *) echo 0 ;; # libFuzzer's own choice
  esac
}

failed=()
for target in "${targets[@]}"; do
  # A copy of the seed corpus: what the run adds is thrown away.
  corpus="$work/$target/corpus"
  mkdir -p "$corpus" "$work/$target/findings"
  cp "$root/tests/fuzz/corpus/$target/"* "$corpus/"
  log="$work/$target/log"
  echo "run_fuzzers: $target for $seconds s"
  if TMPDIR="$work/$target" "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
       -max_len="$(max_len "$target")" \
       -rss_limit_mb=2048 -artifact_prefix="$work/$target/findings/" -print_final_stats=1 \
       "$corpus" >"$log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    echo "run_fuzzers: $target ran $seconds s, ${runs:-?} inputs, nothing found"
  else
    failed+=("$target")
    mkdir -p "$build/findings/$target"
    cp "$work/$target/findings/"* "$build/findings/$target/" 2>/dev/null || true
    echo "run_fuzzers: $target FOUND A FAULT; the input is kept in $build/findings/$target/" >&2
    tail -n 40 "$log" >&2
  fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "run_fuzzers: findings in: ${failed[*]}" >&2
  exit 1
fi
