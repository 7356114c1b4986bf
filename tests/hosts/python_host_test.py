#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""The ctypes package capbridge on the built library, on aliased devices of a
namespace of the test's own, and the example that uses it. PACKAGE_FOLDER is
the build's staged copy, as it is installed; SOURCE_FOLDER the package's
sources, which pip installs.

    python_host_test.py LIBRARY SIMULATOR PACKAGE_FOLDER EXAMPLES_FOLDER SOURCE_FOLDER [unittest arguments]
"""

import array
import collections
import ctypes
import decimal
import enum
import gc
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import tracemalloc
import unittest

import host_link

LIBRARY, SIMULATOR, PACKAGE, EXAMPLES, SOURCE = sys.argv[1:6]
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


def take(frames, count):
    """Up to count frames of the capture, ending at the first that is 5 s late."""
    got = []
    while len(got) < count:
        frame = frames.next(timeout=5)
        if frame is None:
            break
        got.append(frame)
    return got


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

    def open_tap_adapter_and_peer(self):
        """The open TAP adapter and a recorder of what arrives at its far end."""
        _, tap = self.find_devices()
        peer = host_link.Recorder(host_link.PEER)
        self.addCleanup(peer.close)
        return tap.open(), peer

    def capture_while_simulating(self, board, count, rate=0):
        """The frames the capture delivered and those the device received, both all of them."""
        reference = host_link.Recorder(host_link.BOARD)
        self.addCleanup(reference.close)
        with board.open().capture() as frames:
            simulator = host_link.BoardSimulator(SIMULATOR, count, rate=rate, seed=count)
            self.addCleanup(simulator.stop)
            delivered = take(frames, count)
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

    def test_frames_leave_no_copy_in_c_and_none_in_python(self):
        # A frame copy never freed stays on the C heap, a frame kept in
        # Python's memory: either grows with the frame count, by about the
        # frames' own bytes. The allocators' caches and the queue's spare
        # blocks do not grow with it: a first span as long as the measured
        # ones fills them, and each span ends with the queue empty (every
        # frame sent has been read). They leave a few kilobytes, far below a
        # tenth of 4000 frames' bytes.
        board, _ = self.find_devices()
        board.open()
        with board.capture() as frames:
            def span(count):
                simulator = host_link.BoardSimulator(SIMULATOR, count, rate=10000, seed=count)
                self.addCleanup(simulator.stop)
                got = take(frames, count)
                simulator.wait()
                self.assertEqual(len(got), count)
                taken = sum(map(len, got))
                del got
                gc.collect()  # each callback leaves a little cyclic garbage
                return taken

            span(4000)
            c_before = c_heap_in_use()
            c_bytes = span(4000)
            c_growth = c_heap_in_use() - c_before
            # tracemalloc keeps its records on the C heap: a span of its own.
            tracemalloc.start()
            py_before = tracemalloc.get_traced_memory()[0]
            py_bytes = span(4000)
            py_growth = tracemalloc.get_traced_memory()[0] - py_before
            tracemalloc.stop()
        self.assertLess(c_growth, c_bytes // 10,
                        f"C heap grew by {c_growth} bytes over 4000 frames of {c_bytes} bytes: copies not freed")
        self.assertLess(py_growth, py_bytes // 10,
                        f"Python memory grew by {py_growth} bytes over 4000 frames of {py_bytes} bytes: frames kept")


class Sending(HostTest):
    def test_each_send_arrives_byte_exact_with_the_checks_tshark_accepts(self):
        tap, peer = self.open_tap_adapter_and_peer()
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


class SharedLibrary(HostTest):
    """Every Library of a process shares the library's one registry."""

    def test_listings_agree_across_libraries_and_threads_while_boards_appear(self):
        # Only the call that registered a device hands out a name to free:
        # freeing the library's own string aborts or spoils a later listing.
        libraries = [self.enterContext(capbridge.Library(LIBRARY)) for _ in range(20)]
        board, tap = self.find_devices()
        for library in libraries:
            listed = library.boards() + library.tap_adapters()
            self.assertEqual([(i.name, i.id) for i in listed], [(board.name, board.id), (tap.name, tap.id)])

        ids_by_name = collections.defaultdict(set)
        done = threading.Event()

        def list_boards(library):
            while not done.is_set():
                for interface in library.boards():
                    ids_by_name[interface.name].add(interface.id)

        threads = [threading.Thread(target=list_boards, args=(libraries[n % 3],)) for n in range(8)]
        for thread in threads:
            thread.start()
        try:
            for n in range(1, 21):
                self.namespace.add_board(f"board{n}")
        finally:
            done.set()
            for thread in threads:
                thread.join()
        final = {i.name: i.id for i in self.library.boards()}
        self.assertEqual(len(final), 21)
        self.assertEqual(len(set(final.values())), 21, final)
        for name, ids in ids_by_name.items():
            self.assertEqual(ids, {final[name]}, name)

    def test_a_capture_runs_on_while_another_library_closes(self):
        other = self.enterContext(capbridge.Library(LIBRARY))
        board = other.boards()[0].open()
        with board.capture() as frames:
            self.library.__exit__(None, None, None)  # not the last user: nothing is torn down
            simulator = host_link.BoardSimulator(SIMULATOR, 18, rate=500)
            self.addCleanup(simulator.stop)
            self.assertEqual(len(take(frames, 18)), 18)
            simulator.wait()
            stopper = threading.Thread(target=frames.stop, daemon=True)
            stopper.start()
            stopper.join(10)
            self.assertFalse(stopper.is_alive(), "stop() still waits for the loop")
        self.assertFalse(board.is_open)

    def test_objects_of_a_closed_library_are_refused(self):
        board, tap = self.find_devices()
        self.library.__exit__(None, None, None)  # the last user: the library is torn down
        with capbridge.Library(LIBRARY) as library:
            new_tap = library.tap_adapters()[0]
            self.assertEqual(new_tap.id, board.id, "a new initialisation numbers the devices afresh")
            cases = [
                ("OpenInterfaceToPCAP", board.open),
                ("IsInterfaceOpen", lambda: board.is_open),
                ("StartPacketCapturingBlocking", lambda: board.capture().__enter__()),
                ("SendPacketsToPCAPDirectly", lambda: tap.send_frame(bytes(14))),
                ("CloseInterfaceToPCAP", tap.close),
            ]
            for export, call in cases:
                with self.subTest(export=export):
                    with self.assertRaises(capbridge.CapbridgeError) as raised:
                        call()
                    self.assertEqual(raised.exception.export, export)
                    self.assertIn("closed since: list the interfaces again", str(raised.exception))
            self.assertFalse(new_tap.is_open)
        unopened = capbridge.Library(LIBRARY)
        for export, call in [("GetListOfQAVRNDISDevices", unopened.boards),
                             ("GetListOfLumenvaleInterfaces", unopened.tap_adapters)]:
            with self.subTest(export=export):
                with self.assertRaises(capbridge.CapbridgeError) as raised:
                    call()
                self.assertEqual(raised.exception.export, export)
                self.assertIn("the Library is not open: use it in a with block", str(raised.exception))


