"""The switch tables' methods: indexers over count-bounded tables with their
answer to a rejected index, refusals past memory the module knows, None
records and wrong arguments."""

import ctypes

import pytest

import _libdpcli as m
from memtools import addr, bare, filler, plant, printed, raw
import dpsim
import libdpcli


INVALID = "Invalid array index."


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


# -------------------------------------------------------------- switch list

def switch_list(foreign, list_type, names, count=None):
    size = 128 if list_type == 1 else 81
    data = bytearray(8 + size * len(names))
    data[0:4] = u32(len(names) if count is None else count)
    data[4:8] = u32(list_type)
    for i, name in enumerate(names):
        data[8 + size * i:8 + size * i + len(name)] = name.encode()
    return foreign("VSList", data)


@pytest.mark.parametrize("list_type, size", [(1, 128), (2, 81), (0, 81)])
def test_switch_list_names_by_list_type(foreign, capfd, list_type, size):
    names = ["vSwitch0", "dvs-" + "x" * 70, "vSwitch2"]
    lst = switch_list(foreign, list_type, names)
    assert [m.VSList___getitem__(lst, i) for i in range(3)] == names
    assert raw(lst, 8, 8 + size) == names[1][:8].encode()
    assert printed(capfd) == ""


@pytest.mark.parametrize("count, i", [(2, 2), (2, -1), (2, 2**31 - 1), (0, 0), (-1, 0),
                                      (-2**31, 0)])
def test_switch_list_rejects_with_a_line_end(foreign, capfd, count, i):
    lst = switch_list(foreign, 1, ["a", "b"], count)
    assert m.VSList___getitem__(lst, i) is None
    assert printed(capfd) == "Invalid array index\n"


def test_switch_list_past_the_memory_is_refused():
    lst = m.new_VSList()
    plant(lst, u32(1) + u32(1))
    raises_exactly(ValueError, "VSList___getitem__: index 0 lies outside the table's memory, "
                   "which holds 0 entries", m.VSList___getitem__, lst, 0)


# ---------------------------------------------------------------- LAG walk

def lag(name, uplinks, state=1):
    head = bytearray(88)
    head[0:4] = u32(state)
    head[8:8 + len(name)] = name.encode()
    head[84:88] = u32(len(uplinks))
    return bytes(head) + b"".join(u.encode().ljust(32, b"\0") for u in uplinks)


def test_walk_visits_each_lag_of_a_table(foreign, capfd):
    body = lag("lag-a", ["vmnic0", "vmnic1", "vmnic2"]) + lag("lag-b", [])
    table = foreign("VSLAGTable", u32(2) + body)
    first = m.VSLAGTable_vs_lag_table_first_lag(table)
    assert int(bare(first)) == addr(table) + 4
    assert str(bare(first)).endswith("_p_VSLAGStatus") and not bare(first).own()
    second = m.VSLAGStatus_vs_lag_table_next_lag(first)
    assert int(bare(second)) == addr(table) + 4 + 88 + 96 == addr(table) + 188
    assert (m.VSLAGStatus_get_name(first), m.VSLAGStatus_get_name(second)) == ("lag-a", "lag-b")
    assert [m.VSLAGStatus___getitem__(first, i) for i in range(3)] == \
        ["vmnic0", "vmnic1", "vmnic2"]
    assert m.VSLAGStatus_get_uplink_name(second, 0) is None
    # one step per LAG ends where the table does
    end = m.VSLAGStatus_vs_lag_table_next_lag(second)
    assert int(bare(end)) == addr(table) + 4 + len(body)
    assert printed(capfd) == ""


def test_walk_through_the_shadow_classes(foreign):
    table = foreign("VSLAGTable", u32(2) + lag("a", ["u"]) + lag("b", ["v", "w"]))
    seen, status = [], m.VSLAGTable_vs_lag_table_first_lag(table)
    for _ in range(2):
        seen.append((status.get_name(), status.numUplinks, status.state, status[0]))
        status = status.vs_lag_table_next_lag()
    assert seen == [("a", 1, 1, "u"), ("b", 2, 1, "v")]


