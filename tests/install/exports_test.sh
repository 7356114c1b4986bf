#!/usr/bin/env bash
# The shared library exports C names declared in the public header and nothing else.
set -euo pipefail
lib=$1 header=$2
declared=$(grep -oE 'CAPBRIDGE_API [^(]*\b([A-Za-z0-9_]+)\(' "$header" | sed -E 's/.*\b([A-Za-z0-9_]+)\($/\1/' | sort)
exported=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort)
[ -n "$exported" ] || { echo "nothing exported"; exit 1; }
extra=$(comm -13 <(echo "$declared") <(echo "$exported"))
if [ -n "$extra" ]; then echo "exported but not in the header:"; echo "$extra"; exit 1; fi
echo "$(wc -l <<<"$exported") exports, all declared in the header"
