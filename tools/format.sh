#!/bin/sh
# Lays out every C++ file git tracks with the tree's .clang-format, or with --check only says which
# files it would change, and fails if any.
#   tools/format.sh [--check]
set -eu
cd "$(dirname "$0")/.."
files=$(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
    # shellcheck disable=SC2086
    clang-format --dry-run -Werror $files
    echo "format.sh: every C++ file is laid out as .clang-format asks"
else
    # shellcheck disable=SC2086
    clang-format -i $files
fi
