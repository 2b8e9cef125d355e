#!/usr/bin/env bash
# The npm package in the bundlers people use: Vite's and webpack's production builds of a page
# that imports it, run in headless chromium with and without the isolation headers, and
# TypeScript on its declarations (make bundler-test), with the tools installed from the committed
# lock file in tests/bundlers/ (npm ci). Prints its time.
set -euo pipefail
cd "$(dirname "$0")/.."

start=$SECONDS
tools/deps.sh wasm web
(cd tests/bundlers && npm ci --no-audit --no-fund --loglevel=error)
make bundler-test
echo "bundlers.sh: the bundlers' builds and their pages took $((SECONDS - start)) s"
