"""dpcli over the datapath: a port's settings, an uplink's admin state,
mirror sessions, health checks, livetrace sessions, IPFIX counters and the
BFD engine, as tables and JSON, with their failures and usage errors.

What a command shows of state that only the datapath makes (counters, BFD
sessions, health results) is arranged with dpsim in the test's own process,
right after the tool empties its host."""

import io
import json

import pytest

import dpsim
import libdpcli as dp
from dpcli import __main__ as tool
from test_cli import run


@pytest.fixture
def host(tmp_path):
    path = tmp_path / "host.json"
    for args in (["switch", "create", "vs0", "--alias", "prod"],
                 ["port", "add", "vs0", "100"],
                 ["port", "add", "vs0", "101"],
                 ["uplink", "add", "vs0", "vmnic0"]):
        assert run(*args, host=path)[0] == 0
    return path


def in_process(argv, arrange):
    """Runs the tool here, `arrange()` filling the host after each reset."""
    real_reset = dpsim.reset

    def reset():
        real_reset()
        arrange()

    out, err = io.StringIO(), io.StringIO()
    saved = dpsim.reset
    dpsim.reset = reset
    try:
        code = tool.main(argv, out, err)
    finally:
        dpsim.reset = saved
    return code, out.getvalue(), err.getvalue()


def command(*argv):
    """Runs a command's own work on the host as it is, as arrangement."""
    a = tool._parser().parse_args(argv)
    a.func(a, io.StringIO())


def make_switch():
    assert dp.VSDVS_CreateVSwitch("vs0", "prod", "", 0, 0, 0, 0, 0) == 0
    assert dp.VSDVS_AddDVPort("vs0", "100", 0) == 0


# ------------------------------------------------------ port settings

UNSET = {"switch": "vs0", "dvport": "100", "security": None, "mac_learning": None,
         "vlan": None, "teaming_override": None, "sink": False, "tx_uplink_always": False,
         "nested_tagging": False}


def test_the_settings_of_a_new_port(host):
    assert run("port", "settings", "vs0", "100", host=host) == (0, (
        "disallow:          -\n"
        "mac learning:      -\n"
        "vlan:              -\n"
        "teaming override:  -\n"
        "sink:              off\n"
        "tx uplink always:  off\n"
        "nested tagging:    off\n"), "")
    code, out, err = run("port", "settings", "vs0", "100", "--json", host=host)
    assert (code, json.loads(out), err) == (0, UNSET, "")


@pytest.mark.parametrize("args, changed", [
    (["--disallow", "promisc,forged-src"], {"security": ["promisc", "forged-src"]}),
    (["--disallow", "forged-src,promisc,mac-change"],
     {"security": ["promisc", "mac-change", "forged-src"]}),
    (["--disallow", "none"], {"security": []}),
    (["--mac-learning", "on", "--mac-limit", "64"],
     {"mac_learning": {"learning": True, "flooding": False, "mac_limit": 64,
                       "limit_policy": 0}}),
    (["--mac-flooding", "on", "--mac-limit-policy", "1"],
     {"mac_learning": {"learning": False, "flooding": True, "mac_limit": 0,
                       "limit_policy": 1}}),
    (["--vlan", "10", "--trunk", "100-199,300", "--guest-tagging", "on"],
     {"vlan": {"vlan_id": 10, "guest_tagging": True, "ranges": [[100, 199], [300, 300]]}}),
    (["--trunk", "0-4095"], {"vlan": {"vlan_id": 0, "guest_tagging": False,
                                      "ranges": [[0, 4095]]}}),
    (["--vlan", "4095"], {"vlan": {"vlan_id": 4095, "guest_tagging": False, "ranges": []}}),
    (["--teaming-override", "vmnic0"], {"teaming_override": "vmnic0"}),
    (["--sink", "on", "--tx-uplink-always", "on", "--nested-tagging", "on"],
     {"sink": True, "tx_uplink_always": True, "nested_tagging": True}),
])
def test_port_set_changes_what_is_given_and_keeps_it(host, args, changed):
    expected = dict(UNSET, **changed)
    code, out, err = run("port", "set", "vs0", "100", *args, "--json", host=host)
    assert (code, json.loads(out), err) == (0, expected, "")
    code, out, err = run("port", "settings", "vs0", "100", "--json", host=host)
    assert json.loads(out) == expected
    code, out, err = run("port", "settings", "vs0", "101", "--json", host=host)
    assert json.loads(out) == dict(UNSET, dvport="101")