def test_walk_stays_inside_memory_the_module_knows():
    table = m.new_VSLAGTable()
    end = m.VSLAGTable_vs_lag_table_first_lag(table)
    assert int(bare(end)) == addr(table) + 4  # where the 4-byte record ends
    raises_exactly(ValueError, "VSLAGStatus_vs_lag_table_next_lag: the record's memory holds 0 "
                   "bytes from its address, its head needs 88",
                   m.VSLAGStatus_vs_lag_table_next_lag, end)
    raises_exactly(ValueError, "VSLAGStatus_get_name: the record's memory holds 0 bytes from "
                   "its address, its head needs 88", m.VSLAGStatus_get_name, end)
    status = m.new_VSLAGStatus()
    assert int(bare(m.VSLAGStatus_vs_lag_table_next_lag(status))) == addr(status) + 88
    plant(status, u32(1), 84)
    raises_exactly(ValueError, "VSLAGStatus_vs_lag_table_next_lag: the next LAG would start 120 "
                   "bytes on, past the table's memory, which ends 88 bytes on",
                   m.VSLAGStatus_vs_lag_table_next_lag, status)


def test_lag_name_runs_to_its_nul_but_not_past_the_memory():
    status = m.new_VSLAGStatus()
    plant(status, b"n" * 80, 8)
    assert m.VSLAGStatus_get_name(status) == "n" * 80


@pytest.mark.parametrize("name, record", [
    ("VSLAGTable_vs_lag_table_first_lag", "VSLAGTable"),
    ("VSLAGStatus_vs_lag_table_next_lag", "VSLAGStatus"),
    ("VSLAGStatus_get_name", "VSLAGStatus"),
    ("FABQuery_get_val_in_bytes", "FABQuery")])
def test_walkers_refuse_none_and_other_records(name, record):
    raises_exactly(ValueError, null_ref(name, 1, record + " *"), getattr(m, name), None)
    raises_exactly(TypeError, in_method(name, 1, record + " *"), getattr(m, name),
                   m.new_hyp_Name())


# --------------------------------------------------------- multicast entries

# reader, record, where the entries start, the count's offset, entry size
MCAST = [
    ("VSMcastFilters_get_mac_entry", "VSMcastFilters", 8, 4, 6),
    ("VSMcastFilters_get_ip_entry", "VSMcastFilters", 8, 4, 4),
    ("VSMcastFilters_get_ipv6_entry", "VSMcastFilters", 8, 4, 16),
    ("VSMcastFilterStats_get_ip_entry", "VSMcastFilterStats", 28, 24, 4),
    ("VSMcastFilterStats_get_ipv6_entry", "VSMcastFilterStats", 28, 24, 16),
]
ENTRY_BYTES = {
    6: [bytes([0x01, 0x00, 0x5E, 0x7F, 0xFF, 0xFA]), bytes([0x33, 0x33, 0, 0, 0, 0x0C])],
    4: [bytes([239, 255, 255, 250]), bytes([224, 0, 0, 251])],
    16: [bytes.fromhex("ff020000000000000000000000000001"),
         bytes.fromhex("00000000000000000000ffff0a000001")],
}
TEXTS = {6: ["01:00:5e:7f:ff:fa", "33:33:00:00:00:0c"],
         4: ["239.255.255.250", "224.0.0.251"],
         16: ["ff02::1", "::ffff:10.0.0.1"]}


def mcast_table(foreign, record, start, count_at, size, count=2):
    data = bytearray(filler(start)) + b"".join(ENTRY_BYTES[size])
    data[count_at:count_at + 4] = u32(count)
    return foreign(record, data)


@pytest.mark.parametrize("reader, record, start, count_at, size", MCAST)
def test_multicast_entries_as_address_texts(foreign, reader, record, start, count_at, size):
    table = mcast_table(foreign, record, start, count_at, size)
    assert [getattr(m, reader)(table, i) for i in range(2)] == TEXTS[size]


@pytest.mark.parametrize("reader, record, start, count_at, size", MCAST)
@pytest.mark.parametrize("i", [2, -1, 2**31 - 1])
def test_multicast_count_bounds_the_index(foreign, reader, record, start, count_at, size, i):
    table = mcast_table(foreign, record, start, count_at, size)
    raises_exactly(ValueError, f"{reader}: index {i} is outside the table, which has 2 entries",
                   getattr(m, reader), table, i)


