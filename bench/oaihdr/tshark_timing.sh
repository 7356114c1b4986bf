# Shared by the oaihdr benchmarks (sourced): tshark as "nobody" with a home
# under $work when run as root (root ignores personal plug-ins), the time of
# one run, and the median of numbers on standard input.
#   needs: $work (the script's scratch folder, made by it)

as_user=()
share_work() {  # makes $work readable (and owned) by tshark's user
  chmod -R a+rX "$work"
  if [ "$(id -u)" = 0 ]; then
    chown -R 65534:65534 "$work"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
}

tshark_as_user() {  # home, tshark arguments...: tshark's output on stdout
  local home=$1; shift
  "${as_user[@]}" env -i HOME="$work/$home" PATH=/usr/bin:/bin LC_ALL=C tshark -n "$@"
}

run() {  # home, tshark arguments...
  tshark_as_user "$@" >/dev/null
}

# Wall and CPU (user + system) seconds of one run: "wall cpu".
seconds() {  # home, tshark arguments...
  local TIMEFORMAT='%3R %3U %3S' t
  t=$({ time run "$@" 2>/dev/null; } 2>&1)
  awk '{printf "%.3f %.3f\n", $1, $2 + $3}' <<<"$t"
}

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

# Instructions executed by one run (callgrind).
instructions() {  # home, tshark arguments...
  local home=$1; shift
  "${as_user[@]}" env -i HOME="$work/$home" PATH=/usr/bin:/bin LC_ALL=C valgrind --tool=callgrind \
    --callgrind-out-file=/dev/null tshark -n "$@" 2>&1 >/dev/null | awk '/Collected :/ {print $4}'
}
