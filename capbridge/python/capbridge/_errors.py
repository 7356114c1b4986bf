# SPDX-License-Identifier: BSD-3-Clause
"""What the module raises."""


class CapbridgeError(Exception):
    """A call of the library failed or was refused; .export names the export."""

    def __init__(self, export, detail=""):
        super().__init__(f"{export} failed" + (f": {detail}" if detail else ""))
        self.export = export


class LibraryNotFoundError(CapbridgeError, OSError):
    """The library cannot be loaded; the message says how to provide it."""

    def __init__(self, message):
        super(CapbridgeError, self).__init__(message)
        self.export = None


def checked(export, result):
    """Raises unless the export's result says success (1)."""
    if result != 1:
        raise CapbridgeError(export)
