#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Every display filter of the README's filter table, and every alternative a
# row names, compiles in the installed tshark with the plug-in and matches at
# least one frame of the simulated board, as a user sees it: the simulated
# board command at its default rate and seed, captured through the extcap
# program for 10 seconds in the format the row names (ethernet, radio, or
# either: both).
#   readme_filters_check.sh BUILD SOURCE
set -uo pipefail
build=$1 source=$2
. "$source/scripts/lib/tshark-home.sh"
. "$source/scripts/lib/board-namespace.sh"
. "$source/scripts/lib/simulated-board.sh"
work=$(mktemp -d /tmp/capbridge-readme-filters.XXXXXX)
chmod 755 "$work"
ns="${CAPBRIDGE_TEST_NETNS_PREFIX:-cbt}filters$$"
capture_pids=()
cleanup() {
  for pid in "${capture_pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  simulated_board_stop
  board_namespace_remove "$ns"
  rm -rf "$work"
}
trap cleanup EXIT
die() { echo "FAILED: $*"; exit 1; }

# The table's rows: filter, format, and what it selects.
rows=$(sed -n '/^## Display filters/,/^## /p' "$source/README.md" \
  | sed -n 's/^| `\([^`]*\)` | \([a-z]*\) | \(.*\) |$/\1\t\2\t\3/p')
table_rows=$(sed -n '/^## Display filters/,/^## /p' "$source/README.md" | grep -c '^| `')
[ "$(grep -c . <<<"$rows")" = "$table_rows" ] && [ "$table_rows" -ge 10 ] \
  || die "not every one of the README's $table_rows filter rows reads as | \`filter\` | format | selects |"
# Each filter to try, with its format: the row's filter, then each
# alternative in backquotes in its text; one that begins with an operator
# (\`== 253\`) stands for the row's field compared so.
checks=$(awk -F'\t' '{
    print $1 "\t" $2
    field = $1; sub(/ .*/, "", field)
    text = $3
    while (match(text, /`[^`]*`/)) {
      alternative = substr(text, RSTART + 1, RLENGTH - 2)
      text = substr(text, RSTART + RLENGTH)
      if (alternative ~ /^(==|!=|<|>|in )/) alternative = field " " alternative
      print alternative "\t" $2
    }
  }' <<<"$rows")

home=$work/home
tshark_home_make "$home" "$build/oaihdr/oaihdr.so" && tshark_home_add_extcap "$home" "$build/extcap/capbridge-extcap" \
  || die "cannot make tshark's home"
simulated_board_start "$source" "$build/examples/board_simulator" "$work/board.log" --namespace "$ns"
started=$?
[ "$started" = 0 ] || die "the simulated board did not start: $(cat "$work/board.log")"
# Both formats at once, 10 seconds each, as the user captures the board.
for format in ethernet radio; do
  as_tshark_user_in "$ns" "$home" tshark -i capbridge-qavboard0 -o "extcap.capbridge_qavboard0.format:$format" \
    -a duration:10 -w "$home/$format.pcapng" >/dev/null 2>"$work/$format.err" &
  capture_pids+=($!)
done
formats=(ethernet radio)
for k in 0 1; do
  wait "${capture_pids[k]}" || die "the capture in the ${formats[k]} format failed: $(cat "$work/${formats[k]}.err")"
done
capture_pids=()

failures=0 checked=0
while IFS=$'\t' read -r filter format; do
  case $format in
    ethernet|radio) formats=("$format") ;;
    either) formats=(ethernet radio) ;;
    *) echo "FAILED: $filter: the format \"$format\" is none of ethernet, radio, either"; failures=$((failures + 1))
       continue ;;
  esac
  for in_format in "${formats[@]}"; do
    checked=$((checked + 1))
    matched=$(as_tshark_user "$home" tshark -r "$home/$in_format.pcapng" -Y "$filter" 2>"$work/tshark.err")
    status=$?
    frames=$(grep -c . <<<"$matched")
    if [ "$status" != 0 ]; then
      echo "FAILED: $filter does not compile: $(tr '\n' ' ' <"$work/tshark.err")"; failures=$((failures + 1))
    elif [ "$frames" = 0 ]; then
      echo "FAILED: $filter matches none of 10 s of the simulated board's frames in the $in_format format"
      failures=$((failures + 1))
    else
      echo "ok: $filter matches $frames frames in the $in_format format"
    fi
  done
done <<<"$checks"
[ "$failures" = 0 ] && echo "README filters: all $checked checks of $table_rows rows match"
