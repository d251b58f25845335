"""What every record class shares."""


class Record:
    """A record of the datapath libraries, held by the wrapped pointer in
    `this`. Subclasses list their fields in `_fields` and the ones that
    identify a record in `_shown`."""

    _fields: tuple = ()
    _shown: tuple = ()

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
