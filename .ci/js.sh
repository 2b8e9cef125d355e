#!/usr/bin/env bash
# The JavaScript's checks, as the C++ has its format check: ESLint, Prettier's layout and tsc on
# the JSDoc types, over wasm/, web/ and tests/web/ (make js-check), with the tools installed from
# the committed package-lock.json at the top and the page's libraries (their types) from web/'s.
set -euo pipefail
cd "$(dirname "$0")/.."

start=$SECONDS
make js-check
echo "js.sh: the JavaScript checks took $((SECONDS - start)) s"
