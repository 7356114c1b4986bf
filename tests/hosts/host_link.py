# SPDX-License-Identifier: BSD-3-Clause
"""What the C# and Python host tests share: a namespace of the test's own with
a board's port and a TAP adapter on devices marked by their interface alias
(what discovery reads on Linux), the board simulator, a reference recorder on
the devices, and libpcap and tshark reading frames back.

The process enters the namespace itself, so that everything it starts, and
every socket it opens, lives there.
"""

import contextlib
import ctypes
import ctypes.util
import fcntl
import os
import select
import socket
import struct
import subprocess
import tempfile
import time

BOARD = "board0"       # a tap device: the simulator writes the board's frames into it
TAP_ADAPTER = "tapwin0"  # one end of a veth pair; the host sends on it
PEER = "tappeer0"      # the other end, where what the host sent arrives
ALIASES = {BOARD: " QAV RNDIS PORT ", TAP_ADAPTER: "TAP-Windows Adapter V9"}

_CLONE_NEWNET = 0x40000000
_CLONE_NEWNS = 0x00020000
_MS_REC, _MS_SLAVE, _MNT_DETACH = 0x4000, 0x80000, 2
_ETH_P_ALL = 0x0003
_PACKET_OUTGOING = 4
_TUNSETIFF, _IFF_TAP, _IFF_NO_PI = 0x400454CA, 0x0002, 0x1000


def _run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def can_make_namespaces():
    return os.geteuid() == 0 and os.access("/dev/net/tun", os.R_OK | os.W_OK)


class Namespace:
    """Made and entered on construction; left and deleted by close(). As with
    `ip netns exec`, the process also gets a mount namespace with this
    namespace's sysfs on /sys, where discovery reads the aliases."""

    def __init__(self, suffix):
        prefix = os.environ.get("CAPBRIDGE_TEST_NETNS_PREFIX") or "cbt"
        self.name = f"{prefix}{os.getpid()}_{suffix}"
        self._libc = ctypes.CDLL(None, use_errno=True)
        self._original = os.open("/proc/thread-self/ns/net", os.O_RDONLY)
        self._original_mounts = os.open("/proc/thread-self/ns/mnt", os.O_RDONLY)
        self._sysfs = False
        _run("ip", "netns", "add", self.name)
        try:
            fd = os.open(f"/run/netns/{self.name}", os.O_RDONLY)
            try:
                self._call("setns", fd, _CLONE_NEWNET)
            finally:
                os.close(fd)
            # sysfs shows the network namespace it was mounted in: this one's
            # over /sys, in a mount namespace of the process's own.
            self._call("unshare", _CLONE_NEWNS)
            self._call("mount", None, b"/", None, _MS_REC | _MS_SLAVE, None)
            self._call("mount", b"sysfs", b"/sys", b"sysfs", 0, None)
            self._sysfs = True
            # The kernel would otherwise send IPv6 frames of its own on the devices.
            for setting in ("all", "default"):
                _run("sysctl", "-qw", f"net.ipv6.conf.{setting}.disable_ipv6=1")
            _run("ip", "link", "set", "lo", "up")
            _run("ip", "tuntap", "add", "dev", BOARD, "mode", "tap")
            _run("ip", "link", "add", TAP_ADAPTER, "type", "veth", "peer", "name", PEER)
            for device in (BOARD, TAP_ADAPTER, PEER):
                _run("ip", "link", "set", device, "up")
            for device, alias in ALIASES.items():
                self.set_alias(device, alias)
        except BaseException:
            self.close()
            raise

    @staticmethod
    def add_board(device):
        """One more board's port: a tap device with the board's alias."""
        _run("ip", "tuntap", "add", "dev", device, "mode", "tap")
        Namespace.set_alias(device, ALIASES[BOARD])

    @staticmethod
    def set_alias(device, alias):
        _run("ip", "link", "set", "dev", device, "alias", alias)

    def _call(self, name, *arguments):
        if getattr(self._libc, name)(*arguments) != 0:
            raise OSError(ctypes.get_errno(), name)

    def close(self):
        if self._sysfs:
            self._libc.umount2(b"/sys", _MNT_DETACH)
            self._sysfs = False
        if self._original is not None:
            # Joining a mount namespace moves the working folder to its root: keep it.
            cwd = os.getcwd()
            self._libc.setns(self._original_mounts, _CLONE_NEWNS)
            os.chdir(cwd)
            self._libc.setns(self._original, _CLONE_NEWNET)
            os.close(self._original)
            os.close(self._original_mounts)
            self._original = None
        subprocess.run(["ip", "netns", "del", self.name], stderr=subprocess.DEVNULL)


