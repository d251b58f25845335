"""Switch and port configuration on the simulated host: switches, ports and
uplinks come and go, every setting reads back what was set (and what it
answers before a set and after a clear), properties at global, host and
port scope keep any bytes, and the tables handed out are released with
VSDVS_FreeMemory."""

import ctypes
import os
import struct

import pytest

import _libdpcli as m
import dpsim
import libdpcli
from memtools import addr, raw

OK, NOT_FOUND, EXISTS, BAD_PARAM = m.HYP_OK, m.HYP_NOT_FOUND, m.HYP_EXISTS, m.HYP_BAD_PARAM
FIRST_PORT_ID = 0x4000001


def text(data):
    return data.split(b"\0", 1)[0].decode()


def host():
    return ctypes.CDLL("libdpcli.so", mode=os.RTLD_NOLOAD)  # the loaded copy, by its name


def create(name="ps1", alias="dvs-a", dvs_id="id-1"):
    return m.VSDVS_CreateVSwitch(name, alias, dvs_id, 128, 0, 1500, 0, 0)


@pytest.fixture
def switch():
    assert create() == OK
    for dvport in ("10", "11"):
        assert m.VSDVS_AddDVPort("ps1", dvport, 0) == OK
    return "ps1"


# ---- switches

@pytest.mark.parametrize("args, status", [
    (("ps2", "dvs-b", "id-2"), OK),
    (("ps1", "dvs-b", "id-2"), EXISTS),   # the name is taken
    (("ps2", "dvs-a", "id-2"), EXISTS),   # the alias is taken
    (("ps2", "dvs-b", "id-1"), EXISTS),   # the DVS id is taken
    (("ps2", "", ""), OK),                # no alias, no DVS id
    (("", "dvs-b", "id-2"), BAD_PARAM),
    ((None, "dvs-b", "id-2"), BAD_PARAM),
    (("ps2", None, "id-2"), BAD_PARAM),
    (("ps2", "dvs-b", None), BAD_PARAM),
    (("p" * 127, "a" * 80, "i" * 63), OK),
    (("p" * 128, "dvs-b", "id-2"), BAD_PARAM),
    (("ps2", "a" * 81, "id-2"), BAD_PARAM),
    (("ps2", "dvs-b", "i" * 64), BAD_PARAM),
])
def test_creating_a_switch(switch, args, status):
    assert create(*args) == status
    if status == OK:
        assert m.VSDVS_GetAliasFromPortset(args[0]) == [OK, args[1]]
    elif args[0] and args[0] != "ps1":
        assert m.VSDVS_GetAliasFromPortset(args[0]) == [NOT_FOUND, ""]
    assert m.VSDVS_GetAliasFromPortset("ps1") == [OK, "dvs-a"]


def test_the_switch_knows_its_creation_values():
    assert m.VSDVS_CreateVSwitch("ps1", "dvs-a", "id-1", 4096, 1, 9000, 7, 3) == OK
    info = libdpcli.VSInfo()
    m.VSHYP_GetVSInfo("ps1", info)
    assert (info.mtu, info.maxPorts) == (9000, 4096)
    assert dpsim.calls("VSDVS_CreateVSwitch") == [(b"ps1", b"dvs-a", b"id-1", 4096, 1, 9000, 7, 3)]


def test_destroying_a_switch_forgets_its_names_ports_and_uplinks(switch):
    m.VSDVS_AddSwitchUplinkPort("ps1", "vmnic0")
    assert m.VSDVS_DestroyVSwitch("ps1") == OK
    assert m.VSDVS_DestroyVSwitch("ps1") == NOT_FOUND
    assert m.VSDVS_GetAliasFromPortset("ps1") == [NOT_FOUND, ""]
    assert m.VSHYP_RTMPortOp(0, FIRST_PORT_ID, 0) == NOT_FOUND
    assert m.VSHYP_GetUplinkDVPortID("vmnic0") == [NOT_FOUND, ""]
    # Its name, alias, DVS id and uplink are free again.
    assert create() == OK
    assert m.VSDVS_AddSwitchUplinkPort("ps1", "vmnic0") == OK
    assert m.VSDVS_DestroyVSwitch(None) == BAD_PARAM


def test_every_switch_is_found_by_name_through_creates_destroys_and_reloads():
    # Names of every length up to past two words, sharing long prefixes and
    # differing in one byte at the start, middle or end.
    names = ["p" * n for n in range(1, 41)] + [f"{c}{'q' * 12}{c}" for c in "abcdefgh"]
    names += ["vs-" + chr(0x41 + i) * 9 + "-end" for i in range(20)]

    def mode_of(name):
        return m.VSDVS_GetMcastFilterMode(name)

    for i, name in enumerate(names):
        assert m.VSDVS_CreateVSwitch(name, "", "", 8, 0, 1500, 0, 0) == OK
        assert m.VSDVS_SetMcastFilterMode(name, i % 2) == OK
    gone = set(names[::3])
    for name in gone:
        assert m.VSDVS_DestroyVSwitch(name) == OK
    for reload in (False, True):
        if reload:
            dpsim.load(dpsim.state())
        for i, name in enumerate(names):
            assert mode_of(name) == ([NOT_FOUND, 0] if name in gone else [OK, i % 2]), name
        assert mode_of("p" * 41) == [NOT_FOUND, 0]
        assert mode_of("") == [NOT_FOUND, 0]
    # A destroyed name made again is the new switch; one destroyed while
    # another is made (the count of switches unchanged) is gone.
    assert m.VSDVS_CreateVSwitch("p", "", "", 8, 0, 1500, 0, 0) == OK
    assert mode_of("p") == [OK, 0]
    assert m.VSDVS_DestroyVSwitch("pp") == OK
    assert m.VSDVS_CreateVSwitch("new", "", "", 8, 0, 1500, 0, 0) == OK
    assert (mode_of("pp"), mode_of("new")) == ([NOT_FOUND, 0], [OK, 0])


