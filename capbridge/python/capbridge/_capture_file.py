# SPDX-License-Identifier: BSD-3-Clause
"""802.15.4 capture files; they need no Library."""

import ctypes
import os
import threading
import weakref

from . import _arguments, _fork, _native
from ._errors import CapbridgeError

_ADD = "AddPacketToPCAP802_15_4Capture"


class CaptureFile:
    """An 802.15.4 capture file (link type 195); a context manager."""
    _writing = threading.Lock()  # no fork cuts a write in two
    _open = weakref.WeakSet()

    def __init__(self, path, library_path=None):
        encoded = _arguments.path(path)
        self._c = _native.load(library_path).dll
        self._file = self._c.CreatePCAPCapture(encoded)
        if not self._file:
            raise CapbridgeError("CreatePCAPCapture", os.fsdecode(encoded))
        self._closed = "the file is closed"
        CaptureFile._open.add(self)
        _fork.inherit(self)

    def _forget_the_parent(self):
        """In a forked child: the file stays the parent's, neither written nor closed here."""
        if self._file is not None:
            CaptureFile._open.discard(self)
            self._file, self._closed = None, "the file was opened in the parent process"

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def add(self, frame, seconds, microseconds=0):
        """Writes one 802.15.4 frame, FCS included, with its time of arrival.
        The microseconds are written as given, also from 1,000,000 on."""
        seconds = _arguments.time_part("seconds", seconds, _arguments.INT64)
        microseconds = _arguments.time_part("microseconds", microseconds, _arguments.UINT32)
        data, length = _arguments.data_and_length(frame)
        if self._file is None:
            raise CapbridgeError(_ADD, self._closed)
        # Its result is always 0: a write the disk refuses is not seen.
        with CaptureFile._writing:
            self._c.AddPacketToPCAP802_15_4Capture(self._file, data, length, seconds, microseconds)

    def close(self):
        if self._file is not None:
            CaptureFile._open.discard(self)
            self._c.DestroyPCAPCapture(self._file)
            self._file = None


def _write_out_before_fork():
    # What the C runtime holds unwritten would be copied into the child,
    # which writes it a second time when it exits normally (exit flushes
    # every file). The library has no flush of its own: all of them.
    if CaptureFile._open:
        ctypes.CDLL(None).fflush(None)


_fork.guard(CaptureFile, "_writing")
_fork.prepare(_write_out_before_fork)
