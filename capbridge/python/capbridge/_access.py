# SPDX-License-Identifier: BSD-3-Clause
"""The library's one initialisation in this process, which every Library shares.

The library keeps one registry per process: InitializePCAPAccess makes it,
DestroyPCAPAccess tears it down, and neither may overlap another call. So
the first Library to open initialises, and the registry is torn down only
once the last one has closed and no call runs any more (a capture loop is a
call): by whichever of them ends last. Every call of an interface's export
passes through here, counted, after its owner has said it is still valid.

Discovery runs one call at a time, so that this process can tell which call
registered a device first: that call alone hands out a copy of the name,
which is the host's to free; later listings hand out the library's own
string, which nobody frees.
"""

import atexit
import ctypes
import threading

from . import _fork
from ._errors import CapbridgeError


class Access:
    def __init__(self):
        self._state = threading.Lock()  # guards everything below
        self._native = None
        self._users = 0             # Library objects open
        self._calls = 0             # calls under way
        self._initialised = False
        self._registered = set()    # ids registered since the initialisation
        self._captures = {}         # interface id -> the Capture whose loop runs there
        self._consumers = []        # every consumer handed over, alive until the teardown
        self._discovery = threading.Lock()
        _fork.guard(self, "_discovery")  # taken before _state, as discover() does
        _fork.guard(self, "_state")
        _fork.inherit(self)

    def _forget_the_parent(self):
        """In a forked child: nothing is initialised here, no call nor loop runs."""
        self._users = self._calls = 0
        self._initialised = False
        self._registered.clear()
        self._captures.clear()
        self._consumers.clear()

    def open(self, native):
        with self._state:
            self._native = native
            self._users += 1
            if not self._initialised:
                native.dll.InitializePCAPAccess()
                self._initialised = True

    def close(self):
        with self._state:
            self._users -= 1
            self._tear_down_if_unused()

    def _tear_down_if_unused(self):
        if self._initialised and self._users == 0 and self._calls == 0:
            self._native.dll.DestroyPCAPAccess()
            self._initialised = False
            self._registered.clear()
            self._consumers.clear()

    def begin(self, owner, export):
        """The library, for one call of the export; owner.refusal() tells why it may not."""
        with self._state:
            refusal = owner.refusal()
            if refusal:
                raise CapbridgeError(export, refusal)
            self._calls += 1
        return self._native.dll

    def end(self):
        with self._state:
            self._calls -= 1
            self._tear_down_if_unused()

    def call(self, owner, export, *arguments):
        dll = self.begin(owner, export)
        try:
            return getattr(dll, export)(*arguments)
        finally:
            self.end()

    def discover(self, owner, export):
        """[(name, id)] of the devices one discovery call lists."""
        with self._discovery:
            dll = self.begin(owner, export)
            try:
                free = self._native.free
                count = ctypes.c_int32(0)
                array = getattr(dll, export)(ctypes.byref(count))
                if not array:
                    return []
                try:
                    found = []
                    for entry in array[:count.value]:
                        found.append((ctypes.string_at(entry.name), entry.id))
                        if entry.id not in self._registered:
                            self._registered.add(entry.id)
                            free(entry.name)  # this call registered it: the copy is ours
                    return found
                finally:
                    free(ctypes.cast(array, ctypes.c_void_p))
            finally:
                self.end()

    def start_capture(self, interface, capture):
        """Claims the interface for the capture; one capture a device."""
        with self._state:
            running = self._captures.get(interface.id)
            if running is not None:
                raise CapbridgeError("StartPacketCapturingBlocking",
                                     f"a capture already runs on {interface.name}; stop it first")
            self._captures[interface.id] = capture
            self._consumers.append(capture.consumer)

    def capture_ended(self, interface, capture):
        with self._state:
            if self._captures.get(interface.id) is capture:
                del self._captures[interface.id]

    def stop_captures(self):
        """At interpreter exit: a capturing thread left running would be ended
        by Python inside the library."""
        with self._state:
            running = list(self._captures.values())
        for capture in running:
            try:
                capture.stop()
            except CapbridgeError:
                pass


ACCESS = Access()
atexit.register(ACCESS.stop_captures)