def test_port_set_shows_the_settings(host):
    assert run("port", "set", "vs0", "100", "--disallow", "promisc", "--vlan", "10",
               "--trunk", "100-199", host=host) == (0, (
                   "disallow:          promisc\n"
                   "mac learning:      -\n"
                   "vlan:              10, trunk 100-199\n"
                   "teaming override:  -\n"
                   "sink:              off\n"
                   "tx uplink always:  off\n"
                   "nested tagging:    off\n"), "")
    out = run("port", "set", "vs0", "100", "--disallow", "none", "--mac-learning", "on",
              "--trunk", "5,7-9", "--guest-tagging", "on", "--teaming-override", "vmnic0",
              "--sink", "on", host=host)[1]
    assert out == ("disallow:          none\n"
                   "mac learning:      on, flooding off, limit 0, limit policy 0\n"
                   "vlan:              0, trunk 5,7-9, guest tagging\n"
                   "teaming override:  vmnic0\n"
                   "sink:              on\n"
                   "tx uplink always:  off\n"
                   "nested tagging:    off\n")


@pytest.mark.parametrize("getter", [
    "VSDVS_GetPortSecurity", "VSDVS_GetPortMACLearning", "VSDVS_GetPortVLANPolicy",
    "VSDVS_GetPortTeamingOverride", "VSDVS_IsSinkPortEnabled", "VSDVS_GetTxUplinkAlways",
    "VSDVS_GetPortNestedVLANTagging"])
def test_a_getter_failing_otherwise_than_not_found_fails_the_command(getter):
    def arrange():
        make_switch()
        dpsim.set_result(getter, dp.HYP_NO_MEMORY)
    text = dp.HYP_ReturnStatusToString(dp.HYP_NO_MEMORY)
    assert in_process(["port", "settings", "vs0", "100"], arrange) == (
        1, "", f"HYP_NO_MEMORY: {text}\n")


def test_mac_learning_keeps_what_is_not_given(host):
    run("port", "set", "vs0", "100", "--mac-limit", "64", "--mac-flooding", "on", host=host)
    code, out, _ = run("port", "set", "vs0", "100", "--mac-learning", "on", "--json",
                       host=host)
    assert json.loads(out)["mac_learning"] == {"learning": True, "flooding": True,
                                               "mac_limit": 64, "limit_policy": 0}


def test_the_vlan_policy_and_override_are_removed(host):
    run("port", "set", "vs0", "100", "--vlan", "10", "--teaming-override", "vmnic0",
        host=host)
    code, out, _ = run("port", "set", "vs0", "100", "--vlan", "none", "--teaming-override", "",
                       "--json", host=host)
    assert json.loads(out) == UNSET
    assert json.loads(host.read_text())["switches"][0]["ports"][0]["vlan"] is None


# ------------------------------------------------------- uplink state

def test_the_uplink_state_is_shown_set_and_kept(host):
    assert run("uplink", "state", "vs0", "vmnic0", host=host) == (0, "vmnic0: up\n", "")
    assert run("uplink", "state", "vs0", "vmnic0", "down", host=host) == (
        0, "vmnic0: down\n", "")
    code, out, err = run("uplink", "state", "vs0", "vmnic0", "--json", host=host)
    assert json.loads(out) == {"switch": "vs0", "name": "vmnic0", "state": "down"}
    assert run("uplink", "list", "vs0", host=host)[1] == (
        "NAME    PORT ID   DVPORT  ADMIN STATE\n"
        "vmnic0  67108867  -       0\n")
    assert run("uplink", "state", "vs0", "vmnic0", "up", host=host)[1] == "vmnic0: up\n"


