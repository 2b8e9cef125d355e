#!/usr/bin/env bash
# The cross builds in CI: installs what they need, builds the four targets from a clean tree
# without a warning, and tests each where it runs. i686 Linux runs natively: the whole suite.
# The ARM checking build under qemu and 64-bit Windows under wine: the unit and protocol tests,
# the input-poll checks and perft with node counts against the native build. 32-bit Windows only
# has to link here; its tests need wine32 (make cross-test-win32).
# Each step prints its time; the summary at the end repeats them with the disk the run used.
set -euo pipefail
cd "$(dirname "$0")/.."

export DEBIAN_FRONTEND=noninteractive
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
export JOBS
PACKAGES=(g++ cmake make python3 googletest g++-i686-linux-gnu g++-arm-linux-gnueabihf qemu-user
          g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64)
# Disk: the compilers, qemu and wine take about 2.0 GB installed, their .deb files 0.4 GB more
# until cleaned, the wine prefix 0.7 GB and the four build trees 0.1 GB.
NEED_PACKAGES_MB=2600
NEED_PREFIX_MB=800
NEED_BUILDS_MB=300
BUILDS=(build-i686 build-arm build-win32 build-win64)
WINE_HOME=${TOLVANE_WINE_HOME:-${XDG_CACHE_HOME:-$HOME/.cache}/tolvane-wine}  # as wine-run.sh

TIMES=()
step() {
    local name=$1 start=$SECONDS
    shift
    echo "==== $name"
    "$@"
    TIMES+=("$(printf '%-44s %5d s' "$name" $((SECONDS - start)))")
    echo "==== $name: $((SECONDS - start)) s"
}

missing_packages() {
    local pkg
    for pkg in "${PACKAGES[@]}"; do
        dpkg -s "$pkg" >/dev/null 2>&1 || echo "$pkg"
    done
}

# Checked before anything is installed or built, so that a full disk fails here with a message
# rather than halfway through an install. The places may share one file system: each must hold
# the whole.
check_disk() {
    local need=$NEED_BUILDS_MB dir have
    [ -n "$(missing_packages)" ] && need=$((need + NEED_PACKAGES_MB))
    [ -f "$WINE_HOME/win64/.ready" ] || need=$((need + NEED_PREFIX_MB))
    mkdir -p "$WINE_HOME"
    for dir in /usr /var/cache/apt "$WINE_HOME" .; do
        have=$(df -Pm "$dir" | awk 'NR == 2 { print $4 }')
        if [ "$have" -lt "$need" ]; then
            echo "cross.sh: not enough disk space: the cross compilers, qemu, wine, the wine" \
                 "prefix and the builds need about $need MB, and $dir has only $have MB free" >&2
            exit 1
        fi
        echo "$dir: $have MB free, about $need MB needed"
    done
}

install_packages() {
    local need
    need=$(missing_packages)
    if [ -z "$need" ]; then
        echo "all installed"
        return
    fi
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $need >/tmp/cross-apt.log 2>&1 ||
        { tail -n 30 /tmp/cross-apt.log; exit 1; }
    apt-get clean
}

# -Werror stops at a compiler warning; the log check also catches the linker's and CMake's.
build_all() {
    local log
    rm -rf "${BUILDS[@]}"
    log=$(mktemp)
    make cross TOLVANE_CMAKE_FLAGS=-DTOLVANE_WERROR=ON 2>&1 | tee "$log"
    if grep -n -E 'warning:|CMake Warning' "$log"; then
        echo "cross.sh: the cross builds printed warnings (above)" >&2
        exit 1
    fi
    rm -f "$log"
    ls -l build-i686/tolvane-i686 build-arm/tolvane-arm build-win32/tolvane-win32.exe \
        build-win64/tolvane-win64.exe
}

# The times so far are printed however the run ends.
summary() {
    local used
    used=$(df -Pm / | awk 'NR == 2 { print $3 }')
    echo "==== cross.sh step times"
    printf '%s\n' "${TIMES[@]}"
    echo "total $SECONDS s; disk used $((used - disk_before)) MB"
}
disk_before=$(df -Pm / | awk 'NR == 2 { print $3 }')
trap summary EXIT

step "free disk space" check_disk
step "install packages" install_packages
step "build all four from a clean tree" build_all
step "wine prefix" toolchains/wine-run.sh win64 --init
step "native release build (the reference)" make release
step "i686: whole suite, poll checks" make cross-test-i686
step "i686: benchmark against native" make cross-compare-i686
step "arm (qemu): unit, protocol, poll tests" make cross-test-arm
step "arm (qemu): bench positions, perft" make cross-compare-arm
step "win64 (wine): unit, protocol, poll tests" make cross-test-win64
step "win64 (wine): benchmark against native" make cross-compare-win64
toolchains/wine-run.sh win64 --stop
