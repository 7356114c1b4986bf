#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds what a user installs, into out/packages/:
#   - the Debian packages (CPack): libcapbridge0, libcapbridge-dev,
#     wireshark-plugin-oaihdr, capbridge-extcap, capbridge-examples,
#     python3-capbridge; for each Debian release that scripts/lib/wireshark-releases
#     builds packages for, inside its release chroot (scripts/release-chroot.sh),
#     into out/packages/<suite>/. lintian checks each suite's with its own
#     lintian; an error or a warning fails (the packaging's overrides say why
#     the overridden ones stay). The same binaries packaged again with a
#     lower version (<version>~earlier) go into out/packages-earlier/<suite>/,
#     for the upgrade test;
#   - the Windows bundle capbridge-<version>-win32.zip: the 32-bit DLL with its
#     import libraries for mingw and MSVC, its .def and header, the extcap
#     program and the 64-bit plug-in, the licences, a README and SHA256SUMS.
# Usage: scripts/package.sh [--deb-only | --zip-only]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${CAPBRIDGE_TEST_OUT:-$root/out}
dest=$out/packages
want_deb=1 want_zip=1
case ${1:-} in
  --deb-only) want_zip=0 ;;
  --zip-only) want_deb=0 ;;
  "") ;;
  *) echo "usage: scripts/package.sh [--deb-only | --zip-only]" >&2; exit 2 ;;
esac

"$root/scripts/install-deps.sh"
mkdir -p "$dest"

. "$root/scripts/lib/project-version.sh"
. "$root/scripts/lib/export-names.sh"
. "$root/scripts/lib/wireshark-releases.sh"
version=$(project_version "$root")

# Builds the packages from ROOT in BUILD inside a release chroot: first with
# the lower version into EARLIER, then with the project's own, checked with
# lintian. Only the packaging differs between the two, so the second build
# compiles nothing again.
deb_build='
  root=$1 build=$2 earlier=$3 earlier_version=$4
  configure() {
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DCAPBRIDGE_BUILD_TESTS=OFF -DCAPBRIDGE_BUILD_BENCH=OFF -DCAPBRIDGE_BUILD_MANPAGES=ON -DCAPBRIDGE_EXTCAP_SOURCE_HELP=OFF \
      -DCAPBRIDGE_PACKAGE_VERSION="$1" >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
  }
  pack() {
    cmake --build "$build" -j "$(nproc)" >"$build.build.log" 2>&1 || { cat "$build.build.log"; exit 1; }
    rm -f "$build"/*.deb
    (cd "$build" && cpack -G DEB >"$build.cpack.log" 2>&1) || { cat "$build.cpack.log"; exit 1; }
  }
  configure "$earlier_version"
  pack
  rm -rf "$earlier" && mkdir -p "$earlier" && mv "$build"/*.deb "$earlier/"
  configure ""
  pack
  lintian --fail-on error,warning "$build"/*.deb
'

if [ "$want_deb" = 1 ]; then
  for release in $(wireshark_releases packages); do
    suite=$(wireshark_release_fact "$release" suite)
    # Host paths are the chroot's too, so the build tree names the same files.
    "$root/scripts/release-chroot.sh" run "$suite" --bind "$root" --bind "$out" -- \
      /bin/bash -c "$deb_build" deb_build "$root" "$out/package-deb-$suite" "$out/packages-earlier/$suite" \
      "$version~earlier"
    mkdir -p "$dest/$suite"
    rm -f "$dest/$suite"/*.deb
    cp "$out/package-deb-$suite"/*.deb "$dest/$suite/"
    ls -1 "$dest/$suite"/*.deb
  done
fi

if [ "$want_zip" = 1 ]; then
  win=$out/win32 win_plugin=$out/win64-oaihdr
  "$root/scripts/build-windows.sh" "$win" "$win_plugin" >/dev/null
  stage=$out/package-win32/capbridge-$version-win32
  rm -rf "$stage" && mkdir -p "$stage"
  cp "$win/capbridge/capbridge.dll" "$win/capbridge/libcapbridge.dll.a" "$win/capbridge/capbridge-extcap.exe" \
     "$root/capbridge/capbridge.h" "$root/LICENSE" "$stage/"
  cp -r "$root/LICENSES" "$stage/"
  # One .def from the linker's version script, and the MSVC import library from it.
  {
    echo "LIBRARY capbridge.dll"
    echo "EXPORTS"
    export_names "$root/capbridge/exports.map" | sed 's/^/    /'
  } >"$stage/capbridge.def"
  llvm-dlltool -m i386 -d "$stage/capbridge.def" -l "$stage/capbridge.lib"
  # The plug-in, one folder per Wireshark release, laid out as Wireshark's.
  for dll in "$win_plugin"/oaihdr/*/epan/oaihdr.dll; do
    release=$(basename "$(dirname "$(dirname "$dll")")")
    mkdir -p "$stage/plugins/$release/epan"
    cp "$dll" "$stage/plugins/$release/epan/"
  done
  # The README's list of folders, newest first, as the releases' table has them.
  folders=()
  for release in $(wireshark_releases windows | sort -t. -k1,1nr -k2,2nr); do
    folder=$(wireshark_release_fact "$release" plugin_folder)
    [ -f "$stage/plugins/$folder/epan/oaihdr.dll" ] \
      || { echo "package: the plug-in for Wireshark $release was not built" >&2; exit 1; }
    folders+=("$(printf '    plugins\\%-5s Wireshark %s.x' "$folder" "$release")")
  done
  newest=$(wireshark_releases windows | tail -n 1)
  # From the environment: awk -v would read the backslashes as escapes.
  FOLDERS=$(printf '%s\n' "${folders[@]}") VERSION=$version NEWEST=$newest awk '
    /^@PLUGIN_FOLDERS@$/ {print ENVIRON["FOLDERS"]; next}
    {gsub(/@VERSION@/, ENVIRON["VERSION"]); gsub(/@NEWEST@/, ENVIRON["NEWEST"]); print}' \
    "$root/cmake/packaging/README-windows.txt" >"$stage/README-windows.txt"
  (cd "$stage" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort \
     | xargs sha256sum >SHA256SUMS)
  zip_file=$dest/capbridge-$version-win32.zip
  rm -f "$zip_file"
  (cd "$(dirname "$stage")" && zip -qr -X "$zip_file" "$(basename "$stage")")
  echo "$zip_file"
fi
