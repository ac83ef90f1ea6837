# Retrace: `make run` builds and plays the demo, `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
RUN_ARGS ?=
PREFIX ?= /usr/local
MAKEFLAGS += --no-print-directory

.PHONY: all deps deps-player player install package build run test sanitize bench replay-golden docs docs-pictures docs-architecture format \
        format-check clean wasm arm64 soft-real check-platforms check-soft-real check-arm64 check-wasm web web-serve web-single web-test web-figures

all: build

deps:
	@scripts/install-deps

deps-player:
	@scripts/install-deps player

# The player alone (the executable and the adapter fonts it is built with), quietly:
# a first build configures the folder without the tests and the benchmarks.
player: deps-player
	@scripts/build-quietly $(BUILD) $(JOBS) retrace -DRETRACE_TESTS=OFF -DRETRACE_BENCH=OFF \
	  $(CMAKE_FLAGS)

# Everything: the player, the data tools, the tests and the benchmarks.
build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRETRACE_TESTS=ON \
	  -DRETRACE_BENCH=ON $(CMAKE_FLAGS) > /dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: player
	@$(BUILD)/retrace $(RUN_ARGS)

# The player with its data, man page, desktop file and icon, into PREFIX (DESTDIR=DIR
# stages it there), or as a Debian package in $(BUILD)/package/.
install: deps-player
	@scripts/build-quietly $(BUILD) $(JOBS) "retrace retrace_dist" -DRETRACE_TESTS=OFF \
	  -DRETRACE_BENCH=OFF $(CMAKE_FLAGS)
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX) --strip

