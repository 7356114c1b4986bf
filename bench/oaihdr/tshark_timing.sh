# shellcheck shell=bash
# Sourced by the oaihdr benchmarks, after scripts/lib/tshark-home.sh: one
# tshark run in a home under $work, its time, the instructions it executes,
# and the median of numbers on standard input.

run() {  # home, tshark arguments...
  local home=$1; shift
  as_tshark_user "$work/$home" tshark -n "$@" >/dev/null
}

# Wall and CPU (user + system) seconds of one run: "wall cpu".
seconds() {  # home, tshark arguments...
  local TIMEFORMAT='%3R %3U %3S' t
  t=$({ time run "$@" 2>/dev/null; } 2>&1)
  awk '{printf "%.3f %.3f\n", $1, $2 + $3}' <<<"$t"
}

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

instructions() {  # home, tshark arguments...: instructions executed by one run
  local home=$1; shift
  as_tshark_user "$work/$home" valgrind --tool=callgrind --callgrind-out-file=/dev/null tshark -n "$@" \
    2>&1 >/dev/null | awk '/Collected :/ {print $4}'
}
