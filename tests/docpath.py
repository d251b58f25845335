"""A scenario document changed at one place, for the tests that check what
a load refuses and what it names."""

import copy

import pytest

import dpsim

DELETE = object()  # as the value: the key is taken out


def at(doc, path, value):
    """A copy of doc with the item at path (keys and indexes) set to value,
    taken out (DELETE), or appended (the index one past a list's end)."""
    doc = copy.deepcopy(doc)
    target = doc
    for key in path[:-1]:
        target = target[key]
    if value is DELETE:
        del target[path[-1]]
    elif isinstance(target, list) and path[-1] == len(target):
        target.append(value)
    else:
        target[path[-1]] = value
    return doc


def refused(load, message):
    """Runs load(), which must raise ValueError(message) and leave the host
    as it was."""
    before = dpsim.state()
    with pytest.raises(ValueError) as info:
        load()
    assert str(info.value) == message
    assert dpsim.state() == before
