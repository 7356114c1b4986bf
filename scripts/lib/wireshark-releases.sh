# SPDX-License-Identifier: BSD-3-Clause
# shellcheck shell=bash
# Sourced by the shell scripts that need the Wireshark releases of
# scripts/lib/wireshark-releases or what follows from one; what follows is
# derived once, by cmake/WiresharkReleases.cmake (run with cmake -P here).
#   wireshark_releases [suite|packages|windows]   the releases, a line each;
#       with a word, only those with a Debian suite, packages, a Windows plug-in
#   wireshark_release_fact RELEASE NAME            one fact of the release, e.g.
#       suite, debian, plugin_folder, personal_extcap, loader_exports,
#       windows_dlls (the list is in cmake/WiresharkReleases.cmake)
#   wireshark_suites                               "suite release" of each
#       release with a Debian suite, a line each (the table alone: no cmake)
#   wireshark_suite_release SUITE                  the release a suite carries

wireshark_releases_table=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/wireshark-releases
wireshark_releases_cmake=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../cmake" && pwd)/WiresharkReleases.cmake

wireshark_suites() {
  awk '/^[0-9]/ && $2 != "-" {print $2, $1}' "$wireshark_releases_table"
}

wireshark_releases() {
  local which=()
  [ $# = 0 ] || which=(-DRELEASES="$(tr '[:lower:]' '[:upper:]' <<<"$1")")
  cmake "${which[@]}" -P "$wireshark_releases_cmake"
}

wireshark_release_fact() {  # release name
  local facts
  facts=$(cmake -DRELEASE="$1" -P "$wireshark_releases_cmake") || return 1
  awk -v name="$2" '$1 == name {sub(/^[^ ]+ ?/, ""); print; found = 1} END {exit !found}' <<<"$facts" \
    || { echo "wireshark-releases: no fact '$2'" >&2; return 1; }
}

wireshark_suite_release() {  # suite
  wireshark_suites | awk -v s="$1" '$1 == s {print $2; found = 1} END {exit !found}' \
    || { echo "wireshark-releases: no release is carried by suite '$1'" >&2; return 1; }
}
