# Retrace: `make run` builds and plays the demo, `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
RUN_ARGS ?=

.PHONY: all deps build run test sanitize bench replay-golden format format-check clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/play $(BUILD)/retrace $(RUN_ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DRETRACE_SANITIZE=ON -DRETRACE_WERROR=ON -DRETRACE_BENCH=OFF
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/retrace_bench

# Rewrites the committed replay checksums: only when a change of picture is meant.
replay-golden: build
	RETRACE_REGENERATE_REPLAY=1 $(BUILD)/retrace_tests --gtest_filter='Replay.*'

# The sources as .clang-format (Debian's clang-format) writes them.
format-check:
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) build-sanitize
