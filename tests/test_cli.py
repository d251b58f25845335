"""dpcli end to end: commands run as a user runs them, building a host in a
scenario file with --host, reading it back as tables and JSON, and failing
with one line and a non-zero exit."""

import json
import os
import subprocess
import sys

import pytest

FIRST = 0x4000001


def run(*args, host=None, env=None):
    cmd = [sys.executable, "-m", "dpcli"]
    if host is not None:
        cmd += ["--host", os.fspath(host)]
    full_env = dict(os.environ)
    full_env.pop("DPCLI_HOST", None)
    full_env.update(env or {})
    p = subprocess.run(cmd + list(args), capture_output=True, text=True, env=full_env)
    return p.returncode, p.stdout, p.stderr


@pytest.fixture
def host(tmp_path):
    path = tmp_path / "host.json"
    for args in (["switch", "create", "vs0", "--alias", "prod", "--dvs-id", "0a 1b",
                  "--mtu", "9000"],
                 ["port", "add", "vs0", "100"],
                 ["port", "add", "vs0", "101", "--connect-id", "7"],
                 ["uplink", "add", "vs0", "vmnic0"],
                 ["prop", "set", "vs0", "color", "blue", "--scope", "host"]):
        assert run(*args, host=path)[0] == 0
    return path


def test_commands_build_on_each_other(host):
    doc = json.loads(host.read_text())
    (vs0,) = doc["switches"]
    assert (vs0["name"], vs0["alias"], vs0["dvs_id"], vs0["mtu"]) == ("vs0", "prod", "0a 1b", 9000)
    assert [(p["dvport"], p["id"], p["connect_id"]) for p in vs0["ports"]] == [
        ("100", FIRST, 0), ("101", FIRST + 1, 7)]
    assert [u["name"] for u in vs0["uplinks"]] == ["vmnic0"]
    assert vs0["host_properties"]["color"]["value"] == "blue"


def test_switch_show_as_text(host):
    assert run("switch", "show", "vs0", host=host) == (0, (
        "name:       vs0\n"
        "alias:      prod\n"
        "dvs_id:     0a 1b\n"
        "max_ports:  128\n"
        "mtu:        9000\n"
        "version:    0\n"
        "options:    0\n"
        "ports:      100, 101\n"
        "uplinks:    vmnic0\n"
        "lags:       -\n"), "")


@pytest.mark.parametrize("args, expected", [
    (["switch", "show", "vs0"], {
        "name": "vs0", "alias": "prod", "dvs_id": "0a 1b", "max_ports": 128, "mtu": 9000,
        "version": 0, "options": 0,
        "ports": [{"dvport": "100", "id": FIRST}, {"dvport": "101", "id": FIRST + 1}],
        "uplinks": [{"name": "vmnic0", "port_id": FIRST + 2, "dvport": ""}], "lags": []}),
    (["switch", "list"], [{"name": "vs0", "alias": "prod", "dvs_id": "0a 1b", "mtu": 9000,
                           "max_ports": 128, "ports": 2, "uplinks": 1}]),
    (["port", "list", "vs0"], [
        {"dvport": "100", "id": FIRST, "connect_id": 0, "external_id": None, "macs": 0},
        {"dvport": "101", "id": FIRST + 1, "connect_id": 7, "external_id": None, "macs": 0}]),
    (["port", "show", "vs0", "101"], {"dvport": "101", "id": FIRST + 1, "connect_id": 7,
                                      "external_id": None, "properties": {}, "counters": {}}),
    (["uplink", "list", "vs0"], [{"name": "vmnic0", "port_id": FIRST + 2, "dvport": "",
                                  "admin_state": 1}]),
    (["prop", "get", "vs0", "color", "--scope", "host"], {
        "switch": "vs0", "scope": "host", "port": None, "name": "color", "value": "blue",
        "owner": ""}),
    (["mac-table", "vs0"], []),
    (["status", "HYP_NOT_FOUND"], {"code": 0xbad0003, "name": "HYP_NOT_FOUND",
                                   "text": "Not found"}),
])
def test_json_output(host, args, expected):
    for where in (["--json"] + args, args + ["--json"]):
        code, out, err = run(*where, host=host)
        assert (code, json.loads(out), err) == (0, expected, "")


def test_reading_leaves_the_file_alone(host):
    before = host.read_bytes()
    mtime = host.stat().st_mtime_ns
    assert run("switch", "list", host=host)[0] == 0
    assert (host.read_bytes(), host.stat().st_mtime_ns) == (before, mtime)


def test_tables(host):
    assert run("switch", "list", host=host)[1] == (
        "NAME  ALIAS  DVS ID  MTU   MAX PORTS  PORTS  UPLINKS\n"
        "vs0   prod   0a 1b   9000  128        2      1\n")
    assert run("port", "list", "vs0", host=host)[1] == (
        "DVPORT  ID        CONNECT ID  EXTERNAL ID  MACS\n"
        "100     67108865  0           -            0\n"
        "101     67108866  7           -            0\n")


@pytest.mark.parametrize("args, line", [
    (["switch", "show", "vs9"], "HYP_NOT_FOUND: Not found"),
    (["switch", "create", "vs0", "--alias", "other"], "HYP_EXISTS: Already exists"),
    (["switch", "destroy", "vs9"], "HYP_NOT_FOUND: Not found"),
    (["port", "add", "vs0", "100"], "HYP_EXISTS: Already exists"),
    (["port", "remove", "vs0", "999"], "HYP_NOT_FOUND: Not found"),
    (["port", "show", "vs0", "999"], "HYP_NOT_FOUND: Not found"),
    (["uplink", "remove", "vs0", "vmnic9"], "HYP_NOT_FOUND: Not found"),
    (["prop", "get", "vs0", "nothing"], "HYP_NOT_FOUND: Not found"),
    (["prop", "set", "vs0", "tag", "x", "--port", "999"], "HYP_NOT_FOUND: Not found"),
    (["mac-table", "vs0", "--port", "999"], "HYP_NOT_FOUND: Not found"),
])
def test_failures_print_one_line_and_change_nothing(host, args, line):
    import _libdpcli
    text = _libdpcli.HYP_ReturnStatusToString(_libdpcli.HYP_EXISTS)
    line = line.replace("Already exists", text)
    before = host.read_bytes()
    assert run(*args, host=host) == (1, "", line + "\n")
    assert host.read_bytes() == before


