#!/usr/bin/env bash
# Builds the Debian package from the last commit, in build-deb/ rather than in the work tree:
# dpkg-buildpackage leaves its products beside the source tree, and its build files inside it.
#   tools/deb.sh          build-deb/tolvane_<version>_<arch>.deb, with its .changes and .buildinfo
# Then, for example: lintian build-deb/*.changes; dpkg -i build-deb/tolvane_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(dpkg-parsechangelog -S Version)
out=build-deb
rm -rf "$out"
mkdir -p "$out"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    [ -z "$(git status --porcelain --untracked-files=no)" ] ||
        echo "deb.sh: the work tree has uncommitted changes:" \
            "the package is built from the last commit"
    git archive --format=tar --prefix="tolvane-$version/" HEAD | tar -x -C "$out"
else
    mkdir "$out/tolvane-$version"
    tar -c --exclude="./$out" --exclude='./build*' . | tar -x -C "$out/tolvane-$version"
fi
(cd "$out/tolvane-$version" && dpkg-buildpackage -us -uc -b)
ls -l "$out"/*.deb
