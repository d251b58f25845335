"""Scenario files for the diagnostic counters' stores (IPFIX, BFD, service
plane, control plane) and the distributed switch store's own state: what the
library hands out is the same after a host is saved, reset and loaded, a
document is checked before anything changes, and these parts are left out
of a host that has none of them."""

import copy
import ctypes
import json
import os
import re

import pytest

import _libdpcli as m
import dpsim
import libdpcli
from diag_host import make_switch, port_id
from docpath import DELETE, at, refused
from dvs_support import CONFIG, OK, POLICY, RUNTIME, VOLATILE, Bytes, Cell, get, handed_out

FIRST = 0x4000001
GVM, SVM = m.SPF_PORT_TYPE_GVM, m.SPF_PORT_TYPE_SVM


def raw(rec, size):
    return ctypes.string_at(int(rec.this), size)


def reloaded():
    """The host's document, after the host is reset and loaded from it as
    JSON; asserts the host saves the same document again."""
    doc = json.loads(json.dumps(dpsim.state()))
    dpsim.reset()
    dpsim.load(copy.deepcopy(doc))
    assert dpsim.state() == doc
    return doc


# ---- IPFIX

def ipfix_host():
    make_switch("vs0", ports=["10", "11"])
    dpsim.set_ipfix_stats("vs0", flows=3, accesserrors=2**64 - 1)
    dpsim.set_ipfix_stats("vs0", "11", pktsSent=9)
    dpsim.set_ipfix_stats("gone", ipv4ok=1)  # kept by name for a switch made later
    p = m.New_IpfixOvlPortProp("obs-\xe9")
    m.IpfixOvlPortProp_set_collectors(p, [("10.0.0.1", 4739), ("2001:db8::1", 2055)])
    m.IpfixOvlPortProp_set_sourceIP(p, "10.9.9.9")
    p.samplingRate, p.flags, p.obsDomainID = 4096, 3, 77
    assert m.IPFIXDVS_SetIpfixGranular("vs0", "10", p) == OK
    m.Delete_IpfixOvlPortProp(p)


def ipfix_answers():
    rec = libdpcli.IpfixStats()
    out = []
    for call, args in (("IPFIXHYP_GetIpfixStats", ("vs0",)),
                       ("IPFIXHYP_GetIpfixGranularStats", ("vs0", "10")),
                       ("IPFIXHYP_GetIpfixGranularStats", ("vs0", "11"))):
        assert getattr(m, call)(*args, rec) == OK
        out.append(raw(rec, 184))
    status, got = m.IPFIXDVS_GetIpfixGranular("vs0", "10")
    assert status == OK
    out.append(raw(got, 184 + got.virtualObsLen))
    m.IPFIXDVS_FreeMemory(got)
    assert m.IPFIXDVS_GetIpfixGranular("vs0", "11") == [m.HYP_NOT_FOUND, None]
    return out


def test_ipfix_counters_and_settings_in_the_document():
    ipfix_host()
    ix = dpsim.state()["ipfix"]
    assert ix["switches"] == [{"switch": "gone", "stats": {"ipv4ok": 1}},
                              {"switch": "vs0", "stats": {"flows": 3,
                                                          "accesserrors": 2**64 - 1}}]
    (p10, p11) = ix["ports"]
    assert p11 == {"switch": "vs0", "dvport": "11", "stats": {"pktsSent": 9},
                   "granular": None}
    assert (p10["switch"], p10["dvport"], p10["stats"]) == ("vs0", "10", {})
    assert p10["granular"] == {
        "idleFlowTimeout": 0, "activeFlowTimeout": 0, "samplingRate": 4096, "flags": 3,
        "collectorCount": 2, "obsDomainID": 77,
        "srcIPv4": int.from_bytes(bytes([10, 9, 9, 9]), "little"),
        "collectors": [
            {"address": "0a000001" + "00" * 12, "collectorPort": 4739, "isIPv6": 0,
             "reserve": 0},
            {"address": "20010db8" + "00" * 11 + "01", "collectorPort": 2055, "isIPv6": 1,
             "reserve": 0}],
        "virtualObsID": "obs-\xe9"}


