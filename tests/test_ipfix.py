"""IPFIX: the per-port property record with its observation id and
collector table, made, read and written from Python values; the exported
native functions behind them; the simulated host's counters and granular
settings."""

import ctypes
import struct

import pytest

import _libdpcli as m
import dpsim
import libdpcli  # noqa: F401  the record classes
from diag_host import make_switch

RECORD = 184        # the record; the observation id text follows it
TABLE = 24          # the collector table, 8 entries of 20 bytes
COLLECTOR = 20
NOT_MADE = ("Delete_IpfixOvlPortProp: the record was not made by New_IpfixOvlPortProp, or "
            "was given back already")


def arg_error(fn, n, ctype):
    return f"in method '{fn}', argument {n} of type '{ctype}'"


@pytest.fixture
def prop():
    """A record made by New_IpfixOvlPortProp, released when the test ends."""
    made = []

    def make(text=""):
        p = m.New_IpfixOvlPortProp(text)
        made.append(p)
        return p

    yield make
    for p in made:
        if int(p.this):
            m.Delete_IpfixOvlPortProp(p)


def raw(p, n, at=0):
    return ctypes.string_at(int(p.this) + at, n)


def collector_bytes(p, i):
    return raw(p, COLLECTOR, TABLE + COLLECTOR * i)


# ---- New_IpfixOvlPortProp and Delete_IpfixOvlPortProp

def test_new_with_the_empty_text_is_a_zero_record(prop):
    p = prop("")
    assert isinstance(p, libdpcli.IpfixOvlPortProp)
    assert raw(p, RECORD) == bytes(RECORD)
    assert m.IpfixOvlPortProp_get_virtualObsID(p) == ""
    assert p.this.own() is False  # released with Delete_IpfixOvlPortProp


@pytest.mark.parametrize("text, stored", [
    ("obs-1", b"obs-1"),
    ("caf\u00e9", "caf\u00e9".encode()),  # the length is in UTF-8 bytes
    ("a" * 65535, b"a" * 65535),
])
def test_new_copies_the_text_behind_the_record(prop, text, stored):
    p = prop(text)
    assert m.IpfixOvlPortProp_virtualObsLen_get(p) == len(stored)
    assert raw(p, RECORD) == bytes(14) + struct.pack("=H", len(stored)) + bytes(RECORD - 16)
    assert raw(p, len(stored), RECORD) == stored
    assert m.IpfixOvlPortProp_get_virtualObsID(p) == text


@pytest.mark.parametrize("text, error, message", [
    ("a" * 65536, ValueError, "Too long virutalObsID, the maximun length is 65535."),
    (None, ValueError, "Missing virtualObsID"),
    (5, ValueError, "Missing virtualObsID"),
    (b"obs", ValueError, "Missing virtualObsID"),
    ("\ud800", ValueError, "Missing virtualObsID"),
])
def test_new_refuses(text, error, message):
    with pytest.raises(error) as info:
        m.New_IpfixOvlPortProp(text)
    assert type(info.value) is error and str(info.value) == message


def test_new_takes_one_argument():
    with pytest.raises(TypeError, match=r"New_IpfixOvlPortProp\(\) takes exactly 1 argument"):
        m.New_IpfixOvlPortProp()


def test_the_observation_id_reads_up_to_a_zero_byte(prop):
    p = prop("ab\0cd")
    assert m.IpfixOvlPortProp_virtualObsLen_get(p) == 5
    assert m.IpfixOvlPortProp_get_virtualObsID(p) == "ab"


def test_an_observation_length_past_the_record_is_refused(prop):
    p = prop("abcde")
    m.IpfixOvlPortProp_virtualObsLen_set(p, 100)
    with pytest.raises(ValueError) as info:
        m.IpfixOvlPortProp_get_virtualObsID(p)
    assert str(info.value) == ("IpfixOvlPortProp_get_virtualObsID: the record's memory has "
                               "189 bytes, 284 are needed")


def test_delete_releases_the_record_and_the_handle():
    p = m.New_IpfixOvlPortProp("x")
    assert m.Delete_IpfixOvlPortProp(p) is None
    assert int(p.this) == 0 and repr(p) == "<IpfixOvlPortProp (released)>"


