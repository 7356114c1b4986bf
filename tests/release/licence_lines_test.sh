#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# scripts/licence-lines.sh on a small tree of its own: the check names every
# file whose line is missing or wrong and every tracked file of a kind it does
# not know;
# --fix writes each kind's line where that kind wants it (after a shebang, an
# scdoc preamble), with the licence of the file's part, and leaves the rest of
# the file as it was.
set -euo pipefail
script=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/licence-lines.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# path | content before (\n for a new line) | content after --fix
cases=(
  "capbridge/a.cpp|int a;\n|// SPDX-License-Identifier: BSD-3-Clause\nint a;\n"
  "oaihdr/b.h|// SPDX-License-Identifier: BSD-3-Clause\n#pragma once\n|// SPDX-License-Identifier: GPL-2.0-or-later\n#pragma once\n"
  "format/c.h|#pragma once\n|// SPDX-License-Identifier: BSD-3-Clause\n#pragma once\n"
  "tests/windows/libwireshark_double/CMakeLists.txt|add_library(x)\n|# SPDX-License-Identifier: GPL-2.0-or-later\nadd_library(x)\n"
  "scripts/d.sh|#!/bin/sh\necho d\n|#!/bin/sh\n# SPDX-License-Identifier: BSD-3-Clause\necho d\n"
  "tests/e.py|#!/usr/bin/env python3\n|#!/usr/bin/env python3\n# SPDX-License-Identifier: BSD-3-Clause\n"
  "docs/man/f.1.scd|f(1)\n\n# NAME\n|f(1)\n; SPDX-License-Identifier: BSD-3-Clause\n\n# NAME\n"
  "cmake/g.def|LIBRARY g.dll\n|; SPDX-License-Identifier: BSD-3-Clause\nLIBRARY g.dll\n"
  "capbridge/h.map|{ local: *; };\n|/* SPDX-License-Identifier: BSD-3-Clause */\n{ local: *; };\n"
  "examples/i.csproj|<Project/>\n|<!-- SPDX-License-Identifier: BSD-3-Clause -->\n<Project/>\n"
  "bench/j.lua|local j\n|-- SPDX-License-Identifier: BSD-3-Clause\nlocal j\n"
  "cmake/k.pc.in|prefix=/usr\n|# SPDX-License-Identifier: BSD-3-Clause\nprefix=/usr\n"
  "README.md|# Read me\n|# Read me\n"
  "empty.cpp||// SPDX-License-Identifier: BSD-3-Clause\n"
)
git -C "$work" init -q
for case in "${cases[@]}"; do
  IFS='|' read -r path before _ <<<"$case"
  mkdir -p "$work/$(dirname "$path")"
  printf -- "$before" >"$work/$path"
done
printf 'x: 1\n' >"$work/unknown.yaml"
git -C "$work" add -A
# A new file of an unknown kind, as a merge leaves: passed over until tracked.
printf 'left over\n' >"$work/capbridge/a.cpp.orig"

check=$("$script" --root "$work" 2>&1) && fail "the check passed a tree without licence lines"
for case in "${cases[@]}"; do
  IFS='|' read -r path before after <<<"$case"
  if [ "$before" = "$after" ]; then
    ! grep -q "^$path:" <<<"$check" || fail "the check names $path, which needs no line: $check"
  else
    grep -q "^$path:" <<<"$check" || fail "the check does not name $path: $check"
  fi
done
grep -q "^unknown.yaml: a kind of file" <<<"$check" || fail "the check does not name the unknown kind: $check"
! grep -q "a.cpp.orig" <<<"$check" || fail "the check names a new file of an unknown kind: $check"

git -C "$work" rm -q --cached unknown.yaml
"$script" --root "$work" --fix >/dev/null
for case in "${cases[@]}"; do
  IFS='|' read -r path _ after <<<"$case"
  [ "$(cat "$work/$path"; echo .)" = "$(printf -- "$after"; echo .)" ] \
    || fail "--fix wrote $path as: $(cat -A "$work/$path")"
done
"$script" --root "$work" || fail "the check fails right after --fix"
echo "licence lines: ${#cases[@]} kinds checked and fixed"
