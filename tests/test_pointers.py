"""Wrapped pointers (SwigPyObject): texts, comparison, ownership, the chain
of further pointers, and what happens when one is collected."""

import ctypes
import gc
import operator

import pytest

import _libdpcli as m
import _dpcli_twin as twin

LEAK = "swig/python detected a memory leak of type '{}', no destructor found.\n"


def c_stdout(capfd):
    """What C code wrote to standard output: its stdio buffer is flushed first."""
    ctypes.CDLL(None).fflush(None)
    return capfd.readouterr().out


def bare(obj):
    # A getter's result is a shadow instance once its class is registered.
    return getattr(obj, "this", obj)


@pytest.fixture
def prop(new):
    """A record, and two pointers into it made by an array field's getter."""
    rec = new("IpfixOvlPortProp")
    return (rec, bare(m.IpfixOvlPortProp_collectors_get(rec)),
            bare(m.IpfixOvlPortProp_collectors_get(rec)))


def test_the_type():
    p = twin.new_twin_Buf()
    t = type(p)
    assert t.__name__ == "SwigPyObject"
    assert t.__doc__ == "Swig object carries a C/C++ instance pointer"
    assert t.__basicsize__ == 48
    docs = {name: getattr(t, name).__doc__
            for name in ("disown", "acquire", "own", "append", "next", "__repr__")}
    assert docs == {
        "disown": "releases ownership of the pointer",
        "acquire": "aquires ownership of the pointer",
        "own": "returns/sets ownership of the pointer",
        "append": "appends another 'this' object",
        "next": "returns the next 'this' object",
        "__repr__": "returns object representation",
    }
    twin.delete_twin_Buf(p)


# ---- texts and numbers

@pytest.mark.parametrize("module, cls, pretty, mangled", [
    (m, "BFDDev_Session", "BFDDev_Session *", "_p_BFDDev_Session"),
    (m, "DVSIpfixOvlCollector", "DVSIpfixOvlCollector *", "_p_DVSIpfixOvlCollecotr"),
    (m, "LTRIoctlLRPort", "LTRIoctlLRPort *", "_p_LTRIoctlLRPort"),
    (m, "hyp_String", "hyp_String *", "_p_hyp_String"),
    (twin, "twin_Buf", "twin_Buf *", "_p_twin_Buf"),
])
def test_repr_and_str(module, cls, pretty, mangled):
    p = getattr(module, "new_" + cls)()
    try:
        # The address in the repr is the wrapper's own, not the record's.
        assert repr(p) == f"<Swig Object of type '{pretty}' at {id(p):#x}>"
        assert p.__repr__() == repr(p)
        assert int(p) != id(p)
        # The address bytes in memory order, then the mangled type name.
        assert str(p) == "_" + int(p).to_bytes(8, "little").hex() + mangled
    finally:
        getattr(module, "delete_" + cls)(p)


def test_int_is_the_address(prop):
    rec, a, _ = prop
    assert int(a) == int(rec) + 24
    assert type(int(a)) is int and int(rec) > 0
    assert ctypes.cast(int(a), ctypes.c_void_p).value == int(a)


# ---- comparison

def test_same_address_compares_equal(prop):
    rec, a, b = prop
    assert a is not b
    assert (a == b) is True and (a != b) is False
    assert (a == rec) is False and (a != rec) is True


@pytest.mark.parametrize("other", [5, None, "x", object()])
def test_other_objects_are_never_equal(prop, other):
    _, a, _ = prop
    assert (a == other) is False and (a != other) is True


@pytest.mark.parametrize("op", [operator.lt, operator.le, operator.gt, operator.ge])
def test_ordering_is_refused(prop, op):
    rec, a, _ = prop
    with pytest.raises(TypeError):
        op(a, rec)


def test_unhashable(prop):
    _, a, _ = prop
    assert type(a).__hash__ is None
    with pytest.raises(TypeError):
        hash(a)
    with pytest.raises(TypeError):
        {a}


# ---- ownership

def test_constructed_records_are_owned_and_pointers_into_them_are_not(prop):
    rec, a, _ = prop
    assert rec.own() is True
    assert a.own() is False


def test_own_acquire_disown():
    p = twin.new_twin_Buf()
    steps = [
        (lambda: p.own(), True, True),
        (lambda: p.disown(), None, False),
        (lambda: p.own(), False, False),
        (lambda: p.own(1), False, True),    # returns the state before
        (lambda: p.own(True), True, True),
        (lambda: p.own(0), True, False),
        (lambda: p.acquire(), None, True),
        (lambda: p.own([]), True, False),   # Python truth decides
        (lambda: p.own("x"), False, True),
        (lambda: p.own(None), True, False),
    ]
    for i, (step, result, after) in enumerate(steps):
        assert (i, step()) == (i, result)
        assert (i, p.own()) == (i, after)
    twin.delete_twin_Buf(p)


