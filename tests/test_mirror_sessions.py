"""Mirror session tables: allocating and releasing them, indexing sessions,
walking entities and reading and writing them as text, the lists the host
hands out, and the sessions the simulated host keeps per switch."""

import ctypes
import gc
import socket
import struct

import pytest

import _libdpcli as m
import dpsim
import libdpcli  # noqa: F401  registers the classes, whose destructors free records
from memtools import addr, raw
from mirrortables import mirror_session_table

LIBC = ctypes.CDLL(None)
MAGIC = 0xFACEBEEF
HEAD, SESSION, ENTITY = 20, 232, 52
DVPORT, UPLINK, VLAN, IP, PORT, MAC = range(6)


def poke(obj, offset, data):
    ctypes.memmove(addr(obj) + offset, data, len(data))


def printed(capfd):
    LIBC.fflush(None)  # the module prints with C stdio
    return capfd.readouterr().out


@pytest.fixture
def table():
    """Allocates tables, released when the test ends."""
    made = []

    def alloc(sessions, entities):
        t = m.alloc_dvmirror_session_table(sessions, entities)
        made.append(t)
        return t

    yield alloc
    for t in made:
        try:
            m.free_dvmirror_session_table(t)
        except ValueError:
            pass  # released by the test itself


def entity(type_, text=None):
    e = m.new_DVMirrorEntity()
    m.DVMirrorEntity_type_set(e, type_)
    if text is not None:
        m.DVMirrorEntity_set_entity(e, text)
    return e


def null_ref(func, n, ctype):
    return f"invalid null reference in method '{func}', argument {n} of type '{ctype}'"


def past(func, what, need, room):
    return (f"{func}: the {what} lies past the end of its memory: it needs {need} bytes "
            f"from its address, the block has {room}")


# ----------------------------------------------------------- the table

def test_a_table_of_2_sessions_and_3_entities(table):
    t = table(2, 3)
    assert raw(t, 640) == struct.pack("=IiIIHH", MAGIC, 0, 2, 3, 0, 0) + bytes(620)
    assert m.DVMirrorSessionTable_magicNum_get(t) == 4207853295
    assert m.DVMirrorSessionTable_magicNum_get(t) == m.VS_DVMIRROR_MAGIC_NUM & 0xFFFFFFFF
    assert m.VS_DVMIRROR_MAGIC_NUM == -87114001
    assert addr(m.DVMirrorSessionTable_get_first_session(t)) - addr(t) == 20
    assert addr(m.DVMirrorSessionTable_get_first_session_entity(t, 0)) - addr(t) == 484
    assert not getattr(t, "this", t).own()


@pytest.mark.parametrize("sessions, entities", [(0, 0), (1, 0), (0, 1), (3, 7)])
def test_the_size_of_a_table(table, sessions, entities):
    t = table(sessions, entities)
    end = m.DVMirrorSessionTable_get_first_session_entity(t, entities)
    assert addr(end) - addr(t) == HEAD + SESSION * sessions + ENTITY * entities


@pytest.mark.parametrize("sessions, entities", [
    (-1, 0), (0, -1), (-2**31, -2**31),
    (9256395, 0),     # 20 + 232 n is past 2**31 - 1
    (0, 41297763),    # 20 + 52 n likewise
    (5000000, 20000000),
])
def test_an_allocation_that_cannot_be_made_gives_none(sessions, entities):
    assert m.alloc_dvmirror_session_table(sessions, entities) is None


@pytest.mark.parametrize("args, n, exc", [
    (("1", 0), 1, TypeError), ((0, 1.5), 2, TypeError),
    ((2**31, 0), 1, OverflowError), ((0, -2**31 - 1), 2, OverflowError)])
def test_alloc_conversion_errors(args, n, exc):
    with pytest.raises(exc) as e:
        m.alloc_dvmirror_session_table(*args)
    assert str(e.value) == f"in method 'alloc_dvmirror_session_table', argument {n} of type 'int'"


def test_free_releases_the_table_once(table):
    t = table(1, 1)
    assert m.free_dvmirror_session_table(t) is None
    with pytest.raises(ValueError) as e:
        m.free_dvmirror_session_table(t)
    assert str(e.value) == ("free_dvmirror_session_table: the memory was not allocated by "
                            "alloc_dvmirror_session_table, or was given back already")


def test_free_refuses_a_record_made_by_its_constructor():
    rec = m.new_DVMirrorSessionTable()
    with pytest.raises(ValueError, match="^free_dvmirror_session_table: the memory was not "
                                         "allocated by alloc_dvmirror_session_table"):
        m.free_dvmirror_session_table(rec)
    assert m.DVMirrorSessionTable_numSessions_get(rec) == 0
    m.delete_DVMirrorSessionTable(rec)


def test_free_of_none_frees_nothing():
    assert m.free_dvmirror_session_table(None) is None


def test_the_destructor_refuses_an_allocated_table(table):
    t = table(1, 0)
    with pytest.raises(ValueError) as e:
        m.delete_DVMirrorSessionTable(t)
    assert str(e.value) == ("delete_DVMirrorSessionTable: the record is given back by "
                            "free_dvmirror_session_table, not by a destructor")
    assert m.DVMirrorSessionTable_numSessions_get(t) == 1


def exported():
    lib = ctypes.PyDLL(m.__file__)  # keeps the interpreter lock: refusals raise
    lib.alloc_dvmirror_session_table.argtypes = [ctypes.c_int, ctypes.c_int]
    lib.alloc_dvmirror_session_table.restype = ctypes.c_void_p
    lib.free_dvmirror_session_table.argtypes = [ctypes.c_void_p]
    lib.free_dvmirror_session_table.restype = None
    return lib