def test_the_alias_of_a_portset(switch):
    assert m.VSDVS_GetAliasFromPortset("ps1") == [OK, "dvs-a"]
    assert create("ps2", "a" * 80, "id-2") == OK
    assert m.VSDVS_GetAliasFromPortset("ps2") == [OK, "a" * 80]


# ---- ports

def test_ports_get_increasing_ids(switch):
    assert m.VSDVS_DvPortIDToPortID("ps1", "10") == [OK, FIRST_PORT_ID]
    assert m.VSDVS_DvPortIDToPortID("ps1", "11") == [OK, FIRST_PORT_ID + 1]
    assert m.VSDVS_AddOpaqueDVPort("ps1", "12", "ext-12") == OK
    assert m.VSDVS_DvPortIDToPortID("ps1", "12") == [OK, FIRST_PORT_ID + 2]
    assert m.VSDVS_DvPortIDToPortIDFromDVSID("id-1", "12") == [OK, FIRST_PORT_ID + 2]
    # Ids are never given out twice.
    assert m.VSDVS_RemoveDVPort("ps1", "10") == OK
    assert m.VSDVS_AddDVPort("ps1", "10", 0) == OK
    assert m.VSDVS_DvPortIDToPortID("ps1", "10") == [OK, FIRST_PORT_ID + 3]


@pytest.mark.parametrize("call, args, status", [
    (m.VSDVS_AddDVPort, ("ps1", "10", 0), EXISTS),
    (m.VSDVS_AddDVPort, ("ps9", "10", 0), NOT_FOUND),
    (m.VSDVS_AddDVPort, ("ps1", "", 0), BAD_PARAM),
    (m.VSDVS_AddDVPort, ("ps1", "d" * 47, 0), OK),
    (m.VSDVS_AddDVPort, ("ps1", "d" * 48, 0), BAD_PARAM),
    (m.VSDVS_AddDVPort, ("ps1", None, 0), BAD_PARAM),
    (m.VSDVS_AddOpaqueDVPort, ("ps1", "11", "x"), EXISTS),
    (m.VSDVS_AddOpaqueDVPort, ("ps1", "12", "x" * 127), OK),
    (m.VSDVS_AddOpaqueDVPort, ("ps1", "12", "x" * 128), BAD_PARAM),
    (m.VSDVS_AddOpaqueDVPort, ("ps1", "12", None), BAD_PARAM),
    (m.VSDVS_RemoveDVPort, ("ps1", "12"), NOT_FOUND),
    (m.VSDVS_RemoveDVPort, ("ps9", "10"), NOT_FOUND),
    (m.VSDVS_RemoveDVPort, ("ps1", None), BAD_PARAM),
    (m.VSDVS_DvPortIDToPortID, ("ps1", "12"), [NOT_FOUND, 0]),
    (m.VSDVS_DvPortIDToPortID, ("ps9", "10"), [NOT_FOUND, 0]),
    (m.VSDVS_DvPortIDToPortID, ("ps1", None), [BAD_PARAM, 0]),
    (m.VSDVS_DvPortIDToPortIDFromDVSID, ("id-9", "10"), [NOT_FOUND, 0]),
    (m.VSDVS_DvPortIDToPortIDFromDVSID, ("ps1", "10"), [NOT_FOUND, 0]),  # a name, not an id
])
def test_port_lifecycle_answers(switch, call, args, status):
    assert call(*args) == status


def test_the_same_dv_port_id_on_two_switches_is_two_ports(switch):
    create("ps2", "dvs-b", "id-2")
    assert m.VSDVS_AddDVPort("ps2", "10", 0) == OK
    assert m.VSDVS_DvPortIDToPortID("ps2", "10") == [OK, FIRST_PORT_ID + 2]
    assert m.VSDVS_RemoveDVPort("ps2", "10") == OK
    assert m.VSDVS_DvPortIDToPortID("ps1", "10") == [OK, FIRST_PORT_ID]


# ---- uplinks

def uplink_tables(names, ids):
    n_t, i_t = m.new_VSUplinkPorts(len(names)), m.new_VSUplinkPortIds(len(ids))
    for i, name in enumerate(names):
        ctypes.memmove(addr(n_t) + 4 + 81 * i, name.encode().ljust(81, b"\0"), 81)
    for i, dvport in enumerate(ids):
        ctypes.memmove(addr(i_t) + 4 + 48 * i, dvport.encode().ljust(48, b"\0"), 48)
    return n_t, i_t


def set_uplinks(sw, names, ids):
    n_t, i_t = uplink_tables(names, ids)
    try:
        return m.VSDVS_SetSwitchUplinkPorts(sw, n_t, i_t)
    finally:
        m.delete_VSUplinkPorts(n_t)
        m.delete_VSUplinkPortIds(i_t)


def uplink_ports(sw="ps1"):
    status, names, ids = m.VSDVS_GetSwitchUplinkPorts(sw)
    assert status == OK
    n = m.VSUplinkPorts_nUplinkPorts_get(names)
    assert m.VSUplinkPortIds_nUplinkPorts_get(ids) == n
    got = [(text(raw(names, 4 + 81 * n)[4 + 81 * i:][:81]),
            text(raw(ids, 4 + 48 * n)[4 + 48 * i:][:48])) for i in range(n)]
    assert m.VSDVS_FreeMemory(names) is None
    assert m.VSDVS_FreeMemory(ids) is None
    return got


def uplink_port_ids(sw="ps1"):
    status, table = m.VSHYP_GetUplinks(sw)
    n = m.VSUplinks_numEntries_get(table)
    data = raw(table, 8 + 36 * n)
    m.VSHYP_FreeMemory(table)
    return {text(data[8 + 36 * i:40 + 36 * i]): struct.unpack_from("<I", data, 40 + 36 * i)[0]
            for i in range(n)}


