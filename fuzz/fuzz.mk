# Sanitizer and fuzz targets, included by the top-level Makefile (paths are from the repository
# root). Any sanitizer report, crash, hang, leak or failed assertion fails the target.
#   make sanitize     engine and unit tests under ASan and UBSan: the whole ctest suite and a bench
#   make fuzz         each fuzz target for FUZZ_SECONDS (default 600), all three at once
#   make fuzz-short   the regression inputs once, then each target for 30 s (for CI)
# Both build with the Sanitize type (CMakeLists.txt), at its -O1; the fuzz build adds libFuzzer's
# instrumentation.

.PHONY: sanitize fuzz fuzz-short fuzz-build fuzz-regressions

SANITIZE_DIR ?= build-sanitize
SANITIZE_CXX ?= clang++
# For example SANITIZE_CTEST_FLAGS='-E SomeSlowTest' to leave out a test too slow under the
# sanitizers.
SANITIZE_CTEST_FLAGS ?=
# What both sanitizers do on a finding, for the sanitizer build and the fuzz targets alike: read
# by tools/sanitize.sh and fuzz/run.sh.
export SANITIZE_OPTIONS = halt_on_error=1:abort_on_error=1:detect_leaks=1

sanitize:
	tools/deps.sh test sanitize
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Sanitize -DCMAKE_CXX_COMPILER=$(SANITIZE_CXX) \
		-DTOLVANE_TESTS=ON $(TOLVANE_CMAKE_FLAGS) >/dev/null
	JOBS=$(JOBS) tools/sanitize.sh $(SANITIZE_DIR) $(SANITIZE_CTEST_FLAGS)

FUZZ_DIR ?= build-fuzz
FUZZ_CXX ?= clang++
FUZZ_SECONDS ?= 600
FUZZ_SHORT_SECONDS ?= 30
FUZZ_FLAGS = -fsanitize=fuzzer-no-link \
	-fsanitize-coverage-ignorelist=$(CURDIR)/fuzz/coverage_ignore.txt

fuzz-build:
	tools/deps.sh build sanitize
	cmake -S fuzz -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=Sanitize -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) \
		-DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)" >/dev/null
	cmake --build $(FUZZ_DIR) -j $(JOBS)

fuzz-regressions: fuzz-build
	fuzz/run.sh $(FUZZ_DIR) regressions

fuzz: fuzz-build
	fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

fuzz-short: fuzz-regressions
	fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SHORT_SECONDS)
