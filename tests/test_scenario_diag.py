"""Scenario files and the diagnostic stores: mirror sessions, health checks,
livetrace sessions and traceflow round-trip through the document, are
checked before anything changes, and a loaded host answers the library as
the one that was saved."""

import copy
import ctypes
import json
import os

import pytest

import _libdpcli as m
import dpsim
import libdpcli  # noqa: F401  registers the classes, whose destructors free records
from docpath import DELETE, at, refused
from mirrortables import mirror_session_table
from dpsim import _scenario

OK = m.HYP_OK
DVPORT, UPLINK, VLAN, IP, PORT, MAC = range(6)
KEYS = ("mirror_sessions", "health_checks", "livetrace", "traceflow")
LRP = bytes.fromhex("00112233445566778899aabbccddeeff")


@pytest.fixture
def made():
    """Keeps what a test allocates (mirror tables, livetrace messages) and
    releases it when the test ends."""
    tables, messages = [], []
    yield tables, messages
    for t in tables:
        m.free_dvmirror_session_table(t)
    for msg in messages:
        m.Delete_LivetraceSessionCreateMsg(msg)


def mirror_table(made, version, sessions):
    """A table of sessions (sid, dname, flags, snapLen, [(type, text)] x 3)."""
    return mirror_session_table(made[0], version, [
        ({"sid": sid, "dname": dname, "flags": flags, "snapLen": snap, "erspanID": 7,
          "stack": -3}, dst, src_in, src_out)
        for sid, dname, flags, snap, dst, src_in, src_out in sessions])


def livetrace_session(made, switch, port, session_id, actions, timeout, bidir, flags):
    size = m.CalcCreateMsgSize(actions)
    msg = m.New_LivetraceSessionCreateMsg(actions, size)
    made[1].append(msg)
    m.FillCreateMsg(timeout, bidir, session_id, flags, msg)
    assert m.LIVETRACEHYP_CreateSession(switch, port, msg, size) == OK


def int_config(mode, bit, value):
    config = libdpcli.TFIoctlINTConfig()
    config.mode, config.dscpBit, config.dscpValue = mode, bit, value
    return config


def build_host(made):
    """A host whose four diagnostic stores hold something, made through the
    library and dpsim's arrangements."""
    for name in ("vs0", "vs1", "vs2"):
        assert m.VSDVS_CreateVSwitch(name, name + "-a", "", 0, 0, 0, 0, 0) == OK
    assert m.VSDVS_AppendDVMirrorSessions("vs0", "vs0-a", mirror_table(made, 3, [
        ("span-1", "Span one", 0, 128, [(DVPORT, "port-9")], [(VLAN, "100"), (IP, "fe80::2")],
         [(MAC, "00:1a:2b:3c:4d:5e")]),
        ("promisc", "", m.VS_DVMIRROR_FLAG_LEGACY, 0, [(PORT, "17"), (PORT, "-2")], [],
         [(UPLINK, "vmnic1")])])) == OK
    assert m.VSDVS_AppendDVMirrorSessions("vs1", "vs1-a", mirror_table(made, 4, [])) == OK
    assert m.DeployTeamCheck("vs0", 30) is None
    assert m.SetTeamCheckParam("vs0", True) is None
    assert m.DeployVLANMTUCheck("vs1", 60) is None
    assert m.SetVLANMTUCheckParam("vs1", [(1, 4), (100, 100), (4095, 4095)]) is None
    dpsim.set_health_result("vs0", "100", vlan={"trunked": [(1, 4), (9, 9)],
                                                "untrunked": [(5, 8)]})
    dpsim.set_health_result("vs2", "7", mtu={"disallowed": [(0, 4095)]})
    livetrace_session(made, "vs0", "12", 2**64 - 1,
                      [{"type": 1, "arg": {"type": 4}}, {"type": 2, "arg": {"count": 5}}],
                      300, 1, 9)
    livetrace_session(made, "vs1", "uplink", 5, [{"type": 3, "arg": {"count": 1}}], 0, 0, 0)
    dpsim.set_livetrace_counts(2**64 - 1, [(12, 4, 2**64 - 1), (LRP, 2, 10)])
    dpsim.set_livetrace_filtered(2**64 - 1, 77)
    assert m.TFHYP_SetTraceflowConfig("vs0", 1) == OK
    assert m.TFHYP_SetTraceflowConfig("vs2", 0) == OK
    assert m.TFHYP_SetINTConfig(int_config(m.TF_IOCTL_INT_MODE_DSCP_BIT, 3, 46)) == OK
    dpsim.set_traceflow_port_stats(12, tx_total=5, tx_dscpCollided=2, rx_total=2**64 - 1)
    dpsim.set_traceflow_port_stats(0x4000001, tx_failure=1)


