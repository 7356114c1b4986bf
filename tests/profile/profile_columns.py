#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Judges what tshark printed with the boards' profile for a capture of the
simulated board: its packet list (-T psml) and, per frame, the protocols and
the colouring rule that matched (--color -T fields -e frame.protocols -e
frame.coloring_rule.name).

  profile_columns.py FORMAT BOARD PSML RULES

FORMAT is ethernet or radio. Prints one line per finding; exit status 1 when
a column or a colour is not what a user of that format must see.
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

COLUMNS = ["No.", "Time", "Board", "Channel", "Channel (ethernet)", "RSSI", "LQI",
           "LQI (ethernet)", "CRC OK", "Source", "Destination", "Protocol", "Length", "Info"]
NUMBER = r"^-?[0-9]+(\.[0-9]+)?$"
BOOLEAN = r"^(True|False)$"
# The columns each kind of frame fills, per format: a regular expression
# its value matches; the other board columns stay empty.
FILLED = {
    ("ethernet", "802.15.4"): {"Channel (ethernet)": NUMBER, "LQI (ethernet)": NUMBER, "CRC OK": BOOLEAN},
    ("ethernet", "BLE"): {"Channel": NUMBER, "Channel (ethernet)": NUMBER, "RSSI": r"^-[0-9]+$",
                          "CRC OK": BOOLEAN},
    ("radio", "802.15.4"): {"Channel": NUMBER, "LQI": NUMBER, "CRC OK": BOOLEAN},
    ("radio", "BLE"): {"Channel": NUMBER, "RSSI": r"^-[0-9]+$", "CRC OK": BOOLEAN},
}
BOARD_COLUMNS = ["Channel", "Channel (ethernet)", "RSSI", "LQI", "LQI (ethernet)", "CRC OK"]
RULE_OF_KIND = {"802.15.4": "Board frame, 802.15.4", "BLE": "Board frame, Bluetooth LE"}
BAD_CRC_RULE = "Board frame, bad CRC"


def kind_of(protocols):
    if ":wpan" in ":" + protocols:
        return "802.15.4"
    if ":btle" in protocols:
        return "BLE"
    return None


def main():
    fmt, board, psml, rules = sys.argv[1:5]
    tree = ElementTree.parse(psml).getroot()
    titles = [s.text or "" for s in tree.find("structure")]
    problems = []
    if titles != COLUMNS:
        problems.append("the columns are %s, not %s" % (titles, COLUMNS))
    packets = [[s.text or "" for s in p] for p in tree.findall("packet")]
    with open(rules) as f:
        frames = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    if len(frames) != len(packets) or not packets:
        problems.append("%d rows in the packet list, %d frames read for their colour" % (len(packets), len(frames)))
    counts = {"802.15.4": 0, "BLE": 0, "bad CRC": 0}
    for number, (row, (protocols, rule)) in enumerate(zip(packets, frames), 1):
        if len(problems) > 10:
            break
        values = dict(zip(titles, row))
        kind = kind_of(protocols)
        if kind is None:
            problems.append("frame %d (%s) is neither 802.15.4 nor BLE" % (number, protocols))
            continue
        counts[kind] += 1
        if values.get("Board") != board:
            problems.append("frame %d: Board is %r, not %r" % (number, values.get("Board"), board))
        filled = FILLED[(fmt, kind)]
        for column in BOARD_COLUMNS:
            value = values.get(column, "")
            if column in filled and not re.search(filled[column], value):
                problems.append("frame %d (%s): %s is %r" % (number, kind, column, value))
            elif column not in filled and value:
                problems.append("frame %d (%s): %s is %r, where it has nothing" % (number, kind, column, value))
        bad = values.get("CRC OK") == "False"
        counts["bad CRC"] += bad
        wanted = BAD_CRC_RULE if bad else RULE_OF_KIND[kind]
        if rule != wanted:
            problems.append("frame %d (%s, CRC OK %s) is coloured by %r, not %r"
                            % (number, kind, values.get("CRC OK"), rule, wanted))
    if not problems and not all(counts.values()):
        problems.append("the capture lacks a kind of frame: %s" % counts)
    for p in problems:
        print("  " + p)
    if not problems:
        print("  %d frames: %d 802.15.4, %d BLE (%d with a bad CRC), each column and colour right"
              % (len(packets), counts["802.15.4"], counts["BLE"], counts["bad CRC"]))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
