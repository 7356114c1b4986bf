#!/usr/bin/env bash
# Installs the Debian packages of out/packages with apt, uses them as a user
# would (a C host built with pkg-config and with find_package, the plug-in in
# tshark's global folder, the boards listed by tshark through the installed
# extcap program, the extcap program's capture rights), then purges them and
# checks that nothing they installed is left. The packages are purged and the
# machine's dumpcap set-up restored also when a check fails.
# Usage: tests/packages/package_test.sh PACKAGE_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
packages=$(cd "${1:?usage: package_test.sh PACKAGE_DIR}" && pwd)
names=(libcapbridge0 libcapbridge-dev wireshark-plugin-oaihdr capbridge-extcap capbridge-examples)
work=$(mktemp -d /tmp/capbridge-package-test.XXXXXX)
ns="${CAPBRIDGE_NETNS_PREFIX:-cbt$$}_pkg"
dumpcap=/usr/bin/dumpcap
extcap_dir=$(pkg-config --variable=libdir wireshark 2>/dev/null || echo /usr/lib/x86_64-linux-gnu)/wireshark/extcap
extcap=$extcap_dir/capbridge-extcap
made_override=0 made_caps=0 made_group=0
dumpcap_owner=$(stat -c '%u:%g' "$dumpcap") dumpcap_mode=$(stat -c '%a' "$dumpcap")

fail() { echo "FAIL: $*" >&2; exit 1; }
say() { echo "--- $*"; }

restore() {
  local status=$?
  ip netns del "$ns" 2>/dev/null || true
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
say "a plain C host built with find_package(capbridge)"
cmake -S "$here/find_package_host" -B "$work/cmake" -DLIST_DEVICES_SOURCE="$root/tests/install/list_devices.c" \
  >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "find_package(capbridge) failed"; }
cmake --build "$work/cmake" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "find_package host did not build"; }

ip netns add "$ns"
ip netns exec "$ns" sysctl -q -w net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
ip -n "$ns" tuntap add dev usb0 mode tap
ip -n "$ns" link set usb0 alias " QAV RNDIS PORT " up
ip -n "$ns" tuntap add dev tapwin mode tap
ip -n "$ns" link set tapwin alias "TAP-Windows Adapter V9" up
for host in "$work/list_pc" "$work/cmake/list_devices"; do
  out=$(ip netns exec "$ns" "$host")
  [ "$out" = $'board 0 usb0\ntap 1 tapwin' ] || fail "$host listed: $out"
done

say "tshark (as root: the global folder) lists the plug-in"
tshark -G plugins 2>/dev/null | grep -q '^oaihdr\.so' || fail "tshark -G plugins does not list oaihdr"

say "tshark -D lists the board through the installed extcap program"
[ -x "$extcap" ] || fail "$extcap is not installed"
listing=$(ip netns exec "$ns" tshark -D 2>/dev/null)
grep -q 'capbridge-usb0 (Orvanta sniffer board (usb0))' <<<"$listing" \
  || fail "tshark -D does not list the board: $listing"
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
expected=$(sed -n '/global:/,/local:/p' "$root/capbridge/exports.map" | grep -oE '^[[:space:]]+[A-Za-z_][A-Za-z0-9_]*;' \
  | tr -d ' \t;' | sort)
named=$(llvm-nm "$bundle/capbridge.lib" 2>/dev/null | awk '$2 == "T" && $3 !~ /^__imp_/ {print $3}' | sed 's/^_//' | sort -u)
[ "$named" = "$expected" ] || { diff <(echo "$expected") <(echo "$named") >&2 || true; fail "capbridge.lib does not name the twenty exports"; }
echo "package test: ok"
