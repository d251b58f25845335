"""What every record class shares."""


class Record:
    """A record of the datapath libraries, held by the wrapped pointer in
    `this`. Subclasses list their fields in `_fields` and the ones that
    identify a record in `_shown`."""

    _fields: tuple = ()
    _shown: tuple = ()

    # Whether Python frees the record when the instance goes away.
    thisown = property(lambda self: self.this.own(),
                       lambda self, value: self.this.own(value))

    def __setattr__(self, name, value):
        # Only `this` and the fields: a misspelt field must not pass silently.
        if name != 'this' and not isinstance(getattr(type(self), name, None), property):
            raise AttributeError(f'{type(self).__name__!r} record has no field {name!r}')
        object.__setattr__(self, name, value)

    def __repr__(self):
        parts = []
        for name in self._shown:
            try:
                value = getattr(self, name)
            except Exception:  # a field that does not decode is shown, not raised
                value = '?'
            parts.append(f'{name}={value!r}')
        this = self.__dict__.get('this')
        where = f' at 0x{int(this):x}' if this is not None else ''
        return f'<{type(self).__name__}{" " if parts else ""}{" ".join(parts)}{where}>'
