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

The library is loaded by its soname (libcapbridge.so.0; capbridge.dll on
Windows), or from the file CAPBRIDGE_LIBRARY names. A failed call raises
CapbridgeError naming the export. A frame is any bytes-like object (bytes,
bytearray, memoryview, array.array...), a number any integral one (what
operator.index takes; for a time, not a bool): anything else raises
TypeError, a value the C types cannot hold ValueError, both before anything
is sent or written.

A forked child (os.fork; multiprocessing's fork) starts with none of its
parent's: there the parent's Libraries are closed and their interfaces
refused, its captures have ended (stop() returns at once, next() gives None)
and its capture files are refused; in the parent all of them run on
untouched. The child may start afresh: a Library of its own lists, opens and
captures the interfaces (also those the parent captures), a CaptureFile of
its own writes.
"""

try:
    from ._version import __version__
except ImportError:
    raise ImportError("capbridge: this is the package's source folder, which has no _version.py: "
                      "import the copy a build stages (<build>/capbridge/python), or install it "
                      "(apt install python3-capbridge, or pip install capbridge/python)") from None

from ._capture import Capture
from ._capture_file import CaptureFile
from ._errors import CapbridgeError, LibraryNotFoundError
from ._library import PACKET_802_15_4, PACKET_IPV6, Interface, Library

__all__ = ["Library", "Interface", "Capture", "CaptureFile", "CapbridgeError", "LibraryNotFoundError",
           "PACKET_802_15_4", "PACKET_IPV6", "__version__"]
