#!/bin/sh
# Runs the fuzz targets built in a folder (make fuzz-build) under the sanitizers, with the options
# in $SANITIZE_OPTIONS (fuzz.mk's); any report, crash, hang, leak or failed assertion fails it.
#   run.sh DIR regressions   each input that once failed, once: the smallest inputs of the bugs
#                            found so far (fuzz/regressions/<target>)
#   run.sh DIR SECONDS       every target for SECONDS, all at once, each on its copy of the
#                            starting corpus (which also keeps what earlier runs found) and into
#                            its own log; the longest input each may grow to suits what it reads
set -u
cd "$(dirname "$0")/.."
dir=$1
mode=$2
export ASAN_OPTIONS="$SANITIZE_OPTIONS"
export UBSAN_OPTIONS="$SANITIZE_OPTIONS:print_stacktrace=1"
options="-timeout=10 -rss_limit_mb=2048"
targets="fuzz_commands fuzz_fen fuzz_moves"
status=0

if [ "$mode" = regressions ]; then
    for t in $targets; do
        files=$(ls fuzz/regressions/$t/* 2>/dev/null)
        [ -n "$files" ] || continue
        echo "$t: $(echo $files | wc -w) regression inputs"
        # shellcheck disable=SC2086 # the options and the inputs are lists
        "$dir/$t" $options $files > "$dir/$t-regressions.log" 2>&1 ||
            { tail -n 40 "$dir/$t-regressions.log"; status=1; }
    done
    exit $status
fi

seconds=$mode
mkdir -p "$dir/logs"
for t in $targets; do
    mkdir -p "$dir/corpus/$t" "$dir/artifacts/$t"
    cp -R "fuzz/corpus/$t/." "$dir/corpus/$t/"
    case $t in fuzz_fen) len=512 ;; fuzz_moves) len=4096 ;; *) len=8192 ;; esac
    dict=""
    [ -f "fuzz/$t.dict" ] && dict="-dict=fuzz/$t.dict"
    # shellcheck disable=SC2086
    ( "$dir/$t" $options -max_len=$len -max_total_time="$seconds" -print_final_stats=1 \
          -artifact_prefix="$dir/artifacts/$t/" $dict "$dir/corpus/$t" > "$dir/logs/$t.log" 2>&1
      echo $? > "$dir/logs/$t.rc" ) &
done
wait
for t in $targets; do
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/logs/$t.log")
    if [ "$(cat "$dir/logs/$t.rc")" = 0 ]; then
        echo "$t: $seconds s, $runs runs, nothing found"
    else
        echo "$t: FAILED (log $dir/logs/$t.log, inputs in $dir/artifacts/$t)"
        grep -v '^#' "$dir/logs/$t.log" | tail -n 60
        status=1
    fi
done
exit $status