def test_a_pointer_into_a_deleted_record_keeps_its_memory():
    p = m.New_IpfixOvlPortProp("x")
    m.IpfixOvlPortProp_set_collectors(p, [("10.0.0.1", 4739)])
    first = m.IpfixOvlPortProp_collectors_get(p)
    m.Delete_IpfixOvlPortProp(p)
    assert m.DVSIpfixOvlCollector_collectorPort_get(first) == 4739


def test_delete_refuses_a_record_made_by_its_constructor():
    p = libdpcli.IpfixOvlPortProp()
    with pytest.raises(ValueError) as info:
        m.Delete_IpfixOvlPortProp(p)
    assert str(info.value) == NOT_MADE
    assert int(p.this) != 0  # still Python's, for its destructor


def test_a_destructor_refuses_a_record_its_partner_gives_back(prop):
    p = prop("x")
    with pytest.raises(ValueError) as info:
        m.delete_IpfixOvlPortProp(p)
    assert str(info.value) == ("delete_IpfixOvlPortProp: the record is given back by "
                               "Delete_IpfixOvlPortProp, not by a destructor")
    assert m.IpfixOvlPortProp_get_virtualObsID(p) == "x"


def test_delete_refuses_a_handle_released_before(prop):
    p = prop("x")
    m.Delete_IpfixOvlPortProp(p)
    with pytest.raises(ValueError) as info:
        m.Delete_IpfixOvlPortProp(p)
    assert str(info.value) == ("invalid null reference in method 'Delete_IpfixOvlPortProp', "
                               "argument 1 of type 'IpfixOvlPortProp *'")


def test_delete_of_none_does_nothing():
    assert m.Delete_IpfixOvlPortProp(None) is None


@pytest.mark.parametrize("arg", [5, "x", m.new_hyp_Name()])
def test_delete_argument_error(arg):
    with pytest.raises(TypeError) as info:
        m.Delete_IpfixOvlPortProp(arg)
    assert str(info.value) == arg_error("Delete_IpfixOvlPortProp", 1, "IpfixOvlPortProp *")


# ---- the collector table

def test_two_collectors_are_written_and_read_back(prop):
    p = prop()
    assert m.IpfixOvlPortProp_set_collectors(p, [("10.0.0.1", 4739), ("fe80::1", 2055)]) is None
    assert m.IpfixOvlPortProp_collectorCount_get(p) == 2
    assert collector_bytes(p, 0) == (b"\x0a\x00\x00\x01" + bytes(12) +
                                     struct.pack("=H", 4739) + b"\x00\x00")
    assert collector_bytes(p, 1) == (b"\xfe\x80" + bytes(13) + b"\x01" +
                                     struct.pack("=H", 2055) + b"\x01\x00")
    assert m.IpfixOvlPortProp_get_collectors(p) == [("10.0.0.1", 4739), ("fe80::1", 2055)]


def test_an_ipv4_collector_replaces_an_ipv6_one_in_its_slot(prop):
    p = prop()
    m.IpfixOvlPortProp_set_collectors(p, [("2001:db8::7", 9995)])
    m.IpfixOvlPortProp_set_collectors(p, [("192.0.2.9", 9996)])
    assert m.IpfixOvlPortProp_get_collectors(p) == [("192.0.2.9", 9996)]
    # Only the first 4 address bytes are written; the rest is not read.
    assert collector_bytes(p, 0)[:4] == b"\xc0\x00\x02\x09"


@pytest.mark.parametrize("port, stored", [(70000, 4464), (65535, 65535), (0, 0), (-1, 65535)])
def test_the_port_keeps_its_low_16_bits(prop, port, stored):
    p = prop()
    m.IpfixOvlPortProp_set_collectors(p, [("10.0.0.1", port)])
    assert m.IpfixOvlPortProp_get_collectors(p) == [("10.0.0.1", stored)]


@pytest.mark.parametrize("collectors", [[], (), [("1.1.1.1", 1)] * 8, (("1.1.1.1", 1),)])
def test_any_sequence_of_up_to_eight_collectors(prop, collectors):
    p = prop()
    m.IpfixOvlPortProp_set_collectors(p, collectors)
    assert m.IpfixOvlPortProp_get_collectors(p) == list(collectors)


