"""What every record class shares."""


class Record:
    """A record of the datapath libraries, held by the wrapped pointer in
    `this`. Subclasses list their fields in `_fields` and the ones that
    identify a record in `_shown`.

    Instances have no __dict__: only `this` and the fields can be set, so a
    misspelt field raises AttributeError instead of passing silently, at no
    cost to the attribute paths."""

    __slots__ = ('this',)
    _fields: tuple = ()
    _shown: tuple = ()

    # Whether Python frees the record when the instance goes away.
    thisown = property(lambda self: self.this.own(),
                       lambda self, value: self.this.own(value))

    def __repr__(self):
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
