#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Checks that every surface that shows the release shows VERSION, the one of
# project(capbridge VERSION ...): the installed packages and what they hold,
# or the Windows bundle. Prints one line per surface checked.
# Usage: version_check.sh installed VERSION PACKAGE...   (the packages installed)
#        version_check.sh bundle VERSION BUNDLE_DIR
set -euo pipefail
mode=${1:?usage: version_check.sh installed|bundle VERSION ...} version=${2:?no version}
shift 2
failures=0

check() {  # surface, what it shows
  if [ "$2" = "$3" ]; then
    printf '  %-58s %s\n' "$1" "$2"
  else
    printf '  %-58s %s  (want %s)\n' "$1" "${2:-nothing}" "$3" >&2
    failures=$((failures + 1))
  fi
}

# The file version in a Windows version resource (UTF-16 strings).
resource_version() {  # file, key
  strings -el "$1" | grep -A1 -x "$2" | sed -n 2p
}

case $mode in
  installed)
    for name in "$@"; do
      check "package $name" "$(dpkg-query -W -f='${Version}' "$name")" "$version"
      check "  its changelog" "$(zcat "/usr/share/doc/$name/changelog.gz" | head -n 1)" \
        "$name ($version) unstable; urgency=medium"
      while read -r page; do
        check "  manual page $(basename "$page")" \
          "$(MANWIDTH=120 man -l "$page" 2>/dev/null | tail -n 1 | grep -o "capbridge [0-9.]*" | head -n 1)" \
          "capbridge $version"
      done < <(dpkg -L "$name" | grep '^/usr/share/man/.*\.gz$')
    done
    library=$(dpkg -L "libcapbridge${version%%.*}" | grep '/libcapbridge\.so\.[0-9.]*$' | sort | tail -n 1)
    check "the library's file" "$(basename "$library")" "libcapbridge.so.$version"
    check "pkg-config --modversion capbridge" "$(pkg-config --modversion capbridge)" "$version"
    extcap=$(dpkg -L capbridge-extcap | grep '/extcap/capbridge-extcap$')
    check "capbridge-extcap --version" "$("$extcap" --version)" "capbridge-extcap $version"
    check "the plug-in in tshark -G plugins" \
      "$(tshark -G plugins 2>/dev/null | awk -F'\t' '$1 ~ /^oaihdr\.so *$/ {print $2}')" "$version"
    # From / , where no capbridge/ of a source tree is imported instead.
    check "capbridge.__version__ (Debian's Python)" \
      "$(cd / && env -u PYTHONPATH /usr/bin/python3 -c 'import capbridge; print(capbridge.__version__)')" "$version"
    ;;
  bundle)
    bundle=$1
    check "README-windows.txt" "$(head -n 1 "$bundle/README-windows.txt")" "capbridge $version for Windows"
    check "capbridge.dll FileVersion" "$(resource_version "$bundle/capbridge.dll" FileVersion)" "$version.0"
    check "capbridge.dll ProductVersion" "$(resource_version "$bundle/capbridge.dll" ProductVersion)" "$version.0"
    for dll in "$bundle"/plugins/*/epan/oaihdr.dll; do
      check "${dll#"$bundle"/} FileVersion" "$(resource_version "$dll" FileVersion)" "$version.0"
    done
    ;;
  *) echo "usage: version_check.sh installed|bundle VERSION ..." >&2; exit 2 ;;
esac
[ "$failures" = 0 ] || { echo "FAIL: $failures surfaces do not show version $version" >&2; exit 1; }
