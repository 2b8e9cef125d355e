#!/usr/bin/env bash
# The README's two commands on a bare Debian 12, as a new user meets them: a minimal bookworm tree
# (debootstrap --variant=minbase) with only make and git added, a clone of the last commit in it,
# and then, as root inside it, "make test", which must install what it needs and pass, and
# "make run", which must answer "uci" with "uciok". Each step prints its time.
#   tools/bare-debian.sh [--if-possible] [--tree-only] [DIR]   as root; the tree is made in DIR
#                                                              (default build-bare/)
# --if-possible skips the run, saying why, on a machine where it cannot work: not root, or no
# right to mount /proc for the tree (an unprivileged container), as CI may be.
# --tree-only makes the tree and stops; the next run takes that tree, once, instead of making
# another. debootstrap waits mostly on the mirror, so CI makes the tree beside earlier stages.
# DEBIAN_MIRROR names another mirror; KEEP=1 keeps the tree afterwards (it is kept on failure).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

if_possible=0
tree_only=0
while [ $# -gt 0 ]; do
    case $1 in
        --if-possible) if_possible=1 ;;
        --tree-only) tree_only=1 ;;
        *) break ;;
    esac
    shift
done
cannot() {
    if [ $if_possible = 1 ]; then
        echo "bare-debian.sh: skipped: $1"
        exit 0
    fi
    echo "bare-debian.sh: $1" >&2
    exit 1
}
[ "$(id -u)" = 0 ] || cannot "debootstrap and chroot need root"
probe=$(mktemp -d)
if mount -t proc proc "$probe" 2>/dev/null; then
    umount "$probe"
    rmdir "$probe"
else
    rmdir "$probe"
    cannot "this machine gives no right to mount /proc"
fi
tools/deps.sh bare

dir=$(realpath -m "${1:-build-bare}")
root=$dir/root
made=$dir/tree-made  # left by --tree-only
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}

source tools/steps.sh

mounted=()
unmount_all() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
    done
    mounted=()
}
finish() {
    local status=$?
    unmount_all
    step_times bare-debian.sh
    echo "total $SECONDS s"
    if [ $status = 0 ] && [ "${KEEP:-0}" != 1 ] && [ $tree_only = 0 ]; then
        remove_tree
    elif [ $status != 0 ]; then
        echo "bare-debian.sh: FAILED; the tree is kept in $root" >&2
    fi
}
trap finish EXIT

# Never through a file system still mounted inside: that would reach the machine's own files.
remove_tree() {
    if grep -q " $root/" /proc/mounts; then
        echo "bare-debian.sh: file systems are still mounted in $root; it is left as it is" >&2
        return 1
    fi
    rm -rf --one-file-system "$dir"
}

make_tree() {
    local start=$SECONDS
    if [ $tree_only = 0 ] && [ -f "$made" ]; then
        echo "the tree that --tree-only made: $(cat "$made")"
        rm -f "$made"
        return 0
    fi
    # A tree from an earlier run may still have file systems mounted in it.
    [ -d "$root/proc" ] && mountpoint -q "$root/proc" && umount -l "$root/proc"
    [ ! -e "$dir" ] || remove_tree
    mkdir -p "$dir"
    debootstrap --variant=minbase --include=make,git bookworm "$root" "$mirror" \
        >"$dir/debootstrap.log" 2>&1 || { tail -n 30 "$dir/debootstrap.log"; exit 1; }
    # The machine's own name service, so that apt inside reaches the mirror as this machine does.
    cp -L /etc/resolv.conf "$root/etc/resolv.conf"
    [ $tree_only = 0 ] || echo "debootstrap took $((SECONDS - start)) s" >"$made"
}

# /proc only: debootstrap has made the device nodes, and nothing here needs more.
mount_system() {
    [ -c "$root/dev/null" ] || { rm -f "$root/dev/null"; mknod -m 666 "$root/dev/null" c 1 3; }
    mount -t proc proc "$root/proc"
    mounted+=("$root/proc")
}

clone() {
    git clone -q "$repo" "$root/root/tolvane"
    git -C "$root/root/tolvane" log --oneline -1
}

# Only PATH and a locale: what a root login on the bare machine has, none of this machine's
# settings.
inside() {
    local path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    chroot "$root" /usr/bin/env -i HOME=/root PATH=$path LANG=C.UTF-8 TERM=dumb \
        /bin/sh -c "cd /root/tolvane && $1"
}

make_test() {
    inside "make test" >"$dir/make-test.log" 2>&1 || { tail -n 60 "$dir/make-test.log"; exit 1; }
    grep -E '^tools/deps.sh: installing|tests passed|tests failed' "$dir/make-test.log"
}

make_run() {
    local out
    out=$(inside "printf 'uci\nquit\n' | make run" 2>&1) || { echo "$out" | tail -n 30; exit 1; }
    echo "$out" | grep -E '^(id name|uciok)'
    echo "$out" | grep -qx uciok || { echo "bare-debian.sh: no uciok from make run" >&2; exit 1; }
}

step "debootstrap bookworm (minbase, make, git)" make_tree
[ $tree_only = 0 ] || exit 0
mount_system
step "clone the repository into the tree" clone
step "make test (installs what it needs)" make_test
step "make run answers uci with uciok" make_run