def test_ipfix_answers_the_same_after_a_reload():
    ipfix_host()
    before = ipfix_answers()
    reloaded()
    assert ipfix_answers() == before
    make_switch("gone", alias="")
    rec = libdpcli.IpfixStats()
    assert m.IPFIXHYP_GetIpfixStats("gone", rec) == OK and rec.ipv4ok == 1


# ---- BFD

SESSIONS = [
    dict(localAddress="10.0.0.1", remoteAddress="10.0.0.2", bfdType=m.BFD_TYPE_TUNNEL,
         numRecvPkts=5, numSentPkts=6, localState=3, localDiag=4, localDisc=11, remoteDisc=12,
         clientName="c" * 33, flap_count=2**64 - 1),
    dict(localAddress="10.1.0.1", remoteAddress="x\xff",
         bfdType=m.BFD_TYPE_EVPN),
]


def bfd_host():
    make_switch("vs0")
    make_switch("vs1", alias="")
    assert m.BFD_SetLogLevel(-2) == OK
    dpsim.set_bfd_sessions(SESSIONS)
    dpsim.set_bfd_stats(rxDroppedByQueue=7, evpnBFD={"tx": 2})
    param = libdpcli.DiscoveryParam()
    param.type, param.operation = m.DISCOVERY_TYPE_LLDP, m.DISCOVERY_OPERATION_BOTH
    assert m.Discovery_SetParam("vs1", param) == OK


def bfd_answers():
    sessions = m.BFD_GetSessions(0xFF)
    param = libdpcli.DiscoveryParam()
    params = []
    for sw in ("vs0", "vs1"):
        assert m.Discovery_GetParam(sw, param) == OK
        params.append((param.type, param.operation))
    return (m.BFD_GetLogLevel(), raw(sessions, 8 + 138 * sessions.numSessions),
            raw(m.BFD_GetStats(), 64), params)


def test_bfd_state_in_the_document():
    bfd_host()
    bfd = dpsim.state()["bfd"]
    assert (bfd["log_level"], bfd["stats"], bfd["discovery"]) == (
        2**32 - 2, {"rxDroppedByQueue": 7, "evpnBFD": {"tx": 2}},
        {"vs1": {"type": 1, "operation": 3}})
    assert bfd["sessions"] == [
        {"localAddress": "10.0.0.1", "remoteAddress": "10.0.0.2", "numRecvPkts": 5,
         "numSentPkts": 6, "localState": 3, "localDiag": 4, "localDisc": 11, "remoteDisc": 12,
         "clientName": "c" * 33, "flap_count": 2**64 - 1, "bfdType": m.BFD_TYPE_TUNNEL},
        {"localAddress": "10.1.0.1", "remoteAddress": "x\xff", "numRecvPkts": 0,
         "numSentPkts": 0, "localState": 0, "localDiag": 0, "localDisc": 0, "remoteDisc": 0,
         "clientName": "", "flap_count": 0, "bfdType": m.BFD_TYPE_EVPN}]


def test_bfd_answers_the_same_after_a_reload():
    bfd_host()
    before = bfd_answers()
    reloaded()
    assert bfd_answers() == before


def test_bytes_after_the_end_of_a_session_text_come_back():
    session = bytearray(138)
    session[0:5] = b"ab\0cd"
    session[-1] = m.BFD_TYPE_TUNNEL
    data = bytes(session)
    assert dpsim._lib.dpsim_set_bfd_sessions(data, len(data)) == 0
    doc = reloaded()
    assert doc["bfd"]["sessions"][0]["localAddress"] == {"base64": "YWIAY2Q="}
    sessions = m.BFD_GetSessions(0xFF)
    assert raw(sessions, 8 + 138)[8:] == data


# ---- the service plane

def spf_host():
    make_switch("vs0", ports=["10", "11", "12"])
    make_switch("vs1", alias="", ports=["20"])
    assert m.SPFHYP_PlumbSpfPort("vs0", "12", SVM, "00:50:56:00:00:02") == OK
    assert m.SPFHYP_PlumbSpfPort("vs0", "10", GVM, "00:50:56:00:00:01") == OK
    assert m.SPFHYP_PlumbSpfPort("vs1", "20", m.SPF_PORT_TYPE_SPF, "") == OK
    dpsim.set_spf_stats("vs0", inputPkts=4, outputErrBadPktCopy=5)
    dpsim.set_spf_port_stats(GVM, port_id("vs0", "10"), outputErrRestoreSrcPort=6)
    dpsim.set_spf_port_stats(SVM, port_id("vs0", "12"), inputRx=1, outputErrRestore=2)


