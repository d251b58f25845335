"""Arrays of VLAN id ranges and private-VLAN map entries: made, written,
read as owned copies and given back; the readers of such arrays inside
returned records; refusals past memory the module knows."""

import ctypes
import gc
import os

import pytest

import _libdpcli as m
from memtools import LIBC, addr, bare, plant, printed, raw
import libdpcli


def in_method(name, n, type_text):
    return f"in method '{name}', argument {n} of type '{type_text}'"


def raises_exactly(exc, text, call, *args):
    with pytest.raises(exc) as info:
        call(*args)
    assert str(info.value) == text


class Kind:
    """One array type: its functions' stem, element record, element size,
    and how an element is written and read through its fields."""

    def __init__(self, stem, record, size, fields):
        self.stem, self.record, self.size, self.fields = stem, record, size, fields

    def __repr__(self):
        return self.stem

    def fn(self, op):
        return getattr(m, f"{self.stem}Array_{op}" if op in ("getitem", "setitem")
                       else f"{op}_{self.stem}Array")

    def value(self, seed):
        rec = getattr(libdpcli, self.record)()
        for k, field in enumerate(self.fields):
            setattr(rec, field, seed + k)
        return rec

    def read(self, rec):
        return tuple(getattr(rec, field) for field in self.fields)


RANGES = Kind("vidrange", "hyp_FABPortVIDRange", 4, ("minVID", "maxVID"))
PVLANS = Kind("pvlanmapentry", "VSPvlanMapEntry", 8, ("primaryVID", "secondaryVID", "pvlanType"))
KINDS = [RANGES, PVLANS]


@pytest.fixture
def array():
    """new_<kind>Array(n), given back at the end of the test unless it was."""
    made = []

    def make(kind, n):
        a = kind.fn("new")(n)
        made.append((kind, a))
        return a
    yield make
    for kind, a in made:
        if a is not None and int(bare(a)):
            kind.fn("delete")(a)


# ------------------------------------------------------------ the arrays

@pytest.mark.parametrize("kind", KINDS, ids=repr)
@pytest.mark.parametrize("n", [1, 3])
def test_new_array_is_a_zeroed_block_of_n_elements(array, kind, n):
    a = array(kind, n)
    assert str(bare(a)).endswith("_p_" + kind.record) and not bare(a).own()
    assert raw(a, kind.size * n) == bytes(kind.size * n)


@pytest.mark.parametrize("kind", KINDS, ids=repr)
def test_elements_round_trip_as_owned_copies(array, kind):
    a = array(kind, 3)
    for i in range(3):
        assert kind.fn("setitem")(a, i, kind.value(10 * i + 1)) is None
    copies = [kind.fn("getitem")(a, i) for i in range(3)]
    assert [kind.read(c) for c in copies] == [kind.read(kind.value(10 * i + 1)) for i in range(3)]
    assert all(bare(c).own() for c in copies)
    assert len({addr(c) for c in copies} | {addr(a)}) == 4
    assert raw(copies[1], kind.size) == raw(a, kind.size, kind.size)


@pytest.mark.parametrize("kind", KINDS, ids=repr)
def test_copy_and_array_change_apart(array, kind):
    a = array(kind, 2)
    kind.fn("setitem")(a, 0, kind.value(7))
    copy = kind.fn("getitem")(a, 0)
    setattr(copy, kind.fields[0], 99)
    assert kind.read(kind.fn("getitem")(a, 0)) == kind.read(kind.value(7))
    kind.fn("setitem")(a, 0, kind.value(50))
    assert getattr(copy, kind.fields[0]) == 99
    kind.fn("delete")(a)
    assert getattr(copy, kind.fields[1]) == 8  # a block of its own


def test_range_element_is_min_then_max_in_host_order(array):
    a = array(RANGES, 2)
    m.vidrangeArray_setitem(a, 1, RANGES.value(100))
    assert raw(a, 8) == bytes(4) + (100).to_bytes(2, "little") + (101).to_bytes(2, "little")


