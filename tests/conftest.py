import ctypes
import os
import sys

import pytest

import _libdpcli
import dpsim

# The test-only second module is built beside the sources, not installed.
_TESTMOD = os.environ.get('DPCLI_TESTMOD') or os.path.join(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'build', 'testmod')
sys.path.insert(0, os.path.abspath(_TESTMOD))


@pytest.fixture(autouse=True)
def _empty_host():
    dpsim.reset()


@pytest.fixture
def new():
    """Makes records that are released when the test ends."""
    made = []

    def make(cls):
        obj = getattr(_libdpcli, "new_" + cls)()
        made.append((cls, obj))
        return obj

    yield make
    for cls, obj in made:
        getattr(_libdpcli, "delete_" + cls)(obj)


@pytest.fixture
def foreign():
    """Makes a wrapped `<cls> *` to a copy of `data` in memory that is no
    block of the module's, as a table that a library hands out: no bound is
    known for it. The memory lives until the test ends."""
    kept = []

    def make(cls, data):
        buf = ctypes.create_string_buffer(bytes(data), max(len(data), 1))
        new, delete = getattr(_libdpcli, "new_" + cls), getattr(_libdpcli, "delete_" + cls)
        try:
            handle = new()
        except TypeError:  # a sized record
            handle = new(64)
        delete(handle)  # a handle of the type that holds null and no block
        ctypes.c_void_p.from_address(id(handle) + object.__basicsize__).value = \
            ctypes.addressof(buf)
        kept.append(buf)
        return handle

    yield make
