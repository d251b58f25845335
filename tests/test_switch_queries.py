"""The switch state queries on the simulated host: switch information, the
switch lists, uplinks and their link states, LAGs, MAC tables and learning,
multicast filters, teaming hints, runtime migration requests, and the
tables they hand out, each released with the family's release function."""

import ctypes
import os
import struct

import pytest

import _libdpcli as m
import dpsim
import libdpcli

OK, NOT_FOUND, EXISTS, BAD_PARAM = m.HYP_OK, m.HYP_NOT_FOUND, m.HYP_EXISTS, m.HYP_BAD_PARAM
FIRST_PORT_ID = 0x4000001


def addr_of(obj):
    """The address a wrapped pointer or a shadow instance holds."""
    return int(getattr(obj, "this", obj))


def raw(ptr, size):
    """The bytes of a record or table the library handed out."""
    return ctypes.string_at(addr_of(ptr), size)


def text(data):
    return data.split(b"\0", 1)[0].decode()


def host():
    """The stand-in library itself, for the calls whose results the module
    cannot show (a VSList ** or a writable char * argument)."""
    return ctypes.CDLL("libdpcli.so", mode=os.RTLD_NOLOAD)  # the loaded copy, by its name


def make_switch(name="ps1", alias="dvs-a", dvs_id="dvs-id-1", max_ports=64, mtu=9000):
    assert m.VSDVS_CreateVSwitch(name, alias, dvs_id, max_ports, 0, mtu, 7, 0) == OK


@pytest.fixture
def switch():
    """ps1 with ports 10 and 11 and uplinks vmnic0 and vmnic1, whose DV
    port ids are up-0 and up-1."""
    make_switch()
    assert m.VSDVS_AddDVPort("ps1", "10", 0) == OK
    assert m.VSDVS_AddDVPort("ps1", "11", 0) == OK
    names, ids = m.new_VSUplinkPorts(2), m.new_VSUplinkPortIds(2)
    for i in range(2):
        ctypes.memmove(int(names) + 4 + 81 * i, f"vmnic{i}".encode(), 6)
        ctypes.memmove(int(ids) + 4 + 48 * i, f"up-{i}".encode(), 4)
    assert m.VSDVS_SetSwitchUplinkPorts("ps1", names, ids) == OK
    m.delete_VSUplinkPorts(names)
    m.delete_VSUplinkPortIds(ids)
    return "ps1"


def port_id(dvport, sw="ps1"):
    status, pid = m.VSDVS_DvPortIDToPortID(sw, dvport)
    assert status == OK
    return pid


# ---- switch information

def test_switch_information_reports_the_switch(switch, new):
    m.VSDVS_ConfigureSinkPort("ps1", "11", 1)
    info = new("VSInfo")
    assert m.VSHYP_GetVSInfo("ps1", info) == OK
    assert (m.VSInfo_mtu_get(info), m.VSInfo_maxValidVlan_get(info),
            m.VSInfo_minValidVlan_get(info), m.VSInfo_activePorts_get(info),
            m.VSInfo_maxPorts_get(info), m.VSInfo_numSinkPorts_get(info)) == (
        9000, 4094, 1, 2, 64, 1)
    assert text(raw(m.VSInfo_dvsName_get(info), 128)) == "dvs-a"
    assert text(raw(m.VSInfo_fabID_get(info), 64)) == "dvs-id-1"


def test_switch_information_through_the_shadow_layer(switch):
    info = libdpcli.VSInfo()
    assert libdpcli.VSHYP_GetVSInfo("ps1", info) == OK
    assert (info.mtu, info.activePorts, info.maxPorts) == (9000, 2, 64)
    assert m.VSDVS_RemoveDVPort("ps1", "10") == OK
    assert libdpcli.VSHYP_GetVSInfo("ps1", info) == OK
    assert info.activePorts == 1


@pytest.mark.parametrize("name, record, status", [
    ("nope", "VSInfo", NOT_FOUND), ("ps1", None, BAD_PARAM), (None, "VSInfo", BAD_PARAM),
])
def test_switch_information_of_what_is_not_there(switch, new, name, record, status):
    rec = new(record) if record else None
    assert m.VSHYP_GetVSInfo(name, rec) == status


def test_a_switch_created_with_mtu_zero_has_the_default():
    make_switch(mtu=0)
    info = libdpcli.VSInfo()
    m.VSHYP_GetVSInfo("ps1", info)
    assert info.mtu == 1500


# ---- the switch lists (VSList ** is the caller's: the library is asked directly)

def switch_list(list_type):
    lib = host()
    out = ctypes.c_void_p()
    status = lib.VSHYP_GetSwitches(list_type, ctypes.byref(out))
    if status != OK:
        return status, None
    count, kind = struct.unpack("<ii", ctypes.string_at(out.value, 8))
    width = 128 if kind == m.VS_LIST_PS else 81
    names = [text(ctypes.string_at(out.value + 8 + width * i, width)) for i in range(count)]
    lib.VSHYP_FreeMemory(out)
    return status, (kind, names)