def spf_answers():
    out = []
    for sw in ("vs0", "vs1"):
        lst = m.SPFHYP_GetPortsList(sw)
        out.append(raw(lst, lst.size))
    out.append(raw(m.SPFHYP_GetSPFPortStats("vs0"), 80))
    out.append(raw(m.SPFHYP_GetGVMPortStats(port_id("vs0", "10")), 256))
    out.append(raw(m.SPFHYP_GetSVMPortStats(port_id("vs0", "12")), 104))
    return out


def test_service_plane_state_in_the_document():
    spf_host()
    spf = dpsim.state()["spf"]
    assert spf == {
        "plumbed": [
            {"switch": "vs0", "dvport": "12", "type": SVM, "id": FIRST + 2,
             "mac": "00:50:56:00:00:02"},
            {"switch": "vs0", "dvport": "10", "type": GVM, "id": FIRST, "mac": "00:50:56:00:00:01"},
            {"switch": "vs1", "dvport": "20", "type": 0, "id": FIRST + 3, "mac": ""}],
        "switches": [{"switch": "vs0", "stats": {"inputPkts": 4, "outputErrBadPktCopy": 5}}],
        "gvm_stats": [{"port_id": FIRST, "stats": {"outputErrRestoreSrcPort": 6}}],
        "svm_stats": [{"port_id": FIRST + 2, "stats": {"inputRx": 1, "outputErrRestore": 2}}]}


def test_service_plane_answers_the_same_after_a_reload():
    spf_host()
    before = spf_answers()
    reloaded()
    assert spf_answers() == before


def test_counters_handed_out_before_a_load_show_the_loaded_values():
    spf_host()
    doc = dpsim.state()
    kept = m.SPFHYP_GetSPFPortStats("vs0")
    dpsim.set_spf_stats("vs0", inputPkts=99)
    assert kept.inputPkts == 99
    dpsim.load(doc)
    assert (kept.inputPkts, kept.outputErrBadPktCopy) == (4, 5)
    del doc["spf"]["switches"]
    dpsim.load(doc)
    assert (kept.inputPkts, kept.outputErrBadPktCopy) == (0, 0)
    assert dpsim.state()["spf"]["switches"] == []


# ---- the control plane

@pytest.mark.parametrize("flags, part", [
    ((False, True, True), {"out_of_sync": False, "activated": True, "full_sync_done": True}),
    ((True, False, False), {"out_of_sync": True, "activated": False, "full_sync_done": False}),
])
def test_the_control_plane_status_round_trips_in_place(flags, part):
    kept = m.KCP_GetStatus()
    dpsim.set_kcp_status(*flags)
    assert dpsim.state()["kcp"] == part
    doc = reloaded()
    assert doc["kcp"] == part
    assert raw(kept, 3) == bytes(flags)
    assert raw(m.KCP_GetStatus(), 3) == bytes(flags)


def test_a_status_byte_written_by_the_caller_comes_back():
    status = m.KCP_GetStatus()
    status.cpFullSyncDone = "\x07"
    assert reloaded()["kcp"] == {"out_of_sync": False, "activated": False, "full_sync_done": 7}
    assert raw(m.KCP_GetStatus(), 3) == b"\0\0\7"


# ---- the distributed switch store's own state