@pytest.mark.parametrize("reader, record, start, count_at, size", MCAST)
def test_multicast_entries_past_the_memory_are_refused(reader, record, start, count_at, size):
    table = getattr(m, "new_" + record)()
    raises_exactly(ValueError, f"{reader}: index 0 is outside the table, which has 0 entries",
                   getattr(m, reader), table, 0)
    plant(table, u32(1), count_at)
    raises_exactly(ValueError, f"{reader}: index 0 lies outside the table's memory, which "
                   "holds 0 entries", getattr(m, reader), table, 0)


@pytest.mark.parametrize("reader, record, start, count_at, size", MCAST)
def test_multicast_readers_refuse_none(reader, record, start, count_at, size):
    raises_exactly(ValueError, null_ref(reader, 1, record + " *"), getattr(m, reader), None, 0)
    raises_exactly(TypeError, in_method(reader, 2, "int"), getattr(m, reader),
                   getattr(m, "new_" + record)(), None)


# --------------------------------------------------------------- MAC entries

def mac_entry(i):
    return bytes([0, 0x50, 0x56, 0, 0, i]) + bytes([1]) + u32(100 + i) + b"\0" + \
        (10 + i).to_bytes(2, "little") + u32(5000) + u32(i)


def test_mac_entry_copy_is_owned_and_apart_from_the_run(foreign, capfd):
    run = foreign("VSMACEntry", b"".join(mac_entry(i) for i in range(3)))
    copy = m.VSMACEntry___getitem__(run, 2)
    assert bare(copy).own() and addr(copy) not in range(addr(run), addr(run) + 66)
    assert raw(copy, 22) == mac_entry(2)
    assert (copy.macAddress, copy.portID, copy.vid) == ("00:50:56:00:00:02", 102, 12)
    plant(run, bytes(66))
    assert raw(copy, 22) == mac_entry(2)
    del copy
    assert printed(capfd) == ""  # freed with its owner, nothing reported


def test_mac_entry_index_counts_from_the_given_entry(foreign):
    run = foreign("VSMACEntry", b"".join(mac_entry(i) for i in range(3)))
    second = foreign("VSMACEntry", b"")
    ctypes.c_void_p.from_address(id(second) + object.__basicsize__).value = addr(run) + 22
    assert raw(m.VSMACEntry___getitem__(second, 1), 22) == mac_entry(2)
    # a library's run has no known bound: the caller keeps to its table
    assert raw(m.VSMACEntry___getitem__(second, -1), 22) == mac_entry(0)


@pytest.mark.parametrize("i, held", [(1, 1), (-1, 1)])
def test_mac_entry_outside_a_known_block_is_refused(i, held):
    entry = m.new_VSMACEntry()
    raises_exactly(ValueError, f"VSMACEntry___getitem__: index {i} lies outside the table's "
                   f"memory, which holds {held} entry", m.VSMACEntry___getitem__, entry, i)
    assert raw(m.VSMACEntry___getitem__(entry, 0), 22) == bytes(22)


def test_mac_entries_of_a_table_block_are_bounded_by_it():
    table = m.new_VSMACTable()  # the head alone: its entries have no room
    entries = m.VSMACTable_macEntries_get(table)
    raises_exactly(ValueError, "VSMACEntry___getitem__: index 0 lies outside the table's "
                   "memory, which holds 0 entries", m.VSMACEntry___getitem__, entries, 0)


@pytest.mark.parametrize("mac", [b"\x00\x11\x22\x33\x44\x55", bytearray(b"\x00\x11\x22\x33\x44\x55"),
                                 memoryview(b"\x00\x11\x22\x33\x44\x55\x66\x77"),
                                 b"\x00\x11\x22\x33\x44\x55 and more"])
def test_set_mac_address_copies_six_bytes(mac):
    entry = m.new_VSMACEntry()
    plant(entry, b"\x99" * 22)
    assert m.VSMACEntry_set_mac_address(entry, mac) is None
    assert raw(entry, 22) == b"\x00\x11\x22\x33\x44\x55" + b"\x99" * 16
    assert m.VSMACEntry_macAddress_get(entry) == "00:11:22:33:44:55"


MAC_TYPE = "(unsigned char *mac_str, SIZE)"


