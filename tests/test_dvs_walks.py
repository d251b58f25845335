"""Walks of the distributed switch store with real native callbacks: every
switch, port and property in turn, a callback's 0 stopping the walk, and a
callback that calls back into Python, which calls the module again, nests
walks, changes the store or raises."""

import ctypes

import pytest

import _libdpcli as m
import _dpcli_twin as twin
import dpsim
from dvs_support import CALLBACKS, CONFIG, OK, Bytes, pointer

COUNT, STOP, PYTHON = CALLBACKS["count"], CALLBACKS["stop"], CALLBACKS["python"]


def create(name, alias, dvs_id=""):
    assert m.VSDVS_CreateVSwitch(name, alias, dvs_id, 0, 0, 0, 0, 0) == OK


@pytest.fixture
def host():
    """ps2 (dvs-b), ps1 (dvs-a), ps3 (no alias), psk (dvs-k, from the kernel
    store), made in that order; ps1 has ports 10, 11 and 9."""
    create("ps2", "dvs-b")
    create("ps1", "dvs-a", "id-1")
    create("ps3", "")
    assert m.DVSHYP_SwitchAdd("dvs-k", "psk", 0, 0) == OK
    for dvport in ("10", "11", "9"):
        assert m.VSDVS_AddDVPort("ps1", dvport, 0) == OK
    twin.twin_dvs_seen()


def switch(alias):
    return int(m.DVSState_SwitchFindByAlias(alias))


def port(alias, dvport):
    return int(m.DVSState_PortFind(alias, dvport))


def counter():
    """A long long the count callback adds to, and its wrapped address."""
    c = ctypes.c_longlong(0)
    return c, pointer(ctypes.addressof(c))


# The callables handed to the python callback: the library holds their
# address only, so the test keeps them until it ends.
_held = []


@pytest.fixture(autouse=True)
def _hold_callables():
    yield
    _held.clear()


def with_python(func):
    """The Python callable as the python callback's data."""
    _held.append(func)
    return pointer(id(func))


# ---- every switch, port and property, in the order it was made

def test_the_switch_walk_visits_every_switch_of_the_store_in_order(host):
    n, data = counter()
    assert m.DVSState_SwitchForEach(COUNT, data) is None
    assert n.value == 3
    assert twin.twin_dvs_seen() == [switch("dvs-b"), switch("dvs-a"), switch("dvs-k")]


def test_the_port_walk_visits_every_port_of_the_switch_in_order(host):
    n, data = counter()
    m.DVSState_PortForEach(m.DVSState_SwitchFindByAlias("dvs-a"), COUNT, data)
    assert n.value == 3
    assert twin.twin_dvs_seen() == [port("dvs-a", p) for p in ("10", "11", "9")]
    m.DVSState_PortForEach(m.DVSState_SwitchFindByAlias("dvs-b"), COUNT, None)
    assert twin.twin_dvs_seen() == []


def test_a_loaded_host_walks_its_switches_and_ports_as_the_one_it_was_saved_from(host):
    doc = dpsim.state()
    dpsim.reset()
    dpsim.load(doc)
    m.DVSState_SwitchForEach(COUNT, None)
    assert twin.twin_dvs_seen() == [switch("dvs-b"), switch("dvs-a"), switch("dvs-k")]
    m.DVSState_PortForEach(m.DVSState_SwitchFindByAlias("dvs-a"), COUNT, None)
    assert twin.twin_dvs_seen() == [port("dvs-a", p) for p in ("10", "11", "9")]


def item_names(walk, owner):
    """The names of the items a walk visits, read in a Python callback."""
    names = []

    def on_item(item):
        names.append(m.DVSData_Name(item))
        return True

    walk(owner, PYTHON, with_python(on_item))
    return names