def session(sid, dname="", **fields):
    s = {"id": sid, "dname": dname, "type": 0, "snap_len": 0, "flags": 0, "encap_vlan": 0,
         "wild_in": 0, "wild_out": 0, "sampling_rate": 0, "gre_key": 0, "uplink_filter": 0,
         "stack": 0, "encap_type": 0, "erspan_id": 0, "erspan_cos": 0, "erspan_gra": 0,
         "destinations": [], "sources_in": [], "sources_out": [],
         "stats": {"mirror_pkt_cnt": 0, "mirror_pkt_fail_cnt": 0, "mirrored_pkts": 0,
                   "discarded_pkts": 0, "failed_pkts": 0}}
    s.update(fields)
    return s


def checks(team=(0, 0), team_param=0, vlan_mtu=(0, 0), vlans=(), results=None):
    return {"team": {"enabled": team[0], "interval": team[1]}, "team_param": team_param,
            "vlan_mtu": {"enabled": vlan_mtu[0], "interval": vlan_mtu[1]},
            "vlans": [list(r) for r in vlans], "results": results or {}}


def result(trunked=(), untrunked=(), allowed=(), disallowed=()):
    return {"vlan": {"trunked": [list(r) for r in trunked],
                     "untrunked": [list(r) for r in untrunked]},
            "mtu": {"allowed": [list(r) for r in allowed],
                    "disallowed": [list(r) for r in disallowed]}}


def stats(port, **counters):
    names = ("tx_total", "tx_overlay", "tx_mtuExceeded", "tx_tso", "tx_unsupported",
             "tx_dscpCollided", "tx_failure", "rx_total")
    return {"port": port, **{n: counters.get(n, 0) for n in names}}


BUILT = {
    "mirror_sessions": {
        "vs0": {"version": 3, "sessions": [
            session("span-1", "Span one", snap_len=128, stack=-3, erspan_id=7,
                    destinations=[{"type": DVPORT, "value": b"port-9".hex()}],
                    sources_in=[{"type": VLAN, "value": "64"},
                                {"type": IP, "value": "01000000" + "fe80" + "00" * 13 + "02"}],
                    sources_out=[{"type": MAC, "value": "001a2b3c4d5e"}]),
            session("promisc", flags=m.VS_DVMIRROR_FLAG_LEGACY, stack=-3, erspan_id=7,
                    destinations=[{"type": PORT, "value": "11"},
                                  {"type": PORT, "value": "feffffff"}],
                    sources_out=[{"type": UPLINK, "value": b"vmnic1".hex()}])]},
        "vs1": {"version": 4, "sessions": []}},
    "health_checks": {
        "vs0": checks(team=(1, 30), team_param=1,
                      results={"100": result(trunked=[(1, 4), (9, 9)], untrunked=[(5, 8)])}),
        "vs1": checks(vlan_mtu=(1, 60), vlans=[(1, 4), (100, 100), (4095, 4095)]),
        "vs2": checks(results={"7": result(disallowed=[(0, 4095)])})},
    "livetrace": [
        {"slot": 0, "id": 2**64 - 1, "switch": "vs0", "port": "12", "timeout": 300, "bidir": 1,
         "flags": 9, "actions": 0b011, "counts": [
             {"port": 12, "type": 4, "number": 2**64 - 1},
             {"port": LRP.hex(), "type": 2, "number": 10}], "filtered": 77},
        {"slot": 1, "id": 5, "switch": "vs1", "port": "uplink", "timeout": 0, "bidir": 0,
         "flags": 0, "actions": 0b100, "counts": [], "filtered": 0}],
    "traceflow": {
        "enabled": {"vs0": True, "vs2": False},
        "int_config": {"mode": 1, "dscp_bit": 3, "dscp_value": 46},
        "port_stats": [stats(12, tx_total=5, tx_dscpCollided=2, rx_total=2**64 - 1),
                       stats(0x4000001, tx_failure=1)]},
}


