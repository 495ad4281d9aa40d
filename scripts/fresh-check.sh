#!/usr/bin/env bash
# Runs the README's two commands as a new user would: in a pristine Debian 12
# root made with debootstrap, on a clean clone of this work tree's HEAD (what
# is committed, not what is changed or untracked here).
#
#   scripts/fresh-check.sh [--repeat] [--keep] [--load N]
#
#  1. debootstrap --variant=minbase makes the root in a new folder under
#     TAVRIN_FRESH_DIR (default /var/tmp), outside the work tree, from the
#     mirror and suite of this machine's /etc/apt/sources.list.d/debian.sources
#     (whose sources the root then uses as they stand), with the /etc/hosts
#     an installed system has;
#  2. git clones HEAD into /root/tavrin inside it;
#  3. in a private mount and process namespace, mounts proc, sys, dev (with its
#     own devpts and /dev/shm) and a tmpfs on /tmp, and runs, as root with a
#     bare environment, `scripts/run.sh --help` and then `scripts/test.sh`
#     (with --repeat, `scripts/test.sh` once more: the warm run), printing
#     each one's wall time and exit code;
#  4. unmounts and removes the root, also on failure or interrupt (--keep
#     leaves the root there, unmounted, to look into).
# --load N runs N busy processes (each one spins on a core) beside it from
# start to end, as on a machine busy with other work, so that a test that
# leans on timing fails here before CI or a user meets it; they are stopped
# when the check ends, also on failure or interrupt.
# TAVRIN_JOBS and TAVRIN_FUZZ_SECONDS are passed into the root when set. The
# exit code is 0 when every command inside passed. Needs root. Takes long
# (every package is downloaded and the Windows libraries are built), so it is
# not part of scripts/test.sh.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/lib.sh"

usage() {
    echo "Usage: scripts/fresh-check.sh [--repeat] [--keep] [--load N]" >&2
    exit 2
}
repeat=0
keep=0
load=0
while (($#)); do
    case "$1" in
        --repeat) repeat=1 ;;
        --keep) keep=1 ;;
        --load)
            [[ "${2:-}" =~ ^[0-9]+$ ]] || usage
            load="$((10#$2))"
            shift
            ;;
        *) usage ;;
    esac
    shift
done
if [[ "$(id -u)" != 0 ]]; then
    echo "fresh-check: needs root (debootstrap, chroot and mounts)" >&2
    exit 1
fi

"$here/setup.sh" >&2

