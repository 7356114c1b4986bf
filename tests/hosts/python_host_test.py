#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""The ctypes package capbridge (capbridge/python) on the built library, on
aliased devices of a namespace of the test's own, and the example that uses it.

    python_host_test.py LIBRARY SIMULATOR PACKAGE_FOLDER EXAMPLES_FOLDER [unittest arguments]
"""

import ctypes
import gc
import os
import subprocess
import sys
import threading
import time
import tracemalloc
import unittest

import host_link

LIBRARY, SIMULATOR, PACKAGE, EXAMPLES = sys.argv[1:5]
sys.path.insert(0, PACKAGE)
# The example scripts find the package as an installed one would be found.
os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [PACKAGE, os.environ.get("PYTHONPATH")]))
os.environ["CAPBRIDGE_LIBRARY"] = LIBRARY
import capbridge  # noqa: E402

ETHERTYPE_802154, ETHERTYPE_IPV6 = 0x809A, 0x86DD


class _MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in
                ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks",
                 "uordblks", "fordblks", "keepcost")]


def c_heap_in_use():
    """Bytes the C heap has handed out and not had back (glibc's mallinfo2)."""
    libc = ctypes.CDLL(None)
    libc.mallinfo2.restype = _MallInfo2
    return libc.mallinfo2().uordblks


class HostTest(unittest.TestCase):
    def setUp(self):
        self.namespace = host_link.Namespace(self.id().rsplit(".", 1)[-1][:8])
        self.addCleanup(self.namespace.close)
        self.library = capbridge.Library(LIBRARY).__enter__()
        self.addCleanup(self.library.__exit__, None, None, None)

    def find_devices(self):
        boards, taps = self.library.boards(), self.library.tap_adapters()
        self.assertEqual([b.name for b in boards], [host_link.BOARD])
        self.assertEqual([t.name for t in taps], [host_link.TAP_ADAPTER])
        return boards[0], taps[0]

    def capture_while_simulating(self, board, count, rate=0):
        """The frames the capture delivered and those the device received, both all of them."""
        reference = host_link.Recorder(host_link.BOARD)
        self.addCleanup(reference.close)
        delivered = []
        with board.open().capture() as frames:
            simulator = host_link.BoardSimulator(SIMULATOR, count, rate=rate, seed=count)
            self.addCleanup(simulator.stop)
            while len(delivered) < count:
                frame = frames.next(timeout=5)
                if frame is None:
                    break
                delivered.append(frame)
            simulator.wait()
        return delivered, reference.frames(count)


class Discovery(HostTest):
    def test_lists_the_aliased_devices_once_with_distinct_ids(self):
        board, tap = self.find_devices()
        self.assertNotEqual(board.id, tap.id)
        # A second listing gives the same interfaces; their names stay the library's.
        again = self.library.boards() + self.library.tap_adapters()
        self.assertEqual([(i.name, i.id) for i in again], [(board.name, board.id), (tap.name, tap.id)])


class Capture(HostTest):
    def test_the_simulators_frames_arrive_byte_exact_and_in_order(self):
        board, _ = self.find_devices()
        delivered, received = self.capture_while_simulating(board, 36, rate=500)
        self.assertEqual(len(received), 36)
        self.assertEqual(delivered, received)

    def test_a_stop_from_another_thread_ends_the_iteration(self):
        board, _ = self.find_devices()
        board.open()
        with board.capture() as frames:
            stopper = threading.Timer(0.3, frames.stop)
            stopper.start()
            started = time.monotonic()
            self.assertEqual(list(frames), [])
            self.assertLess(time.monotonic() - started, 10)
            stopper.join()
            self.assertFalse(frames._thread.is_alive())
        self.assertFalse(board.is_open)

    def test_a_thousand_frames_leave_the_memory_as_it_was(self):
        board, _ = self.find_devices()
        warm, measured = 200, 1000
        board.open()
        with board.capture() as frames:
            simulator = host_link.BoardSimulator(SIMULATOR, warm + 2 * measured, rate=4000)
            self.addCleanup(simulator.stop)

            def bytes_taken(count):
                frames_seen = [frames.next(timeout=5) for _ in range(count)]
                self.assertNotIn(None, frames_seen)
                # Each callback leaves a little cyclic garbage until the collector runs.
                gc.collect()
                return sum(map(len, frames_seen))

            bytes_taken(warm)
            c_before = c_heap_in_use()
            c_bytes = bytes_taken(measured)
            c_growth = c_heap_in_use() - c_before
            # tracemalloc keeps its records on the C heap: a span of its own.
            tracemalloc.start()
            py_before = tracemalloc.get_traced_memory()[0]
            py_bytes = bytes_taken(measured)
            py_growth = tracemalloc.get_traced_memory()[0] - py_before
            tracemalloc.stop()
            simulator.wait()
        # One frame in ten kept would already exceed these.
        self.assertLess(c_growth, c_bytes // 10, "C heap grew: frame copies not freed")
        self.assertLess(py_growth, py_bytes // 10, "Python memory grew: frames kept")


class Sending(HostTest):
    def test_each_send_arrives_byte_exact_with_the_checks_tshark_accepts(self):
        _, tap = self.find_devices()
        tap.open()
        peer = host_link.Recorder(host_link.PEER)
        self.addCleanup(peer.close)
        # Data frames, short addresses, PAN ID compression; the library appends the FCS.
        wpan = [bytes.fromhex("4188") + bytes([n]) + bytes.fromhex("cdab ffff 0100") + bytes(range(n))
                for n in (0, 20, 116)]
        icmp = [host_link.echo_request(bytes(range(n))) for n in (0, 1, 64)]
        preset = wpan[1] + b"\x12\x34"  # carries a wrong FCS of its own
        whole = host_link.ethernet_frame(0x88B5, b"raw frame")
        for packet in wpan:
            tap.send(packet, capbridge.PACKET_802_15_4)
        for packet in icmp:
            tap.send(packet, capbridge.PACKET_IPV6)
        tap.send_unchecked(preset, capbridge.PACKET_802_15_4)
        tap.send_frame(whole)

        arrived = peer.frames(len(wpan) + len(icmp) + 2)
        self.assertEqual(len(arrived), len(wpan) + len(icmp) + 2)
        for packet, frame in zip(wpan, arrived):
            self.assertEqual(frame[:-2], host_link.ethernet_frame(ETHERTYPE_802154, packet))
        for packet, frame in zip(icmp, arrived[len(wpan):]):
            expected = host_link.ethernet_frame(ETHERTYPE_IPV6, packet)
            checksum_at = 14 + 42
            self.assertEqual(frame[:checksum_at] + frame[checksum_at + 2:],
                             expected[:checksum_at] + expected[checksum_at + 2:])
        self.assertEqual(arrived[-2], host_link.ethernet_frame(ETHERTYPE_802154, preset))
        self.assertEqual(arrived[-1], whole)

        verdicts = host_link.tshark_verdicts(arrived[:-1], "wpan.fcs_ok", "icmpv6.checksum.status")
        self.assertEqual(verdicts, [("1", "")] * len(wpan) + [("", "1")] * len(icmp) + [("0", "")])


class CaptureFiles(HostTest):
    def test_records_read_back_by_libpcap_as_written(self):
        records = [(1700000000 + i, i * 1000, bytes(range(i, i + 10 + i))) for i in range(5)]
        with host_link.scratch_folder() as folder:
            path = os.path.join(folder, "radio.pcap")
            with capbridge.CaptureFile(path, LIBRARY) as capture:
                for seconds, microseconds, frame in records:
                    capture.add(frame, seconds, microseconds)
            link_type, read = host_link.read_pcap(path)
        self.assertEqual(link_type, 195)
        self.assertEqual(read, records)


class Errors(HostTest):
    def test_failures_raise_naming_the_export(self):
        board, tap = self.find_devices()
        ghost = capbridge.Interface(self.library, "ghost", 9999)
        with host_link.scratch_folder() as folder:
            cases = [
                ("OpenInterfaceToPCAP", ghost.open),
                ("CloseInterfaceToPCAP", tap.close),
                ("SendPacketsToPCAP", lambda: tap.send(b"\x01\x02")),
                ("SendPacketsToPCAPNoCRCCalcualtion", lambda: tap.send_unchecked(b"\x01")),
                ("SendPacketsToPCAPDirectly", lambda: tap.send_frame(b"\x00" * 14)),
                ("StartPacketCapturingBlocking", lambda: board.capture().__enter__()),
                ("CreatePCAPCapture", lambda: capbridge.CaptureFile(os.path.join(folder, "no", "x.pcap"))),
            ]
            for export, call in cases:
                with self.subTest(export=export):
                    with self.assertRaises(capbridge.CapbridgeError) as raised:
                        call()
                    self.assertEqual(raised.exception.export, export)
                    self.assertIn(export, str(raised.exception))


class ExampleScript(HostTest):
    def test_forwards_writes_and_sends_what_it_captured(self):
        self.library.__exit__(None, None, None)  # the script makes its own
        peer = host_link.Recorder(host_link.PEER)
        self.addCleanup(peer.close)
        with host_link.scratch_folder() as folder:
            pcap = os.path.join(folder, "radio.pcap")
            script = subprocess.Popen(
                [sys.executable, os.path.join(EXAMPLES, "capture_example.py"), "--count", "18",
                 "--seconds", "20", "--pcap", pcap], stdout=subprocess.PIPE, text=True)
            self.addCleanup(script.kill)
            self.assertIn("capturing on", script.stdout.readline() + script.stdout.readline()
                          + script.stdout.readline())
            simulator = host_link.BoardSimulator(SIMULATOR, 18, rate=200)
            self.addCleanup(simulator.stop)
            simulator.wait()
            output = script.communicate(timeout=30)[0]
            self.assertEqual(script.returncode, 0, output)
            self.assertIn("frames: 18", output)
            forwarded = peer.frames(18 + 3)
            self.assertEqual(len(forwarded), 21)
            link_type, records = host_link.read_pcap(pcap)
        self.assertEqual(link_type, 195)
        self.assertEqual(len(records), 9)  # the cycle's 802.15.4 frames among 18
        for _, _, radio in records:
            self.assertTrue(any(frame.endswith(radio) for frame in forwarded[:18]))


class ExampleOptions(unittest.TestCase):
    def test_bad_options_exit_with_status_2(self):
        script = os.path.join(EXAMPLES, "capture_example.py")
        for arguments in (["--bogus"], ["--count"], ["--count", "x"], ["--seconds", "s"],
                          ["--seconds", "nan"], ["--seconds", "1e300"], ["--seconds", "0"]):
            with self.subTest(arguments=arguments):
                run = subprocess.run([sys.executable, script, *arguments], capture_output=True, text=True)
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertIn("usage:", run.stderr)


if __name__ == "__main__":
    if not host_link.can_make_namespaces():
        print("skipped: needs root and /dev/net/tun")
        sys.exit(0)
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:])