# -------------------------------------------------------------- mirrors

def test_mirror_add_shows_the_session_it_added(host):
    assert run("mirror", "add", "vs0", "span-1", "--name", "web span", "--dst", "dvport:200",
               "--src-in", "dvport:100", "--src-out", "vlan:10", host=host) == (
        0, "added mirror session span-1 to vs0\n", "")
    code, out, err = run("mirror", "add", "vs0", "rspan-2", "--dst", "ip:fe80::1",
                         "--dst", "port:7", "--src-in", "uplink:vmnic0",
                         "--src-out", "mac:00:1A:2b:3c:4d:5e", "--type", "2",
                         "--flags", "0x8", "--disabled", "--snap-len", "128",
                         "--encap-vlan", "4095", "--json", host=host)
    assert (code, err) == (0, "")
    assert json.loads(out) == {
        "sid": "rspan-2", "name": "", "type": 2, "flags": 0x28, "snap_len": 128,
        "encap_vlan": 4095,
        "destinations": [{"type": "ip", "value": "fe80::1"}, {"type": "port", "value": "7"}],
        "sources_in": [{"type": "uplink", "value": "vmnic0"}],
        "sources_out": [{"type": "mac", "value": "00:1a:2b:3c:4d:5e"}]}


def test_mirror_list_of_a_switch_without_sessions(host):
    assert run("mirror", "list", "vs0", host=host) == (
        0, "SID  NAME  TYPE  FLAGS  DESTINATIONS  SOURCES IN  SOURCES OUT\n", "")
    assert run("mirror", "list", "vs0", "--json", host=host) == (0, "[]\n", "")


def test_mirror_list_as_a_table():
    def arrange():
        make_switch()
        command("mirror", "add", "vs0", "span-1", "--name", "web span", "--dst", "dvport:200",
                "--dst", "dvport:201", "--src-in", "dvport:100")
    code, out, err = in_process(["mirror", "list", "vs0"], arrange)
    assert (code, err) == (0, "")
    assert out == (
        "SID     NAME      TYPE  FLAGS  DESTINATIONS            SOURCES IN  SOURCES OUT\n"
        "span-1  web span  0     0x0    dvport:200, dvport:201  dvport:100  -\n")


def test_mirror_remove_all_of_a_switch_without_sessions(host):
    assert run("mirror", "remove", "vs0", "--all", host=host) == (
        0, "removed every mirror session of vs0\n", "")
    assert run("mirror", "remove", "vs0", "--all", "--json", host=host) == (
        0, '{\n  "switch": "vs0",\n  "sid": null\n}\n', "")


# -------------------------------------------------------- health checks

HEALTH_UNSET = {"switch": "vs0", "team": {"enabled": False, "interval": 0, "ip_hash": False},
                "vlan_mtu": {"enabled": False, "interval": 0, "vlans": []},
                "port": None, "results": None}


def test_the_health_checks_of_a_new_switch(host):
    assert run("health", "show", "vs0", host=host) == (0, (
        "CHECK     ENABLED  INTERVAL  PARAMETER\n"
        "team      no       0         ip hash off\n"
        "vlan-mtu  no       0         vlans -\n"), "")
    code, out, err = run("health", "show", "vs0", "--json", host=host)
    assert json.loads(out) == HEALTH_UNSET
    code, out, err = run("health", "show", "vs0", "--port", "100", "--json", host=host)
    assert json.loads(out) == dict(HEALTH_UNSET, port="100", results={
        "trunked": [], "untrunked": [], "mtu_allowed": [], "mtu_disallowed": []})


def arrange_health():
    make_switch()
    dp.DeployTeamCheck("vs0", 60)
    dp.SetTeamCheckParam("vs0", True)
    dp.DeployVLANMTUCheck("vs0", 30)
    dp.SetVLANMTUCheckParam("vs0", [(1, 100), (200, 200)])
    dpsim.set_health_result("vs0", "100",
                            vlan={"trunked": [(1, 100)], "untrunked": [(101, 200), (300, 300)]},
                            mtu={"allowed": [(1, 4094)]})


