# SPDX-License-Identifier: BSD-3-Clause
"""capbridge from Python: the library's C exports through ctypes, with a
Pythonic face.

    with capbridge.Library() as library:
        board = library.boards()[0]
        board.open()
        with board.capture() as frames:
            for frame in frames:          # bytes, one Ethernet frame each
                ...
                frames.stop()             # from this thread or any other

The C exports are declared once, in _declare(); everything else goes through
them. Failures raise CapbridgeError naming the export that failed.
"""

import ctypes
import ctypes.util
import os
import queue
import sys
import threading

__all__ = ["Library", "Interface", "Capture", "CaptureFile", "CapbridgeError",
           "PACKET_802_15_4", "PACKET_IPV6"]

PACKET_802_15_4 = 0  # EtherType 0x809A; the library appends the FCS
PACKET_IPV6 = 1      # EtherType 0x86DD; the library fills in the ICMPv6 checksum


class CapbridgeError(Exception):
    """An export reported failure; .export is its name."""

    def __init__(self, export, detail=""):
        super().__init__(f"{export} failed" + (f": {detail}" if detail else ""))
        self.export = export


class _InterfaceEntry(ctypes.Structure):
    # name as a plain pointer, so that the host can free the copies it owns
    _fields_ = [("name", ctypes.c_void_p), ("id", ctypes.c_int32)]


_FrameConsumer = ctypes.CFUNCTYPE(None, ctypes.c_int32, ctypes.c_void_p, ctypes.c_uint16)


def _library_path():
    if os.environ.get("CAPBRIDGE_LIBRARY"):
        return os.environ["CAPBRIDGE_LIBRARY"]
    if sys.platform == "win32":
        return "capbridge.dll"
    return ctypes.util.find_library("capbridge") or "libcapbridge.so"


def _c_runtime_free():
    # The library allocates with the C runtime it links: msvcrt.dll on
    # Windows, libc elsewhere.
    runtime = ctypes.CDLL("msvcrt" if sys.platform == "win32" else None)
    free = runtime.free
    free.argtypes, free.restype = [ctypes.c_void_p], None
    return free


def _declare(dll):
    entry = ctypes.POINTER(_InterfaceEntry)
    bytes_in = ctypes.c_char_p
    i32 = ctypes.c_int32
    signatures = {
        "InitializePCAPAccess": ([], None),
        "DestroyPCAPAccess": ([], None),
        "GetListOfQAVRNDISDevices": ([ctypes.POINTER(i32)], entry),
        "GetListOfLumenvaleInterfaces": ([ctypes.POINTER(i32)], entry),
        "IsInterfaceOpen": ([entry], i32),
        "OpenInterfaceToPCAP": ([entry], i32),
        "CloseInterfaceToPCAP": ([entry], i32),
        "CloseInterfaceStartedWithCapturingBlocking": ([entry], i32),
        "StartPacketCapturingBlocking": ([entry], None),
        "AttachToInterface": ([entry, _FrameConsumer], None),
        "SendPacketsToPCAP": ([entry, bytes_in, i32, i32], i32),
        "SendPacketsToPCAPNoCRCCalcualtion": ([entry, bytes_in, i32, i32], i32),
        "SendPacketsToPCAPDirectly": ([entry, bytes_in, i32], i32),
        "DisableAllServicesOnInterface": ([entry], i32),
        "DisableAllServicesOnInterfaceExceptIPV6": ([entry], i32),
        "RestoreAllServicesOnInterface": ([entry], i32),
        "GetTypeOfInterface": ([entry], i32),
        "CreatePCAPCapture": ([ctypes.c_char_p], ctypes.c_void_p),
        "AddPacketToPCAP802_15_4Capture": ([ctypes.c_void_p, bytes_in, i32, ctypes.c_int64,
                                            ctypes.c_uint32], i32),
        "DestroyPCAPCapture": ([ctypes.c_void_p], None),
    }
    for name, (argtypes, restype) in signatures.items():
        function = getattr(dll, name)
        function.argtypes, function.restype = argtypes, restype
    return dll


