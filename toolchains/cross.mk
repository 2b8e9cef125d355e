# Cross builds of the four deliverable targets, one build directory each, the engine named by its
# target: build-i686/tolvane-i686, build-arm/tolvane-arm (the checking build, assertions on),
# build-win32/tolvane-win32.exe and build-win64/tolvane-win64.exe. Included by the root Makefile.
#   make cross                 all four builds
#   make cross-<t>             one build, t = i686, arm, win32 or win64
#   make cross-test            the tests of i686, arm and win64, where each runs (see below)
#   make cross-test-<t>        one build's tests; cross-test-win32 needs the wine32:i386 package
#   make cross-compare         node counts, scores and perft of each build against the native build
#   make cross-compare-<t>     the same for one build
CROSS = i686 arm win32 win64
TOOLCHAIN_i686 = i686-linux-gnu
TOOLCHAIN_arm = arm-linux-gnueabihf
TOOLCHAIN_win32 = i686-w64-mingw32
TOOLCHAIN_win64 = x86_64-w64-mingw32

# The engine as a command: an emulated build runs behind its build's tolvane-<t>-run script.
CROSS_ENGINE = build-$(1)/tolvane-$(1)-run

# The whole suite on i686, which runs natively; the tests labelled "checking" (the unit tests and
# the protocol tests) where qemu or wine runs them.
CROSS_CTEST_i686 =
CROSS_CTEST_arm = -L checking
CROSS_CTEST_win32 = -L checking
CROSS_CTEST_win64 = -L checking

# The full benchmark where the build runs at about native speed. Under qemu the checking build is
# some 15 times slower than native, so it searches the first bench positions only (and perft).
CROSS_COMPARE_i686 =
CROSS_COMPARE_arm = --short 4
CROSS_COMPARE_win32 =
CROSS_COMPARE_win64 =

.PHONY: cross cross-test cross-compare $(CROSS:%=cross-%) $(CROSS:%=cross-test-%) \
	$(CROSS:%=cross-compare-%)

cross: $(CROSS:%=cross-%)

$(CROSS:%=cross-%): cross-%:
	cmake -S . -B build-$* -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/toolchains/$(TOOLCHAIN_$*).cmake \
		$(TOLVANE_CMAKE_FLAGS) >/dev/null
	cmake --build build-$* -j $(JOBS)

# A fresh wine prefix takes seconds to set up: it is made before any test waits on a reply.
$(CROSS:%=cross-test-%): cross-test-%: cross-%
	$(if $(findstring win,$*),toolchains/wine-run.sh $* --init)
	cd build-$* && ctest --output-on-failure -j $(JOBS) $(CROSS_CTEST_$*)
	python3 toolchains/poll_check.py $(call CROSS_ENGINE,$*)

cross-test: cross-test-i686 cross-test-arm cross-test-win64

$(CROSS:%=cross-compare-%): cross-compare-%: cross-% release
	$(if $(findstring win,$*),toolchains/wine-run.sh $* --init)
	python3 toolchains/compare_native.py $(ENGINE) $(call CROSS_ENGINE,$*) $(CROSS_COMPARE_$*)

cross-compare: $(CROSS:%=cross-compare-%)