class CaptureRules(HostTest):
    def test_a_second_capture_of_a_device_is_refused_and_the_first_runs_on(self):
        board, _ = self.find_devices()
        board.open()
        twin = self.library.boards()[0]  # the same device through another Interface
        with board.capture() as first:
            for interface in (board, twin):
                with self.subTest(interface=interface):
                    with self.assertRaises(capbridge.CapbridgeError) as raised:
                        interface.capture().__enter__()
                    self.assertIn("a capture already runs on board0", str(raised.exception))
            simulator = host_link.BoardSimulator(SIMULATOR, 18, rate=500)
            self.addCleanup(simulator.stop)
            self.assertEqual(len(take(first, 18)), 18)
            simulator.wait()
        self.assertFalse(board.is_open)
        with board.open().capture():  # once it has stopped, the device takes another
            pass

    def test_a_stop_before_the_start_calls_the_capture_off_and_leaves_the_interface_open(self):
        board, _ = self.find_devices()
        capture = board.open().capture()
        capture.stop()
        self.assertTrue(board.is_open)
        with self.assertRaises(capbridge.CapbridgeError) as raised:
            capture.__enter__()
        self.assertIn("stopped before it started", str(raised.exception))
        self.assertTrue(board.is_open)

    def test_every_stop_returns_once_the_loop_has_ended(self):
        board, _ = self.find_devices()
        board.open()
        with board.capture() as frames:
            together = threading.Barrier(4)
            loop_ended = []

            def stop():
                together.wait()
                frames.stop()
                loop_ended.append(not frames._thread.is_alive())

            stoppers = [threading.Thread(target=stop) for _ in range(4)]
            for stopper in stoppers:
                stopper.start()
            for stopper in stoppers:
                stopper.join()
        self.assertEqual(loop_ended, [True] * 4)


