#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# Runs the command as root or skips (ctest's 77): chroots need root.
[ "$(id -u)" = 0 ] || { echo "skipped: the release chroots need root" >&2; exit 77; }
exec "$@"