def dvs_host():
    """Three switches made out of name order; properties of every type set
    out of name order through both families; uplink data; an associated
    switch."""
    assert m.VSDVS_CreateVSwitch("ps2", "dvs-c", "", 0, 0, 0, 0, 0) == OK
    assert m.VSDVS_CreateVSwitch("ps1", "dvs-a", "id-1", 64, 0, 0, 6, 0) == OK
    assert m.DVSHYP_SwitchAdd("dvs-b", "ps0", 32, 5) == OK
    assert m.VSDVS_SetHostProp("ps1", "h", b"H", 1, "", 0) == OK
    assert m.VSDVS_SetRuntimeHostProp("ps1", "r", b"R", 1, "", 0) == OK
    value = Bytes(b"P")
    assert m.DVSHYP_HostPropSet("dvs-a", "b", value.ptr, 1, RUNTIME | VOLATILE) == OK
    assert m.DVSHYP_GlobalPropSet("dvs-a", "z", value.ptr, 1, POLICY) == OK
    assert m.DVSHYP_GlobalPropSet("dvs-a", "a", value.ptr, 1, CONFIG) == OK
    assert m.VSDVS_AddDVPort("ps1", "10", 5) == OK
    assert m.DVSHYP_PortDataSet("dvs-a", "10", "v", value.ptr, 1, VOLATILE) == OK
    assert m.DVSHYP_PortDataSet("dvs-a", "10", "p", value.ptr, 1, POLICY) == OK
    assert m.VSDVS_AddSwitchUplinkPort("ps1", "vmnic0") == OK
    for n, kind in ((9, CONFIG | POLICY), (3, RUNTIME)):
        assert m.DVSHYP_UplinkDataSet("dvs-a", "vmnic0", n, value.ptr, 1, kind) == OK
    assert m.DVSHYP_SwitchAssociate("dvs-a") == OK


def test_the_distributed_switch_state_in_the_document():
    dvs_host()
    doc = dpsim.state()
    ps2, ps1, ps0 = doc["switches"]
    assert [s["name"] for s in (ps2, ps1, ps0)] == ["ps2", "ps1", "ps0"]
    assert (ps1["associated"], "associated" in ps0, "associated" in ps2) == (True, False, False)
    assert [(k, v["runtime"], v.get("type")) for k, v in ps1["host_properties"].items()] == [
        ("h", False, None), ("r", True, None), ("b", True, RUNTIME | VOLATILE)]
    assert [(k, v.get("type")) for k, v in ps1["global_properties"].items()] == [
        ("z", POLICY), ("a", None)]
    assert [(k, v["type"]) for k, v in ps1["ports"][0]["properties"].items()] == [
        ("v", VOLATILE), ("p", POLICY)]
    assert ps1["uplinks"][0]["data"] == [{"id": 3, "type": RUNTIME, "value": "P"},
                                         {"id": 9, "type": CONFIG | POLICY, "value": "P"}]


@pytest.mark.parametrize("getter", [m.DVSHYP_StateGet, m.DVSHYP_PersistentStateGet])
def test_the_serialised_store_is_the_same_after_a_reload(getter):
    dvs_host()
    before = get(getter)
    reloaded()
    assert get(getter) == before and before[0] == OK


def test_switches_made_after_a_load_come_after_the_loaded_ones():
    dvs_host()
    reloaded()
    assert m.VSDVS_CreateVSwitch("ps00", "", "", 0, 0, 0, 0, 0) == OK
    assert [s["name"] for s in dpsim.state()["switches"]] == ["ps2", "ps1", "ps0", "ps00"]


def test_ports_are_listed_and_found_by_external_id_after_a_load():
    assert m.VSDVS_CreateVSwitch("ps1", "dvs-a", "", 0, 0, 0, 0, 0) == OK
    assert m.VSDVS_AddOpaqueDVPort("ps1", "11", "ext-11") == OK
    assert m.VSDVS_AddDVPort("ps1", "10", 5) == OK
    reloaded()
    out = Cell(mangled="_p_p_OpaqueDVPortData")
    assert m.DVSHYP_PortGetByExternalId("dvs-a", "ext-11", out.ptr) == OK
    assert handed_out(out.value, 2) == b"11"
    assert m.VSDVS_AddOpaqueDVPort("ps1", "12", "ext-11") == m.HYP_EXISTS
    lst = Cell(mangled="_p_p_DVPortList")
    assert m.DVSHYP_SwitchPortList("dvs-a", lst.ptr, m.DVSPORT_TYPE_ACTIVE) == OK
    data = handed_out(lst.value, 8 + 52 * 2)
    assert (data[:4], data[8:10], data[60:62]) == ((2).to_bytes(4, "little"), b"11", b"10")


# ---- exact bytes, and parts left out