def test_the_python_object_does_not_free_the_table():
    t = m.alloc_dvmirror_session_table(1, 0)
    where = addr(t)
    del t
    gc.collect()
    # still the caller's, released through its address
    assert ctypes.string_at(where, 4) == struct.pack("=I", MAGIC)
    exported().free_dvmirror_session_table(where)


def test_the_table_functions_are_exported():
    lib = exported()
    p = lib.alloc_dvmirror_session_table(1, 2)
    assert ctypes.string_at(p, 20) == struct.pack("=IiIIHH", MAGIC, 0, 1, 2, 0, 0)
    assert lib.alloc_dvmirror_session_table(-1, 0) is None
    lib.free_dvmirror_session_table(p)
    with pytest.raises(ValueError, match="or was given back already"):
        lib.free_dvmirror_session_table(p)


def test_pointers_into_a_released_table_stay_usable_while_held(table):
    t = table(1, 1)
    session = m.DVMirrorSessionTable___getitem__(t, 0)
    m.DVMirrorSession_sid_set(session, "s1")
    m.free_dvmirror_session_table(t)
    del t
    gc.collect()
    assert m.DVMirrorSession_sid_get(session) == "s1"


# ------------------------------------------------------------- sessions

@pytest.mark.parametrize("i", [0, 1, 2])
def test_sessions_are_indexed_from_offset_20(table, i):
    t = table(3, 0)
    assert addr(m.DVMirrorSessionTable___getitem__(t, i)) - addr(t) == 20 + 232 * i


@pytest.mark.parametrize("i", [-1, 3, 2**31 - 1, -2**31])
def test_a_rejected_session_index_prints_and_gives_none(table, capfd, i):
    t = table(3, 0)
    printed(capfd)
    assert m.DVMirrorSessionTable___getitem__(t, i) is None
    src = m.new_DVMirrorSession()
    m.DVMirrorSession_sid_set(src, "x")
    before = raw(t, HEAD + 3 * SESSION)
    assert m.DVMirrorSessionTable___setitem__(t, i, src) is None
    assert printed(capfd) == "Invalid array index." * 2
    assert raw(t, HEAD + 3 * SESSION) == before


def test_a_session_is_copied_into_its_slot(table):
    t = table(2, 0)
    src = m.new_DVMirrorSession()
    m.DVMirrorSession_sid_set(src, "span-1")
    m.DVMirrorSession_encapType_set(src, 2)
    m.DVMirrorSession_startIdx_set(src, 7)
    assert m.DVMirrorSessionTable___setitem__(t, 1, src) is None
    assert raw(t, SESSION, HEAD + SESSION) == raw(src, SESSION)
    assert raw(t, SESSION, HEAD) == bytes(SESSION)
    s = m.DVMirrorSessionTable___getitem__(t, 1)
    assert (m.DVMirrorSession_sid_get(s), m.DVMirrorSession_encapType_get(s)) == ("span-1", 2)


def test_a_session_copied_from_short_memory_is_refused(table):
    t = table(1, 0)
    short = m.DVMirrorSessionTable_sessions_get(m.new_DVMirrorSessionTable())  # no room left
    with pytest.raises(ValueError) as e:
        m.DVMirrorSessionTable___setitem__(t, 0, short)
    assert str(e.value) == past("DVMirrorSessionTable___setitem__", "session copied from",
                                232, 0)
    assert raw(t, SESSION, HEAD) == bytes(SESSION)


def test_counts_past_the_table_s_memory_are_refused(table):
    t = table(1, 1)
    m.DVMirrorSessionTable_numSessions_set(t, 3)
    with pytest.raises(ValueError) as e:
        m.DVMirrorSessionTable___getitem__(t, 1)
    assert str(e.value) == past("DVMirrorSessionTable___getitem__", "session", 484, 304)
    with pytest.raises(ValueError) as e:
        m.DVMirrorSessionTable___setitem__(t, 2, m.new_DVMirrorSession())
    assert str(e.value) == past("DVMirrorSessionTable___setitem__", "session", 716, 304)
    with pytest.raises(ValueError) as e:
        m.DVMirrorSessionTable_get_first_session_entity(t, 0)
    assert str(e.value) == past("DVMirrorSessionTable_get_first_session_entity", "entity",
                                768, 304)


def test_the_first_session_of_a_table_without_sessions_is_its_end():
    t = m.new_DVMirrorSessionTable()  # 20 bytes: no session to read
    s = m.DVMirrorSessionTable_get_first_session(t)
    assert addr(s) - addr(t) == 20
    with pytest.raises(ValueError, match="DVMirrorSession.sid lies past"):
        m.DVMirrorSession_sid_get(s)


# ------------------------------------------------------------- entities

@pytest.mark.parametrize("i", [0, 1, 2, 3])
def test_entities_follow_the_sessions(table, i):
    t = table(2, 3)
    assert addr(m.DVMirrorSessionTable_get_first_session_entity(t, i)) - addr(t) == \
        484 + 52 * i


@pytest.mark.parametrize("i", [4, 5, 2**31 - 1, -1, -2**31])
def test_an_entity_index_past_the_table_s_entities_is_refused(table, i):
    t = table(2, 3)
    with pytest.raises(ValueError) as e:
        m.DVMirrorSessionTable_get_first_session_entity(t, i)
    assert str(e.value) == (f"DVMirrorSessionTable_get_first_session_entity: index {i} is "
                            "outside the table's 3 entities")