def test_uplinks_added_one_by_one(switch):
    assert m.VSDVS_AddSwitchUplinkPort("ps1", "vmnic0") == OK
    assert m.VSDVS_AddSwitchUplinkPort("ps1", "vmnic1") == OK
    assert uplink_ports() == [("vmnic0", ""), ("vmnic1", "")]
    assert m.VSDVS_RemoveSwitchUplinkPort("ps1", "vmnic0") == OK
    assert uplink_ports() == [("vmnic1", "")]
    assert m.VSDVS_ClearSwitchUplinkPorts("ps1") == OK
    assert uplink_ports() == []
    assert m.VSDVS_ClearSwitchUplinkPorts("ps1") == OK


@pytest.mark.parametrize("call, args, status", [
    (m.VSDVS_AddSwitchUplinkPort, ("ps1", "vmnic0"), EXISTS),
    (m.VSDVS_AddSwitchUplinkPort, ("ps2", "vmnic0"), EXISTS),  # one switch per NIC
    (m.VSDVS_AddSwitchUplinkPort, ("ps9", "vmnic1"), NOT_FOUND),
    (m.VSDVS_AddSwitchUplinkPort, ("ps1", ""), BAD_PARAM),
    (m.VSDVS_AddSwitchUplinkPort, ("ps1", "n" * 31), OK),
    (m.VSDVS_AddSwitchUplinkPort, ("ps1", "n" * 32), BAD_PARAM),
    (m.VSDVS_RemoveSwitchUplinkPort, ("ps2", "vmnic0"), NOT_FOUND),
    (m.VSDVS_RemoveSwitchUplinkPort, ("ps1", "vmnic1"), NOT_FOUND),
    (m.VSDVS_RemoveSwitchUplinkPort, ("ps1", None), BAD_PARAM),
    (m.VSDVS_ClearSwitchUplinkPorts, ("ps9",), NOT_FOUND),
    (m.VSDVS_ClearSwitchUplinkPorts, (None,), BAD_PARAM),
])
def test_uplink_answers(switch, call, args, status):
    create("ps2", "dvs-b", "id-2")
    assert m.VSDVS_AddSwitchUplinkPort("ps1", "vmnic0") == OK
    assert call(*args) == status


def test_setting_the_uplink_ports_keeps_the_uplinks_that_stay(switch):
    assert set_uplinks("ps1", ["vmnic0", "vmnic1"], ["up-0", "up-1"]) == OK
    assert uplink_ports() == [("vmnic0", "up-0"), ("vmnic1", "up-1")]
    before = uplink_port_ids()
    m.VSHYP_SetUplinkAdminLinkState("ps1", "vmnic1", 0)
    assert set_uplinks("ps1", ["vmnic2", "vmnic1"], ["up-2", "up-9"]) == OK
    assert uplink_ports() == [("vmnic2", "up-2"), ("vmnic1", "up-9")]
    after = uplink_port_ids()
    assert after["vmnic1"] == before["vmnic1"] and after["vmnic2"] > before["vmnic1"]
    assert m.VSHYP_GetUplinkLinkState("ps1", "vmnic1") == [OK, 0]
    assert m.VSHYP_GetUplinkDVPortID("vmnic0") == [NOT_FOUND, ""]
    assert m.VSHYP_GetUplinkDVPortID("vmnic1") == [OK, "up-9"]
    assert m.VSDVS_DvPortIDToPortID("ps1", "up-9") == [OK, after["vmnic1"]]
    assert set_uplinks("ps1", [], []) == OK
    assert uplink_ports() == []


@pytest.mark.parametrize("names, ids, status", [
    (["vmnic0", "vmnic0"], ["a", "b"], BAD_PARAM),   # a name twice
    (["vmnic0", "vmnic1"], ["a", "a"], BAD_PARAM),   # a DV port id twice
    (["vmnic0", ""], ["a", "b"], BAD_PARAM),
    (["vmnic5"], ["a"], EXISTS),                     # ps2's
])
def test_a_refused_uplink_set_changes_nothing(switch, names, ids, status):
    create("ps2", "dvs-b", "id-2")
    m.VSDVS_AddSwitchUplinkPort("ps2", "vmnic5")
    assert set_uplinks("ps1", ["vmnic7"], ["up-7"]) == OK
    assert set_uplinks("ps1", names, ids) == status
    assert uplink_ports() == [("vmnic7", "up-7")]


def test_uplink_tables_of_different_counts_are_refused(switch, new):
    names, ids = m.new_VSUplinkPorts(2), m.new_VSUplinkPortIds(1)
    assert m.VSDVS_SetSwitchUplinkPorts("ps1", names, ids) == BAD_PARAM
    assert m.VSDVS_SetSwitchUplinkPorts("ps1", None, ids) == BAD_PARAM
    assert m.VSDVS_SetSwitchUplinkPorts("ps1", names, None) == BAD_PARAM
    m.delete_VSUplinkPorts(names)
    m.delete_VSUplinkPortIds(ids)
    assert m.VSDVS_GetSwitchUplinkPorts("ps9") == [NOT_FOUND, None, None]


# ---- MTU

def test_the_mtu_is_stored_through_the_callers_pointer(switch, new):
    holder = new("hyp_MgmtCallbackInfo")
    cell = m.hyp_MgmtCallbackInfo_parmSizes_get(holder)  # a hyp_uint32 *
    assert m.VSDVS_GetMTU("ps1", cell) == OK
    assert ctypes.c_uint32.from_address(int(cell)).value == 1500
    assert m.VSDVS_SetMTU("ps1", 2**32 - 1) == OK
    assert m.VSDVS_GetMTU("ps1", cell) == OK
    assert ctypes.c_uint32.from_address(int(cell)).value == 2**32 - 1
    assert m.VSDVS_GetMTU("ps1", None) == BAD_PARAM
    assert m.VSDVS_GetMTU("ps9", cell) == NOT_FOUND
    assert m.VSDVS_SetMTU("ps9", 1500) == NOT_FOUND


