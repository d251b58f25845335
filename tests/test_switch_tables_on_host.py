"""The module's table helpers on what the simulated host hands out: a
script lists switches, indexes uplink tables, walks LAGs, reads MAC entries,
property values, VLAN ranges and private-VLAN maps, and builds the request
tables (uplink ports, LS teaming, runtime migration) with the allocators,
the way it would on a real host."""

import pytest

import _libdpcli as m
import dpsim
import libdpcli

OK, NOT_FOUND = m.HYP_OK, m.HYP_NOT_FOUND


@pytest.fixture
def host():
    """ps1 (alias dvs-a) with ports 10 and 11 and uplinks vmnic0, vmnic1;
    ps2 (alias dvs-b) empty."""
    assert m.VSDVS_CreateVSwitch("ps1", "dvs-a", "id-1", 0, 0, 0, 0, 0) == OK
    assert m.VSDVS_CreateVSwitch("ps2", "dvs-b", "id-2", 0, 0, 0, 0, 0) == OK
    for dvport in ("10", "11"):
        assert m.VSDVS_AddDVPort("ps1", dvport, 0) == OK
    names, ids = m.new_VSUplinkPorts(2), m.new_VSUplinkPortIds(2)
    for i in range(2):
        m.VSUplinkPorts___setitem__(names, i, f"vmnic{i}")
        m.VSUplinkPortIds___setitem__(ids, i, f"up-{i}")
    assert m.VSDVS_SetSwitchUplinkPorts("ps1", names, ids) == OK
    m.delete_VSUplinkPorts(names)
    m.delete_VSUplinkPortIds(ids)
    return "ps1"


@pytest.mark.parametrize("list_type, names", [
    (m.VS_LIST_PS, ["ps1", "ps2"]),
    (m.VS_LIST_DVS_ALIAS, ["dvs-a", "dvs-b"]),
])
def test_the_switch_list_indexes_names_or_aliases(host, list_type, names):
    switches = m.VSHYP_GetSwitchesPy(list_type)
    assert isinstance(switches, libdpcli.VSList) and switches.thisown
    assert (switches.count, switches.listType) == (2, list_type)
    assert [m.VSList___getitem__(switches, i) for i in range(2)] == names
    assert m.free_switches(switches) is None


def test_a_failing_switch_list_is_none(host, capfd):
    dpsim.set_result("VSHYP_GetSwitches", NOT_FOUND)
    assert m.VSHYP_GetSwitchesPy(m.VS_LIST_PS) is None
    assert capfd.readouterr().out == f"failed: {NOT_FOUND:x}\n"


def test_uplink_tables_index_as_set(host):
    status, table = m.VSHYP_GetUplinks("ps1")
    assert m.VSUplinks___len__(table) == 2
    assert [m.VSUplinks___getitem__(table, i) for i in range(2)] == ["vmnic0", "vmnic1"]
    m.VSHYP_FreeMemory(table)
    status, names, ids = m.VSDVS_GetSwitchUplinkPorts("ps1")
    assert (m.VSUplinkPorts___len__(names), m.VSUplinkPortIds___len__(ids)) == (2, 2)
    assert [m.VSUplinkPorts___getitem__(names, i) for i in range(2)] == ["vmnic0", "vmnic1"]
    assert [m.VSUplinkPortIds___getitem__(ids, i) for i in range(2)] == ["up-0", "up-1"]
    m.VSDVS_FreeMemory(names)
    m.VSDVS_FreeMemory(ids)


def test_the_lag_walk_visits_each_lag(host):
    dpsim.set_lag("ps1", "lag-a", 3, True, ["vmnic0", "vmnic1"])
    dpsim.set_lag("ps1", "lag-b", 4, False, ["vmnic1"])
    status, table = m.VSHYP_GetLAGTable("ps1")
    assert m.VSLAGTable_numLAGs_get(table) == 2
    first = m.VSLAGTable_vs_lag_table_first_lag(table)
    second = m.VSLAGStatus_vs_lag_table_next_lag(first)
    assert m.VSLAGStatus_get_name(first) == "lag-a"
    assert [m.VSLAGStatus_get_uplink_name(first, i) for i in range(2)] == ["vmnic0", "vmnic1"]
    assert (m.VSLAGStatus_get_name(second), m.VSLAGStatus_id_get(second),
            m.VSLAGStatus_state_get(second)) == ("lag-b", 4, 0)
    assert m.VSLAGStatus___getitem__(second, 0) == "vmnic1"
    m.VSHYP_FreeMemory(table)


def test_mac_entries_are_read_one_by_one(host):
    entry = libdpcli.VSMACEntry()
    for last in (1, 2):
        m.VSMACEntry_set_mac_address(entry, bytes([2, 0, 0, 0, 0, last]))
        entry.vid = last
        assert m.VSHYP_SetPortMACTable("ps1", "11", entry) == OK
    status, table = m.VSHYP_GetPortMACTable("ps1", "11", m.VS_MAC_ADDR_TYPE_ALL)
    first = m.VSMACTable_macEntries_get(table)
    copies = [m.VSMACEntry___getitem__(first, i) for i in range(table.numEntries)]
    m.VSHYP_FreeMemory(table)
    assert [(c.macAddress, c.vid, c.portID) for c in copies] == [
        ("02:00:00:00:00:01", 1, 0x4000002), ("02:00:00:00:00:02", 2, 0x4000002)]


