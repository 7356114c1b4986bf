#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""The .NET host (examples/dotnet) on Mono and the built library, on aliased
devices of a namespace of the test's own.

    dotnet_host_test.py MONO HOST_EXE LIBRARY SIMULATOR [unittest arguments]
"""

import os
import shutil
import subprocess
import sys
import unittest

import host_link

MONO, HOST, LIBRARY, SIMULATOR = sys.argv[1:5]
WPAN = bytes.fromhex("4188 01 cdab ffff 0100") + b"capbridge"
ECHO = host_link.echo_request(b"ping")
RAW = bytes.fromhex("ffffffffffff 020202020202 88b5") + b"raw frame"


class DotnetHost(unittest.TestCase):
    def setUp(self):
        self.namespace = host_link.Namespace(self.id().rsplit(".", 1)[-1][:8])
        self.addCleanup(self.namespace.close)
        self.folder = self.enterContext(host_link.scratch_folder())
        self.pcap = os.path.join(self.folder, "radio.pcap")

    def run_host(self, frames, *arguments, seconds=20):
        """Runs the host while the simulator sends that many frames; its output lines."""
        environment = dict(os.environ, LD_LIBRARY_PATH=os.path.dirname(LIBRARY))
        host = subprocess.Popen([MONO, HOST, "--pcap", self.pcap, "--seconds", str(seconds), *arguments],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                env=environment)
        self.addCleanup(host.kill)
        head = [host.stdout.readline() for _ in range(3)]
        self.assertTrue(head[-1].startswith("capturing on"), "".join(head))
        if frames:
            simulator = host_link.BoardSimulator(SIMULATOR, frames, rate=2000, seed=frames)
            self.addCleanup(simulator.stop)
            simulator.wait()
        output = host.communicate(timeout=seconds + 30)[0]
        self.assertEqual(host.returncode, 0, "".join(head) + output)
        return (("".join(head)) + output).splitlines()

    def test_captures_forwards_writes_and_sends_byte_exact_stopping_at_the_count(self):
        board = host_link.Recorder(host_link.BOARD)
        peer = host_link.Recorder(host_link.PEER)
        self.addCleanup(board.close)
        self.addCleanup(peer.close)
        # Four cycles, delivered in a batch or two: the count ends it mid-batch.
        lines = self.run_host(72, "--count", "36", "--dump")

        simulated = board.frames(72)
        self.assertEqual(len(simulated), 72)
        received = simulated[:36]
        dumped = [bytes.fromhex(line.split()[1]) for line in lines if line.startswith("frame ")]
        self.assertEqual(dumped, received)
        self.assertIn("capture ended: closed", "\n".join(lines))

        arrived = peer.frames(36 + 4)
        self.assertEqual(arrived[:36], received, "forwarded unchanged")
        sent = arrived[36:]
        self.assertEqual(len(sent), 4)
        self.assertEqual(sent[0][:-2], host_link.ethernet_frame(0x809A, WPAN))
        checksum_at = 14 + 42
        self.assertEqual(sent[1][:checksum_at], host_link.ethernet_frame(0x86DD, ECHO)[:checksum_at])
        self.assertEqual(sent[1][checksum_at + 2:], ECHO[42 + 2:])
        self.assertEqual(sent[2], host_link.ethernet_frame(0x809A, WPAN + b"\x12\x34"))
        self.assertEqual(sent[3], RAW)
        self.assertEqual(host_link.tshark_verdicts(sent[:3], "wpan.fcs_ok", "icmpv6.checksum.status"),
                         [("1", ""), ("", "1"), ("0", "")])

        link_type, records = host_link.read_pcap(self.pcap)
        self.assertEqual(link_type, 195)
        wpan_frames = [frame for frame in received if frame[14] in (0, 1)]
        self.assertEqual(len(records), len(wpan_frames))
        for (_, _, radio), frame in zip(records, wpan_frames):
            self.assertEqual(radio, frame[14 + (11 if frame[14] == 0 else 13):])

    def test_says_what_is_missing_and_how_to_provide_it(self):
        # Mono's map of the library's name to a file that does not exist,
        # beside a copy of the host: the library cannot be found wherever it is installed.
        unfound = os.path.join(self.folder, os.path.basename(HOST))
        shutil.copy(HOST, unfound)
        with open(unfound + ".config", "w") as config:
            config.write('<configuration><dllmap dll="capbridge" target="/nonexistent/libcapbridge.so"/>'
                         "</configuration>")
        cases = [
            ("the library", unfound, None,
             ["cannot load the capbridge library", "LD_LIBRARY_PATH", "libcapbridge-dev", "capbridge.dll"]),
            ("a TAP adapter", HOST, host_link.TAP_ADAPTER,
             ["no TAP adapter found", 'ip link set dev tap0 alias "TAP-Windows Adapter V9"']),
            ("a board", HOST, host_link.BOARD, ["no board found", 'ip link set dev usb0 alias " QAV RNDIS PORT "']),
        ]
        environment = dict(os.environ, LD_LIBRARY_PATH=os.path.dirname(LIBRARY))
        for missing, host, unmarked, expected in cases:
            with self.subTest(missing=missing):
                run = host_link.run_unmarked(unmarked, [MONO, host, "--pcap", self.pcap, "--seconds", "1"],
                                             environment)
                self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                for text in expected:
                    self.assertIn(text, run.stderr)
                self.assertNotIn("Unhandled Exception", run.stderr)

    def test_a_stop_from_another_thread_ends_an_idle_capture(self):
        lines = self.run_host(0, seconds=0.5)
        self.assertIn("capture ended: closed", "\n".join(lines))
        self.assertIn("frames: 0 delivered: 0", lines)

    def test_the_c_heap_stays_as_it_was_over_two_thousand_frames(self):
        lines = self.run_host(2100, "--count", "2100", "--heap")
        heap = next(line for line in lines if line.startswith("C heap in use"))
        after_warm_up, at_end = (int(part.rsplit(" ", 1)[1]) for part in heap.split(","))
        # Kept copies (30 to 90 bytes each) would add some 100 KiB; glibc's
        # accounting of a thread's arena lags a few hundred frames behind.
        self.assertLess(abs(at_end - after_warm_up), 8000, heap)


class Options(unittest.TestCase):
    def test_bad_options_exit_with_status_2_and_help_with_0(self):
        cases = [(["--help"], 0), (["--bogus"], 2), (["--count"], 2), (["--count", "-3"], 2),
                 (["--count", "x"], 2), (["--seconds", "0"], 2), (["--seconds", "NaN"], 2),
                 (["--seconds", "1e300"], 2), (["--seconds", "-1"], 2),
                 (["--pcap"], 2), (["--count", "99999999999999999999"], 2)]
        for arguments, status in cases:
            with self.subTest(arguments=arguments):
                run = subprocess.run([MONO, HOST, *arguments], capture_output=True, text=True, timeout=30)
                self.assertEqual(run.returncode, status, run.stdout + run.stderr)
                self.assertIn("usage:", run.stdout + run.stderr)


if __name__ == "__main__":
    if not host_link.can_make_namespaces():
        print("skipped: needs root and /dev/net/tun")
        sys.exit(0)
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:])
