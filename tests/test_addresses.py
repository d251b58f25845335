"""The address utilities: IPv4 address text to and from the records' 32-bit
form (octets in network order, never swapped), as Python functions and as
the module's exported native functions, the bytes of an Ethernet address,
and the switches' properties dump."""

import ctypes
import os
import sys

import pytest

import _libdpcli as m
import dpsim
import libdpcli  # noqa: F401  the record classes, whose destructors free copies
from diag_host import make_switch

LITTLE = sys.byteorder == "little"


def arg_error(fn, n, ctype):
    return f"in method '{fn}', argument {n} of type '{ctype}'"


@pytest.fixture
def dest(new):
    """A hyp_uint32 * into a record of ours (the 16 bytes of an address
    union), and a reader of its first four bytes."""
    union = new("DiscBindingEntry_ipAddr")
    ptr = m.DiscBindingEntry_ipAddr_v6_get(union)
    return ptr, lambda: ctypes.string_at(int(union), 4)


def native():
    return ctypes.PyDLL(m.__file__)


# ---- ip4FromStr

@pytest.mark.parametrize("text, octets", [
    ("10.0.0.1", b"\x0a\x00\x00\x01"),
    ("127.0.0.1", b"\x7f\x00\x00\x01"),
    ("0.0.0.0", b"\x00\x00\x00\x00"),
    ("255.255.255.255", b"\xff\xff\xff\xff"),
    ("192.168.1.254", b"\xc0\xa8\x01\xfe"),
])
def test_ip4_from_str_stores_the_octets_in_network_order(dest, text, octets):
    ptr, stored = dest
    assert m.ip4FromStr(text, ptr, "sourceIP") == 0
    assert stored() == octets


def test_ip4_from_str_reads_as_an_integer_in_host_order(new):
    union = new("DiscBindingEntry_ipAddr")
    assert m.ip4FromStr("10.0.0.1", m.DiscBindingEntry_ipAddr_v6_get(union), "x") == 0
    assert m.DiscBindingEntry_ipAddr_v4_get(union) == (0x0100000A if LITTLE else 0x0A000001)


@pytest.mark.parametrize("text, message", [
    ("10.0.0", "Invalid sourceIP: 10.0.0"),
    ("fe80::1", "Invalid sourceIP: fe80::1"),
    ("256.0.0.1", "Invalid sourceIP: 256.0.0.1"),
    ("host.example", "Invalid sourceIP: host.example"),
    ("", "Invalid sourceIP: "),
    (" 10.0.0.1", "Invalid sourceIP:  10.0.0.1"),
    (None, "Missing sourceIP"),
    (5, "Missing sourceIP"),
    (b"10.0.0.1", "Missing sourceIP"),
    ("\ud800", "Missing sourceIP"),  # a str without a UTF-8 form
])
def test_ip4_from_str_refuses_what_is_not_a_dotted_address(dest, text, message):
    ptr, stored = dest
    assert m.ip4FromStr("1.2.3.4", ptr, "sourceIP") == 0
    with pytest.raises(ValueError) as info:
        m.ip4FromStr(text, ptr, "sourceIP")
    assert type(info.value) is ValueError and str(info.value) == message
    assert stored() == b"\x01\x02\x03\x04"  # untouched


def test_ip4_from_str_names_a_null_what_as_c_does(dest):
    with pytest.raises(ValueError, match=r"^Missing \(null\)$"):
        m.ip4FromStr(None, dest[0], None)


@pytest.mark.parametrize("args, n, ctype, error", [
    (("1.2.3.4", 5, "x"), 2, "hyp_uint32 *", TypeError),
    (("1.2.3.4", "p", "x"), 2, "hyp_uint32 *", TypeError),
    (("1.2.3.4", None, 5), 3, "char const *", TypeError),
])
def test_ip4_from_str_argument_errors(args, n, ctype, error):
    with pytest.raises(error) as info:
        m.ip4FromStr(*args)
    assert type(info.value) is error and str(info.value) == arg_error("ip4FromStr", n, ctype)


def test_ip4_from_str_refuses_a_null_destination():
    with pytest.raises(ValueError) as info:
        m.ip4FromStr("1.2.3.4", None, "sourceIP")
    assert str(info.value) == ("invalid null reference in method 'ip4FromStr', "
                               "argument 2 of type 'hyp_uint32 *'")


def test_ip4_from_str_takes_three_arguments(dest):
    with pytest.raises(TypeError, match=r"ip4FromStr\(\) takes exactly 3 arguments"):
        m.ip4FromStr("1.2.3.4", dest[0])


# ---- ip4Str

@pytest.mark.parametrize("value, text", [
    (0x0100000A if LITTLE else 0x0A000001, "10.0.0.1"),
    (0x0100007F if LITTLE else 0x7F000001, "127.0.0.1"),
    (0, "0.0.0.0"),
    (0xFFFFFFFF, "255.255.255.255"),
])
def test_ip4_str_formats_the_octets_in_memory_order(value, text):
    got = m.ip4Str(value)
    assert type(got) is str and got == text


