#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The shared library exports the twenty C names that the public header declares, and nothing else.
set -euo pipefail
lib=$1 header=$2
# A declaration may span lines: the header as one line, without the
# preprocessor's lines and the comments.
declared=$(grep -v '^[[:space:]]*#' "$header" | tr '\n' ' ' | sed -E 's#/\*([^*]|\*+[^*/])*\*+/##g' | grep -oE 'CAPBRIDGE_API [^(;]*\b([A-Za-z0-9_]+)\(' \
  | sed -E 's/.*\b([A-Za-z0-9_]+)\($/\1/' | sort)
[ "$(wc -l <<<"$declared")" -eq 20 ] || { echo "the header declares $(wc -l <<<"$declared") functions, not twenty:"; echo "$declared"; exit 1; }
exported=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort)
[ -n "$exported" ] || { echo "nothing exported"; exit 1; }
extra=$(comm -13 <(echo "$declared") <(echo "$exported"))
if [ -n "$extra" ]; then echo "exported but not in the header:"; echo "$extra"; exit 1; fi
missing=$(comm -23 <(echo "$declared") <(echo "$exported"))
if [ -n "$missing" ]; then echo "declared in the header but not exported:"; echo "$missing"; exit 1; fi
echo "$(wc -l <<<"$exported") exports, exactly the header's"
