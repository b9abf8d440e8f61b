# The README's commands. Thin: the work is in scripts/ and CMake.
#   make run    install what is missing, build, open the editor on the sample folder
#   make test   install, build with sanitizers, run every test (GUI tests under Xvfb)
#   make bench  build optimised and run the benchmarks
#   make samples  (re)generate the bundled sample folders
#   make load   the batch command on 50 and 500 generated pages: pages/s and peak memory
#   make fuzz   install clang and libFuzzer, build build-fuzz, run every fuzz target
#               for FUZZ_SECONDS (default 60) each and print one line per target
#   make soak SEED=n STEPS=n  a long random walk through the editor's model (optimised build)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
SEED ?= 7211
STEPS ?= 20000

.PHONY: run test bench samples deps build build-test screenshot load fuzz soak clean

deps:
	@bash scripts/install-deps

build: deps
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build -j $(JOBS)

build-test: deps
	@cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON -DVELMORA_BUILD_BENCH=OFF >/dev/null
	@cmake --build build-test -j $(JOBS)

run: build
	@bash scripts/run

test: build-test
	@cd build-test && ctest --output-on-failure -j $(JOBS)

bench: build
	@bash scripts/bench

samples: build
	@bash scripts/make-samples

SEED ?= $(shell date +%s)
STEPS ?= 20000
soak: deps
	@JOBS=$(JOBS) bash scripts/soak $(SEED) $(STEPS)

screenshot: build
	@bash scripts/screenshot

load: build
	@bash scripts/load-test

fuzz:
	@bash scripts/fuzz

clean:
	rm -rf build build-test build-fuzz