@pytest.mark.parametrize("n, shown", [(9, 9), (264, 8)])  # the count's low 8 bits
def test_too_many_collectors_leave_the_record_as_it_was(prop, n, shown):
    p = prop()
    m.IpfixOvlPortProp_set_collectors(p, [("10.0.0.1", 1), ("10.0.0.2", 2)])
    before = raw(p, RECORD)
    with pytest.raises(ValueError) as info:
        m.IpfixOvlPortProp_set_collectors(p, [("10.0.0.9", 9)] * n)
    assert str(info.value) == f"Too many collectors({shown}), the maximum is 8"
    assert raw(p, RECORD) == before


@pytest.mark.parametrize("item, message", [
    ((1, 2), "Missing collector IP or Port"),
    (("10.0.0.1",), "Missing collector IP or Port"),
    (("10.0.0.1", 1, 2), "Missing collector IP or Port"),
    (["10.0.0.1", 1], "Missing collector IP or Port"),
    (("10.0.0.1", "1"), "Missing collector IP or Port"),
    (("10.0.0.1", 1.5), "Missing collector IP or Port"),
    (("10.0\0.0.1", 1), "Missing collector IP or Port"),
    ("10.0.0.1", "Missing collector IP or Port"),
    (("collector.example", 4739), "Invalid collector IP: collector.example"),
    (("10.0.0", 4739), "Invalid collector IP: 10.0.0"),
    (("", 4739), "Invalid collector IP: "),
])
def test_a_bad_item_stops_after_the_items_before_it(prop, item, message):
    p = prop()
    with pytest.raises(ValueError) as info:
        m.IpfixOvlPortProp_set_collectors(p, [("10.0.0.1", 4739), item, ("10.0.0.3", 3)])
    assert type(info.value) is ValueError and str(info.value) == message
    # Counted already, and the first entry written; the third is not.
    assert m.IpfixOvlPortProp_collectorCount_get(p) == 3
    assert collector_bytes(p, 0)[:4] == b"\x0a\x00\x00\x01"
    assert collector_bytes(p, 2) == bytes(COLLECTOR)


@pytest.mark.parametrize("value", [5, None, {"10.0.0.1": 1}])
def test_the_collectors_must_be_a_sequence(prop, value):
    p = prop()
    with pytest.raises(TypeError) as info:
        m.IpfixOvlPortProp_set_collectors(p, value)
    assert str(info.value) == ("IpfixOvlPortProp_set_collectors: the collectors must be a "
                               "list of (address, port) tuples")
    assert m.IpfixOvlPortProp_collectorCount_get(p) == 0


def test_a_count_past_the_table_is_refused(prop):
    p = prop()
    m.IpfixOvlPortProp_collectorCount_set(p, 9)
    with pytest.raises(ValueError) as info:
        m.IpfixOvlPortProp_get_collectors(p)
    assert str(info.value) == ("IpfixOvlPortProp_get_collectors: the record counts 9 "
                               "collectors, its table holds 8")


def test_the_collector_list_of_a_table(prop):
    p = prop()
    m.IpfixOvlPortProp_set_collectors(p, [("10.0.0.1", 1), ("::", 2), ("10.0.0.3", 3)])
    table = m.IpfixOvlPortProp_collectors_get(p)
    assert m.ipfixOvlCollectorsList(2, table) == [("10.0.0.1", 1), ("::", 2)]
    assert m.ipfixOvlCollectorsList(0, table) == []
    assert m.ipfixOvlCollectorsList(8, table)[3:] == [("0.0.0.0", 0)] * 5


def test_the_collector_list_stays_inside_a_table_of_ours(new):
    one = new("DVSIpfixOvlCollector")
    assert m.ipfixOvlCollectorsList(1, one) == [("0.0.0.0", 0)]
    with pytest.raises(ValueError) as info:
        m.ipfixOvlCollectorsList(2, one)
    assert str(info.value) == ("ipfixOvlCollectorsList: the record's memory has 20 bytes, "
                               "40 are needed")


def test_the_collector_list_of_no_table():
    assert m.ipfixOvlCollectorsList(0, None) == []
    with pytest.raises(ValueError) as info:
        m.ipfixOvlCollectorsList(1, None)
    assert str(info.value) == ("invalid null reference in method 'ipfixOvlCollectorsList', "
                               "argument 2 of type 'DVSIpfixOvlCollector *'")