# ---- flags with a default

FLAGS = [
    # (setter, getter, clear or None, arguments selecting the object, default)
    (m.VSDVS_SetStaticMACAllow, m.VSDVS_GetStaticMACAllow, m.VSDVS_ClearStaticMACAllow,
     ("ps1",), 1),
    (m.VSDVS_SetLearnStatic, m.VSDVS_GetLearnStatic, m.VSDVS_ClearLearnStatic, ("ps1",), 0),
    (m.VSDVS_SetTxUplinkAlways, m.VSDVS_GetTxUplinkAlways, None, ("ps1", "10"), 0),
    (m.VSDVS_SetPortNestedVLANTagging, m.VSDVS_GetPortNestedVLANTagging, None,
     ("ps1", "10"), 0),
    (m.VSDVS_ConfigureSinkPort, m.VSDVS_IsSinkPortEnabled, None, ("ps1", "10"), 0),
]


@pytest.mark.parametrize("setter, getter, clear, where, default", FLAGS)
def test_a_flag_reads_its_default_then_what_was_set(switch, setter, getter, clear, where,
                                                   default):
    assert getter(*where) == [OK, default]
    for value in (1, -128, 127, 0, -1):
        assert setter(*where, value) == OK
        assert getter(*where) == [OK, value]
    if clear:
        assert clear(*where) == OK
        assert getter(*where) == [OK, default]
    unknown = ("ps9",) + where[1:]
    assert setter(*unknown, 1) == NOT_FOUND
    assert getter(*unknown) == [NOT_FOUND, 0]
    if len(where) == 2:
        assert getter("ps1", "12") == [NOT_FOUND, 0]
        assert setter("ps1", None, 1) == BAD_PARAM


def test_the_static_mac_flags_follow_the_global_properties_until_set(switch, new):
    props = new("VSMACLearningGlobalProps")
    m.VSHYP_GetGlobalMACLearningProps(props)
    m.VSMACLearningGlobalProps_learnStatic_set(props, 1)
    m.VSMACLearningGlobalProps_staticMACAllow_set(props, 0)
    m.VSHYP_SetGlobalMACLearningProps(props)
    assert m.VSDVS_GetLearnStatic("ps1") == [OK, 1]
    assert m.VSDVS_GetStaticMACAllow("ps1") == [OK, 0]
    m.VSDVS_SetLearnStatic("ps1", 0)
    assert m.VSDVS_GetLearnStatic("ps1") == [OK, 0]


def test_sink_ports_are_counted_in_the_switch_information(switch):
    info = libdpcli.VSInfo()
    for dvport, count in (("10", 1), ("11", 2)):
        m.VSDVS_ConfigureSinkPort("ps1", dvport, 1)
        m.VSHYP_GetVSInfo("ps1", info)
        assert info.numSinkPorts == count
    m.VSDVS_ConfigureSinkPort("ps1", "10", 0)
    m.VSDVS_ConfigureSinkPort("ps1", "11", -1)  # set again, to another true value
    m.VSHYP_GetVSInfo("ps1", info)
    assert info.numSinkPorts == 1
    m.VSDVS_RemoveDVPort("ps1", "11")
    m.VSHYP_GetVSInfo("ps1", info)
    assert info.numSinkPorts == 0


# ---- records: NOT_FOUND before a set and after a clear

def test_switch_mac_learning_keeps_both_halves_of_the_first_word(switch):
    rec = libdpcli.VSPropMACLearning()
    assert m.VSDVS_GetMACLearning("ps1", rec) == NOT_FOUND
    rec.agingTime, rec.reserved, rec.macLimit = 0xABCDEF, 0x5A, 4096
    assert m.VSDVS_SetMACLearning("ps1", rec) == OK
    back = libdpcli.VSPropMACLearning()
    assert m.VSDVS_GetMACLearning("ps1", back) == OK
    assert (back.agingTime, back.reserved, back.macLimit) == (0xABCDEF, 0x5A, 4096)
    assert raw(back, 8) == raw(rec, 8)
    assert m.VSDVS_ClearMACLearning("ps1") == OK
    assert m.VSDVS_GetMACLearning("ps1", back) == NOT_FOUND
    assert m.VSDVS_SetMACLearning("ps1", None) == BAD_PARAM
    assert m.VSDVS_GetMACLearning("ps1", None) == BAD_PARAM


def test_port_mac_learning(switch):
    rec = libdpcli.VSPMACLearning()
    assert m.VSDVS_GetPortMACLearning("ps1", "10", rec) == NOT_FOUND
    rec.learning, rec.flooding, rec.macLimit = 1, -1, 4096
    rec.macLimitPolicy = m.VSPORT_MAC_LEARNING_LIMIT_POLICY_DROP
    assert m.VSDVS_SetPortMACLearning("ps1", "10", rec) == OK
    back = libdpcli.VSPMACLearning()
    assert m.VSDVS_GetPortMACLearning("ps1", "10", back) == OK
    assert raw(back, 10) == raw(rec, 10)
    assert m.VSDVS_GetPortMACLearning("ps1", "11", back) == NOT_FOUND
    assert m.VSDVS_SetPortMACLearning("ps1", "12", rec) == NOT_FOUND
    assert m.VSDVS_SetPortMACLearning("ps1", "10", None) == BAD_PARAM


