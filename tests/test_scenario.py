"""Scenario files: the simulated host's switches as a JSON document that
round-trips exactly, is checked before anything changes, and is saved by
replacing the file at once."""

import copy
import json
import os

import pytest

import _libdpcli as m
import dpsim
from docpath import at, refused

OK, NOT_FOUND = m.HYP_OK, m.HYP_NOT_FOUND
FIRST = 0x4000001


def build_host():
    assert m.VSDVS_CreateVSwitch("vs0", "prod", "0a 1b", 256, 1, 9000, 7, 3) == OK
    assert m.VSDVS_CreateVSwitch("vs1", "", "", 0, 0, 0, 0, 0) == OK
    for dvport in ("100", "101"):
        assert m.VSDVS_AddDVPort("vs0", dvport, 5) == OK
    for nic in ("vmnic0", "vmnic1"):
        assert m.VSDVS_AddSwitchUplinkPort("vs0", nic) == OK
    assert m.VSDVS_SetHostProp("vs0", "color", b"bl\xffue\0", 6, "me", 0) == OK
    assert m.VSDVS_SetGlobProp("vs0", "zone", "north", 5, "", 0) == OK
    assert m.VSDVS_SetPortProp("vs0", "100", "tag", b"web", 3, "", 0) == OK
    dpsim.set_lag("vs0", "lag1", 3, True, ["vmnic1", "vmnic0"])
    dpsim.set_counter("vs0", None, "rarpPktsSent", 12)
    dpsim.set_counter("vs0", "101", "numMACsMoved", 2**64 - 1)


def test_an_empty_host():
    assert dpsim.state() == {
        "version": 1,
        "mac_learning_defaults": {"aging_time": 600, "mac_limit": 65536, "learn_static": 0,
                                  "static_mac_allow": 1},
        "next_port_id": FIRST, "switches": [], "runtime_options": []}


def test_the_document_holds_what_the_host_keeps():
    build_host()
    doc = dpsim.state()
    vs0, vs1 = doc["switches"]
    assert {k: vs0[k] for k in ("name", "alias", "dvs_id", "max_ports", "flag", "mtu",
                                "version", "options")} == {
        "name": "vs0", "alias": "prod", "dvs_id": "0a 1b", "max_ports": 256, "flag": 1,
        "mtu": 9000, "version": 7, "options": 3}
    assert (vs1["name"], vs1["mtu"]) == ("vs1", 1500)
    assert [(p["dvport"], p["id"], p["connect_id"]) for p in vs0["ports"]] == [
        ("100", FIRST, 5), ("101", FIRST + 1, 5)]
    assert [(u["name"], u["port_id"], u["admin_state"]) for u in vs0["uplinks"]] == [
        ("vmnic0", FIRST + 2, 1), ("vmnic1", FIRST + 3, 1)]
    assert vs0["lags"] == [{"name": "lag1", "id": 3, "state": 1,
                            "uplinks": ["vmnic1", "vmnic0"]}]
    assert vs0["host_properties"] == {"color": {"value": {"base64": "Ymz/dWUA"},
                                                "owner": "me", "flag": 0, "runtime": False}}
    assert vs0["global_properties"]["zone"]["value"] == "north"
    assert vs0["ports"][0]["properties"]["tag"]["value"] == "web"
    assert vs0["counters"] == {"rarpPktsSent": 12}
    assert vs0["ports"][1]["counters"] == {"numMACsMoved": 2**64 - 1}
    assert doc["next_port_id"] == FIRST + 4


def test_loading_the_state_changes_nothing():
    build_host()
    doc = dpsim.state()
    dpsim.load(copy.deepcopy(doc))
    assert dpsim.state() == doc


def test_a_loaded_host_answers_the_library_as_the_built_one():
    build_host()
    doc = json.loads(json.dumps(dpsim.state()))
    dpsim.reset()
    dpsim.load(doc)
    assert dpsim.state() == doc
    assert m.VSDVS_GetAliasFromPortset("vs0") == [OK, "prod"]
    assert m.VSDVS_DvPortIDToPortID("vs0", "101") == [OK, FIRST + 1]
    # New ports continue after the loaded ones.
    assert m.VSDVS_AddDVPort("vs0", "102", 0) == OK
    assert m.VSDVS_DvPortIDToPortID("vs0", "102") == [OK, FIRST + 4]
    assert m.VSDVS_CreateVSwitch("vs2", "prod", "", 0, 0, 0, 0, 0) == m.HYP_EXISTS


