"""Scripts' view of the datapath: the record classes, and every function and
constant of the binding module, so that one import is enough.

    import libdpcli
    info = libdpcli.VSInfo()

`cvar` here is a view of the module's global variables that introspection
(help(), dir()) can read; `_libdpcli.cvar` is the module's own object.
"""
import gc as _gc

# Importing makes several thousand objects, none of them garbage: the
# collector, which would walk them again and again meanwhile, waits.
_collecting = _gc.isenabled()
_gc.disable()
try:
    import _libdpcli

    # The module's functions and constants, as `from _libdpcli import *`
    # would bind them, in one dictionary merge instead of a few thousand
    # bindings; this package's own names stay its own.
    _own = dict(globals())
    globals().update(vars(_libdpcli))
    globals().update(_own)
    del _own, _shadow_classes  # noqa: F821  the module's private maker

    from . import _records
    from ._base import Record  # noqa: F401
    from ._records import *  # noqa: F401,F403
    from ._variables import cvar  # noqa: F401
finally:
    if _collecting:
        _gc.enable()
    del _collecting


def __getattr__(name):
    # What `from libdpcli import *` gives, and what help() lists: the
    # module's names, the record classes and their base. Made when first
    # asked for: most scripts never ask.
    if name == "__all__":
        names = ["Record"] + _records.__all__ + [
            n for n in vars(_libdpcli) if not n.startswith("_")]
        globals()["__all__"] = names
        return names
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
