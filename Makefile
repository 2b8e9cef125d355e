# Everyday targets; CMake does the building, out of tree.
BUILD ?= build
CHECKING ?= build-checking
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ENGINE = $(BUILD)/tolvane
# Extra CMake settings, e.g. TOLVANE_CMAKE_FLAGS=-DTOLVANE_WERROR=ON in CI.
TOLVANE_CMAKE_FLAGS ?=
# ON or OFF: whether a build configures the tests. Left empty, a build keeps what its directory
# has (a new one has none), so that building and running the engine needs no test framework; the
# targets that run tests set it.
TESTS ?=
TESTS_FLAG = $(if $(TESTS),-DTOLVANE_TESTS=$(TESTS))
# make install: the engine goes to $(DESTDIR)$(PREFIX)/bin, its manual to share/man/man6.
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all release engine run test checking test-builds bench perft perft-bench eval-bench \
	compare native pgo install dist deb format format-check clean wasm wasm-test npm serve web web-test \
	tsan

all release:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(TESTS_FLAG) $(TOLVANE_CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The engine alone, whatever else the build directory is configured for.
engine:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(TESTS_FLAG) $(TOLVANE_CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target tolvane

run: engine
	$(ENGINE)

checking:
	cmake -S . -B $(CHECKING) -DCMAKE_BUILD_TYPE=Checking $(TESTS_FLAG) $(TOLVANE_CMAKE_FLAGS) \
		>/dev/null
	cmake --build $(CHECKING) -j $(JOBS)

# Installs what the tests need first (tools/deps.sh), once, before the two builds may run side by
# side. Both builds run the whole suite, the checking one with every assertion on; a run in which
# no test ran fails.
test:
	tools/deps.sh test
	$(MAKE) --no-print-directory test-builds TESTS=ON
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)
	cd $(CHECKING) && ctest --output-on-failure --no-tests=error -j $(JOBS)

test-builds: release checking

# The command-line benchmark: its node total is the engine's signature.
bench: engine
	python3 bench/bench.py $(ENGINE)

# The whole perft suite at full depth (the default test run takes its small depths).
perft:
	tools/deps.sh test
	$(MAKE) --no-print-directory release TESTS=ON
	TOLVANE_PERFT_FULL=1 $(BUILD)/tests/unit_tests --gtest_filter='Perft*'

perft-bench: engine
	python3 bench/perft_bench.py $(ENGINE)

eval-bench: release
	$(BUILD)/bench/eval_bench

compare: engine
	bash bench/compare.sh $(ENGINE)

# Builds for this machine only, to compare with the portable release build.
native:
	cmake -S . -B build-native -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF \
		-DCMAKE_CXX_FLAGS="-march=native" >/dev/null
	cmake --build build-native -j $(JOBS)
	python3 bench/bench.py ./build-native/tolvane

# Profile-guided: train on the benchmark, then rebuild with the profile. The node total must not
# move; only the speed may.
PGO_DIR = $(CURDIR)/build-pgo/profile
pgo:
	rm -rf build-pgo
	cmake -S . -B build-pgo -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF \
		-DCMAKE_CXX_FLAGS="-fprofile-generate -fprofile-dir=$(PGO_DIR)" >/dev/null
	cmake --build build-pgo -j $(JOBS)
	./build-pgo/tolvane bench < /dev/null > /dev/null
	cmake -S . -B build-pgo -DCMAKE_CXX_FLAGS="-fprofile-use -fprofile-dir=$(PGO_DIR) \
		-fprofile-correction -Wno-missing-profile" >/dev/null
	cmake --build build-pgo -j $(JOBS) --clean-first
	python3 bench/bench.py ./build-pgo/tolvane

# WebAssembly with Debian's Emscripten: the engine, its worker and module, and the Node.js
# launcher in $(WASM)/ (see wasm/). Emscripten's optimiser needs the acorn module that Debian
# installs for its own Node.js, which a Node.js of another origin first on the PATH does not
# look for: NODE_PATH points there.
WASM ?= build-wasm
EM_ENV = NODE_PATH=/usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))
wasm:
	tools/deps.sh wasm
	$(EM_ENV) emcmake cmake -S . -B $(WASM) -DCMAKE_BUILD_TYPE=Release $(TOLVANE_CMAKE_FLAGS) \
		>/dev/null
	$(EM_ENV) cmake --build $(WASM) -j $(JOBS) --target tolvane tolvane_threads

