# Sanitizer and fuzz targets, included by the top-level Makefile (paths are from the repository
# root). Any sanitizer report, crash, hang, leak or failed assertion fails the target.
#   make sanitize     engine and unit tests under ASan and UBSan: the whole ctest suite and a bench
#   make fuzz         each fuzz target for FUZZ_SECONDS (default 600), all three at once
#   make fuzz-short   the regression inputs once, then each target for 30 s (for CI)

.PHONY: sanitize fuzz fuzz-short fuzz-build fuzz-regressions

SANITIZE_DIR ?= build-sanitize
SANITIZE_CXX ?= clang++
# Assertions stay on (the Checking type has no NDEBUG); note that the type's own -O2 comes after
# these flags on the command line and wins over the -O1.
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O1
SANITIZE_LOGS = $(abspath $(SANITIZE_DIR))/sanitizer-logs
SANITIZE_OPTIONS = halt_on_error=1:abort_on_error=1:detect_leaks=1
# Reports go to files (report.<pid>), not to stderr: a protocol test that drives the engine
# through a pipe may not look at how it ended, and a report left in the folder fails the target
# all the same. Both sanitizers share the one path.
SANITIZE_ENV = ASAN_OPTIONS=$(SANITIZE_OPTIONS):log_path=$(SANITIZE_LOGS)/report \
	UBSAN_OPTIONS=$(SANITIZE_OPTIONS):print_stacktrace=1:log_path=$(SANITIZE_LOGS)/report
# For example SANITIZE_CTEST_FLAGS='-E SomeSlowTest' to leave out a test too slow under the
# sanitizers.
SANITIZE_CTEST_FLAGS ?=
BENCH_NODES ?= $(or $(shell grep -o '[0-9][0-9]*' tests/bench.sig 2>/dev/null | head -n 1),6268705)

sanitize:
	tools/deps.sh test sanitize
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Checking -DCMAKE_CXX_COMPILER=$(SANITIZE_CXX) \
		-DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DTOLVANE_TESTS=ON \
		$(TOLVANE_CMAKE_FLAGS) >/dev/null
	rm -rf $(SANITIZE_LOGS)
	mkdir -p $(SANITIZE_LOGS)
	$(SANITIZE_ENV) cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@status=0; \
	(cd $(SANITIZE_DIR) && $(SANITIZE_ENV) ctest --output-on-failure --no-tests=error -j $(JOBS) \
		$(SANITIZE_CTEST_FLAGS)) || status=1; \
	echo "bench under the sanitizers (expecting nodes = $(BENCH_NODES))"; \
	$(SANITIZE_ENV) $(SANITIZE_DIR)/tolvane bench < /dev/null > $(SANITIZE_DIR)/bench.out 2>&1 \
		|| status=1; \
	grep '^nodes = ' $(SANITIZE_DIR)/bench.out || true; \
	grep -q '^nodes = $(BENCH_NODES)[[:space:]]' $(SANITIZE_DIR)/bench.out \
		|| { echo "sanitize: the bench node total differs from $(BENCH_NODES)"; status=1; }; \
	for log in $(SANITIZE_LOGS)/*; do \
		[ -e "$$log" ] || continue; \
		echo "sanitize: report in $$log:"; cat "$$log"; status=1; \
	done; \
	if [ $$status = 0 ]; then echo "sanitize: no sanitizer report"; fi; \
	exit $$status

FUZZ_DIR ?= build-fuzz
FUZZ_CXX ?= clang++
FUZZ_SECONDS ?= 600
FUZZ_SHORT_SECONDS ?= 30
FUZZ_TARGETS = fuzz_commands fuzz_fen fuzz_moves
FUZZ_FLAGS = -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all \
	-fno-omit-frame-pointer -g -O1 -fsanitize-coverage-ignorelist=$(CURDIR)/fuzz/coverage_ignore.txt
FUZZ_ENV = ASAN_OPTIONS=$(SANITIZE_OPTIONS) UBSAN_OPTIONS=$(SANITIZE_OPTIONS):print_stacktrace=1
FUZZ_OPTIONS = -timeout=10 -rss_limit_mb=2048

fuzz-build:
	tools/deps.sh build sanitize
	cmake -S fuzz -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=Checking -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) \
		-DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)" >/dev/null
	cmake --build $(FUZZ_DIR) -j $(JOBS)

# Each input that once failed, run once: the smallest inputs of the bugs found so far.
fuzz-regressions: fuzz-build
	@status=0; \
	for t in $(FUZZ_TARGETS); do \
		files=$$(ls fuzz/regressions/$$t/* 2>/dev/null); \
		[ -n "$$files" ] || continue; \
		echo "$$t: $$(echo $$files | wc -w) regression inputs"; \
		$(FUZZ_ENV) $(FUZZ_DIR)/$$t $(FUZZ_OPTIONS) $$files > $(FUZZ_DIR)/$$t-regressions.log 2>&1 \
			|| { tail -n 40 $(FUZZ_DIR)/$$t-regressions.log; status=1; }; \
	done; \
	exit $$status

# $(1): seconds per target. The three run at once, each on its copy of the starting corpus (which
# also keeps what earlier runs found) and into its own log; the longest input each may grow to
# suits what it reads.
define fuzz_run_all
	@mkdir -p $(FUZZ_DIR)/logs; \
	for t in $(FUZZ_TARGETS); do \
		mkdir -p $(FUZZ_DIR)/corpus/$$t $(FUZZ_DIR)/artifacts/$$t; \
		cp -R fuzz/corpus/$$t/. $(FUZZ_DIR)/corpus/$$t/; \
		case $$t in fuzz_fen) len=512;; fuzz_moves) len=4096;; *) len=8192;; esac; \
		dict=""; [ -f fuzz/$$t.dict ] && dict=-dict=fuzz/$$t.dict; \
		( $(FUZZ_ENV) $(FUZZ_DIR)/$$t $(FUZZ_OPTIONS) -max_len=$$len -max_total_time=$(1) \
			-print_final_stats=1 -artifact_prefix=$(FUZZ_DIR)/artifacts/$$t/ $$dict \
			$(FUZZ_DIR)/corpus/$$t > $(FUZZ_DIR)/logs/$$t.log 2>&1; \
		  echo $$? > $(FUZZ_DIR)/logs/$$t.rc ) & \
	done; \
	wait; \
	status=0; \
	for t in $(FUZZ_TARGETS); do \
		runs=$$(sed -n 's/^stat::number_of_executed_units: *//p' $(FUZZ_DIR)/logs/$$t.log); \
		if [ "$$(cat $(FUZZ_DIR)/logs/$$t.rc)" = 0 ]; then \
			echo "$$t: $(1) s, $$runs runs, nothing found"; \
		else \
			echo "$$t: FAILED (log $(FUZZ_DIR)/logs/$$t.log, inputs in $(FUZZ_DIR)/artifacts/$$t)"; \
			grep -v '^#' $(FUZZ_DIR)/logs/$$t.log | tail -n 60; \
			status=1; \
		fi; \
	done; \
	exit $$status
endef

fuzz: fuzz-build
	$(call fuzz_run_all,$(FUZZ_SECONDS))

fuzz-short: fuzz-regressions
	$(call fuzz_run_all,$(FUZZ_SHORT_SECONDS))
