# Cross builds, one build directory each, the engine named by its target. The four deliverable
# targets: build-i686/tolvane-i686, build-arm/tolvane-arm (the checking build, assertions on),
# build-win32/tolvane-win32.exe and build-win64/tolvane-win64.exe; and two more for the release
# archives (make dist): build-aarch64/tolvane-aarch64 (64-bit ARM) and build-x86_64/tolvane-x86_64
# (static x86-64). All with their tests. Included by the root Makefile.
#   make cross                 the four deliverable builds
#   make cross-<t>             one build, t = i686, arm, win32, win64, aarch64 or x86_64
#   make cross-test            the tests of i686, arm, win32, win64 and aarch64, where each runs
#   make cross-test-<t>        one build's tests; cross-test-win32 needs the wine32:i386 package;
#                              CROSS_CTEST_ARGS adds to the ctest command (-E leaves tests out)
#   make cross-compare         node counts, scores and perft of each build against the native build
#   make cross-compare-<t>     the same for one build
CROSS = i686 arm win32 win64
CROSS_ALL = $(CROSS) aarch64 x86_64
TOOLCHAIN_i686 = i686-linux-gnu
TOOLCHAIN_arm = arm-linux-gnueabihf
TOOLCHAIN_win32 = i686-w64-mingw32
TOOLCHAIN_win64 = x86_64-w64-mingw32
TOOLCHAIN_aarch64 = aarch64-linux-gnu
TOOLCHAIN_x86_64 = x86_64-linux-gnu

# The engine as a command: an emulated build runs behind its build's tolvane-<t>-run script.
CROSS_ENGINE = build-$(1)/tolvane-$(1)-run

# The full benchmark where the build runs at about native speed. Under qemu the checking build is
# some 15 times slower than native, so it searches the first bench positions only (and perft);
# the 64-bit ARM release build, some 5 times slower, a few more.
CROSS_COMPARE_i686 =
CROSS_COMPARE_arm = --short 4
CROSS_COMPARE_win32 =
CROSS_COMPARE_win64 =
CROSS_COMPARE_aarch64 = --short 8
CROSS_COMPARE_x86_64 =

.PHONY: cross cross-test cross-compare $(CROSS_ALL:%=cross-%) $(CROSS_ALL:%=cross-test-%) \
	$(CROSS_ALL:%=cross-compare-%)

cross: $(CROSS:%=cross-%)

$(CROSS_ALL:%=cross-%): cross-%:
	cmake -S . -B build-$* -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/toolchains/$(TOOLCHAIN_$*).cmake \
		-DTOLVANE_TESTS=ON $(TOLVANE_CMAKE_FLAGS) >/dev/null
	cmake --build build-$* -j $(JOBS)

# Every test of the build, on its emulator where it needs one. A fresh wine prefix takes seconds
# to set up: it is made before any test waits on a reply. Under wine a program now and then ends
# at once without a word (seen with builds old and new, in any test), which is wine's doing, not
# the engine's: a Windows test gets a second try, and the same test of the native and Linux
# builds still has none.
WINE_RETRY = --repeat until-pass:2
CROSS_CTEST_ARGS ?=
$(CROSS_ALL:%=cross-test-%): cross-test-%: cross-%
	$(if $(findstring win,$*),toolchains/wine-run.sh $* --init)
	cd build-$* && ctest --output-on-failure --no-tests=error -j $(JOBS) \
		$(if $(findstring win,$*),$(WINE_RETRY)) $(CROSS_CTEST_ARGS)
	python3 toolchains/poll_check.py $(call CROSS_ENGINE,$*)

cross-test: cross-test-i686 cross-test-arm cross-test-win32 cross-test-win64 cross-test-aarch64

$(CROSS_ALL:%=cross-compare-%): cross-compare-%: cross-% release
	$(if $(findstring win,$*),toolchains/wine-run.sh $* --init)
	python3 toolchains/compare_native.py $(ENGINE) $(call CROSS_ENGINE,$*) $(CROSS_COMPARE_$*)

cross-compare: $(CROSS:%=cross-compare-%) cross-compare-aarch64