@pytest.mark.parametrize("mac, error, text", [
    ("00:11:22:33:44:55", TypeError, in_method("VSMACEntry_set_mac_address", 2, MAC_TYPE)),
    (None, TypeError, in_method("VSMACEntry_set_mac_address", 2, MAC_TYPE)),
    (6, TypeError, in_method("VSMACEntry_set_mac_address", 2, MAC_TYPE)),
    (b"\x00\x11\x22", ValueError,
     "VSMACEntry_set_mac_address: the address has 3 bytes, a MAC address needs 6"),
    (b"", ValueError, "VSMACEntry_set_mac_address: the address has 0 bytes, a MAC address needs 6"),
])
def test_set_mac_address_refuses_what_is_not_six_bytes(mac, error, text):
    entry = m.new_VSMACEntry()
    plant(entry, b"\x99" * 22)
    raises_exactly(error, text, m.VSMACEntry_set_mac_address, entry, mac)
    assert raw(entry, 22) == b"\x99" * 22


def test_set_mac_address_refuses_none_record():
    raises_exactly(ValueError, null_ref("VSMACEntry_set_mac_address", 1, "VSMACEntry *"),
                   m.VSMACEntry_set_mac_address, None, b"123456")
    raises_exactly(TypeError, in_method("VSMACEntry_set_mac_address", 1, "VSMACEntry *"),
                   m.VSMACEntry_set_mac_address, m.new_hyp_Name(), b"123456")


def test_mac_entry_reader_refuses_none():
    raises_exactly(ValueError, null_ref("VSMACEntry___getitem__", 1, "VSMACEntry *"),
                   m.VSMACEntry___getitem__, None, 0)


# ----------------------------------------------------------- property value

@pytest.mark.parametrize("length, value", [(0, b""), (3, b"abc"), (7, b"abcdef\0")])
def test_query_value_is_prop_len_bytes(length, value):
    query = m.new_FABQuery()
    m.FABQuery_propValue_set(query, "abcdef")
    m.FABQuery_propLen_set(query, length)
    assert m.FABQuery_get_val_in_bytes(query) == value


@pytest.mark.parametrize("length, text", [
    (-1, "FABQuery_get_val_in_bytes: the query's propLen is negative (-1)"),
    (5, "FABQuery_get_val_in_bytes: the query's propLen is 5 but its propValue is null")])
def test_query_value_without_bytes_to_read_is_refused(length, text):
    query = m.new_FABQuery()
    m.FABQuery_propLen_set(query, length)
    raises_exactly(ValueError, text, m.FABQuery_get_val_in_bytes, query)


def test_empty_query_has_empty_value():
    assert m.FABQuery_get_val_in_bytes(m.new_FABQuery()) == b""


# ----------------------------------------------------------- request records

class Alloc:
    """An allocator of a table: its partner, record, entry, the block's base
    and entry size, its count field, the message of a failure, and the
    smallest count whose size no longer fits in 32 signed bits."""

    def __init__(self, alloc, free, record, entry, base, per, count, failed, too_many):
        self.alloc, self.free, self.record, self.entry = alloc, free, record, entry
        self.base, self.per, self.count, self.failed = base, per, count, failed
        self.too_many = too_many

    def __repr__(self):
        return self.alloc

    def size(self, n):
        return self.base + self.per * n


TABLE_ALLOCS = [
    Alloc("alloc_ls_team_table", "free_ls_team_table", "LSTeamTable", "LSTeamPolicy", 4, 2748,
          "numLSTeam", "", 781472),
    Alloc("alloc_rtm_query", "free_rtm_query", "RTMIOCtlQuery", "RTM_Portset", 9, 136,
          "numPortsets", "Calloc failed for RTMIOCtlQuery", 15790321),
    Alloc("alloc_rtm_mod_query", "free_rtm_mod_query", "RTMModIOCtlQuery", "RTM_ModInfo", 132, 5,
          "numMod", "Calloc failed for RTMModIOCtlQuery", 429496704),
]
# every allocator with its partner and a call that makes one
ALL_ALLOCS = [(a.alloc, a.free, a.record, (2,)) for a in TABLE_ALLOCS] + [
    ("alloc_fab_query", "free_fab_query", "FABQuery", (4,)),
    ("alloc_vs_info", "free_vs_info", "VSInfo", ())]


