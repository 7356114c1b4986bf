#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The one-command install of the plug-in puts oaihdr.so into Wireshark's
# dissector plug-in folder, where tshark finds it. Installed under a scratch
# DESTDIR, so the machine's own folder stays untouched; tshark, run as an
# unprivileged user, is pointed at that copy of the global plug-in folder.
set -euo pipefail
build=$1 install_dir=$2 tshark=$3 release=$4
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/tshark-home.sh"
[ -x "$tshark" ] || { echo "tshark is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

DESTDIR="$work/root" cmake --install "$build" --component oaihdr
installed="$work/root$install_dir/oaihdr.so"
[ -f "$installed" ] || { echo "not installed at $installed"; exit 1; }
# Besides the plug-in only its package's copyright and changelog.
others=$(find "$work/root" -type f ! -path "$installed" ! -path "*/share/doc/wireshark-plugin-oaihdr/*")
[ -z "$others" ] || { echo "the oaihdr component installs more than the plug-in:"; echo "$others"; exit 1; }

# tshark adds "<release>" to WIRESHARK_PLUGIN_DIR and looks in "epan" below.
versioned=$(dirname "$install_dir")
if [ "$(basename "$install_dir")" != epan ] || [ "$(basename "$versioned")" != "$release" ]; then
  echo "OAIHDR_INSTALL_DIR is not a Wireshark plug-in folder layout; only the file was checked"
  exit 0
fi
mkdir -p "$work/home"
tshark_home_share "$work"
listed=$(as_tshark_user "$work/home" WIRESHARK_PLUGIN_DIR="$work/root$(dirname "$versioned")" "$tshark" -G plugins)
grep -qP "^oaihdr\.so\s+0\.0\.1\tdissector\t\Q$installed\E$" <<<"$listed" \
  || { echo "tshark does not list the installed plug-in:"; echo "$listed"; exit 1; }
echo "installed and loaded: $installed"