def test_pvlan_element_keeps_its_pad(array):
    a = array(PVLANS, 1)
    value = PVLANS.value(3)
    plant(value, b"xyz", 5)
    m.pvlanmapentryArray_setitem(a, 0, value)
    assert raw(a, 8) == b"\x03\0\x04\0\x05xyz"


@pytest.mark.parametrize("kind", KINDS, ids=repr)
def test_writer_refuses_a_null_value_and_leaves_the_array(array, kind):
    a = array(kind, 2)
    kind.fn("setitem")(a, 0, kind.value(1))
    before = raw(a, 2 * kind.size)
    name = f"{kind.stem}Array_setitem"
    raises_exactly(ValueError, f"invalid null reference in method '{name}', argument 3 of type "
                   f"'{kind.record}'", kind.fn("setitem"), a, 0, None)
    # a value is converted before the array is looked at
    raises_exactly(ValueError, f"invalid null reference in method '{name}', argument 3 of type "
                   f"'{kind.record}'", kind.fn("setitem"), None, 0, None)
    raises_exactly(TypeError, in_method(name, 3, kind.record), kind.fn("setitem"), a, 0,
                   m.new_hyp_Name())
    assert raw(a, 2 * kind.size) == before


def test_writer_refuses_a_value_smaller_than_an_element(array):
    a = array(RANGES, 1)
    short = m.VSPortVlanPolicy_vidRanges_get(m.new_VSPortVlanPolicy())  # no room after the head
    raises_exactly(ValueError, in_method("vidrangeArray_setitem", 3, "hyp_FABPortVIDRange") +
                   ": the value's memory holds 0 bytes, the copy needs 4",
                   m.vidrangeArray_setitem, a, 0, short)


def test_writer_takes_an_element_of_another_array(array):
    src, dst = array(RANGES, 2), array(RANGES, 1)
    m.vidrangeArray_setitem(src, 1, RANGES.value(30))
    m.vidrangeArray_setitem(dst, 0, m.vidrangeArray_getitem(src, 1))
    assert raw(dst, 4) == raw(src, 4, 4)


# ---- bounds

@pytest.mark.parametrize("kind", KINDS, ids=repr)
@pytest.mark.parametrize("n, index", [(3, 3), (3, 2**63 - 1), (1, 2**32), (0, 0)])
def test_index_past_the_array_is_refused(array, kind, n, index):
    a = array(kind, n)
    for op, args in [("getitem", ()), ("setitem", (kind.value(1),))]:
        name = f"{kind.stem}Array_{op}"
        raises_exactly(ValueError, f"{name}: index {index} lies outside the array's memory, which "
                       f"holds {n} {'element' if n == 1 else 'elements'}",
                       kind.fn(op), a, index, *args)
    assert raw(a, n * kind.size) == bytes(n * kind.size)


@pytest.mark.parametrize("kind", KINDS, ids=repr)
def test_array_of_a_library_has_no_known_bound(foreign, kind):
    data = bytes(range(3 * kind.size))
    a = foreign(kind.record, data)
    assert raw(kind.fn("getitem")(a, 2), kind.size) == data[2 * kind.size:]
    kind.fn("setitem")(a, 1, kind.value(1))
    assert raw(a, kind.size, kind.size) == raw(kind.value(1), kind.size)


@pytest.mark.parametrize("kind", KINDS, ids=repr)
@pytest.mark.parametrize("op, args, n, error", [
    ("getitem", (-1,), 2, OverflowError), ("getitem", ("0",), 2, TypeError),
    ("setitem", (2**63, None), 2, OverflowError)])
def test_index_is_a_size(array, kind, op, args, n, error):
    a = array(kind, 1)
    raises_exactly(error, in_method(f"{kind.stem}Array_{op}", n, "size_t"), kind.fn(op), a, *args)