# The whole protocol suite (every tests/test_*.py, one after the other: the games run on real
# clocks) and the poll check against the engine under Node.js, through its launcher: the build
# without threads on both of its input paths, the ring in shared memory (TOLVANE_THREADS=0) and
# the messages of a page without isolation (TOLVANE_SHARED=0), and the build with threads, which
# the launcher takes by itself, at one thread and at four (--threads 4: the tests whose node
# counts are exact only on one thread are left out; the poll check, which sets no option, runs
# at one only); then the module's own tests under Node.js and in a page, and those under Node.js
# again on the build without threads.
wasm-test: wasm
	set -e; suite() { \
		echo "== $$1"; \
		for script in tests/test_*.py; do env $$2 python3 $$script $(WASM)/tolvane $$3; done; \
		[ -n "$$3" ] || env $$2 python3 toolchains/poll_check.py $(WASM)/tolvane; \
	}; \
	suite "the shared ring, the build without threads" TOLVANE_THREADS=0; \
	suite "messages" TOLVANE_SHARED=0; \
	suite "the build with threads, at one thread" TOLVANE_THREADS=1; \
	suite "the build with threads, at four" TOLVANE_THREADS=1 "--threads 4"
	TOLVANE_WASM_DIR=$(abspath $(WASM)) node --test wasm/test/*.test.js
	TOLVANE_THREADS=0 TOLVANE_WASM_DIR=$(abspath $(WASM)) node --test wasm/test/module.test.js

# What the way the input travels costs the WebAssembly engine under Node.js, the ring in shared
# memory against the messages of a page without isolation: the benchmark's speed and node total,
# and stop's answer during go infinite (wasm/bench/paths.js).
.PHONY: wasm-bench
wasm-bench: wasm
	node wasm/bench/paths.js $(WASM)

# Nodes per second of the WebAssembly engine on threads, under Node.js and in headless Chromium:
# the build without threads on one, the build with threads on one and on four
# (wasm/bench/threads.js).
.PHONY: wasm-threads-bench
wasm-threads-bench: wasm
	node wasm/bench/threads.js $(WASM)

# The npm package as JavaScript developers take it (tests/bundlers/): packed from $(WASM)/ and
# installed there, a page that imports it built for production by Vite and by webpack and run in
# headless chromium, and TypeScript on its declarations. The tools come from that folder's lock
# file, installed (npm ci) when they are missing or older than it.
BUNDLERS = tests/bundlers
.PHONY: bundler-test
bundler-test: wasm
	tools/deps.sh web
	@[ $(BUNDLERS)/node_modules/.package-lock.json -nt $(BUNDLERS)/package-lock.json ] || \
		(cd $(BUNDLERS) && $(NPM_CI))
	TOLVANE_WASM_DIR=$(abspath $(WASM)) node --test --test-concurrency=1 $(BUNDLERS)/

# The npm package, $(WASM)/tolvane-<version>.tgz, packed from the build folder.
npm: wasm
	cd $(WASM) && npm pack --silent >/dev/null && ls tolvane-*.tgz

# The page that plays and analyses with the engine: one static folder, $(WEB)/, with its
# libraries from web/node_modules (npm ci) and the engine from $(WASM)/ (see web/).
WEB ?= build-web
web: wasm
	python3 tools/web.py --engine $(WASM) --out $(WEB)

# The page's tests in headless chromium, against the folder served on 127.0.0.1.
web-test: web
	tools/deps.sh web
	TOLVANE_WEB_DIR=$(abspath $(WEB)) node --test --test-concurrency=1 tests/web/

# A folder served cross-origin isolated, the page's by default (built first): make serve
# SERVE=folder for another.
SERVE ?= $(WEB)
serve: $(if $(filter $(WEB),$(SERVE)),web)
	python3 tools/serve.py $(SERVE)

# The JavaScript's checks (wasm/, web/, tests/): ESLint, Prettier's layout (js-format
# rewrites it) and tsc on the JSDoc types. The tools come from the package-lock.json at the top,
# the types of the page's libraries from web/'s; each is installed (npm ci) when it is missing or
# older than its lock file.
.PHONY: js-check js-format js-deps
JS_FILES = '*.js' 'wasm/**/*.js' 'wasm/**/*.ts' 'web/src/**/*.js' 'tests/web/**/*.js' \
	'tests/web/**/*.ts' 'tests/bundlers/*.js' 'tests/bundlers/app/*.js'
NPM_CI = npm ci --no-audit --no-fund --loglevel=error
js-deps:
	@[ node_modules/.package-lock.json -nt package-lock.json ] || $(NPM_CI)
	@[ web/node_modules/.package-lock.json -nt web/package-lock.json ] || (cd web && $(NPM_CI))
js-check: js-deps
	npx --no-install eslint .
	npx --no-install prettier --check $(JS_FILES)
	npx --no-install tsc -p .
	npx --no-install tsc -p tests/web
js-format: js-deps
	npx --no-install prettier --write $(JS_FILES)

# The search on several threads under ThreadSanitizer (clang): the threads' protocol script, in
# which any report fails the run.
TSAN ?= build-tsan
tsan:
	tools/deps.sh test sanitize
	cmake -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=ThreadSanitize -DCMAKE_CXX_COMPILER=clang++ \
		$(TOLVANE_CMAKE_FLAGS) >/dev/null
	cmake --build $(TSAN) -j $(JOBS) --target tolvane
	TSAN_OPTIONS=halt_on_error=1:exitcode=66 python3 tests/test_threads.py $(TSAN)/tolvane \
		ThreadSanitize

# The engine and its manual page; DESTDIR stages the files for a package.
install: engine
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Release archives of every target in dist/, with their SHA256SUMS: see tools/dist.py.
dist:
	tools/deps.sh cross wine32 wasm
	python3 tools/dist.py --jobs $(JOBS)

# The Debian package, built from the committed tree in build-deb/ (the .deb lands there).
deb:
	tools/deps.sh deb
	bash tools/deb.sh

# The C++ sources as .clang-format lays them out: format-check changes nothing and fails on any
# file that differs, as CI runs it.
format format-check:
	tools/deps.sh format
	bash tools/format.sh $(if $(filter format-check,$@),--check)

clean:
	rm -rf build build-* dist

include fuzz/fuzz.mk
include toolchains/cross.mk
