#!/bin/sh
# Builds a configured sanitizer build (make sanitize) and runs, under its sanitizers, the whole
# ctest suite and the benchmark, whose node total must be the signature; any report fails it.
#   sanitize.sh DIR [CTEST ARGUMENT...]   with $SANITIZE_OPTIONS (fuzz.mk's) and $JOBS
# Reports go to files (DIR/sanitizer-logs/report.<pid>), not to stderr: a protocol test that
# drives the engine through a pipe may not look at how it ended, and a report left in the folder
# fails the run all the same. Both sanitizers share the one path.
set -u
cd "$(dirname "$0")/.."
dir=$1
shift
logs=$(cd "$dir" && pwd)/sanitizer-logs
export ASAN_OPTIONS="$SANITIZE_OPTIONS:log_path=$logs/report"
export UBSAN_OPTIONS="$SANITIZE_OPTIONS:print_stacktrace=1:log_path=$logs/report"
rm -rf "$logs"
mkdir -p "$logs"
# The build runs the unit test binary to list its tests: under the sanitizers too.
cmake --build "$dir" -j "${JOBS:-2}" || exit 1
status=0
(cd "$dir" && ctest --output-on-failure --no-tests=error -j "${JOBS:-2}" "$@") || status=1
echo "bench under the sanitizers (expecting nodes = $(head -n 1 tests/bench.sig))"
tools/check-bench.sh "$dir/tolvane" "$dir/bench.out" || status=1
for log in "$logs"/*; do
    [ -e "$log" ] || continue
    echo "sanitize: report in $log:"
    cat "$log"
    status=1
done
[ $status = 0 ] && echo "sanitize: no sanitizer report"
exit $status
