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