def team(names, active=None, standby=0, **fields):
    pol = libdpcli.VSTeamPolicy()
    pol.numActive = len(names) if active is None else active
    pol.numStandby = standby
    for name, value in fields.items():
        setattr(pol, name, value)
    for i, name in enumerate(names):
        ctypes.memmove(addr(pol) + 24 + 81 * i, name.encode(), len(name))
    return pol


def test_teaming_policies_of_the_switch_and_of_a_port(switch):
    pol = team(["uplink1", "uplink2", "u" * 80], active=2, standby=1, loadBalance=3,
               linkCriteria=m.TEAM_FRP_CRIT_LINK_STATE, percentError=5, fullDuplex=1,
               speed=10000, flags=m.TEAM_FRP_FLAG_REVERSE)
    back = libdpcli.VSTeamPolicy()
    for set_, get, clear, where in (
            (m.VSDVS_SetTeamingPolicy, m.VSDVS_GetTeamingPolicy, m.VSDVS_ClearTeamingPolicy,
             ("ps1",)),
            (m.VSDVS_SetPortTeamingPolicy, m.VSDVS_GetPortTeamingPolicy,
             m.VSDVS_ClearPortTeamingPolicy, ("ps1", "10"))):
        assert get(*where, back) == NOT_FOUND
        assert set_(*where, pol) == OK
        assert get(*where, back) == OK
        assert raw(back, 2616) == raw(pol, 2616)
        assert clear(*where) == OK
        assert get(*where, back) == NOT_FOUND


def test_the_teaming_policy_by_dvs_id(switch):
    back = libdpcli.VSTeamPolicy()
    assert m.VSDVS_GetTeamingPolicyFromDVSID("id-1", back) == NOT_FOUND
    m.VSDVS_SetTeamingPolicy("ps1", team(["uplink1"], loadBalance=2))
    assert m.VSDVS_GetTeamingPolicyFromDVSID("id-1", back) == OK
    assert (back.loadBalance, back.numActive) == (2, 1)
    assert m.VSDVS_GetTeamingPolicyFromDVSID("ps1", back) == NOT_FOUND
    assert m.VSDVS_GetTeamingPolicyFromDVSID("id-1", None) == BAD_PARAM


@pytest.mark.parametrize("active, standby", [(33, 0), (0, 33), (20, 13), (2**32 - 1, 1)])
def test_a_team_of_more_than_32_uplinks_is_refused(switch, active, standby):
    pol = team([], active=active, standby=standby)
    assert m.VSDVS_SetTeamingPolicy("ps1", pol) == BAD_PARAM
    assert m.VSDVS_SetPortTeamingPolicy("ps1", "10", pol) == BAD_PARAM
    assert m.VSDVS_GetTeamingPolicy("ps1", libdpcli.VSTeamPolicy()) == NOT_FOUND


def test_a_team_name_of_81_bytes_is_refused(switch):
    pol = team(["u" * 81])
    assert m.VSDVS_SetTeamingPolicy("ps1", pol) == BAD_PARAM


TEXT_SETTINGS = [
    (m.VSDVS_SetPortTeamingOverride, m.VSDVS_GetPortTeamingOverride,
     m.VSDVS_ClearPortTeamingOverride, 80),
    (m.VSDVS_SetPortLSTeamingPolicy, m.VSDVS_GetPortLSTeamingPolicyName,
     m.VSDVS_ClearPortLSTeamingPolicy, 135),
]


@pytest.mark.parametrize("set_, get, clear, longest", TEXT_SETTINGS)
def test_text_settings_of_a_port(switch, set_, get, clear, longest):
    assert get("ps1", "10") == [NOT_FOUND, ""]
    assert set_("ps1", "10", "vmnic1") == OK
    assert get("ps1", "10") == [OK, "vmnic1"]
    assert set_("ps1", "10", "n" * longest) == OK
    assert get("ps1", "10") == [OK, "n" * longest]
    for bad in ("n" * (longest + 1), "", None):
        assert set_("ps1", "10", bad) == BAD_PARAM
    assert get("ps1", "11") == [NOT_FOUND, ""]
    assert clear("ps1", "10") == OK
    assert get("ps1", "10") == [NOT_FOUND, ""]
    assert clear("ps1", "12") == NOT_FOUND


# An LS teaming table of two policies, in the test's own memory, handed to
# the library directly.
def ls_table(policies):
    buf = ctypes.create_string_buffer(4 + 2748 * len(policies))
    struct.pack_into("<I", buf, 0, len(policies))
    for i, (name, lb, uplinks) in enumerate(policies):
        base = 4 + 2748 * i
        buf[base:base + len(name)] = name.encode()
        struct.pack_into("<IIIII", buf, base + 136, lb, 0, 0, len(uplinks), 0)
        for j, up in enumerate(uplinks):
            at = base + 156 + 81 * j
            buf[at:at + len(up)] = up.encode()
    return buf


def test_ls_teaming_tables_read_back_through_both_families(switch):
    assert m.VSDVS_GetLSTeamingPolicyTable("ps1") == [NOT_FOUND, None]
    table = ls_table([("ls-a", 1, ["uplink1", "uplink2"]), ("l" * 135, 2, [])])
    assert host().VSDVS_SetLSTeamingPolicy(b"ps1", table) == OK
    for get in (m.VSDVS_GetLSTeamingPolicyTable, m.VSHYP_GetLSTeamingPolicyTable):
        status, got = get("ps1")
        assert status == OK and m.LSTeamTable_numLSTeam_get(got) == 2
        assert raw(got, len(table)) == table.raw
        m.VSDVS_FreeMemory(got)
    assert m.VSDVS_ClearLSTeamingPolicy("ps1") == OK
    assert m.VSDVS_GetLSTeamingPolicyTable("ps1") == [NOT_FOUND, None]
    assert m.VSDVS_SetLSTeamingPolicy("ps1", None) == BAD_PARAM
    bad = ls_table([("x", 0, [])])
    struct.pack_into("<I", bad, 4 + 148, 40)  # numActive 40
    assert host().VSDVS_SetLSTeamingPolicy(b"ps1", bad) == BAD_PARAM


