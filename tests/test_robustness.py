"""Every function of the module against hostile arguments, and every record
against use after release, pointers that outlive it, short sized blocks and
copies from smaller sources. The functions and records come from the API
description (apicases), so what is added there is covered here as well."""

import ctypes
import gc
import math
import os
import re
import subprocess
import sys
import textwrap

import pytest

import _libdpcli as m
import apicases
from apicases import API, BY_MANGLED, RES, field_elem, field_value, new
from memtools import addr, bare, filler, raw

# What a function may raise for arguments it does not take; anything else
# (SystemError above all: a result returned with an exception set, or no
# result and no exception) is a fault.
DOCUMENTED = (
    # the argument parser (counts, keywords) and every conversion: a value of
    # the wrong type, an object that is no wrapped pointer, a record of
    # another class, an unsigned 64-bit value out of range, text that does
    # not fit or is no valid UTF-8
    TypeError,
    # a null record (None, or a handle released by delete_<C>), a field past
    # the end of a short sized record, a copy from a smaller block, releasing
    # memory Python does not own, a count too small for a sized record; and
    # a getter's text that is no valid UTF-8 (UnicodeDecodeError)
    ValueError,
    # an integer outside its declared type
    OverflowError,
    # a dispatcher's arguments (DVSAliasToPortsetName's) match none of its forms
    NotImplementedError,
    # an allocation failed (value copies, the table of blocks)
    MemoryError,
)
# AttributeError is not in the list: only cvar's read-only variables raise
# it, never a function.

# Fields whose setter refuses a null record: they would copy through it.
# The other setters convert their value and store nothing.
REFUSE_NULL_RECORD = {"text", "array", "mac", "string"}
NESTED = {"record", "array", "flex"}


def fn(record, field, op):
    return getattr(m, f"{record}_{field}_{op}")


def call(name, args, label=""):
    """The call's result, or the documented exception it raised; any other
    exception fails the test, naming the call."""
    try:
        return getattr(m, name)(*args)
    except DOCUMENTED as e:
        return e
    except OSError as e:
        # functions that raise a failure status with its text
        if name not in apicases.RAISES_STATUS:
            pytest.fail(f"{name}{shown(args)} [{label}] raised {type(e).__name__}: {e}")
        return e
    except Exception as e:  # noqa: BLE001
        pytest.fail(f"{name}{shown(args)} [{label}] raised {type(e).__name__}: {e}")


def shown(args):
    return "(" + ", ".join(repr(a)[:60] for a in args) + ")"


# --------------------------------------------------------- hostile values

class Raising:
    """this raises."""
    @property
    def this(self):
        raise RuntimeError("no pointer here")


class ThisIsSelf:
    @property
    def this(self):
        return self


class Via:
    """this is another object."""
    def __init__(self, target):
        self.this = target


class Deep:
    """this is made on demand, `depth` objects deep, then `end`."""
    def __init__(self, depth, end):
        self.depth, self.end = depth, end

    @property
    def this(self):
        return Deep(self.depth - 1, self.end) if self.depth else self.end


class Changing:
    """this is `first` at the first read and `then` at every later one."""
    def __init__(self, first, then):
        self.reads, self.then = [first], then

    @property
    def this(self):
        return self.reads.pop() if self.reads else self.then


class OnDemand:
    """this is a fresh object at each read: nothing else holds it."""
    def __init__(self, make):
        self.make = make

    @property
    def this(self):
        return self.make()


class Releasing:
    """this releases the records among `others` (at its first read), then
    is `value`: Python code run by a conversion frees what the call holds."""
    def __init__(self, others, value):
        self.others, self.value = others, value

    @property
    def this(self):
        others, self.others = self.others, []
        for other in others:
            released(other)
        return self.value


class IntLike:
    def __index__(self):
        return 1


class BigInt(int):
    pass


# A class with the wrapped-pointer type's name but not its layout.
Impostor = type("SwigPyObject", (), {"this": None})


def _wrapped_loop():
    """Two released handles (null pointers) whose chains lead to each other;
    kept for the whole run."""
    a, b = m.new_hyp_String(), m.new_hyp_ListLinks()
    m.delete_hyp_String(a)
    m.delete_hyp_ListLinks(b)
    a.append(b)
    b.append(a)
    return a


WRAPPED_LOOP = _wrapped_loop()