def test_the_switch_lists_give_names_and_aliases_in_name_order():
    make_switch("ps2", "dvs-b", "id-2")
    make_switch("ps1", "dvs-a", "id-1")
    make_switch("ps3", "", "")
    assert switch_list(m.VS_LIST_PS) == (OK, (1, ["ps1", "ps2", "ps3"]))
    assert switch_list(m.VS_LIST_DVS_ALIAS) == (OK, (2, ["dvs-a", "dvs-b"]))
    assert m.VSDVS_DestroyVSwitch("ps2") == OK
    assert switch_list(m.VS_LIST_PS) == (OK, (1, ["ps1", "ps3"]))


def test_an_empty_host_lists_nothing():
    assert switch_list(m.VS_LIST_PS) == (OK, (1, []))


@pytest.mark.parametrize("list_type", [0, 3, -1])
def test_an_unknown_list_type_is_a_bad_parameter(list_type):
    assert switch_list(list_type) == (BAD_PARAM, None)


def test_the_switch_list_needs_somewhere_to_put_it():
    assert m.VSHYP_GetSwitches(m.VS_LIST_PS, None) == BAD_PARAM


# ---- uplinks and link states

def test_the_uplinks_table_lists_names_and_port_ids(switch):
    status, table = m.VSHYP_GetUplinks("ps1")
    assert status == OK
    assert (m.VSUplinks_totalEntries_get(table), m.VSUplinks_numEntries_get(table)) == (2, 2)
    data = raw(table, 8 + 36 * 2)
    entries = [(text(data[8 + 36 * i:40 + 36 * i]),
                struct.unpack_from("<I", data, 40 + 36 * i)[0]) for i in range(2)]
    assert entries == [("vmnic0", FIRST_PORT_ID + 2), ("vmnic1", FIRST_PORT_ID + 3)]
    assert m.VSHYP_FreeMemory(table) is None


def test_the_uplinks_table_through_the_shadow_layer(switch):
    status, table = libdpcli.VSHYP_GetUplinks("ps1")
    assert isinstance(table, libdpcli.VSUplinks) and not table.thisown
    first = table.entries
    assert (first.name.string, first.portID) == ("vmnic0", FIRST_PORT_ID + 2)
    libdpcli.VSHYP_FreeMemory(table)


def test_an_uplink_dv_port_id_is_the_hosts(switch):
    assert m.VSHYP_GetUplinkDVPortID("vmnic1") == [OK, "up-1"]
    assert m.VSHYP_GetUplinkDVPortID("vmnic9") == [NOT_FOUND, ""]
    assert m.VSDVS_AddSwitchUplinkPort("ps1", "vmnic2") == OK
    assert m.VSHYP_GetUplinkDVPortID("vmnic2") == [OK, ""]


@pytest.mark.parametrize("dvport, status, got", [
    ("u" * 47, OK, "u" * 47), ("u" * 48, BAD_PARAM, ""),
])
def test_an_uplink_dv_port_id_fills_at_most_its_field(dvport, status, got):
    make_switch()
    names, ids = m.new_VSUplinkPorts(1), m.new_VSUplinkPortIds(1)
    ctypes.memmove(int(names) + 4, b"vmnic0", 6)
    ctypes.memmove(int(ids) + 4, dvport.encode(), 48)
    assert m.VSDVS_SetSwitchUplinkPorts("ps1", names, ids) == status
    m.delete_VSUplinkPorts(names)
    m.delete_VSUplinkPortIds(ids)
    assert m.VSHYP_GetUplinkDVPortID("vmnic0") == [OK if status == OK else NOT_FOUND, got]


@pytest.mark.parametrize("state", [m.HYP_LINK_STATE_DOWN, m.HYP_LINK_STATE_UP])
def test_the_link_state_follows_the_admin_state(switch, state):
    assert m.VSHYP_GetUplinkLinkState("ps1", "vmnic0") == [OK, m.HYP_LINK_STATE_UP]
    assert m.VSHYP_SetUplinkAdminLinkState("ps1", "vmnic0", state) == OK
    assert m.VSHYP_GetUplinkLinkState("ps1", "vmnic0") == [OK, state]
    assert m.VSHYP_GetUplinkLinkState("ps1", "vmnic1") == [OK, m.HYP_LINK_STATE_UP]


def test_an_uplink_in_no_lag_has_its_lacp_link_down(switch):
    assert m.VSHYP_GetUplinkLACPLinkState("ps1", "vmnic0") == [OK, m.HYP_LINK_STATE_DOWN]


@pytest.mark.parametrize("call, args, status", [
    (m.VSHYP_SetUplinkAdminLinkState, ("ps1", "vmnic0", 2), BAD_PARAM),
    (m.VSHYP_SetUplinkAdminLinkState, ("ps1", "vmnic9", 1), NOT_FOUND),
    (m.VSHYP_SetUplinkAdminLinkState, ("ps9", "vmnic0", 1), NOT_FOUND),
    (m.VSHYP_SetUplinkAdminLinkState, (None, "vmnic0", 1), BAD_PARAM),
    (m.VSHYP_GetUplinkLinkState, ("ps1", "vmnic9"), [NOT_FOUND, 0]),
    (m.VSHYP_GetUplinkLinkState, ("ps1", None), [BAD_PARAM, 0]),
    (m.VSHYP_GetUplinkLACPLinkState, ("ps2", "vmnic0"), [NOT_FOUND, 0]),
])
def test_link_states_of_what_is_not_there(switch, call, args, status):
    assert call(*args) == status


