#!/bin/sh
# Runs a Windows console program under wine, in a prefix of the project's own for each
# architecture, with wine's diagnostics off so that the output is the program's alone.
#   wine-run.sh win32|win64 PROGRAM.exe [ARGUMENT...]
#   wine-run.sh win32|win64 --init   create the prefix now: it takes seconds, which a test
#                                    waiting for a reply should not have to absorb
#   wine-run.sh win32|win64 --stop   end the prefix's wine server
# The prefixes live in $TOLVANE_WINE_HOME (default ~/.cache/tolvane-wine). A 32-bit program needs
# the wine32:i386 package and a 32-bit prefix; a 64-bit one runs with wine64 alone.
set -e
arch=${1:-}
case $arch in
    win32|win64) shift ;;
    *)
        echo "usage: wine-run.sh win32|win64 --init | --stop | PROGRAM.exe [ARGUMENT...]" >&2
        exit 2 ;;
esac
home=${TOLVANE_WINE_HOME:-${XDG_CACHE_HOME:-$HOME/.cache}/tolvane-wine}
export WINEPREFIX="$home/$arch" WINEARCH="$arch" WINEDEBUG=-all
# A console-only prefix needs neither Mono nor Gecko; without this wineboot offers to fetch them.
export WINEDLLOVERRIDES="mscoree,mshtml="
# The loader of the prefix's architecture. Once wine32 is installed, Debian's "wine" starts the
# 32-bit loader, which fails in a 64-bit prefix made without wine32 ("could not load
# kernel32.dll"); wine64 runs 64-bit programs in any 64-bit prefix.
loader=wine
if [ "$arch" = win64 ]; then
    for candidate in "$(command -v wine64 || true)" /usr/lib/wine/wine64; do
        if [ -n "$candidate" ] && [ -x "$candidate" ]; then
            loader=$candidate
            export WINELOADER="$candidate"
            break
        fi
    done
fi

# The first wine process of a fresh prefix builds it; parallel test runs must not do so together.
init() {
    [ -f "$WINEPREFIX/.ready" ] && return 0
    mkdir -p "$home"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.ready" ]; then
            rm -rf "$WINEPREFIX"
            log="$home/$arch-init.log"
            if ! "$loader" wineboot -i </dev/null >"$log" 2>&1 || ! wineserver -w; then
                cat "$log" >&2
                echo "wine-run.sh: cannot create the $arch prefix in $WINEPREFIX" >&2
                [ "$arch" = win32 ] && echo "wine-run.sh: 32-bit programs need wine32:i386:" \
                    "dpkg --add-architecture i386 && apt-get update &&" \
                    "apt-get install --no-install-recommends wine32:i386" >&2
                exit 1
            fi
            touch "$WINEPREFIX/.ready"
        fi
    ) 9>"$home/$arch.lock"
}

case ${1:-} in
    --init) init ;;
    --stop) [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null || true ;;
    '') echo "wine-run.sh: no program to run" >&2; exit 2 ;;
    *)
        init
        # Started by the first program, the server and the session's services (services.exe,
        # winedevice.exe) would inherit its output and hold it open until they end, seconds
        # after the last program: a test runner reading that output would wait as long. Started
        # here they hold nothing of ours. The server ends 10 s after its last program; when one
        # is running already, starting another fails at once.
        if wineserver -p10 </dev/null >/dev/null 2>&1; then
            "$loader" wineboot </dev/null >/dev/null 2>&1 || true
        fi
        exec "$loader" "$@" ;;
esac