@pytest.mark.parametrize("kind", KINDS, ids=repr)
@pytest.mark.parametrize("op, args", [("getitem", (0,)), ("setitem", (0, "value"))])
def test_readers_and_writers_refuse_none_arrays(kind, op, args):
    args = tuple(kind.value(1) if a == "value" else a for a in args)
    raises_exactly(ValueError, f"invalid null reference in method '{kind.stem}Array_{op}', "
                   f"argument 1 of type '{kind.record} *'", kind.fn(op), None, *args)


# ---- making and giving back

@pytest.mark.parametrize("kind", KINDS, ids=repr)
@pytest.mark.parametrize("n, error", [(-1, OverflowError), (2**64, OverflowError),
                                      ("3", TypeError), (None, TypeError)])
def test_count_is_a_size(kind, n, error):
    raises_exactly(error, in_method(f"new_{kind.stem}Array", 1, "size_t"), kind.fn("new"), n)


@pytest.mark.parametrize("kind", KINDS, ids=repr)
@pytest.mark.parametrize("n", [2**62, 2**63 - 1])
def test_count_past_the_address_range_is_none(kind, n):
    assert kind.fn("new")(n) is None


@pytest.mark.parametrize("kind", KINDS, ids=repr)
def test_delete_gives_the_array_back_once(capfd, kind):
    a = kind.fn("new")(2)
    assert kind.fn("delete")(a) is None
    assert int(bare(a)) == 0 and not bare(a).own()
    name = f"delete_{kind.stem}Array"
    raises_exactly(ValueError, f"invalid null reference in method '{name}', argument 1 of type "
                   f"'{kind.record} *'", kind.fn("delete"), a)
    assert kind.fn("delete")(None) is None
    assert printed(capfd) == ""


@pytest.mark.parametrize("kind", KINDS, ids=repr)
def test_delete_refuses_what_its_constructor_did_not_make(array, foreign, kind):
    text = (f"delete_{kind.stem}Array: the memory was not allocated by new_{kind.stem}Array, or was "
            "given back already")
    record = getattr(m, "new_" + kind.record)()
    raises_exactly(ValueError, text, kind.fn("delete"), record)
    assert record.own() and int(record)
    raises_exactly(ValueError, text, kind.fn("delete"), foreign(kind.record, bytes(8)))
    copy = kind.fn("getitem")(array(kind, 1), 0)
    raises_exactly(ValueError, text, kind.fn("delete"), copy)
    # and the record's own destructor leaves an array alone
    a = array(kind, 1)
    raises_exactly(ValueError, f"delete_{kind.record}: the record is given back by "
                   f"delete_{kind.stem}Array, not by a destructor",
                   getattr(m, "delete_" + kind.record), a)


def test_element_copies_go_with_their_objects(array, capfd):
    a = array(PVLANS, 4)
    copies = [m.pvlanmapentryArray_getitem(a, i) for i in range(4)]
    bare_copy = m.pvlanmapentryArray_getitem(bare(a), 0)
    del copies, bare_copy
    gc.collect()
    assert printed(capfd) == ""  # freed, nothing reported


def heap_in_use():
    class MallInfo2(ctypes.Structure):
        _fields_ = [(n, ctypes.c_size_t) for n in
                    "arena ordblks smblks hblks hblkhd usmblks fsmblks uordblks fordblks "
                    "keepcost".split()]
    LIBC.mallinfo2.restype = MallInfo2
    return LIBC.mallinfo2().uordblks


@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizer's allocator keeps no heap statistics")
@pytest.mark.parametrize("read", [
    lambda a, p: m.vidrangeArray_getitem(a, 1),
    lambda a, p: m.VSPortVlanPolicy_get_vid_range(p, 0),
    lambda a, p: m.VSMACEntry___getitem__(m.new_VSMACEntry(), 0)],
    ids=["array element", "policy range", "MAC entry"])
def test_copies_are_freed_when_collected(array, foreign, read):
    a = array(RANGES, 2)
    policy = foreign("VSPortVlanPolicy", b"\0" * 6 + b"\1\0" + bytes(4))

    def many(k):
        for _ in range(k):
            read(a, policy)
    many(100)
    gc.collect()
    before = heap_in_use()
    many(3000)
    gc.collect()
    assert heap_in_use() - before < 20000  # a leak would hold 3000 copies


