#!/bin/sh
# Starts a Windows build of the engine under wine behind winpipe.exe, which is built beside it:
# the engine then reads a Win32 pipe, as under a Windows GUI, and its input poll can peek it.
#   wine-engine.sh win32|win64 ENGINE.exe [ARGUMENT...]
# The protocol tests start this through the build's tolvane-<target>-run script.
set -e
arch=$1
engine=$2
shift 2
case $engine in
    /*) ;;
    *) engine="$PWD/$engine" ;;
esac
# wine's drive Z: is the Unix root, so the absolute path names the same file for CreateProcess.
exec "$(dirname "$0")/wine-run.sh" "$arch" "$(dirname "$engine")/winpipe.exe" "Z:$engine" "$@"
