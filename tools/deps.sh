#!/bin/sh
# Installs the Debian packages that a step needs and this machine lacks: as root with apt-get, and
# otherwise it stops with the one command to run. Packages already installed are left alone, and
# nothing is removed or cleaned: apt's cache and lists hold more than this project put there.
#   tools/deps.sh GROUP...
#   tools/deps.sh --missing GROUP...   only print the missing packages, one line
# The groups:
#   build      compile the engine: g++, cmake, make
#   test       make test: build, python3 and GoogleTest
#   sanitize   make sanitize and the fuzz targets: clang with its sanitizer runtimes
#   format     make format and make format-check: clang-format
#   cross      the cross builds and the emulators that run them: cross compilers, qemu, wine
#   wine32     32-bit Windows programs under wine: wine32 from the i386 architecture
#   deb        the Debian package and its checks: debhelper, lintian, man
#   bare       tools/bare-debian.sh: debootstrap
#   web        the page's browser tests: chromium, run headless
#   wasm       make wasm: Emscripten (Node.js and npm come from elsewhere: see the README)
# TOLVANE_DEPS=skip leaves the machine alone (for a machine set up some other way).
set -eu

packages_of() {
    case $1 in
        build) echo g++ cmake make ;;
        test) echo g++ cmake make python3 libgtest-dev ;;
        sanitize) echo clang libclang-rt-14-dev ;;
        format) echo clang-format ;;
        cross) echo g++ cmake make python3 googletest g++-i686-linux-gnu g++-arm-linux-gnueabihf \
                    g++-aarch64-linux-gnu qemu-user g++-mingw-w64-i686-posix \
                    g++-mingw-w64-x86-64-posix wine wine64 ;;
        wine32) echo wine32:i386 ;;
        deb) echo build-essential debhelper cmake lintian man-db ;;
        bare) echo debootstrap ;;
        web) echo chromium ;;
        wasm) echo cmake make emscripten ;;
        *) echo "tools/deps.sh: unknown group \"$1\"" >&2; exit 2 ;;
    esac
}

list_only=0
if [ "${1:-}" = --missing ]; then
    list_only=1
    shift
fi
[ $# -gt 0 ] || { sed -n '2,/^set -eu/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
[ "${TOLVANE_DEPS:-}" = skip ] && exit 0
# Elsewhere than on Debian the build's own checks say what is missing.
command -v dpkg-query >/dev/null 2>&1 || exit 0

wanted=""
for group in "$@"; do
    wanted="$wanted $(packages_of "$group")"
done

missing=""
for pkg in $wanted; do
    case " $missing " in *" $pkg "*) continue ;; esac
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$pkg" 2>/dev/null || true)
    case $status in ii*) ;; *) missing="$missing $pkg" ;; esac
done
missing=${missing# }
if [ $list_only = 1 ]; then
    [ -z "$missing" ] || echo "$missing"
    exit 0
fi
[ -n "$missing" ] || exit 0

# A package of another architecture needs that architecture added before apt can see it.
arches=""
for pkg in $missing; do
    case $pkg in
        *:*)
            arch=${pkg#*:}
            dpkg --print-foreign-architectures | grep -qx "$arch" || arches="$arches $arch" ;;
    esac
done

if [ "$(id -u)" != 0 ]; then
    prefix=""
    for arch in $arches; do
        prefix="${prefix}dpkg --add-architecture $arch && "
    done
    [ -n "$prefix" ] && prefix="${prefix}apt-get update && "
    echo "tools/deps.sh: these Debian packages are missing: $missing. As root, run:" >&2
    echo "${prefix}apt-get install --no-install-recommends $missing" >&2
    exit 1
fi

echo "tools/deps.sh: installing $missing"
for arch in $arches; do
    dpkg --add-architecture "$arch"
done
export DEBIAN_FRONTEND=noninteractive
# The lists may be missing (a fresh debootstrap has none) or older than the archive: the packages
# they name may be gone from the mirror. One update before the install covers both.
apt-get update -qq
log=$(mktemp)
if ! apt-get install -y -qq --no-install-recommends $missing >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    rm -f "$log"
    echo "tools/deps.sh: apt-get install $missing failed" >&2
    exit 1
fi
rm -f "$log"
