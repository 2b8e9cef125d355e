#!/usr/bin/env bash
# The web page: its libraries installed from the committed lock file (npm ci), the folder built
# on the WebAssembly engine, and its tests in headless chromium against the folder served on
# 127.0.0.1, with the isolation headers and without them; the random walk among them runs 150
# sequences in each mode (TOLVANE_WALK sets another count). The screenshots the tests take are
# left in build-web-shots/.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/deps.sh web wasm
(cd web && npm ci --no-audit --no-fund --loglevel=error)
start=$SECONDS
make web-test
echo "web.sh: the page's tests took $((SECONDS - start)) s"
