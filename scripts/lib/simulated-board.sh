# SPDX-License-Identifier: BSD-3-Clause
# shellcheck shell=bash
# Sourced by the tests that play the simulated board command
# (examples/board_simulator/simulated_board.sh) in the background.

# simulated_board_start SOURCE SIMULATOR_DIR LOG ARGUMENT...: starts the
# command from the source tree with the built simulator, its output into LOG,
# and waits up to 20 s for it to say it plays. Its PID is in
# simulated_board_pid as soon as it runs, also when it fails to start.
simulated_board_start() {
  local source=$1 simulator=$2 log=$3
  shift 3
  : >"$log"  # a log of an earlier run must not count as this one's start
  "$source/examples/board_simulator/simulated_board.sh" --simulator "$simulator" "$@" >"$log" 2>&1 &
  simulated_board_pid=$!
  local deadline=$((SECONDS + 20))
  until grep -q 'Ctrl-C stops it' "$log"; do
    kill -0 "$simulated_board_pid" 2>/dev/null && [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

# simulated_board_stop: stops the command started last (it removes its boards
# and their namespace on the way out) and waits for it.
simulated_board_stop() {
  [ -n "${simulated_board_pid:-}" ] || return 0
  kill -TERM "$simulated_board_pid" 2>/dev/null
  wait "$simulated_board_pid" 2>/dev/null
  simulated_board_pid=""
}
