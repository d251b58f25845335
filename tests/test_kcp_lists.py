"""The control-plane lists: the buffer size calculators, the indexers and
address formatters over the lists and their MAC and binding tables, and the
simulated host's lists built from its switches."""

import ctypes
import socket
import struct

import pytest

import _libdpcli as m
import dpsim
import libdpcli
from diag_host import make_switch, port_id

MAX = 0xFFFFFFFF
SIZES = [("KCP_GetPSListSize", 128), ("KCP_GetVIFListSize", 11434),
         ("KCP_GetHypnicListSize", 1044), ("KCP_GetUplinkListSize", 1237),
         ("KCP_GetPSPropListSize", 256)]
MAC = bytes([0x00, 0x50, 0x56, 0xAA, 0xBB, 0xCC])
BINDING = 34


def arg_error(fn, n, ctype):
    return f"in method '{fn}', argument {n} of type '{ctype}'"


@pytest.fixture
def size(new):
    """A hyp_uint32 * into a record of ours, and a reader of it."""
    union = new("DiscBindingEntry_ipAddr")
    m.DiscBindingEntry_ipAddr_v4_set(union, 7)
    return m.DiscBindingEntry_ipAddr_v6_get(union), lambda: m.DiscBindingEntry_ipAddr_v4_get(union)


# ---- size calculators

def largest(entry):
    return (MAX - 4) // entry


@pytest.mark.parametrize("fn, entry", SIZES)
@pytest.mark.parametrize("n", [0, 1, 2, "largest"])
def test_a_list_size_is_its_count_and_entries(size, fn, entry, n):
    n = largest(entry) if n == "largest" else n
    ptr, stored = size
    got = getattr(m, fn)(n, ptr)
    assert type(got) is str and got == "\x01"
    assert stored() == 4 + n * entry


@pytest.mark.parametrize("fn, entry", SIZES)
@pytest.mark.parametrize("n", ["largest+1", MAX, 2**31])
def test_a_list_size_past_32_bits_is_refused(size, fn, entry, n):
    n = largest(entry) + 1 if n == "largest+1" else n
    ptr, stored = size
    assert getattr(m, fn)(n, ptr) == "\x00"
    assert stored() == 7  # not written


@pytest.mark.parametrize("fn, n, result, stored", [
    ("KCP_GetVIFListSize", 0, "\x01", 4),
    ("KCP_GetVIFListSize", 375632, "\x00", 7),
    ("KCP_GetPSListSize", 33554431, "\x01", 4294967172),
    ("KCP_GetPSListSize", 33554432, "\x00", 7),
])
def test_list_sizes_worth_knowing(size, fn, n, result, stored):
    ptr, read = size
    assert getattr(m, fn)(n, ptr) == result
    assert read() == stored