@pytest.mark.parametrize("walk, setter, owner", [
    (m.DVSState_GlobalPropForEach, lambda n, v: m.VSDVS_SetGlobProp("ps1", n, v, len(v), "", 0),
     lambda: m.DVSState_SwitchFindByAlias("dvs-a")),
    (m.DVSState_HostPropForEach, lambda n, v: m.VSDVS_SetHostProp("ps1", n, v, len(v), "", 0),
     lambda: m.DVSState_SwitchFindByAlias("dvs-a")),
    (m.DVSState_PortDataForEach,
     lambda n, v: m.VSDVS_SetPortProp("ps1", "11", n, v, len(v), "", 0),
     lambda: m.DVSState_PortFind("dvs-a", "11")),
], ids=["global", "host", "port"])
def test_the_property_walks_visit_every_property_in_the_order_it_was_first_set(
        host, walk, setter, owner):
    for name in ("zeta", "alpha", "mid", "alpha"):  # set again: keeps its place
        assert setter(name, b"v") == OK
    assert item_names(walk, owner()) == ["zeta", "alpha", "mid"]
    n, data = counter()
    walk(owner(), COUNT, data)
    assert n.value == 3
    seen = twin.twin_dvs_seen()
    assert [m.DVSData_Name(pointer(h)) for h in seen] == ["zeta", "alpha", "mid"]


def test_walks_of_other_scopes_and_owners_are_apart(host):
    assert m.VSDVS_SetGlobProp("ps1", "g", b"1", 1, "", 0) == OK
    assert m.VSDVS_SetHostProp("ps1", "h", b"1", 1, "", 0) == OK
    assert m.VSDVS_SetPortProp("ps1", "10", "p", b"1", 1, "", 0) == OK
    sw = m.DVSState_SwitchFindByAlias("dvs-a")
    assert item_names(m.DVSState_GlobalPropForEach, sw) == ["g"]
    assert item_names(m.DVSState_HostPropForEach, sw) == ["h"]
    assert item_names(m.DVSState_PortDataForEach, m.DVSState_PortFind("dvs-a", "10")) == ["p"]
    assert item_names(m.DVSState_PortDataForEach, m.DVSState_PortFind("dvs-a", "11")) == []
    # a switch handle is no port, and a port handle no switch
    assert item_names(m.DVSState_PortDataForEach, sw) == []
    assert item_names(m.DVSState_GlobalPropForEach, m.DVSState_PortFind("dvs-a", "10")) == []


# ---- stopping

@pytest.mark.parametrize("limit, visited", [(1, 1), (2, 2), (3, 3), (10, 3)])
def test_a_callback_that_returns_0_stops_the_walk(host, limit, visited):
    state = (ctypes.c_longlong * 2)(0, limit)
    m.DVSState_SwitchForEach(STOP, pointer(ctypes.addressof(state)))
    assert state[0] == visited
    assert len(twin.twin_dvs_seen()) == visited


def test_a_python_callback_stops_the_walk_with_a_false_result(host):
    names = []

    def on_switch(h):
        names.append(m.DVS_SwitchName(h))
        return len(names) < 2

    m.DVSState_SwitchForEach(PYTHON, with_python(on_switch))
    assert names == ["ps2", "ps1"]


# ---- nothing to walk

@pytest.mark.parametrize("walk", [
    lambda cb, d: m.DVSState_SwitchForEach(cb, d),
    lambda cb, d: m.DVSState_PortForEach(OWNER["sw"](), cb, d),
    lambda cb, d: m.DVSState_HostPropForEach(OWNER["sw"](), cb, d),
    lambda cb, d: m.DVSState_GlobalPropForEach(OWNER["sw"](), cb, d),
    lambda cb, d: m.DVSState_PortDataForEach(OWNER["port"](), cb, d),
], ids=["switches", "ports", "host", "global", "port data"])
def test_a_null_callback_walks_nothing(host, walk):
    assert m.VSDVS_SetHostProp("ps1", "h", b"1", 1, "", 0) == OK
    assert m.VSDVS_SetGlobProp("ps1", "g", b"1", 1, "", 0) == OK
    assert m.VSDVS_SetPortProp("ps1", "10", "p", b"1", 1, "", 0) == OK
    assert walk(None, None) is None
    assert walk(None, pointer(1)) is None  # nor is the data touched
    walk(COUNT, None)
    assert len(twin.twin_dvs_seen()) >= 1  # the same walk with a callback


OWNER = {"sw": lambda: m.DVSState_SwitchFindByAlias("dvs-a"),
         "port": lambda: m.DVSState_PortFind("dvs-a", "10")}


