"""The switch tables' methods: indexers over count-bounded tables with their
answer to a rejected index, refusals past memory the module knows, None
records and wrong arguments."""

import ctypes

import pytest

import _libdpcli as m
import libdpcli

LIBC = ctypes.CDLL(None)
LIBC.fflush.argtypes = [ctypes.c_void_p]

INVALID = "Invalid array index."


def printed(capfd):
    LIBC.fflush(None)  # the module prints with C stdio
    return capfd.readouterr().out


def bare(obj):
    return getattr(obj, "this", obj)


def addr(obj):
    return int(bare(obj))


def raw(obj, n, offset=0):
    return ctypes.string_at(addr(obj) + offset, n)


def plant(obj, data, offset=0):
    ctypes.memmove(addr(obj) + offset, data, len(data))


def filler(size):
    return bytes(i % 251 + 1 for i in range(size))


def u32(v):
    return (v & 0xFFFFFFFF).to_bytes(4, "little")


def in_method(name, n, type_text):
    return f"in method '{name}', argument {n} of type '{type_text}'"


def null_ref(name, n, type_text):
    return "invalid null reference " + in_method(name, n, type_text)


def raises_exactly(exc, text, call, *args):
    with pytest.raises(exc) as info:
        call(*args)
    assert str(info.value) == text


# ------------------------------------------------------------ text entries

class TextTable:
    """A table of text entries: how to make one with `n` entries in memory
    the module owns, where its count lies (None: a fixed capacity), where
    its entries start, their stride and the width a setter writes."""

    def __init__(self, record, make, count_at, start, size, width, capacity=None):
        self.record, self.make, self.count_at = record, make, count_at
        self.start, self.size, self.width, self.capacity = start, size, width, capacity

    def __repr__(self):
        return self.record

    def bound(self, n):
        return self.capacity or n

    def memory(self, n):
        return self.start + self.size * self.bound(n)


TEXT_TABLES = [
    TextTable("VSUplinkPorts", lambda n: m.new_VSUplinkPorts(n), 0, 4, 81, 81),
    TextTable("VSUplinkPortIds", lambda n: m.new_VSUplinkPortIds(n), 0, 4, 48, 48),
    TextTable("VSUplinks", lambda n: m.new_VSUplinks(n), 4, 8, 36, 32),
    TextTable("VSTeamPolicy", lambda n: m.new_VSTeamPolicy(), None, 24, 81, 81, 32),
    TextTable("LSTeamPolicy", lambda n: m.new_LSTeamPolicy(), None, 156, 81, 81, 32),
]
# A LAG's uplink names follow its 88-byte head: no record of the module
# has room for them, so its table is a library's.
LAG = TextTable("VSLAGStatus", None, 84, 88, 32, 32)
ALL_TEXT_TABLES = TEXT_TABLES + [LAG]


@pytest.fixture
def table(foreign):
    """A table of 3 entries (or its fixed capacity), filled with filler
    bytes, in the module's memory or, for a LAG, a library's."""
    def make(t, n=3):
        if t.make is None:
            data = bytearray(filler(t.memory(n)))
            data[t.count_at:t.count_at + 4] = u32(n)
            return foreign(t.record, data)
        rec = t.make(n)
        plant(rec, filler(t.memory(n) - t.start), t.start)
        return rec
    return make


def get(t, *args):
    return getattr(m, t.record + "___getitem__")(*args)


def put(t, *args):
    return getattr(m, t.record + "___setitem__")(*args)


@pytest.mark.parametrize("t", ALL_TEXT_TABLES, ids=repr)
@pytest.mark.parametrize("i", [0, 2])
def test_setter_writes_the_text_and_zero_fills_the_entry(table, capfd, t, i):
    rec = table(t)
    before = raw(rec, t.memory(3))
    assert put(t, rec, i, "uplink7") is None
    at = t.start + t.size * i
    entry = b"uplink7" + bytes(t.width - 7)
    assert raw(rec, t.memory(3)) == before[:at] + entry + before[at + t.width:]
    assert get(t, rec, i) == "uplink7"
    assert printed(capfd) == ""


