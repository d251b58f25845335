"""Reading and writing a record's raw bytes, and what the module printed with
C stdio, for the tests that look below the accessors."""

import ctypes

LIBC = ctypes.CDLL(None)
LIBC.free.argtypes = [ctypes.c_void_p]
LIBC.fflush.argtypes = [ctypes.c_void_p]


def printed(capfd):
    LIBC.fflush(None)  # the module prints with C stdio
    return capfd.readouterr().out


def bare(obj):
    """The wrapped pointer of a result: bare, or held by a shadow instance."""
    return getattr(obj, "this", obj)


def addr(obj):
    return int(bare(obj))


def raw(obj, n, offset=0):
    return ctypes.string_at(addr(obj) + offset, n)


def plant(obj, data, offset=0):
    ctypes.memmove(addr(obj) + offset, data, len(data))


def filler(size):
    """Non-zero bytes to tell an untouched record from a written one."""
    return bytes(i % 251 + 1 for i in range(size))