@pytest.mark.parametrize("owner", [None, "record", "removed", "other kind"])
@pytest.mark.parametrize("walk", [m.DVSState_PortForEach, m.DVSState_HostPropForEach,
                                  m.DVSState_GlobalPropForEach, m.DVSState_PortDataForEach])
def test_a_handle_that_names_nothing_walks_nothing(host, new, walk, owner):
    assert m.VSDVS_SetGlobProp("ps1", "g", b"1", 1, "", 0) == OK
    assert m.VSDVS_SetPortProp("ps1", "10", "p", b"1", 1, "", 0) == OK
    is_port = walk is m.DVSState_PortDataForEach
    handle = {None: None, "record": new("hyp_Name"),
              "other kind": OWNER["sw" if is_port else "port"]()}.get(owner)
    if owner == "removed":
        handle = OWNER["port" if is_port else "sw"]()
        assert m.DVSHYP_SwitchRemove("dvs-a") == OK
    n, data = counter()
    assert walk(handle, COUNT, data) is None
    assert n.value == 0


def test_an_empty_host_walks_nothing():
    n, data = counter()
    m.DVSState_SwitchForEach(COUNT, data)
    assert n.value == 0


# ---- callbacks into Python and into the module

ALIASES = {"ps1": "dvs-a", "ps2": "dvs-b", "psk": "dvs-k"}


def test_a_callback_reads_each_switch_through_the_module(host):
    seen = []

    def on_switch(h):
        n, data = counter()
        m.DVSState_PortForEach(h, COUNT, data)  # a walk inside the walk
        name = m.DVS_SwitchName(h)
        seen.append((name, m.DVS_SwitchId(h), n.value, m.DVSAliasToPortsetName(ALIASES[name])))
        return True

    m.DVSState_SwitchForEach(PYTHON, with_python(on_switch))
    assert seen == [("ps2", "", 0, [OK, "ps2"]), ("ps1", "id-1", 3, [OK, "ps1"]),
                    ("psk", "", 0, [OK, "psk"])]


def test_walks_nest_through_python_three_deep(host):
    assert m.VSDVS_SetPortProp("ps1", "11", "speed", b"10G", 3, "", 0) == OK
    found = []

    def on_switch(sw):
        m.DVSState_PortForEach(sw, PYTHON, with_python(on_port))
        return True

    def on_port(p):
        m.DVSState_PortDataForEach(p, PYTHON, with_python(
            lambda item: found.append((m.DVS_PortId(p), m.DVSData_Name(item))) or True))
        return True

    m.DVSState_SwitchForEach(PYTHON, with_python(on_switch))
    assert found == [("11", "speed")]


def test_a_raise_injected_inside_the_callback_does_not_break_the_walk(host):
    dpsim.set_raise("DVS_SwitchName", LookupError, "name store gone")
    caught = []

    def on_switch(h):
        try:
            m.DVS_SwitchName(h)
        except LookupError as e:
            caught.append(str(e))
        caught.append(m.DVS_SwitchId(h))  # a wrapper after the jump works
        return True

    assert m.DVSState_SwitchForEach(PYTHON, with_python(on_switch)) is None
    assert caught == ["name store gone", "", "name store gone", "id-1", "name store gone", ""]
    assert len(dpsim.calls("DVS_SwitchName")) == 3
    # and the bridge serves the next call as before
    dpsim.clear_faults()
    assert m.DVSLoadConfig() == OK


def test_an_exception_a_callback_lets_through_leaves_the_walk(host):
    dpsim.set_raise("DVS_SwitchId", LookupError, "no ids")
    names = []

    def on_switch(h):
        names.append(m.DVS_SwitchName(h))
        m.DVS_SwitchId(h)
        return True

    with pytest.raises(LookupError) as info:
        m.DVSState_SwitchForEach(PYTHON, with_python(on_switch))
    assert type(info.value) is LookupError and info.value.args == ("no ids",)
    assert names == ["ps2"]  # the walk ended at the first switch
    dpsim.clear_faults()
    n, data = counter()
    m.DVSState_SwitchForEach(COUNT, data)
    assert n.value == 3


