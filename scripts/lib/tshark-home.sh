# SPDX-License-Identifier: BSD-3-Clause
# shellcheck shell=bash
# Sourced by the shell scripts that run tshark with plug-ins of their own.
# tshark run as root skips the personal plug-in folder, so tshark runs as an
# unprivileged user (uid and gid 65534) with a home of the caller's own and
# the plug-ins in $HOME/.local/lib/wireshark/plugins/<release>/epan, and sees
# nothing of the caller's environment; as testbed's C++ tshark home does.

tshark_home_uid=65534
# shellcheck source=wireshark-releases.sh
. "$(dirname "${BASH_SOURCE[0]}")/wireshark-releases.sh"

# The Wireshark release (major.minor) that names the plug-in folder: that of
# the tshark that reads the folder.
wireshark_release() {
  tshark --version 2>/dev/null | sed -n '1s/.*(Wireshark) \([0-9]*\.[0-9]*\).*/\1/p'
}

# tshark_home_plugin_dir HOME: the personal dissector plug-in folder in HOME.
tshark_home_plugin_dir() {
  local release
  release=$(wireshark_release)
  [ -n "$release" ] || { echo "tshark-home: cannot tell tshark's release; is tshark installed?" >&2; return 1; }
  local folder
  folder=$(wireshark_release_fact "$release" plugin_folder) || return 1
  printf '%s/.local/lib/wireshark/plugins/%s/epan\n' "$1" "$folder"
}

# tshark_home_share PATH...: hands files and folders to the unprivileged user.
tshark_home_share() {
  chmod -R u+rwX,go+rX "$@"
  if [ "$(id -u)" = 0 ]; then chown -R "$tshark_home_uid:$tshark_home_uid" "$@"; fi
}

# tshark_home_make HOME [PLUGIN...]: makes HOME with the plug-ins in its
# personal plug-in folder.
tshark_home_make() {
  local home=$1 plugins
  shift
  plugins=$(tshark_home_plugin_dir "$home") || return 1
  mkdir -p "$plugins"
  if [ $# -gt 0 ]; then cp "$@" "$plugins/"; fi
  tshark_home_share "$home"
}

# tshark_home_extcap_dir HOME: the personal extcap folder in HOME of tshark's
# release (scripts/lib/wireshark-releases.sh).
tshark_home_extcap_dir() {
  local release below
  release=$(wireshark_release)
  [ -n "$release" ] || { echo "tshark-home: cannot tell tshark's release; is tshark installed?" >&2; return 1; }
  below=$(wireshark_release_fact "$release" personal_extcap) || return 1
  printf '%s/%s\n' "$1" "$below"
}

# tshark_home_add_extcap HOME PROGRAM [--no-rights]: copies the extcap program
# into HOME's personal extcap folder with the capture rights dumpcap has
# (none with --no-rights). chown drops file capabilities, so setcap comes last.
tshark_home_add_extcap() {
  local dir
  dir=$(tshark_home_extcap_dir "$1")
  mkdir -p "$dir" && cp "$2" "$dir/" && tshark_home_share "$1" || return 1
  [ "${3:-}" = --no-rights ] || setcap cap_net_raw,cap_net_admin+eip "$dir/$(basename "$2")"
}

# as_tshark_user HOME [NAME=VALUE...] PROGRAM [ARGUMENT...]: runs the program
# in HOME as the unprivileged user, with HOME, PATH, LC_ALL=C and the given
# variables as its whole environment.
as_tshark_user() {
  as_tshark_user_in "" "$@"
}

# as_tshark_user_in NS HOME [NAME=VALUE...] PROGRAM [ARGUMENT...]: the same in
# the network namespace NS (none when empty), whose sysfs the program sees.
as_tshark_user_in() {
  local ns=$1 home=$2
  shift 2
  local as_user=()
  [ -z "$ns" ] || as_user=(ip netns exec "$ns")
  if [ "$(id -u)" = 0 ]; then
    as_user+=(setpriv "--reuid=$tshark_home_uid" "--regid=$tshark_home_uid" --clear-groups)
  fi
  (cd "$home" && "${as_user[@]}" env -i HOME="$home" PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C "$@")
}
