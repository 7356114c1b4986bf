# SPDX-License-Identifier: BSD-3-Clause
"""A live capture: StartPacketCapturingBlocking on a thread of its own."""

import ctypes
import queue
import threading

from . import _fork, _native
from ._access import ACCESS
from ._errors import CapbridgeError, checked

_START = "StartPacketCapturingBlocking"
_STOP = "CloseInterfaceStartedWithCapturingBlocking"


class Capture:
    """The frames of an open interface, as bytes, on a thread of its own.

    Iterating yields each frame as it arrives, also those that arrived before
    a stop; stop() (from any thread) closes the interface, which ends the loop
    and then the iteration. Leaving the with block stops it too. One capture
    runs on a device at a time; a capture runs once.
    """
    _END = object()

    def __init__(self, interface):
        self.interface = interface
        self._frames = queue.Queue()
        self._thread = None
        self._stopping = threading.Lock()  # stop() callers take turns; each returns after the loop
        self._stopped = False
        free = interface._library._native.free
        frames = self._frames

        def consume(_reserved, frame, length):
            # Runs on the capturing thread with the library's lock held: copy, free, go.
            try:
                frames.put(ctypes.string_at(frame, length))
            finally:
                free(frame)

        self.consumer = _native.FrameConsumer(consume)
        _fork.inherit(self)

    def _forget_the_parent(self):
        """In a forked child: the parent's loop runs on there; here it has ended."""
        self._stopping = threading.Lock()
        self._stopped, self._thread = True, None
        self._frames = queue.Queue()
        self._frames.put(Capture._END)

    def __enter__(self):
        interface = self.interface
        with self._stopping:
            refusal = interface.refusal()
            if refusal:
                raise CapbridgeError(_START, refusal)
            if self._stopped:
                raise CapbridgeError(_START, "the capture was stopped before it started")
            if self._thread is not None:
                raise CapbridgeError(_START, "the capture runs already")
            if not interface.is_open:
                raise CapbridgeError(_START, "the interface is not open")
            ACCESS.start_capture(interface, self)
            try:
                ACCESS.call(interface, "AttachToInterface", interface._ref, self.consumer)
            except BaseException:
                ACCESS.capture_ended(interface, self)
                raise
            interface._library._captures[interface.id] = self
            self._thread = threading.Thread(target=self._run, name=f"capture {interface.name}", daemon=True)
            self._thread.start()
        return self

    def _run(self):
        try:
            ACCESS.call(self.interface, _START, self.interface._ref)
        except CapbridgeError:
            pass  # its Library closed before the loop started: nothing to capture
        finally:
            ACCESS.capture_ended(self.interface, self)
            self._frames.put(Capture._END)

    def __exit__(self, *exc):
        self.stop()
        return False

    def stop(self):
        """Ends the loop and closes the interface; returns, to every caller,
        once the loop has ended. Before the with block it only calls the
        capture off: the interface stays as it is."""
        with self._stopping:
            first, self._stopped = not self._stopped, True
            thread = self._thread
            if thread is None:
                return
            if first:
                library = self.interface._library
                library._captures.pop(self.interface.id, None)
                library._open.pop(self.interface.id, None)
                result = ACCESS.call(self.interface, _STOP, self.interface._ref)
        if thread is not threading.current_thread():
            thread.join()
        if first:
            checked(_STOP, result)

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