def test_health_show_with_checks_and_results():
    assert in_process(["health", "show", "vs0", "--port", "100"], arrange_health) == (0, (
        "CHECK     ENABLED  INTERVAL  PARAMETER\n"
        "team      yes      60        ip hash on\n"
        "vlan-mtu  yes      30        vlans 1-100,200\n"
        "\n"
        "port 100:\n"
        "  trunked:         1-100\n"
        "  untrunked:       101-200,300\n"
        "  mtu allowed:     1-4094\n"
        "  mtu disallowed:  -\n"), "")
    code, out, err = in_process(["health", "show", "vs0", "--port", "100", "--json"],
                                arrange_health)
    assert json.loads(out) == {
        "switch": "vs0", "team": {"enabled": True, "interval": 60, "ip_hash": True},
        "vlan_mtu": {"enabled": True, "interval": 30, "vlans": [[1, 100], [200, 200]]},
        "port": "100", "results": {"trunked": [[1, 100]], "untrunked": [[101, 200], [300, 300]],
                                   "mtu_allowed": [[1, 4094]], "mtu_disallowed": []}}


@pytest.mark.parametrize("args, text, doc", [
    (["deploy", "vs0", "team", "--interval", "60", "--ip-hash", "on"],
     "deployed the team check on vs0, every 60 s",
     {"switch": "vs0", "check": "team", "interval": 60}),
    (["deploy", "vs0", "vlan-mtu", "--interval", "0", "--vlans", "1-10"],
     "deployed the vlan-mtu check on vs0, every 0 s",
     {"switch": "vs0", "check": "vlan-mtu", "interval": 0}),
    (["clear", "vs0"], "cleared the team and vlan-mtu checks of vs0",
     {"switch": "vs0", "checks": ["team", "vlan-mtu"]}),
    (["clear", "vs0", "all"], "cleared the team and vlan-mtu checks of vs0",
     {"switch": "vs0", "checks": ["team", "vlan-mtu"]}),
    (["clear", "vs0", "vlan-mtu"], "cleared the vlan-mtu check of vs0",
     {"switch": "vs0", "checks": ["vlan-mtu"]}),
])
def test_health_changes(host, args, text, doc):
    assert run("health", *args, host=host) == (0, text + "\n", "")
    code, out, err = run("health", *args, "--json", host=host)
    assert (code, json.loads(out), err) == (0, doc, "")


def test_a_health_helper_failing_without_a_status_prints_its_message():
    def arrange():
        make_switch()
        dpsim.set_result("HealthCheck_GetVLANCheckResult", 0)
    assert in_process(["health", "show", "vs0", "--port", "100"], arrange) == (
        1, "", "dpcli: Failed to get VLAN health check result, err: the library gave no "
               "result\n")


def test_a_health_helper_failing_with_a_status_prints_the_status():
    def arrange():
        make_switch()
        dpsim.set_result("HealthCheck_DeployTeamCheck", dp.HYP_LIMIT_EXCEEDED)
    text = dp.HYP_ReturnStatusToString(dp.HYP_LIMIT_EXCEEDED)
    assert in_process(["health", "deploy", "vs0", "team", "--interval", "1"], arrange) == (
        1, "", f"HYP_LIMIT_EXCEEDED: {text}\n")


# ------------------------------------------------------------ livetrace

def test_livetrace_create_shows_the_session(host, tmp_path):
    other = tmp_path / "other.json"
    other.write_bytes(host.read_bytes())
    assert run("livetrace", "create", "vs0", "100", "--id", "0x1234", "--timeout", "60",
               "--counter", "4", "--trace", "10", host=host) == (
        0, "created livetrace session 0x1234 in slot 0\n", "")
    code, out, err = run("livetrace", "create", "vs0", "100", "--id", "7", "--bidir",
                         "--counter", "1", "--counter", "2", "--capture", "5", "--json",
                         host=other)
    assert (code, json.loads(out), err) == (0, {
        "session_id": 7, "slot": 0, "bidir": True, "port_id": 100,
        "actions": ["counter", "capture"],
        "counts": [{"port_id": 100, "type": 1, "number": 0},
                   {"port_id": 100, "type": 2, "number": 0}]}, "")


