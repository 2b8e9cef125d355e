#!/usr/bin/env bash
# The cross builds in CI: installs what they need, builds the four deliverable targets and 64-bit
# ARM from a clean tree without a warning, and tests each where it runs, with its suite and the
# input-poll checks: i686 Linux natively, the ARM checking build and aarch64 under qemu, 32- and
# 64-bit Windows under wine. Then each is compared with the native build: the benchmark's node
# counts and scores (under qemu its first positions) and perft.
# The suite is the whole one but under qemu, where it leaves out the benchmark's protocol cases
# (tests/test_bench.py): each runs the whole benchmark, which takes the ARM checking build 30 s
# there, and CI runs it once anyway, on the same build of each, in make dist (.ci/release.sh),
# whose check wants the same node total from no input. What the cases check besides the total,
# the command loop during the benchmark (isready, stop, quit) and the shape of its report, is the
# same code with the same select() poll on every Linux build: the native, checking, sanitizer
# and 32-bit x86 runs cover it. The Windows builds, whose poll is their own, keep the cases.
# Under qemu the second pass of the protocol cases on four threads is left out too: it doubles
# the slowest runs of the stage, and the threads are the same pthreads code on every Linux build,
# run there by the native, 32-bit x86 and ThreadSanitizer builds; the threads' own cases
# (tests/test_threads.py, which set their thread counts themselves) still run under qemu.
# Each step prints its time; the summary at the end repeats them with the disk the run used.
#   .ci/cross.sh             all of it
#   .ci/cross.sh --install   the disk check and the install only (.ci/run starts it early)
set -euo pipefail
cd "$(dirname "$0")/.."

export DEBIAN_FRONTEND=noninteractive
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
export JOBS
DEPS=(cross wine32)
# Disk: the compilers, qemu and wine (32- and 64-bit) take about 2.7 GB installed, and their .deb
# files stay in apt's cache, 0.6 GB more; each wine prefix 0.7 GB; the five build trees 0.2 GB.
NEED_PACKAGES_MB=3400
NEED_PREFIX_MB=800
NEED_BUILDS_MB=400
BUILDS=(build-i686 build-arm build-win32 build-win64 build-aarch64)
WINE_HOME=${TOLVANE_WINE_HOME:-${XDG_CACHE_HOME:-$HOME/.cache}/tolvane-wine}  # as wine-run.sh
QEMU_SUITE="CROSS_CTEST_ARGS=-E '^test_bench[.]|[.]threads[.]'"  # see above

source tools/steps.sh

missing_packages() {
    tools/deps.sh --missing "${DEPS[@]}"
}

# Checked before anything is installed or built, so that a full disk fails here with a message
# rather than halfway through an install. The places may share one file system: each must hold
# the whole.
check_disk() {
    local need=$NEED_BUILDS_MB dir have
    [ -n "$(missing_packages)" ] && need=$((need + NEED_PACKAGES_MB))
    [ -f "$WINE_HOME/win32/.ready" ] || need=$((need + NEED_PREFIX_MB))
    [ -f "$WINE_HOME/win64/.ready" ] || need=$((need + NEED_PREFIX_MB))
    mkdir -p "$WINE_HOME"
    for dir in /usr /var/cache/apt "$WINE_HOME" .; do
        have=$(df -Pm "$dir" | awk 'NR == 2 { print $4 }')
        if [ "$have" -lt "$need" ]; then
            echo "cross.sh: not enough disk space: the cross compilers, qemu, wine, the wine" \
                 "prefixes and the builds need about $need MB, and $dir has only $have MB free" >&2
            exit 1
        fi
        echo "$dir: $have MB free, about $need MB needed"
    done
}

# The same step as make test's, for the cross groups; it cleans nothing afterwards, since apt's
# cache holds more than this run put there.
install_packages() {
    tools/deps.sh "${DEPS[@]}"
}

# -Werror stops at a compiler warning; the log check also catches the linker's and CMake's.
build_all() {
    local log
    rm -rf "${BUILDS[@]}"
    log=$(mktemp)
    make cross cross-aarch64 TOLVANE_CMAKE_FLAGS=-DTOLVANE_WERROR=ON 2>&1 | tee "$log"
    if grep -n -E 'warning:|CMake Warning' "$log"; then
        echo "cross.sh: the cross builds printed warnings (above)" >&2
        exit 1
    fi
    rm -f "$log"
    ls -l build-i686/tolvane-i686 build-arm/tolvane-arm build-win32/tolvane-win32.exe \
        build-win64/tolvane-win64.exe build-aarch64/tolvane-aarch64
}

# The times so far are printed however the run ends.
summary() {
    local used
    used=$(df -Pm / | awk 'NR == 2 { print $3 }')
    step_times cross.sh
    echo "total $SECONDS s; disk used $((used - disk_before)) MB"
}
disk_before=$(df -Pm / | awk 'NR == 2 { print $3 }')
trap summary EXIT

# Each prefix has its own server and lock, and wineboot leaves much of a core idle: made side by
# side, the two take little longer than the slower one.
wine_prefixes() {
    local pid status=0
    toolchains/wine-run.sh win32 --init &
    pid=$!
    toolchains/wine-run.sh win64 --init || status=1
    wait "$pid" || status=1
    return $status
}

stop_wine() {
    toolchains/wine-run.sh win32 --stop
    toolchains/wine-run.sh win64 --stop
}

step "free disk space" check_disk
step "install packages" install_packages
[ "${1:-}" = --install ] && exit 0
step "build all five from a clean tree" build_all
step "wine prefixes, side by side" wine_prefixes
step "native release build (the reference)" make release
step "i686: whole suite, poll checks" make cross-test-i686
step "i686: benchmark against native" make cross-compare-i686
step "arm (qemu): suite but bench cases, poll checks" make cross-test-arm "$QEMU_SUITE"
step "arm (qemu): bench positions, perft" make cross-compare-arm
step "aarch64 (qemu): suite but bench cases, poll" make cross-test-aarch64 "$QEMU_SUITE"
step "aarch64 (qemu): bench positions, perft" make cross-compare-aarch64
step "win32 (wine): whole suite, poll checks" make cross-test-win32
step "win32 (wine): benchmark against native" make cross-compare-win32
step "win64 (wine): whole suite, poll checks" make cross-test-win64
step "win64 (wine): benchmark against native" make cross-compare-win64
stop_wine