FULL = {
    "version": 1,
    "mac_learning_defaults": {"aging_time": 600, "mac_limit": 65536, "learn_static": 0,
                              "static_mac_allow": 1},
    "next_port_id": FIRST + 2,
    "switches": [{
        "name": "vs0", "alias": "", "dvs_id": "", "max_ports": 0, "flag": 0, "mtu": 1500,
        "version": 0, "options": 0, "mcast_mode": 0, "mac_learning": None,
        "static_mac_allow": None, "learn_static": None, "ports": [], "uplinks": [
            {"name": "vmnic0", "dvport": "", "port_id": FIRST + 1, "admin_state": 1, "macs": [],
             "data": [{"id": 1, "type": 24, "value": "d"}]}],
        "lags": [], "global_properties": {}, "host_properties": {
            "p": {"value": "v", "owner": "", "flag": 0, "runtime": False, "type": 4}},
        "counters": {}, "associated": True}],
    "runtime_options": [],
    "ipfix": {"switches": [{"switch": "vs0", "stats": {"flows": 1}}],
              "ports": [{"switch": "vs0", "dvport": "1", "stats": {}, "granular": {
                  "idleFlowTimeout": 1, "activeFlowTimeout": 2, "samplingRate": 3, "flags": 4,
                  "collectorCount": 1, "obsDomainID": 5, "srcIPv4": 6,
                  "collectors": [{"address": "ff" * 16, "collectorPort": 7, "isIPv6": 1,
                                  "reserve": 2}],
                  "virtualObsID": {"base64": "/w=="}}}]},
    "bfd": {"log_level": 1, "sessions": [], "stats": {"tnBFD": {"rxProcessed": 1}},
            "discovery": {"vs0": {"type": 0, "operation": 2}}},
    "spf": {"plumbed": [{"switch": "vs0", "dvport": "1", "type": 1, "id": FIRST,
                         "mac": "m"}],
            "switches": [], "gvm_stats": [{"port_id": FIRST, "stats": {"inputRx": 1}}],
            "svm_stats": []},
    "kcp": {"out_of_sync": True, "activated": False, "full_sync_done": False},
}


def test_a_saved_document_is_written_as_loaded(tmp_path):
    text = json.dumps(FULL, indent=2) + "\n"
    path = tmp_path / "host.json"
    path.write_text(text)
    dpsim.load(path)
    dpsim.save(tmp_path / "again.json")
    assert (tmp_path / "again.json").read_text() == text


FORMAT_DOC = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "docs",
                          "scenario-format.md")


def documented_examples():
    with open(FORMAT_DOC, encoding="utf-8") as f:
        blocks = re.findall(r"```json\n(.*?)```", f.read(), re.S)
    return [b for b in blocks if b.startswith('{\n  "version"')]


def test_the_documented_examples_load_and_save_as_written(tmp_path):
    examples = documented_examples()
    assert len(examples) == 3
    for text in examples:
        dpsim.reset()
        dpsim.load(json.loads(text))
        dpsim.save(tmp_path / "again.json")
        assert (tmp_path / "again.json").read_text() == text
    assert set(KEYS_OF_THESE_STORES) <= set(json.loads(examples[-1]))
    assert dpsim.state()["switches"][0]["associated"] is True


KEYS_OF_THESE_STORES = ("ipfix", "bfd", "spf", "kcp")


def test_a_host_without_these_parts_leaves_them_out():
    make_switch("vs0", ports=["10"])
    assert m.SPFHYP_GetSPFPortStats("vs0").inputPkts == 0  # an entry, all zero
    assert m.SPFHYP_PlumbSpfPort("vs0", "10", GVM, "") == OK
    assert m.SPFHYP_UnPlumbSpfPort("vs0", "10") == OK
    dpsim.set_ipfix_stats("vs0")
    dpsim.set_kcp_status()
    assert m.BFD_SetLogLevel(0) == OK
    doc = dpsim.state()
    assert [k for k in doc if k in KEYS_OF_THESE_STORES] == []
    assert "associated" not in doc["switches"][0]


# ---- refused documents

GRANULAR = ["ipfix", "ports", 0, "granular"]
SW0 = ["switches", 0]


