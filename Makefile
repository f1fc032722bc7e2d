# Skater: `make run` plays, `make test` builds and runs every test;
# `make web` builds the browser game, `make serve` serves it.
BUILD ?= build
WEB_BUILD ?= build-web
PORT ?= 8080
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release
ARGS ?=
SANITIZE_ATTEMPTS ?= 10

.PHONY: all deps configure build run test test-sanitize bench fuzz clean web serve web-bench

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

test: build web
	scripts/run-tests $(BUILD) $(JOBS)
	scripts/run-web-tests $(WEB_BUILD) $(BUILD)

web: deps
	scripts/build-web $(WEB_BUILD) $(JOBS)

serve: web
	node scripts/web-server.js $(WEB_BUILD)/site $(PORT)

web-bench: web
	scripts/web-bench $(WEB_BUILD)

# The storage tests and a short bot soak under ASan and UBSan, in
# build-sanitize/. `.ci/run` calls it after `make test`.
test-sanitize: deps
	scripts/run-sanitize $(SANITIZE_ATTEMPTS) $(JOBS)

bench: build
	@for b in $(BUILD)/bench/*_bench; do [ "$${b##*/}" = startup_bench ] && continue; \
	  echo "== $$b"; $$b --benchmark_min_time=0.2 || exit 1; done
	@echo "== $(BUILD)/bench/startup_bench"; $(BUILD)/bench/startup_bench --runs 5

fuzz:
	@scripts/install-deps clang libclang-rt-14-dev
	scripts/run-fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) $(WEB_BUILD) build-fuzz build-sanitize
