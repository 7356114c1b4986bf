# SPDX-License-Identifier: BSD-3-Clause
"""Library and Interface: discovery, opening and sending."""

import ctypes

from . import _arguments, _fork, _native
from ._access import ACCESS
from ._capture import Capture
from ._errors import CapbridgeError, checked

PACKET_802_15_4 = 0  # EtherType 0x809A; the library appends the FCS
PACKET_IPV6 = 1      # EtherType 0x86DD; the library fills in the ICMPv6 checksum

_NOT_OPEN = "the Library is not open: use it in a with block (with capbridge.Library() as library: ...)"
_PARENTS = ("this Library was opened in the parent process: a forked child opens a Library of its own "
            "and lists the interfaces there")


class _Session:
    """One opening of a Library; its interfaces hold it."""
    in_parent = False  # set in a forked child: it was the parent's


class Library:
    """The library, initialised while the with block runs; discovery.

    Several Library objects share the one process-wide library: it is
    initialised when the first opens and torn down after the last has closed.
    Leaving the block stops this Library's captures and closes the interfaces
    it opened; its Interface objects are refused from then on.
    """

    def __init__(self, path=None):
        self._native = _native.load(path)
        self._session = None   # a new object each time the Library opens
        self._open = {}        # id -> Interface, closed on exit
        self._captures = {}    # id -> Capture, stopped on exit
        self._parents = False  # closed in a forked child, open in its parent
        _fork.inherit(self)

    def _forget_the_parent(self):
        if self._session is not None:
            self._session.in_parent = True
            self._session, self._parents = None, True
        self._open.clear()
        self._captures.clear()

    def __enter__(self):
        if self._session is not None:
            raise CapbridgeError("InitializePCAPAccess", "this Library is open already")
        ACCESS.open(self._native)
        self._session, self._parents = _Session(), False
        return self

    def __exit__(self, *exc):
        if self._session is None:
            return False
        for capture in list(self._captures.values()):
            try:
                capture.stop()
            except CapbridgeError:
                pass  # its loop has ended all the same
        for interface in list(self._open.values()):
            ACCESS.call(interface, "CloseInterfaceToPCAP", interface._ref)
        self._open.clear()
        self._captures.clear()
        self._session = None
        ACCESS.close()
        return False

    def refusal(self):
        if self._session is not None:
            return None
        return _PARENTS if self._parents else _NOT_OPEN

    def boards(self):
        """The boards' RNDIS interfaces."""
        return self._list("GetListOfQAVRNDISDevices")

    def tap_adapters(self):
        """The TAP adapters frames can be forwarded to."""
        return self._list("GetListOfLumenvaleInterfaces")

    def _list(self, export):
        return [Interface(self, name, interface_id) for name, interface_id in ACCESS.discover(self, export)]


class Interface:
    """One interface of an open Library. The library finds it by its id; the
    binding calls also read its name, so the entry points at a copy of the
    module's own."""

    def __init__(self, library, name, interface_id):
        self._library = library
        self._session = library._session
        raw = name if isinstance(name, bytes) else name.encode()
        self.name = raw.decode("utf-8", "replace")
        self.id = _arguments.in_range("interface id", interface_id, _arguments.INT32)
        self._name_bytes = ctypes.create_string_buffer(raw)
        self._entry = _native.InterfaceEntry(ctypes.cast(self._name_bytes, ctypes.c_void_p), self.id)
        self._ref = ctypes.byref(self._entry)

    def __repr__(self):
        return f"Interface(name={self.name!r}, id={self.id})"

    def refusal(self):
        session = self._library._session
        if session is self._session:
            return None if session is not None else _NOT_OPEN
        if self._session is None:
            return f"{self.name} (id {self.id}) was made before its Library opened: list the interfaces"
        if self._session.in_parent:
            return (f"{self.name} (id {self.id}) was listed in the parent process: a forked child lists "
                    "the interfaces again in a Library of its own")
        return (f"{self.name} (id {self.id}) was listed by a Library that has been closed since: "
                "list the interfaces again in an open Library")

    def _call(self, export, *arguments):
        return ACCESS.call(self, export, self._ref, *arguments)

    @property
    def is_open(self):
        return self._call("IsInterfaceOpen") == 1

    def open(self):
        checked("OpenInterfaceToPCAP", self._call("OpenInterfaceToPCAP"))
        self._library._open[self.id] = self
        return self

    def close(self):
        """Closes an interface on which no capture runs."""
        self._library._open.pop(self.id, None)
        checked("CloseInterfaceToPCAP", self._call("CloseInterfaceToPCAP"))

    def capture(self):
        """A capture of the open interface; use it as a context manager."""
        return Capture(self)

    def send(self, packet, packet_type=PACKET_802_15_4):
        """Sends the packet framed, with a fresh FCS (802.15.4) or ICMPv6
        checksum (IPv6). The library sends nothing for another type, and
        succeeds."""
        self._send("SendPacketsToPCAP", packet, packet_type)

    def send_unchecked(self, packet, packet_type=PACKET_802_15_4):
        """Sends the packet framed as it is: it carries its own FCS or checksum."""
        self._send("SendPacketsToPCAPNoCRCCalcualtion", packet, packet_type)

    def _send(self, export, packet, packet_type):
        packet_type = _arguments.in_range("packet type", packet_type, _arguments.INT32)
        data, length = _arguments.data_and_length(packet)
        checked(export, self._call(export, data, length, packet_type))

    def send_frame(self, frame):
        """Sends a whole Ethernet frame unchanged."""
        data, length = _arguments.data_and_length(frame)
        checked("SendPacketsToPCAPDirectly", self._call("SendPacketsToPCAPDirectly", data, length))