def test_livetrace_list_of_a_host_without_sessions():
    assert run("livetrace", "list") == (
        0, "SESSION ID  SLOT  BIDIR  PORT ID  ACTIONS  COUNTS\n", "")
    assert run("livetrace", "list", "--json") == (0, "[]\n", "")


def arrange_livetrace():
    make_switch()
    command("livetrace", "create", "vs0", "100", "--id", "0x1234", "--counter", "4",
            "--counter", "6", "--trace", "3")
    command("livetrace", "create", "vs0", "100", "--id", "9", "--bidir")
    dpsim.set_livetrace_counts(0x1234, [(100, 4, 420), (100, 6, 7)])


def test_livetrace_list_with_sessions_and_counts():
    assert in_process(["livetrace", "list"], arrange_livetrace) == (0, (
        "SESSION ID  SLOT  BIDIR  PORT ID  ACTIONS        COUNTS\n"
        "0x1234      0     no     100      counter,trace  4=420, 6=7\n"
        "0x9         1     yes    100      -              -\n"), "")


# ---------------------------------------------------------------- IPFIX

ZERO_STATS = {k: 0 for k in tool.IPFIX_COUNTERS}


def test_ipfix_show_of_a_new_switch_and_port(host):
    code, out, err = run("ipfix", "show", "vs0", "--json", host=host)
    assert (code, json.loads(out), err) == (0, {"switch": "vs0", "port": None,
                                                "stats": ZERO_STATS, "settings": None}, "")
    code, out, err = run("ipfix", "show", "vs0", "--port", "100", "--json", host=host)
    assert json.loads(out) == {"switch": "vs0", "port": "100", "stats": ZERO_STATS,
                               "settings": None}
    out = run("ipfix", "show", "vs0", "--port", "100", host=host)[1]
    assert out.startswith("COUNTER               VALUE\nflows                 0\n")
    assert out.endswith("pktattrerrors         0\n\nsettings:        -\n")
    assert len(out.splitlines()) == 1 + len(ZERO_STATS) + 2


def arrange_ipfix():
    make_switch()
    dpsim.set_ipfix_stats("vs0", flows=12, pktsSent=2**64 - 1)
    dpsim.set_ipfix_stats("vs0", "100", ipv4ok=5)
    prop = dp.New_IpfixOvlPortProp("obs-7")
    try:
        prop.samplingRate, prop.idleFlowTimeout, prop.activeFlowTimeout = 100, 15, 60
        prop.flags, prop.obsDomainID = 3, 77
        prop.set_collectors([("10.0.0.9", 4739), ("fe80::1", 2055)])
        prop.set_sourceIP("10.0.0.1")
        assert dp.IPFIXDVS_SetIpfixGranular("vs0", "100", prop) == 0
    finally:
        dp.Delete_IpfixOvlPortProp(prop)


def test_ipfix_show_with_counters_and_settings():
    code, out, err = in_process(["ipfix", "show", "vs0", "--json"], arrange_ipfix)
    assert json.loads(out)["stats"] == dict(ZERO_STATS, flows=12, pktsSent=2**64 - 1)
    code, out, err = in_process(["ipfix", "show", "vs0", "--port", "100", "--json"],
                                arrange_ipfix)
    assert (code, err) == (0, "")
    assert json.loads(out) == {
        "switch": "vs0", "port": "100", "stats": dict(ZERO_STATS, ipv4ok=5),
        "settings": {"sampling_rate": 100, "idle_timeout": 15, "active_timeout": 60,
                     "flags": 3, "obs_domain_id": 77, "source_ip": "10.0.0.1",
                     "collectors": [["10.0.0.9", 4739], ["fe80::1", 2055]],
                     "virtual_obs_id": "obs-7"}}
    out = in_process(["ipfix", "show", "vs0", "--port", "100"], arrange_ipfix)[1]
    assert out.endswith("\n\n"
                        "sampling rate:   100\n"
                        "idle timeout:    15\n"
                        "active timeout:  60\n"
                        "flags:           3\n"
                        "obs domain id:   77\n"
                        "source ip:       10.0.0.1\n"
                        "collectors:      10.0.0.9 port 4739, fe80::1 port 2055\n"
                        "virtual obs id:  obs-7\n")