@pytest.mark.parametrize("path, value, message", [
    (["ipfix"], [], "ipfix: expected an object"),
    (["ipfix", "extra"], 1, "ipfix.extra: unknown field"),
    (["ipfix", "switches", 0, "stats", "flows"], "1",
     "ipfix.switches[0].stats.flows: expected an integer"),
    (["ipfix", "switches", 0, "stats", "flows"], 2**64,
     "ipfix.switches[0].stats.flows: expected an integer from 0 to 18446744073709551615"),
    (["ipfix", "switches", 0, "stats", "packets"], 1,
     "ipfix.switches[0].stats.packets: unknown field"),
    (["ipfix", "switches", 0, "switch"], "v\0",
     "ipfix.switches[0].switch: must not contain a NUL character"),
    (["ipfix", "switches", 0, "switch"], DELETE, "ipfix.switches[0]: missing field 'switch'"),
    (["ipfix", "switches", 1], {"switch": "vs0"}, "ipfix.switches[1].switch: 'vs0' appears twice"),
    (["ipfix", "ports", 1], {"switch": "vs0", "dvport": "1"},
     "ipfix.ports[1].dvport: port '1' of switch 'vs0' appears twice"),
    (["ipfix", "ports", 0, "stats"], [], "ipfix.ports[0].stats: expected an object"),
    (GRANULAR + ["collectorCount"], 9,
     "ipfix.ports[0].granular.collectorCount: expected an integer from 0 to 8"),
    (GRANULAR + ["virtualObsLen"], 1, "ipfix.ports[0].granular.virtualObsLen: unknown field"),
    (GRANULAR + ["collectors"], [{}] * 9,
     "ipfix.ports[0].granular.collectors: at most 8 collectors"),
    (GRANULAR + ["collectors", 0, "address"], "0a",
     "ipfix.ports[0].granular.collectors[0].address: expected 16 bytes in hex"),
    (GRANULAR + ["collectors", 0, "collectorPort"], 65536,
     "ipfix.ports[0].granular.collectors[0].collectorPort: expected an integer from 0 to 65535"),
    (GRANULAR + ["virtualObsID"], 5,
     'ipfix.ports[0].granular.virtualObsID: expected a string or {"base64": ...}'),
    (["bfd", "log_level"], -1, "bfd.log_level: expected an integer from 0 to 4294967295"),
    (["bfd", "sessions", 0], {"clientName": "c" * 34},
     "bfd.sessions[0].clientName: longer than 33 bytes"),
    (["bfd", "sessions", 0], {"localAddress": {"base64": "!"}},
     "bfd.sessions[0].localAddress.base64: not base64"),
    (["bfd", "sessions", 0], {"bfdType": 256},
     "bfd.sessions[0].bfdType: expected an integer from 0 to 255"),
    (["bfd", "sessions", 0], {"state": 1}, "bfd.sessions[0].state: unknown field"),
    (["bfd", "stats", "tnBFD"], {"rx": 1}, "bfd.stats.tnBFD.rx: unknown field"),
    (["bfd", "stats", "tnBFD"], 1, "bfd.stats.tnBFD: expected an object"),
    (["bfd", "discovery", "vs0", "type"], 2,
     'bfd.discovery["vs0"].type: expected an integer from 0 to 1'),
    (["bfd", "discovery", "vs0", "operation"], DELETE,
     "bfd.discovery[\"vs0\"]: missing field 'operation'"),
    (["bfd", "discovery"], [], "bfd.discovery: expected an object"),
    (["spf", "plumbed", 0, "type"], 3, "spf.plumbed[0].type: expected an integer from 0 to 2"),
    (["spf", "plumbed", 0, "mac"], "m" * 18, "spf.plumbed[0].mac: longer than 17 bytes"),
    (["spf", "plumbed", 0, "id"], DELETE, "spf.plumbed[0]: missing field 'id'"),
    (["spf", "plumbed", 1], {"switch": "vs0", "dvport": "1", "type": 0, "id": 0},
     "spf.plumbed[1].dvport: port '1' of switch 'vs0' appears twice"),
    (["spf", "gvm_stats", 1], {"port_id": FIRST},
     f"spf.gvm_stats[1].port_id: port id {FIRST} appears twice"),
    (["spf", "svm_stats", 0], {"port_id": -1},
     "spf.svm_stats[0].port_id: expected an integer from 0 to 4294967295"),
    (["spf", "svm_stats", 0], {"port_id": 1, "stats": {"inputPkts": 1}},
     "spf.svm_stats[0].stats.inputPkts: unknown field"),
    (["kcp", "activated"], "yes", "kcp.activated: expected true or false"),
    (["kcp", "activated"], 256, "kcp.activated: expected an integer from 0 to 255"),
    (["kcp", "ready"], True, "kcp.ready: unknown field"),
    (SW0 + ["associated"], 1, "switches[0].associated: expected true or false"),
    (SW0 + ["ports"], [{"dvport": "1", "external_id": "e"}, {"dvport": "2", "external_id": "e"}],
     "switches[0].ports[1].external_id: 'e' is already another port's"),
    (SW0 + ["host_properties", "p", "type"], 64,
     'switches[0].host_properties["p"].type: expected an integer from 1 to 60'),
    (SW0 + ["host_properties", "p", "type"], 3,
     'switches[0].host_properties["p"].type: expected a sum of 4 (volatile), 8 (policy), '
     '16 (config) and 32 (runtime)'),
    (SW0 + ["host_properties", "p", "runtime"], True,
     'switches[0].host_properties["p"].runtime: type 4 says false'),
    (SW0 + ["uplinks", 0, "data", 1], {"id": 1, "value": ""},
     "switches[0].uplinks[0].data[1].id: data 1 appears twice"),
    (SW0 + ["uplinks", 0, "data", 0, "type"], 0,
     "switches[0].uplinks[0].data[0].type: expected an integer from 1 to 60"),
    (SW0 + ["uplinks", 0, "data", 0, "value"], None,
     'switches[0].uplinks[0].data[0].value: expected a string or {"base64": ...}'),
    (SW0 + ["uplinks", 0, "data", 0, "size"], 1,
     "switches[0].uplinks[0].data[0].size: unknown field"),
])
def test_a_refused_document_names_the_place_and_changes_nothing(path, value, message):
    ipfix_host()
    assert m.BFD_SetLogLevel(5) == OK
    dpsim.set_kcp_status(activated=True)
    refused(lambda: dpsim.load(at(FULL, path, value)), message)