def test_walking_the_entities_up_to_the_end_of_the_table(table):
    t = table(2, 3)
    e = m.DVMirrorSessionTable_get_first_session_entity(t, 0)
    seen = []
    for _ in range(3):
        seen.append(addr(e) - addr(t))
        e = m.DVMirrorEntity___next__(e)
    assert seen == [484, 536, 588]
    assert addr(e) - addr(t) == 640  # the end: a step past the last entity
    with pytest.raises(ValueError) as info:
        m.DVMirrorEntity___next__(e)
    assert str(info.value) == past("DVMirrorEntity___next__", "entity", 52, 0)
    with pytest.raises(ValueError) as info:
        m.DVMirrorEntity_get_entity(e)
    assert str(info.value) == past("DVMirrorEntity_get_entity", "entity", 52, 0)


def test_entities_keep_the_table_alive(table):
    t = table(0, 2)
    e = m.DVMirrorEntity___next__(m.DVMirrorSessionTable_get_first_session_entity(t, 0))
    m.DVMirrorEntity_type_set(e, VLAN)
    m.DVMirrorEntity_set_entity(e, "42")
    m.free_dvmirror_session_table(t)
    del t
    gc.collect()
    assert m.DVMirrorEntity_get_entity(e) == "42"


# text given, text read back, by type
ENTITY_TEXTS = [
    (DVPORT, "port-17", "port-17"),
    (DVPORT, "p" * 48, "p" * 48),
    (DVPORT, "q" * 60, "q" * 48),
    (DVPORT, "", ""),
    (UPLINK, "vmnic0", "vmnic0"),
    (UPLINK, "u" * 31, "u" * 31),
    (UPLINK, "u" * 32, "u" * 31),
    (UPLINK, "abcdefghij" * 4, "abcdefghij" * 3 + "a"),
    (VLAN, "4095", "4095"),
    (VLAN, "70000", "4464"),
    (VLAN, "  12abc", "12"),
    (VLAN, "+7", "7"),
    (VLAN, "-1", "65535"),
    (VLAN, "abc", "0"),
    (VLAN, "", "0"),
    (IP, "10.1.2.3", "10.1.2.3"),
    (IP, "fe80::1", "fe80::1"),
    (IP, "2001:db8:0:0:0:0:0:1", "2001:db8::1"),
    (IP, "::ffff:10.0.0.1", "::ffff:10.0.0.1"),
    (PORT, "-5", "-5"),
    (PORT, "2147483647", "2147483647"),
    (PORT, "4294967295", "-1"),
    (PORT, " 33 ports", "33"),
    (PORT, "x", "0"),
    (MAC, "00:1a:2B:3c:4d:5e", "00:1a:2b:3c:4d:5e"),
    (MAC, "a:b:c:d:e:f", "0a:0b:0c:0d:0e:0f"),
    (MAC, "FF:FF:FF:FF:FF:FF", "ff:ff:ff:ff:ff:ff"),
]


@pytest.mark.parametrize("type_, text, back", ENTITY_TEXTS)
def test_entity_text_forms(type_, text, back):
    assert m.DVMirrorEntity_get_entity(entity(type_, text)) == back


@pytest.mark.parametrize("type_, text, value", [
    (VLAN, "70000", struct.pack("=H", 4464)),
    (PORT, "-2", struct.pack("=i", -2)),
    (MAC, "00:1a:2B:3c:4d:5e", bytes.fromhex("001a2b3c4d5e")),
    (UPLINK, "u" * 40, b"u" * 31 + b"\0"),
    (DVPORT, "d" * 50, b"d" * 48),
    (DVPORT, "dv", b"dv" + bytes(46)),
])
def test_entity_values_as_stored(type_, text, value):
    e = entity(type_)
    poke(e, 4, b"\xee" * 48)
    m.DVMirrorEntity_set_entity(e, text)
    assert raw(e, len(value), 4) == value


def test_an_ip_entity_switches_between_ipv4_and_ipv6():
    e = entity(IP, "fe80::1")
    assert raw(e, 1, 4) == b"\x01"
    assert raw(e, 16, 8) == socket.inet_pton(socket.AF_INET6, "fe80::1")
    m.DVMirrorEntity_set_entity(e, "10.1.2.3")
    assert raw(e, 1, 4) == b"\x00"
    assert raw(e, 4, 8) == bytes([10, 1, 2, 3])
    assert m.DVMirrorEntity_get_entity(e) == "10.1.2.3"
    for neither in ("10.1.2", "fe80::1::2", "host.example", "", "10.1.2.3 "):
        before = raw(e, 52)
        m.DVMirrorEntity_set_entity(e, neither)
        assert raw(e, 52) == before
    assert m.DVMirrorEntity_get_entity(e) == "10.1.2.3"
    m.DVMirrorEntity_set_entity(e, "::1")
    assert m.DVMirrorEntity_get_entity(e) == "::1"


def test_an_ip_entity_reads_its_flag():
    e = entity(IP)
    poke(e, 4, b"\x00\0\0\0" + bytes([192, 168, 0, 9]) + bytes(12))
    assert m.DVMirrorEntity_get_entity(e) == "192.168.0.9"
    poke(e, 4, b"\x07")  # any non-zero flag reads the 16 bytes
    assert m.DVMirrorEntity_get_entity(e) == "c0a8:9::"


