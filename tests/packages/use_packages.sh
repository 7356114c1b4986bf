#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Installs the Debian packages of DEB_DIR with apt on the system it runs on
# (this machine, or a release chroot), uses them as a user would (a C host
# built with pkg-config and with find_package, the plug-in in tshark's global
# folder, the board listed by tshark through the installed extcap program and
# by Debian's Python through the installed module, the manual pages, the
# copyright files, the version of every surface, the extcap program's capture
# rights), then purges them and checks that nothing they installed is left.
# Runs inside a network namespace whose usb0 is marked as a board and tapwin
# as a TAP adapter (package_test.sh makes it). The packages are purged and
# dumpcap's set-up restored also when a check fails.
# Usage: tests/packages/use_packages.sh DEB_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
packages=$(cd "${1:?usage: use_packages.sh DEB_DIR}" && pwd)
names=(libcapbridge0 libcapbridge-dev wireshark-plugin-oaihdr capbridge-extcap capbridge-examples python3-capbridge)
work=$(mktemp -d /tmp/capbridge-package-test.XXXXXX)
dumpcap=/usr/bin/dumpcap
extcap_dir=$(pkg-config --variable=libdir wireshark 2>/dev/null || echo /usr/lib/x86_64-linux-gnu)/wireshark/extcap
extcap=$extcap_dir/capbridge-extcap
. "$root/scripts/lib/project-version.sh"
. "$root/scripts/lib/tshark-home.sh"
version=$(project_version "$root")
made_override=0 made_caps=0 made_group=0
dumpcap_owner=$(stat -c '%u:%g' "$dumpcap") dumpcap_mode=$(stat -c '%a' "$dumpcap")
system=$(. /etc/os-release && echo "$PRETTY_NAME")
# Every tshark run lists the extcap interfaces, and the extcap program keeps
# the listing's Wireshark release in the user's cache: here the test's own,
# so that root's home stays as it was.
export XDG_CACHE_HOME=$work/cache

fail() { echo "FAIL ($system): $*" >&2; exit 1; }
say() { echo "--- $system: $*"; }

restore() {
  local status=$?
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "${names[@]}" >/dev/null 2>&1 || true
  if [ "$made_override" = 1 ]; then
    dpkg-statoverride --remove "$dumpcap" 2>/dev/null || true
    chown "$dumpcap_owner" "$dumpcap"; chmod "$dumpcap_mode" "$dumpcap"
  fi
  [ "$made_caps" = 1 ] && setcap -r "$dumpcap" 2>/dev/null || true
  [ "$made_group" = 1 ] && groupdel wireshark 2>/dev/null || true
  rm -rf "$work"
  exit "$status"
}
trap restore EXIT

for name in "${names[@]}"; do
  ! dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" \
    || fail "$name is installed already: this test installs and purges it"
done
debs=()
for name in "${names[@]}"; do
  deb=$(ls "$packages/${name}_"*.deb 2>/dev/null | head -n 1)
  [ -n "$deb" ] || fail "no package $name in $packages"
  debs+=("$deb")
done

install_all() {
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${debs[@]}" \
    >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt could not install the packages"; }
}
purge_all() {
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "${names[@]}" >"$work/apt.log" 2>&1 \
    || { cat "$work/apt.log"; fail "apt could not purge the packages"; }
}

say "install with apt"
install_all
: >"$work/files"
for name in "${names[@]}"; do
  dpkg -L "$name" | while read -r path; do [ -d "$path" ] || echo "$path"; done >>"$work/files"
done

say "a plain C host built with pkg-config"
cc -std=c11 -Wall -Wextra -Werror -pedantic -o "$work/list_pc" "$root/tests/install/list_devices.c" \
  $(pkg-config --cflags --libs capbridge)
say "a plain C host built with find_package(capbridge $version EXACT)"
cmake -S "$here/find_package_host" -B "$work/cmake" -DLIST_DEVICES_SOURCE="$root/tests/install/list_devices.c" \
  -DCAPBRIDGE_VERSION="$version" >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "find_package(capbridge) failed"; }
cmake --build "$work/cmake" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "find_package host did not build"; }
for host in "$work/list_pc" "$work/cmake/list_devices"; do
  out=$("$host")
  [ "$out" = $'board 0 usb0\ntap 1 tapwin' ] || fail "$host listed: $out"
done

