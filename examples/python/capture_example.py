#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""Captures a board's frames, forwards each to a TAP adapter, writes the
802.15.4 radio frames into a capture file and sends one packet of each type.

    capture_example.py [--count N] [--seconds S] [--pcap FILE]

It needs the capbridge package (apt install python3-capbridge, or pip install
capbridge/python), which loads the library libcapbridge.so.0 (or the file
CAPBRIDGE_LIBRARY names), a board and a TAP adapter.
"""

import argparse
import collections
import sys
import threading
import time

try:
    import capbridge
except ModuleNotFoundError as missing:
    if missing.name != "capbridge":
        raise
    sys.exit(f"{sys.argv[0]}: the capbridge package is not installed: apt install python3-capbridge, "
             "or pip install capbridge/python")

ETHERTYPE_ADAPTER = b"\xff\xf1"
ADAPTER_HEADER = {0: 11, 1: 13}  # frame kind -> adapter header bytes before the 802.15.4 frame

# An 802.15.4 data frame without its FCS (the library appends it) and an
# ICMPv6 echo request between two unique local addresses, checksum left 0.
WPAN_PACKET = bytes.fromhex("41d8 01 cdab ffff 0100 0000 0000 0000") + b"capbridge"
ICMPV6_PACKET = (bytes.fromhex("60000000 000c 3a 40") + bytes.fromhex("fd00" + "00" * 13 + "01")
                 + bytes.fromhex("fd00" + "00" * 13 + "02") + bytes.fromhex("8000 0000 0001 0001")
                 + b"ping")

MARKING = "see the README, \"Marking boards and TAP adapters on Linux\""
NO_BOARD = ("no board found: a board is the network interface described \" QAV RNDIS PORT \" "
            "(its RNDIS port); on Linux, mark one as root with "
            f"ip link set dev usb0 alias \" QAV RNDIS PORT \" ({MARKING})")
NO_TAP_ADAPTER = ("no TAP adapter found: the board's frames are forwarded to the network interface "
                  "described \"TAP-Windows Adapter V9\"; on Linux, mark a tap device as root with "
                  f"ip link set dev tap0 alias \"TAP-Windows Adapter V9\" ({MARKING})")


def adapter_kind(frame):
    """The frame kind of an adapter frame, else None (also for one cut before its kind)."""
    return frame[14] if len(frame) > 14 and frame[12:14] == ETHERTYPE_ADAPTER else None


def radio_frame(frame):
    """The 802.15.4 frame inside an adapter frame of kind 0 or 1, else None."""
    header = ADAPTER_HEADER.get(adapter_kind(frame))
    # A frame too short to hold its FCS is not worth a record.
    return frame[14 + header:] if header and len(frame) >= 14 + header + 2 else None


def count(text):
    value = int(text)
    if value < 0:
        raise argparse.ArgumentTypeError(f"not a number of frames: {text}")
    return value


def seconds(text):
    """A positive number of seconds a timer can wait."""
    value = float(text)
    if not 0 < value <= 2e6:  # NaN fails too
        raise argparse.ArgumentTypeError(f"not a number of seconds from 0 to 2000000: {text}")
    return value


def capture(args):
    kinds = collections.Counter()
    with capbridge.Library() as library:
        boards, taps = library.boards(), library.tap_adapters()
        print("boards:", ", ".join(f"{b.name} (id {b.id})" for b in boards) or "none")
        print("TAP adapters:", ", ".join(f"{t.name} (id {t.id})" for t in taps) or "none")
        if not boards or not taps:
            print(f"{sys.argv[0]}: {NO_BOARD if not boards else NO_TAP_ADAPTER}", file=sys.stderr)
            return 1
        board, tap = boards[0].open(), taps[0].open()
        with capbridge.CaptureFile(args.pcap) as pcap, board.capture() as frames:
            print(f"capturing on {board.name}, forwarding to {tap.name}", flush=True)
            # Another thread ends the capture, as a host's user interface would. The
            # timer goes also on a failure: one still waiting keeps the process alive.
            timer = threading.Timer(args.seconds, frames.stop)
            try:
                timer.start()
                for frame in frames:
                    kind = adapter_kind(frame)
                    kinds["other" if kind is None else kind] += 1
                    tap.send_frame(frame)
                    radio = radio_frame(frame)
                    if radio:
                        now = time.time()
                        pcap.add(radio, int(now), int(now % 1 * 1e6))
                    # The capture still hands over what arrived before a stop: take no more.
                    if args.count and sum(kinds.values()) == args.count:
                        break
            finally:
                timer.cancel()
        tap.send(WPAN_PACKET, capbridge.PACKET_802_15_4)
        tap.send(ICMPV6_PACKET, capbridge.PACKET_IPV6)
        tap.send_unchecked(WPAN_PACKET + b"\x00\x00", capbridge.PACKET_802_15_4)
    print(f"frames: {sum(kinds.values())}", " ".join(f"kind {k}: {n}" for k, n in sorted(kinds.items(), key=str)))
    print("sent: one of each packet type to", tap.name)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=count, default=0, help="stop after N frames (0: no limit)")
    parser.add_argument("--seconds", type=seconds, default=5.0, help="stop after S seconds")
    parser.add_argument("--pcap", default="radio.pcap", help="the 802.15.4 capture file")
    args = parser.parse_args()
    try:
        return capture(args)
    except capbridge.CapbridgeError as error:
        print(f"{sys.argv[0]}: {error}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    raise SystemExit(main())