@pytest.fixture
def given_back():
    """Gives back at the end of the test what the test did not."""
    made = []

    def keep(free, rec):
        made.append((free, rec))
        return rec
    yield keep
    for free, rec in made:
        if int(bare(rec)):
            getattr(m, free)(rec)


@pytest.mark.parametrize("a", TABLE_ALLOCS, ids=repr)
@pytest.mark.parametrize("n", [0, 1, 2])
def test_table_is_zeroed_and_counts_its_entries(given_back, capfd, a, n):
    t = given_back(a.free, getattr(m, a.alloc)(n))
    assert str(bare(t)).endswith("_p_" + a.record) and not bare(t).own()
    assert raw(t, a.size(n)) == u32(n) + bytes(a.size(n) - 4)
    assert getattr(m, f"{a.record}_{a.count}_get")(t) == n
    assert printed(capfd) == ""


def test_rtm_query_of_two_portsets(given_back):
    q = given_back("free_rtm_query", m.alloc_rtm_query(2))
    assert raw(q, 281) == b"\x02" + bytes(280)
    assert (m.RTMIOCtlQuery_numPortsets_get(q), m.RTMIOCtlQuery_maxAllowedOutage_get(q)) == (2, 0)


@pytest.mark.parametrize("a", TABLE_ALLOCS, ids=repr)
def test_table_memory_is_exactly_its_entries(given_back, capfd, a):
    t = given_back(a.free, getattr(m, a.alloc)(2))
    entry = getattr(m, "new_" + a.entry)()
    plant(entry, b"\x33" * a.per)
    getattr(m, a.record + "___setitem__")(t, 1, entry)
    assert raw(t, a.per, a.base + a.per) == b"\x33" * a.per
    assert int(bare(getattr(m, a.record + "___getitem__")(t, 1))) == addr(t) + a.base + a.per
    # a count raised past what was allocated reaches no further
    plant(t, u32(3))
    raises_exactly(ValueError, f"{a.record}___getitem__: index 2 lies outside the table's "
                   "memory, which holds 2 entries", getattr(m, a.record + "___getitem__"), t, 2)
    assert printed(capfd) == ""


@pytest.mark.parametrize("a", TABLE_ALLOCS, ids=repr)
def test_table_size_is_reckoned_in_32_signed_bits(capfd, a):
    for n in (-1, -2**31, a.too_many, 2**31 - 1):
        assert getattr(m, a.alloc)(n) is None
        assert printed(capfd) == a.failed


@pytest.mark.parametrize("alloc, free, record, args", ALL_ALLOCS)
def test_given_back_once_the_handle_holds_null(capfd, alloc, free, record, args):
    rec = getattr(m, alloc)(*args)
    assert getattr(m, free)(rec) is None
    assert int(bare(rec)) == 0 and not bare(rec).own()
    raises_exactly(ValueError, null_ref(free, 1, record + " *"), getattr(m, free), rec)
    assert getattr(m, free)(None) is None
    assert printed(capfd) == ""


@pytest.mark.parametrize("alloc, free, record, args", ALL_ALLOCS)
def test_partner_refuses_memory_its_allocator_did_not_make(foreign, alloc, free, record, args):
    text = f"{free}: the memory was not allocated by {alloc}, or was given back already"
    made = getattr(m, "new_" + record)(*((2,) if record == "VSRuntimeOptions" else ()))
    raises_exactly(ValueError, text, getattr(m, free), made)
    assert made.own() and int(made)  # untouched, still Python's
    raises_exactly(ValueError, text, getattr(m, free), foreign(record, bytes(16)))
    raises_exactly(TypeError, in_method(free, 1, record + " *"), getattr(m, free),
                   m.new_hyp_Name())


@pytest.mark.parametrize("alloc, free, record, args", ALL_ALLOCS)
def test_destructor_leaves_an_allocated_record_to_its_partner(given_back, alloc, free, record,
                                                              args):
    rec = given_back(free, getattr(m, alloc)(*args))
    raises_exactly(ValueError, f"delete_{record}: the record is given back by {free}, not by a "
                   "destructor", getattr(m, "delete_" + record), rec)
    assert int(bare(rec))