@pytest.mark.parametrize("args, n, ctype, error", [
    ((256, None), 1, "hyp_uint8", OverflowError),
    ((-1, None), 1, "hyp_uint8", OverflowError),
    (("1", None), 1, "hyp_uint8", TypeError),
    ((1, 5), 2, "DVSIpfixOvlCollector *", TypeError),
    ((1, m.new_hyp_Name()), 2, "DVSIpfixOvlCollector *", TypeError),
])
def test_the_collector_list_argument_errors(args, n, ctype, error):
    with pytest.raises(error) as info:
        m.ipfixOvlCollectorsList(*args)
    assert type(info.value) is error
    assert str(info.value) == arg_error("ipfixOvlCollectorsList", n, ctype)


# ---- the source address

def test_the_source_address_round_trips(prop):
    p = prop()
    assert m.IpfixOvlPortProp_get_sourceIP(p) == "0.0.0.0"
    assert m.IpfixOvlPortProp_set_sourceIP(p, "1.2.3.4") is None
    assert raw(p, 4, 20) == b"\x01\x02\x03\x04"
    assert m.IpfixOvlPortProp_get_sourceIP(p) == "1.2.3.4"


@pytest.mark.parametrize("text, message", [
    ("10.0.0", "Invalid sourceIP: 10.0.0"),
    ("fe80::1", "Invalid sourceIP: fe80::1"),
    (None, "Missing sourceIP"),
    (16909060, "Missing sourceIP"),
])
def test_a_bad_source_address_leaves_it_unchanged(prop, text, message):
    p = prop()
    m.IpfixOvlPortProp_set_sourceIP(p, "1.2.3.4")
    with pytest.raises(ValueError) as info:
        m.IpfixOvlPortProp_set_sourceIP(p, text)
    assert str(info.value) == message
    assert m.IpfixOvlPortProp_get_sourceIP(p) == "1.2.3.4"


# ---- the methods' arguments

METHODS = [
    ("IpfixOvlPortProp_get_collectors", ()),
    ("IpfixOvlPortProp_set_collectors", ([],)),
    ("IpfixOvlPortProp_get_sourceIP", ()),
    ("IpfixOvlPortProp_set_sourceIP", ("1.2.3.4",)),
    ("IpfixOvlPortProp_get_virtualObsID", ()),
]


@pytest.mark.parametrize("fn, rest", METHODS)
def test_a_method_refuses_none(fn, rest):
    with pytest.raises(ValueError) as info:
        getattr(m, fn)(None, *rest)
    assert str(info.value) == (f"invalid null reference in method '{fn}', "
                               "argument 1 of type 'IpfixOvlPortProp *'")


@pytest.mark.parametrize("fn, rest", METHODS)
@pytest.mark.parametrize("record", [5, "p", m.new_hyp_Name()])
def test_a_method_argument_error(fn, rest, record):
    with pytest.raises(TypeError) as info:
        getattr(m, fn)(record, *rest)
    assert str(info.value) == arg_error(fn, 1, "IpfixOvlPortProp *")


def test_the_methods_are_the_shadow_class_s_own(prop):
    p = prop("obs")
    p.set_collectors([("10.0.0.1", 4739)])
    p.set_sourceIP("10.1.1.1")
    assert (p.get_collectors(), p.get_sourceIP(), p.get_virtualObsID()) == (
        [("10.0.0.1", 4739)], "10.1.1.1", "obs")


# ---- the exported native functions

def native(name, restype, *argtypes):
    fn = getattr(ctypes.PyDLL(m.__file__), name)
    fn.restype, fn.argtypes = restype, list(argtypes)
    return fn


def test_the_native_record_functions_are_exported():
    new = native("New_IpfixOvlPortProp", ctypes.c_void_p, ctypes.py_object)
    delete = native("Delete_IpfixOvlPortProp", None, ctypes.c_void_p)
    addr = new("abc")
    assert ctypes.string_at(addr, RECORD + 3) == (bytes(14) + b"\x03\x00" +
                                                  bytes(RECORD - 16) + b"abc")
    delete(addr)
    with pytest.raises(ValueError, match="^Missing virtualObsID$"):
        new(None)


def test_the_native_constructor_takes_no_text():
    new = native("New_IpfixOvlPortProp", ctypes.c_void_p, ctypes.c_void_p)
    delete = native("Delete_IpfixOvlPortProp", None, ctypes.c_void_p)
    addr = new(None)
    assert ctypes.string_at(addr, RECORD) == bytes(RECORD)
    delete(addr)


