#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Debian chroots of the suites of scripts/lib/wireshark-releases, each with
# that release's own Wireshark, headers and compiler. Made once with
# debootstrap and cached (CAPBRIDGE_CHROOT_CACHE, default out/chroots), so a
# second run reuses them; a package list that grew is installed on top.
#
#   scripts/release-chroot.sh suites                 suite and release, a line each
#   scripts/release-chroot.sh path SUITE [--packages "NAME..."]
#       makes the chroot if needed, prints its folder; --packages: further
#       packages that one caller needs there (the window tests' Wireshark
#       window), installed once and kept in the cached chroot
#   scripts/release-chroot.sh prepare [SUITE...]     makes the chroots (default: every suite) at
#       once, since making them waits on the network; prints each folder
#   scripts/release-chroot.sh run SUITE [--packages "NAME..."] [--scratch] [--bind HOST[:GUEST]]... [--] COMMAND...
#       runs COMMAND inside, with /proc, /dev and /sys and the given folders
#       mounted in a mount namespace of its own: nothing stays mounted
#       afterwards, and several runs may share a chroot. GUEST defaults to HOST;
#       HOST may be a file.
#       --scratch: the chroot is an overlay whose changes (packages installed
#       or purged, users added) end with the run; the cached one stays as it is.
#
# Runs as root. Several callers may ask for the same chroot at once: the
# first makes it, the others wait for it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${CAPBRIDGE_CHROOT_CACHE:-$root/out/chroots}
mirror=${CAPBRIDGE_CHROOT_MIRROR:-http://deb.debian.org/debian}
. "$root/scripts/lib/wireshark-releases.sh"

# What every chroot has: the plug-in's build and that release's tshark, and
# what the package test uses there.
packages=(
  tshark libwireshark-dev wireshark-dev g++ cmake make pkg-config
  libpcap-dev libglib2.0-dev ca-certificates util-linux iproute2
  dpkg-dev lintian file python3 scdoc man-db libcap2-bin
  openssh-server openssh-client  # a board on another host through that release's sshdump
)

usage() { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2; exit 2; }

all_suites() { wireshark_suites | awk '{print $1}'; }

known_suite() { all_suites | awk -v s="$1" '$1 == s {found = 1} END {exit !found}'; }

ensure_chroot() {  # suite
  local suite=$1 dir=$cache/$1
  known_suite "$suite" || { echo "release-chroot: unknown suite '$suite' (see $wireshark_releases_table)" >&2; exit 2; }
  [ "$(id -u)" = 0 ] || { echo "release-chroot: needs root (debootstrap, chroot)" >&2; exit 1; }
  mkdir -p "$cache"
  exec 9>"$cache/$suite.lock"
  flock 9
  if [ ! -f "$dir/.capbridge-ready" ]; then
    command -v debootstrap >/dev/null || {
      DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap >&2; }
    # A debootstrap that was killed leaves /proc and /sys (on LXC /dev's
    # parts too) mounted inside: never delete through them.
    rm -rf --one-file-system "$dir" || {
      echo "release-chroot: $dir still holds mounts of an interrupted debootstrap: umount -R them" >&2; exit 1; }
    echo "release-chroot: making the $suite chroot in $dir" >&2
    # A suite newer than this machine's debootstrap has no script of its
    # own there: unstable's makes it.
    local script=/usr/share/debootstrap/scripts/$suite
    [ -e "$script" ] || script=/usr/share/debootstrap/scripts/sid
    debootstrap --variant=minbase "$suite" "$dir" "$mirror" "$script" >"$cache/$suite.debootstrap.log" 2>&1 \
      || { tail -20 "$cache/$suite.debootstrap.log" >&2; exit 1; }
    # No daemon starts inside: the packages' services are not this chroot's business.
    printf '#!/bin/sh\nexit 101\n' >"$dir/usr/sbin/policy-rc.d"
    chmod +x "$dir/usr/sbin/policy-rc.d"
    # The mirror may not be refreshed as often as Debian's archive: a suite's
    # Release file may be past its Valid-Until date while its
    # packages are still right.
    echo 'Acquire::Check-Valid-Until "false";' >"$dir/etc/apt/apt.conf.d/99capbridge-snapshot"
    touch "$dir/.capbridge-ready"
  fi
  # The packages installed so far, a name a line: callers with longer lists
  # (other branches of the project share the cache) add to it, and a list
  # that it already holds installs nothing.
  local installed=$dir/.capbridge-packages missing
  # shellcheck disable=SC2206
  local wanted=("${packages[@]}" $further_packages)
  missing=$(LC_ALL=C comm -23 <(printf '%s\n' "${wanted[@]}" | LC_ALL=C sort -u) \
    <(LC_ALL=C sort -u "$installed" 2>/dev/null))
  if [ -n "$missing" ]; then
    echo "release-chroot: installing the build and test packages into $suite" >&2
    in_chroot "$suite" -- sh -c 'apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$@"' \
      apt "${wanted[@]}" >"$cache/$suite.apt.log" 2>&1 \
      || { tail -20 "$cache/$suite.apt.log" >&2; exit 1; }
    { [ ! -f "$installed" ] || cat "$installed"; printf '%s\n' "${wanted[@]}"; } | grep -E '^[a-z0-9][a-z0-9.+-]*$' \
      | LC_ALL=C sort -u >"$installed.new"
    mv "$installed.new" "$installed"
  fi
  exec 9>&-
}

# path SUITE --packages LIST, run SUITE --packages LIST ...: the caller's
# further packages, which ensure_chroot adds; the rest as without them.
further_packages=""
if { [ "${1:-}" = path ] || [ "${1:-}" = run ]; } && [ "${3:-}" = --packages ] && [ $# -ge 4 ]; then
  further_packages=$4
  set -- "$1" "$2" "${@:5}"
fi

in_chroot() {  # suite [--scratch] [--bind HOST[:GUEST]]... [--] command...
  local dir=$cache/$1
  shift
  local binds=() scratch=""
  while [ $# -gt 0 ]; do
    case $1 in
      --bind) binds+=("$2"); shift 2 ;;
      --scratch) scratch=$(mktemp -d /tmp/capbridge-chroot.XXXXXX); shift ;;
      --) shift; break ;;
      *) break ;;
    esac
  done
  [ $# -gt 0 ] || usage
  # Mounts made in a private mount namespace end with it.
  local status=0
  unshare --mount --propagation private -- /bin/sh -s "$dir" "$scratch" "${#binds[@]}" "${binds[@]}" "$@" <<'INNER' || status=$?
set -e
dir=$1 scratch=$2 n=$3
shift 3
if [ -n "$scratch" ]; then
  # The overlay's upper layer is a tmpfs of this namespace: gone with it.
  mount -t tmpfs tmpfs "$scratch"
  mkdir "$scratch/upper" "$scratch/work" "$scratch/root"
  mount -t overlay overlay -o "lowerdir=$dir,upperdir=$scratch/upper,workdir=$scratch/work" "$scratch/root"
  dir=$scratch/root
fi
mount -t proc proc "$dir/proc"
mount --rbind /dev "$dir/dev"
mount --rbind /sys "$dir/sys"
mount -t tmpfs tmpfs "$dir/tmp"
while [ "$n" -gt 0 ]; do
  spec=$1 host=${1%%:*} guest=${1#*:}
  [ "$guest" = "$spec" ] && guest=$host
  if [ -d "$host" ]; then
    mkdir -p "$dir$guest"
  else  # a file goes onto a file, made where missing (below /tmp it ends with the run)
    mkdir -p "$(dirname "$dir$guest")"
    [ -e "$dir$guest" ] || : >"$dir$guest"
  fi
  mount --bind "$host" "$dir$guest"
  shift
  n=$((n - 1))
done
exec chroot "$dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"
INNER
  [ -z "$scratch" ] || rmdir "$scratch"
  return "$status"
}

case ${1:-} in
  suites) wireshark_suites ;;
  path) [ $# = 2 ] || usage; ensure_chroot "$2"; echo "$cache/$2" ;;
  prepare)
    shift
    [ $# -gt 0 ] || set -- $(all_suites)
    pids=()
    for suite in "$@"; do
      ("${BASH_SOURCE[0]}" path "$suite" >/dev/null) &
      pids+=($!)
    done
    failed=0
    for i in "${!pids[@]}"; do
      wait "${pids[$i]}" || { echo "release-chroot: the ${*:$((i + 1)):1} chroot could not be made" >&2; failed=1; }
    done
    [ "$failed" = 0 ] || exit 1
    for suite in "$@"; do echo "$cache/$suite"; done
    ;;
  run)
    [ $# -ge 3 ] || usage
    suite=$2
    shift 2
    ensure_chroot "$suite"
    in_chroot "$suite" "$@"
    ;;
  *) usage ;;
esac