@pytest.mark.parametrize("t", ALL_TEXT_TABLES, ids=repr)
def test_text_of_the_full_width_fills_the_entry_without_nul(table, t):
    rec = table(t)
    put(t, rec, 2, "")
    before = raw(rec, t.memory(3))
    put(t, rec, 1, "n" * t.width + "cut")
    at = t.start + t.size
    assert raw(rec, t.width, at) == b"n" * t.width
    # the text runs on to the next NUL: past the entry's width, into the
    # cleared entry after it
    assert get(t, rec, 1) == "n" * t.width + before[at + t.width:at + t.size].decode()


@pytest.mark.parametrize("t", ALL_TEXT_TABLES, ids=repr)
@pytest.mark.parametrize("text", [None, ""])
def test_none_and_empty_text_clear_the_entry(table, t, text):
    rec = table(t)
    put(t, rec, 0, text)
    assert raw(rec, t.width, t.start) == bytes(t.width)
    assert get(t, rec, 0) == ""


def test_text_stops_at_its_first_nul(table):
    t = TEXT_TABLES[0]
    rec = table(t)
    put(t, rec, 0, "a\0b")
    assert raw(rec, 81, 4) == b"a" + bytes(80)


def test_uplinks_setter_leaves_the_port_id(table):
    t = TEXT_TABLES[2]
    rec = table(t)
    port = raw(rec, 4, 8 + 36 + 32)
    put(t, rec, 1, "v" * 40)
    assert raw(rec, 36, 8 + 36) == b"v" * 32 + port


def rejected_indexes(t):
    n = t.bound(3)
    return [-1, n, n + 1, 2**31 - 1, -2**31]


@pytest.mark.parametrize("t", ALL_TEXT_TABLES, ids=repr)
def test_rejected_index_prints_the_message_and_changes_nothing(table, capfd, t):
    rec = table(t)
    before = raw(rec, t.memory(3))
    for i in rejected_indexes(t):
        assert get(t, rec, i) is None
        assert printed(capfd) == INVALID
        assert put(t, rec, i, "x") is None
        assert printed(capfd) == INVALID
    assert raw(rec, t.memory(3)) == before


@pytest.mark.parametrize("t", [t for t in ALL_TEXT_TABLES if t.capacity], ids=repr)
def test_fixed_capacity_accepts_its_last_slot(table, capfd, t):
    rec = table(t)
    put(t, rec, 31, "last")
    assert get(t, rec, 31) == "last"
    assert raw(rec, 4, t.start + 31 * 81) == b"last"
    assert printed(capfd) == ""


@pytest.mark.parametrize("t", [t for t in ALL_TEXT_TABLES if not t.capacity], ids=repr)
def test_count_bounds_the_index_unsigned(table, capfd, t):
    rec = table(t)
    plant(rec, u32(1), t.count_at)
    assert get(t, rec, 1) is None
    plant(rec, u32(0xFFFFFFFF), t.count_at)  # -1 read unsigned accepts any index
    put(t, rec, 2, "two")
    assert get(t, rec, 2) == "two"
    assert printed(capfd) == INVALID


def test_lag_uplink_name_reader_answers_none_without_message(foreign, capfd):
    data = bytearray(88 + 64)
    data[84:88] = u32(2)
    data[88 + 32:88 + 32 + 5] = b"lag-b"
    lag = foreign("VSLAGStatus", data)
    assert m.VSLAGStatus_get_uplink_name(lag, 1) == "lag-b"
    assert [m.VSLAGStatus_get_uplink_name(lag, i) for i in (2, -1, 2**31 - 1)] == [None] * 3
    assert printed(capfd) == ""


# ---- counts


@pytest.mark.parametrize("record, offset", [
    ("VSUplinkPorts", 0), ("VSUplinkPortIds", 0), ("VSUplinks", 4)])
@pytest.mark.parametrize("stored, read", [(0, 0), (5, 5), (2**31 - 1, 2**31 - 1),
                                          (2**31, -2**31), (2**32 - 1, -1)])
def test_len_reads_the_count_signed(record, offset, stored, read):
    rec = getattr(m, "new_" + record)(1)
    plant(rec, u32(stored), offset)
    assert getattr(m, record + "___len__")(rec) == read


def test_shadow_classes_index_and_measure(capfd):
    ports = libdpcli.VSUplinkPorts(2)
    ports[1] = "vmnic1"
    assert (len(ports), ports[1], ports[0], ports[2]) == (2, "vmnic1", "", None)
    assert printed(capfd) == INVALID


# ---- memory the module knows