# At and past every width; not 2**31 - 1, for which a sized constructor
# would reserve gigabytes.
INTS = sorted({-2**63 - 1, -2**63, -2**31 - 1, -2**31, -129, -1, 0, 1, 127, 2**8 - 1, 2**8,
               2**16 - 1, 2**16, 2**31, 2**32 - 1, 2**32, 2**63 - 1, 2**63,
               2**64 - 1, 2**64, 2**100})
LONG_TEXT = "x" * 10**6


def descriptor_of(value):
    """The mangled type of a wrapped pointer (or of the one an instance
    holds), else None."""
    w = bare(value)
    return str(w)[17:] if type(w).__name__ == "SwigPyObject" else None


def _tight_sources():
    """{descriptor: maker of a pointer of that type with no room left}: the
    flex fields at the end of a record."""
    out = {}
    for r in API.records:
        for g in r.fields:
            if g.access == "flex" and not r.sized and g.offset == r.size:
                out.setdefault(field_elem(RES, g)[0],
                               lambda r=r, g=g: fn(r.name, g.name, "get")(new(r)))
    return out


TIGHT = _tight_sources()


def released(value):
    """A released handle of the type of `value`, if that is a record type."""
    rec = BY_MANGLED.get(descriptor_of(value))
    if rec and bare(value).own():
        getattr(m, "delete_" + rec.name)(value)
        return value
    return None


def hostile(valid_at, others):
    """(label, value) pairs for one argument position; valid_at() makes a
    fresh valid value for it, `others` holds the other arguments of the call
    each value is used in."""
    valid = valid_at()
    desc = descriptor_of(valid)
    other = apicases.other_record(desc)
    yield "None", None
    for i in INTS:
        yield str(i), i
    yield from [("True", True), ("int subclass", BigInt(1)), ("__index__", IntLike())]
    for f in (0.0, 1.5, -1.0, math.nan, math.inf):
        yield repr(f), f
    for s in ("", "a\0b", "\ud800", "\udcff", "é", "x" * 129):
        yield repr(s), s
    yield "10**6 characters", LONG_TEXT
    yield from [("bytes", b"x"), ("empty bytes", b""), ("bytearray", bytearray(8)),
                ("list", [valid]), ("object", object()), ("impostor", Impostor())]
    yield "record of another class", other
    yield "this raises", Raising()
    yield "this is self", ThisIsSelf()
    a = Via(None)
    a.this = Via(a)
    yield "this cycle of two", a
    yield "wrapped pointers in a loop", WRAPPED_LOOP
    yield "this via 3 objects", Via(Via(Via(valid)))
    yield "this 2000 objects deep", Deep(2000, valid)
    yield "this changes to another class", Changing(valid, other)
    yield "this changes to None", Changing(valid, None)
    yield "this made on demand", OnDemand(valid_at)
    yield "this releases the other arguments", Releasing(others, valid)
    if desc in BY_MANGLED:
        yield "released record", released(valid_at())
    if desc in TIGHT:
        yield "pointer with no room left", TIGHT[desc]()


# ------------------------------------------------------------ functions

def test_every_module_function_has_a_case():
    module, known = set(apicases.method_names()), set(apicases.known_names())
    assert sorted(module - known) == [], "module functions without a case"
    assert sorted(known - module) == [], "described functions the module lacks"
    assert sorted(set(apicases.IRREGULAR_VALID) - module) == [], "stale irregular cases"


@pytest.mark.parametrize("name", apicases.method_names())
def test_function_takes_hostile_arguments(name):
    func = getattr(m, name)
    for args in apicases.failing_args(name):
        assert isinstance(call(name, args), DOCUMENTED + (OSError,)), \
            f"{name}{shown(args)} succeeded"
    with pytest.raises(TypeError):
        func(*(apicases.valid_args(name) or ()), keyword=None)
    valid = apicases.valid_args(name)
    if valid is None:
        return
    n = apicases.arity(name)
    assert n is None or len(valid) == n
    func(*valid)
    if name.endswith("_swigregister"):
        # Registering any other object replaces the class data for the whole
        # process: that runs in a process of its own, below.
        return
    for i in range(len(valid)):
        others = []  # the other arguments of the call being made
        for label, value in hostile(lambda: apicases.valid_args(name)[i], others):
            args = list(apicases.valid_args(name))
            args[i] = value
            others[:] = args[:i] + args[i + 1:]
            call(name, args, f"argument {i + 1}: {label}")


