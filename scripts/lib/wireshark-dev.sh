# SPDX-License-Identifier: BSD-3-Clause
# shellcheck shell=bash
# Sourced by the scripts that build the plug-in for Windows against another
# Debian suite's Wireshark. wireshark_dev_unpack SUITE DIR puts that suite's
# libwireshark-dev, libwsutil-dev, libwiretap-dev and the libraries the
# first two link (libwireshark<N>, libwsutil<N>) unpacked under DIR (DIR/usr/include/wireshark,
# DIR/usr/lib/<triplet>/libwireshark.so ...), without installing anything: apt
# with a state of its own under DIR, apt-get download and dpkg-deb -x. Done
# once; DIR/.unpacked marks a finished tree. An empty package status keeps
# the host's installed versions out of apt's choice.

wireshark_dev_mirror=${CAPBRIDGE_CHROOT_MIRROR:-http://deb.debian.org/debian}

wireshark_dev_unpack() {  # suite dir
  local suite=$1 dir=$2
  [ -f "$dir/.unpacked" ] && return 0
  local state=$dir.apt
  rm -rf "$dir" "$state"
  mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/debs" "$dir"
  # apt reads relative folders from its own.
  dir=$(cd "$dir" && pwd) state=$(cd "$state" && pwd)
  echo "deb $wireshark_dev_mirror $suite main" >"$state/sources.list"
  : >"$state/status"
  # The mirror may not be refreshed as often as Debian's archive: a Release
  # file may be past its Valid-Until date while its packages are still right.
  local apt=(-o Dir::Etc::SourceList="$state/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o Dir::State::Lists="$state/lists" -o Dir::Cache="$state/cache"
             -o Dir::State::status="$state/status"
             -o Acquire::Check-Valid-Until=false -o Debug::NoLocking=1 -q)
  apt-get "${apt[@]}" update >"$state/update.log" 2>&1 \
    || { tail -5 "$state/update.log" >&2; return 1; }
  # The -dev packages and the runtime libraries they depend on by name.
  local packages=(libwireshark-dev libwsutil-dev libwiretap-dev) depends
  depends=$(apt-cache "${apt[@]}" depends libwireshark-dev libwsutil-dev 2>/dev/null \
    | awk '$1 == "Depends:" && $2 ~ /^lib(wireshark|wsutil)[0-9]+$/ {print $2}' | sort -u)
  [ -n "$depends" ] || { echo "wireshark-dev: no libwireshark<N> found for $suite" >&2; return 1; }
  packages+=($depends)
  (cd "$state/debs" && apt-get "${apt[@]}" download "${packages[@]}") >"$state/download.log" 2>&1 \
    || { tail -5 "$state/download.log" >&2; return 1; }
  local deb
  for deb in "$state"/debs/*.deb; do dpkg-deb -x "$deb" "$dir"; done
  rm -rf "$state/debs" "$state/cache"
  touch "$dir/.unpacked"
}
