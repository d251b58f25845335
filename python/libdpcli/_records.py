"""Record classes: one per record of the datapath libraries.

The binding module makes the classes at import from its own table of
records (names, documentation, fields); this module adds their constructors
and extra operations and registers them. `_records.pyi` describes them for
type checkers."""

import _libdpcli as _m

from ._base import Record as _Record, RecordType as _RecordType

__all__ = []


def _constructor(name, new, sized, doc):
    if sized:
        def __init__(self, count):
            self.this = new(count)
    else:
        def __init__(self):
            self.this = new()
    __init__.__doc__ = doc
    __init__.__qualname__ = f"{name}.__init__"
    return __init__


def _text_or_common(name, text_of):
    def __repr__(self):
        """The record's own text."""
        # A released record has no text of its own: the common form says so
        # instead of failing.
        text = text_of(self)
        return _Record.__repr__(self) if text is None else text
    __repr__.__qualname__ = f"{name}.__repr__"
    return __repr__


def __iter__(self):
    """The entries, from index 0 to len(self) - 1."""
    return (self[i] for i in range(len(self)))


def _finish(cls, init_doc, sized, methods):
    """Adds what the module's table cannot hold, the constructor and the
    extra operations, and registers the class."""
    name = cls.__name__
    cls.__init__ = _constructor(name, getattr(_m, "new_" + name), sized, init_doc)
    own = dict(item.split("=") for item in methods.split())
    for method, function in own.items():
        if method == "__repr__":
            bound = _text_or_common(name, getattr(_m, function))
        else:
            bound = _m.SWIG_PyInstanceMethod_New(getattr(_m, function))
        setattr(cls, method, bound)
    if "__getitem__" in own:
        # A rejected index answers None, not IndexError: iterating by index
        # would never end. Iterate over the count when there is one, else
        # not at all.
        cls.__iter__ = __iter__ if "__len__" in own else None
    getattr(_m, name + "_swigregister")(cls)
    return cls


for _spec in _m._shadow_classes(_Record, _RecordType, __name__):
    _cls = _finish(*_spec)
    globals()[_cls.__name__] = _cls
    __all__.append(_cls.__name__)
del _spec, _cls
