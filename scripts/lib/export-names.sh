# SPDX-License-Identifier: BSD-3-Clause
# shellcheck shell=bash
# Sourced by the scripts that need the library's exports: export_names MAP
# prints the names in the global: part of the linker version script MAP, one
# a line, in the order written.
export_names() {
  sed -n '/global:/,/local:/p' "$1" | grep -oE '^[[:space:]]+[A-Za-z_][A-Za-z0-9_]*;' | tr -d ' \t;'
}
