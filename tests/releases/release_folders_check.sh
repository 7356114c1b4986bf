#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Inside the release chroot of SUITE (a scratch overlay: it removes files):
# the releases' table and what cmake/WiresharkReleases.cmake derives from it
# against the release's own Wireshark. Its tshark and headers are the row's
# release; its plug-in folders have the derived name; its global and personal
# extcap folders, as tshark -G folders says, are the derived ones; and the
# build's extcap folder is tshark's, asked of tshark, of Wireshark's CMake
# package without tshark, and from the release alone without both.
# Usage: release_folders_check.sh SUITE
set -euo pipefail
# Never on a system of its own: it removes files of the system.
[ -f /.capbridge-ready ] && [ "$(findmnt -no FSTYPE / 2>/dev/null)" = overlay ] \
  || { echo "$(basename "$0"): runs only in scripts/release-chroot.sh run SUITE --scratch" >&2; exit 2; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
suite=${1:?usage: release_folders_check.sh SUITE}
. "$root/scripts/lib/wireshark-releases.sh"
fail() { echo "FAIL ($suite): $*" >&2; failures=$((failures + 1)); }
failures=0
release=$(wireshark_suite_release "$suite")
folder() { tshark -G folders 2>/dev/null | sed -n "s/^$1:[[:space:]]*//p" | head -n 1; }

tshark_release=$(tshark --version | sed -n '1s/.*(Wireshark) \([0-9]*\.[0-9]*\).*/\1/p')
[ "$tshark_release" = "$release" ] || fail "tshark is $tshark_release, the table says $release"
headers=$(pkg-config --modversion wireshark | cut -d. -f1,2)
[ "$headers" = "$release" ] || fail "the headers are $headers's, the table says $release"

plugin_folder=$(wireshark_release_fact "$release" plugin_folder)
for kind in Personal Global; do
  [ "$(basename "$(folder "$kind Plugins")")" = "$plugin_folder" ] \
    || fail "$kind Plugins is $(folder "$kind Plugins"), not .../$plugin_folder"
done
[ "$(folder 'Global Plugins')" = "$(pkg-config --variable=plugindir wireshark)" ] \
  || fail "Global Plugins is $(folder 'Global Plugins'), pkg-config says $(pkg-config --variable=plugindir wireshark)"

libdir=$(pkg-config --variable=libdir wireshark) prefix=$(pkg-config --variable=prefix wireshark)
case $(wireshark_release_fact "$release" extcap_below) in
  LIBDIR) derived=$libdir/wireshark/extcap ;;
  LIBEXECDIR) derived=$prefix/libexec/wireshark/extcap ;;
esac
# Releases before 4.2 name their one folder "Extcap path" and show no personal one.
global=$(folder 'Global Extcap path')
[ -n "$global" ] || global=$(folder 'Extcap path')
[ "$global" = "$derived" ] || fail "tshark's global extcap folder is $global, derived $derived"
personal=$(folder 'Personal Extcap path')
if [ -n "$personal" ]; then
  [ "$personal" = "$HOME/$(wireshark_release_fact "$release" personal_extcap)" ] \
    || fail "tshark's personal extcap folder is $personal, derived $HOME/$(wireshark_release_fact "$release" personal_extcap)"
fi

# The build's folder, each way of finding it taken away in turn.
work=$(mktemp -d)
for source in tshark "CMake package" release; do
  case $source in
    "CMake package") rm -f "$(command -v tshark)" ;;
    release) find "$libdir" -name 'WiresharkConfig.cmake' -delete ;;
  esac
  rm -rf "$work/build"
  cmake -S "$here/extcap_dir_project" -B "$work/build" >"$work/configure.log" 2>&1 \
    || { cat "$work/configure.log"; fail "the extcap folder project did not configure"; continue; }
  grep -q "The extcap folder of Wireshark $release, .*$source" "$work/configure.log" \
    || fail "the folder was not taken from the $source: $(grep 'extcap folder' "$work/configure.log")"
  [ "$(cat "$work/build/extcap-dir")" = "$global" ] \
    || fail "from the $source the build takes $(cat "$work/build/extcap-dir"), tshark looks in $global"
done
rm -rf "$work"
[ "$failures" = 0 ] || exit 1
echo "Wireshark $release ($suite): the table's folders are its own; the build finds its extcap folder three ways"