@pytest.mark.parametrize("exc", [ValueError("bad port"), ZeroDivisionError("x")])
def test_a_python_exception_of_the_callback_is_raised_by_the_walk(host, exc):
    def on_port(p):
        raise exc

    with pytest.raises(type(exc)) as info:
        m.DVSState_PortForEach(m.DVSState_SwitchFindByAlias("dvs-a"), PYTHON,
                               with_python(on_port))
    assert str(info.value) == str(exc)


def test_a_walk_abandoned_inside_a_nested_walk_lands_in_the_outer_call(host):
    visits = []

    def on_switch(sw):
        visits.append(m.DVS_SwitchName(sw))
        try:
            m.DVSState_PortForEach(sw, PYTHON, with_python(lambda p: 1 / 0))
        except ZeroDivisionError:
            visits.append("inner")
        return True

    m.DVSState_SwitchForEach(PYTHON, with_python(on_switch))
    assert visits == ["ps2", "ps1", "inner", "psk"]


# ---- a callback that changes the store

def test_switches_removed_during_the_walk_are_not_visited(host):
    names = []

    def on_switch(h):
        names.append(m.DVS_SwitchName(h))
        if names == ["ps2"]:
            assert m.DVSHYP_SwitchRemove("dvs-a") == OK  # the next one
            assert m.DVSHYP_SwitchRemove("dvs-b") == OK  # this one
        return True

    m.DVSState_SwitchForEach(PYTHON, with_python(on_switch))
    assert names == ["ps2", "psk"]


def test_switches_made_during_the_walk_are_not_visited(host):
    names = []

    def on_switch(h):
        names.append(m.DVS_SwitchName(h))
        assert m.DVSHYP_SwitchAdd("dvs-new-" + str(len(names)), "new" + str(len(names)),
                                  0, 0) == OK
        return True

    m.DVSState_SwitchForEach(PYTHON, with_python(on_switch))
    assert names == ["ps2", "ps1", "psk"]
    n, data = counter()
    m.DVSState_SwitchForEach(COUNT, data)
    assert n.value == 6


def test_ports_and_properties_changed_during_their_walks(host):
    ports = []

    def on_port(p):
        ports.append(m.DVS_PortId(p))
        if len(ports) == 1:
            assert m.VSDVS_RemoveDVPort("ps1", "11") == OK
            assert m.DVSHYP_PortAdd("dvs-a", "12", None, 0) == OK
        return True

    m.DVSState_PortForEach(m.DVSState_SwitchFindByAlias("dvs-a"), PYTHON, with_python(on_port))
    assert ports == ["10", "9"]
    for name in ("a", "b", "c"):
        assert m.VSDVS_SetGlobProp("ps1", name, b"1", 1, "", 0) == OK
    props = []

    def on_prop(item):
        props.append(m.DVSData_Name(item))
        if props == ["a"]:
            assert m.DVSHYP_GlobalPropClear("dvs-a", "b") == OK
            value = Bytes(b"2")
            assert m.DVSHYP_GlobalPropSet("dvs-a", "d", value.ptr, 1, CONFIG) == OK
        return True

    m.DVSState_GlobalPropForEach(m.DVSState_SwitchFindByAlias("dvs-a"), PYTHON,
                                 with_python(on_prop))
    assert props == ["a", "c"]


def test_a_walk_whose_switch_goes_stops(host):
    ports = []

    def on_port(p):
        ports.append(m.DVS_PortId(p))
        assert m.VSDVS_DestroyVSwitch("ps1") == OK
        return True

    m.DVSState_PortForEach(m.DVSState_SwitchFindByAlias("dvs-a"), PYTHON, with_python(on_port))
    assert ports == ["10"]


def test_a_host_reset_during_the_walk_ends_it(host):
    names = []

    def on_switch(h):
        names.append(m.DVS_SwitchName(h))
        dpsim.reset()
        create("ps9", "dvs-z")
        return True

    m.DVSState_SwitchForEach(PYTHON, with_python(on_switch))
    assert names == ["ps2"]
    assert m.DVS_SwitchName(m.DVSState_SwitchFindByAlias("dvs-z")) == "ps9"