class _Native:
    """The loaded library, its declarations and the C runtime's free; one per process."""
    _instance = None
    _guard = threading.Lock()

    @classmethod
    def get(cls, path=None):
        with cls._guard:
            if cls._instance is None:
                cls._instance = cls(path or _library_path())
            return cls._instance

    def __init__(self, path):
        self.dll = _declare(ctypes.CDLL(path))
        self.free = _c_runtime_free()


def _checked(export, result):
    if result != 1:
        raise CapbridgeError(export)


def _length(data, export):
    if len(data) > 0x7FFFFFFF:
        raise CapbridgeError(export, "more bytes than a 32-bit length holds")
    return len(data)


class Library:
    """InitializePCAPAccess on entry, DestroyPCAPAccess on exit; discovery."""

    def __init__(self, path=None):
        self._native = _Native.get(path)
        self._c = self._native.dll
        self._seen_ids = set()     # names of devices listed before are the library's own
        self._consumers = []       # every consumer handed over, alive until DestroyPCAPAccess
        self._open = {}            # id -> Interface, closed on exit
        self._captures = {}        # id -> Capture, stopped on exit

    def __enter__(self):
        self._c.InitializePCAPAccess()
        return self

    def __exit__(self, *exc):
        for capture in list(self._captures.values()):
            capture.stop()
        for interface in list(self._open.values()):
            interface.close()
        self._c.DestroyPCAPAccess()
        self._seen_ids.clear()
        self._consumers.clear()
        return False

    def boards(self):
        """The boards' RNDIS interfaces."""
        return self._list("GetListOfQAVRNDISDevices")

    def tap_adapters(self):
        """The TAP adapters frames can be forwarded to."""
        return self._list("GetListOfLumenvaleInterfaces")

    def _list(self, export):
        count = ctypes.c_int32(0)
        array = getattr(self._c, export)(ctypes.byref(count))
        if not array:
            return []
        try:
            found = []
            for i in range(count.value):
                entry = array[i]
                name = ctypes.string_at(entry.name)
                if entry.id not in self._seen_ids:
                    self._native.free(entry.name)  # a new registration's copy is ours
                    self._seen_ids.add(entry.id)
                found.append(Interface(self, name, entry.id))
            return found
        finally:
            self._native.free(ctypes.cast(array, ctypes.c_void_p))

    def _keep_consumer(self, consumer):
        self._consumers.append(consumer)


class Interface:
    """One interface. The library finds it by its id; the binding calls also
    read its name, so the entry points at a copy of the module's own."""

    def __init__(self, library, name, interface_id):
        self._library = library
        self._c = library._c
        raw = name if isinstance(name, bytes) else name.encode()
        self.name = raw.decode("utf-8", "replace")
        self.id = interface_id
        self._name_bytes = ctypes.create_string_buffer(raw)
        self._entry = _InterfaceEntry(ctypes.cast(self._name_bytes, ctypes.c_void_p), interface_id)

    def __repr__(self):
        return f"Interface(name={self.name!r}, id={self.id})"

    @property
    def _ref(self):
        return ctypes.byref(self._entry)

    @property
    def is_open(self):
        return self._c.IsInterfaceOpen(self._ref) == 1

    def open(self):
        _checked("OpenInterfaceToPCAP", self._c.OpenInterfaceToPCAP(self._ref))
        self._library._open[self.id] = self
        return self

    def close(self):
        """Closes an interface on which no capture runs."""
        self._library._open.pop(self.id, None)
        _checked("CloseInterfaceToPCAP", self._c.CloseInterfaceToPCAP(self._ref))

    def capture(self):
        """A capture of the open interface; use it as a context manager."""
        return Capture(self)

    def send(self, packet, packet_type=PACKET_802_15_4):
        """Sends the packet framed, with a fresh FCS (802.15.4) or ICMPv6 checksum (IPv6)."""
        _checked("SendPacketsToPCAP", self._c.SendPacketsToPCAP(
            self._ref, bytes(packet), _length(packet, "SendPacketsToPCAP"), packet_type))

    def send_unchecked(self, packet, packet_type=PACKET_802_15_4):
        """Sends the packet framed as it is: it carries its own FCS or checksum."""
        export = "SendPacketsToPCAPNoCRCCalcualtion"
        _checked(export, self._c.SendPacketsToPCAPNoCRCCalcualtion(
            self._ref, bytes(packet), _length(packet, export), packet_type))

    def send_frame(self, frame):
        """Sends a whole Ethernet frame unchanged."""
        _checked("SendPacketsToPCAPDirectly", self._c.SendPacketsToPCAPDirectly(
            self._ref, bytes(frame), _length(frame, "SendPacketsToPCAPDirectly")))


