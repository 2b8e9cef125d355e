# Everyday targets; CMake does the building, out of tree.
BUILD ?= build
CHECKING ?= build-checking
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ENGINE = $(BUILD)/tolvane
# Extra CMake settings, e.g. TOLVANE_CMAKE_FLAGS=-DTOLVANE_WERROR=ON in CI.
TOLVANE_CMAKE_FLAGS ?=

.PHONY: all release run test checking bench perft perft-bench eval-bench compare native clean

all release:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(TOLVANE_CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: release
	./$(ENGINE)

checking:
	cmake -S . -B $(CHECKING) -DCMAKE_BUILD_TYPE=Checking $(TOLVANE_CMAKE_FLAGS) >/dev/null
	cmake --build $(CHECKING) -j $(JOBS)

# The release build runs everything; the assertion build runs the tests labelled "checking".
test: release checking
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(CHECKING) && ctest --output-on-failure -j $(JOBS) -L checking

# The command-line benchmark: its node total is the engine's signature.
bench: release
	python3 bench/bench.py ./$(ENGINE)

# The whole perft suite at full depth (the default test run takes its small depths).
perft: release
	TOLVANE_PERFT_FULL=1 ./$(BUILD)/tests/unit_tests --gtest_filter='Perft*'

perft-bench: release
	python3 bench/perft_bench.py ./$(ENGINE)

eval-bench: release
	./$(BUILD)/bench/eval_bench

compare: release
	bash bench/compare.sh ./$(ENGINE)

clean:
	rm -rf build build-*

-include fuzz/fuzz.mk
-include toolchains/cross.mk
