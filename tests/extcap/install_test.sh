#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The one-command install puts capbridge-extcap into Wireshark's extcap
# folder and the boards' profile into its profiles folder, and nothing else; installed under a scratch
# DESTDIR so the machine's own folder stays untouched. tshark, pointed at that
# copy of the folder, runs it.
set -euo pipefail
build=$1 install_dir=$2 tshark=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

DESTDIR="$work/root" cmake --install "$build" --component extcap
installed="$work/root$install_dir/capbridge-extcap"
[ -x "$installed" ] || { echo "not installed at $installed"; exit 1; }
# Besides the program only the boards' profile in Wireshark's global profiles
# folder and its package's help page, copyright, changelog and manual page.
profile_files=$(find "$work/root" -type f -path "*/wireshark/profiles/Orvanta boards/*" -printf '%f\n' | sort | tr '\n' ' ')
[ "$profile_files" = "colorfilters preferences " ] || { echo "the boards' profile is not installed whole: $profile_files"; exit 1; }
others=$(find "$work/root" -type f ! -path "$installed" ! -path "*/share/doc/capbridge-extcap/*" ! -path "*/share/man/*" \
  ! -path "*/wireshark/profiles/Orvanta boards/*")
[ -z "$others" ] || { echo "the extcap component installs more than the program:"; echo "$others"; exit 1; }

[ -x "$tshark" ] || { echo "tshark is not installed"; exit 77; }
chmod -R a+rX "$work"
as_user=()
[ "$(id -u)" = 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
folders=$("${as_user[@]}" env -i HOME="$work/home" PATH=/usr/bin:/bin \
  WIRESHARK_EXTCAP_DIR="$work/root$install_dir" "$tshark" -G folders)
grep -qP "^Extcap path:\s+\Q$work/root$install_dir\E$" <<<"$folders" \
  || { echo "tshark does not read the folder:"; echo "$folders"; exit 1; }
"$installed" --extcap-interfaces | grep -q '^extcap {version=' || { echo "the installed program does not answer"; exit 1; }
echo "installed: $installed"