class Recorder:
    """Every frame the device receives (what the host sees on a board's port,
    what arrives on a peer), through an AF_PACKET socket opened now."""

    def __init__(self, device):
        self._socket = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(_ETH_P_ALL))
        self._socket.bind((device, 0))

    def frames(self, count, deadline=5.0):
        got = []
        end = time.monotonic() + deadline
        while len(got) < count and time.monotonic() < end:
            if not select.select([self._socket], [], [], max(0, end - time.monotonic()))[0]:
                break
            frame, address = self._socket.recvfrom(65536)
            if address[2] != _PACKET_OUTGOING:
                got.append(frame)
        return got

    def close(self):
        self._socket.close()


class BoardSimulator:
    """examples/board_simulator writing frames into the board's tap device."""

    def __init__(self, program, count, rate=0, seed=1):
        self._process = subprocess.Popen(
            [program, "--device", BOARD, "--count", str(count), "--rate", str(rate), "--seed", str(seed)],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

    def wait(self, timeout=30):
        output, _ = self._process.communicate(timeout=timeout)
        if self._process.returncode != 0:
            raise RuntimeError(f"board_simulator failed: {output}")
        return output

    def stop(self):
        if self._process.poll() is None:
            self._process.terminate()
        self._process.communicate()


def write_to_tap(device, frames):
    """Writes the frames into the tap device, which receives them as from a
    board: for frames the board simulator does not make."""
    with open("/dev/net/tun", "r+b", buffering=0) as tun:
        fcntl.ioctl(tun, _TUNSETIFF, struct.pack("16sH", device.encode(), _IFF_TAP | _IFF_NO_PI))
        for frame in frames:
            tun.write(frame)


def run_unmarked(device, command, environment, timeout=60):
    """Runs the command (its output captured) while discovery does not find
    the device, whose alias is taken away meanwhile; None: every device is found."""
    if device:
        Namespace.set_alias(device, "")
    try:
        return subprocess.run(command, env=environment, capture_output=True, text=True, timeout=timeout)
    finally:
        if device:
            Namespace.set_alias(device, ALIASES[device])


def read_pcap(path):
    """(link type, [(seconds, microseconds, bytes)]) of a capture file, read by libpcap."""
    pcap = ctypes.CDLL(ctypes.util.find_library("pcap"))
    pcap.pcap_open_offline.restype = ctypes.c_void_p
    pcap.pcap_open_offline.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    pcap.pcap_datalink.argtypes = [ctypes.c_void_p]
    pcap.pcap_next_ex.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
    pcap.pcap_close.argtypes = [ctypes.c_void_p]

    class Header(ctypes.Structure):
        _fields_ = [("seconds", ctypes.c_long), ("microseconds", ctypes.c_long),
                    ("caplen", ctypes.c_uint32), ("len", ctypes.c_uint32)]

    error = ctypes.create_string_buffer(512)
    handle = pcap.pcap_open_offline(os.fsencode(path), error)
    if not handle:
        raise RuntimeError(f"libpcap cannot read {path}: {error.value.decode()}")
    try:
        records = []
        header, data = ctypes.POINTER(Header)(), ctypes.POINTER(ctypes.c_uint8)()
        while pcap.pcap_next_ex(handle, ctypes.byref(header), ctypes.byref(data)) == 1:
            h = header.contents
            records.append((h.seconds, h.microseconds, ctypes.string_at(data, h.caplen)))
        return pcap.pcap_datalink(handle), records
    finally:
        pcap.pcap_close(handle)


def tshark_verdicts(frames, *fields):
    """tshark's reading of Ethernet frames: one tuple of the fields' values per frame."""
    with tempfile.NamedTemporaryFile(suffix=".pcap") as capture:
        capture.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 1))
        for frame in frames:
            capture.write(struct.pack("<IIII", 0, 0, len(frame), len(frame)) + frame)
        capture.flush()
        command = ["tshark", "-n", "-r", capture.name, "-T", "fields", "-E", "separator=,"]
        for field in fields:
            command += ["-e", field]
        output = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    return [tuple(line.split(",")) for line in output.splitlines()]


def ethernet_frame(ethertype, packet):
    """The frame the library puts around a packet, before its checks are filled in."""
    return bytes([3] * 6 + [2] * 6) + struct.pack(">H", ethertype) + packet


def echo_request(data, source=1, destination=2):
    """An ICMPv6 echo request between unique local addresses, checksum field 0."""
    message = bytes([128, 0, 0, 0, 0, 1, 0, 1]) + data
    address = lambda host: bytes([0xfd] + [0] * 14 + [host])
    return (struct.pack(">IHBB", 0x60000000, len(message), 58, 64) + address(source)
            + address(destination) + message)


@contextlib.contextmanager
def scratch_folder():
    with tempfile.TemporaryDirectory(prefix="capbridge-hosts.") as folder:
        os.chmod(folder, 0o755)
        yield folder