# ---- port filters, security and VLANs

def test_extra_ethernet_filters(switch):
    flt = libdpcli.VSExtraEthFilter()
    assert m.VSDVS_GetExtraEthFilter("ps1", "10", flt) == NOT_FOUND
    flt.flags = m.HYP_ETH_FILTER_MULTICAST | m.HYP_ETH_FILTER_SINK
    flt.numMulticastAddrs = 32
    macs = bytes(range(192))
    ctypes.memmove(addr(flt) + 6, macs, 192)
    assert m.VSDVS_SetExtraEthFilter("ps1", "10", flt) == OK
    back = libdpcli.VSExtraEthFilter()
    assert m.VSDVS_GetExtraEthFilter("ps1", "10", back) == OK
    assert (back.flags, back.numMulticastAddrs) == (flt.flags, 32)
    assert raw(back, 200)[6:198] == macs
    flt.numMulticastAddrs = 33
    assert m.VSDVS_SetExtraEthFilter("ps1", "10", flt) == BAD_PARAM
    assert m.VSDVS_ClearExtraEthFilter("ps1", "10") == OK
    assert m.VSDVS_GetExtraEthFilter("ps1", "10", back) == NOT_FOUND
    assert m.VSDVS_SetExtraEthFilter("ps1", "10", None) == BAD_PARAM


def test_port_security(switch):
    sec = libdpcli.VSPropSecurity()
    assert m.VSDVS_GetPortSecurity("ps1", "10", sec) == NOT_FOUND
    sec.flags = m.VSPORT_SECURITY_DISALLOW_PROMISC | m.VSPORT_SECURITY_DISALLOW_FORGED_SRC
    assert m.VSDVS_SetPortSecurity("ps1", "10", sec) == OK
    back = libdpcli.VSPropSecurity()
    assert m.VSDVS_GetPortSecurity("ps1", "10", back) == OK
    assert back.flags == 5
    assert m.VSDVS_GetPortSecurity("ps1", "11", back) == NOT_FOUND
    assert m.VSDVS_SetPortSecurity("ps9", "10", sec) == NOT_FOUND


def vid_range(lo, hi):
    r = libdpcli.hyp_FABPortVIDRange()
    r.minVID, r.maxVID = lo, hi
    return r


def test_the_port_vlan_policy_comes_back_in_a_table_of_the_library(switch):
    assert m.VSDVS_GetPortVLANPolicy("ps1", "10") == [NOT_FOUND, None, 0]
    assert m.VSDVS_SetPortVLANPolicy("ps1", "10", 100, -7, 1, 0, vid_range(10, 4095), 1) == OK
    status, policy, mode = m.VSDVS_GetPortVLANPolicy("ps1", "10")
    assert (status, mode) == (OK, -7)
    assert isinstance(policy, libdpcli.VSPortVlanPolicy) and not policy.thisown
    assert (policy.flags, policy.vlanID, policy.numRanges) == (m.VSPORT_VLAN_GUEST_TAGGING, 100, 1)
    assert struct.unpack("<HH", raw(policy, 12)[8:]) == (10, 4095)
    m.VSDVS_FreeMemory(policy)
    assert m.VSDVS_SetPortVLANPolicy("ps1", "10", 0, 0, 0, 1, None, 0) == OK
    status, policy, mode = m.VSDVS_GetPortVLANPolicy("ps1", "10")
    assert (policy.flags, policy.numRanges, mode) == (m.VSPORT_VLAN_PVLAN_ENABLED, 0, 0)
    m.VSDVS_FreeMemory(policy)
    assert m.VSDVS_ClearPortVLANPolicy("ps1", "10") == OK
    assert m.VSDVS_GetPortVLANPolicy("ps1", "10") == [NOT_FOUND, None, 0]


@pytest.mark.parametrize("vlan, bounds, count, status", [
    (4096, (1, 2), 1, BAD_PARAM),
    (1, (5, 4), 1, BAD_PARAM),
    (1, (0, 4096), 1, BAD_PARAM),
    (1, None, 1, BAD_PARAM),
    (4095, (0, 0), 1, OK),
])
def test_port_vlan_policies_that_are_refused(switch, vlan, bounds, count, status):
    ranges = vid_range(*bounds) if bounds else None
    assert m.VSDVS_SetPortVLANPolicy("ps1", "10", vlan, 0, 0, 0, ranges, count) == status


def test_the_private_vlan_map(switch):
    assert m.VSDVS_GetPrivateVLANMap("ps1") == [NOT_FOUND, None, 0]
    entry = libdpcli.VSPvlanMapEntry()
    entry.primaryVID, entry.secondaryVID = 100, 101
    entry.pvlanType = m.VSPORT_PVLAN_TYPE_ISOLATED
    assert m.VSDVS_SetPrivateVLANMap("ps1", entry, 1) == OK
    status, got, count = m.VSDVS_GetPrivateVLANMap("ps1")
    assert (status, count) == (OK, 1)
    assert isinstance(got, libdpcli.VSPvlanMapEntry)
    assert (got.primaryVID, got.secondaryVID, got.pvlanType) == (100, 101, 2)
    m.VSDVS_FreeMemory(got)
    assert m.VSDVS_SetPrivateVLANMap("ps1", None, 0) == OK
    status, got, count = m.VSDVS_GetPrivateVLANMap("ps1")
    assert (status, count) == (OK, 0) and got is not None
    m.VSDVS_FreeMemory(got)
    assert m.VSDVS_SetPrivateVLANMap("ps1", None, 1) == BAD_PARAM
    assert m.VSDVS_SetPrivateVLANMap("ps1", entry, -1) == BAD_PARAM
    assert m.VSDVS_SetPrivateVLANMap("ps9", entry, 1) == NOT_FOUND


