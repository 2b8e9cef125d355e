# Everyday targets; CMake does the building, out of tree.
BUILD ?= build
CHECKING ?= build-checking
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ENGINE = $(BUILD)/tolvane
# Extra CMake settings, e.g. TOLVANE_CMAKE_FLAGS=-DTOLVANE_WERROR=ON in CI.
TOLVANE_CMAKE_FLAGS ?=

.PHONY: all release run test checking bench perft perft-bench eval-bench compare native pgo clean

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
	cmake -S . -B build-pgo -DCMAKE_CXX_FLAGS="-fprofile-use -fprofile-dir=$(PGO_DIR) -fprofile-correction -Wno-missing-profile" >/dev/null
	cmake --build build-pgo -j $(JOBS) --clean-first
	python3 bench/bench.py ./build-pgo/tolvane

clean:
	rm -rf build build-*

-include fuzz/fuzz.mk
-include toolchains/cross.mk