def test_registration_takes_any_object():
    """Registering replaces the class data of a type for the whole process,
    so this runs in a process of its own: every record type is registered
    with hostile objects, used, then registered with its own class again."""
    script = textwrap.dedent("""
        import gc, sys
        import _libdpcli as m
        sys.path.insert(0, sys.argv[1])
        import apicases
        from apicases import API, new

        class NoNew:
            def __new__(cls):
                raise RuntimeError("refused")
        class NotCallableDestroy:
            __swig_destroy__ = 5
        class WrongDestroy:
            __swig_destroy__ = len          # takes one argument, not a record
        class OnDict(dict):
            pass
        class Raising:
            @property
            def this(self):
                raise RuntimeError("no")
        HOSTILE = [None, 5, "x", b"x", 1.5, object(), Raising(), NoNew, NotCallableDestroy,
                   WrongDestroy, OnDict, type, int, m.new_hyp_Name()]

        def use(rec):
            obj = new(rec)
            for f in rec.fields:
                getattr(m, f"{rec.name}_{f.name}_get")(obj)

        import libdpcli
        OWN = object()  # at last each type's own shadow class again
        for cls in HOSTILE + [OWN]:
            for rec in API.records:
                own = getattr(libdpcli, rec.name)
                getattr(m, rec.name + "_swigregister")(own if cls is OWN else cls)
                use(rec)
            gc.collect()
        assert type(m.hyp_MgmtApiSignature_vendor_get(new("hyp_MgmtApiSignature"))) \
            is libdpcli.hyp_Name
        print("done")
    """)
    run = subprocess.run([sys.executable, "-c", script, os.path.dirname(apicases.__file__)],
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr[-3000:]
    assert run.stdout.endswith("done\n")
    assert "SystemError" not in run.stderr


def test_text_from_another_modules_pointer_made_on_demand():
    import _dpcli_twin as twin
    script = textwrap.dedent("""
        import sys
        sys.path.insert(0, sys.argv[1])
        import _dpcli_twin as twin
        import _libdpcli as m

        class TwinBuf:  # collected twin records are freed
            __swig_destroy__ = twin.delete_twin_Buf
        twin.twin_Buf_swigregister(TwinBuf)

        class OnDemand:
            @property
            def this(self):  # a char * into a fresh record nothing else holds
                buf = twin.new_twin_Buf()
                twin.twin_Buf_text_set(buf, "abc")
                return twin.twin_Buf_bytes_get(buf)

        name = m.new_hyp_Name()
        m.hyp_Name_string_set(name, OnDemand())
        print(m.hyp_Name_string_get(name))
        m.delete_hyp_Name(name)
    """)
    run = subprocess.run([sys.executable, "-c", script, os.path.dirname(twin.__file__)],
                         capture_output=True, text=True, timeout=60)
    assert (run.returncode, run.stdout) == (0, "abc\n"), run.stderr[-2000:]


# ------------------------------------------------------------- records

def setters(rec):
    return [f for f in rec.fields if not f.ro]


def block_size(rec):
    """The bytes new(rec) allocates."""
    if not rec.sized:
        return rec.size
    base, per, _ = rec.sized
    return base + per * apicases.fit_count(rec)


@pytest.mark.parametrize("rec", API.records, ids=lambda r: r.name)
def test_use_after_delete(rec):
    obj = new(rec)
    assert getattr(m, "delete_" + rec.name)(obj) is None
    assert int(obj) == 0 and not obj.own()
    for f in rec.fields:
        with pytest.raises(ValueError, match="invalid null reference"):
            fn(rec.name, f.name, "get")(obj)
    for f in setters(rec):
        value = field_value(rec, f)
        if f.access in REFUSE_NULL_RECORD:
            with pytest.raises(ValueError, match="invalid null reference"):
                fn(rec.name, f.name, "set")(obj, value)
        else:
            assert fn(rec.name, f.name, "set")(obj, value) is None
    with pytest.raises(ValueError, match="delete_" + rec.name):
        getattr(m, "delete_" + rec.name)(obj)


NESTED_FIELDS = [(r, f) for r in API.records for f in r.fields if f.access in NESTED]


@pytest.mark.parametrize("release", ["collected", "deleted"])
@pytest.mark.parametrize("rec, f", NESTED_FIELDS, ids=[f"{r.name}.{f.name}"
                                                      for r, f in NESTED_FIELDS])
def test_pointer_outlives_its_parent(rec, f, release):
    parent = new(rec)
    size = block_size(rec)
    ctypes.memmove(addr(parent), filler(size), size)
    inner = bare(fn(rec.name, f.name, "get")(parent))
    if release == "deleted":
        getattr(m, "delete_" + rec.name)(parent)
    del parent
    gc.collect()
    # read and write through the pointer: the block is still there
    assert raw(inner, f.width) == filler(size)[f.offset:f.offset + f.width]
    ctypes.memmove(addr(inner), b"\x5a" * f.width, f.width)
    assert raw(inner, f.width) == b"\x5a" * f.width
    elem = BY_MANGLED.get(field_elem(RES, f)[0])
    if elem and f.width:
        # the element's own accessors, through the pointer
        g = next((g for g in setters(elem) if g.access in apicases.INTEGER_KINDS
                  and g.access != "bool"), None)
        if g:
            fn(elem.name, g.name, "set")(inner, 1)
            assert fn(elem.name, g.name, "get")(inner) == 1
    if not f.ro:
        # the module copies from it: the whole field is inside its block
        copy = new(rec)
        before = raw(inner, f.width)
        assert fn(rec.name, f.name, "set")(copy, inner) is None
        if f.access != "flex":
            assert raw(copy, f.width, f.offset) == before


SIZED = [(r, n) for r in API.records if r.sized for n in (0, 1)]


@pytest.mark.parametrize("rec, n", SIZED, ids=[f"{r.name}({n})" for r, n in SIZED])
def test_short_sized_record(rec, n):
    base, per, count = rec.sized
    size = base + per * n
    count_end = next(f.offset + f.width for f in rec.fields if f.name == count)
    if size < count_end:
        with pytest.raises(ValueError, match="too small"):
            new(rec, n)
        return
    obj = new(rec, n)
    assert getattr(m, f"{rec.name}_{count}_get")(obj) == n
    for f in rec.fields:
        getter = fn(rec.name, f.name, "get")
        if f.offset + f.width <= size:
            getter(obj)
            if not f.ro:
                assert fn(rec.name, f.name, "set")(obj, field_value(rec, f)) is None
            continue
        with pytest.raises(ValueError, match=re.escape(f"{rec.name}.{f.name} lies past")):
            getter(obj)
        if not f.ro:
            with pytest.raises(ValueError, match=re.escape(f"{rec.name}.{f.name} lies past")):
                fn(rec.name, f.name, "set")(obj, field_value(rec, f))


TIGHT_RECORDS = [BY_MANGLED[d] for d in TIGHT if d in BY_MANGLED]


@pytest.mark.parametrize("rec", TIGHT_RECORDS, ids=lambda r: r.name)
def test_record_pointer_without_room(rec):
    """A pointer of the record's type at the very end of a block (what a flex
    field at the end of a record gives): no field is read or written
    through it."""
    ptr = bare(TIGHT[rec.mangled]())
    for f in rec.fields:
        past = pytest.raises(ValueError, match=re.escape(f"{rec.name}.{f.name} lies past"))
        with past:
            fn(rec.name, f.name, "get")(ptr)
        if not f.ro:
            with past:
                fn(rec.name, f.name, "set")(ptr, field_value(rec, f))


def smaller_sources():
    """(record, field, maker of the source, room of the source): a copy
    setter given a pointer of the right type to fewer bytes than the field."""
    for rec in API.records:
        for f in setters(rec):
            if f.access not in ("array", "mac", "record") or not f.width:
                continue
            want = field_elem(RES, f)[0]
            elem = BY_MANGLED.get(want)
            if elem and not elem.sized and elem.size < f.width:
                yield rec, f, (lambda elem=elem: new(elem)), elem.size
                continue
            # the tightest pointer of that type that a field hands out
            rooms = sorted((r.size - g.offset, r.name, g.name) for r in API.records
                           for g in r.fields if g.access in ("array", "flex")
                           and not r.sized and field_elem(RES, g)[0] == want
                           and r.size - g.offset < f.width)
            if rooms:
                room, r, g = rooms[0]
                yield rec, f, (lambda r=r, g=g: fn(r, g, "get")(new(r))), room


SMALLER = list(smaller_sources())


@pytest.mark.parametrize("rec, f, source, room", SMALLER,
                         ids=[f"{r.name}.{f.name}" for r, f, _, _ in SMALLER])
def test_copy_from_a_smaller_source_is_refused(rec, f, source, room):
    dst = new(rec)
    size = block_size(rec)
    ctypes.memmove(addr(dst), filler(size), size)
    with pytest.raises(ValueError) as info:
        fn(rec.name, f.name, "set")(dst, source())
    assert f"holds {room} bytes, the field needs {f.width}" in str(info.value)
    assert f"{rec.name}_{f.name}_set" in str(info.value)
    assert raw(dst, size) == filler(size)
