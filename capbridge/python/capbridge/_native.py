# SPDX-License-Identifier: BSD-3-Clause
"""The library's C exports, declared once, and the C runtime's free; the
library is loaded once per process, on first use."""

import ctypes
import os
import sys
import threading

from . import _fork, _version
from ._errors import LibraryNotFoundError


class InterfaceEntry(ctypes.Structure):
    # name as a plain pointer, so that the host can free the copies it owns
    _fields_ = [("name", ctypes.c_void_p), ("id", ctypes.c_int32)]


FrameConsumer = ctypes.CFUNCTYPE(None, ctypes.c_int32, ctypes.c_void_p, ctypes.c_uint16)

_ENTRY = ctypes.POINTER(InterfaceEntry)
_BYTES = ctypes.c_char_p
_I32 = ctypes.c_int32
_SIGNATURES = {
    "InitializePCAPAccess": ([], None),
    "DestroyPCAPAccess": ([], None),
    "GetListOfQAVRNDISDevices": ([ctypes.POINTER(_I32)], _ENTRY),
    "GetListOfLumenvaleInterfaces": ([ctypes.POINTER(_I32)], _ENTRY),
    "IsInterfaceOpen": ([_ENTRY], _I32),
    "OpenInterfaceToPCAP": ([_ENTRY], _I32),
    "CloseInterfaceToPCAP": ([_ENTRY], _I32),
    "CloseInterfaceStartedWithCapturingBlocking": ([_ENTRY], _I32),
    "StartPacketCapturingBlocking": ([_ENTRY], None),
    "AttachToInterface": ([_ENTRY, FrameConsumer], None),
    "SendPacketsToPCAP": ([_ENTRY, _BYTES, _I32, _I32], _I32),
    "SendPacketsToPCAPNoCRCCalcualtion": ([_ENTRY, _BYTES, _I32, _I32], _I32),
    "SendPacketsToPCAPDirectly": ([_ENTRY, _BYTES, _I32], _I32),
    "DisableAllServicesOnInterface": ([_ENTRY], _I32),
    "DisableAllServicesOnInterfaceExceptIPV6": ([_ENTRY], _I32),
    "RestoreAllServicesOnInterface": ([_ENTRY], _I32),
    "GetTypeOfInterface": ([_ENTRY], _I32),
    "CreatePCAPCapture": ([ctypes.c_char_p], ctypes.c_void_p),
    "AddPacketToPCAP802_15_4Capture": ([ctypes.c_void_p, _BYTES, _I32, ctypes.c_int64, ctypes.c_uint32],
                                       _I32),
    "DestroyPCAPCapture": ([ctypes.c_void_p], None),
}

_VARIABLE = "CAPBRIDGE_LIBRARY"


def _default_library():
    return "capbridge.dll" if sys.platform == "win32" else _version.SONAME


def _advice(origin):
    if origin == "argument":
        return "Pass the path of the library file."
    if origin == "variable":
        return (f"{_VARIABLE} names it: set it to the path of the library file, or unset it to load "
                "the installed library.")
    if sys.platform == "win32":
        return f"Put capbridge.dll beside the program or in a folder on PATH, or set {_VARIABLE} to its path."
    return (f"Install the library (Debian: apt install libcapbridge0), or set {_VARIABLE} to the library "
            f"file's path (a build has it in <build>/capbridge/{_version.SONAME}).")


class Native:
    """The loaded library with its exports declared, and the C runtime's free."""

    def __init__(self, path, origin):
        try:
            dll = ctypes.CDLL(path)
            for name, (argtypes, restype) in _SIGNATURES.items():
                function = getattr(dll, name)
                function.argtypes, function.restype = argtypes, restype
        except OSError as error:
            raise LibraryNotFoundError(f"capbridge: cannot load {path} ({error}). {_advice(origin)}") from None
        except AttributeError as error:
            raise LibraryNotFoundError(f"capbridge: {path} is not the capbridge library ({error}). "
                                       f"{_advice(origin)}") from None
        self.dll = dll
        self.path = path
        # The library allocates with the C runtime it links: msvcrt.dll on
        # Windows, libc elsewhere.
        self.free = ctypes.CDLL("msvcrt" if sys.platform == "win32" else None).free
        self.free.argtypes, self.free.restype = [ctypes.c_void_p], None


_loaded = None
_guard = threading.Lock()
_fork.guard(sys.modules[__name__], "_guard")


def load(path=None):
    """The process's one Native; the first call's path decides which library it is."""
    global _loaded
    with _guard:
        if _loaded is None:
            if path:
                _loaded = Native(path, "argument")
            elif os.environ.get(_VARIABLE):
                _loaded = Native(os.environ[_VARIABLE], "variable")
            else:
                _loaded = Native(_default_library(), "default")
        return _loaded
