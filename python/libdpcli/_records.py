"""Record classes: one per record of the datapath libraries.

The classes are made at import from the binding module's own table of
records (names, documentation, fields, extra operations), so this module
stays small and quick to load; `_records.pyi` describes them for type
checkers."""

import _libdpcli as _m

from ._base import Record as _Record, RecordType as _RecordType

__all__ = []


def _constructor(cls, new, sized, doc):
    if sized:
        def __init__(self, count):
            self.this = new(count)
    else:
        def __init__(self):
            self.this = new()
    __init__.__doc__ = doc
    __init__.__qualname__ = f"{cls}.__init__"
    return __init__


def _text_or_common(text_of):
    def __repr__(self):
        """The record's own text."""
        # A released record has no text of its own: the common form says so
        # instead of failing.
        text = text_of(self)
        return _Record.__repr__(self) if text is None else text
    return __repr__


def __iter__(self):
    """The entries, from index 0 to len(self) - 1."""
    return (self[i] for i in range(len(self)))


def _make(spec):
    name, doc, init_doc, sized, fields, shown, methods = spec
    ns = {
        "__module__": __name__, "__qualname__": name, "__doc__": doc, "__slots__": (),
        # Read by the module's registration as __swig_destroy__ (see _base).
        "_destroy": getattr(_m, "delete_" + name),
        "_field_names": tuple(field for field, _ in fields),
        "_shown": tuple(shown.split()),
        "__init__": _constructor(name, getattr(_m, "new_" + name), sized, init_doc),
    }
    ns.update(fields)
    own = dict(item.split("=") for item in methods.split())
    for method, function in own.items():
        if method == "__repr__":
            ns[method] = _text_or_common(getattr(_m, function))
            ns[method].__qualname__ = f"{name}.__repr__"
        else:
            ns[method] = _m.SWIG_PyInstanceMethod_New(getattr(_m, function))
    if "__getitem__" in own:
        # A rejected index answers None, not IndexError: iterating by index
        # would never end. Iterate over the count when there is one, else
        # not at all.
        ns["__iter__"] = __iter__ if "__len__" in own else None
    cls = _RecordType(name, (_Record,), ns)
    getattr(_m, name + "_swigregister")(cls)
    return cls


for _spec in _m._shadow_specs():
    _cls = _make(_spec)
    globals()[_cls.__name__] = _cls
    __all__.append(_cls.__name__)
del _spec, _cls