class Arguments(HostTest):
    def test_what_the_c_types_cannot_hold_is_refused_before_the_call(self):
        tap, peer = self.open_tap_adapter_and_peer()
        packet = bytes.fromhex("4188 01 cdab ffff 0100") + b"capbridge"
        with host_link.scratch_folder() as folder:
            path = os.path.join(folder, "radio.pcap")
            with capbridge.CaptureFile(path, LIBRARY) as capture:
                cases = [
                    ("packet type 2**40", lambda: tap.send(packet, 2**40)),
                    ("packet type -2**31 - 1", lambda: tap.send(packet, -2**31 - 1)),
                    ("unchecked packet type 2**31", lambda: tap.send_unchecked(packet, 2**31)),
                    ("seconds 2**64", lambda: capture.add(packet, 2**64)),
                    ("seconds 2**63", lambda: capture.add(packet, 2**63)),
                    ("seconds -2**63 - 1", lambda: capture.add(packet, -2**63 - 1)),
                    ("microseconds -1", lambda: capture.add(packet, 0, -1)),
                    ("microseconds 2**32", lambda: capture.add(packet, 0, 2**32)),
                    ("a path with a NUL byte", lambda: capbridge.CaptureFile(os.path.join(folder, "d\0x"))),
                ]
                for case, call in cases:
                    with self.subTest(case=case):
                        self.assertRaises(ValueError, call)
                capture.add(packet, 1700000000, 5)
            self.assertEqual(os.listdir(folder), ["radio.pcap"])
            self.assertEqual(host_link.read_pcap(path), (195, [(1700000000, 5, packet)]))
        # Nothing went out for the refused sends: the first frame to arrive is this one.
        whole = host_link.ethernet_frame(0x88B5, b"after the refused sends")
        tap.send_frame(whole)
        self.assertEqual(peer.frames(1), [whole])

    def test_what_is_of_another_type_is_refused_before_anything_is_made_or_sent(self):
        # An int would be taken as a count of zero bytes (2**31 - 1 of them
        # allocated first), a list of ints as bytes, a float or a string as
        # a number.
        tap, peer = self.open_tap_adapter_and_peer()
        packet = bytes.fromhex("4188 01 cdab ffff 0100") + b"capbridge"
        with host_link.scratch_folder() as folder:
            path = os.path.join(folder, "radio.pcap")
            with capbridge.CaptureFile(path, LIBRARY) as capture:
                frames = [("an int", 100), ("an int as long as a 32-bit count holds", 2**31 - 1),
                          ("a list of ints", [1, 2, 3]), ("a str", "frame"), ("None", None)]
                calls = [("send", tap.send), ("send_unchecked", tap.send_unchecked),
                         ("send_frame", tap.send_frame), ("add", lambda frame: capture.add(frame, 1700000000))]
                times = [("seconds as a str", ("12", 0)), ("microseconds as a str", (0, "7")),
                         ("seconds 1.9", (1.9, 0)), ("seconds 12.0", (12.0, 0)),
                         ("seconds inf", (float("inf"), 0)), ("microseconds inf", (0, float("inf"))),
                         ("microseconds nan", (0, float("nan"))), ("seconds True", (True, 0)),
                         ("microseconds a Decimal", (0, decimal.Decimal(5)))]
                cases = [(f"{name} to {call}", lambda f=function, v=value: f(v))
                         for call, function in calls for name, value in frames]
                cases += [(name, lambda t=stamp: capture.add(packet, *t)) for name, stamp in times]
                for case, call in cases:
                    with self.subTest(case=case):
                        self.assertRaises(TypeError, call)
                capture.add(packet, 1700000000, 5)
            self.assertEqual(host_link.read_pcap(path), (195, [(1700000000, 5, packet)]))
        whole = host_link.ethernet_frame(0x88B5, b"after the refused sends")
        tap.send_frame(whole)
        self.assertEqual(peer.frames(1), [whole])

    def test_every_bytes_like_object_is_a_frame_and_every_integral_number_a_time(self):
        tap, peer = self.open_tap_adapter_and_peer()
        packet = bytes.fromhex("4188 01 cdab ffff 0100") + bytes(range(40, 71))
        kinds = [bytearray(packet), memoryview(packet)[2:], memoryview(packet)[::2], array.array("H", packet),
                 (ctypes.c_ubyte * 20).from_buffer_copy(packet)]
        expected = [bytes(kind) for kind in kinds]  # each in its memory's order
        whole = host_link.ethernet_frame(0x88B5, b"a whole frame")
        for kind in kinds:
            tap.send(kind)
        tap.send_frame(bytearray(whole))
        arrived = peer.frames(len(kinds) + 1)
        self.assertEqual([frame[:-2] for frame in arrived[:-1]],
                         [host_link.ethernet_frame(ETHERTYPE_802154, b) for b in expected])
        self.assertEqual(arrived[-1:], [whole])

        class Index:
            def __index__(self):
                return 1700000007

        Month = enum.IntEnum("Month", "JAN FEB")
        with host_link.scratch_folder() as folder:
            path = os.path.join(folder, "radio.pcap")
            with capbridge.CaptureFile(path, LIBRARY) as capture:
                for kind in kinds:
                    capture.add(kind, Index(), Month.FEB)
            self.assertEqual(host_link.read_pcap(path), (195, [(1700000007, 2, b) for b in expected]))


