#!/bin/sh
# Runs the engine's command-line benchmark with no input, prints its total line and fails unless
# the node total is the signature in tests/bench.sig, or the engine fails.
#   check-bench.sh ENGINE [OUTPUT]   OUTPUT keeps the whole output (default: a temporary file)
# The engine runs in the caller's environment, a sanitizer's options included.
set -u
signature=$(head -n 1 "$(dirname "$0")/../tests/bench.sig")
engine=$1
out=${2:-}
if [ -z "$out" ]; then
    out=$(mktemp)
    trap 'rm -f "$out"' EXIT
fi
status=0
"$engine" bench < /dev/null > "$out" 2>&1 || status=$?
grep '^nodes = ' "$out"
if ! grep -q "^nodes = $signature[[:space:]]" "$out"; then
    echo "check-bench.sh: the bench node total of $engine is not $signature"
    status=1
fi
exit $status
