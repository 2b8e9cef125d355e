#!/usr/bin/env bash
# Tolvane side by side with other engines, in one run so that the ratios share the machine's load:
# perft on the six classic positions against Debian's stockfish, and search speed from the start
# position against Debian's glaurung and ethereal-chess. Missing engines are installed with apt-get
# when that is possible and left out when not. A benchmark, not a test: it never fails on a figure.
#
# usage: compare.sh ENGINE   (COMPARE_MOVETIME ms per search, default 3000; COMPARE_RUNS, default 3,
#                            the runs per search and per perft position of each engine)
set -u

here=$(cd "$(dirname "$0")" && pwd)
engine=${1:-}
movetime=${COMPARE_MOVETIME:-3000}
runs=${COMPARE_RUNS:-3}

if [ -z "$engine" ] || [ ! -x "$engine" ]; then
    echo "usage: compare.sh ENGINE (the Tolvane binary, built first)" >&2
    exit 2
fi

# The installed binary of a package: the first executable under a bin or games directory.
package_binary() {
    dpkg -L "$1" 2>/dev/null | grep -E '/(s?bin|games)/[^/]+$' | while read -r f; do
        if [ -f "$f" ] && [ -x "$f" ]; then
            echo "$f"
            break
        fi
    done
}

apt_updated=no
install_package() {
    local pkg=$1 sudo=""
    if [ "$(id -u)" != 0 ]; then
        if sudo -n true 2>/dev/null; then
            sudo="sudo -n"
        else
            echo "  cannot install $pkg: not root and no password-less sudo"
            return 1
        fi
    fi
    echo "  installing $pkg with apt-get"
    if DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "$pkg" >/dev/null 2>&1; then
        return 0
    fi
    # A fresh machine's package lists may be empty or stale: refresh them once and try again.
    if [ "$apt_updated" = no ]; then
        apt_updated=yes
        $sudo apt-get update -q >/dev/null 2>&1
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "$pkg" >/dev/null 2>&1 &&
            return 0
    fi
    echo "  cannot install $pkg: apt-get failed"
    return 1
}

# Prints the binary of the package, installing it first when it is missing; nothing if impossible.
find_engine() {
    local pkg=$1 bin
    bin=$(package_binary "$pkg")
    if [ -z "$bin" ]; then
        install_package "$pkg" >&2 && bin=$(package_binary "$pkg")
    fi
    echo "$bin"
}

echo "== engines"
stockfish=$(find_engine stockfish)
glaurung=$(find_engine glaurung)
ethereal=$(find_engine ethereal-chess)
echo "tolvane:   $engine"
echo "stockfish: ${stockfish:-missing, its perft comparison is skipped}"
echo "glaurung:  ${glaurung:-missing, left out of the search comparison}"
echo "ethereal:  ${ethereal:-missing, left out of the search comparison}"

log=$(mktemp)
trap 'rm -f "$log"' EXIT

echo
echo "== perft, wall time per position (T/SF = Tolvane's time over stockfish's)"
if [ -n "$stockfish" ]; then
    python3 "$here/perft_bench.py" "$engine" --runs "$runs" --stockfish \
        --stockfish-path "$stockfish" | tee -a "$log"
else
    python3 "$here/perft_bench.py" "$engine" --runs "$runs" | tee -a "$log"
fi

echo
echo "== search speed"
speed_engines=("tolvane=$engine")
[ -n "$glaurung" ] && speed_engines+=("glaurung=$glaurung")
[ -n "$ethereal" ] && speed_engines+=("ethereal=$ethereal")
python3 "$here/uci_speed.py" --movetime "$movetime" --runs "$runs" "${speed_engines[@]}" |
    tee -a "$log"

echo
echo "== ratios"
if grep -q "ratio" "$log"; then
    grep "ratio" "$log"
else
    echo "none: no other engine could be run"
fi
[ -z "$stockfish" ] && echo "perft against stockfish: skipped, stockfish could not be installed"
exit 0