def test_a_mac_stops_at_the_first_byte_that_does_not_read():
    e = entity(MAC, "00:1a:2b:3c:4d:5e")
    m.DVMirrorEntity_set_entity(e, "aa:bb:zz:11")
    assert m.DVMirrorEntity_get_entity(e) == "aa:bb:2b:3c:4d:5e"
    m.DVMirrorEntity_set_entity(e, "nothing")
    assert m.DVMirrorEntity_get_entity(e) == "aa:bb:2b:3c:4d:5e"


@pytest.mark.parametrize("type_", [6, 99, -1])
def test_an_entity_of_another_type_has_no_text(type_):
    e = entity(type_)
    poke(e, 4, b"\x41" * 48)
    m.DVMirrorEntity_set_entity(e, "10.0.0.1")
    assert raw(e, 48, 4) == b"\x41" * 48
    assert m.DVMirrorEntity_get_entity(e) == ""


def test_an_entity_in_short_memory_is_refused():
    # the entity area of a table without entities: its end, no room left
    e = m.DVMirrorSessionTable_get_first_session_entity(m.new_DVMirrorSessionTable(), 0)
    for func, args in [("DVMirrorEntity_get_entity", (e,)),
                       ("DVMirrorEntity_set_entity", (e, "1")),
                       ("DVMirrorEntity___next__", (e,))]:
        with pytest.raises(ValueError) as info:
            getattr(m, func)(*args)
        assert str(info.value) == past(func, "entity", 52, 0)


@pytest.mark.parametrize("func, args, n, ctype", [
    ("DVMirrorEntity_get_entity", (None,), 1, "DVMirrorEntity *"),
    ("DVMirrorEntity___next__", (None,), 1, "DVMirrorEntity *"),
    ("DVMirrorEntity_set_entity", (None, "1"), 1, "DVMirrorEntity *"),
    ("DVMirrorEntity_set_entity", ("entity", None), 2, "char const *"),
    ("DVMirrorSessionTable___getitem__", (None, 0), 1, "DVMirrorSessionTable *"),
    ("DVMirrorSessionTable___setitem__", (None, 0, "session"), 1, "DVMirrorSessionTable *"),
    ("DVMirrorSessionTable___setitem__", ("table", 0, None), 3, "DVMirrorSession const *"),
    ("DVMirrorSessionTable_get_first_session", (None,), 1, "DVMirrorSessionTable *"),
    ("DVMirrorSessionTable_get_first_session_entity", (None, 0), 1, "DVMirrorSessionTable *"),
    ("VSDVMirrorSessionIDs___getitem__", (None, 0), 1, "VSDVMirrorSessionIDs *"),
    ("VSPromiscSessionActiveDsts___getitem__", (None, 0), 1, "VSPromiscSessionActiveDsts *"),
    ("VSPromiscSessionActiveDsts___setitem__", (None, 0, 1), 1,
     "VSPromiscSessionActiveDsts *"),
])
def test_null_records_are_refused(table, func, args, n, ctype):
    given = {"entity": entity(VLAN, "5"), "table": table(1, 0),
             "session": m.new_DVMirrorSession()}
    args = tuple(given.get(a, a) if isinstance(a, str) and a in given else a for a in args)
    with pytest.raises(ValueError) as e:
        getattr(m, func)(*args)
    assert str(e.value) == null_ref(func, n, ctype)
    assert m.DVMirrorEntity_get_entity(given["entity"]) == "5"


@pytest.mark.parametrize("func, args, n, ctype, exc", [
    ("DVMirrorEntity_set_entity", ("entity", 5), 2, "char const *", TypeError),
    ("DVMirrorEntity_set_entity", ("session", "1"), 1, "DVMirrorEntity *", TypeError),
    ("DVMirrorEntity_get_entity", ("table",), 1, "DVMirrorEntity *", TypeError),
    ("DVMirrorEntity___next__", (5,), 1, "DVMirrorEntity *", TypeError),
    ("DVMirrorSessionTable___getitem__", ("table", "0"), 2, "int", TypeError),
    ("DVMirrorSessionTable___getitem__", ("table", 2**31), 2, "int", OverflowError),
    ("DVMirrorSessionTable___setitem__", ("table", 0, "entity"), 3, "DVMirrorSession const *",
     TypeError),
    ("DVMirrorSessionTable_get_first_session_entity", ("entity", 0), 1,
     "DVMirrorSessionTable *", TypeError),
    ("free_dvmirror_session_table", ("session",), 1, "DVMirrorSessionTable *", TypeError),
    ("VSDVMirrorSessionIDs___getitem__", ("ids", 1.0), 2, "int", TypeError),
    ("VSPromiscSessionActiveDsts___setitem__", ("dsts", 0, -1), 3, "hyp_SwitchPortID",
     OverflowError),
    ("VSPromiscSessionActiveDsts___setitem__", ("dsts", 0, 2**32), 3, "hyp_SwitchPortID",
     OverflowError),
])
def test_conversion_errors(table, func, args, n, ctype, exc):
    given = {"entity": entity(VLAN), "table": table(1, 0), "session": m.new_DVMirrorSession(),
             "ids": m.new_VSDVMirrorSessionIDs(), "dsts": m.new_VSPromiscSessionActiveDsts()}
    args = tuple(given.get(a, a) if isinstance(a, str) and a in given else a for a in args)
    with pytest.raises(exc) as e:
        getattr(m, func)(*args)
    assert str(e.value) == f"in method '{func}', argument {n} of type '{ctype}'"


@pytest.mark.parametrize("name", ["MIRROR_ENCAP_TYPE", "MIRROR_ASSERT"])
def test_the_markers_do_nothing(name):
    assert getattr(m, name)() is None
    with pytest.raises(TypeError, match=rf"^{name}\(\) takes exactly 0 arguments"):
        getattr(m, name)(1)


