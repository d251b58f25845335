"""Scripts' view of the datapath: the record classes, and every function and
constant of the binding module, so that one import is enough.

    import libdpcli
    info = libdpcli.VSInfo()

`cvar` here is a view of the module's global variables that introspection
(help(), dir()) can read; `_libdpcli.cvar` is the module's own object.
"""
import _libdpcli
from _libdpcli import *  # noqa: F401,F403  functions and constants

from . import _records
from ._base import Record  # noqa: F401
from ._records import *  # noqa: F401,F403
from ._variables import cvar  # noqa: F401

# What `from libdpcli import *` gives, and what help() lists: the module's
# names, the record classes and their base.
__all__ = ["Record"] + _records.__all__ + [
    name for name in vars(_libdpcli) if not name.startswith("_")]