def diag_parts(doc):
    return {k: doc[k] for k in KEYS if k in doc}


def test_an_empty_host_has_none_of_these_keys():
    assert sorted(dpsim.state()) == ["mac_learning_defaults", "next_port_id", "runtime_options",
                                     "switches", "version"]


def test_the_document_holds_what_the_library_made(made):
    build_host(made)
    doc = dpsim.state()
    assert list(doc)[-4:] == list(KEYS)
    assert diag_parts(doc) == BUILT


def raw(obj, n):
    return ctypes.string_at(int(getattr(obj, "this", obj)), n)


def answers():
    """What the library reports from the four stores."""
    out = []
    for sw in ("vs0", "vs1", "vs2"):
        status, t = m.VSDVS_GetDVMirrorSessions(sw, sw + "-a")
        size = 20 + 232 * m.DVMirrorSessionTable_numSessions_get(t) + \
            52 * m.DVMirrorSessionTable_numEntities_get(t)
        out.append((status, raw(t, size)))
        status, ids = m.VSHYP_GetDVMirrorSessionIDs(sw)
        out.append((status, [m.VSDVMirrorSessionIDs___getitem__(ids, i)
                             for i in range(m.VSDVMirrorSessionIDs_numEntries_get(ids))]))
        status, dsts = m.VSHYP_GetPromiscSessionActiveDsts(sw)
        out.append((status, raw(dsts, 8 + 4 * m.VSPromiscSessionActiveDsts_numEntries_get(dsts))))
        out.append((m.GetTeamCheck(sw), m.GetVLANMTUCheck(sw)))
        for port in ("100", "7"):
            out.append((m.GetVLANCheckResult(sw, port), m.GetMTUCheckResult(sw, port)))
        out.append(m.TFHYP_CreateRequest(sw, "5", "00:00:00:00:00:01", "00:00:00:00:00:02",
                                         1, 2, 3, 4, 5))
    stat = libdpcli.VSDVMirrorSessionStats()
    out.append((m.VSHYP_GetDVMirrorSessionStats("vs0", "span-1", stat), stat.name))
    sessions = m.LIVETRACEHYP_ListSession()
    out.append([(s.get_session_id(), s.get_slot(), s.get_bidir(), s.get_port_id(),
                 s.get_actions()) for s in (m.GetSessionEntry(sessions, i)
                                            for i in range(len(sessions)))])
    for slot in (0, 1):
        info = m.LIVETRACEHYP_GetCountActionData(slot)
        out.append(None if info is None else [(e.get_port_id(), e.get_type(), e.get_number())
                                              for e in (info[i] for i in range(len(info)))])
    data = m.LIVETRACEHYP_GetPortData(12)
    out.append(data is not None and (data.get_session_id(), data.get_filtered(), data.get_actions(),
                         data.get_timeout(), data.get_slot()))
    config = m.TFHYP_GetINTConfig()
    out.append((config.mode, config.dscpBit, config.dscpValue))
    for port in (12, 0x4000001, 13):
        s = m.TFHYP_GetPortStats(port)
        out.append((s.tx_total, s.tx_dscpCollided, s.tx_failure, s.rx_total))
    return out


def test_a_loaded_host_answers_the_library_as_the_built_one(made):
    build_host(made)
    before = answers()
    doc = json.loads(json.dumps(dpsim.state()))
    dpsim.reset()
    for sw in ("vs0", "vs1", "vs2"):
        assert m.VSDVS_CreateVSwitch(sw, sw + "-a", "", 0, 0, 0, 0, 0) == OK
    assert answers() != before
    dpsim.load(doc)
    assert dpsim.state() == doc
    assert answers() == before
    # What the host does next follows on from what was loaded.
    assert m.VSDVS_AppendDVMirrorSessions("vs0", "vs0-a", mirror_table(made, 5, [
        ("later", "", 0, 0, [], [], [])])) == OK
    assert [s["id"] for s in dpsim.state()["mirror_sessions"]["vs0"]["sessions"]] == [
        "span-1", "promisc", "later"]
    assert m.VSDVS_AppendDVMirrorSessions("vs0", "vs0-a", mirror_table(made, 5, [
        ("span-1", "", 0, 0, [], [], [])])) == m.HYP_EXISTS
    livetrace_session(made, "vs0", "40", 6, [], 0, 0, 0)
    assert [(s["slot"], s["id"]) for s in dpsim.state()["livetrace"]] == [
        (0, 2**64 - 1), (1, 5), (2, 6)]