def test_the_methods_on_the_shadow_classes(table):
    t = table(1, 2)
    s = t.get_first_session()
    assert isinstance(s, libdpcli.DVMirrorSession)
    e = t.get_first_session_entity(0)
    e.type = MAC
    e.set_entity("01:02:03:04:05:06")
    assert (e.get_entity(), addr(e.__next__()) - addr(e)) == ("01:02:03:04:05:06", 52)
    assert addr(t[0]) == addr(s)


# ------------------------------------------------- the lists, as records

def test_a_rejected_list_index(capfd):
    ids, dsts = m.new_VSDVMirrorSessionIDs(), m.new_VSPromiscSessionActiveDsts()
    printed(capfd)
    assert m.VSDVMirrorSessionIDs___getitem__(ids, 0) is None
    assert m.VSPromiscSessionActiveDsts___getitem__(dsts, 0) == 0
    assert m.VSPromiscSessionActiveDsts___setitem__(dsts, -1, 5) is None
    assert printed(capfd) == "Invalid array index." * 3


def test_list_entries_past_the_record_s_memory_are_refused():
    ids, dsts = m.new_VSDVMirrorSessionIDs(), m.new_VSPromiscSessionActiveDsts()
    m.VSDVMirrorSessionIDs_numEntries_set(ids, 2)
    m.VSPromiscSessionActiveDsts_numEntries_set(dsts, 2)
    cases = [("VSDVMirrorSessionIDs___getitem__", (ids, 1), "session id", 72),
             ("VSPromiscSessionActiveDsts___getitem__", (dsts, 1), "port id", 16),
             ("VSPromiscSessionActiveDsts___setitem__", (dsts, 0, 9), "port id", 12)]
    for func, args, what, need in cases:
        with pytest.raises(ValueError) as e:
            getattr(m, func)(*args)
        assert str(e.value) == past(func, what, need, 8)


# ------------------------------------------------- the simulated host

def make_switch(name="dvs-a", alias="alias-a"):
    assert m.VSDVS_CreateVSwitch(name, alias, "", 0, 0, 0, 0, 0) == 0


# (sid, dname, flags, destinations, sources in, sources out); entities as
# (type, text)
SPAN = ("span-1", "Span one", 0, [(DVPORT, "port-9")], [(VLAN, "100"), (IP, "10.0.0.7")],
        [(MAC, "00:1a:2b:3c:4d:5e")])
RSPAN = ("rspan-2", "Remote span", m.VS_DVMIRROR_FLAG_DST_ENCAP, [(IP, "fe80::2")], [],
         [(UPLINK, "vmnic1")])


_MADE = []


@pytest.fixture(autouse=True)
def _release_tables():
    yield
    while _MADE:
        m.free_dvmirror_session_table(_MADE.pop())


def session_table(*sessions, version=m.VS_DVMIRROR_VERSION_V3):
    """A table made by the module, laid out session after session; released
    when the test ends."""
    return mirror_session_table(_MADE, version, [
        ({"sid": sid, "dname": dname, "flags": flags, "snapLen": 128 + k, "encapVlan": 10 + k},
         dst, src_in, src_out)
        for k, (sid, dname, flags, dst, src_in, src_out) in enumerate(sessions)])


def read_table(t):
    """The sessions of a table as the tuples above, with version and the
    other fields checked by the caller through the records."""
    out = []
    for k in range(m.DVMirrorSessionTable_numSessions_get(t)):
        s = m.DVMirrorSessionTable___getitem__(t, k)
        runs = []
        e = None
        first = m.DVMirrorSession_startIdx_get(s)
        for count in (m.DVMirrorSession_numDstEntities_get(s),
                      m.DVMirrorSession_numSrcInEntities_get(s),
                      m.DVMirrorSession_numSrcOutEntities_get(s)):
            run = []
            for _ in range(count):
                e = m.DVMirrorSessionTable_get_first_session_entity(t, first) if e is None \
                    else m.DVMirrorEntity___next__(e)
                run.append((m.DVMirrorEntity_type_get(e), m.DVMirrorEntity_get_entity(e)))
            runs.append(run)
        out.append((m.DVMirrorSession_sid_get(s), m.DVMirrorSession_dname_get(s),
                    m.DVMirrorSession_flags_get(s), *runs))
    return out


def sessions_of(name="dvs-a"):
    status, t = m.VSDVS_GetDVMirrorSessions(name, "alias-a")
    assert status == 0
    return read_table(t)


def ids_of(name="dvs-a"):
    status, ids = m.VSHYP_GetDVMirrorSessionIDs(name)
    assert status == 0
    return [m.VSDVMirrorSessionIDs___getitem__(ids, i)
            for i in range(m.VSDVMirrorSessionIDs_numEntries_get(ids))]


def test_a_new_switch_has_no_sessions():
    make_switch()
    status, t = m.VSDVS_GetDVMirrorSessions("dvs-a", "alias-a")
    assert status == 0
    assert raw(t, 20) == struct.pack("=IiIIHH", MAGIC, 0, 0, 0, 0, 0)
    assert ids_of() == []


def test_sessions_appended_are_read_back():
    make_switch()
    t = session_table(SPAN, RSPAN)
    assert m.VSDVS_AppendDVMirrorSessions("dvs-a", "alias-a", t) == 0
    assert sessions_of() == [
        ("span-1", "Span one", 0, [(DVPORT, "port-9")], [(VLAN, "100"), (IP, "10.0.0.7")],
         [(MAC, "00:1a:2b:3c:4d:5e")]),
        ("rspan-2", "Remote span", 8, [(IP, "fe80::2")], [], [(UPLINK, "vmnic1")])]


