# Timed steps for the CI scripts, which source this file (bash):
#   step NAME COMMAND [ARGUMENT...]   runs the command between two banners, the second with its
#                                     time, and keeps that time
#   step_times SCRIPT                 every step's time so far, one a line, under a banner: the
#                                     scripts print it however they end
STEP_TIMES=()
step() {
    local name=$1 start=$SECONDS
    shift
    echo "==== $name"
    "$@"
    STEP_TIMES+=("$(printf '%-48s %5d s' "$name" $((SECONDS - start)))")
    echo "==== $name: $((SECONDS - start)) s"
}
step_times() {
    echo "==== $1 step times"
    printf '%s\n' "${STEP_TIMES[@]}"
}
