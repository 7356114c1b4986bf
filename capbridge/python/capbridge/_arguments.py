# SPDX-License-Identifier: BSD-3-Clause
"""Arguments checked against the C types they become: ctypes would wrap an
integer that does not fit, and cut a path at its first NUL byte."""

import operator
import os

INT32 = (-(1 << 31), (1 << 31) - 1)
INT64 = (-(1 << 63), (1 << 63) - 1)
UINT32 = (0, (1 << 32) - 1)


def in_range(name, value, limits, convert=operator.index):
    number = convert(value)
    low, high = limits
    if not low <= number <= high:
        raise ValueError(f"{name} {number} is out of range: {low} to {high}")
    return number


def data_and_length(data):
    """The bytes and their length as a 32-bit count."""
    data = bytes(data)
    if len(data) > INT32[1]:
        raise ValueError(f"{len(data)} bytes are more than a 32-bit length holds")
    return data, len(data)


def path(value):
    encoded = os.fsencode(value)
    if b"\0" in encoded:
        raise ValueError(f"the path {value!r} holds a NUL byte")
    return encoded