def test_save_then_load_gives_the_same_file(made, tmp_path):
    build_host(made)
    first, second = tmp_path / "a.json", tmp_path / "b.json"
    dpsim.save(first)
    dpsim.reset()
    dpsim.load(first)
    dpsim.save(second)
    assert first.read_bytes() == second.read_bytes()


SMALL = {"version": 1, "switches": [{"name": "vs0"}],
         "health_checks": {"vs0": {"vlans": [[10, 11]]}},
         "livetrace": [{"slot": 3, "id": 9, "switch": "gone", "port": "4",
                        "counts": [{"port": 4, "type": 1}]}],
         "traceflow": {"port_stats": [{"port": 4, "rx_total": 1}]}}

SMALL_TAIL = """  "runtime_options": [],
  "health_checks": {
    "vs0": {
      "team": {
        "enabled": 0,
        "interval": 0
      },
      "team_param": 0,
      "vlan_mtu": {
        "enabled": 0,
        "interval": 0
      },
      "vlans": [
        [
          10,
          11
        ]
      ],
      "results": {}
    }
  },
  "livetrace": [
    {
      "slot": 3,
      "id": 9,
      "switch": "gone",
      "port": "4",
      "timeout": 0,
      "bidir": 0,
      "flags": 0,
      "actions": 0,
      "counts": [
        {
          "port": 4,
          "type": 1,
          "number": 0
        }
      ],
      "filtered": 0
    }
  ],
  "traceflow": {
    "enabled": {},
    "int_config": {
      "mode": 0,
      "dscp_bit": 0,
      "dscp_value": 0
    },
    "port_stats": [
      {
        "port": 4,
        "tx_total": 0,
        "tx_overlay": 0,
        "tx_mtuExceeded": 0,
        "tx_tso": 0,
        "tx_unsupported": 0,
        "tx_dscpCollided": 0,
        "tx_failure": 0,
        "rx_total": 1
      }
    ]
  }
}
"""


def test_a_short_document_takes_defaults_and_saves_these_bytes(tmp_path):
    dpsim.load(SMALL)
    dpsim.save(tmp_path / "small.json")
    text = (tmp_path / "small.json").read_text()
    assert text.endswith('      "counters": {}\n    }\n  ],\n' + SMALL_TAIL)
    assert m.LIVETRACEHYP_GetPortData(4).get_slot() == 3


FULL = {"version": 1, "switches": [{"name": "vs0"}, {"name": "vs1"}],
        "next_port_id": 0x4000001}
FULL.update(copy.deepcopy(BUILT))
FULL["switches"].append({"name": "vs2"})
FULL["mirror_sessions"]["vs1"]["sessions"] = [session(
    "s" * 32, "d" * 81, type=-1, snap_len=2**32 - 1, flags=2**32 - 1, encap_vlan=65535,
    wild_in=1, wild_out=2, sampling_rate=3, gre_key=4, uplink_filter=-2**31, stack=127,
    encap_type=2**31 - 1, erspan_id=65535, erspan_cos=255, erspan_gra=1,
    destinations=[{"type": -5, "value": "ff" * 48}], sources_in=[{"type": 2**31 - 1,
                                                                  "value": "00ee"}],
    stats={"mirror_pkt_cnt": 1, "mirror_pkt_fail_cnt": 2, "mirrored_pkts": 3,
           "discarded_pkts": 4, "failed_pkts": 2**64 - 1})]
FULL["health_checks"]["vs2"]["team"] = {"enabled": -128, "interval": 2**32 - 1}
FULL["health_checks"]["vs2"]["team_param"] = -1
FULL["health_checks"]["vs2"]["results"]["\u00e9"] = result(allowed=[(3, 3)] * 3)
FULL["livetrace"][1].update(slot=31, timeout=65535, bidir=255, flags=255, actions=65535,
                            filtered=2**64 - 1)