def test_collected_handle_frees_nothing_and_reports_nothing(capfd):
    t = libdpcli.alloc_ls_team_table(1)
    assert type(t) is libdpcli.LSTeamTable and not t.thisown
    at = addr(t)
    plant(t, b"kept", 4)
    del t
    assert ctypes.string_at(at + 4, 4) == b"kept"  # the caller gives it back
    assert printed(capfd) == ""
    lib = ctypes.PyDLL(m.__file__)
    lib.free_ls_team_table.argtypes = [ctypes.c_void_p]
    lib.free_ls_team_table(at)


def test_entry_pointer_outlives_the_table_it_points_into():
    t = m.alloc_ls_team_table(2)
    policy = m.LSTeamTable___getitem__(t, 1)
    m.free_ls_team_table(t)
    policy.name = "team-b"  # the memory goes with its last pointer
    assert policy.name == "team-b"


def test_shadow_class_of_an_allocated_query(given_back, capfd):
    q = given_back("free_rtm_query", libdpcli.alloc_rtm_query(1))
    q[0] = libdpcli.RTM_Portset()
    q[0].psName = "DSwitch"
    assert (type(q).__name__, q.numPortsets, q[0].psName) == ("RTMIOCtlQuery", 1, "DSwitch")
    assert q[1] is None
    assert printed(capfd) == INVALID


# ---- the property query and switch information


@pytest.mark.parametrize("size, value", [(5, bytes(5)), (1, b"\0")])
def test_property_query_owns_a_zeroed_value_buffer(given_back, size, value):
    q = given_back("free_fab_query", m.alloc_fab_query(size))
    assert raw(q, 4) == u32(size)
    assert int.from_bytes(raw(q, 8, 4), "little") != 0
    assert m.FABQuery_get_val_in_bytes(q) == value


@pytest.mark.parametrize("size", [0, -1, -2**31])
def test_property_query_without_a_positive_size_has_no_buffer(given_back, capfd, size):
    q = given_back("free_fab_query", m.alloc_fab_query(size))
    assert raw(q, 12) == u32(size) + bytes(8)
    assert printed(capfd) == ""
    if size == 0:
        assert m.FABQuery_get_val_in_bytes(q) == b""


def test_property_query_given_back_with_a_value_the_setter_stored():
    q = m.alloc_fab_query(8)
    m.FABQuery_propValue_set(q, "mtu=9000")  # frees the buffer, stores a copy
    assert m.FABQuery_propValue_get(q) == "mtu=9000"
    assert m.free_fab_query(q) is None  # the copy goes with the query


def test_switch_information_record(given_back, capfd):
    info = given_back("free_vs_info", m.alloc_vs_info())
    assert str(bare(info)).endswith("_p_VSInfo") and not bare(info).own()
    assert raw(info, 210) == bytes(210)
    m.VSInfo_numSinkPorts_set(info, 7)  # the last field lies inside
    assert m.VSInfo_numSinkPorts_get(info) == 7
    assert printed(capfd) == ""


# ---- the same functions from native code

def test_allocators_are_exported_for_native_code():
    # PyDLL keeps the interpreter lock and raises what the call set
    lib = ctypes.PyDLL(m.__file__)
    lib.alloc_rtm_mod_query.restype = ctypes.c_void_p
    lib.alloc_rtm_mod_query.argtypes = [ctypes.c_int]
    lib.free_rtm_mod_query.argtypes = [ctypes.c_void_p]
    lib.alloc_vs_info.restype = ctypes.c_void_p
    p = lib.alloc_rtm_mod_query(3)
    assert ctypes.string_at(p, 147) == u32(3) + bytes(143)
    lib.free_rtm_mod_query(p)
    with pytest.raises(ValueError, match="^free_rtm_mod_query: the memory was not allocated by "):
        lib.free_rtm_mod_query(p)  # given back already
    lib.free_rtm_mod_query(None)
    info = lib.alloc_vs_info()
    assert ctypes.string_at(info, 210) == bytes(210)
    lib.free_vs_info.argtypes = [ctypes.c_void_p]
    lib.free_vs_info(info)


# ------------------------------------------------------ the host's switches