def test_the_native_delete_refuses_other_memory():
    delete = native("Delete_IpfixOvlPortProp", None, ctypes.c_void_p)
    buf = ctypes.create_string_buffer(b"keep", RECORD)
    with pytest.raises(ValueError, match="^Delete_IpfixOvlPortProp: the record was not made"):
        delete(ctypes.addressof(buf))  # the ValueError it sets, which PyDLL raises
    delete(None)
    assert buf.value == b"keep"


def test_the_native_collector_list_is_exported():
    table = (b"\x0a\x00\x00\x01" + bytes(12) + struct.pack("=H", 4739) + b"\x00\x00" +
             b"\xfe\x80" + bytes(13) + b"\x01" + struct.pack("=H", 2055) + b"\x01\x00")
    fn = native("ipfixOvlCollectorsList", ctypes.py_object, ctypes.c_uint8, ctypes.c_char_p)
    assert fn(2, table) == [("10.0.0.1", 4739), ("fe80::1", 2055)]
    assert fn(0, None) == []


# ---- the simulated host: counters and granular settings

STATS_FIELDS = ["flows", "currentFlows", "pktsSent", "pktsSenterrors", "sampleok", "ipv4ok",
                "ipv6ok", "sampleerrors", "unsupportedproto", "ipv4errors", "ipv6errors",
                "etherrors", "inputiferrors", "outputiferrors", "allocerrors",
                "ipv4headererrors", "ipv6headererrors", "ipv4unsupportedproto",
                "ipv6unsupportedproto", "ipv4missingfrags", "ipv6missingfrags",
                "pktattrerrors", "accesserrors"]


def stats_of(rec):
    return {f: getattr(m, f"IpfixStats_{f}_get")(rec) for f in STATS_FIELDS}


@pytest.mark.parametrize("call, args", [
    ("IPFIXHYP_GetIpfixStats", ("dvs0",)),
    ("IPFIXHYP_GetIpfixGranularStats", ("dvs0", "10")),
])
def test_counters_of_an_unknown_switch_are_not_found(new, call, args):
    rec = new("IpfixStats")
    m.IpfixStats_flows_set(rec, 7)
    assert getattr(m, call)(*args, rec) == m.HYP_NOT_FOUND
    assert m.IpfixStats_flows_get(rec) == 7  # not written


@pytest.mark.parametrize("call, args", [
    ("IPFIXHYP_GetIpfixStats", (None, "rec")),
    ("IPFIXHYP_GetIpfixStats", ("dvs0", None)),
    ("IPFIXHYP_GetIpfixGranularStats", (None, "10", "rec")),
    ("IPFIXHYP_GetIpfixGranularStats", ("dvs0", None, "rec")),
    ("IPFIXHYP_GetIpfixGranularStats", ("dvs0", "10", None)),
    ("IPFIXDVS_SetIpfixGranular", (None, "10", "prop")),
    ("IPFIXDVS_SetIpfixGranular", ("dvs0", None, "prop")),
    ("IPFIXDVS_SetIpfixGranular", ("dvs0", "10", None)),
])
def test_a_null_argument_is_a_bad_parameter(new, prop, call, args):
    made = {"rec": new("IpfixStats"), "prop": prop()}
    assert getattr(m, call)(*(made.get(a, a) for a in args)) == m.HYP_BAD_PARAM


def test_granular_settings_of_an_unknown_port_are_not_found(prop):
    assert m.IPFIXDVS_SetIpfixGranular("dvs0", "10", prop()) == m.HYP_NOT_FOUND
    assert m.IPFIXDVS_GetIpfixGranular("dvs0", "10") == [m.HYP_NOT_FOUND, None]
    assert m.IPFIXDVS_GetIpfixGranular(None, "10") == [m.HYP_BAD_PARAM, None]


def test_the_calls_reach_the_library_as_given(prop):
    p = prop("obs")
    m.IPFIXDVS_SetIpfixGranular("dvs0", "10", p)
    m.IPFIXDVS_GetIpfixGranular("dvs0", "11")
    assert dpsim.calls("IPFIXDVS_SetIpfixGranular") == [(b"dvs0", b"10", int(p.this))]
    (call,) = dpsim.calls("IPFIXDVS_GetIpfixGranular")
    assert call[:2] == (b"dvs0", b"11") and call[2] != 0


