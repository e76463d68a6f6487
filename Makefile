# Build, run and test beamvib. `make run` and `make test` are all the set-up a
# fresh Debian machine needs: both install what is missing first.

BUILD   ?= build
PREFIX  ?= /usr/local
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps build run test install clean

all: build

deps:
	@sh tools/deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Runs the program in the current folder: it asks for the dimensions and
# writes VERA01.CSV here.
run: build
	@./$(BUILD)/app/beamvib

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Installs beamvib, beamvib-plot and the manual page under PREFIX.
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)