@pytest.mark.parametrize("status, text", [(0xBAD0003, "bad0003"), (-1, "ffffffff"), (1, "1")])
@pytest.mark.parametrize("list_type", [1, 2])
def test_failed_switch_list_prints_the_status_in_hex(capfd, status, text, list_type):
    dpsim.set_result("VSHYP_GetSwitches", status)
    assert m.VSHYP_GetSwitchesPy(list_type) is None
    assert printed(capfd) == f"failed: {text}\n"
    assert [c[0] for c in dpsim.calls("VSHYP_GetSwitches")] == [list_type]


def test_switch_list_call_that_gives_no_list_is_none(capfd):
    dpsim.set_result("VSHYP_GetSwitches", 0)  # succeeds but writes nothing
    assert m.VSHYP_GetSwitchesPy(1) is None
    assert printed(capfd) == ""


def test_switch_list_call_raises_what_the_library_raises():
    dpsim.set_raise("VSHYP_GetSwitches", KeyError, "no switch store")
    with pytest.raises(KeyError, match="no switch store"):
        m.VSHYP_GetSwitchesPy(1)


@pytest.mark.parametrize("value, error", [("1", TypeError), (2**31, OverflowError)])
def test_switch_list_type_is_an_int(value, error):
    raises_exactly(error, in_method("VSHYP_GetSwitchesPy", 1, "VSListType"),
                   m.VSHYP_GetSwitchesPy, value)


def hosted_switches(list_type, names):
    """The host's switch list through VSHYP_GetSwitchesPy once the switches
    are made; skipped where the simulated host keeps no switches."""
    create = getattr(m, "VSDVS_CreateVSwitch", None)
    if create is None:
        pytest.skip("the simulated host keeps no switches in this build")
    for i, name in enumerate(names):
        assert create(name, f"dvs-{i}", f"id-{i}", 64, 0, 1500, 7, 0) == 0
    return m.VSHYP_GetSwitchesPy(list_type)


@pytest.mark.parametrize("list_type, names", [(1, ["ps1", "ps2"]), (2, ["dvs-0", "dvs-1"])])
def test_host_switch_list_is_pythons(capfd, list_type, names):
    lst = hosted_switches(list_type, ["ps1", "ps2"])
    assert bare(lst).own()
    assert [lst[i] for i in range(lst.count)] == names
    assert printed(capfd) == ""
    del lst  # its destructor frees it; nothing is reported
    assert printed(capfd) == ""


def test_host_switch_list_given_back_early():
    lst = hosted_switches(1, ["ps1"])
    assert m.free_switches(lst) is None
    assert int(bare(lst)) == 0 and not bare(lst).own()
    raises_exactly(ValueError, null_ref("free_switches", 1, "VSList *"), m.free_switches, lst)
    with pytest.raises(ValueError, match="delete_VSList"):
        m.delete_VSList(lst)


# ---- free_switches on what Python owns through the module, and nothing else

def test_free_switches_gives_back_a_list_python_owns(capfd):
    lst = libdpcli.VSList()
    assert m.free_switches(lst) is None
    assert int(lst.this) == 0 and not lst.thisown
    raises_exactly(ValueError, null_ref("free_switches", 1, "VSList *"), m.free_switches, lst)
    del lst  # nothing left to free, nothing reported
    assert printed(capfd) == ""


def test_free_switches_refuses_a_list_it_does_not_own(foreign):
    library = foreign("VSList", u32(0) + u32(1))
    raises_exactly(ValueError, "free_switches: the list is not owned by Python (borrowed, owned "
                   "by the library, or already released)", m.free_switches, library)
    assert int(library)  # the handle keeps its pointer


def test_free_switches_refuses_what_is_not_a_list():
    assert m.free_switches(None) is None
    raises_exactly(TypeError, in_method("free_switches", 1, "VSList *"), m.free_switches,
                   m.new_hyp_Name())


def test_indexed_tables_iterate_over_their_count_or_not_at_all():
    ports = libdpcli.VSUplinkPorts(2)
    ports[0], ports[1] = "vmnic0", "vmnic1"
    assert list(ports) == ["vmnic0", "vmnic1"]
    with pytest.raises(TypeError):
        iter(libdpcli.VSTeamPolicy())  # no count: indexing alone