@pytest.mark.parametrize("size, status, value", [
    (16, OK, b"a\0b\0c"),
    (5, OK, b"a\0b\0c"),
    (3, m.HYP_BUF_TOO_SMALL, b"a\0b"),
    (0, m.HYP_BUF_TOO_SMALL, b""),
])
def test_property_values_read_from_an_allocated_query(host, size, status, value):
    assert m.VSDVS_SetPortProp("ps1", "10", "p", b"a\0b\0c", 5, "", 0) == OK
    query = m.alloc_fab_query(size)
    assert m.VSDVS_GetPortProp("ps1", "10", "p", query, "", 0) == status
    assert m.FABQuery_get_val_in_bytes(query) == value
    m.free_fab_query(query)


def test_vlan_ranges_go_in_and_come_back(host):
    ranges = m.new_vidrangeArray(3)
    for i, (lo, hi) in enumerate([(1, 10), (100, 100), (4000, 4095)]):
        r = libdpcli.hyp_FABPortVIDRange()
        r.minVID, r.maxVID = lo, hi
        m.vidrangeArray_setitem(ranges, i, r)
    assert m.VSDVS_SetPortVLANPolicy("ps1", "10", 7, 3, 1, 1, ranges, 3) == OK
    m.delete_vidrangeArray(ranges)
    status, policy, mode = m.VSDVS_GetPortVLANPolicy("ps1", "10")
    assert (policy.numRanges, policy.vlanID, policy.flags, mode) == (3, 7, 3, 3)
    got = [m.VSPortVlanPolicy_get_vid_range(policy, i) for i in range(3)]
    assert [(r.minVID, r.maxVID) for r in got] == [(1, 10), (100, 100), (4000, 4095)]
    m.VSDVS_FreeMemory(policy)


def test_the_private_vlan_map_goes_in_and_comes_back(host):
    entries = m.new_pvlanmapentryArray(2)
    for i, (primary, secondary, kind) in enumerate([(10, 11, 2), (10, 12, 3)]):
        e = libdpcli.VSPvlanMapEntry()
        e.primaryVID, e.secondaryVID, e.pvlanType = primary, secondary, kind
        m.pvlanmapentryArray_setitem(entries, i, e)
    assert m.VSDVS_SetPrivateVLANMap("ps1", entries, 2) == OK
    m.delete_pvlanmapentryArray(entries)
    status, first, count = m.VSDVS_GetPrivateVLANMap("ps1")
    got = [m.VSPvlanMapEntry___getitem__(first, i) for i in range(count)]
    assert [(e.primaryVID, e.secondaryVID, e.pvlanType) for e in got] == [
        (10, 11, 2), (10, 12, 3)]
    m.VSDVS_FreeMemory(first)


def test_an_ls_teaming_table_built_with_the_allocator(host):
    table = m.alloc_ls_team_table(2)
    for i, (name, uplinks) in enumerate([("ls-a", ["vmnic0", "vmnic1"]), ("ls-b", [])]):
        policy = libdpcli.LSTeamPolicy()
        policy.name, policy.loadBalance, policy.numActive = name, i + 1, len(uplinks)
        for j, up in enumerate(uplinks):
            m.LSTeamPolicy___setitem__(policy, j, up)
        m.LSTeamTable___setitem__(table, i, policy)
    assert m.VSDVS_SetLSTeamingPolicy("ps1", table) == OK
    m.free_ls_team_table(table)
    status, got = m.VSHYP_GetLSTeamingPolicyTable("ps1")
    policies = [m.LSTeamTable___getitem__(got, i) for i in range(got.numLSTeam)]
    assert [(p.name, p.loadBalance, p.numActive) for p in policies] == [
        ("ls-a", 1, 2), ("ls-b", 2, 0)]
    assert [m.LSTeamPolicy___getitem__(policies[0], j) for j in range(2)] == ["vmnic0", "vmnic1"]
    m.VSHYP_FreeMemory(got)


@pytest.mark.parametrize("portsets, status", [(["ps1", "ps2"], OK), (["ps1", "ps9"], NOT_FOUND)])
def test_a_runtime_migration_request_built_with_the_allocator(host, portsets, status):
    query = m.alloc_rtm_query(len(portsets))
    for i, name in enumerate(portsets):
        ps = libdpcli.RTM_Portset()
        ps.psName = name
        m.RTMIOCtlQuery___setitem__(query, i, ps)
    assert m.VSHYP_RTMOp(query, m.RTM_IOCCMD_SAVE) == status
    m.free_rtm_query(query)


def test_switch_information_in_an_allocated_record(host):
    info = m.alloc_vs_info()
    assert m.VSHYP_GetVSInfo("ps1", info) == OK
    assert (m.VSInfo_mtu_get(info), m.VSInfo_activePorts_get(info)) == (1500, 2)
    m.free_vs_info(info)