def test_the_table_handed_out():
    make_switch()
    m.VSDVS_AppendDVMirrorSessions("dvs-a", "alias-a", session_table(SPAN, RSPAN))
    status, t = m.VSDVS_GetDVMirrorSessions("dvs-a", "alias-a")
    size = HEAD + 2 * SESSION + 6 * ENTITY
    assert raw(t, 20) == struct.pack("=IiIIHH", MAGIC, m.VS_DVMIRROR_VERSION_V3, 2, 6, 0, 0)
    second = m.DVMirrorSessionTable___getitem__(t, 1)
    assert [m.DVMirrorSession_startIdx_get(second), m.DVMirrorSession_snapLen_get(second),
            m.DVMirrorSession_encapVlan_get(second)] == [4, 129, 11]
    last = m.DVMirrorSessionTable_get_first_session_entity(t, 5)
    assert addr(last) - addr(t) == size - ENTITY


def test_sessions_appended_later_come_after():
    make_switch()
    m.VSDVS_AppendDVMirrorSessions("dvs-a", "alias-a", session_table(RSPAN))
    m.VSDVS_AppendDVMirrorSessions("dvs-a", "alias-a",
                                   session_table(SPAN, version=m.VS_DVMIRROR_VERSION_V4))
    assert [s[0] for s in sessions_of()] == ["rspan-2", "span-1"]
    assert ids_of() == [b"rspan-2" + bytes(25), b"span-1" + bytes(26)]
    status, t = m.VSDVS_GetDVMirrorSessions("dvs-a", "alias-a")
    assert m.DVMirrorSessionTable_version_get(t) == m.VS_DVMIRROR_VERSION_V4


def test_a_table_handed_out_can_be_appended_elsewhere():
    make_switch()
    make_switch("dvs-b", "alias-b")
    m.VSDVS_AppendDVMirrorSessions("dvs-a", "alias-a", session_table(SPAN, RSPAN))
    status, t = m.VSDVS_GetDVMirrorSessions("dvs-a", "alias-a")
    assert m.VSDVS_AppendDVMirrorSessions("dvs-b", "alias-b", t) == 0
    assert sessions_of("dvs-b") == sessions_of("dvs-a")


@pytest.mark.parametrize("second", [(SPAN,), (RSPAN, SPAN)])
def test_an_id_taken_is_refused_and_nothing_appended(second):
    make_switch()
    m.VSDVS_AppendDVMirrorSessions("dvs-a", "alias-a", session_table(SPAN))
    assert m.VSDVS_AppendDVMirrorSessions("dvs-a", "alias-a", session_table(*second)) == \
        m.HYP_EXISTS
    assert [s[0] for s in sessions_of()] == ["span-1"]


def test_an_id_given_twice_in_one_table_is_refused():
    make_switch()
    assert m.VSDVS_AppendDVMirrorSessions("dvs-a", "alias-a", session_table(SPAN, SPAN)) == \
        m.HYP_EXISTS
    assert sessions_of() == []


def test_removing_a_session():
    make_switch()
    m.VSDVS_AppendDVMirrorSessions("dvs-a", "alias-a", session_table(SPAN, RSPAN))
    assert m.VSDVS_RemoveDVMirrorSession("dvs-a", "alias-a", "span-1") == 0
    assert [s[0] for s in sessions_of()] == ["rspan-2"]
    assert m.VSDVS_RemoveDVMirrorSession("dvs-a", "alias-a", "span-1") == m.HYP_NOT_FOUND
    assert m.VSHYP_GetDVMirrorSessionStats("dvs-a", "span-1", m.new_VSDVMirrorSessionStats()) \
        == m.HYP_NOT_FOUND


def test_an_id_of_32_bytes():
    make_switch()
    sid = "i" * 32
    m.VSDVS_AppendDVMirrorSessions("dvs-a", "alias-a", session_table((sid, "", 0, [], [], [])))
    assert ids_of() == [sid.encode()]
    assert m.VSDVS_RemoveDVMirrorSession("dvs-a", "alias-a", sid) == 0


def test_clearing_the_sessions():
    make_switch()
    m.VSDVS_AppendDVMirrorSessions("dvs-a", "alias-a", session_table(SPAN, RSPAN))
    assert m.VSDVS_ClearDVMirrorSessions("dvs-a", "alias-a") == 0
    assert sessions_of() == []
    status, t = m.VSDVS_GetDVMirrorSessions("dvs-a", "alias-a")
    assert m.DVMirrorSessionTable_version_get(t) == 0


def test_statistics_are_zero_with_the_session_s_name():
    make_switch()
    m.VSDVS_AppendDVMirrorSessions("dvs-a", "alias-a", session_table(SPAN))
    stats = m.new_VSDVMirrorSessionStats()
    poke(stats, 0, b"\xff" * 121)
    assert m.VSHYP_GetDVMirrorSessionStats("dvs-a", "span-1", stats) == 0
    assert raw(stats, 121) == bytes(40) + b"Span one" + bytes(73)


def promisc(sid, flags, *ports, other=()):
    return (sid, sid, flags, [(PORT, str(p)) for p in ports] + list(other), [], [])


