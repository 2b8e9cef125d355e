#!/usr/bin/env bash
# The release steps in CI: the manual page and make install; make dist, whose bench check runs
# every release binary (on its emulator where it needs one); make dist again from a clone in
# another folder, later, which must give the same SHA256SUMS; and the Debian package, built,
# checked with lintian, installed, its bench run from /usr/games, and removed.
# Each step prints its time; the summary at the end repeats them.
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
export JOBS
SCRATCH=$(mktemp -d)

source tools/steps.sh
summary() {
    rm -rf "$SCRATCH"
    step_times release.sh
    echo "total $SECONDS s"
}
trap summary EXIT

# man prints its warnings and still exits 0.
manual_page() {
    local warnings
    tools/deps.sh deb
    warnings=$(MANWIDTH=80 man --warnings -l doc/tolvane.6 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "$warnings"
        echo "release.sh: man --warnings complains about doc/tolvane.6" >&2
        exit 1
    fi
    echo "doc/tolvane.6: no warnings"
}

install_staged() {
    local stage=$SCRATCH/stage file
    make install PREFIX=/usr DESTDIR="$stage"
    for file in usr/bin/tolvane usr/share/man/man6/tolvane.6; do
        [ -f "$stage/$file" ] || { echo "release.sh: make install left out /$file" >&2; exit 1; }
    done
    tools/check-bench.sh "$stage/usr/bin/tolvane"
}

# The second run starts once the first has built every target, in a folder of another name and
# depth, and without the bench runs: the same bytes are the binaries the first run checks. It
# builds while the first checks, niced: the benchmarks under qemu and wine leave a core idle.
DIST_BUILT="dist: every target built"  # what tools/dist.py prints before its checks
dist_twice() {
    local other=$SCRATCH/elsewhere/tolvane-release first=$SCRATCH/first.log
    local second=$SCRATCH/second.log pid status=0
    git clone -q . "$other"
    (
        until grep -q "^$DIST_BUILT" "$first" 2>/dev/null; do
            [ -e "$SCRATCH/first.done" ] && exit 1
            sleep 1
        done
        cd "$other" && nice python3 tools/dist.py --jobs "$JOBS" --no-check
    ) >"$second" 2>&1 &
    pid=$!
    make dist 2>&1 | tee "$first" || status=$?
    touch "$SCRATCH/first.done"
    if ! wait "$pid"; then
        cat "$second"
        [ $status != 0 ] || echo "release.sh: make dist in $other failed" >&2
        exit 1
    fi
    [ $status = 0 ] || exit $status
    cat "$second"
    if ! diff dist/SHA256SUMS "$other/dist/SHA256SUMS"; then
        echo "release.sh: make dist in $PWD and in $other gave different archives" >&2
        exit 1
    fi
    echo "the two runs gave the same SHA256SUMS"
}

debian_package() {
    make deb
    lintian --fail-on error build-deb/tolvane_*.changes
    echo "lintian: no error"
}

# A tolvane already installed was not put there by this run, which leaves it alone.
debian_install_run_remove() {
    if dpkg-query -W -f='${db:Status-Abbrev}' tolvane 2>/dev/null | grep -q '^ii'; then
        echo "release.sh: a tolvane package is installed already; not replacing it" >&2
        exit 1
    fi
    dpkg -i build-deb/tolvane_*_"$(dpkg --print-architecture)".deb
    [ -f /usr/share/man/man6/tolvane.6.gz ] && [ -f /usr/share/doc/tolvane/copyright ]
    local here=$PWD
    (cd / && "$here/tools/check-bench.sh" /usr/games/tolvane)
    dpkg --purge tolvane
    if [ -e /usr/games/tolvane ] || dpkg-query -W -f='${db:Status-Abbrev}' tolvane 2>/dev/null |
            grep -q '^ii'; then
        echo "release.sh: the package did not go cleanly" >&2
        exit 1
    fi
    echo "installed, ran, removed"
}

step "manual page: man --warnings" manual_page
step "make install into a staging folder" install_staged
step "make dist twice, the same SHA256SUMS" dist_twice
step "Debian package: build, lintian" debian_package
step "Debian package: install, bench, remove" debian_install_run_remove
