#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# A manual page against what it describes, after scdoc has read it:
#   options PAGE PROGRAM: the options the page defines (its "*--option*"
#     lines) are those PROGRAM's --help lists (its lines starting with an
#     option), each missing one named with where it is missing;
#   library PAGE EXPORTS_MAP INCLUDE_DIR LIBRARY: the SYNOPSIS declares exactly
#     the exports of EXPORTS_MAP, each as capbridge.h does (the declarations
#     compile beside the header's), and the EXAMPLE builds against the header
#     and the library.
set -euo pipefail
mode=${1:?usage: man_page_test.sh options|library PAGE ...} page=${2:?no page}
shift 2
name=$(basename "$page" .scd)
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/lib/export-names.sh"

[ -f "$page" ] || fail "$name has no page: $page does not exist"
command -v scdoc >/dev/null || fail "scdoc is not installed (scripts/install-deps.sh installs it)"
scdoc <"$page" >/dev/null || fail "scdoc cannot read $page"
# Every page's footer carries the one version and the manual's name.
title="${name%.*}(${name##*.}) \"capbridge @PROJECT_VERSION@\" \"capbridge manual\""
[ "$(head -n 1 "$page")" = "$title" ] || fail "$name: the first line must be: $title"

# The lines of the page's literal block that contains TEXT, without scdoc's
# escapes.
literal_block() {  # text
  awk -v text="$1" '
    /^```/ { if (inside) { if (found) { printf "%s", block; exit } block = "" } inside = !inside; next }
    inside { block = block $0 "\n"; if (index($0, text)) found = 1 }' "$page" | sed 's/\\\(.\)/\1/g'
}

case $mode in
  options)
    program=${1:?no program}
    help=$("$program" --help) || fail "$program --help failed"
    in_help=$(grep -E '^[[:space:]]+-' <<<"$help" | grep -oE -- '--[a-z0-9][a-z0-9-]*' | sort -u) || true
    in_page=$(grep -E '^\*-' "$page" | grep -oE -- '--[a-z0-9][a-z0-9-]*' | sort -u) || true
    [ -n "$in_help" ] || fail "$program --help lists no option"
    missing=0
    for option in $(comm -23 <(echo "$in_help") <(echo "$in_page")); do
      echo "$name: $option is in '$(basename "$program") --help' but not in $page" >&2
      missing=1
    done
    for option in $(comm -13 <(echo "$in_help") <(echo "$in_page")); do
      echo "$name: $option is in $page but not in '$(basename "$program") --help'" >&2
      missing=1
    done
    [ "$missing" = 0 ] || fail "$name: --help and the page list different options"
    echo "$name: the page and --help list the same $(wc -l <<<"$in_help") options"
    ;;
  library)
    exports_map=${1:?no exports map} include_dir=${2:?no include folder} library=${3:?no library}
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    literal_block "#include <capbridge.h>" | sed -n '1,/^$/!p' >"$work/synopsis.c" || true
    exports=$(export_names "$exports_map" | sort)
    declared=$(grep -oE '[A-Za-z_][A-Za-z0-9_]*\(' "$work/synopsis.c" | tr -d '(' | sort)
    if [ "$declared" != "$exports" ]; then
      diff <(echo "$exports") <(echo "$declared") | sed -n 's/^< /not in the SYNOPSIS: /p; s/^> /not an export: /p' >&2
      fail "$name: the SYNOPSIS does not declare the $(wc -l <<<"$exports") exports"
    fi
    { echo "#include <capbridge.h>"; cat "$work/synopsis.c"; } >"$work/declarations.c"
    cc -std=c99 -Wall -Wextra -Werror -pedantic -fsyntax-only -I "$include_dir" "$work/declarations.c" \
      || fail "$name: the SYNOPSIS declares an export otherwise than capbridge.h"
    literal_block "int main(" >"$work/example.c"
    [ -s "$work/example.c" ] || fail "$name: no EXAMPLE program (a literal block with main)"
    cc -Wall -Wextra -Werror -I "$include_dir" -o "$work/example" "$work/example.c" "$library" -pthread \
      || fail "$name: the EXAMPLE does not build"
    echo "$name: the SYNOPSIS declares the $(wc -l <<<"$exports") exports as capbridge.h does; the EXAMPLE builds"
    ;;
  *) fail "unknown mode $mode" ;;
esac