# ------------------------------------------------------------------ BFD

def arrange_bfd():
    dpsim.set_bfd_sessions([
        {"bfdType": dp.BFD_TYPE_TUNNEL, "clientName": "tep", "localAddress": "10.0.0.1",
         "remoteAddress": "10.0.0.2", "localState": 3, "numSentPkts": 5, "numRecvPkts": 4,
         "flap_count": 1},
        {"bfdType": dp.BFD_TYPE_EVPN, "localAddress": "fe80::1", "remoteAddress": "fe80::2",
         "localDiag": 2, "localDisc": 7, "remoteDisc": 8}])
    dpsim.set_bfd_stats(rxDroppedByQueue=4, rxDroppedByWorld=2**64 - 1,
                        tnBFD={"rxProcessed": 7, "tx": 8}, evpnBFD={"tx": 1})


TUNNEL = {"local_address": "10.0.0.1", "remote_address": "10.0.0.2", "type": "tunnel",
          "client": "tep", "local_state": 3, "local_diag": 0, "local_disc": 0,
          "remote_disc": 0, "sent": 5, "received": 4, "flaps": 1}
EVPN = {"local_address": "fe80::1", "remote_address": "fe80::2", "type": "evpn",
        "client": "", "local_state": 0, "local_diag": 2, "local_disc": 7, "remote_disc": 8,
        "sent": 0, "received": 0, "flaps": 0}


def test_bfd_sessions_as_a_table():
    assert in_process(["bfd", "sessions"], arrange_bfd) == (0, (
        "LOCAL     REMOTE    TYPE    CLIENT  STATE  SENT  RECEIVED  FLAPS\n"
        "10.0.0.1  10.0.0.2  tunnel  tep     3      5     4         1\n"
        "fe80::1   fe80::2   evpn    -       0      0     0         0\n"), "")


@pytest.mark.parametrize("kind, sessions", [
    ([], [TUNNEL, EVPN]), (["--type", "all"], [TUNNEL, EVPN]),
    (["--type", "tunnel"], [TUNNEL]), (["--type", "evpn"], [EVPN])])
def test_bfd_sessions_as_json(kind, sessions):
    code, out, err = in_process(["bfd", "sessions", "--json", *kind], arrange_bfd)
    assert (code, json.loads(out), err) == (0, sessions, "")


def test_bfd_stats():
    assert in_process(["bfd", "stats"], arrange_bfd) == (0, (
        "COUNTER                VALUE\n"
        "rx_dropped_sancheck    0\n"
        "rx_dropped_no_session  0\n"
        "rx_dropped_queue       4\n"
        "rx_dropped_world       18446744073709551615\n"
        "tunnel_rx_processed    7\n"
        "tunnel_tx              8\n"
        "evpn_rx_processed      0\n"
        "evpn_tx                1\n"), "")


def test_the_bfd_engine_of_an_empty_host():
    assert run("bfd", "sessions") == (
        0, "LOCAL  REMOTE  TYPE  CLIENT  STATE  SENT  RECEIVED  FLAPS\n", "")
    assert run("bfd", "sessions", "--json") == (0, "[]\n", "")
    code, out, err = run("bfd", "stats", "--json")
    assert json.loads(out) == {
        "rx_dropped_sancheck": 0, "rx_dropped_no_session": 0, "rx_dropped_queue": 0,
        "rx_dropped_world": 0, "tunnel_rx_processed": 0, "tunnel_tx": 0,
        "evpn_rx_processed": 0, "evpn_tx": 0}


