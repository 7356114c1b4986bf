#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Checks that every source, script and build file of the tree (tracked, or new
# and not ignored) starts with its SPDX licence line, in the file's own comment
# syntax, after a shebang line or an scdoc preamble if it has one. The licence
# of each path is in scripts/lib/licences. With --fix it writes the missing or
# wrong lines instead (replacing a wrong SPDX line, inserting a missing one).
# A tracked file of a kind this script does not know fails the check: add its
# kind below, as a source or as a file that carries no line. (New files of
# such a kind, a merge's leftovers say, are passed over until tracked.)
# Usage: scripts/licence-lines.sh [--fix] [--root DIR]   (DIR: a git checkout)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rules_file=$here/lib/licences
root=$(cd "$here/.." && pwd)
fix=0
while [ $# -gt 0 ]; do
  case $1 in
    --fix) fix=1; shift ;;
    --root) root=$(cd "$2" && pwd); shift 2 ;;
    *) echo "usage: scripts/licence-lines.sh [--fix] [--root DIR]" >&2; exit 2 ;;
  esac
done

prefixes=() licences=()
while read -r prefix licence; do
  prefixes+=("$prefix") licences+=("$licence")
done < <(grep -v '^[[:space:]]*\(#\|$\)' "$rules_file")

# Sets licence for a path.
find_licence() {
  local i
  for i in "${!prefixes[@]}"; do
    if [ "${prefixes[$i]}" = "*" ] || [ "${1#"${prefixes[$i]}"}" != "$1" ]; then
      licence=${licences[$i]}
      return
    fi
  done
}

# Sets comment, the comment that carries the line, by the kind of file: "-"
# for files that are not sources (texts, pictures, data), empty for a kind not
# known here. Reads the first lines of sources into first and second.
find_comment() {  # path
  local path=$1 name=${1##*/}
  first='' second='' comment=''
  case $path in tests/fuzz/corpus/* | *.png) comment=-; return ;; esac
  { IFS= read -r first; IFS= read -r second; } <"$path" || true
  case $first in '#!'*) comment="#"; return ;; esac
  name=${name%.in}
  case $name in
    CMakeLists.txt | *.cmake | *.sh | *.py | *.pc | *.toml | *.awk) comment="#" ;;
    preferences | colorfilters) comment="#" ;;  # a Wireshark profile's files
    *.c | *.cc | *.cpp | *.h | *.hpp | *.cs | *.rc) comment="//" ;;
    *.lua) comment="--" ;;
    *.def | *.scd) comment=";" ;;
    *.map) comment="/*" ;;
    *.csproj) comment="<!--" ;;
    *.md | *.txt | LICENSE | .clang-format | .gitignore | wireshark-releases | licences) comment=- ;;
  esac
}

cd "$root"
git rev-parse --git-dir >/dev/null 2>&1 || { echo "licence-lines: $root is not a git checkout" >&2; exit 77; }
wrong=0 unknown=0 fixed=0
while IFS= read -r -d '' tracked && IFS= read -r -d '' path; do
  [ -f "$path" ] && [ ! -L "$path" ] || continue
  find_comment "$path"
  case $comment in
    "") [ "$tracked" = tracked ] || continue
        echo "$path: a kind of file that scripts/licence-lines.sh does not know; add it there" >&2
        unknown=$((unknown + 1)); continue ;;
    -) continue ;;
  esac
  find_licence "$path"
  case $comment in
    "/*") want="/* SPDX-License-Identifier: $licence */" ;;
    "<!--") want="<!-- SPDX-License-Identifier: $licence -->" ;;
    *) want="$comment SPDX-License-Identifier: $licence" ;;
  esac
  # After a shebang, an scdoc preamble (which must come first) or an XML
  # declaration; else the first line.
  at=1 have=$first
  case $first in '#!'* | '<?xml'*) at=2 ;; esac
  case $path in *.scd | *.scd.in) at=2 ;; esac
  [ "$at" = 2 ] && have=$second
  [ "$have" = "$want" ] && continue
  if [ "$fix" = 0 ]; then
    echo "$path:$at: want '$want'${have:+, has '$have'}" >&2
    wrong=$((wrong + 1))
    continue
  fi
  replace=0
  case $have in *SPDX-License-Identifier:*) replace=1 ;; esac
  awk -v at="$at" -v want="$want" -v replace="$replace" '
    NR == at { print want; if (replace) next }
    { print }
    END { if (NR < at) print want }' "$path" >"$path.licence-lines"
  cat "$path.licence-lines" >"$path" && rm -f "$path.licence-lines"
  fixed=$((fixed + 1))
done < <(git ls-files -z --cached | sed -z 's/^/tracked\x0/'
          git ls-files -z --others --exclude-standard | sed -z 's/^/new\x0/')

[ "$fixed" -gt 0 ] && echo "licence-lines: wrote the line into $fixed files"
[ "$wrong" -gt 0 ] && echo "licence-lines: $wrong files lack their licence line (scripts/licence-lines.sh --fix writes them)" >&2
[ "$wrong" = 0 ] && [ "$unknown" = 0 ]