def test_the_lag_table_of_a_switch_without_lags_is_empty(switch):
    status, table = m.VSHYP_GetLAGTable("ps1")
    assert status == OK and m.VSLAGTable_numLAGs_get(table) == 0
    m.VSHYP_FreeMemory(table)
    assert m.VSHYP_GetLAGTable("ps9") == [NOT_FOUND, None]


# ---- MAC tables

def mac_entry(new, mac, kind=m.VS_MAC_ADDR_TYPE_STATIC, vid=0, vni=0, port=0):
    e = new("VSMACEntry")
    ctypes.memmove(int(e), bytes.fromhex(mac.replace(":", "")), 6)
    m.VSMACEntry_macAddrType_set(e, kind)
    m.VSMACEntry_vid_set(e, vid)
    m.VSMACEntry_vni_set(e, vni)
    m.VSMACEntry_portID_set(e, port)
    m.VSMACEntry_aging_set(e, 1)
    m.VSMACEntry_elapsed_set(e, 42)
    return e


def table_entries(table):
    """(mac, type, portID, aging, vid, vni, elapsed) of each entry."""
    n = m.VSMACTable_numEntries_get(table)
    assert m.VSMACTable_totalEntries_get(table) == n
    data = raw(table, 8 + 22 * n)[8:]
    out = []
    for i in range(n):
        e = data[22 * i:22 * i + 22]
        mac = ":".join(f"{b:02x}" for b in e[:6])
        out.append((mac,) + struct.unpack("<BIbHII", e[6:]))
    return out


def table_of(result):
    status, table = result
    assert status == OK
    entries = table_entries(table)
    m.VSHYP_FreeMemory(table)
    return entries


def test_port_mac_tables_hold_what_was_set(switch, new):
    p10, p11 = port_id("10"), port_id("11")
    assert m.VSHYP_SetPortMACTable("ps1", "10", mac_entry(new, "02:00:00:aa:bb:0c", port=999)) == OK
    assert m.VSHYP_SetPortMACTable("ps1", "10", mac_entry(new, "02:00:00:aa:bb:0d", 2, vid=5)) == OK
    assert m.VSHYP_SetPortMACTable("ps1", "11", mac_entry(new, "02:00:00:aa:bb:0e", 1)) == OK
    assert table_of(m.VSHYP_GetPortMACTable("ps1", "10", m.VS_MAC_ADDR_TYPE_ALL)) == [
        ("02:00:00:aa:bb:0c", 0, p10, 1, 0, 0, 42),
        ("02:00:00:aa:bb:0d", 2, p10, 1, 5, 0, 42)]
    assert table_of(m.VSHYP_GetPortMACTable("ps1", "10", m.VS_MAC_ADDR_TYPE_LEARNED)) == [
        ("02:00:00:aa:bb:0d", 2, p10, 1, 5, 0, 42)]
    assert [e[0] for e in table_of(m.VSHYP_GetMACTable("ps1", m.VS_MAC_ADDR_TYPE_ALL))] == [
        "02:00:00:aa:bb:0c", "02:00:00:aa:bb:0d", "02:00:00:aa:bb:0e"]
    assert [e[0] for e in table_of(m.VSHYP_GetMACTable("ps1", m.VS_MAC_ADDR_TYPE_USER))] == [
        "02:00:00:aa:bb:0e"]


def test_a_mac_entry_set_again_replaces_the_old_one(switch, new):
    m.VSHYP_SetPortMACTable("ps1", "10", mac_entry(new, "02:00:00:00:00:01", 0, vid=5))
    m.VSHYP_SetPortMACTable("ps1", "10", mac_entry(new, "02:00:00:00:00:01", 2, vid=5))
    m.VSHYP_SetPortMACTable("ps1", "10", mac_entry(new, "02:00:00:00:00:01", 0, vid=6))
    assert [(e[1], e[4]) for e in table_of(m.VSHYP_GetPortMACTable("ps1", "10", 3))] == [
        (2, 5), (0, 6)]


def test_clearing_mac_entries(switch, new):
    for last in range(3):
        m.VSHYP_SetPortMACTable("ps1", "10", mac_entry(new, f"02:00:00:00:00:0{last}"))
    assert m.VSHYP_ClearPortMACTable("ps1", "10", mac_entry(new, "02:00:00:00:00:01")) == OK
    assert m.VSHYP_ClearPortMACTable("ps1", "10", mac_entry(new, "02:00:00:00:00:01")) == NOT_FOUND
    assert [e[0] for e in table_of(m.VSHYP_GetPortMACTable("ps1", "10", 3))] == [
        "02:00:00:00:00:00", "02:00:00:00:00:02"]
    # No entry: the whole table.
    assert m.VSHYP_ClearPortMACTable("ps1", "10", None) == OK
    assert table_of(m.VSHYP_GetPortMACTable("ps1", "10", 3)) == []