# ------------------------------------------------- failures and usage

@pytest.mark.parametrize("args, line", [
    (["port", "settings", "vs0", "999"], "HYP_NOT_FOUND: Not found"),
    (["port", "settings", "vs9", "100"], "HYP_NOT_FOUND: Not found"),
    (["port", "set", "vs0", "999", "--sink", "on"], "HYP_NOT_FOUND: Not found"),
    (["port", "set", "vs0", "100", "--teaming-override", "u" * 81], "HYP_BAD_PARAM: "),
    (["uplink", "state", "vs0", "vmnic9"], "HYP_NOT_FOUND: Not found"),
    (["uplink", "state", "vs9", "vmnic0", "down"], "HYP_NOT_FOUND: Not found"),
    (["mirror", "list", "vs9"], "HYP_NOT_FOUND: Not found"),
    (["mirror", "add", "vs9", "s1"], "HYP_NOT_FOUND: Not found"),
    (["mirror", "remove", "vs0", "s1"], "HYP_NOT_FOUND: Not found"),
    (["mirror", "remove", "vs9", "--all"], "HYP_NOT_FOUND: Not found"),
    (["health", "show", "vs9"], "HYP_NOT_FOUND: Not found"),
    (["health", "show", "vs0", "--port", "999"], "HYP_NOT_FOUND: Not found"),
    (["health", "deploy", "vs9", "team", "--interval", "1"], "HYP_NOT_FOUND: Not found"),
    (["health", "clear", "vs9"], "HYP_NOT_FOUND: Not found"),
    (["livetrace", "create", "vs9", "100", "--id", "1"], "HYP_NOT_FOUND: Not found"),
    (["livetrace", "create", "vs0", "999", "--id", "1"], "HYP_NOT_FOUND: Not found"),
    (["ipfix", "show", "vs9"], "HYP_NOT_FOUND: Not found"),
    (["ipfix", "show", "vs0", "--port", "999"], "HYP_NOT_FOUND: Not found"),
])
def test_failures_print_one_line_and_change_nothing(host, args, line):
    if line.endswith(": "):
        line += dp.HYP_ReturnStatusToString(getattr(dp, line[:-2]))
    before = host.read_bytes()
    assert run(*args, host=host) == (1, "", line + "\n")
    assert host.read_bytes() == before


def test_a_livetrace_id_in_use_is_refused():
    argv = ["livetrace", "create", "vs0", "100", "--id", "5"]

    def twice():
        make_switch()
        command(*argv)
    text = dp.HYP_ReturnStatusToString(dp.HYP_EXISTS)
    assert in_process(argv, twice) == (1, "", f"HYP_EXISTS: {text}\n")