# ------------------------------------------------- arrays inside records

def policy_bytes(ranges, count=None):
    head = bytes(6) + (len(ranges) if count is None else count).to_bytes(2, "little")
    return head + b"".join(lo.to_bytes(2, "little") + hi.to_bytes(2, "little")
                           for lo, hi in ranges)


def test_policy_range_reads_the_ranges_after_the_head(foreign):
    policy = foreign("VSPortVlanPolicy", policy_bytes([(10, 20), (100, 200)]))
    second = m.VSPortVlanPolicy_get_vid_range(policy, 1)
    assert (second.minVID, second.maxVID) == (100, 200)
    assert bare(second).own() and addr(second) != addr(policy) + 12
    assert raw(second, 4) == raw(policy, 4, 12)


@pytest.mark.parametrize("i", [2, -1, 2**31 - 1])
def test_policy_range_keeps_to_num_ranges(foreign, i):
    policy = foreign("VSPortVlanPolicy", policy_bytes([(10, 20), (100, 200)]) + bytes(64))
    raises_exactly(ValueError, f"VSPortVlanPolicy_get_vid_range: index {i} is outside the table, "
                   "which has 2 entries", m.VSPortVlanPolicy_get_vid_range, policy, i)


def test_policy_ranges_past_the_record_are_refused():
    policy = libdpcli.VSPortVlanPolicy()
    policy.numRanges = 1
    raises_exactly(ValueError, "VSPortVlanPolicy_get_vid_range: index 0 lies outside the table's "
                   "memory, which holds 0 entries", m.VSPortVlanPolicy_get_vid_range, policy, 0)


def test_map_entry_indexes_the_entries_after_it(array):
    a = array(PVLANS, 3)
    for i in range(3):
        m.pvlanmapentryArray_setitem(a, i, PVLANS.value(10 * i))
    assert [PVLANS.read(a[i]) for i in range(3)] == [(0, 1, 2), (10, 11, 12), (20, 21, 22)]
    assert bare(a[1]).own()
    raises_exactly(ValueError, "VSPvlanMapEntry___getitem__: index 3 lies outside the table's "
                   "memory, which holds 3 entries", m.VSPvlanMapEntry___getitem__, a, 3)
    raises_exactly(ValueError, "VSPvlanMapEntry___getitem__: index -1 lies outside the table's "
                   "memory, which holds 3 entries", m.VSPvlanMapEntry___getitem__, a, -1)


def test_map_entry_of_a_library_counts_from_the_given_entry(foreign):
    data = b"".join(bytes([i, 0, i + 1, 0, 1, 0, 0, 0]) for i in range(3))
    first = foreign("VSPvlanMapEntry", data)
    second = foreign("VSPvlanMapEntry", b"")
    ctypes.c_void_p.from_address(id(second) + object.__basicsize__).value = addr(first) + 8
    assert raw(m.VSPvlanMapEntry___getitem__(second, 1), 8) == data[16:]
    assert raw(m.VSPvlanMapEntry___getitem__(second, -1), 8) == data[:8]


@pytest.mark.parametrize("name, record", [("VSPortVlanPolicy_get_vid_range", "VSPortVlanPolicy"),
                                          ("VSPvlanMapEntry___getitem__", "VSPvlanMapEntry")])
def test_record_readers_refuse_none_and_other_records(name, record):
    raises_exactly(ValueError, f"invalid null reference in method '{name}', argument 1 of type "
                   f"'{record} *'", getattr(m, name), None, 0)
    raises_exactly(TypeError, in_method(name, 1, record + " *"), getattr(m, name),
                   m.new_hyp_Name(), 0)
    raises_exactly(TypeError, in_method(name, 2, "int"), getattr(m, name),
                   getattr(m, "new_" + record)(), "0")