FULL["traceflow"]["int_config"]["mode"] = 2


def test_every_setting_round_trips():
    dpsim.load(copy.deepcopy(FULL))
    assert diag_parts(dpsim.state()) == diag_parts(FULL)
    stat = libdpcli.VSDVMirrorSessionStats()
    assert m.VSHYP_GetDVMirrorSessionStats("vs1", "s" * 32, stat) == OK
    assert (stat.mirrorPktCnt, stat.failedPkts, stat.name) == (1, 2**64 - 1, "d" * 81)


def test_what_is_kept_for_a_switch_that_is_gone_is_not_saved(made):
    build_host(made)
    assert m.VSDVS_DestroyVSwitch("vs0") == OK
    doc = dpsim.state()
    assert list(doc["mirror_sessions"]) == ["vs1"]
    assert list(doc["health_checks"]) == ["vs1", "vs2"]
    assert doc["traceflow"]["enabled"] == {"vs2": False}
    # Livetrace sessions outlive their switch and keep its name.
    assert [s["switch"] for s in doc["livetrace"]] == ["vs0", "vs1"]
    dpsim.load(doc)
    assert dpsim.state() == doc


def test_stores_emptied_through_the_library_leave_their_keys_out(made):
    build_host(made)
    for sw in ("vs0", "vs1", "vs2"):
        assert m.VSDVS_ClearDVMirrorSessions(sw, sw + "-a") == OK
        assert m.ClearTeamCheck(sw) is None
        assert m.ClearVLANMTUCheck(sw) is None
        dpsim.set_health_result(sw, "100", vlan={}, mtu={})
        dpsim.set_health_result(sw, "7", vlan={}, mtu={})
        assert m.TFHYP_ClearTraceflowConfig(sw) == OK
    assert m.TFHYP_SetINTConfig(int_config(0, 0, 0)) == OK
    dpsim.set_traceflow_port_stats(12, tx_total=0, tx_dscpCollided=0, rx_total=0)
    dpsim.set_traceflow_port_stats(0x4000001, tx_failure=0)
    assert [k for k in KEYS if k in dpsim.state()] == ["livetrace"]


def test_a_document_without_these_keys_empties_the_stores(made):
    build_host(made)
    doc = dpsim.state()
    dpsim.load({k: v for k, v in doc.items() if k not in KEYS})
    assert [k for k in KEYS if k in dpsim.state()] == []
    assert len(m.LIVETRACEHYP_ListSession()) == 0
    status, ids = m.VSHYP_GetDVMirrorSessionIDs("vs0")
    assert (status, m.VSDVMirrorSessionIDs_numEntries_get(ids)) == (OK, 0)
    assert m.GetTeamCheck("vs0") == {"enable": False, "interval": 0, "isIPHash": False}
    assert m.TFHYP_CreateRequest("vs0", "5", "00:00:00:00:00:01", "00:00:00:00:00:02",
                                 1, 2, 3, 4, 5) == m.HYP_IS_DISABLED
    assert m.TFHYP_GetPortStats(12).rx_total == 0


MS = ["mirror_sessions", "vs0", "sessions"]
HC = ["health_checks", "vs0"]
LT = ["livetrace"]
TF = ["traceflow"]
MSP = 'mirror_sessions["vs0"].sessions'
HCP = 'health_checks["vs0"]'
ENTITY_FORM = "expected at most 48 bytes in hex"