def test_save_then_load_gives_the_same_file(tmp_path):
    build_host()
    first, second = tmp_path / "a.json", tmp_path / "b.json"
    dpsim.save(first)
    dpsim.reset()
    dpsim.load(first)
    dpsim.save(os.fspath(second))
    assert first.read_bytes() == second.read_bytes()
    assert json.loads(first.read_text()) == dpsim.state()


def test_a_short_document_takes_defaults():
    dpsim.load({"version": 1, "switches": [
        {"name": "a", "alias": "x", "ports": [{"dvport": "1"}, {"dvport": "2", "id": FIRST + 9}],
         "uplinks": [{"name": "vmnic0"}]}]})
    doc = dpsim.state()
    sw = doc["switches"][0]
    assert [(p["dvport"], p["id"]) for p in sw["ports"]] == [("1", FIRST + 10),
                                                            ("2", FIRST + 9)][::-1]
    assert sw["uplinks"][0]["port_id"] == FIRST + 11
    assert (sw["mtu"], doc["next_port_id"]) == (1500, FIRST + 12)


GOOD = {"version": 1, "switches": [
    {"name": "a", "ports": [{"dvport": "1", "id": FIRST}]},
    {"name": "b", "alias": "bb", "uplinks": [{"name": "vmnic0", "port_id": FIRST + 1}],
     "lags": [{"name": "l", "uplinks": ["vmnic0"]}]},
    {"name": "c", "ports": [{"dvport": "7", "id": FIRST + 2,
                             "macs": [{"mac": "00:50:56:aa:bb:cc", "type": 1, "port_id": 0,
                                       "aging": 0, "vid": 10, "vni": 0, "elapsed": 0}],
                             "properties": {"p": {"value": {"base64": "AAE="}}}}]}],
    "next_port_id": FIRST + 3}


@pytest.mark.parametrize("doc, message", [
    (at(GOOD, ["switches", 2, "ports", 0, "id"], "x"), "switches[2].ports[0].id: expected an integer"),
    (at(GOOD, ["switches", 0, "mtu"], 1.5), "switches[0].mtu: expected an integer"),
    (at(GOOD, ["switches", 0, "mtu"], True), "switches[0].mtu: expected an integer"),
    (at(GOOD, ["switches", 0, "mtu"], 2**32), "switches[0].mtu: expected an integer from 0 to 4294967295"),
    (at(GOOD, ["version"], 2), "version: expected 1"),
    (at(GOOD, ["switches"], {}), "switches: expected a list"),
    (at(GOOD, ["switches", 1, "name"], "a"), "switches[1].name: switch 'a' appears twice"),
    (at(GOOD, ["switches", 0, "name"], ""), "switches[0].name: expected a non-empty string"),
    (at(GOOD, ["switches", 0, "alias"], "bb"), "switches[1].alias: 'bb' is already another switch's"),
    (at(GOOD, ["switches", 0, "colour"], 1), "switches[0].colour: unknown field"),
    (at(GOOD, ["switches", 1, "lags", 0, "uplinks"], ["vmnic9"]),
     "switches[1].lags[0].uplinks[0]: 'vmnic9' is not an uplink of the switch"),
    (at(GOOD, ["switches", 1, "uplinks", 0, "port_id"], FIRST),
     "switches[1].uplinks[0].port_id: port id 67108865 is already switches[0].ports[0]"),
    (at(GOOD, ["switches", 0, "ports", 0, "id"], FIRST + 3),
     "switches[0].ports[0].id: port id 67108868 is not below next_port_id 67108868"),
    (at(GOOD, ["switches", 2, "ports", 0, "macs", 0, "mac"], "00:50:56"),
     "switches[2].ports[0].macs[0].mac: expected six hex bytes like 00:50:56:aa:bb:cc"),
    (at(GOOD, ["switches", 2, "ports", 0, "properties", "p", "value"], {"base64": "!!"}),
     'switches[2].ports[0].properties["p"].value.base64: not base64'),
    (at(GOOD, ["switches", 2, "ports", 0, "properties", "p", "value"], 5),
     'switches[2].ports[0].properties["p"].value: expected a string or {"base64": ...}'),
    (at(GOOD, ["switches", 0, "name"], "n" * 128), "switches[0].name: longer than 127 bytes"),
    (at(GOOD, ["switches", 0, "counters"], {"rx": -1}),
     'switches[0].counters["rx"]: expected an integer from 0 to 18446744073709551615'),
    ({"switches": []}, "document: missing field 'version'"),
])
def test_a_bad_document_is_refused_and_changes_nothing(doc, message):
    build_host()
    refused(lambda: dpsim.load(doc), message)