@pytest.mark.parametrize("value, error", [
    (-1, OverflowError), (2**32, OverflowError), ("1.2.3.4", TypeError), (None, TypeError),
])
def test_ip4_str_argument_errors(value, error):
    with pytest.raises(error) as info:
        m.ip4Str(value)
    assert type(info.value) is error
    assert str(info.value) == arg_error("ip4Str", 1, "hyp_uint32")


@pytest.mark.parametrize("text", ["10.0.0.1", "1.2.3.4", "172.16.254.3", "0.0.0.255"])
def test_ip4_text_round_trips(new, text):
    union = new("DiscBindingEntry_ipAddr")
    m.ip4FromStr(text, m.DiscBindingEntry_ipAddr_v6_get(union), "addr")
    assert m.ip4Str(m.DiscBindingEntry_ipAddr_v4_get(union)) == text


# ---- the exported native functions

def test_the_native_ip4_str_is_exported():
    fn = native().ip4Str
    fn.restype, fn.argtypes = ctypes.py_object, [ctypes.c_uint32]
    assert fn(0x0100000A if LITTLE else 0x0A000001) == "10.0.0.1"


def test_the_native_ip4_from_str_stores_and_reports_failure_as_python_errors():
    fn = native().ip4FromStr
    fn.restype = ctypes.c_int
    fn.argtypes = [ctypes.py_object, ctypes.POINTER(ctypes.c_uint32), ctypes.c_char_p]
    value = ctypes.c_uint32(7)
    assert fn("10.0.0.1", ctypes.byref(value), b"addr") == 0
    assert bytes(value) == b"\x0a\x00\x00\x01"
    # A failure returns -1 with the ValueError set, which PyDLL raises.
    with pytest.raises(ValueError, match="^Invalid addr: 1.2$"):
        fn("1.2", ctypes.byref(value), b"addr")
    with pytest.raises(ValueError, match="^Missing addr$"):
        fn(None, ctypes.byref(value), b"addr")
    with pytest.raises(ValueError, match="^ip4FromStr: no destination for the addr address$"):
        fn("1.2.3.4", None, b"addr")
    assert bytes(value) == b"\x0a\x00\x00\x01"


# ---- EthAddress___getitem__

ETH = bytes([0x00, 0x50, 0x56, 0xAA, 0xBB, 0xCC])


@pytest.fixture
def eth(new):
    addr = new("EthAddress")
    ctypes.memmove(int(addr), ETH, 6)
    return addr


@pytest.mark.parametrize("index", range(6))
def test_eth_address_item_is_the_byte(eth, index):
    got = m.EthAddress___getitem__(eth, index)
    assert type(got) is int and got == ETH[index]


@pytest.mark.parametrize("index", [6, 7, -1, -6, 2**31 - 1])
def test_eth_address_item_past_the_six_bytes_is_refused(eth, index):
    with pytest.raises(ValueError) as info:
        m.EthAddress___getitem__(eth, index)
    assert str(info.value) == (f"EthAddress___getitem__: index {index} is outside the table, "
                               "which has 6 entries")


def test_eth_address_item_of_none_is_refused():
    with pytest.raises(ValueError) as info:
        m.EthAddress___getitem__(None, 0)
    assert str(info.value) == ("invalid null reference in method 'EthAddress___getitem__', "
                               "argument 1 of type 'EthAddress *'")


@pytest.mark.parametrize("args, n, ctype, error", [
    ((5, 0), 1, "EthAddress *", TypeError),
    (("eth", 0), 1, "EthAddress *", TypeError),
    ((None, 2**31), 2, "int", OverflowError),
    ((None, "0"), 2, "int", TypeError),
])
def test_eth_address_item_argument_errors(args, n, ctype, error):
    with pytest.raises(error) as info:
        m.EthAddress___getitem__(*args)
    assert type(info.value) is error
    assert str(info.value) == arg_error("EthAddress___getitem__", n, ctype)


def test_eth_address_bytes_through_its_class():
    addr = libdpcli.EthAddress()
    ctypes.memmove(int(addr.this), ETH, 6)
    assert [addr[i] for i in range(6)] == list(ETH)


def test_eth_address_item_reads_an_address_inside_a_record(new):
    entry = new("DiscBindingEntry")
    ctypes.memmove(int(entry) + 17, ETH, 6)  # the entry's mac
    mac = m.DiscBindingEntry_mac_get(entry)
    assert [m.EthAddress___getitem__(mac, i) for i in range(6)] == list(ETH)


# ---- the properties dump

def bridge_status():
    lib = ctypes.CDLL(m.__file__, mode=os.RTLD_NOLOAD)
    return ctypes.c_int.in_dll(lib, "exception_status").value