class InterpreterExit(HostTest):
    def test_a_host_that_exits_mid_capture_ends_with_status_0(self):
        # Frames keep coming when the interpreter exits. The module stops the
        # capture first; without that stop Python ends the capturing thread
        # inside a delivery, where it waits for the interpreter, and the
        # library lets that thread's unwinding through.
        self.library.__exit__(None, None, None)
        host = ("import capbridge\n"
                "library = capbridge.Library().__enter__()\n"
                "frames = library.boards()[0].open().capture().__enter__()\n"
                "while frames.next(timeout=10) is None:\n"
                "    pass\n"
                "print('captured', flush=True)\n")
        without_the_stop = "import atexit, capbridge._access\natexit.unregister(capbridge._access.ACCESS.stop_captures)\n"
        simulator = host_link.BoardSimulator(SIMULATOR, 0, rate=20000)
        self.addCleanup(simulator.stop)
        for case, script in [("stopped by the module", host), ("ended inside a delivery", without_the_stop + host)]:
            for run in range(10):
                with self.subTest(case=case, run=run):
                    exited = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                                            timeout=60)
                    self.assertEqual((exited.returncode, exited.stdout), (0, "captured\n"), exited.stderr)


class ForkedChild(HostTest):
    # The host captures, forks while frames arrive, and reports what became of
    # the child; a child that hangs is ended by its alarm (status -14).
    HOST = """
import os, signal, sys
import capbridge

def exit_normally():
    sys.exit(0)

def with_a_library_of_its_own():
    with capbridge.Library() as library:
        board = library.boards()[0].open()
        with board.capture() as frames:
            got = frames.next(timeout=10)
        print("child captured", got is not None, "closed", not board.is_open, flush=True)

def with_the_parents_objects():
    refused = []
    for call in (lambda: board.is_open, lambda: tap.send_frame(bytes(20)), lambda: library.boards(),
                 lambda: record.add(b"from the child", 5, 6)):
        try:
            call()
        except capbridge.CapbridgeError as error:
            refused.append("in the parent process" in str(error))
    print("child refused", refused, "ended", frames.next(timeout=0) is None, list(frames), flush=True)
    with record:
        pass

CHILD = {
    "stops the parent's capture": lambda: frames.stop(),
    "leaves the parent's Library": lambda: library.__exit__(None, None, None),
    "leaves the parent's capture file": lambda: record.__exit__(None, None, None),
    "exits normally": exit_normally,
    "starts afresh": with_a_library_of_its_own,
    "uses the parent's objects": with_the_parents_objects,
}
library = capbridge.Library().__enter__()
board, tap = library.boards()[0].open(), library.tap_adapters()[0].open()
record = capbridge.CaptureFile(sys.argv[2])
record.add(b"written before the fork", 1, 2)
frames = board.capture().__enter__()
while frames.next(timeout=10) is None:
    pass
pid = os.fork()
if pid == 0:
    signal.alarm(30)
    CHILD[sys.argv[1]]()
    os._exit(0)
status = os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])
# What was queued before the child ended proves nothing: a frame that comes
# after it does.
while frames.next(timeout=0) is not None:
    pass
print("parent captures", frames.next(timeout=10) is not None, "child", status, flush=True)
record.add(b"written after", 3, 4)
record.close()
frames.stop()
print("parent stopped", not board.is_open, flush=True)
library.__exit__(None, None, None)
"""

    def test_a_child_never_hangs_nor_touches_what_the_parent_holds(self):
        self.library.__exit__(None, None, None)  # the host makes its own
        simulator = host_link.BoardSimulator(SIMULATOR, 0, rate=2000)
        self.addCleanup(simulator.stop)
        parent = ["parent captures True child 0", "parent stopped True"]
        cases = [
            ("stops the parent's capture", []),
            ("leaves the parent's Library", []),
            ("leaves the parent's capture file", []),
            ("exits normally", []),
            ("starts afresh", ["child captured True closed True"]),
            ("uses the parent's objects", ["child refused [True, True, True, True] ended True []"]),
        ]
        for case, child in cases:
            with self.subTest(case=case), host_link.scratch_folder() as folder:
                path = os.path.join(folder, "radio.pcap")
                run = subprocess.run([sys.executable, "-c", self.HOST, case, path], capture_output=True,
                                     text=True, timeout=120)
                self.assertEqual((run.returncode, run.stdout.splitlines()), (0, child + parent), run.stderr)
                self.assertEqual(host_link.read_pcap(path)[1],
                                 [(1, 2, b"written before the fork"), (3, 4, b"written after")])