def test_the_good_document_loads():
    dpsim.load(GOOD)
    doc = dpsim.state()
    assert doc["switches"][2]["ports"][0]["macs"][0]["mac"] == "00:50:56:aa:bb:cc"
    assert doc["switches"][2]["ports"][0]["properties"]["p"]["value"] == "\0\x01"


@pytest.mark.parametrize("text, message", [
    (b"{bad", "line 1 column 2: Expecting property name enclosed in double quotes"),
    (b"\xff", "byte 0: not UTF-8"),
])
def test_a_corrupt_file_is_refused_naming_the_place(tmp_path, text, message):
    path = tmp_path / "host.json"
    path.write_bytes(text)
    with pytest.raises(ValueError) as info:
        dpsim.load(path)
    assert str(info.value) == f"{path}: {message}"
    assert path.read_bytes() == text


def test_a_file_that_holds_no_object_is_refused(tmp_path):
    path = tmp_path / "host.json"
    path.write_text("[]")
    with pytest.raises(ValueError) as info:
        dpsim.load(path)
    assert str(info.value) == "document: expected an object"


def test_a_missing_file_is_refused(tmp_path):
    with pytest.raises(ValueError, match=r"host.json: cannot read: No such file"):
        dpsim.load(tmp_path / "host.json")


def test_load_takes_a_path_or_a_dict():
    with pytest.raises(TypeError, match="load takes a path or a dict, not int"):
        dpsim.load(5)


def test_a_failed_save_leaves_the_old_file_whole(tmp_path, monkeypatch):
    build_host()
    path = tmp_path / "host.json"
    dpsim.save(path)
    old = path.read_bytes()
    assert m.VSDVS_SetMTU("vs0", 1600) == OK

    def broken(fd):
        raise OSError(28, "No space left on device")
    monkeypatch.setattr(os, "fsync", broken)
    with pytest.raises(OSError):
        dpsim.save(path)
    assert path.read_bytes() == old
    assert os.listdir(tmp_path) == ["host.json"]


def test_a_save_keeps_the_file_mode(tmp_path):
    path = tmp_path / "host.json"
    path.write_text("{}")
    path.chmod(0o640)
    dpsim.save(path)
    assert (path.stat().st_mode & 0o777, json.loads(path.read_text())["version"]) == (0o640, 1)


FULL_PORT = {
    "dvport": "9", "id": FIRST, "connect_id": 3, "external_id": "ext-1", "tx_uplink_always": 1,
    "nested_tagging": 1, "sink": 1, "security": 2,
    "mac_learning": {"learning": 1, "flooding": 0, "mac_limit": 64, "limit_policy": -1},
    "team": {"load_balance": 2, "link_criteria": 1, "percent_error": 5, "full_duplex": 1,
             "speed": 1000, "flags": 9, "num_active": 1, "num_standby": 1,
             "uplinks": ["vmnic1", "vmnic0"]},
    "team_override": "ovr", "ls_policy": "ls-a",
    "eth_filter": {"flags": 1, "addrs": ["00:50:56:00:00:01", "ff:ff:ff:ff:ff:ff"]},
    "vlan": {"vlan_id": 10, "mode": 2, "guest_tagging": 0, "pvlan": 1,
             "ranges": [[1, 4], [100, 200]]},
    "properties": {"k": {"value": {"base64": "AP8="}, "owner": "o", "flag": 1,
                         "runtime": True}},
    "counters": {"numMACsMoved": 4},
    "macs": [{"mac": "00:50:56:aa:bb:cc", "type": 2, "port_id": FIRST, "aging": -1, "vid": 10,
              "vni": 5001, "elapsed": 30}]}

FULL = {
    "version": 1,
    "mac_learning_defaults": {"aging_time": 300, "mac_limit": 10, "learn_static": 1,
                              "static_mac_allow": 0},
    "next_port_id": FIRST + 3,
    "switches": [{
        "name": "vs0", "alias": "prod", "dvs_id": "id", "max_ports": 8, "flag": 1, "mtu": 9000,
        "version": 2, "options": 4, "mcast_mode": 1,
        "mac_learning": {"aging_time": 0xffffff, "reserved": 1, "mac_limit": 5},
        "static_mac_allow": 1, "learn_static": None,
        "team": {"load_balance": 1, "link_criteria": 0, "percent_error": 0, "full_duplex": 0,
                 "speed": 0, "flags": 0, "num_active": 2, "num_standby": 0,
                 "uplinks": ["vmnic0", "vmnic1"]},
        "ls_teams": [{"name": "ls-a", "load_balance": 1, "link_criteria": 2, "flags": 3,
                      "num_active": 1, "num_standby": 0, "uplinks": ["vmnic0"]}],
        "pvlan": [],
        "ports": [FULL_PORT],
        "uplinks": [{"name": "vmnic0", "dvport": "u0", "port_id": FIRST + 1, "admin_state": 0,
                     "macs": []},
                    {"name": "vmnic1", "dvport": "", "port_id": FIRST + 2, "admin_state": 1,
                     "macs": [{"mac": "00:00:00:00:00:01", "type": 1, "port_id": 0,
                               "aging": 0, "vid": 0, "vni": 0, "elapsed": 0}]}],
        "lags": [{"name": "lag", "id": 1, "state": 0, "uplinks": ["vmnic1"]}],
        "global_properties": {"g": {"value": "", "owner": "", "flag": 0, "runtime": False}},
        "host_properties": {},
        "counters": {"rarpPktsSent": 1}}],
    "runtime_options": [{"type": 4, "value": 1}, {"type": 15, "value": "x"}]}