def test_the_team_mac_table_holds_the_uplinks_entries(switch, new):
    m.VSHYP_SetPortMACTable("ps1", "10", mac_entry(new, "02:00:00:00:00:10"))
    assert m.VSHYP_SetPortMACTable("ps1", "up-1", mac_entry(new, "02:00:00:00:00:11", 2)) == OK
    team = table_of(m.VSHYP_GetTeamMACTable("ps1", m.VS_MAC_ADDR_TYPE_ALL))
    assert team == [("02:00:00:00:00:11", 2, FIRST_PORT_ID + 3, 1, 0, 0, 42)]
    assert len(table_of(m.VSHYP_GetMACTable("ps1", 3))) == 2
    assert table_of(m.VSHYP_GetPortMACTable("ps1", "up-1", 3)) == team


def test_a_removed_port_takes_its_mac_entries(switch, new):
    m.VSHYP_SetPortMACTable("ps1", "10", mac_entry(new, "02:00:00:00:00:10"))
    m.VSDVS_RemoveDVPort("ps1", "10")
    assert table_of(m.VSHYP_GetMACTable("ps1", 3)) == []


@pytest.mark.parametrize("call, args, status", [
    (m.VSHYP_SetPortMACTable, ("ps1", "12", "entry"), NOT_FOUND),
    (m.VSHYP_SetPortMACTable, ("ps9", "10", "entry"), NOT_FOUND),
    (m.VSHYP_SetPortMACTable, ("ps1", "10", None), BAD_PARAM),
    (m.VSHYP_SetPortMACTable, ("ps1", None, "entry"), BAD_PARAM),
    (m.VSHYP_ClearPortMACTable, ("ps1", "12", None), NOT_FOUND),
    (m.VSHYP_GetMACTable, ("ps9", 3), [NOT_FOUND, None]),
    (m.VSHYP_GetTeamMACTable, ("ps9", 3), [NOT_FOUND, None]),
    (m.VSHYP_GetPortMACTable, ("ps1", "12", 3), [NOT_FOUND, None]),
    (m.VSHYP_GetPortMACTable, ("ps1", None, 3), [BAD_PARAM, None]),
])
def test_mac_tables_of_what_is_not_there(switch, new, call, args, status):
    args = tuple(mac_entry(new, "02:00:00:00:00:01") if a == "entry" else a for a in args)
    assert call(*args) == status


# ---- MAC learning

def test_global_mac_learning_properties_start_at_the_defaults_and_keep_what_is_set(new):
    props = new("VSMACLearningGlobalProps")
    assert m.VSHYP_GetGlobalMACLearningProps(props) == OK
    fields = ("agingTime", "macLimit", "learnStatic", "staticMACAllow")
    read = lambda: tuple(getattr(m, f"VSMACLearningGlobalProps_{f}_get")(props) for f in fields)
    assert read() == (600, 0x10000, "\0", "\1")  # flags read as one character
    for f, v in zip(fields, (30, 7, 1, 0)):
        getattr(m, f"VSMACLearningGlobalProps_{f}_set")(props, v)
    assert m.VSHYP_SetGlobalMACLearningProps(props) == OK
    other = new("VSMACLearningGlobalProps")
    assert m.VSHYP_GetGlobalMACLearningProps(other) == OK
    assert tuple(getattr(m, f"VSMACLearningGlobalProps_{f}_get")(other) for f in fields) == (
        30, 7, "\1", "\0")
    assert m.VSHYP_GetGlobalMACLearningProps(None) == BAD_PARAM
    assert m.VSHYP_SetGlobalMACLearningProps(None) == BAD_PARAM


def learning(new, on, limit):
    rec = new("VSPMACLearning")
    m.VSPMACLearning_learning_set(rec, on)
    m.VSPMACLearning_macLimit_set(rec, limit)
    return rec


def test_mac_learning_statistics_count_the_learned_entries(switch, new):
    m.VSDVS_SetPortMACLearning("ps1", "10", learning(new, 1, 2))
    m.VSDVS_SetPortMACLearning("ps1", "11", learning(new, 0, 0))
    for i in range(2):
        m.VSHYP_SetPortMACTable("ps1", "10", mac_entry(new, f"02:00:00:00:00:0{i}", 2))
    m.VSHYP_SetPortMACTable("ps1", "10", mac_entry(new, "02:00:00:00:00:05", 0))
    m.VSHYP_SetPortMACTable("ps1", "up-0", mac_entry(new, "02:00:00:00:00:07", 2))
    stats = libdpcli.VSPMACLearningStats()
    assert m.VSHYP_GetPortMACLearningStats("ps1", "10", stats) == OK
    assert (stats.numMACsLearned, stats.noLearningAllowedPkts, stats.numMACsMoved) == (2, 0, 0)
    info = libdpcli.VSMACLearningSwitchInfo()
    assert m.VSHYP_GetSwitchMACLearningInfo("ps1", info) == OK
    assert (info.numLearningPorts, info.numMACsLearned, info.teamNumMACsLearned,
            info.noOfPortsMACLimitHit) == (1, 2, 1, 1)
    assert info.teamMACLearningStats.numMACsLearned == 1


