"""Scripts' view of the datapath: the record classes, and every function and
constant of the binding module, so that one import is enough.

    import libdpcli
    info = libdpcli.VSInfo()
"""
import _libdpcli
from _libdpcli import *  # noqa: F401,F403  functions and constants

from ._base import Record  # noqa: F401
from ._records import *  # noqa: F401,F403

cvar = _libdpcli.cvar