@pytest.mark.parametrize("path, value, message", [
    (["mirror_sessions"], [], "mirror_sessions: expected an object"),
    (["mirror_sessions", "vs9"], {}, """mirror_sessions["vs9"]: 'vs9' is not a switch of the document"""),
    (["mirror_sessions", 5], {}, "mirror_sessions[5]: expected a string"),
    (["mirror_sessions", "vs0", "version"], 2**31, 'mirror_sessions["vs0"].version: expected an integer from -2147483648 to 2147483647'),
    (["mirror_sessions", "vs0", "colour"], 1, 'mirror_sessions["vs0"].colour: unknown field'),
    (MS, {}, f"{MSP}: expected a list"),
    (MS + [0, "id"], "", f"{MSP}[0].id: expected a non-empty string"),
    (MS + [0, "id"], "s" * 33, f"{MSP}[0].id: longer than 32 bytes"),
    (MS + [1, "id"], "span-1", f"{MSP}[1].id: session 'span-1' appears twice"),
    (MS + [0, "id"], DELETE, f"{MSP}[0]: missing field 'id'"),
    (MS + [0, "dname"], "a\0b", f"{MSP}[0].dname: must not contain a NUL character"),
    (MS + [0, "dname"], "d" * 82, f"{MSP}[0].dname: longer than 81 bytes"),
    (MS + [0, "snap_len"], -1, f"{MSP}[0].snap_len: expected an integer from 0 to 4294967295"),
    (MS + [0, "stack"], 128, f"{MSP}[0].stack: expected an integer from -128 to 127"),
    (MS + [0, "erspan_cos"], True, f"{MSP}[0].erspan_cos: expected an integer"),
    (MS + [0, "colour"], 1, f"{MSP}[0].colour: unknown field"),
    (MS + [0, "destinations", 0, "value"], "xyz", f"{MSP}[0].destinations[0].value: {ENTITY_FORM}"),
    (MS + [0, "destinations", 0, "value"], "zz", f"{MSP}[0].destinations[0].value: {ENTITY_FORM}"),
    (MS + [0, "destinations", 0, "value"], "00" * 49, f"{MSP}[0].destinations[0].value: {ENTITY_FORM}"),
    (MS + [0, "destinations", 0, "value"], "00 11", f"{MSP}[0].destinations[0].value: {ENTITY_FORM}"),
    (MS + [0, "sources_in", 0, "type"], DELETE, f"{MSP}[0].sources_in[0]: missing field 'type'"),
    (MS + [0, "sources_out"], None, f"{MSP}[0].sources_out: expected a list"),
    (MS + [0, "stats", "bogus"], 1, f"{MSP}[0].stats.bogus: unknown field"),
    (MS + [0, "stats", "failed_pkts"], 2**64, f"{MSP}[0].stats.failed_pkts: expected an integer from 0 to 18446744073709551615"),
    (["health_checks", "vs9"], {}, """health_checks["vs9"]: 'vs9' is not a switch of the document"""),
    (HC + ["team", "enabled"], 128, f"{HCP}.team.enabled: expected an integer from -128 to 127"),
    (HC + ["vlan_mtu", "interval"], -1, f"{HCP}.vlan_mtu.interval: expected an integer from 0 to 4294967295"),
    (HC + ["team_param"], "yes", f"{HCP}.team_param: expected an integer"),
    (HC + ["vlans"], [[5, 4]], f"{HCP}.vlans[0]: first is above last"),
    (HC + ["vlans"], [[0, 4096]], f"{HCP}.vlans[0][1]: expected an integer from 0 to 4095"),
    (HC + ["vlans"], [[1, 2, 3]], f"{HCP}.vlans[0]: expected [first, last]"),
    (HC + ["results", "100", "vlan", "trunked"], [[1]], f'{HCP}.results["100"].vlan.trunked[0]: expected [first, last]'),
    (HC + ["results", "100", "mtu", "bogus"], [], f'{HCP}.results["100"].mtu.bogus: unknown field'),
    (HC + ["results", "100", "mtu", "allowed"], [[1, 1]] * 65536, f'{HCP}.results["100"].mtu.allowed: at most 65535 ranges'),
    (HC + ["results", "a\0"], {}, f'{HCP}.results["a\\u0000"]: must not contain a NUL character'),
    (HC + ["results"], [], f"{HCP}.results: expected an object"),
    (LT, {}, "livetrace: expected a list"),
    (LT + [0, "slot"], 32, "livetrace[0].slot: expected an integer from 0 to 31"),
    (LT + [1, "slot"], 0, "livetrace[1].slot: slot 0 appears twice"),
    (LT + [1, "id"], 2**64 - 1, "livetrace[1].id: session id 18446744073709551615 appears twice"),
    (LT + [0, "switch"], DELETE, "livetrace[0]: missing field 'switch'"),
    (LT + [0, "port"], "1\0", "livetrace[0].port: must not contain a NUL character"),
    (LT + [0, "timeout"], 65536, "livetrace[0].timeout: expected an integer from 0 to 65535"),
    (LT + [0, "counts", 1, "port"], "zz" * 16, "livetrace[0].counts[1].port: expected a port ID or 16 bytes in hex"),
    (LT + [0, "counts", 1, "port"], "00" * 15, "livetrace[0].counts[1].port: expected a port ID or 16 bytes in hex"),
    (LT + [0, "counts", 1, "port"], 2**32, "livetrace[0].counts[1].port: expected an integer from 0 to 4294967295"),
    (LT + [0, "counts", 0, "port"], True, "livetrace[0].counts[0].port: expected a port ID or 16 bytes in hex"),
    (LT + [0, "counts"], [{"port": 1, "type": 1}] * 257, "livetrace[0].counts: at most 256 results"),
    (LT + [0, "counts", 0, "type"], 65536, "livetrace[0].counts[0].type: expected an integer from 0 to 65535"),
    (TF + ["bogus"], 1, "traceflow.bogus: unknown field"),
    (TF + ["enabled", "vs0"], 1, 'traceflow.enabled["vs0"]: expected true or false'),
    (TF + ["enabled", "vs9"], True, """traceflow.enabled["vs9"]: 'vs9' is not a switch of the document"""),
    (TF + ["int_config", "mode"], 3, "traceflow.int_config.mode: expected an integer from 0 to 2"),
    (TF + ["int_config", "dscp_bit"], 256, "traceflow.int_config.dscp_bit: expected an integer from 0 to 255"),
    (TF + ["port_stats", 1, "port"], 12, "traceflow.port_stats[1].port: port 12 appears twice"),
    (TF + ["port_stats", 0, "tx_total"], -1, "traceflow.port_stats[0].tx_total: expected an integer from 0 to 18446744073709551615"),
    (TF + ["port_stats", 0, "tx_bogus"], 1, "traceflow.port_stats[0].tx_bogus: unknown field"),
])
def test_a_bad_document_is_refused_and_changes_nothing(made, path, value, message):
    build_host(made)
    doc = at(dpsim.state(), path, value)
    refused(lambda: dpsim.load(doc), message)