def test_the_active_destinations_of_the_promiscuous_sessions():
    make_switch()
    legacy = m.VS_DVMIRROR_FLAG_LEGACY
    m.VSDVS_AppendDVMirrorSessions("dvs-a", "alias-a", session_table(
        promisc("legacy_promiscuous", legacy, 7, 3, other=[(DVPORT, "port-1")]),
        promisc("off", legacy | m.VS_DVMIRROR_FLAG_DISABLED, 11),
        promisc("plain", 0, 12),
        promisc("again", legacy, 3, 4)))
    status, dsts = m.VSHYP_GetPromiscSessionActiveDsts("dvs-a")
    assert status == 0
    n = m.VSPromiscSessionActiveDsts_numEntries_get(dsts)
    assert (m.VSPromiscSessionActiveDsts_totalEntries_get(dsts), n) == (3, 3)
    assert [m.VSPromiscSessionActiveDsts___getitem__(dsts, i) for i in range(n)] == [7, 3, 4]
    m.VSPromiscSessionActiveDsts___setitem__(dsts, 2, 2**32 - 1)
    assert m.VSPromiscSessionActiveDsts___getitem__(dsts, 2) == 2**32 - 1


def test_the_list_indexers_on_the_host_s_lists(capfd):
    make_switch()
    m.VSDVS_AppendDVMirrorSessions("dvs-a", "alias-a", session_table(SPAN))
    status, ids = m.VSHYP_GetDVMirrorSessionIDs("dvs-a")
    status, dsts = m.VSHYP_GetPromiscSessionActiveDsts("dvs-a")
    printed(capfd)
    assert m.VSDVMirrorSessionIDs___getitem__(ids, 1) is None
    assert m.VSDVMirrorSessionIDs___getitem__(ids, -1) is None
    assert m.VSPromiscSessionActiveDsts___getitem__(dsts, 0) == 0  # numEntries is 0
    assert printed(capfd) == "Invalid array index." * 3


def test_sessions_go_with_their_switch():
    make_switch()
    m.VSDVS_AppendDVMirrorSessions("dvs-a", "alias-a", session_table(SPAN))
    assert m.VSDVS_DestroyVSwitch("dvs-a") == 0
    assert m.VSDVS_GetDVMirrorSessions("dvs-a", "alias-a") == [m.HYP_NOT_FOUND, None]
    make_switch()
    assert sessions_of() == []


def test_reset_empties_the_sessions():
    make_switch()
    m.VSDVS_AppendDVMirrorSessions("dvs-a", "alias-a", session_table(SPAN))
    dpsim.reset()
    make_switch()
    assert sessions_of() == []


UNKNOWN_SWITCH = [
    ("VSDVS_GetDVMirrorSessions", ("nosuch", "alias"), [m.HYP_NOT_FOUND, None]),
    ("VSDVS_AppendDVMirrorSessions", ("nosuch", "alias", "table"), m.HYP_NOT_FOUND),
    ("VSDVS_RemoveDVMirrorSession", ("nosuch", "alias", "span-1"), m.HYP_NOT_FOUND),
    ("VSDVS_ClearDVMirrorSessions", ("nosuch", "alias"), m.HYP_NOT_FOUND),
    ("VSHYP_GetDVMirrorSessionIDs", ("nosuch",), [m.HYP_NOT_FOUND, None]),
    ("VSHYP_GetDVMirrorSessionStats", ("nosuch", "span-1", "stats"), m.HYP_NOT_FOUND),
    ("VSHYP_GetPromiscSessionActiveDsts", ("nosuch",), [m.HYP_NOT_FOUND, None]),
]


@pytest.mark.parametrize("func, args, result", UNKNOWN_SWITCH)
def test_an_unknown_switch_is_not_found(func, args, result):
    given = {"table": session_table(SPAN), "stats": m.new_VSDVMirrorSessionStats()}
    args = tuple(given.get(a, a) for a in args)
    assert getattr(m, func)(*args) == result


NULLS = [
    ("VSDVS_GetDVMirrorSessions", (None, "alias")),
    ("VSDVS_GetDVMirrorSessions", ("dvs-a", None)),
    ("VSDVS_AppendDVMirrorSessions", (None, "alias", "table")),
    ("VSDVS_AppendDVMirrorSessions", ("dvs-a", None, "table")),
    ("VSDVS_AppendDVMirrorSessions", ("dvs-a", "alias", None)),
    ("VSDVS_RemoveDVMirrorSession", (None, "alias", "span-1")),
    ("VSDVS_RemoveDVMirrorSession", ("dvs-a", None, "span-1")),
    ("VSDVS_ClearDVMirrorSessions", (None, "alias")),
    ("VSDVS_ClearDVMirrorSessions", ("dvs-a", None)),
    ("VSHYP_GetDVMirrorSessionIDs", (None,)),
    ("VSHYP_GetDVMirrorSessionStats", (None, "span-1", "stats")),
    ("VSHYP_GetDVMirrorSessionStats", ("dvs-a", "span-1", None)),
    ("VSHYP_GetPromiscSessionActiveDsts", (None,)),
]


@pytest.mark.parametrize("func, args", NULLS)
def test_a_null_argument_is_a_bad_parameter(func, args):
    given = {"table": session_table(SPAN), "stats": m.new_VSDVMirrorSessionStats()}
    args = tuple(given.get(a, a) for a in args)
    result = getattr(m, func)(*args)
    assert (result[0] if isinstance(result, list) else result) == m.HYP_BAD_PARAM
    if isinstance(result, list):
        assert result[1] is None


def broken(change):
    t = session_table(SPAN, RSPAN)
    change(t)
    return t


