# SPDX-License-Identifier: BSD-3-Clause
"""802.15.4 capture files; they need no Library."""

import os

from . import _arguments, _native
from ._errors import CapbridgeError

_ADD = "AddPacketToPCAP802_15_4Capture"


class CaptureFile:
    """An 802.15.4 capture file (link type 195); a context manager."""

    def __init__(self, path, library_path=None):
        encoded = _arguments.path(path)
        self._c = _native.load(library_path).dll
        self._file = self._c.CreatePCAPCapture(encoded)
        if not self._file:
            raise CapbridgeError("CreatePCAPCapture", os.fsdecode(encoded))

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
            raise CapbridgeError(_ADD, "the file is closed")
        # Its result is always 0: a write the disk refuses is not seen.
        self._c.AddPacketToPCAP802_15_4Capture(self._file, data, length, seconds, microseconds)

    def close(self):
        if self._file is not None:
            self._c.DestroyPCAPCapture(self._file)
            self._file = None