@pytest.mark.parametrize("args, fragment", [
    (["status", "banana"], "argument code: not a status: 'banana'"),
    (["status", "HYP_BANANA"], "argument code: no status named HYP_BANANA"),
    (["switch", "set", "vs0", "--mtu", "big"], "argument --mtu: not a number: 'big'"),
    (["switch", "set", "vs0", "--mtu", "4294967296"],
     "argument --mtu: 4294967296 is not from 0 to 4294967295"),
    (["switch", "create", "vs1"], "the following arguments are required: --alias"),
    (["prop", "get", "vs0", "x", "--scope", "moon"], "argument --scope: invalid choice"),
    ([], "the following arguments are required: COMMAND"),
    (["switch", "create", "\udcff", "--alias", "a"], "argument name: '\\udcff' is not UTF-8 text"),
    (["prop", "set", "vs0", "x", "\udcff"], "argument value: '\\udcff' is not UTF-8 text"),
])
def test_bad_arguments_get_a_usage_error(args, fragment):
    code, out, err = run(*args)
    assert (code, out) == (2, "")
    assert err.startswith("usage: dpcli") and fragment in err and "Traceback" not in err


@pytest.mark.parametrize("code", ["195887107", "0xbad0003", "HYP_NOT_FOUND"])
def test_status(code):
    assert run("status", code) == (0, "Not found\n", "")


def test_changes_are_saved(host):
    assert run("switch", "set", "vs0", "--mtu", "1600", host=host) == (
        0, "switch vs0: mtu 1600\n", "")
    assert run("prop", "set", "vs0", "tag", "web", "--port", "100", host=host)[0] == 0
    assert run("prop", "get", "vs0", "tag", "--port", "100", host=host)[1] == "web\n"
    assert run("prop", "clear", "vs0", "tag", "--port", "100", host=host)[0] == 0
    assert run("port", "remove", "vs0", "101", host=host)[0] == 0
    assert run("uplink", "remove", "vs0", "vmnic0", host=host)[0] == 0
    (vs0,) = json.loads(host.read_text())["switches"]
    assert (vs0["mtu"], [p["dvport"] for p in vs0["ports"]], vs0["uplinks"],
            vs0["ports"][0]["properties"]) == (1600, ["100"], [], {})
    assert run("switch", "destroy", "vs0", host=host)[0] == 0
    assert json.loads(host.read_text())["switches"] == []


def test_the_host_file_comes_from_the_environment(host):
    code, out, err = run("switch", "list", "--json", env={"DPCLI_HOST": os.fspath(host)})
    assert [s["name"] for s in json.loads(out)] == ["vs0"]


def test_without_a_host_file_the_host_is_empty():
    assert run("switch", "list", "--json") == (0, "[]\n", "")


@pytest.mark.parametrize("text, place", [
    (b"{bad", "line 1 column 2: Expecting property name enclosed in double quotes"),
    (b'{"version": 1, "switches": [{"name": "a", "mtu": "x"}]}',
     "switches[0].mtu: expected an integer"),
    (b"\xff\xfe", "byte 0: not UTF-8"),
])
def test_a_corrupt_host_file_is_refused_and_left_alone(tmp_path, text, place):
    path = tmp_path / "host.json"
    path.write_bytes(text)
    assert run("switch", "create", "vs0", "--alias", "a", host=path) == (
        2, "", f"dpcli: {path}: {place}\n")
    assert path.read_bytes() == text


def test_a_new_host_file_is_made_when_a_command_changes_the_host(tmp_path):
    path = tmp_path / "new.json"
    assert run("switch", "list", host=path)[0] == 0
    assert not path.exists()
    assert run("switch", "create", "vs0", "--alias", "a", host=path)[0] == 0
    assert [s["name"] for s in json.loads(path.read_text())["switches"]] == ["vs0"]


def test_version_and_help():
    assert run("--version") == (0, "dpcli 0.1.0\n", "")
    code, out, _ = run("switch", "create", "--help")
    assert code == 0 and "examples:" in out and "--alias" in out


def test_the_demo_host_ships_with_the_package(tmp_path):
    import dpcli
    demo = os.path.join(os.path.dirname(dpcli.__file__), "demo_host.json")
    with open(demo, "rb") as f:
        shipped = f.read()
    copy = tmp_path / "demo.json"
    copy.write_bytes(shipped)
    code, out, err = run("switch", "list", "--json", host=copy)
    assert (code, err) == (0, "")
    assert [s["name"] for s in json.loads(out)] == ["vs0", "vs1"]
    assert copy.read_bytes() == shipped


def test_demo():
    code, out, _ = run("demo")
    assert code == 0 and out.startswith("dpcli demo: the binding on the simulated host\n")


def test_a_reader_that_goes_away_ends_the_tool_quietly():
    import subprocess
    import sys
    run = subprocess.run(f"{sys.executable} -m dpcli demo | head -1", shell=True,
                         capture_output=True, text=True, timeout=60)
    assert run.stdout == "dpcli demo: the binding on the simulated host\n"
    assert "Traceback" not in run.stderr
