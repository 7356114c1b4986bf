#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Installs the Debian packages of DEB_DIR with apt on the system it runs on (a
# scratch overlay of a release chroot: it changes that system), uses them as a
# user would (a C host built with pkg-config and with find_package, the
# plug-in in tshark's global folder, the board listed by tshark through the
# extcap program installed in that release's global extcap folder and by
# Debian's Python through the installed module, the manual pages, the
# copyright files, the version of every surface), then purges them and checks
# that nothing they installed is left. Then the same with dumpcap set up by
# Debian for the wireshark group: the extcap program gets dumpcap's rights,
# and a member of the group, not root, lists the board, captures it in both
# formats while the packaged simulated board plays, and the frames decode.
# With EARLIER_DIR (packages of the same sources with a lower version), those
# are installed first and upgraded with apt to DEB_DIR's, the rights, the
# plug-in and the board checked across the upgrade.
# Runs inside a network namespace whose usb0 is marked as a board and tapwin
# as a TAP adapter (package_test.sh makes it).
# Usage: tests/packages/use_packages.sh DEB_DIR [EARLIER_DIR]
set -euo pipefail
# Never on a system of its own: it installs, purges and changes dumpcap.
[ -f /.capbridge-ready ] && [ "$(findmnt -no FSTYPE / 2>/dev/null)" = overlay ] \
  || { echo "$(basename "$0"): runs only in scripts/release-chroot.sh run SUITE --scratch" >&2; exit 2; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
packages=$(cd "${1:?usage: use_packages.sh DEB_DIR [EARLIER_DIR]}" && pwd)
earlier=""
[ $# -lt 2 ] || earlier=$(cd "$2" && pwd)
names=(libcapbridge0 libcapbridge-dev wireshark-plugin-oaihdr capbridge-extcap capbridge-examples python3-capbridge)
work=$(mktemp -d /tmp/capbridge-package-test.XXXXXX)
dumpcap=/usr/bin/dumpcap
. "$root/scripts/lib/project-version.sh"
. "$root/scripts/lib/tshark-home.sh"
version=$(project_version "$root")
system=$(. /etc/os-release && echo "$PRETTY_NAME")
release=$(wireshark_release)
libdir=$(pkg-config --variable=libdir wireshark)
# Where this release's Wireshark looks, as it says itself, and as the
# releases' table has it: the program must be there, and the two must agree.
extcap_dir=$(tshark -G folders 2>/dev/null | sed -n 's/^\(Global \)\{0,1\}Extcap path:[[:space:]]*//p')
case $(wireshark_release_fact "$release" extcap_below) in
  LIBDIR) table_extcap_dir=$libdir/wireshark/extcap ;;
  *) table_extcap_dir=/usr/libexec/wireshark/extcap ;;
esac
extcap=$extcap_dir/capbridge-extcap
plugin=$libdir/wireshark/plugins/$(wireshark_release_fact "$release" plugin_folder)/epan/oaihdr.so
user=capuser home=$work/capuser
# Every tshark run lists the extcap interfaces, and the extcap program keeps
# the listing's Wireshark release in the user's cache: here the test's own,
# so that root's home stays as it was.
export XDG_CACHE_HOME=$work/cache

fail() { echo "FAIL ($system): $*" >&2; exit 1; }
say() { echo "--- $system: $*"; }

simulator_pid=""
restore() {
  local status=$?
  [ -z "$simulator_pid" ] || { kill "$simulator_pid" 2>/dev/null; wait "$simulator_pid" 2>/dev/null; } || true
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "${names[@]}" >/dev/null 2>&1 || true
  rm -rf "$work"
  exit "$status"
}
trap restore EXIT

say "Wireshark $release looks for extcap programs in $extcap_dir"
[ "$extcap_dir" = "$table_extcap_dir" ] \
  || fail "tshark's global extcap folder is $extcap_dir, the releases' table says $table_extcap_dir"

for name in "${names[@]}"; do
  ! dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" \
    || fail "$name is installed already: this test installs and purges it"
done
debs_of() {  # folder: the six packages' files in it
  local name deb
  for name in "${names[@]}"; do
    deb=$(ls "$1/${name}_"*.deb 2>/dev/null | head -n 1)
    [ -n "$deb" ] || fail "no package $name in $1"
    echo "$deb"
  done
}
mapfile -t debs < <(debs_of "$packages")