# Tables the host refuses, whatever switch they go to.
MALFORMED = {
    "magic number": lambda t: m.DVMirrorSessionTable_magicNum_set(t, 0xFACEBEEE),
    "empty session id": lambda t: m.DVMirrorSession_sid_set(
        m.DVMirrorSessionTable___getitem__(t, 1), ""),
    "entities past the table's": lambda t: m.DVMirrorSession_startIdx_set(
        m.DVMirrorSessionTable___getitem__(t, 1), 5),
    "entity counts past the table's": lambda t: m.DVMirrorSession_numSrcOutEntities_set(
        m.DVMirrorSessionTable___getitem__(t, 0), 4),
    "start past the table's entities": lambda t: m.DVMirrorSession_startIdx_set(
        m.DVMirrorSessionTable___getitem__(t, 0), 2**32 - 1),
}


@pytest.mark.parametrize("case", MALFORMED)
def test_a_malformed_table_is_a_bad_parameter(case):
    assert m.VSDVS_AppendDVMirrorSessions("nosuch", "alias", broken(MALFORMED[case])) == \
        m.HYP_BAD_PARAM


@pytest.mark.parametrize("case", MALFORMED)
def test_a_malformed_table_appends_nothing(case):
    make_switch()
    assert m.VSDVS_AppendDVMirrorSessions("dvs-a", "alias-a", broken(MALFORMED[case])) == \
        m.HYP_BAD_PARAM
    assert sessions_of() == []


def test_a_table_whose_counts_run_past_its_memory_is_not_passed(table):
    t = table(1, 1)
    m.DVMirrorSessionTable_numEntities_set(t, 4)
    with pytest.raises(ValueError) as e:
        m.VSDVS_AppendDVMirrorSessions("dvs-a", "alias-a", t)
    assert str(e.value) == ("VSDVS_AppendDVMirrorSessions: the table's 1 sessions and 4 "
                            "entities need 460 bytes, its memory holds 304")
    assert dpsim.calls("VSDVS_AppendDVMirrorSessions") == []


@pytest.mark.parametrize("func, args, n, ctype, exc", [
    ("VSDVS_RemoveDVMirrorSession", ("dvs-a", "alias", "s" * 33), 3, "char [32]", TypeError),
    ("VSHYP_GetDVMirrorSessionStats", ("dvs-a", "s" * 33, None), 2, "char [32]", TypeError),
    ("VSHYP_GetDVMirrorSessionStats", ("dvs-a", "s", "table"), 3, "VSDVMirrorSessionStats *",
     TypeError),
    ("VSDVS_AppendDVMirrorSessions", ("dvs-a", "alias", "stats"), 3, "DVMirrorSessionTable *",
     TypeError),
    ("VSDVS_AppendDVMirrorSessions", (5, "alias", "table"), 1, "char const *", TypeError),
    ("VSDVS_GetDVMirrorSessions", ("dvs-a", 5), 2, "char const *", TypeError),
])
def test_library_call_conversion_errors(table, func, args, n, ctype, exc):
    given = {"table": table(0, 0), "stats": m.new_VSDVMirrorSessionStats()}
    args = tuple(given.get(a, a) if isinstance(a, str) else a for a in args)
    with pytest.raises(exc) as e:
        getattr(m, func)(*args)
    assert str(e.value) == f"in method '{func}', argument {n} of type '{ctype}'"
    assert dpsim.calls(func) == []


def test_the_session_id_goes_down_as_32_bytes():
    m.VSDVS_RemoveDVMirrorSession("dvs-a", "alias-a", "span-1")
    assert dpsim.calls("VSDVS_RemoveDVMirrorSession") == \
        [(b"dvs-a", b"alias-a", b"span-1" + bytes(26))]


class Changing:
    """`this` is `first` at the first read and `then` at every later one."""

    def __init__(self, first, then):
        self.reads, self.then = [first], then

    @property
    def this(self):
        return self.reads.pop() if self.reads else self.then


def test_the_table_checked_is_the_table_passed(table):
    good, lying = table(0, 0), table(0, 0)
    m.DVMirrorSessionTable_numSessions_set(lying, 1000)
    assert m.VSDVS_AppendDVMirrorSessions("nosuch", "alias", Changing(good, lying)) == \
        m.HYP_NOT_FOUND
    assert dpsim.calls("VSDVS_AppendDVMirrorSessions") == [(b"nosuch", b"alias", addr(good))]
    with pytest.raises(ValueError, match="the table's 1000 sessions and 0 entities"):
        m.VSDVS_AppendDVMirrorSessions("nosuch", "alias", Changing(lying, good))


def test_an_earlier_bad_argument_is_reported_first():
    with pytest.raises(TypeError) as e:
        m.VSDVS_AppendDVMirrorSessions(5, "alias", m.new_hyp_Name())
    assert str(e.value) == \
        "in method 'VSDVS_AppendDVMirrorSessions', argument 1 of type 'char const *'"
    with pytest.raises(TypeError) as e:
        m.VSDVS_AppendDVMirrorSessions("dvs-a", "alias", m.new_hyp_Name())
    assert str(e.value) == \
        "in method 'VSDVS_AppendDVMirrorSessions', argument 3 of type 'DVMirrorSessionTable *'"


@pytest.mark.parametrize("args, given", [((), 0), (("a", "b"), 2), (("a", "b", None, None), 4)])
def test_append_counts_its_arguments(args, given):
    with pytest.raises(TypeError) as e:
        m.VSDVS_AppendDVMirrorSessions(*args)
    assert str(e.value) == \
        f"VSDVS_AppendDVMirrorSessions() takes exactly 3 arguments ({given} given)"