class PipInstall(HostTest):
    DEBIAN_PYTHON = "/usr/bin/python3"

    def test_installs_from_the_source_tree_offline_and_lists_the_boards(self):
        # Debian's Python, with Debian's setuptools: no network, no build isolation.
        if subprocess.run([self.DEBIAN_PYTHON, "-c", "import setuptools, pip"], capture_output=True).returncode:
            self.skipTest("Debian's python3-pip and python3-setuptools are not installed")
        # setuptools builds inside the source folder; what it makes there goes again.
        made = [os.path.join(SOURCE, name) for name in ("build", "capbridge.egg-info")
                if not os.path.exists(os.path.join(SOURCE, name))]
        for path in made:
            self.addCleanup(shutil.rmtree, path, ignore_errors=True)
        with tempfile.TemporaryDirectory(prefix="capbridge-pip.") as target:
            install = subprocess.run(
                [self.DEBIAN_PYTHON, "-m", "pip", "install", "--quiet", "--no-index", "--no-build-isolation",
                 "--no-deps", "--no-cache-dir", "--target", target, SOURCE],
                capture_output=True, text=True, timeout=120)
            self.assertEqual(install.returncode, 0, install.stdout + install.stderr)
            use = ("import capbridge\n"
                   "print(capbridge.__file__)\n"
                   "print(capbridge.__version__)\n"
                   "with capbridge.Library() as library:\n"
                   "    print(*(f'{i.name} {i.id}' for i in library.boards() + library.tap_adapters()))\n")
            run = subprocess.run([self.DEBIAN_PYTHON, "-c", use], env=dict(os.environ, PYTHONPATH=target),
                                 cwd=target, capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.splitlines(), [
            os.path.join(target, "capbridge", "__init__.py"), capbridge.__version__,
            f"{host_link.BOARD} 0 {host_link.TAP_ADAPTER} 1"])


