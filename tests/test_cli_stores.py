"""dpcli commands that build on each other through the datapath's stores
kept in a scenario file: mirror sessions, health checks and livetrace
sessions added by one command and seen by the next."""

import json

import pytest

import libdpcli as dp
from test_cli import run

@pytest.fixture
def host(tmp_path):
    path = tmp_path / "host.json"
    for args in (["switch", "create", "vs0", "--alias", "prod"],
                 ["port", "add", "vs0", "100"],
                 ["uplink", "add", "vs0", "vmnic0"]):
        assert run(*args, host=path)[0] == 0
    return path


def test_a_mirror_session_added_is_listed_and_saved(host):
    before = host.read_bytes()
    assert run("mirror", "add", "vs0", "span-1", "--name", "web span", "--dst", "dvport:200",
               "--src-in", "dvport:100", "--src-out", "vlan:10", host=host)[0] == 0
    assert host.read_bytes() != before
    assert run("mirror", "add", "vs0", "rspan-2", "--dst", "ip:fe80::1", "--flags", "0x8",
               host=host)[0] == 0
    assert run("mirror", "list", "vs0", host=host) == (0, (
        "SID      NAME      TYPE  FLAGS  DESTINATIONS  SOURCES IN  SOURCES OUT\n"
        "span-1   web span  0     0x0    dvport:200    dvport:100  vlan:10\n"
        "rspan-2  -         0     0x8    ip:fe80::1    -           -\n"), "")
    code, out, err = run("mirror", "list", "vs0", "--json", host=host)
    assert [s["sid"] for s in json.loads(out)] == ["span-1", "rspan-2"]


def test_a_mirror_session_id_taken_is_refused(host):
    assert run("mirror", "add", "vs0", "span-1", host=host)[0] == 0
    before = host.read_bytes()
    text = dp.HYP_ReturnStatusToString(dp.HYP_EXISTS)
    assert run("mirror", "add", "vs0", "span-1", host=host) == (1, "", f"HYP_EXISTS: {text}\n")
    assert host.read_bytes() == before


@pytest.mark.parametrize("remove, left", [(["span-1"], ["span-2"]), (["--all"], [])])
def test_mirror_sessions_removed_are_gone(host, remove, left):
    for sid in ("span-1", "span-2"):
        assert run("mirror", "add", "vs0", sid, host=host)[0] == 0

    def sids():
        code, out, err = run("mirror", "list", "vs0", "--json", host=host)
        return [s["sid"] for s in json.loads(out)]
    assert sids() == ["span-1", "span-2"]
    assert run("mirror", "remove", "vs0", *remove, host=host)[0] == 0
    assert sids() == left


def test_a_health_check_deployed_is_shown(host):
    assert run("health", "deploy", "vs0", "team", "--interval", "60", "--ip-hash", "on",
               host=host)[0] == 0
    assert run("health", "deploy", "vs0", "vlan-mtu", "--interval", "30", "--vlans",
               "1-100,200", host=host)[0] == 0
    assert run("health", "show", "vs0", host=host) == (0, (
        "CHECK     ENABLED  INTERVAL  PARAMETER\n"
        "team      yes      60        ip hash on\n"
        "vlan-mtu  yes      30        vlans 1-100,200\n"), "")
    assert run("health", "clear", "vs0", "team", host=host)[0] == 0
    code, out, err = run("health", "show", "vs0", "--json", host=host)
    assert json.loads(out)["team"] == {"enabled": False, "interval": 0, "ip_hash": False}
    assert json.loads(out)["vlan_mtu"]["vlans"] == [[1, 100], [200, 200]]


def test_livetrace_sessions_created_are_listed(host):
    assert run("livetrace", "create", "vs0", "100", "--id", "0x1234", "--counter", "4",
               host=host)[0] == 0
    assert run("livetrace", "create", "vs0", "100", "--id", "9", "--bidir", "--trace", "3",
               host=host) == (0, "created livetrace session 0x9 in slot 1\n", "")
    assert run("livetrace", "list", host=host) == (0, (
        "SESSION ID  SLOT  BIDIR  PORT ID  ACTIONS  COUNTS\n"
        "0x1234      0     no     100      counter  4=0\n"
        "0x9         1     yes    100      trace    -\n"), "")