install_all() {  # [deb...]: by default DEB_DIR's
  [ $# -gt 0 ] || set -- "${debs[@]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$@" \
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

say "tshark -D lists the board through the extcap program in the global extcap folder"
[ -x "$extcap" ] || fail "$extcap is not installed (the package has: $(dpkg -L capbridge-extcap | grep /extcap/ | tr '\n' ' '))"
listing=$(tshark -D 2>/dev/null)
grep -q 'capbridge-usb0 (Orvanta sniffer board (usb0))' <<<"$listing" \
  || fail "tshark -D does not list the board: $listing"
[ "$(cat "$work/cache/capbridge-extcap/wireshark-release" 2>/dev/null)" = "$release" ] \
  || fail "the extcap program did not keep the listing's release $release for its captures"
help=file://$(dpkg -L capbridge-extcap | grep '/doc/capbridge-extcap/extcap\.md$')
"$extcap" --extcap-interfaces | grep -qF "{help=$help}" \
  || fail "the listing's help is not the installed page $help: $("$extcap" --extcap-interfaces | head -n 1)"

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

# Where dumpcap is set up for a group (its group is not root's), the extcap
# program has its owner, group, mode and capabilities; otherwise none.
rights_follow_dumpcap() {
  if [ "$(stat -c %G "$dumpcap")" != root ]; then
    # Dumpcap's owner, group and mode, never its setuid or setgid bit.
    local wanted
    wanted="$(stat -c '%U:%G' "$dumpcap") $(printf '%o' $((0$(stat -c %a "$dumpcap") & 0777)))"
    [ "$(stat -c '%U:%G %a' "$extcap")" = "$wanted" ] \
      || fail "extcap rights $(stat -c '%U:%G %a' "$extcap"), dumpcap's $(stat -c '%U:%G %a' "$dumpcap")"
    [ "$(getcap "$extcap" | awk '{print $2}')" = "$(getcap "$dumpcap" | awk '{print $2}')" ] \
      || fail "extcap capabilities '$(getcap "$extcap")', dumpcap's '$(getcap "$dumpcap")'"
  else
    [ "$(stat -c '%U:%G %a' "$extcap")" = "root:root 755" ] && [ -z "$(getcap "$extcap")" ] \
      || fail "capture rights given though dumpcap has none"
  fi
}
rights_follow_dumpcap

purge_leaves_nothing() {
  purge_all
  while read -r path; do
    [ ! -e "$path" ] && [ ! -L "$path" ] || fail "$path is left after the purge"
  done <"$work/files"
  [ ! -e "$python_module" ] || fail "$python_module is left after the purge: $(find "$python_module")"
  ! dpkg-statoverride --list | grep -q capbridge || fail "a statoverride is left after the purge: $(dpkg-statoverride --list | grep capbridge)"
  ! getcap -r "$extcap_dir" 2>/dev/null | grep -q capbridge || fail "a capability is left after the purge"
}
say "purge: nothing installed is left"
purge_leaves_nothing

say "where an admin's statoverride sets dumpcap up for the wireshark group, the extcap program gets the same rights"
dumpcap_owner=$(stat -c '%u:%g' "$dumpcap") dumpcap_mode=$(stat -c '%a' "$dumpcap")
getent group wireshark >/dev/null || groupadd --system wireshark
dpkg-statoverride --update --add root wireshark 750 "$dumpcap"
setcap cap_net_raw,cap_net_admin+eip "$dumpcap"
install_all
rights_follow_dumpcap
purge_leaves_nothing
dpkg-statoverride --remove "$dumpcap"
setcap -r "$dumpcap"
say "where dumpcap is setuid root for the group (no file capabilities), the extcap program is not"
dpkg-statoverride --update --add root wireshark 4754 "$dumpcap"
install_all
rights_follow_dumpcap
[ ! -u "$extcap" ] || fail "the extcap program is setuid: $(stat -c '%U:%G %a' "$extcap")"
purge_leaves_nothing
dpkg-statoverride --remove "$dumpcap"
chown "$dumpcap_owner" "$dumpcap" && chmod "$dumpcap_mode" "$dumpcap"

# A member of the capture group, in a home of its own, with nothing but the
# global folders: what tshark and its extcap program do for it comes from the
# packages alone.
as_user() {
  (cd "$home" && setpriv --reuid="$user" --regid="$user" --init-groups \
     env -i HOME="$home" PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C "$@")
}
user_lists_board() {
  local listing
  listing=$(as_user tshark -D 2>&1)
  grep -q 'capbridge-usb0 (Orvanta sniffer board (usb0))' <<<"$listing" \
    || fail "tshark -D as $user does not list the board: $listing"
}
user_loads_plugin() {
  local listed
  listed=$(as_user tshark -G plugins 2>/dev/null | awk -F'\t' '$1 ~ /^oaihdr\.so/ {print $NF}')
  [ "$listed" = "$plugin" ] || fail "tshark -G plugins as $user lists oaihdr as '${listed:-nothing}', not $plugin"
}

say "Debian's set-up for capturing as a member of the wireshark group"
echo "wireshark-common wireshark-common/install-setuid boolean true" | debconf-set-selections
DEBIAN_FRONTEND=noninteractive dpkg-reconfigure wireshark-common >"$work/reconfigure.log" 2>&1 \
  || { cat "$work/reconfigure.log"; fail "dpkg-reconfigure wireshark-common failed"; }
[ "$(stat -c %G "$dumpcap")" = wireshark ] && [ -n "$(getcap "$dumpcap")" ] \
  || fail "Debian did not set dumpcap up for the wireshark group: $(stat -c '%U:%G %a' "$dumpcap") $(getcap "$dumpcap")"
chmod 755 "$work"
useradd --create-home --home-dir "$home" --user-group --groups wireshark "$user"

if [ -n "$earlier" ]; then
  mapfile -t earlier_debs < <(debs_of "$earlier")
  earlier_version=$(dpkg-deb -f "${earlier_debs[0]}" Version)
  dpkg --compare-versions "$earlier_version" lt "$version" \
    || fail "the earlier packages' version $earlier_version is not below $version"
  say "the earlier packages ($earlier_version) installed"
  install_all "${earlier_debs[@]}"
  rights_follow_dumpcap
  user_lists_board
  say "upgraded with apt to $version"
  install_all
  for name in "${names[@]}"; do
    [ "$(dpkg-query -W -f='${Version}' "$name")" = "$version" ] || fail "$name was not upgraded to $version"
  done
  say "the capture rights, the plug-in and the board after the upgrade"
else
  install_all
fi
rights_follow_dumpcap
[ -n "$(getcap "$extcap")" ] || fail "the extcap program has no capabilities though dumpcap has"
user_loads_plugin
user_lists_board

say "$user captures the packaged simulated board in both formats, and the frames decode"
simulator=$(command -v capbridge-board-simulator) || fail "capbridge-board-simulator is not installed"
"$simulator" --device usb0 --rate 50 --seed 1 >"$work/simulator.log" 2>&1 &
simulator_pid=$!
for case in "radio ^wpan-tap: ^bluetooth:btle_rf:btle" \
            "ethernet ^eth:ethertype:oaihdr:wpan: ^eth:ethertype:oaihdr:btle_rf:btle"; do
  read -r format wpan ble <<<"$case"
  file=$home/$format.pcapng
  as_user tshark -i capbridge-usb0 -o "extcap.capbridge_usb0.format:$format" -c 40 -a duration:120 \
    -w "$file" >"$work/capture.log" 2>&1 || { cat "$work/capture.log"; fail "tshark as $user did not capture ($format)"; }
  protocols=$(as_user tshark -r "$file" -T fields -e frame.protocols 2>/dev/null)
  frames=$(grep -c . <<<"$protocols" || true)
  wpan_frames=$(grep -cE "$wpan" <<<"$protocols" || true)
  ble_frames=$(grep -cE "$ble" <<<"$protocols" || true)
  [ "$frames" = 40 ] && [ "$wpan_frames" -gt 0 ] && [ "$ble_frames" -gt 0 ] \
    && [ $((wpan_frames + ble_frames)) = "$frames" ] && ! grep -q malformed <<<"$protocols" \
    || fail "$format: $frames frames, $wpan_frames 802.15.4, $ble_frames BLE: $(sort <<<"$protocols" | uniq -c | tr '\n' ';')"
  echo "  $format: $frames frames, $wpan_frames 802.15.4 and $ble_frames BLE, each decoded"
done
kill "$simulator_pid"; wait "$simulator_pid" 2>/dev/null || true
simulator_pid=""

say "purge: nothing installed, no statoverride and no capability is left"
purge_leaves_nothing
echo "packages on $system: ok"