package: deps-player
	@scripts/build-quietly $(BUILD) $(JOBS) "retrace retrace_dist" -DRETRACE_TESTS=OFF \
	  -DRETRACE_BENCH=OFF $(CMAKE_FLAGS)
	@cd $(BUILD) && cpack -G DEB > package.log 2>&1 || { cat package.log; exit 1; }
	@ls $(BUILD)/package/*.deb

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DRETRACE_SANITIZE=ON -DRETRACE_WERROR=ON -DRETRACE_BENCH=OFF
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS)

# The core and the headless host alone, cross-built: WebAssembly (Debian's emscripten;
# run it with node --no-experimental-fetch build-wasm/retrace.js) and 64-bit ARM Linux
# (run it with qemu-aarch64 -L /usr/aarch64-linux-gnu build-arm64/retrace).
wasm:
	@scripts/install-deps cross
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build-wasm -DCMAKE_BUILD_TYPE=Release -DRETRACE_HEADLESS_ONLY=ON
	NODE_PATH=/usr/share/nodejs cmake --build build-wasm -j $(JOBS)

# The demo in a web page: build-web/site/ is the whole site (index.html, the module's
# .js and .wasm, the page's scripts and style, its manifest and offline worker), with
# a .br and a .gz copy beside each file for a server that sends those as they are.
WEB_PORT ?= 8018
web:
	@scripts/install-deps web
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DRETRACE_WEB=ON > /dev/null
	NODE_PATH=/usr/share/nodejs cmake --build build-web -j $(JOBS) --target retrace_site
	@cd build-web/site && for f in retrace.wasm *.js *.html *.css *.svg; do \
	  [ $$f.gz -nt $$f ] || gzip -9 -n -k -f $$f; [ $$f.br -nt $$f ] || brotli -q 11 -k -f $$f; done

# Served with the precompressed copies (Content-Encoding: br or gzip) on loopback.
web-serve: web
	@echo "Retrace in a browser: http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops)"
	@python3 web/serve.py build-web/site $(WEB_PORT) > /dev/null

# One self-contained file, build-web/retrace.html: opened from the file system (a
# double click) it plays offline, the module and its data inside.
web-single: web
	@python3 web/make_single.py build-web/site build-web/retrace.html

# The page in a real browser (Debian's chromium, headless, driven by puppeteer-core
# from web/package-lock.json), compared with the native build's frames and its scaler.
web-test: web web-single deps-player
	@scripts/install-deps web-test
	@scripts/build-quietly $(BUILD) $(JOBS) "retrace retrace_sharp_scale" -DRETRACE_TESTS=OFF -DRETRACE_BENCH=OFF \
	  $(CMAKE_FLAGS)
	cd web && npm ci --no-audit --no-fund --loglevel=error
	node web/tests/run.mjs --site build-web/site --single build-web/retrace.html --native $(BUILD)/retrace \
	  --scaler $(BUILD)/retrace_sharp_scale

# What the page costs: main-thread CPU share per screen at pixel ratios 1 and 2, the
# time to the first frame and the transfer sizes, into docs/PERFORMANCE-web.md.
web-figures: web-single
	@scripts/install-deps web-test
	cd web && npm ci --no-audit --no-fund --loglevel=error
	node web/tests/figures.mjs --site build-web/site --out docs/PERFORMANCE-web.md

arm64:
	@scripts/install-deps cross
	cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release -DRETRACE_HEADLESS_ONLY=ON
	cmake --build build-arm64 -j $(JOBS)

# The software real on x86-64: the same core and headless host, without the x87.
soft-real: deps
	cmake -S . -B build-soft -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRETRACE_HEADLESS_ONLY=ON -DRETRACE_SOFT_REAL=ON
	cmake --build build-soft -j $(JOBS)

# The same picture on every machine: each leg plays the demo (the whole demo at six
# clocks, the hidden part for 6000 frames) and compares the checksums of every
# CHECK_STEP-th frame with this machine's hardware build. CHECK_RUNS picks runs by name.
CHECK_STEP ?= 10
CHECK_RUNS ?=
check-platforms: check-soft-real check-arm64 check-wasm

check-soft-real: build soft-real
	scripts/check-platforms soft-real $(BUILD)/retrace $(CHECK_STEP) $(CHECK_RUNS)

check-arm64: build arm64
	scripts/check-platforms arm64 $(BUILD)/retrace $(CHECK_STEP) $(CHECK_RUNS)

check-wasm: build wasm
	scripts/check-platforms wasm $(BUILD)/retrace $(CHECK_STEP) $(CHECK_RUNS)

bench: build
	$(BUILD)/retrace_bench

# Rewrites the committed replay checksums: only when a change of picture is meant.
replay-golden: build
	RETRACE_REGENERATE_REPLAY=1 $(BUILD)/retrace_tests --gtest_filter='Runs/Replay.*'

# The guided tour's pictures (docs/screens/): the images and tables the program makes
# of itself, a timing run of every screen on this machine, and the plots drawn from
# them. Only on purpose: the timing figures are this machine's.
docs: docs-pictures docs-architecture
	@scripts/install-deps docs
	rm -rf docs/screens/timing docs/screens/plots
	$(BUILD)/explain_screens data docs/screens --timing
	@echo "$$(date -u +%F), $$(lscpu | sed -n 's/^Model name: *//p' | head -1), $$(nproc) cores, load $$(cut -d' ' -f1 /proc/loadavg)" \
	  > docs/screens/timing/machine.txt
	mkdir -p docs/screens/plots
	cd docs/screens && gnuplot plots.gp

# The picture of the code's rooms in docs/ARCHITECTURE.md, drawn from its source.
docs-architecture:
	@scripts/install-deps docs
	dot -Tsvg docs/architecture.dot -o docs/architecture.svg

# Only what the program makes of itself (images and tables): what the test compares.
docs-pictures: build
	rm -rf docs/screens/img docs/screens/csv
	$(BUILD)/explain_screens data docs/screens
	tools/docs/xray-pictures $(BUILD)/retrace

# The sources as .clang-format (Debian's clang-format) writes them.
format-check:
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) build-release build-sanitize build-wasm build-arm64 build-soft build-web build-platforms
