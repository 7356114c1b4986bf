# SPDX-License-Identifier: BSD-3-Clause
"""Arguments checked against the C types they become, before anything is
made or sent: ctypes would wrap an integer that does not fit, cut a path at
its first NUL byte, and bytes() would take an int as a count of zero bytes."""

import operator
import os

INT32 = (-(1 << 31), (1 << 31) - 1)
INT64 = (-(1 << 63), (1 << 63) - 1)
UINT32 = (0, (1 << 32) - 1)


def in_range(name, value, limits):
    """An integral value (operator.index: int, IntEnum, numpy's integers), TypeError
    for any other (a float, a str), ValueError when it does not fit."""
    number = operator.index(value)
    low, high = limits
    if not low <= number <= high:
        raise ValueError(f"{name} {number} is out of range: {low} to {high}")
    return number


def time_part(name, value, limits):
    """As in_range, but a bool is refused: a flag passed for a time is a slip."""
    if isinstance(value, bool):
        raise TypeError(f"{name} must be an integer, not bool")
    return in_range(name, value, limits)


def data_and_length(data):
    """The bytes of a bytes-like object (bytes, bytearray, memoryview, array,
    ctypes arrays: what the buffer protocol serves) and their length as a
    32-bit count; TypeError for anything else."""
    try:
        view = memoryview(data)
    except TypeError:
        raise TypeError(f"a frame is a bytes-like object, not {type(data).__name__}") from None
    with view:
        if view.nbytes > INT32[1]:
            raise ValueError(f"{view.nbytes} bytes are more than a 32-bit length holds")
        return (data if type(data) is bytes else view.tobytes()), view.nbytes


def path(value):
    encoded = os.fsencode(value)
    if b"\0" in encoded:
        raise ValueError(f"the path {value!r} holds a NUL byte")
    return encoded