@pytest.mark.parametrize("mode, status", [(0, OK), (3, OK), (4, BAD_PARAM), (-1, BAD_PARAM)])
def test_the_multicast_filter_mode(switch, mode, status):
    assert m.VSDVS_SetMcastFilterMode("ps1", mode) == status
    assert m.VSDVS_GetMcastFilterMode("ps1") == [OK, mode if status == OK else 0]


# ---- properties

def query(size):
    """A FABQuery with a value buffer of size bytes."""
    q = libdpcli.FABQuery()
    q.propValue = "." * size
    q.propLen = size
    return q


def value_of(q):
    buf = ctypes.c_void_p.from_address(addr(q) + 4).value
    return ctypes.string_at(buf, q.propLen)


SCOPES = [
    # (setter, getter, clear, arguments selecting the property)
    (m.VSDVS_SetGlobProp, m.VSDVS_GetGlobProp, m.VSDVS_ClearGlobProp, ("ps1", "p")),
    (m.VSDVS_SetHostProp, m.VSDVS_GetHostProp, m.VSDVS_ClearHostProp, ("ps1", "p")),
    (m.VSDVS_SetRuntimeHostProp, m.VSDVS_GetHostProp, m.VSDVS_ClearHostProp, ("ps1", "p")),
    (m.VSDVS_SetPortProp, m.VSDVS_GetPortProp, m.VSDVS_ClearPortProp, ("ps1", "10", "p")),
]


@pytest.mark.parametrize("set_, get, clear, where", SCOPES)
@pytest.mark.parametrize("value, length, stored", [
    (b"a\0b\0", 4, b"a\0b\0"),            # zero bytes are kept
    ("caf\u00e9", 5, "caf\u00e9".encode()),  # a str passes its UTF-8 text
    (b"abcdef", 3, b"abc"),                # the length says how much
    (b"", 0, b""),
])
def test_a_property_reads_back_its_bytes(switch, set_, get, clear, where, value, length,
                                         stored):
    assert set_(*where, value, length, "owner", 1) == OK
    q = query(16)
    assert get(*where, q, "owner", 1) == OK
    assert q.propLen == len(stored) and value_of(q) == stored
    assert clear(*where, "owner", 1) == OK
    assert get(*where, query(16), "owner", 1) == NOT_FOUND
    assert clear(*where, "owner", 1) == NOT_FOUND


@pytest.mark.parametrize("set_, get, clear, where", SCOPES)
def test_a_buffer_too_small_gets_what_fits_and_keeps_its_length(switch, set_, get, clear,
                                                                where):
    set_(*where, b"0123456789", 10, "", 0)
    q = query(9)
    assert get(*where, q, "", 0) == m.HYP_BUF_TOO_SMALL
    assert q.propLen == 9 and value_of(q) == b"012345678"
    q = query(0)
    assert get(*where, q, "", 0) == m.HYP_BUF_TOO_SMALL
    assert q.propLen == 0
    q = query(10)
    assert get(*where, q, "", 0) == OK
    assert value_of(q) == b"0123456789"


def test_the_scopes_are_separate(switch):
    m.VSDVS_SetGlobProp("ps1", "p", b"glob", 4, "", 0)
    m.VSDVS_SetHostProp("ps1", "p", b"host", 4, "", 0)
    m.VSDVS_SetPortProp("ps1", "10", "p", b"port", 4, "", 0)
    for get, where, want in ((m.VSDVS_GetGlobProp, ("ps1", "p"), b"glob"),
                             (m.VSDVS_GetHostProp, ("ps1", "p"), b"host"),
                             (m.VSDVS_GetPortProp, ("ps1", "10", "p"), b"port")):
        q = query(8)
        assert get(*where, q, "", 0) == OK and value_of(q) == want
    assert m.VSDVS_GetPortProp("ps1", "11", "p", query(8), "", 0) == NOT_FOUND
    m.VSDVS_RemoveDVPort("ps1", "10")
    m.VSDVS_AddDVPort("ps1", "10", 0)
    assert m.VSDVS_GetPortProp("ps1", "10", "p", query(8), "", 0) == NOT_FOUND


@pytest.mark.parametrize("args, status", [
    (("ps9", "p", b"v", 1, "", 0), NOT_FOUND),
    ((None, "p", b"v", 1, "", 0), BAD_PARAM),
    (("ps1", None, b"v", 1, "", 0), BAD_PARAM),
    (("ps1", "", b"v", 1, "", 0), BAD_PARAM),
    (("ps1", "p", b"v", -1, "", 0), BAD_PARAM),
    (("ps1", "p", b"v", 1, None, 0), OK),
])
def test_property_setters_refuse_what_is_not_there(switch, args, status):
    assert m.VSDVS_SetGlobProp(*args) == status


def test_property_getters_refuse_a_missing_or_negative_query(switch):
    m.VSDVS_SetGlobProp("ps1", "p", b"v", 1, "", 0)
    assert m.VSDVS_GetGlobProp("ps1", "p", None, "", 0) == BAD_PARAM
    q = query(4)
    q.propLen = -1
    assert m.VSDVS_GetGlobProp("ps1", "p", q, "", 0) == BAD_PARAM
    assert m.VSDVS_GetGlobProp("ps1", "q", query(4), "", 0) == NOT_FOUND
    assert m.VSDVS_GetPortProp("ps1", "12", "p", query(4), "", 0) == NOT_FOUND
    assert m.VSDVS_ClearPortProp("ps1", None, "p", "", 0) == BAD_PARAM


