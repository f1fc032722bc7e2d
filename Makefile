# Skater: `make run` plays, `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release
ARGS ?=

.PHONY: all deps configure build run test test-sanitize bench fuzz clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt: CMakeLists.txt
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j$(JOBS)

run: build
	scripts/run-skater $(BUILD)/app/skater $(ARGS)

test: build
	scripts/run-tests $(BUILD) $(JOBS)

# The storage tests and a short bot soak under ASan and UBSan, in
# build-sanitize/. `.ci/run` calls it after `make test`.
test-sanitize: deps
	scripts/run-sanitize $(SANITIZE_ATTEMPTS) $(JOBS)

bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b --benchmark_min_time=0.2 || exit 1; done

fuzz:
	@scripts/install-deps clang libclang-rt-14-dev
	scripts/run-fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) build-fuzz build-sanitize
