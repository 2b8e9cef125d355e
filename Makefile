# Everyday targets; CMake does the building, out of tree.
BUILD ?= build
CHECKING ?= build-checking
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all release run test checking bench perft perft-bench eval-bench clean

all release:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: release
	./$(BUILD)/tolvane

checking:
	cmake -S . -B $(CHECKING) -DCMAKE_BUILD_TYPE=Checking >/dev/null
	cmake --build $(CHECKING) -j $(JOBS)

# The release build runs everything; the assertion build runs the tests labelled "checking".
test: release checking
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(CHECKING) && ctest --output-on-failure -j $(JOBS) -L checking

bench: release
	./$(BUILD)/tolvane bench < /dev/null | tail -n 1

clean:
	rm -rf $(BUILD) $(CHECKING)
