"""What every record class shares, and the view of the module's global
variables."""

__all__ = ["Record", "RecordType", "GlobalVariables", "variable"]


class _Destroy:
    """A record class's `__swig_destroy__`, which the module's registration
    reads: the class's `_destroy`. Kept on the metaclass, the hook is no
    name of the class, so help() and dir() do not list it; a plain (not a
    data) descriptor, so that a class that names `__swig_destroy__` itself
    is still heard."""

    def __get__(self, cls, owner=None):
        return self if cls is None else cls._destroy


class RecordType(type):
    """The type of the record classes."""

    __swig_destroy__ = _Destroy()


class Record(metaclass=RecordType):
    """A record of the datapath libraries, held by the wrapped pointer in
    `this`. Subclasses name their destructor in `_destroy`, list their
    fields in `_field_names` and the ones that identify a record in `_shown`.

    Instances have no __dict__: only `this` and the fields can be set, so a
    misspelt field raises AttributeError instead of passing silently, at no
    cost to the attribute paths."""

    __slots__ = {"this": "The wrapped pointer to the record's memory."}
    _destroy = None
    _field_names = ()
    _shown = ()

    thisown = property(lambda self: self.this.own(),
                       lambda self, value: self.this.own(value), None,
                       "Whether Python frees the record when the instance goes.")

    def __repr__(self):
        """The class, the fields that identify the record and its address."""
        this = getattr(self, 'this', None)
        if this is not None and int(this) == 0:
            return f'<{type(self).__name__} (released)>'
        parts = []
        for name in self._shown:
            try:
                value = getattr(self, name)
            except Exception:  # a field that does not decode is shown, not raised
                value = '?'
            parts.append(f'{name}={value!r}')
        where = f' at 0x{int(this):x}' if this is not None else ''
        return f'<{type(self).__name__}{" " if parts else ""}{" ".join(parts)}{where}>'


def variable(name):
    """The attribute of a global variable: reads, writes and deletions go
    to the module's own `cvar`, which raises its own errors."""
    return property(lambda self: getattr(self._cvar, name),
                    lambda self, value: setattr(self._cvar, name, value),
                    lambda self: delattr(self._cvar, name),
                    f"The global variable {name}.")


class GlobalVariables:
    """A view of a module's `cvar`. The module's object answers every name,
    special ones too, with NameError, which introspection cannot live with;
    this view has one attribute per variable and behaves as any object."""

    __slots__ = ("_cvar",)

    def __init__(self, cvar):
        """A view of `cvar`, a module's global-variables object."""
        self._cvar = cvar

    def __str__(self):
        """The module's text: the variables' names in round brackets."""
        return str(self._cvar)

    def __repr__(self):
        """The variables' names, as the module's text gives them."""
        return f"<global variables {self._cvar}>"
