import pytest

import dpsim


@pytest.fixture(autouse=True)
def _empty_host():
    dpsim.reset()