@pytest.mark.parametrize("t", [t for t in TEXT_TABLES if not t.capacity], ids=repr)
def test_count_past_the_memory_is_refused(t):
    rec = t.make(1)
    plant(rec, u32(5), t.count_at)
    before = raw(rec, t.memory(1))
    for name, args in [("___getitem__", (rec, 3)), ("___setitem__", (rec, 1, "x"))]:
        raises_exactly(ValueError, f"{t.record}{name}: index {args[1]} lies outside the "
                       "table's memory, which holds 1 entry", getattr(m, t.record + name), *args)
    assert raw(rec, t.memory(1)) == before


def test_lag_names_past_a_short_record_are_refused():
    lag = m.new_VSLAGStatus()
    plant(lag, u32(2), 84)
    raises_exactly(ValueError, "VSLAGStatus___getitem__: index 0 lies outside the table's "
                   "memory, which holds 0 entries", m.VSLAGStatus___getitem__, lag, 0)
    raises_exactly(ValueError, "VSLAGStatus_get_uplink_name: index 1 lies outside the table's "
                   "memory, which holds 0 entries", m.VSLAGStatus_get_uplink_name, lag, 1)
    raises_exactly(ValueError, "VSLAGStatus___setitem__: index 1 lies outside the table's "
                   "memory, which holds 0 entries", m.VSLAGStatus___setitem__, lag, 1, "x")
    assert raw(lag, 88) == bytes(84) + u32(2)


def test_text_read_stops_at_the_end_of_the_memory():
    ports = m.new_VSUplinkPorts(2)
    plant(ports, b"p" * 162, 4)  # no NUL up to the block's end
    assert m.VSUplinkPorts___getitem__(ports, 0) == "p" * 162
    assert m.VSUplinkPorts___getitem__(ports, 1) == "p" * 81


# ---- arguments

TEXT_METHODS = [(t.record + "___getitem__", ()) for t in ALL_TEXT_TABLES] + \
    [(t.record + "___setitem__", ("x",)) for t in ALL_TEXT_TABLES] + \
    [("VSLAGStatus_get_uplink_name", ())]


@pytest.mark.parametrize("name, rest", TEXT_METHODS, ids=[n for n, _ in TEXT_METHODS])
def test_none_record_is_refused(name, rest):
    record = name.split("_")[0]
    raises_exactly(ValueError, null_ref(name, 1, record + " *"),
                   getattr(m, name), None, 0, *rest)


@pytest.mark.parametrize("record", ["VSUplinkPorts", "VSUplinkPortIds", "VSUplinks"])
def test_len_of_none_is_refused(record):
    name = record + "___len__"
    raises_exactly(ValueError, null_ref(name, 1, record + " *"), getattr(m, name), None)


@pytest.mark.parametrize("name, args, n, type_text", [
    ("VSUplinks___getitem__", (lambda: m.new_VSUplinkPorts(1), 0), 1, "VSUplinks *"),
    ("VSUplinks___getitem__", (lambda: m.new_VSUplinks(1), "0"), 2, "int"),
    ("VSUplinks___getitem__", (lambda: m.new_VSUplinks(1), 2**31), 2, "int"),
    ("VSTeamPolicy___setitem__", (lambda: m.new_VSTeamPolicy(), 0, 5), 3, "char const *"),
    ("VSTeamPolicy___setitem__", (lambda: m.new_VSTeamPolicy(), 0, b"x"), 3, "char const *"),
    ("VSUplinkPorts___len__", (lambda: 5,), 1, "VSUplinkPorts *"),
    ("VSLAGStatus_get_uplink_name", (lambda: m.new_VSLAGStatus(), 1.0), 2, "int"),
])
def test_argument_errors_name_the_method(name, args, n, type_text):
    args = [a() if callable(a) else a for a in args]
    error = OverflowError if args[-1] == 2**31 else TypeError
    raises_exactly(error, in_method(name, n, type_text), getattr(m, name), *args)


# ---------------------------------------------------------- record entries

# table, entry record, where the entries start, entry size, the slot filler
RECORD_TABLES = [
    ("LSTeamTable", "LSTeamPolicy", 4, 2748),
    ("RTMIOCtlQuery", "RTM_Portset", 9, 136),
    ("RTMModIOCtlQuery", "RTM_ModInfo", 132, 5),
]


def library_table(foreign, table, start, size, n=3):
    data = bytearray(filler(start + size * n))
    data[0:4] = u32(n)
    return foreign(table, data)


