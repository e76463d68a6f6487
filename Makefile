# Build, run and test beamvib. `make run` and `make test` are all the set-up a
# fresh Debian machine needs: both install what is missing first.

BUILD   ?= build
RUN_BUILD ?= build-run
PREFIX  ?= /usr/local
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

# make's own "Entering directory" lines would land among the program's bytes.
MAKEFLAGS += --no-print-directory

.PHONY: all deps programs build run test test-sanitize fuzz bench install clean
.PHONY: web serve bench-web

# A plain `make` builds the four executables, as `make run` does:
# build-run/app/beamvib, build-run/batch/beamvib-batch, build-run/plot/beamvib-plot,
# build-run/design/beamvib-design.
all: programs

deps:
	@sh tools/deps.sh test

# The whole build with the test suite, in $(BUILD).
build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The four executables alone, in a folder of their own without the tests
# (no GoogleTest needed). The build says nothing unless it fails (then its
# output goes to standard error), so that `make run` puts the program's
# bytes alone on standard output. The folder is configured once, and again
# while the Python module is left out for want of its packages (which
# `make test` installs), so that it comes as soon as they are there; a later
# build reconfigures by itself when a CMakeLists.txt changed.
programs:
	@sh tools/deps.sh
	@mkdir -p $(RUN_BUILD); log=$(RUN_BUILD)/make-run.log; \
	if ! test -f $(RUN_BUILD)/CMakeCache.txt || \
	   { grep -qx 'BEAMVIB_PYTHON:STRING=AUTO' $(RUN_BUILD)/CMakeCache.txt && \
	     ! test -f $(RUN_BUILD)/python/beamvib/__init__.py; }; then \
	  cmake -S . -B $(RUN_BUILD) -DCMAKE_BUILD_TYPE=Release -DBEAMVIB_TESTS=OFF $(CMAKE_FLAGS) >$$log 2>&1 || \
	    { rm -f $(RUN_BUILD)/CMakeCache.txt; cat $$log >&2; exit 1; }; \
	fi; \
	cmake --build $(RUN_BUILD) -j $(JOBS) >$$log 2>&1 || { cat $$log >&2; exit 1; }

# Runs beamvib in the current folder: it asks for the dimensions and writes
# VERA01.CSV here.
run: programs
	@./$(RUN_BUILD)/app/beamvib

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The whole test suite built with the address and undefined-behaviour
# sanitizers; any report fails the run.
test-sanitize: deps
	@cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug -DBEAMVIB_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD)-sanitize -j $(JOBS)
	@ctest --test-dir $(BUILD)-sanitize --output-on-failure -j $(JOBS)

# Each libFuzzer target for FUZZ_SECONDS (needs clang).
FUZZ_SECONDS ?= 60
fuzz: deps
	@bash tools/run_fuzzers.sh $(FUZZ_SECONDS)

# Benchmarks of the solvers against reference LAPACK, and the whole run.
bench:
	@sh tools/deps.sh benchmark lapack
	@cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DBEAMVIB_BENCH=ON -DBEAMVIB_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@bash tools/run_benchmarks.sh $(BUILD)-bench

# Installs the four executables, their manual pages, the README and the
# guides with their pictures, the changelog and the licence under PREFIX
# (below DESTDIR when that is given, for packaging). Only what is installed is built: no tests,
# no GoogleTest.
install: programs
	@DESTDIR="$(DESTDIR)" cmake --install $(RUN_BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(RUN_BUILD) $(BUILD)-sanitize $(BUILD)-bench $(WEB_BUILD)

# ---- The page ----------------------------------------------------------------
# The page in build-web/site/ (index.html, beamvib.js, beamvib.wasm): the same
# C++ compiled to WebAssembly by clang-14 for wasm32-wasi (web/wasm32-wasi.cmake),
# optimised for size (-Os): a tenth less to transfer, the same bits, since no
# optimisation level may change a floating-point result here.
WEB_BUILD ?= build-web
WEB_PORT  ?= 8000

web:
	@sh tools/deps.sh web
	@cmake -S . -B $(WEB_BUILD) -DCMAKE_TOOLCHAIN_FILE=web/wasm32-wasi.cmake -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
	@cmake --build $(WEB_BUILD) -j $(JOBS)

# Serves the page on http://127.0.0.1:$(WEB_PORT)/ until interrupted, each
# file gzip-compressed (tools/serve_site.py).
serve: web
	@echo "the page: http://127.0.0.1:$(WEB_PORT)/"
	@/usr/bin/python3 tools/serve_site.py $(WEB_BUILD)/site $(WEB_PORT)
# The page's figures (BENCHMARKS.md): its transfer, the time to its first
# result in headless chromium, and one analysis in it beside the native one.
bench-web: web
	@sh tools/deps.sh test benchmark
	@cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DBEAMVIB_BENCH=ON -DBEAMVIB_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-bench --target analysis_timer -j $(JOBS)
	@/usr/bin/python3 tools/web_bench.py $(WEB_BUILD)/site $(BUILD)-bench/bench/analysis_timer
# ---- end of the page's section -------------------------------------------------