@pytest.mark.parametrize("call, args, status", [
    (m.VSHYP_GetPortMACLearningStats, ("ps1", "12", "VSPMACLearningStats"), NOT_FOUND),
    (m.VSHYP_GetPortMACLearningStats, ("ps1", "10", None), BAD_PARAM),
    (m.VSHYP_GetSwitchMACLearningInfo, ("ps9", "VSMACLearningSwitchInfo"), NOT_FOUND),
    (m.VSHYP_GetSwitchMACLearningInfo, ("ps1", None), BAD_PARAM),
    (m.VSHYP_GetRARPStats, ("ps9", "VSRARPStats"), NOT_FOUND),
    (m.VSHYP_GetRARPStats, ("ps1", None), BAD_PARAM),
    (m.VSHYP_GetServicePortTeamingStats, ("ps9", "VSServicePortTeamingStats"), NOT_FOUND),
    (m.VSHYP_GetServicePortTeamingStats, ("ps1", None), BAD_PARAM),
])
def test_statistics_of_what_is_not_there(switch, new, call, args, status):
    assert call(*(new(a) if a and a.startswith("VS") else a for a in args)) == status


@pytest.mark.parametrize("record, call", [
    ("VSRARPStats", m.VSHYP_GetRARPStats),
    ("VSServicePortTeamingStats", m.VSHYP_GetServicePortTeamingStats),
])
def test_traffic_statistics_are_zero_until_arranged(switch, new, record, call):
    rec = new(record)
    size = {"VSRARPStats": 16, "VSServicePortTeamingStats": 48}[record]
    ctypes.memset(int(rec), 0xAB, size)
    assert call("ps1", rec) == OK
    assert raw(rec, size) == bytes(size)


# ---- teaming hints and logical-switch policies by port id

def team_policy(new, *uplinks):
    pol = new("VSTeamPolicy")
    m.VSTeamPolicy_numActive_set(pol, len(uplinks))
    for i, name in enumerate(uplinks):
        ctypes.memmove(int(pol) + 24 + 81 * i, name.encode(), len(name))
    return pol


def hint(port):
    name = libdpcli.hyp_Name()
    status = m.VSHYP_PortGetTeamUplinkHint(port, name)
    return status, name.string


def test_the_uplink_hint_follows_the_teaming_settings(switch, new):
    p10 = port_id("10")
    assert hint(p10) == (OK, "vmnic0")
    m.VSDVS_SetTeamingPolicy("ps1", team_policy(new, "vmnic1", "vmnic0"))
    assert hint(p10) == (OK, "vmnic1")
    m.VSDVS_SetPortTeamingPolicy("ps1", "10", team_policy(new, "vmnic0"))
    assert hint(p10) == (OK, "vmnic0")
    m.VSDVS_SetPortTeamingOverride("ps1", "10", "vmnic1")
    assert hint(p10) == (OK, "vmnic1")
    assert hint(port_id("11")) == (OK, "vmnic1")


def test_no_uplink_hint_without_uplinks_or_port(new):
    make_switch()
    m.VSDVS_AddDVPort("ps1", "10", 0)
    assert hint(FIRST_PORT_ID) == (NOT_FOUND, "")
    assert hint(12345) == (NOT_FOUND, "")
    assert m.VSHYP_PortGetTeamUplinkHint(FIRST_PORT_ID, None) == BAD_PARAM


def test_the_ls_policy_name_by_port_id(switch):
    p10 = port_id("10")
    assert m.VSHYP_GetPortLSTeamingPolicyName(p10) == [NOT_FOUND, ""]
    assert m.VSDVS_SetPortLSTeamingPolicy("ps1", "10", "L" * 135) == OK
    assert m.VSHYP_GetPortLSTeamingPolicyName(p10) == [OK, "L" * 135]
    assert m.VSHYP_GetPortLSTeamingPolicyName(7) == [NOT_FOUND, ""]


# ---- multicast

def test_multicast_filters_of_a_known_port_are_empty(switch):
    status, filters = m.VSHYP_GetMcastFilters("ps1", port_id("10"), m.VS_MCAST_FILTER_MODE_IGMP)
    assert status == OK
    assert raw(filters, 8) == bytes(8)
    m.VSHYP_FreeMemory(filters)
    status, stats = m.VSHYP_GetMcastFilterStats("ps1", port_id("11"), 1, b"\xe0\0\0\1")
    assert status == OK
    assert raw(stats, 28) == bytes(28)
    m.VSHYP_FreeMemory(stats)


@pytest.mark.parametrize("sw, port", [("ps9", FIRST_PORT_ID), ("ps1", 5)])
def test_multicast_filters_of_what_is_not_there(switch, sw, port):
    assert m.VSHYP_GetMcastFilters(sw, port, 0) == [NOT_FOUND, None]
    assert m.VSHYP_GetMcastFilterStats(sw, port, 0, b"") == [NOT_FOUND, None]


def test_multicast_filters_of_a_port_of_another_switch(switch):
    make_switch("ps2", "dvs-b", "id-2")
    assert m.VSHYP_GetMcastFilters("ps2", port_id("10"), 0) == [NOT_FOUND, None]


