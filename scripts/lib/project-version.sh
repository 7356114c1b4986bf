# SPDX-License-Identifier: BSD-3-Clause
# shellcheck shell=bash
# Sourced by the scripts that need the release: project_version ROOT prints
# the version of project(capbridge VERSION ...) in ROOT/CMakeLists.txt, the
# one place it is set, and fails when there is none.
project_version() {
  local version
  version=$(sed -n 's/^project(capbridge VERSION \([0-9.]*\).*/\1/p' "$1/CMakeLists.txt")
  [ -n "$version" ] || { echo "no project(capbridge VERSION ...) in $1/CMakeLists.txt" >&2; return 1; }
  echo "$version"
}