@pytest.mark.parametrize("uplinks, lags, result, stored", [
    (0, 0, "\x01", 136),
    (2, 1, "\x01", 1309),
    (1, 0, "\x01", 172),
    (0, 1, "\x01", 1237),
    ((MAX - 136) // 36, 0, "\x01", 136 + 36 * ((MAX - 136) // 36)),
    ((MAX - 136) // 36 + 1, 0, "\x00", 7),
    (0, (MAX - 136) // 1101, "\x01", 136 + 1101 * ((MAX - 136) // 1101)),
    (0, (MAX - 136) // 1101 + 1, "\x00", 7),
    (MAX // 36 + 1, 0, "\x00", 7),
    (0, MAX // 1101 + 1, "\x00", 7),
    (100000000, 1000000, "\x00", 7),  # each part fits, the sum does not
    (MAX, MAX, "\x00", 7),
])
def test_team_sizes(size, uplinks, lags, result, stored):
    ptr, read = size
    assert m.KCP_GetPSTeamSize(uplinks, lags, ptr) == result
    assert read() == stored


@pytest.mark.parametrize("fn, args, n", [(f, (1,), 2) for f, _ in SIZES] +
                         [("KCP_GetPSTeamSize", (1, 1), 3)])
def test_a_size_needs_somewhere_to_go(fn, args, n):
    with pytest.raises(ValueError) as info:
        getattr(m, fn)(*args, None)
    assert str(info.value) == (f"invalid null reference in method '{fn}', argument {n} of "
                               "type 'hyp_uint32 *'")


def test_an_overflowing_size_goes_nowhere():
    assert m.KCP_GetVIFListSize(MAX, None) == "\x00"
    assert m.KCP_GetPSTeamSize(MAX, 0, None) == "\x00"


@pytest.mark.parametrize("fn, args", [(f, (1,)) for f, _ in SIZES] +
                         [("KCP_GetPSTeamSize", (1, 1))])
def test_a_size_pointer_at_the_end_of_a_record_is_refused(new, fn, args):
    end = m.hyp_GREHdr_options_get(new("hyp_GREHdr"))  # a flexible array: no room
    with pytest.raises(ValueError) as info:
        getattr(m, fn)(*args, end)
    assert str(info.value) == f"{fn}: the size's memory holds 0 bytes, the size needs 4"


@pytest.mark.parametrize("fn", [f for f, _ in SIZES])
@pytest.mark.parametrize("args, n, ctype, error", [
    ((-1, None), 1, "hyp_uint32", OverflowError),
    ((2**32, None), 1, "hyp_uint32", OverflowError),
    (("1", None), 1, "hyp_uint32", TypeError),
    ((1, 5), 2, "hyp_uint32 *", TypeError),
    ((1, m.new_hyp_Name()), 2, "hyp_uint32 *", TypeError),
])
def test_size_argument_errors(fn, args, n, ctype, error):
    with pytest.raises(error) as info:
        getattr(m, fn)(*args)
    assert type(info.value) is error and str(info.value) == arg_error(fn, n, ctype)


@pytest.mark.parametrize("args, n, ctype, error", [
    ((-1, 0, None), 1, "hyp_uint32", OverflowError),
    ((0, 2**32, None), 2, "hyp_uint32", OverflowError),
    ((0, 0, "p"), 3, "hyp_uint32 *", TypeError),
])
def test_team_size_argument_errors(args, n, ctype, error):
    with pytest.raises(error) as info:
        m.KCP_GetPSTeamSize(*args)
    assert type(info.value) is error
    assert str(info.value) == arg_error("KCP_GetPSTeamSize", n, ctype)


# ---- the MAC table and the bindings of a virtual interface

@pytest.fixture
def macs(new):
    table = new("KCP_EthAddress")
    for i, last in enumerate([0xCC, 0xCD, 0xCE]):
        ctypes.memmove(int(table) + 4 + 6 * i, MAC[:5] + bytes([last]), 6)
    m.KCP_EthAddress_macAddrNum_set(table, 3)
    return table


def binding(ip, mac, v4=True):
    packed = socket.inet_pton(socket.AF_INET if v4 else socket.AF_INET6, ip)
    return (bytes([v4]) + packed.ljust(16, b"\0") + mac + struct.pack("=HBQ", 10, 2, 99))


@pytest.fixture
def bindings(new):
    table = new("KCP_DiscBindings")
    data = (binding("10.0.0.1", MAC) + binding("fe80::1", MAC[::-1], v4=False) +
            binding("192.168.7.254", bytes(6)))
    ctypes.memmove(int(table) + 4, data, len(data))
    m.KCP_DiscBindings_discBindingsNum_set(table, 3)
    return table


def test_mac_entries_as_text(macs):
    assert [m.KCP_EthAddress_get_mac_entry(macs, i) for i in range(3)] == [
        "00:50:56:aa:bb:cc", "00:50:56:aa:bb:cd", "00:50:56:aa:bb:ce"]


def test_a_mac_entry_copy_is_python_s(macs):
    entry = m.KCP_EthAddress___getitem__(macs, 1)
    assert isinstance(entry, libdpcli.EthAddress) and entry.this.own() is True
    assert int(entry.this) != int(macs) + 10
    assert [entry[i] for i in range(6)] == list(MAC[:5] + b"\xcd")


def test_binding_addresses_as_text(bindings):
    assert [m.KCP_DiscBindings_get_ipv4_addr(bindings, i) for i in range(3)] == [
        "10.0.0.1", "254.128.0.0", "192.168.7.254"]  # the first 4 bytes, whatever they hold
    assert m.KCP_DiscBindings_get_ipv6_addr(bindings, 1) == (
        "fe80:0000:0000:0000:0000:0000:0000:0001")
    assert m.KCP_DiscBindings_get_ipv6_addr(bindings, 0) == (
        "0a00:0001:0000:0000:0000:0000:0000:0000")
    assert [m.KCP_DiscBindings_get_mac_entry(bindings, i) for i in range(3)] == [
        "00:50:56:aa:bb:cc", "cc:bb:aa:56:50:00", "00:00:00:00:00:00"]


def test_a_binding_copy_is_python_s(bindings):
    entry = m.KCP_DiscBindings___getitem__(bindings, 1)
    assert isinstance(entry, libdpcli.DiscBindingEntry) and entry.this.own() is True
    assert ctypes.string_at(int(entry.this), BINDING) == ctypes.string_at(
        int(bindings) + 4 + BINDING, BINDING)
    assert (entry.isIpv4, entry.vlanId, entry.discoveryMethod, entry.timeStamp) == (0, 10, 2, 99)


def test_the_tables_of_a_virtual_interface_record(new):
    item = new("KCP_VIFItem")
    ctypes.memmove(int(item) + 164 + 4, MAC, 6)
    m.KCP_EthAddress_macAddrNum_set(m.KCP_VIFItem_macAddrs_get(item), 1)
    ctypes.memmove(int(item) + 1704 + 4, binding("10.9.8.7", MAC), BINDING)
    m.KCP_DiscBindings_discBindingsNum_set(m.KCP_VIFItem_vifBindings_get(item), 1)
    assert m.KCP_EthAddress_get_mac_entry(m.KCP_VIFItem_macAddrs_get(item), 0) == (
        "00:50:56:aa:bb:cc")
    assert m.KCP_DiscBindings_get_ipv4_addr(m.KCP_VIFItem_vifBindings_get(item), 0) == "10.9.8.7"


FIXED = [
    ("KCP_EthAddress___getitem__", "macs", 256),
    ("KCP_EthAddress_get_mac_entry", "macs", 256),
    ("KCP_DiscBindings___getitem__", "bindings", 286),
    ("KCP_DiscBindings_get_mac_entry", "bindings", 286),
    ("KCP_DiscBindings_get_ipv4_addr", "bindings", 286),
    ("KCP_DiscBindings_get_ipv6_addr", "bindings", 286),
]


@pytest.mark.parametrize("fn, table, room", FIXED)
@pytest.mark.parametrize("index", [3, 4, -1, 2**31 - 1])
def test_an_index_past_the_count_is_refused(request, fn, table, room, index):
    with pytest.raises(ValueError) as info:
        getattr(m, fn)(request.getfixturevalue(table), index)
    assert str(info.value) == f"{fn}: index {index} is outside the table, which has 3 entries"


@pytest.mark.parametrize("fn, table, room", FIXED)
def test_a_count_past_the_table_is_bounded_by_the_table(request, fn, table, room):
    records = request.getfixturevalue(table)
    counter = ("KCP_EthAddress_macAddrNum_set" if table == "macs"
               else "KCP_DiscBindings_discBindingsNum_set")
    getattr(m, counter)(records, MAX)
    getattr(m, fn)(records, room - 1)  # the last entry the table holds
    with pytest.raises(ValueError) as info:
        getattr(m, fn)(records, room)
    assert str(info.value) == (f"{fn}: index {room} is outside the table, which counts "
                               f"4294967295 entries but holds {room}")


# ---- the lists

LISTS = [
    ("KCP_PSList___getitem__", "KCP_PSList", 128),
    ("KCP_VIFList___getitem__", "KCP_VIFList", 11434),
    ("KCP_HYPNICList___getitem__", "KCP_HYPNICList", 1044),
    ("KCP_UplinkList___getitem__", "KCP_UplinkList", 1237),
    ("KCP_PSPropList___getitem__", "KCP_PSPropList", 256),
]


@pytest.mark.parametrize("fn, cls, entry", LISTS)
def test_a_list_of_ours_is_read_only_inside_its_memory(new, fn, cls, entry):
    lst = new(cls)  # the 4-byte count alone
    with pytest.raises(ValueError) as info:
        getattr(m, fn)(lst, 0)
    assert str(info.value) == f"{fn}: index 0 is outside the table, which has 0 entries"
    getattr(m, f"{cls}_num_set")(lst, 1)
    with pytest.raises(ValueError) as info:
        getattr(m, fn)(lst, 0)
    assert str(info.value) == (f"{fn}: index 0 lies outside the table's memory, which holds "
                               "0 entries")


ALL = [fn for fn, _, _ in LISTS] + [fn for fn, _, _ in FIXED]
TYPES = dict([(fn, cls + " *") for fn, cls, _ in LISTS] +
             [(fn, "KCP_EthAddress *" if t == "macs" else "KCP_DiscBindings *")
              for fn, t, _ in FIXED])


@pytest.mark.parametrize("fn", ALL)
def test_an_entry_of_none_is_refused(fn):
    with pytest.raises(ValueError) as info:
        getattr(m, fn)(None, 0)
    assert str(info.value) == (f"invalid null reference in method '{fn}', argument 1 of type "
                               f"'{TYPES[fn]}'")


@pytest.mark.parametrize("fn", ALL)
@pytest.mark.parametrize("args, n, error", [
    ((5, 0), 1, TypeError), ((m.new_hyp_Name(), 0), 1, TypeError),
    ((None, 2**31), 2, OverflowError), ((None, "0"), 2, TypeError),
])
def test_entry_argument_errors(fn, args, n, error):
    with pytest.raises(error) as info:
        getattr(m, fn)(*args)
    assert type(info.value) is error
    assert str(info.value) == arg_error(fn, n, TYPES[fn] if n == 1 else "int")


# ---- the simulated host

GETTERS = [("KCP_GetDVSList", libdpcli.KCP_PSList), ("KCP_GetVIFList", libdpcli.KCP_VIFList),
           ("KCP_GetCIFList", libdpcli.KCP_VIFList), ("KCP_GetHYPVIFList", libdpcli.KCP_VIFList),
           ("KCP_GetHYPNICList", libdpcli.KCP_HYPNICList),
           ("KCP_GetUplinkList", libdpcli.KCP_UplinkList),
           ("KCP_GetPSPropList", libdpcli.KCP_PSPropList)]


@pytest.mark.parametrize("getter, cls", GETTERS)
def test_a_host_without_switches_lists_nothing(getter, cls):
    lst = getattr(m, getter)()
    assert isinstance(lst, cls) and lst.this.own() is False
    assert lst.num == 0
    assert dpsim.calls(getter) == [()]


@pytest.mark.parametrize("getter, cls", GETTERS)
def test_the_same_list_is_handed_out_while_it_is_the_same(getter, cls):
    assert int(getattr(m, getter)().this) == int(getattr(m, getter)().this)


@pytest.mark.parametrize("getter, cls", GETTERS + [("KCP_GetStatus", libdpcli.KCP_Status)])
def test_a_null_list_is_none(getter, cls):
    dpsim.set_result(getter, 0)
    assert getattr(m, getter)() is None


def test_the_agent_status_is_arranged_in_place():
    status = m.KCP_GetStatus()
    assert isinstance(status, libdpcli.KCP_Status) and status.this.own() is False
    assert (status.cpOutOfSync, status.cpIsActivated, status.cpFullSyncDone) == ("\0",) * 3
    dpsim.set_kcp_status(activated=True, full_sync_done=True)
    assert (status.cpOutOfSync, status.cpIsActivated, status.cpFullSyncDone) == (
        "\0", "\1", "\1")
    dpsim.set_kcp_status(out_of_sync=True)
    assert m.KCP_GetStatus().cpOutOfSync == "\1"
    dpsim.reset()
    assert m.KCP_GetStatus().cpIsActivated == "\0"


@pytest.mark.parametrize("flag", [1, None, "yes"])
def test_the_agent_status_flags_are_bools(flag):
    with pytest.raises(TypeError) as info:
        dpsim.set_kcp_status(activated=flag)
    assert str(info.value) == f"the status flags must be bools, not {type(flag).__name__}"


def test_the_switches_are_listed_by_name():
    make_switch("dvs0")
    make_switch("dvs1", alias="dvs-alias-1")
    names = m.KCP_GetDVSList()
    assert names.num == 2
    assert [m.KCP_PSList___getitem__(names, i) for i in range(2)] == ["dvs0", "dvs1"]
    with pytest.raises(ValueError):
        m.KCP_PSList___getitem__(names, 2)


def test_the_uplinks_are_listed_with_their_switch():
    make_switch("dvs0", alias="dvs-alias-0", uplinks=["vmnic0", "vmnic1"])
    uplinks = m.KCP_GetUplinkList()
    assert uplinks.num == 2
    first = m.KCP_UplinkList___getitem__(uplinks, 0)
    assert first.this.own() is True
    assert (first.clientName, first.switchID) == ("vmnic0", "dvs-alias-0")
    assert m.KCP_UplinkList___getitem__(uplinks, 1).clientName == "vmnic1"


def test_a_list_handed_out_stays_as_it_was():
    make_switch("dvs0")
    before = m.KCP_GetDVSList()
    make_switch("dvs1", alias="dvs-alias-1")
    after = m.KCP_GetDVSList()
    assert (before.num, after.num) == (1, 2)
    assert int(before.this) != int(after.this)


def test_a_vm_interface_is_listed_with_its_addresses():
    make_switch("dvs0", alias="dvs-alias-0", ports=["10"])
    assert m.VSDVS_AddOpaqueDVPort("dvs0", "30", "vif-uuid-1") == m.HYP_OK
    entry = libdpcli.VSMACEntry()
    ctypes.memmove(int(entry.this), MAC, 6)
    assert m.VSHYP_SetPortMACTable("dvs0", "30", entry) == m.HYP_OK
    vifs = m.KCP_GetVIFList()
    assert vifs.num == 1  # the plain DV port has no interface
    item = m.KCP_VIFList___getitem__(vifs, 0)
    assert item.this.own() is True
    assert (item.vifID, item.dvPortID, item.switchID, item.portID) == (
        "vif-uuid-1", "30", "dvs-alias-0", port_id("dvs0", "30"))
    macs = item.macAddrs
    assert macs.macAddrNum == 1
    assert m.KCP_EthAddress_get_mac_entry(macs, 0) == "00:50:56:aa:bb:cc"
    assert item.vifBindings.discBindingsNum == 0
    assert (item.isGlide, item.isPrimary) == ("\0", "\0")
    for getter in ("KCP_GetCIFList", "KCP_GetHYPVIFList", "KCP_GetHYPNICList"):
        assert getattr(m, getter)().num == 0


def test_the_switches_properties_are_listed():
    make_switch("dvs0")
    assert m.VSDVS_SetGlobProp("dvs0", "com.example.b", b"global", 6, "owner", 0) == m.HYP_OK
    assert m.VSDVS_SetGlobProp("dvs0", "com.example.a", b"on", 2, "owner", 0) == m.HYP_OK
    assert m.VSDVS_SetHostProp("dvs0", "com.example.b", b"host", 4, "owner", 0) == m.HYP_OK
    props = m.KCP_GetPSPropList()
    got = [m.KCP_PSPropList___getitem__(props, i) for i in range(props.num)]
    # The host's value over the global one, in name order.
    assert [(p.propName, p.propValue) for p in got] == [("com.example.a", "on"),
                                                         ("com.example.b", "host")]


def test_an_uplink_entry_in_full():
    make_switch("dvs0", alias="dvs-alias-0", uplinks=["vmnic0"])
    uplink = m.KCP_UplinkList___getitem__(m.KCP_GetUplinkList(), 0)
    assert (uplink.clientName, uplink.alias, uplink.dvPortID, uplink.switchID) == (
        "vmnic0", "", "", "dvs-alias-0")
    assert uplink.portID != 0