def test_a_property_call_logs_the_value_as_its_address(switch):
    value = b"abc"
    m.VSDVS_SetPortProp("ps1", "10", "p", value, 3, "o", -1)
    (call,) = dpsim.calls("VSDVS_SetPortProp")
    assert call[:3] == (b"ps1", b"10", b"p") and call[4:] == (3, b"o", -1)
    assert type(call[3]) is int and call[3] != 0


def test_a_failing_library_leaves_the_query_as_it_was(switch):
    m.VSDVS_SetGlobProp("ps1", "p", b"v", 1, "", 0)
    dpsim.set_result("VSDVS_GetGlobProp", m.HYP_NOT_FOUND)
    q = query(4)
    assert m.VSDVS_GetGlobProp("ps1", "p", q, "", 0) == NOT_FOUND
    assert (q.propLen, q.propValue) == (4, "....")


# ---- a call that names nothing the host has reads none of the caller's memory

def at_end(record, field):
    """A pointer of the field's element type at the very end of a new record:
    no room at all behind it."""
    return getattr(m, f"{record}_{field}_get")(getattr(m, f"new_{record}")())


@pytest.mark.parametrize("call", [
    lambda: m.VSHYP_SetPortMACTable("ps1", "12", at_end("VSMACTable", "macEntries")),
    lambda: m.VSHYP_ClearPortMACTable("ps9", "10", at_end("VSMACTable", "macEntries")),
    lambda: m.VSDVS_GetMTU("ps9", at_end("VSPortList", "ports")),
    lambda: m.VSHYP_PortGetTeamUplinkHint(5, at_end("VSLAGStatus", "uplinkNames")),
    lambda: m.VSDVS_SetPortVLANPolicy("ps1", "12", 1, 0, 0, 0,
                                      at_end("VSPortVlanPolicy", "vidRanges"), 1),
    lambda: m.VSDVS_SetPrivateVLANMap("ps9", m.new_VSPvlanMapEntry(), 2**31 - 1),
    lambda: m.VSDVS_SetGlobProp("ps9", "p", b"v", 2**31 - 1, "", 0),
    lambda: m.VSDVS_SetPortProp("ps1", "12", "p", b"v", 2**31 - 1, "", 0),
    lambda: m.VSDVS_SetSwitchUplinkPorts("ps9", m.new_VSUplinkPorts(0), m.new_VSUplinkPortIds(0)),
])
def test_nothing_is_read_for_a_switch_or_port_that_is_not_there(switch, call):
    assert call() == NOT_FOUND


# ---- a script's view: the shadow layer alone

def test_a_script_builds_a_switch_and_reads_its_settings_back():
    dp = libdpcli
    assert dp.VSDVS_CreateVSwitch("vs0", "prod", "0a 1b", 256, 0, 9000, 0, 0) == dp.HYP_OK
    for dvport in ("100", "101"):
        assert dp.VSDVS_AddDVPort("vs0", dvport, 0) == dp.HYP_OK
    for nic in ("vmnic0", "vmnic1"):
        assert dp.VSDVS_AddSwitchUplinkPort("vs0", nic) == dp.HYP_OK

    policy = dp.VSTeamPolicy()
    policy.loadBalance, policy.numActive = 2, 1
    ctypes.memmove(addr(policy) + 24, b"vmnic1", 6)
    learning = dp.VSPMACLearning()
    learning.learning, learning.macLimit = 1, 64
    security = dp.VSPropSecurity()
    security.flags = dp.VSPORT_SECURITY_DISALLOW_MAC_CHANGE
    assert dp.VSDVS_SetTeamingPolicy("vs0", policy) == dp.HYP_OK
    assert dp.VSDVS_SetPortMACLearning("vs0", "100", learning) == dp.HYP_OK
    assert dp.VSDVS_SetPortSecurity("vs0", "100", security) == dp.HYP_OK
    assert dp.VSDVS_SetMTU("vs0", 1600) == dp.HYP_OK
    assert dp.VSDVS_SetHostProp("vs0", "com.example.color", "blue", 4, "", 0) == dp.HYP_OK

    info = dp.VSInfo()
    assert dp.VSHYP_GetVSInfo("vs0", info) == dp.HYP_OK
    assert (info.mtu, info.activePorts, info.maxPorts) == (1600, 2, 256)
    back = dp.VSTeamPolicy()
    assert dp.VSDVS_GetTeamingPolicy("vs0", back) == dp.HYP_OK
    assert (back.loadBalance, back.numActive) == (2, 1)
    got = dp.VSPMACLearning()
    assert dp.VSDVS_GetPortMACLearning("vs0", "100", got) == dp.HYP_OK
    assert (got.learning, got.macLimit) == ("\x01", 64)
    sec = dp.VSPropSecurity()
    assert dp.VSDVS_GetPortSecurity("vs0", "100", sec) == dp.HYP_OK and sec.flags == 2
    q = query(8)
    assert dp.VSDVS_GetHostProp("vs0", "com.example.color", q, "", 0) == dp.HYP_OK
    assert value_of(q) == b"blue"
    hint = dp.hyp_Name()
    status, port = dp.VSDVS_DvPortIDToPortID("vs0", "100")
    assert dp.VSHYP_PortGetTeamUplinkHint(port, hint) == dp.HYP_OK
    assert hint.string == "vmnic1"
    status, uplinks = dp.VSHYP_GetUplinks("vs0")
    assert (status, uplinks.numEntries, uplinks.entries.name.string) == (dp.HYP_OK, 2, "vmnic0")
    dp.VSHYP_FreeMemory(uplinks)
    assert dp.VSDVS_DestroyVSwitch("vs0") == dp.HYP_OK
    assert dp.VSHYP_GetVSInfo("vs0", info) == dp.HYP_NOT_FOUND