class Capture:
    """StartPacketCapturingBlocking on a thread of its own; frames as bytes.

    Iterating yields each frame as it arrives; stop() (from any thread) closes
    the interface, which ends the loop and the iteration. Leaving the with
    block stops it too.
    """
    _END = object()

    def __init__(self, interface):
        self.interface = interface
        self._frames = queue.Queue()
        self._thread = None
        self._stopped = threading.Event()
        free = interface._library._native.free

        def consume(_reserved, frame, length):
            # Runs on the capturing thread with the library's lock held: copy, free, go.
            try:
                self._frames.put(ctypes.string_at(frame, length))
            finally:
                free(frame)

        self._consumer = _FrameConsumer(consume)
        interface._library._keep_consumer(self._consumer)

    def __enter__(self):
        c, ref = self.interface._c, self.interface._ref
        c.AttachToInterface(ref, self._consumer)
        if not self.interface.is_open:
            raise CapbridgeError("StartPacketCapturingBlocking", "the interface is not open")
        self.interface._library._captures[self.interface.id] = self
        self._thread = threading.Thread(target=self._run, name=f"capture {self.interface.name}",
                                        daemon=True)
        self._thread.start()
        return self

    def _run(self):
        self.interface._c.StartPacketCapturingBlocking(self.interface._ref)
        self._frames.put(Capture._END)

    def __exit__(self, *exc):
        self.stop()
        return False

    def stop(self):
        """Ends the loop and closes the interface; returns once the loop has ended."""
        if self._stopped.is_set():
            return
        self._stopped.set()
        self.interface._library._captures.pop(self.interface.id, None)
        self.interface._library._open.pop(self.interface.id, None)
        result = self.interface._c.CloseInterfaceStartedWithCapturingBlocking(self.interface._ref)
        if self._thread and self._thread is not threading.current_thread():
            self._thread.join()
        _checked("CloseInterfaceStartedWithCapturingBlocking", result)

    def next(self, timeout=None):
        """The next frame, or None once the capture has ended or the timeout passed."""
        try:
            frame = self._frames.get(timeout=timeout)
        except queue.Empty:
            return None
        if frame is Capture._END:
            self._frames.put(Capture._END)  # every later call sees the end too
            return None
        return frame

    def __iter__(self):
        while True:
            frame = self.next()
            if frame is None:
                return
            yield frame


class CaptureFile:
    """An 802.15.4 capture file (link type 195); a context manager."""

    def __init__(self, path, library_path=None):
        self._native = _Native.get(library_path)
        self._c = self._native.dll
        self._file = self._c.CreatePCAPCapture(os.fsencode(path))
        if not self._file:
            raise CapbridgeError("CreatePCAPCapture", os.fspath(path))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def add(self, frame, seconds, microseconds=0):
        """Writes one 802.15.4 frame, FCS included, with its time of arrival."""
        export = "AddPacketToPCAP802_15_4Capture"
        if self._file is None:
            raise CapbridgeError(export, "the file is closed")
        # Its result is always 0: a write the disk refuses is not seen.
        self._c.AddPacketToPCAP802_15_4Capture(self._file, bytes(frame), _length(frame, export),
                                               int(seconds), int(microseconds))

    def close(self):
        if self._file is not None:
            self._c.DestroyPCAPCapture(self._file)
            self._file = None