def test_every_setting_round_trips():
    dpsim.load(copy.deepcopy(FULL))
    assert dpsim.state() == FULL
    assert m.VSDVS_DvPortIDToPortID("vs0", "9") == [OK, FIRST]


def test_settings_made_through_the_library_round_trip():
    import libdpcli as dp
    build_host()
    policy = dp.VSTeamPolicy()
    policy.loadBalance, policy.numActive = 2, 1
    assert dp.VSDVS_SetTeamingPolicy("vs0", policy) == OK
    security = dp.VSPropSecurity()
    security.flags = dp.VSPORT_SECURITY_DISALLOW_MAC_CHANGE
    assert dp.VSDVS_SetPortSecurity("vs0", "100", security) == OK
    doc = dpsim.state()
    assert (doc["switches"][0]["team"]["load_balance"],
            doc["switches"][0]["ports"][0]["security"]) == (2, 2)
    dpsim.reset()
    dpsim.load(doc)
    assert dpsim.state() == doc


@pytest.mark.parametrize("path, value, message", [
    (["vlan", "ranges"], [[1]], "switches[0].ports[0].vlan.ranges[0]: expected [first, last]"),
    (["vlan", "vlan_id"], 70000,
     "switches[0].ports[0].vlan.vlan_id: expected an integer from 0 to 65535"),
    (["eth_filter", "addrs"], ["00:00:00:00:00:00"] * 33,
     "switches[0].ports[0].eth_filter.addrs: at most 32 addresses"),
    (["team", "speed"], -1, "switches[0].ports[0].team.speed: expected an integer from 0 to 65535"),
    (["team", "uplinks"], [1], "switches[0].ports[0].team.uplinks[0]: expected a string"),
])
def test_a_bad_setting_is_refused(path, value, message):
    with pytest.raises(ValueError) as info:
        dpsim.load(at(FULL, ["switches", 0, "ports", 0] + path, value))
    assert str(info.value) == message
    assert dpsim.state()["switches"] == []


def test_the_shipped_demo_host_saves_back_byte_for_byte(tmp_path):
    import dpcli
    demo = os.path.join(os.path.dirname(dpcli.__file__), "demo_host.json")
    dpsim.load(demo)
    dpsim.save(tmp_path / "again.json")
    with open(demo, "rb") as f:
        assert (tmp_path / "again.json").read_bytes() == f.read()


def test_runtime_options_round_trip():
    doc = dpsim.state()
    doc["runtime_options"] = [{"type": 0, "value": 2**32 - 1}, {"type": 3, "value": 7},
                              {"type": 16, "value": "eth0 fast"}]
    dpsim.load(copy.deepcopy(doc))
    assert dpsim.state() == doc


@pytest.mark.parametrize("options, message", [
    ([{"type": 17, "value": 1}], "runtime_options[0].type: expected an integer from 0 to 16"),
    ([{"type": 0, "value": "x"}], "runtime_options[0].value: expected an integer"),
    ([{"type": 15, "value": 1}], "runtime_options[0].value: expected a string"),
    ([{"type": 15, "value": "x" * 128}], "runtime_options[0].value: longer than 127 bytes"),
    ([{"type": 15, "value": "a\0b"}], "runtime_options[0].value: must not contain a NUL character"),
    ([{"type": 1, "value": 1}, {"type": 1, "value": 2}], "runtime_options[1].type: option 1 appears twice"),
])
def test_a_bad_runtime_option_is_refused(options, message):
    dpsim.load({"version": 1, "runtime_options": [{"type": 2, "value": 5}]})
    refused(lambda: dpsim.load({"version": 1, "runtime_options": options}), message)