def test_the_multicast_filter_mode_is_the_switchs(switch):
    assert m.VSHYP_GetMcastFilterMode("ps1") == [OK, m.VS_MCAST_FILTER_MODE_LEGACY]
    assert m.VSDVS_SetMcastFilterMode("ps1", m.VS_MCAST_FILTER_MODE_SNOOPING) == OK
    assert m.VSHYP_GetMcastFilterMode("ps1") == [OK, m.VS_MCAST_FILTER_MODE_SNOOPING]
    assert m.VSHYP_GetMcastFilterMode("ps9") == [NOT_FOUND, 0]


# ---- names, runtime migration, NUMA

def test_the_switch_id_of_an_alias_is_written_when_it_fits(switch):
    lib = host()
    buf = ctypes.create_string_buffer(b" " * 63, 64)
    assert lib.VSHYP_DVSAliasToSwitchId(b"dvs-a", buf) == OK
    assert buf.value == b"dvs-id-1"
    small = ctypes.create_string_buffer(b" " * 7, 8)
    assert lib.VSHYP_DVSAliasToSwitchId(b"dvs-a", small) == m.HYP_BUF_TOO_SMALL
    assert small.value == b" " * 7
    # A str reaches the library as a copy of its own length.
    assert m.VSHYP_DVSAliasToSwitchId("dvs-a", " " * 8) == OK
    assert m.VSHYP_DVSAliasToSwitchId("dvs-a", "") == m.HYP_BUF_TOO_SMALL
    assert m.VSHYP_DVSAliasToSwitchId("dvs-z", " " * 8) == NOT_FOUND
    assert m.VSHYP_DVSAliasToSwitchId("dvs-a", None) == BAD_PARAM


def rtm_query(names):
    """An RTMIOCtlQuery with these portsets, in memory of the test's own."""
    buf = ctypes.create_string_buffer(9 + 136 * len(names))
    struct.pack_into("<I", buf, 0, len(names))
    for i, name in enumerate(names):
        buf[9 + 136 * i:9 + 136 * i + len(name)] = name.encode()
    return buf


def test_runtime_migration_requests_are_accepted_for_known_portsets(switch, new):
    lib = host()
    assert lib.VSHYP_RTMOp(rtm_query(["ps1"]), m.RTM_IOCCMD_SAVE) == OK
    assert lib.VSHYP_RTMOp(rtm_query(["ps1", "ps9"]), m.RTM_IOCCMD_SAVE) == NOT_FOUND
    assert lib.VSHYP_RTMOp(rtm_query([]), m.RTM_IOCCMD_SAVE) == OK
    query = new("RTMModIOCtlQuery")
    assert m.VSHYP_RTMModOp(query, 0) == NOT_FOUND
    m.RTMModIOCtlQuery_psName_set(query, "ps1")
    assert m.VSHYP_RTMModOp(query, 0) == OK
    assert m.VSHYP_RTMOp(None, 0) == BAD_PARAM
    assert m.VSHYP_RTMModOp(None, 0) == BAD_PARAM
    assert m.VSHYP_RTMPortOp(5, port_id("10"), 1) == OK
    assert m.VSHYP_RTMPortOp(5, FIRST_PORT_ID + 2, 0) == OK  # an uplink's port
    assert m.VSHYP_RTMPortOp(5, 99, 1) == NOT_FOUND
    assert dpsim.calls("VSHYP_RTMPortOp")[0] == (5, port_id("10"), 1)


def test_numa_refresh_answers_for_known_switches(switch):
    assert m.VSHYP_RefreshDevNUMAInfo("ps1") == OK
    assert m.VSHYP_RefreshDevNUMAInfo("ps9") == NOT_FOUND
    assert m.VSHYP_RefreshDevNUMAInfo(None) == BAD_PARAM


# ---- the ls teaming table through the query family

def test_the_ls_teaming_table_is_readable_through_both_families(switch):
    table = m.new_LSTeamTable()  # four bytes: no policies
    assert m.VSDVS_SetLSTeamingPolicy("ps1", table) == OK
    m.delete_LSTeamTable(table)
    status, got = m.VSHYP_GetLSTeamingPolicyTable("ps1")
    assert status == OK and m.LSTeamTable_numLSTeam_get(got) == 0
    m.VSHYP_FreeMemory(got)
    assert m.VSHYP_GetLSTeamingPolicyTable("ps9") == [NOT_FOUND, None]


def test_after_reset_the_host_is_empty(switch):
    dpsim.reset()
    assert m.VSHYP_GetUplinks("ps1") == [NOT_FOUND, None]
    assert m.VSHYP_GetUplinkDVPortID("vmnic0") == [NOT_FOUND, ""]
    assert switch_list(m.VS_LIST_PS) == (OK, (1, []))
    make_switch()
    assert m.VSDVS_AddDVPort("ps1", "10", 0) == OK
    assert port_id("10") == FIRST_PORT_ID  # ids start again


# ---- LAGs and traffic counters, arranged through dpsim

def lag_table(sw="ps1"):
    """(state, id, name, link-up bitmap, uplink names) of each LAG, walked
    record by record."""
    status, table = m.VSHYP_GetLAGTable(sw)
    assert status == OK
    count = m.VSLAGTable_numLAGs_get(table)
    at, lags = addr_of(table) + 4, []
    for _ in range(count):
        head = ctypes.string_at(at, 88)
        state, lag_id = struct.unpack_from("<iI", head)
        bitmap, n = struct.unpack_from("<QI", head, 76)
        names = [text(ctypes.string_at(at + 88 + 32 * i, 32)) for i in range(n)]
        lags.append((state, lag_id, text(head[8:76]), bitmap, names))
        at += 88 + 32 * n
    m.VSHYP_FreeMemory(table)
    return lags


