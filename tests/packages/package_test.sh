#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The packages as a user gets them: for each Debian release that
# scripts/lib/wireshark-releases builds packages for, those of
# PACKAGE_DIR/<suite>, installed with apt in a scratch overlay of that
# release's chroot, used and purged again by use_packages.sh inside a network
# namespace of this test's own with a board and a TAP adapter; neither this
# machine nor the cached chroots change. On the newest release the packages
# of EARLIER_DIR/<suite> (the same sources, a lower version; scripts/package.sh
# makes them) are installed first and upgraded. Then the Windows bundle.
# Usage: tests/packages/package_test.sh PACKAGE_DIR [EARLIER_DIR]
#        (default EARLIER_DIR: packages-earlier beside PACKAGE_DIR)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
packages=$(cd "${1:?usage: package_test.sh PACKAGE_DIR [EARLIER_DIR]}" && pwd)
earlier=${2:-$(dirname "$packages")/packages-earlier}
work=$(mktemp -d /tmp/capbridge-package-test.XXXXXX)
ns="${CAPBRIDGE_TEST_NETNS_PREFIX:-cbt$$-}packages"
. "$root/scripts/lib/project-version.sh"
. "$root/scripts/lib/export-names.sh"
version=$(project_version "$root")
. "$root/scripts/lib/board-namespace.sh"
. "$root/scripts/lib/wireshark-releases.sh"

fail() { echo "FAIL: $*" >&2; exit 1; }
say() { echo "--- $*"; }
cleanup() {
  local status=$?
  board_namespace_remove "$ns"
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

board_namespace_make "$ns"
board_namespace_add_board "$ns" usb0
board_namespace_add_tap "$ns" tapwin "$tap_adapter_alias"

newest=$(wireshark_releases packages | tail -n 1)
for release in $(wireshark_releases packages); do
  suite=$(wireshark_release_fact "$release" suite)
  say "Debian $(wireshark_release_fact "$release" debian) ($suite), Wireshark $release"
  [ -d "$packages/$suite" ] || fail "no packages for $suite in $packages/$suite"
  binds=(--bind "$root" --bind "$packages")
  upgrade=()
  if [ "$release" = "$newest" ]; then
    [ -d "$earlier/$suite" ] || fail "no earlier packages for $suite in $earlier/$suite"
    binds+=(--bind "$earlier")
    upgrade=("$earlier/$suite")
  fi
  # Made or brought up to date out here: the namespace has no network.
  "$root/scripts/release-chroot.sh" path "$suite" >/dev/null
  ip netns exec "$ns" "$root/scripts/release-chroot.sh" run "$suite" --scratch "${binds[@]}" -- \
    /bin/bash "$here/use_packages.sh" "$packages/$suite" "${upgrade[@]}"
done

say "Windows bundle"
zip_file=$(ls "$packages"/capbridge-*-win32.zip | head -n 1)
[ -f "$zip_file" ] || fail "no Windows bundle in $packages"
unzip -q "$zip_file" -d "$work/zip"
bundle=$(ls -d "$work/zip"/capbridge-*-win32)
windows_releases=$(wireshark_releases windows)
for f in capbridge.dll libcapbridge.dll.a capbridge.lib capbridge.def capbridge.h capbridge-extcap.exe \
         README-windows.txt SHA256SUMS; do
  [ -f "$bundle/$f" ] || fail "the bundle has no $f"
done
for release in $windows_releases; do
  folder=$(wireshark_release_fact "$release" plugin_folder)
  [ -f "$bundle/plugins/$folder/epan/oaihdr.dll" ] || fail "the bundle has no plug-in for Wireshark $release"
  grep -q "plugins\\\\$folder  *Wireshark $release\.x" "$bundle/README-windows.txt" \
    || fail "README-windows.txt does not list the folder for Wireshark $release"
done
[ "$(ls "$bundle/plugins" | wc -l)" = "$(wc -w <<<"$windows_releases")" ] \
  || fail "the bundle's plug-in folders ($(ls "$bundle/plugins" | tr '\n' ' ')) are not the releases' ($windows_releases)"
(cd "$bundle" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the bundle"
"$root/tests/windows/dll_check.sh" i686-w64-mingw32-objdump "$bundle/capbridge.dll" \
  "$root/capbridge/exports.map" pei-i386
"$root/tests/windows/extcap_exe_check.sh" i686-w64-mingw32-objdump "$bundle/capbridge-extcap.exe" pei-i386
# The plug-in for each release: the names its loader looks up, the DLLs it imports.
for release in $windows_releases; do
  folder=$(wireshark_release_fact "$release" plugin_folder)
  EXPORTS_RELEASE=$release "$root/tests/windows/dll_check.sh" x86_64-w64-mingw32-objdump \
    "$bundle/plugins/$folder/epan/oaihdr.dll" "$root/oaihdr/windows/exports.map" pei-x86-64 \
    "$(wireshark_release_fact "$release" loader_exports | wc -w)" $(wireshark_release_fact "$release" windows_dlls)
done
expected=$(export_names "$root/capbridge/exports.map" | sort)
named=$(llvm-nm "$bundle/capbridge.lib" 2>/dev/null | awk '$2 == "T" && $3 !~ /^__imp_/ {print $3}' | sed 's/^_//' | sort -u)
[ "$named" = "$expected" ] || { diff <(echo "$expected") <(echo "$named") >&2 || true; fail "capbridge.lib does not name the twenty exports"; }
say "the licences in the bundle"
for f in LICENSE LICENSES/BSD-3-Clause.txt LICENSES/GPL-2.0-or-later.txt; do
  cmp -s "$root/$f" "$bundle/$f" || fail "the bundle's $f is not the tree's"
done
say "every surface of the bundle carries version $version"
"$here/version_check.sh" bundle "$version" "$bundle"
echo "package test: ok"