# The archive this machine installs from: the first deb822 stanza of Debian's
# main archive (not the security one) gives the mirror and the suite.
sources=/etc/apt/sources.list.d/debian.sources
mirror=""
suite=""
if [[ -f "$sources" ]]; then
    read -r mirror suite < <(awk '
        /^[ \t]*$/ { if (uri != "" && suite != "" && uri !~ /security/) { print uri, suite; exit } uri = ""; suite = "" }
        /^URIs:/ { uri = $2 }
        /^Suites:/ { suite = $2 }
        END { if (uri != "" && suite != "" && uri !~ /security/) print uri, suite }' "$sources" | head -n 1) || true
fi
mirror="${mirror:-http://deb.debian.org/debian}"
suite="${suite:-bookworm}"

commit="$(git -C "$tavrin_root" rev-parse HEAD)"
parent="${TAVRIN_FRESH_DIR:-/var/tmp}"
mkdir -p "$parent"
root="$(mktemp -d "$parent/tavrin-fresh.XXXXXX")"
fs="$root/fs"
inner_pid=""
burners=()

cleanup() {
    local code=$?
    trap - EXIT INT TERM
    stop_load
    if [[ -n "$inner_pid" ]]; then
        # unshare ignores SIGTERM while it waits for its child; its death
        # kills the child (--kill-child), and with it every process inside.
        kill -KILL "$inner_pid" 2>/dev/null || true
        wait "$inner_pid" 2>/dev/null || true
    fi
    # The mounts live only in the inner namespace, which is gone now; should
    # one still show here, it is unmounted before anything is removed.
    local mounted
    mounted="$(findmnt -rn -o TARGET | grep -F "$root/" | sort -r || true)"
    if [[ -n "$mounted" ]]; then
        while read -r target; do
            umount -l "$target" 2>/dev/null || true
        done <<<"$mounted"
    fi
    if [[ -n "$(findmnt -rn -o TARGET | grep -F "$root/" || true)" ]]; then
        echo "fresh-check: $root still has mounts; not removed" >&2
    elif ((keep)); then
        echo "fresh-check: the root is kept in $fs" >&2
    else
        rm -rf --one-file-system "$root"
    fi
    exit "$code"
}
trap cleanup EXIT
trap 'echo "fresh-check: interrupted" >&2; exit 130' INT
trap 'echo "fresh-check: interrupted" >&2; exit 143' TERM

# The busy processes of --load: each one a shell spinning in an empty loop.
start_load() {
    local i
    for ((i = 0; i < load; i++)); do
        bash -c 'while :; do :; done' </dev/null >/dev/null 2>&1 &
        burners+=("$!")
    done
    echo "fresh-check: $load busy processes beside the check (pids ${burners[*]})"
}

stop_load() {
    local pid
    for pid in "${burners[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${burners[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    burners=()
}

now() { echo "${EPOCHREALTIME/[,.]/}"; }
# Seconds since START (microseconds) with one decimal.
seconds_since() { local d=$(($(now) - $1)); printf '%d.%d' $((d / 1000000)) $((d % 1000000 / 100000)); }

((load > 0)) && start_load
echo "fresh-check: Debian $suite from $mirror into $fs"
start=$(now)
if ! debootstrap --variant=minbase "$suite" "$fs" "$mirror" >"$root/debootstrap.log" 2>&1; then
    tail -n 30 "$root/debootstrap.log" >&2
    echo "fresh-check: debootstrap failed" >&2
    exit 1
fi
echo "fresh-check: pristine root made in $(seconds_since "$start") s"

# The root installs from the same archive as this machine, nothing else.
rm -f "$fs/etc/apt/sources.list"
mkdir -p "$fs/etc/apt/sources.list.d"
if [[ -f "$sources" ]]; then
    cp "$sources" "$fs/etc/apt/sources.list.d/debian.sources"
else
    echo "deb $mirror $suite main" >"$fs/etc/apt/sources.list"
fi
cp /etc/resolv.conf "$fs/etc/resolv.conf"
# debootstrap writes no /etc/hosts; the installer (and every image) does, and
# the updater tests bind their own hosts file over it.
if [[ ! -e "$fs/etc/hosts" ]]; then
    printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\nff02::1\t\tip6-allnodes\nff02::2\t\tip6-allrouters\n' \
        >"$fs/etc/hosts"
fi

git clone -q --no-hardlinks "$tavrin_root" "$fs/root/tavrin"
git -C "$fs/root/tavrin" checkout -q --detach "$commit"
echo "fresh-check: clean clone of $commit in /root/tavrin"

# Inside: a private mount namespace (nothing mounted there is seen here, and it
# all goes when the namespace ends) and a process namespace (ending it ends
# every process started inside, such as Xvfb or a wineserver).
env_args=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb)
for name in TAVRIN_JOBS TAVRIN_FUZZ_SECONDS; do
    [[ -n "${!name:-}" ]] && env_args+=("$name=${!name}")
done
commands=("scripts/run.sh --help" "scripts/test.sh")
((repeat)) && commands+=("scripts/test.sh")
unshare --mount --pid --fork --kill-child --propagation private -- \
    bash -s "$fs" "${env_args[*]}" "${commands[@]}" <<'INNER' &
set -uo pipefail
fs="$1"
read -ra env_args <<<"$2"
shift 2
unmount() {
    for target in tmp dev/shm dev/pts dev sys proc; do
        mountpoint -q "$fs/$target" && umount -l "$fs/$target"
    done
    mountpoint -q "$fs" && umount -l "$fs"
}
trap unmount EXIT
# The root is bound onto itself first, so that / is a mount point inside, as
# on a real machine: tests that make their own mount namespace (unshare
# --propagation private) need one.
mount --bind "$fs" "$fs" &&
    mount -t proc proc "$fs/proc" &&
    mount -t sysfs sysfs "$fs/sys" &&
    mount --bind /dev "$fs/dev" &&
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$fs/dev/pts" &&
    mount -t tmpfs -o mode=1777 tmpfs "$fs/dev/shm" &&
    mount -t tmpfs -o mode=1777 tmpfs "$fs/tmp" || { echo "fresh-check: mounting failed" >&2; exit 1; }
status=0
for command in "$@"; do
    echo "fresh-check: ==== $command"
    start="${EPOCHREALTIME/[,.]/}"
    chroot "$fs" /usr/bin/env -i "${env_args[@]}" /bin/bash -c "cd /root/tavrin && $command" </dev/null
    code=$?
    d=$((${EPOCHREALTIME/[,.]/} - start))
    printf 'fresh-check: %s: exit code %d, wall time %d.%d s\n' "$command" "$code" \
        $((d / 1000000)) $((d % 1000000 / 100000))
    ((code == 0)) || status=1
done
exit "$status"
INNER
inner_pid=$!
set +e
wait "$inner_pid"
code=$?
set -e
inner_pid=""
if ((code == 0)); then
    echo "fresh-check: passed"
else
    echo "fresh-check: FAILED"
fi
exit "$code"