def test_lags_are_listed_record_after_record(switch):
    m.VSDVS_AddSwitchUplinkPort("ps1", "vmnic2")
    dpsim.set_lag("ps1", "lag-a", 7, True, ["vmnic0", "vmnic1", "vmnic2"])
    dpsim.set_lag("ps1", "l" * 67, 8, False, [])
    m.VSHYP_SetUplinkAdminLinkState("ps1", "vmnic1", m.HYP_LINK_STATE_DOWN)
    assert lag_table() == [(1, 7, "lag-a", 0b101, ["vmnic0", "vmnic1", "vmnic2"]),
                           (0, 8, "l" * 67, 0, [])]
    # The same name replaces the LAG.
    dpsim.set_lag("ps1", "lag-a", 9, False, ["vmnic2"])
    assert lag_table()[0] == (0, 9, "lag-a", 0b1, ["vmnic2"])


def test_the_lacp_link_state_needs_a_lag_that_is_up_and_a_link(switch):
    dpsim.set_lag("ps1", "lag-a", 1, True, ["vmnic0"])
    assert m.VSHYP_GetUplinkLACPLinkState("ps1", "vmnic0") == [OK, m.HYP_LINK_STATE_UP]
    assert m.VSHYP_GetUplinkLACPLinkState("ps1", "vmnic1") == [OK, m.HYP_LINK_STATE_DOWN]
    m.VSHYP_SetUplinkAdminLinkState("ps1", "vmnic0", m.HYP_LINK_STATE_DOWN)
    assert m.VSHYP_GetUplinkLACPLinkState("ps1", "vmnic0") == [OK, m.HYP_LINK_STATE_DOWN]
    m.VSHYP_SetUplinkAdminLinkState("ps1", "vmnic0", m.HYP_LINK_STATE_UP)
    dpsim.set_lag("ps1", "lag-a", 1, False, ["vmnic0"])
    assert m.VSHYP_GetUplinkLACPLinkState("ps1", "vmnic0") == [OK, m.HYP_LINK_STATE_DOWN]


def test_a_removed_uplink_leaves_its_lag(switch):
    dpsim.set_lag("ps1", "lag-a", 1, True, ["vmnic0", "vmnic1"])
    m.VSDVS_RemoveSwitchUplinkPort("ps1", "vmnic0")
    assert lag_table() == [(1, 1, "lag-a", 0b1, ["vmnic1"])]


@pytest.mark.parametrize("args, message", [
    (("ps9", "lag", 1, True, []), "no switch 'ps9', or not all of [] are its uplinks"),
    (("ps1", "lag", 1, True, ["vmnic9"]),
     "no switch 'ps1', or not all of ['vmnic9'] are its uplinks"),
    (("ps1", "", 1, True, []),
     "a LAG name is 1 to 67 bytes and a LAG has at most 64 uplinks, not '' with 0"),
    (("ps1", "lag", -1, True, []), "lag_id must be an int from 0 to 2**31 - 1, not -1"),
    (("ps1", "lag", 1, True, ["a\nb"]), "an uplink name must not contain a line end"),
])
def test_a_lag_the_host_cannot_have_is_refused(switch, args, message):
    with pytest.raises(ValueError) as info:
        dpsim.set_lag(*args)
    assert str(info.value) == message
    assert lag_table() == []


def test_statistics_report_the_counters_arranged(switch, new):
    values = {"rarpPktsSent": 2**32 - 1, "maxRARPTime": 3, "rarpTime": 2**64 - 1}
    for name, value in values.items():
        dpsim.set_counter("ps1", None, name, value)
    rarp = libdpcli.VSRARPStats()
    assert m.VSHYP_GetRARPStats("ps1", rarp) == OK
    assert (rarp.rarpPktsSent, rarp.maxRARPTime, rarp.rarpTime) == tuple(values.values())
    names = ["txFromSrvPort", "txUsingSrvPortFRP", "txUsingPktSrcPortFRP", "txErrors",
             "rxToSrvPort", "rxRpfOverride"]
    for i, name in enumerate(names):
        dpsim.set_counter("ps1", None, name, 10 + i)
    team = libdpcli.VSServicePortTeamingStats()
    assert m.VSHYP_GetServicePortTeamingStats("ps1", team) == OK
    assert [getattr(team, n) for n in names] == [10, 11, 12, 13, 14, 15]
    dpsim.set_counter("ps1", None, "teamAllowedPktsWithPortLimit", 99)
    info = libdpcli.VSMACLearningSwitchInfo()
    assert m.VSHYP_GetSwitchMACLearningInfo("ps1", info) == OK
    assert info.teamAllowedPktsWithPortLimit == 99
    for i, name in enumerate(["noLearningAllowedPkts", "noLearningDroppedPkts", "numMACsMoved"]):
        dpsim.set_counter("ps1", "10", name, 2**40 + i)
    stats = libdpcli.VSPMACLearningStats()
    assert m.VSHYP_GetPortMACLearningStats("ps1", "10", stats) == OK
    assert (stats.noLearningAllowedPkts, stats.noLearningDroppedPkts, stats.numMACsMoved) == (
        2**40, 2**40 + 1, 2**40 + 2)
    assert m.VSHYP_GetPortMACLearningStats("ps1", "11", stats) == OK
    assert stats.numMACsMoved == 0