@pytest.mark.parametrize("extra, why", [
    ("BFL\tx", "bad BFD log level: BFL\tx"),
    ("SPFP\t7673\t31\t3\t1\t", "bad SPF port: SPFP\t7673\t31\t3\t1\t"),
    ("KCS\t1\t1", "bad control-plane status: KCS\t1\t1"),
    ("IXS\t7600" + "\t0" * 23, "bad IPFIX counters: IXS\t7600" + "\t0" * 23),  # a NUL
    ("IXS\t76" + "\t0" * 22, "bad IPFIX counters: IXS\t76" + "\t0" * 22),  # one short
    ("IXU\t00", "unknown record: IXU\t00"),
    ("S\t\t\t\t0\t0\t1500\t0\t0\t0", "line 2: switch texts too long or empty"),
])
def test_the_host_takes_all_of_a_documents_lines_or_none(extra, why):
    dpsim.load(FULL)
    lines = dpsim._scenario._lines({"version": 1})
    # Good counters' lines first; the switch store numbers its own lines.
    text = lines + "BFL\t9\nKCS\t0\t0\t0\n" + extra + "\n"
    refused(lambda: dpsim._scenario._import(dpsim._lib, text),
            f"the host refused the document: {why}")
    assert m.BFD_GetLogLevel() == 1


def test_the_full_example_loads_and_answers():
    dpsim.load(FULL)
    assert m.BFD_GetLogLevel() == 1
    assert m.KCP_GetStatus().cpOutOfSync == "\1"
    rec = libdpcli.IpfixStats()
    assert m.IPFIXHYP_GetIpfixStats("vs0", rec) == OK and rec.flows == 1
    # The plumbed port names a DV port the switch does not have: the host
    # keeps it by name, as it does once a plumbed port is removed.
    lst = m.SPFHYP_GetPortsList("vs0")
    entry = bytes([1, 0, 0, 0]) + FIRST.to_bytes(4, "little")
    assert (lst.count, raw(lst, lst.size)[8:]) == (1, entry)
    assert m.SPFHYP_GetGVMPortStats(FIRST).inputRx == 1
