# SPDX-License-Identifier: BSD-3-Clause
# Reads NEWS.md. Without variables it prints the newest version and its date
# ("0.0.1 2026-12-25"); with -v package=NAME -v maintainer="NAME <MAIL>" it
# writes that package's Debian changelog: one entry per "## VERSION (DATE)"
# section, each "- " item as a "  * " item and every other line of the
# section indented alike.
#   awk [-v package=P -v maintainer=M] -f news.awk NEWS.md
function fail(message) {
  print "NEWS.md:" NR ": " message > "/dev/stderr"
  failed = 1
  exit 1
}
function finish_entry(   command, stamp) {
  if (version == "" || package == "") return
  command = "date -u -R -d '" date " 00:00:00'"
  command | getline stamp
  close(command)
  if (stamp == "") fail("no date for " date)
  print ""
  print " -- " maintainer "  " stamp
}
/^## / {
  if ($0 !~ /^## [0-9]+(\.[0-9]+)* \([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\)$/)
    fail("a version's heading is \"## VERSION (YYYY-MM-DD)\", not \"" $0 "\"")
  finish_entry()
  version = $2
  date = substr($3, 2, 10)
  if (package == "") { print version, date; exit 0 }
  if (entries++) print ""
  print package " (" version ") unstable; urgency=medium"
  print ""
  next
}
version == "" || /^[[:space:]]*$/ { next }
/^- / { print "  * " substr($0, 3); next }
{ print "  " $0 }
END {
  if (failed) exit 1
  if (entries == 0 && version == "") fail("no version heading \"## VERSION (YYYY-MM-DD)\"")
  finish_entry()
}