@pytest.mark.parametrize("line, why", [
    ("MS\t7673\t1", "no such switch"),
    ("MI\t767330\t" + "\t".join(["7331", ""] + ["0"] * 19), "a session before its switch"),
    ("ME\t767330\t7331\td\t0\t" + "00" * 48, "an entity before its session"),
    ("HC\t767330\t0\t0\t0\t0\t0\t5\t4", "bad VLAN range"),
    ("HR\t767330\t31\t0\t2\t1\t1", "bad values"),
    ("LT\t32\t1\t\t\t0\t0\t0\t0\t0", "bad values"),
    ("LC\t0\t" + "00" * 16 + "\t1\t1", "a count before its session"),
    ("TF\t767330\t2", "bad values"),
    ("TI\t3\t0\t0", "bad values"),
    ("TP\t1\t0", "bad values"),
    ("MS\t767330\t1\nMS\t767330\t2", "switch twice"),
])
def test_the_host_refuses_bad_lines_and_keeps_what_it_had(made, line, why):
    build_host(made)
    lines = "G\t600\t65536\t0\t1\t0\nS\t767330\t\t\t0\t0\t1500\t0\t0\t0\n" + line + "\n"
    refused(lambda: _scenario._import(dpsim._lib, lines),
            f"the host refused the document: bad diagnostic record: "
            f"{why}: {line.split(chr(10))[-1]}")


def test_the_documented_example_saves_back_byte_for_byte(tmp_path):
    path = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "docs",
                        "scenario-format.md")
    with open(path, encoding="utf-8") as f:
        text = f.read().split("## A complete example with the diagnostic stores", 1)[1]
    example = text.split("```json\n", 1)[1].split("```", 1)[0]
    source = tmp_path / "example.json"
    source.write_text(example)
    dpsim.load(source)
    assert all(k in dpsim.state() for k in KEYS)
    dpsim.save(tmp_path / "again.json")
    assert (tmp_path / "again.json").read_text() == example
    assert m.LIVETRACEHYP_GetPortData(100).get_filtered() == 3
