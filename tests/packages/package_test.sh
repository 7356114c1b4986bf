#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The packages as a user gets them: the Debian packages of PACKAGE_DIR on this
# machine (Debian 12) and those of PACKAGE_DIR/trixie in Debian 13's release
# chroot, each installed with apt, used and purged again by use_packages.sh
# inside a network namespace of this test's own with a board and a TAP
# adapter; the chroot runs as a scratch overlay, so neither this machine's
# packages nor the cached chroot change. Then the Windows bundle.
# Usage: tests/packages/package_test.sh PACKAGE_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
packages=$(cd "${1:?usage: package_test.sh PACKAGE_DIR}" && pwd)
work=$(mktemp -d /tmp/capbridge-package-test.XXXXXX)
ns="${CAPBRIDGE_TEST_NETNS_PREFIX:-cbt$$-}packages"
. "$root/scripts/lib/project-version.sh"
. "$root/scripts/lib/export-names.sh"
version=$(project_version "$root")
. "$root/scripts/lib/board-namespace.sh"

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

ip netns exec "$ns" "$here/use_packages.sh" "$packages"
[ -d "$packages/trixie" ] || fail "no Debian 13 packages in $packages/trixie"
# Made or brought up to date out here: the namespace has no network.
"$root/scripts/release-chroot.sh" path trixie >/dev/null
ip netns exec "$ns" "$root/scripts/release-chroot.sh" run trixie --scratch --bind "$root" --bind "$packages" -- \
  /bin/bash "$here/use_packages.sh" "$packages/trixie"

say "Windows bundle"
zip_file=$(ls "$packages"/capbridge-*-win32.zip | head -n 1)
[ -f "$zip_file" ] || fail "no Windows bundle in $packages"
unzip -q "$zip_file" -d "$work/zip"
bundle=$(ls -d "$work/zip"/capbridge-*-win32)
for f in capbridge.dll libcapbridge.dll.a capbridge.lib capbridge.def capbridge.h capbridge-extcap.exe \
         plugins/{3.2,4.0,4.4,4.6}/epan/oaihdr.dll README-windows.txt SHA256SUMS; do
  [ -f "$bundle/$f" ] || fail "the bundle has no $f"
done
(cd "$bundle" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the bundle"
"$root/tests/windows/dll_check.sh" i686-w64-mingw32-objdump "$bundle/capbridge.dll" \
  "$root/capbridge/exports.map" pei-i386
"$root/tests/windows/extcap_exe_check.sh" i686-w64-mingw32-objdump "$bundle/capbridge-extcap.exe" pei-i386
# The plug-in for each release: plugin_describe from 4.4 on, wmem from libwsutil.dll from 3.6 on.
EXPORTS_RELEASE=3.2 "$root/tests/windows/dll_check.sh" x86_64-w64-mingw32-objdump \
  "$bundle/plugins/3.2/epan/oaihdr.dll" "$root/oaihdr/windows/exports.map" pei-x86-64 4 libwireshark.dll
EXPORTS_RELEASE=4.0 "$root/tests/windows/dll_check.sh" x86_64-w64-mingw32-objdump \
  "$bundle/plugins/4.0/epan/oaihdr.dll" "$root/oaihdr/windows/exports.map" pei-x86-64 4 libwireshark.dll libwsutil.dll
for release in 4.4 4.6; do
  EXPORTS_RELEASE=$release "$root/tests/windows/dll_check.sh" x86_64-w64-mingw32-objdump \
    "$bundle/plugins/$release/epan/oaihdr.dll" "$root/oaihdr/windows/exports.map" pei-x86-64 5 \
    libwireshark.dll libwsutil.dll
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