@pytest.mark.parametrize("args, message", [
    (("ps9", None, "rarpTime", 1), "no switch 'ps9'"),
    (("ps1", "12", "numMACsMoved", 1), "no port '12' of switch 'ps1'"),
    (("ps1", None, "numMACsMoved", 1),
     "'numMACsMoved' is no counter of a switch that holds 1 "
     "(docs/simulated-switches.md lists the counters)"),
    (("ps1", "10", "rarpTime", 1),
     "'rarpTime' is no counter of a port that holds 1 "
     "(docs/simulated-switches.md lists the counters)"),
    (("ps1", None, "rarpPktsSent", 2**32),
     "'rarpPktsSent' is no counter of a switch that holds 4294967296 "
     "(docs/simulated-switches.md lists the counters)"),
    (("ps1", None, "rarpTime", -1), "value must be an int from 0 to 2**64 - 1, not -1"),
    (("ps1", None, "rarpTime", 2**64), f"value must be an int from 0 to 2**64 - 1, not {2**64}"),
])
def test_a_counter_the_host_cannot_have_is_refused(switch, args, message):
    with pytest.raises(ValueError) as info:
        dpsim.set_counter(*args)
    assert str(info.value) == message


def test_reset_drops_lags_and_counters(switch):
    dpsim.set_lag("ps1", "lag-a", 1, True, ["vmnic0"])
    dpsim.set_counter("ps1", None, "txErrors", 5)
    dpsim.reset()
    make_switch()
    m.VSDVS_AddSwitchUplinkPort("ps1", "vmnic0")
    assert lag_table() == []
    team = libdpcli.VSServicePortTeamingStats()
    m.VSHYP_GetServicePortTeamingStats("ps1", team)
    assert team.txErrors == 0


# ---- every table handed out, released by either release function

TABLES = [
    lambda: m.VSHYP_GetUplinks("ps1")[1:],
    lambda: m.VSHYP_GetLAGTable("ps1")[1:],
    lambda: m.VSHYP_GetMACTable("ps1", 3)[1:],
    lambda: m.VSHYP_GetTeamMACTable("ps1", 3)[1:],
    lambda: m.VSHYP_GetPortMACTable("ps1", "10", 3)[1:],
    lambda: m.VSHYP_GetMcastFilters("ps1", FIRST_PORT_ID, 0)[1:],
    lambda: m.VSHYP_GetMcastFilterStats("ps1", FIRST_PORT_ID, 0, b"g")[1:],
    lambda: m.VSHYP_GetLSTeamingPolicyTable("ps1")[1:],
    lambda: m.VSDVS_GetLSTeamingPolicyTable("ps1")[1:],
    lambda: m.VSDVS_GetSwitchUplinkPorts("ps1")[1:],
    lambda: m.VSDVS_GetPortVLANPolicy("ps1", "10")[1:2],
    lambda: m.VSDVS_GetPrivateVLANMap("ps1")[1:2],
]


@pytest.mark.parametrize("release", ["VSHYP_FreeMemory", "VSDVS_FreeMemory"])
def test_every_table_is_released_by_either_release_function(switch, new, release):
    dpsim.set_lag("ps1", "lag-a", 1, True, ["vmnic0"])
    m.VSHYP_SetPortMACTable("ps1", "10", mac_entry(new, "02:00:00:00:00:01"))
    table = m.new_LSTeamTable()
    m.VSDVS_SetLSTeamingPolicy("ps1", table)
    m.delete_LSTeamTable(table)
    m.VSDVS_SetPortVLANPolicy("ps1", "10", 5, 0, 0, 0, None, 0)
    m.VSDVS_SetPrivateVLANMap("ps1", None, 0)
    freed = 0
    for make in TABLES:
        for t in make():
            assert t is not None and int(getattr(t, "this", t)) != 0
            assert getattr(m, release)(t) is None
            freed += 1
    assert freed == 13 and len(dpsim.calls(release)) == 13


@pytest.mark.parametrize("release", ["VSHYP_FreeMemory", "VSDVS_FreeMemory"])
def test_a_table_given_back_twice_is_freed_once(switch, release):
    # The simulated libraries free only what they handed out and still have
    # out: a second release (or one of memory they never handed out) would
    # otherwise be a double free that takes the process down.
    status, table = m.VSHYP_GetUplinks("ps1")
    assert status == OK
    twin = m.VSUplinks_entries_get(table)  # a pointer into the table
    getattr(m, release)(table)
    getattr(m, release)(table)
    getattr(m, release)(twin)
    assert len(dpsim.calls(release)) == 3
    # The host hands out and takes back tables as before.
    status, again = m.VSHYP_GetUplinks("ps1")
    assert status == OK and m.VSUplinks_numEntries_get(again) == 2
    getattr(m, release)(again)