@pytest.mark.parametrize("name", [None, ""])
def test_the_dump_of_every_switch_passes_a_null_name(name):
    got = m.NetDVSDump(name)
    assert type(got) is bytes and got == b""  # a host without switches
    ((passed, out),) = dpsim.calls("NetDVS_Dump")
    assert passed is None and out != 0
    assert len(dpsim.calls("NetDVS_FreeMemory")) == 1  # the text is released


@pytest.mark.parametrize("status, text", [
    (m.HYP_NOT_FOUND, "Not found"), (m.HYP_BAD_PARAM, "Bad param"),
    (m.HYP_FAILURE, "Failure"), (0x7FFFFFFF, "Unknown status"),
])
def test_a_failed_dump_raises_the_status_text(status, text):
    dpsim.set_result("NetDVS_Dump", status)
    with pytest.raises(OSError) as info:
        m.NetDVSDump("dvs0")
    assert type(info.value) is OSError
    assert str(info.value) == f"Failed to dump FAB properties, err: {text}"
    assert dpsim.calls("NetDVS_Dump")[0][0] == b"dvs0"
    assert dpsim.calls("HYP_ReturnStatusToString") == [(status,)]
    assert dpsim.calls("NetDVS_FreeMemory") == []


def test_a_dump_of_an_unknown_switch_is_not_found():
    with pytest.raises(OSError, match="^Failed to dump FAB properties, err: Not found$"):
        m.NetDVSDump("dvs0")


def test_a_failed_dump_without_a_status_text():
    dpsim.set_result("NetDVS_Dump", m.HYP_FAILURE)
    dpsim.set_result("HYP_ReturnStatusToString", 0)
    with pytest.raises(OSError, match=r"^Failed to dump FAB properties, err: \(null\)$"):
        m.NetDVSDump(None)


def test_a_dump_that_hands_out_no_text_is_empty():
    dpsim.set_result("NetDVS_Dump", m.HYP_OK)  # stores nothing
    assert m.NetDVSDump(None) == b""
    assert dpsim.calls("NetDVS_FreeMemory") == []


@pytest.mark.parametrize("func", ["NetDVS_Dump", "NetDVS_FreeMemory",
                                  "HYP_ReturnStatusToString"])
def test_a_long_jump_out_of_the_dump_raises_and_the_bridge_recovers(func):
    if func == "HYP_ReturnStatusToString":
        dpsim.set_result("NetDVS_Dump", m.HYP_FAILURE)
    dpsim.set_raise(func, KeyError, "gone")
    with pytest.raises(KeyError) as info:
        m.NetDVSDump(None)
    assert info.value.args == ("gone",)
    assert bridge_status() != 0
    dpsim.clear_faults()
    assert m.NetDVSDump(None) == b""
    assert m.KCP_CharDevInit() == m.HYP_OK and bridge_status() == 0


@pytest.mark.parametrize("value, error", [(5, TypeError), (b"dvs0", TypeError)])
def test_the_dump_name_is_a_text(value, error):
    with pytest.raises(error) as info:
        m.NetDVSDump(value)
    assert str(info.value) == arg_error("NetDVSDump", 1, "char *")
    assert dpsim.calls("NetDVS_Dump") == []


def test_the_plain_dump_needs_somewhere_to_put_the_text():
    assert m.NetDVS_Dump(None, None) == m.HYP_BAD_PARAM
    assert m.NetDVS_Dump("dvs0", None) == m.HYP_BAD_PARAM
    with pytest.raises(TypeError) as info:
        m.NetDVS_Dump("dvs0", 5)
    assert str(info.value) == arg_error("NetDVS_Dump", 2, "char **")


def test_free_memory_leaves_what_it_did_not_hand_out_alone(new):
    name = new("hyp_Name")
    m.hyp_Name_string_set(name, "kept")
    assert m.NetDVS_FreeMemory(name) is None
    assert m.NetDVS_FreeMemory(None) is None
    assert m.hyp_Name_string_get(name) == "kept"


def test_the_dump_of_a_switch():
    make_switch("dvs0", alias="dvs-alias-0")
    make_switch("dvs1", alias="dvs-alias-1")
    assert m.NetDVSDump("dvs1") == b"switch dvs1\n  alias dvs-alias-1\n"
    assert m.NetDVSDump(None) == (b"switch dvs0\n  alias dvs-alias-0\n"
                                  b"switch dvs1\n  alias dvs-alias-1\n")
    assert len(dpsim.calls("NetDVS_FreeMemory")) == 2


def test_the_dump_shows_the_properties_in_name_order():
    make_switch("dvs0", alias="dvs-alias-0")
    m.VSDVS_SetGlobProp("dvs0", "com.example.z", b"last", 4, "owner", 0)
    m.VSDVS_SetHostProp("dvs0", "com.example.a", b"first\0hidden", 12, "owner", 0)
    assert m.NetDVSDump("dvs0") == (b"switch dvs0\n  alias dvs-alias-0\n"
                                    b"  property com.example.a = first\n"
                                    b"  property com.example.z = last\n")