@pytest.mark.parametrize("args, fragment", [
    (["port", "set", "vs0", "100"], "dpcli port set: error: nothing to set"),
    (["port", "set", "vs0", "100", "--disallow", "bogus"],
     "argument --disallow: 'bogus' is not one of promisc, mac-change, forged-src (or none)"),
    (["port", "set", "vs0", "100", "--disallow", ","],
     "argument --disallow: give promisc, mac-change, forged-src or none"),
    (["port", "set", "vs0", "100", "--sink", "yes"], "argument --sink: give on or off, not 'yes'"),
    (["port", "set", "vs0", "100", "--vlan", "4096"],
     "argument --vlan: 4096 is not from 0 to 4095"),
    (["port", "set", "vs0", "100", "--trunk", "5-1"],
     "argument --trunk: 5-1 is not a VLAN range (0 <= first <= last <= 4095)"),
    (["port", "set", "vs0", "100", "--trunk", "1-x"], "argument --trunk: not a VLAN range: '1-x'"),
    (["port", "set", "vs0", "100", "--mac-limit", "-1"],
     "argument --mac-limit: -1 is not from 0 to 4294967295"),
    (["uplink", "state", "vs0", "vmnic0", "sideways"], "argument state: invalid choice"),
    (["mirror", "add", "vs0", "s" * 33], f"argument sid: '{'s' * 33}' is not 1 to 32 bytes"),
    (["mirror", "add", "vs0", ""], "argument sid: '' is not 1 to 32 bytes"),
    (["mirror", "add", "vs0", "s1", "--name", "n" * 81],
     f"argument --name: '{'n' * 81}' is longer than 80 bytes"),
    (["mirror", "add", "vs0", "s1", "--dst", "bogus:1"],
     "argument --dst: 'bogus:1' is not TYPE:VALUE with TYPE one of dvport, uplink, vlan, ip, "
     "port, mac"),
    (["mirror", "add", "vs0", "s1", "--src-in", "dvport"], "argument --src-in: 'dvport' is not"),
    (["mirror", "add", "vs0", "s1", "--encap-vlan", "4096"],
     "argument --encap-vlan: 4096 is not from 0 to 4095"),
    (["mirror", "remove", "vs0"], "dpcli mirror remove: error: give a session id or --all"),
    (["mirror", "remove", "vs0", "s1", "--all"],
     "dpcli mirror remove: error: give a session id or --all, not both"),
    (["health", "deploy", "vs0", "team"], "the following arguments are required: --interval"),
    (["health", "deploy", "vs0", "both", "--interval", "1"], "argument check: invalid choice"),
    (["health", "deploy", "vs0", "team", "--interval", "1", "--vlans", "1"],
     "dpcli health deploy: error: --vlans is for the vlan-mtu check"),
    (["health", "deploy", "vs0", "vlan-mtu", "--interval", "1", "--ip-hash", "on"],
     "dpcli health deploy: error: --ip-hash is for the team check"),
    (["health", "deploy", "vs0", "vlan-mtu", "--interval", "1", "--vlans", "0-4096"],
     "argument --vlans: 0-4096 is not a VLAN range (0 <= first <= last <= 4095)"),
    (["health", "clear", "vs0", "everything"], "argument check: invalid choice"),
    (["livetrace", "create", "vs0", "100"], "the following arguments are required: --id"),
    (["livetrace", "create", "vs0", "100", "--id", str(2**64)],
     f"argument --id: {2**64} is not from 0 to {2**64 - 1}"),
    (["livetrace", "create", "vs0", "100", "--id", "1", "--counter", "256"],
     "argument --counter: 256 is not from 0 to 255"),
    (["livetrace", "create", "vs0", "100", "--id", "1", "--timeout", "65536"],
     "argument --timeout: 65536 is not from 0 to 65535"),
    (["bfd", "sessions", "--type", "bgp"], "argument --type: invalid choice"),
    (["bfd"], "the following arguments are required: ACTION"),
])
def test_bad_arguments_get_a_usage_error(host, args, fragment):
    before = host.read_bytes()
    code, out, err = run(*args, host=host)
    assert (code, out) == (2, "")
    assert err.startswith("usage: dpcli") and fragment in err and "Traceback" not in err
    assert host.read_bytes() == before


@pytest.mark.parametrize("command", [
    "port settings", "port set", "uplink state", "mirror list", "mirror add", "mirror remove",
    "health show", "health deploy", "health clear", "livetrace list", "livetrace create",
    "ipfix show", "bfd sessions", "bfd stats"])
def test_help(command):
    code, out, err = run(*command.split(), "--help")
    assert (code, err) == (0, "")
    assert out.startswith(f"usage: dpcli {command} [-h] [--json]")
    examples = out.split("\nexamples:\n")[1].splitlines()
    assert examples and all((e + " ").startswith(f"  dpcli {command} ") for e in examples)


@pytest.mark.parametrize("group", ["mirror", "health", "livetrace", "ipfix", "bfd"])
def test_the_groups_are_listed(group):
    code, out, err = run("--help")
    assert f"\n    {group} " in out
    code, out, err = run(group, "--help")
    assert (code, out.startswith(f"usage: dpcli {group} [-h] ACTION")) == (0, True)