say "Debian's Python imports the installed module, which loads the library by its soname"
python_module=/usr/lib/python3/dist-packages/capbridge
# From a folder of the test's own, or the source tree's capbridge/ would be imported.
in_work() { (cd "$work" && env -u PYTHONPATH -u CAPBRIDGE_LIBRARY "$@"); }
listing=$(in_work /usr/bin/python3 -c '
import capbridge
print(capbridge.__file__)
with capbridge.Library() as library:
    for kind, interfaces in (("board", library.boards()), ("tap", library.tap_adapters())):
        for interface in interfaces:
            print(kind, interface.id, interface.name)')
[ "$listing" = "$python_module/__init__.py"$'\nboard 0 usb0\ntap 1 tapwin' ] || fail "the Python module listed: $listing"

say "tshark (as root: the global folder) lists the plug-in"
tshark -G plugins 2>/dev/null | grep -q '^oaihdr\.so' || fail "tshark -G plugins does not list oaihdr"

say "tshark -D lists the board through the installed extcap program"
[ -x "$extcap" ] || fail "$extcap is not installed"
listing=$(tshark -D 2>/dev/null)
grep -q 'capbridge-usb0 (Orvanta sniffer board (usb0))' <<<"$listing" \
  || fail "tshark -D does not list the board: $listing"
release=$(wireshark_release)
[ "$(cat "$work/cache/capbridge-extcap/wireshark-release" 2>/dev/null)" = "$release" ] \
  || fail "the extcap program did not keep the listing's release $release for its captures"

say "man finds every manual page of docs/man"
for source in "$root"/docs/man/*.scd; do
  page=$(basename "$source" .scd)
  man -w "${page##*.}" "${page%.*}" >/dev/null 2>&1 || fail "man does not find ${page%.*}(${page##*.})"
done

say "copyright files: the plug-in's names GPL-2+ parts, the others BSD-3-clause alone"
for name in "${names[@]}"; do
  copyright=/usr/share/doc/$name/copyright
  head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "$copyright is not in Debian's machine-readable format"
  licences=$(sed -n 's/^License: //p' "$copyright" | sort -u | tr '\n' ' ')
  want="BSD-3-clause "
  [ "$name" = wireshark-plugin-oaihdr ] && want="BSD-3-clause GPL-2+ "
  [ "$licences" = "$want" ] || fail "$copyright names the licences '$licences', not '$want'"
done

say "every surface carries version $version"
"$here/version_check.sh" installed "$version" "${names[@]}"

rights_follow_dumpcap() {
  if dpkg-statoverride --list "$dumpcap" >/dev/null; then
    [ "$(stat -c '%U:%G %a' "$extcap")" = "$(stat -c '%U:%G %a' "$dumpcap")" ] \
      || fail "extcap rights $(stat -c '%U:%G %a' "$extcap"), dumpcap's $(stat -c '%U:%G %a' "$dumpcap")"
    [ "$(getcap "$extcap" | awk '{print $2}')" = "$(getcap "$dumpcap" | awk '{print $2}')" ] \
      || fail "extcap capabilities '$(getcap "$extcap")', dumpcap's '$(getcap "$dumpcap")'"
  else
    [ "$(stat -c '%U:%G %a' "$extcap")" = "root:root 755" ] && [ -z "$(getcap "$extcap")" ] \
      || fail "capture rights given though dumpcap has none"
  fi
}
rights_follow_dumpcap

say "purge: nothing installed is left"
purge_all
while read -r path; do
  [ ! -e "$path" ] && [ ! -L "$path" ] || fail "$path is left after the purge"
done <"$work/files"
[ ! -e "$python_module" ] || fail "$python_module is left after the purge: $(find "$python_module")"

say "where dumpcap is set up for the wireshark group, the extcap program gets the same rights"
if ! dpkg-statoverride --list "$dumpcap" >/dev/null; then
  # Set up as Debian does when non-superusers may capture, for this test only.
  if ! getent group wireshark >/dev/null; then groupadd --system wireshark; made_group=1; fi
  dpkg-statoverride --update --add root wireshark 750 "$dumpcap"; made_override=1
  if [ -z "$(getcap "$dumpcap")" ]; then setcap cap_net_raw,cap_net_admin+eip "$dumpcap"; made_caps=1; fi
fi
install_all
rights_follow_dumpcap
purge_all
! dpkg-statoverride --list "$extcap" >/dev/null || fail "the extcap program's statoverride is left after the purge"
echo "packages on $system: ok"