class ExampleScript(HostTest):
    SCRIPT = os.path.join(EXAMPLES, "capture_example.py")

    def setUp(self):
        super().setUp()
        self.library.__exit__(None, None, None)  # the script makes its own

    def start(self, *arguments, stderr=None):
        """The script, once it captures."""
        script = subprocess.Popen([sys.executable, self.SCRIPT, *arguments], stdout=subprocess.PIPE, stderr=stderr,
                                  text=True)
        self.addCleanup(script.kill)
        self.assertIn("capturing on", script.stdout.readline() + script.stdout.readline()
                      + script.stdout.readline())
        return script

    def test_forwards_writes_and_sends_what_it_captured_stopping_at_the_count(self):
        board = host_link.Recorder(host_link.BOARD)
        peer = host_link.Recorder(host_link.PEER)
        self.addCleanup(board.close)
        self.addCleanup(peer.close)
        with host_link.scratch_folder() as folder:
            pcap = os.path.join(folder, "radio.pcap")
            script = self.start("--count", "18", "--seconds", "20", "--pcap", pcap)
            # Three cycles, delivered in a batch or two: the count ends it mid-batch.
            simulator = host_link.BoardSimulator(SIMULATOR, 54, rate=2000)
            self.addCleanup(simulator.stop)
            simulator.wait()
            output = script.communicate(timeout=30)[0]
            self.assertEqual(script.returncode, 0, output)
            self.assertIn("frames: 18 ", output)
            received = board.frames(54)
            forwarded = peer.frames(18 + 3)
            self.assertEqual(forwarded[:18], received[:18])
            self.assertEqual([frame[12:14] for frame in forwarded[18:]],
                             [b"\x80\x9a", b"\x86\xdd", b"\x80\x9a"], "the three sends follow")
            link_type, records = host_link.read_pcap(pcap)
        self.assertEqual(link_type, 195)
        radio = [frame[14 + (11 if frame[14] == 0 else 13):] for frame in received[:18] if frame[14] in (0, 1)]
        self.assertEqual([record for _, _, record in records], radio)

    def test_counts_adapter_frames_cut_before_their_kind_as_other(self):
        cut = host_link.ethernet_frame(0xFFF1, b"")  # the EtherType and nothing after it
        with host_link.scratch_folder() as folder:
            script = self.start("--count", "2", "--seconds", "20", "--pcap", os.path.join(folder, "radio.pcap"))
            host_link.write_to_tap(host_link.BOARD, [cut, cut])
            output = script.communicate(timeout=30)[0]
        self.assertEqual(script.returncode, 0, output)
        self.assertIn("frames: 2 kind other: 2\n", output)

    def test_a_forward_that_fails_ends_the_script_at_once_naming_the_export(self):
        # Its stop timer would otherwise keep it alive for --seconds.
        with host_link.scratch_folder() as folder:
            script = self.start("--seconds", "2000000", "--pcap", os.path.join(folder, "radio.pcap"),
                                stderr=subprocess.PIPE)
            subprocess.run(["ip", "link", "del", host_link.TAP_ADAPTER], check=True)
            host_link.write_to_tap(host_link.BOARD, [host_link.ethernet_frame(0x88B5, b"forward me")])
            output, errors = script.communicate(timeout=60)
        self.assertEqual(script.returncode, 1, output + errors)
        self.assertIn("SendPacketsToPCAPDirectly failed", errors)
        self.assertNotIn("Traceback", errors)

    def test_says_what_is_missing_and_how_to_provide_it(self):
        without_variable = {k: v for k, v in os.environ.items() if k != "CAPBRIDGE_LIBRARY"}
        cases = [
            ("the library CAPBRIDGE_LIBRARY names", dict(os.environ, CAPBRIDGE_LIBRARY="/nonexistent/libcapbridge.so.0"),
             None, ["cannot load /nonexistent/libcapbridge.so.0", "CAPBRIDGE_LIBRARY names it"]),
            ("the installed library", without_variable, None,
             ["cannot load libcapbridge.so.0", "apt install libcapbridge0", "set CAPBRIDGE_LIBRARY"]),
            ("a TAP adapter", os.environ, host_link.TAP_ADAPTER,
             ["no TAP adapter found", 'ip link set dev tap0 alias "TAP-Windows Adapter V9"']),
            ("a board", os.environ, host_link.BOARD,
             ["no board found", 'ip link set dev usb0 alias " QAV RNDIS PORT "']),
        ]
        for missing, environment, unmarked, expected in cases:
            with self.subTest(missing=missing):
                if environment is without_variable and subprocess.run(
                        [sys.executable, "-c", "import ctypes; ctypes.CDLL('libcapbridge.so.0')"],
                        env=environment, capture_output=True).returncode == 0:
                    self.skipTest("libcapbridge.so.0 is installed on this machine")
                run = host_link.run_unmarked(unmarked, [sys.executable, self.SCRIPT, "--seconds", "1"], environment)
                self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                for text in expected:
                    self.assertIn(text, run.stderr)
                self.assertNotIn("Traceback", run.stderr)


class ExampleOptions(unittest.TestCase):
    def test_bad_options_exit_with_status_2(self):
        script = os.path.join(EXAMPLES, "capture_example.py")
        for arguments in (["--bogus"], ["--count"], ["--count", "x"], ["--count", "-3"], ["--seconds", "s"],
                          ["--seconds", "nan"], ["--seconds", "1e300"], ["--seconds", "0"]):
            with self.subTest(arguments=arguments):
                run = subprocess.run([sys.executable, script, *arguments], capture_output=True, text=True)
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertIn("usage:", run.stderr)


if __name__ == "__main__":
    if not host_link.can_make_namespaces():
        print("skipped: needs root and /dev/net/tun")
        sys.exit(0)
    unittest.main(argv=[sys.argv[0]] + sys.argv[6:])
