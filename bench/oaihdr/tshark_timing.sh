# SPDX-License-Identifier: BSD-3-Clause
# shellcheck shell=bash
# Sourced by the oaihdr benchmarks, after scripts/lib/tshark-home.sh: one
# tshark run in a home under $work, what it dissects, its time, the
# instructions it executes, the median of numbers, and the loops over the
# cases that they run.

run() {  # home, tshark arguments...
  local home=$1; shift
  as_tshark_user "$work/$home" tshark -n "$@" >/dev/null
}

# Stops the script unless the first frame's protocols match PATTERN, a bash
# pattern (without * it is the whole text).
dissects_as() {  # case, pattern, home, tshark arguments...
  local label=$1 pattern=$2 home=$3; shift 3
  local got
  got=$(as_tshark_user "$work/$home" tshark -n -c 1 "$@" -T fields -e frame.protocols)
  # shellcheck disable=SC2053
  [[ "$got" == $pattern ]] || { echo "case $label does not dissect as expected: $got" >&2; exit 1; }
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
  as_tshark_user "$work/$home" "${VALGRIND:-valgrind}" --tool=callgrind --callgrind-out-file=/dev/null tshark -n "$@" \
    2>&1 >/dev/null | awk '/Collected :/ {print $4}'
}

median_of() { tr ' ' '\n' <<<"$1" | grep . | median; }  # space-separated numbers

# Instructions a frame: a run over many frames less a run over one, so that
# tshark's start-up drops out.
instructions_per_frame() {  # frames, capture of that many, capture of one, home, tshark arguments...
  local frames=$1 many_capture=$2 one_capture=$3; shift 3
  local many one
  many=$(instructions "$@" -r "$many_capture")
  one=$(instructions "$@" -r "$one_capture")
  echo $(( (many - one) / (frames - 1) ))
}

# The caller's case_args CASE sets args to the case's home and tshark
# arguments and capture to the name of its captures: $work/NAME.pcap to time,
# $work/ir_NAME.pcap and $work/one_NAME.pcap (one frame) to count.

# Wall and CPU seconds of each case, in summary mode and with -V, into the
# caller's arrays wall and cpu keyed "mode,case". Runs are interleaved, so
# that drift in the machine's speed hits every case alike.
time_cases() {  # repetitions, cases...
  local reps=$1; shift
  local mode case i w c extra
  for mode in summary verbose; do
    extra=()
    [ "$mode" = verbose ] && extra=(-V)
    for ((i = 0; i < reps; i++)); do
      for case in "$@"; do
        case_args "$case"
        read -r w c < <(seconds "${args[@]}" -r "$work/$capture.pcap" "${extra[@]}")
        wall[$mode,$case]+="$w "
        cpu[$mode,$case]+="$c "
      done
    done
  done
}

# Instructions a frame of each case (callgrind, which does not swing with the
# machine's load), in summary mode and with -V, into the caller's array
# per_frame keyed "mode,case"; the ir_ captures hold FRAMES frames.
count_cases() {  # frames, cases...
  local frames=$1; shift
  local mode case extra
  for mode in summary verbose; do
    extra=()
    [ "$mode" = verbose ] && extra=(-V)
    for case in "$@"; do
      case_args "$case"
      per_frame[$mode,$case]=$(instructions_per_frame "$frames" "$work/ir_$capture.pcap" \
        "$work/one_$capture.pcap" "${args[@]}" "${extra[@]}")
    done
  done
}

tshark_version() { tshark -v 2>/dev/null | awk 'NR == 1 {sub(/\.$/, "", $3); print $3}'; }