def test_free_memory_leaves_memory_it_did_not_hand_out_alone(prop):
    p = prop("obs")
    assert m.IPFIXDVS_FreeMemory(p) is None
    assert m.IPFIXDVS_FreeMemory(None) is None
    assert m.IpfixOvlPortProp_get_virtualObsID(p) == "obs"
    assert dpsim.calls("IPFIXDVS_FreeMemory") == [(int(p.this),), (0,)]


@pytest.mark.parametrize("kwargs, error, message", [
    (dict(switch=5), TypeError, "switch must be a str, not int"),
    (dict(switch="dvs0", port=b"10"), TypeError, "port must be a str, not bytes"),
    (dict(switch="dv\0s"), ValueError, "switch must not contain a NUL character"),
    (dict(switch="dvs0", nope=1), ValueError, "IpfixStats has no field 'nope'"),
    (dict(switch="dvs0", flows=-1), TypeError,
     "in method 'IpfixStats_flows_set', argument 2 of type 'hyp_uint64'"),
])
def test_arranging_counters_checks_its_arguments(kwargs, error, message):
    with pytest.raises(error) as info:
        dpsim.set_ipfix_stats(**kwargs)
    assert type(info.value) is error and str(info.value) == message


def test_arranged_counters_are_read_back(new):
    make_switch("dvs0", ports=["10"])
    rec = new("IpfixStats")
    assert m.IPFIXHYP_GetIpfixStats("dvs0", rec) == m.HYP_OK
    assert set(stats_of(rec).values()) == {0}
    dpsim.set_ipfix_stats("dvs0", flows=3, accesserrors=2**64 - 1)
    dpsim.set_ipfix_stats("dvs0", "10", pktsSent=9)
    assert m.IPFIXHYP_GetIpfixStats("dvs0", rec) == m.HYP_OK
    assert stats_of(rec) == dict(dict.fromkeys(STATS_FIELDS, 0), flows=3,
                                     accesserrors=2**64 - 1)
    assert m.IPFIXHYP_GetIpfixGranularStats("dvs0", "10", rec) == m.HYP_OK
    assert stats_of(rec) == dict(dict.fromkeys(STATS_FIELDS, 0), pktsSent=9)
    assert m.IPFIXHYP_GetIpfixGranularStats("dvs0", "11", rec) == m.HYP_NOT_FOUND


def test_granular_settings_round_trip(prop):
    make_switch("dvs0", ports=["10", "11"])
    p = prop("obs-7")
    m.IpfixOvlPortProp_set_collectors(p, [("10.0.0.1", 4739), ("2001:db8::1", 2055)])
    m.IpfixOvlPortProp_set_sourceIP(p, "10.9.9.9")
    m.IpfixOvlPortProp_samplingRate_set(p, 4096)
    assert m.IPFIXDVS_GetIpfixGranular("dvs0", "10") == [m.HYP_NOT_FOUND, None]
    assert m.IPFIXDVS_SetIpfixGranular("dvs0", "10", p) == m.HYP_OK
    status, got = m.IPFIXDVS_GetIpfixGranular("dvs0", "10")
    assert status == m.HYP_OK and int(got.this) != int(p.this)
    assert got.this.own() is False  # the library's, until IPFIXDVS_FreeMemory
    assert raw(got, RECORD + 5) == raw(p, RECORD + 5)
    assert (got.get_collectors(), got.get_sourceIP(), got.get_virtualObsID(),
            got.samplingRate) == ([("10.0.0.1", 4739), ("2001:db8::1", 2055)], "10.9.9.9",
                                  "obs-7", 4096)
    with pytest.raises(ValueError) as info:
        m.Delete_IpfixOvlPortProp(got)
    assert str(info.value) == NOT_MADE
    m.IPFIXDVS_FreeMemory(got)
    assert m.IPFIXDVS_GetIpfixGranular("dvs0", "11") == [m.HYP_NOT_FOUND, None]


def test_settings_with_too_many_collectors_are_a_bad_parameter(prop):
    make_switch("dvs0", ports=["10"])
    p = prop()
    m.IpfixOvlPortProp_collectorCount_set(p, 9)
    assert m.IPFIXDVS_SetIpfixGranular("dvs0", "10", p) == m.HYP_BAD_PARAM
    assert m.IPFIXDVS_GetIpfixGranular("dvs0", "10") == [m.HYP_NOT_FOUND, None]