def test_own_takes_at_most_one_argument():
    p = twin.new_twin_Buf()
    with pytest.raises(TypeError):
        p.own(1, 2)
    assert p.own() is True
    twin.delete_twin_Buf(p)


def test_own_with_a_failing_truth_test_changes_nothing():
    class Undecided:
        def __bool__(self):
            raise ZeroDivisionError

    p = twin.new_twin_Buf()
    with pytest.raises(ZeroDivisionError):
        p.own(Undecided())
    assert p.own() is True
    twin.delete_twin_Buf(p)


# ---- the chain of further pointers

def test_next_and_append(prop, new):
    rec, a, b = prop
    other = new("hyp_Name")
    assert a.next() is None
    alone = repr(a)
    assert a.append(b) is None
    assert a.next() is b and b.next() is None
    assert repr(a) == alone + repr(b)
    a.append(other)  # replaces
    assert a.next() is other
    assert repr(a) == alone + repr(other)


def test_repr_of_a_longer_chain(prop, new):
    rec, a, b = prop
    c = new("hyp_Name")
    a.append(b)
    b.append(c)
    assert repr(a) == (f"<Swig Object of type 'DVSIpfixOvlCollector *' at {id(a):#x}>"
                       f"<Swig Object of type 'DVSIpfixOvlCollector *' at {id(b):#x}>"
                       f"<Swig Object of type 'hyp_Name *' at {id(c):#x}>")


@pytest.mark.parametrize("other", [5, None, "x", object()])
def test_append_refuses_other_objects(prop, other):
    rec, a, b = prop
    a.append(b)
    with pytest.raises(TypeError):
        a.append(other)
    assert a.next() is b


def test_append_refuses_a_holder_of_a_pointer(prop):
    rec, a, b = prop

    class Holder:
        this = b

    with pytest.raises(TypeError):
        a.append(Holder())
    assert a.next() is None


def test_a_chain_that_loops_back_stays_printable(prop):
    rec, a, b = prop
    alone_a, alone_b = repr(a), repr(b)
    a.append(b)
    b.append(a)
    try:
        assert repr(a).startswith(alone_a + alone_b)
        assert a.next() is b and b.next() is a
    finally:
        b.append(rec)  # breaks the loop so that both can be collected


def test_a_long_chain_is_released_without_recursion(capfd):
    head = tail = twin.new_twin_Buf()  # owned, no destructor: reports its release
    for _ in range(200_000):
        p = twin.new_twin_Buf()
        twin.delete_twin_Buf(p)  # frees the record, keeps a bare, disowned wrapper
        p.append(head)
        head = p
    assert head.next().next() is not None and tail.next() is None
    del p, tail
    c_stdout(capfd)
    del head
    gc.collect()
    # The whole chain went, down to its far end.
    assert c_stdout(capfd) == LEAK.format("twin_Buf *")


# ---- collection

def test_an_owned_pointer_without_a_destructor_is_reported(capfd):
    p = twin.new_twin_Buf()
    assert type(p).__name__ == "SwigPyObject"
    assert p.own() is True
    c_stdout(capfd)
    del p
    # Reported once, and the memory is kept: nothing else to observe.
    assert c_stdout(capfd) == LEAK.format("twin_Buf *")


def test_a_value_getter_copies_the_value(new):
    session = new("LTRIoctlSession")
    ctypes.memmove(int(session), b"metadata", 8)
    v = m.LTRIoctlSession_meta_get(session)
    assert int(v) != int(session)
    assert ctypes.string_at(int(v), 8) == b"metadata"
    ctypes.memmove(int(session), b"changed!", 8)
    assert ctypes.string_at(int(v), 8) == b"metadata"


def test_pointers_not_owned_are_released_quietly(capfd, prop):
    rec, a, b = prop
    c_stdout(capfd)
    del a, b
    p = twin.new_twin_Buf()
    p.disown()
    del p
    assert c_stdout(capfd) == ""


def test_a_destructor_call_takes_the_ownership(capfd):
    p = twin.new_twin_Buf()
    assert twin.delete_twin_Buf(p) is None
    assert p.own() is False
    c_stdout(capfd)
    del p
    assert c_stdout(capfd) == ""