@pytest.mark.parametrize("table, entry, start, size", RECORD_TABLES)
def test_getter_points_into_the_table(foreign, capfd, table, entry, start, size):
    t = library_table(foreign, table, start, size)
    for i in range(3):
        got = bare(getattr(m, table + "___getitem__")(t, i))
        assert int(got) == addr(t) + start + size * i
        assert str(got).endswith("_p_" + entry) and not got.own()
    assert printed(capfd) == ""


@pytest.mark.parametrize("table, entry, start, size", RECORD_TABLES)
@pytest.mark.parametrize("i", [0, 2])
def test_setter_copies_the_whole_entry(foreign, table, entry, start, size, i):
    t = library_table(foreign, table, start, size)
    src = getattr(m, "new_" + entry)()
    plant(src, b"\x5a" * size)
    before = raw(t, start + size * 3)
    assert getattr(m, table + "___setitem__")(t, i, src) is None
    at = start + size * i
    assert raw(t, start + size * 3) == before[:at] + b"\x5a" * size + before[at + size:]


@pytest.mark.parametrize("table, entry, start, size", RECORD_TABLES)
def test_rejected_entry_index_prints_and_reads_no_entry(foreign, capfd, table, entry, start,
                                                        size):
    t = library_table(foreign, table, start, size)
    before = raw(t, start + size * 3)
    for i in (-1, 3, 2**31 - 1):
        assert getattr(m, table + "___getitem__")(t, i) is None
        assert printed(capfd) == INVALID
        # a None entry is not read for a rejected index
        assert getattr(m, table + "___setitem__")(t, i, None) is None
        assert printed(capfd) == INVALID
    assert raw(t, start + size * 3) == before


@pytest.mark.parametrize("table, entry, start, size", RECORD_TABLES)
def test_setter_refuses_a_none_entry_for_an_accepted_index(foreign, table, entry, start, size):
    t = library_table(foreign, table, start, size)
    before = raw(t, start + size * 3)
    name = table + "___setitem__"
    raises_exactly(ValueError, null_ref(name, 3, entry + " const *"), getattr(m, name), t, 1, None)
    assert raw(t, start + size * 3) == before


@pytest.mark.parametrize("table, entry, start, size", RECORD_TABLES)
def test_setter_refuses_an_entry_smaller_than_a_slot(foreign, table, entry, start, size):
    t = library_table(foreign, table, start, size)
    before = raw(t, start + size * 3)
    # the entries of an empty table: a pointer of the entry type with no room
    field = {"LSTeamTable": "lsTeamPolicy", "RTMIOCtlQuery": "rtmPs",
             "RTMModIOCtlQuery": "rtmModId"}[table]
    short = getattr(m, f"{table}_{field}_get")(getattr(m, "new_" + table)())
    name = table + "___setitem__"
    raises_exactly(ValueError, in_method(name, 3, entry + " const *") +
                   f": the value's memory holds 0 bytes, the copy needs {size}",
                   getattr(m, name), t, 0, short)
    assert raw(t, start + size * 3) == before


@pytest.mark.parametrize("table, entry, start, size", RECORD_TABLES)
def test_entries_past_a_records_memory_are_refused(table, entry, start, size):
    t = getattr(m, "new_" + table)()
    plant(t, u32(1))
    for name, args in [("___getitem__", (t, 0)),
                       ("___setitem__", (t, 0, getattr(m, "new_" + entry)()))]:
        raises_exactly(ValueError, f"{table}{name}: index 0 lies outside the table's memory, "
                       "which holds 0 entries", getattr(m, table + name), *args)


@pytest.mark.parametrize("table, entry, start, size", RECORD_TABLES)
def test_entry_methods_refuse_wrong_arguments(table, entry, start, size):
    get_name, set_name = table + "___getitem__", table + "___setitem__"
    raises_exactly(ValueError, null_ref(get_name, 1, table + " *"), getattr(m, get_name), None, 0)
    raises_exactly(ValueError, null_ref(set_name, 1, table + " *"), getattr(m, set_name), None, 0,
                   getattr(m, "new_" + entry)())
    raises_exactly(TypeError, in_method(set_name, 3, entry + " const *"), getattr(m, set_name),
                   getattr(m, "new_" + table)(), 0, m.new_hyp_Name())
    raises_exactly(TypeError, in_method(get_name, 1, table + " *"), getattr(m, get_name),
                   m.new_hyp_Name(), 0)
