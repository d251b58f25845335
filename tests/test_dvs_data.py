"""Data containers and snapshots of the distributed switch store: items set,
replaced and serialised, memory from the caller's allocator given back,
state and port snapshots, and loading what was serialised."""

import pytest

import _libdpcli as m
import _dpcli_twin as twin
import dpsim
from dvs_support import (BAD_PARAM, CALLBACKS, CONFIG, EXISTS, NOT_FOUND, OK, POLICY, RUNTIME,
                         VOLATILE, Bytes, Cell, blob, container, get, handed_out, int_cell,
                         parse, pointer, port_list, serialized, switch_names, tree, u32,
                         u32_cell)

ALLOC, FREE = CALLBACKS["alloc"], CALLBACKS["free"]


@pytest.fixture(autouse=True)
def _count_allocations():
    twin.twin_dvs_allocations()


def update(handle, name, value, kind=CONFIG):
    data = Bytes(value)
    return m.DVSData_Update(handle, name, data.ptr, data.len, kind)


# ---- containers

def test_a_container_serialises_its_items_in_the_order_they_were_set():
    c = container([("b", b"one", CONFIG), ("a", b"", RUNTIME), ("c", b"\0\1\2", 99)])
    assert update(c, "b", b"replaced", POLICY) == OK  # keeps its place
    data = serialized(c, version=7)
    assert parse(data) == (7, [("b", POLICY, b"replaced"), ("a", RUNTIME, b""),
                               ("c", 99, b"\0\1\2")])
    assert data == blob([("b", POLICY, b"replaced"), ("a", RUNTIME, b""), ("c", 99, b"\0\1\2")],
                        version=7)
    m.DVSData_Free(c)


def test_an_empty_container_serialises_to_a_header():
    c = container([])
    assert serialized(c, 5) == b"DVSD" + u32(5) + u32(16) + u32(0)
    m.DVSData_Free(c)


def test_the_callers_allocator_holds_the_container_and_its_items():
    c = container([("a", b"1", CONFIG), ("b", b"2", CONFIG)], ALLOC, FREE)
    assert twin.twin_dvs_allocations() == (3, 0)   # the container and two items
    assert update(c, "a", b"3") == OK
    assert twin.twin_dvs_allocations() == (1, 1)   # the replaced item went back
    out, size = Cell(), u32_cell()
    assert m.DVSData_Serialize(c, out.ptr, size.ptr, 0) == OK
    assert twin.twin_dvs_allocations() == (1, 0)   # the blob too
    m.DVSData_Free(c)
    assert twin.twin_dvs_allocations() == (0, 3)
    assert parse(handed_out(out.value, size.value))[1] == [("a", CONFIG, b"3"), ("b", CONFIG, b"2")]
    assert twin.twin_dvs_allocations() == (0, 1)   # given back with the container's free


def test_without_an_allocator_the_store_uses_its_own():
    c = container([("a", b"1", CONFIG)])
    m.DVSData_Free(c)
    assert twin.twin_dvs_allocations() == (0, 0)


def test_a_reset_gives_back_what_is_still_out():
    c = container([("a", b"1", CONFIG)], ALLOC, FREE)
    out, size = Cell(), u32_cell()
    assert m.DVSData_Serialize(c, out.ptr, size.ptr, 0) == OK
    assert twin.twin_dvs_allocations() == (3, 0)
    dpsim.reset()
    assert twin.twin_dvs_allocations() == (0, 3)
    assert m.DVSData_Update(c, "b", None, 0, CONFIG) == NOT_FOUND
    m.DVSData_Free(c)
    m.DVSHYP_DataFree(pointer(out.value))  # given back already: nothing happens
    assert twin.twin_dvs_allocations() == (0, 0)


@pytest.mark.parametrize("alloc, free", [(ALLOC, None), (None, FREE)])
def test_an_allocator_needs_its_partner(alloc, free):
    cell = Cell()
    assert m.DVSData_Alloc(cell.ptr, alloc, free) == BAD_PARAM
    assert cell.value is None
    assert m.DVSData_Alloc(None, None, None) == BAD_PARAM


def test_update_and_serialize_statuses(new):
    c = container([])
    data = Bytes(b"v")
    assert m.DVSData_Update(c, None, data.ptr, 1, CONFIG) == BAD_PARAM
    assert m.DVSData_Update(c, "", data.ptr, 1, CONFIG) == BAD_PARAM
    assert m.DVSData_Update(c, "a", None, 1, CONFIG) == BAD_PARAM
    assert m.DVSData_Update(c, "a", None, 0, CONFIG) == OK
    assert m.DVSData_Update(None, "a", data.ptr, 1, CONFIG) == BAD_PARAM
    for other in (new("hyp_Name"), pointer(16), m.DVSState_SwitchFindByAlias("x")):
        assert m.DVSData_Update(other, "a", data.ptr, 1, CONFIG) == (
            BAD_PARAM if other is None else NOT_FOUND)
        assert m.DVSData_Serialize(other, Cell().ptr, u32_cell().ptr, 0) == (
            BAD_PARAM if other is None else NOT_FOUND)
        m.DVSData_Free(other)  # not a container: nothing happens
    assert m.DVSData_Serialize(c, None, u32_cell().ptr, 0) == BAD_PARAM
    assert m.DVSData_Serialize(c, Cell().ptr, None, 0) == BAD_PARAM
    m.DVSData_Free(c)
    assert m.DVSData_Update(c, "a", data.ptr, 1, CONFIG) == NOT_FOUND
    m.DVSData_Free(c)  # a second release does nothing


def test_memory_not_handed_out_is_not_given_back(new):
    record = new("hyp_Name")
    m.DVSHYP_DataFree(record)
    m.DVSHYP_DataFree(None)
    m.DVSHYP_DataFree(pointer(8))
    out, size = Cell(), int_cell()
    assert m.DVSHYP_StateGet(out.ptr, size.ptr) == OK
    m.DVSHYP_DataFree(pointer(out.value))
    m.DVSHYP_DataFree(pointer(out.value))  # a second time: nothing


# ---- snapshots

def props(*items):
    return {name: (kind, value) for name, kind, value in items}


@pytest.fixture
def host():
    """ps1 (dvs-a, id-1; max ports 64, version 6) with a global, a host and
    a runtime property, ports 10 (connect id 5, data) and 11 (opaque), and
    an uplink with data; ps2 without alias."""
    assert m.VSDVS_CreateVSwitch("ps1", "dvs-a", "id-1", 64, 0, 0, 6, 0) == OK
    assert m.VSDVS_CreateVSwitch("ps2", "", "", 0, 0, 0, 0, 0) == OK
    assert m.VSDVS_SetGlobProp("ps1", "g", b"G", 1, "", 0) == OK
    assert m.VSDVS_SetHostProp("ps1", "h", b"H", 1, "", 0) == OK
    assert m.VSDVS_SetRuntimeHostProp("ps1", "r", b"R", 1, "", 0) == OK
    assert m.VSDVS_AddDVPort("ps1", "10", 5) == OK
    assert m.VSDVS_AddOpaqueDVPort("ps1", "11", "ext-11") == OK
    value = Bytes(b"P")
    assert m.DVSHYP_PortDataSet("dvs-a", "10", "p", value.ptr, 1, POLICY) == OK
    assert m.DVSHYP_PortDataSet("dvs-a", "10", "v", value.ptr, 1, VOLATILE) == OK
    assert m.VSDVS_AddSwitchUplinkPort("ps1", "vmnic0") == OK
    assert m.DVSHYP_UplinkDataSet("dvs-a", "vmnic0", 3, value.ptr, 1, CONFIG) == OK
    assert m.DVSHYP_SwitchAssociate("dvs-a") == OK


PORT10 = {"connectId": u32(5), "data": props(("p", POLICY, b"P"), ("v", VOLATILE, b"P"))}
PORT11 = {"connectId": u32(0), "externalId": b"ext-11", "data": {}}
SWITCH = {
    "name": b"ps1", "id": b"id-1", "maxPorts": u32(64), "version": u32(6),
    "associated": u32(1),
    "global": props(("g", CONFIG, b"G")),
    "host": props(("h", CONFIG, b"H"), ("r", RUNTIME, b"R")),
    "ports": {"10": PORT10, "11": PORT11},
    "uplinks": {"vmnic0": {"dvPortId": b"", "data": props(("3", CONFIG, b"P"))}},
}


def persistent(tree_):
    """What the persistent snapshot keeps of a switch or port tree."""
    if isinstance(tree_, dict):
        return {k: persistent(v) for k, v in tree_.items()
                if not (isinstance(v, tuple) and v[0] & (RUNTIME | VOLATILE))}
    return tree_


def test_the_state_snapshot_holds_every_switch_of_the_store(host):
    status, data = get(m.DVSHYP_StateGet)
    assert status == OK
    assert tree(data) == {"dvs-a": SWITCH}  # ps2 has no alias: not the store's
    assert parse(data)[0] == 0


def test_the_persistent_snapshot_leaves_out_runtime_and_volatile_data(host):
    assert tree(get(m.DVSHYP_PersistentStateGet)[1]) == {"dvs-a": persistent(SWITCH)}
    assert persistent(SWITCH)["host"] == props(("h", CONFIG, b"H"))


def test_port_snapshots(host):
    assert tree(get(m.DVSHYP_PortStateGet, "dvs-a", "10")[1]) == PORT10
    status, data = get(m.DVSHYP_PersistentPortStateGet, "dvs-a", "10", 6)
    assert parse(data)[0] == 6
    assert tree(data) == persistent(PORT10)
    assert tree(get(m.DVSHYP_PortStateGet, "dvs-a", "11")[1]) == PORT11


@pytest.mark.parametrize("args, status", [
    (("dvs-a", "12"), NOT_FOUND), (("dvs-z", "10"), NOT_FOUND), (("ps1", "10"), NOT_FOUND),
    ((None, "10"), BAD_PARAM), (("dvs-a", None), BAD_PARAM),
])
def test_port_snapshot_statuses(host, args, status):
    assert get(m.DVSHYP_PortStateGet, *args) == (status, None)
    assert get(m.DVSHYP_PersistentPortStateGet, *args, 0) == (status, None)
    assert m.DVSHYP_PortStateGet("dvs-a", "10", None, int_cell().ptr) == BAD_PARAM


def test_snapshots_need_somewhere_to_put_them():
    assert m.DVSHYP_StateGet(None, int_cell().ptr) == BAD_PARAM
    assert m.DVSHYP_PersistentStateGet(Cell().ptr, None) == BAD_PARAM


def test_an_empty_store_snapshots_to_a_header():
    assert get(m.DVSHYP_StateGet) == (OK, blob([]))


# ---- loading

def load(data, func=m.DVSState_ConfigDeserialize, length=None):
    data = Bytes(data)
    return func(data.ptr, data.len if length is None else length)


@pytest.mark.parametrize("func", [m.DVSState_ConfigDeserialize, m.DVSHYP_StateInit])
def test_a_snapshot_loads_back_what_it_holds(host, func):
    whole = get(m.DVSHYP_StateGet)[1]
    assert m.DVSHYP_SwitchRemove("dvs-a") == OK
    assert get(m.DVSHYP_StateGet)[1] == blob([])
    assert load(whole, func) == OK
    assert get(m.DVSHYP_StateGet)[1] == whole
    assert sorted(switch_names()) == ["ps1", "ps2"]
    assert load(whole, func) == OK  # onto itself: nothing changes
    assert get(m.DVSHYP_StateGet)[1] == whole


def test_a_persistent_snapshot_brings_back_the_persistent_part(host):
    kept = get(m.DVSHYP_PersistentStateGet)[1]
    assert m.VSDVS_DestroyVSwitch("ps1") == OK
    assert load(kept) == OK
    assert tree(get(m.DVSHYP_StateGet)[1]) == {"dvs-a": persistent(SWITCH)}


def test_loading_sets_what_it_holds_and_keeps_the_rest(host):
    change = blob([("dvs-a", 0, blob([
        ("maxPorts", 0, u32(8)),
        ("global", 0, blob([("g2", POLICY, b"new")])),
        ("ports", 0, blob([("12", 0, blob([])), ("10", 0, blob([("connectId", 0, u32(9))]))])),
    ]))])
    assert load(change) == OK
    t = tree(get(m.DVSHYP_StateGet)[1])["dvs-a"]
    assert t["maxPorts"] == u32(8) and t["version"] == u32(6)
    assert t["global"] == props(("g", CONFIG, b"G"), ("g2", POLICY, b"new"))
    assert list(t["ports"]) == ["10", "11", "12"]
    assert t["ports"]["10"] == dict(PORT10, connectId=u32(9))
    assert m.VSDVS_DvPortIDToPortID("ps1", "12")[0] == OK
    assert port_list("dvs-a", m.DVSPORT_TYPE_ACTIVE) == (
        OK, (m.DVSPORT_TYPE_ACTIVE, [("10", 9), ("11", 0), ("12", 0)]))


def test_the_port_list_shows_a_connection_id_that_a_load_changed(host):
    assert port_list("dvs-a", m.DVSPORT_TYPE_ACTIVE) == (
        OK, (m.DVSPORT_TYPE_ACTIVE, [("10", 5), ("11", 0)]))
    port = blob([("connectId", 0, u32(9))])
    change = blob([("dvs-a", 0, blob([("ports", 0, blob([("10", 0, port)]))]))])
    assert load(change) == OK
    assert port_list("dvs-a", m.DVSPORT_TYPE_ACTIVE) == (
        OK, (m.DVSPORT_TYPE_ACTIVE, [("10", 9), ("11", 0)]))


def test_a_configuration_built_in_containers_loads(host):
    """Containers serialised into containers: a switch's global properties,
    the switch, then the configuration of one switch by alias."""
    global_props = container([("color", b"blue", CONFIG), ("mode", b"fast", RUNTIME)])
    port = container([("connectId", u32(4), 0)])
    ports = container([("20", serialized(port), 0)])
    sw = container([("name", b"ps9", 0), ("id", b"id-9", 0), ("version", u32(7), 0),
                    ("global", serialized(global_props), 0), ("ports", serialized(ports), 0)])
    config = container([("dvs-z", serialized(sw), 0)])
    assert load(serialized(config)) == OK
    for c in (global_props, port, ports, sw, config):
        m.DVSData_Free(c)
    h = m.DVSState_SwitchFindByAlias("dvs-z")
    assert (m.DVS_SwitchName(h), m.DVS_SwitchId(h), m.DVS_Version(h)) == ("ps9", "id-9", 7)
    assert m.VSDVS_DvPortIDToPortID("ps9", "20")[0] == OK
    assert get(m.DVSHYP_GlobalPropGet, "dvs-z", "color") == (OK, b"blue")
    item = Cell()
    assert m.DVSState_GlobalPropLookup("dvs-z", "mode", item.ptr) == OK
    assert m.DVSData_PropType(item.handle()) == RUNTIME


def test_a_port_snapshot_adds_the_port_back(host):
    kept = get(m.DVSHYP_PortStateGet, "dvs-a", "11")[1]
    assert m.DVSHYP_PortRemove("dvs-a", "11") == OK
    data = Bytes(kept)
    assert m.DVSHYP_PortAdd("dvs-a", "11", data.ptr, data.len) == OK
    assert get(m.DVSHYP_PortStateGet, "dvs-a", "11") == (OK, kept)
    out = Cell(mangled="_p_p_OpaqueDVPortData")
    assert m.DVSHYP_PortGetByExternalId("dvs-a", "ext-11", out.ptr) == OK
    m.DVSHYP_DataFree(pointer(out.value))
    # under another id: the same data, and its external id is taken
    assert m.DVSHYP_PortAdd("dvs-a", "13", data.ptr, data.len) == EXISTS
    assert m.DVSHYP_PortFind("dvs-a", "13") == NOT_FOUND
    ten = Bytes(get(m.DVSHYP_PortStateGet, "dvs-a", "10")[1])
    assert m.DVSHYP_PortAdd("dvs-a", "13", ten.ptr, ten.len) == OK
    assert tree(get(m.DVSHYP_PortStateGet, "dvs-a", "13")[1]) == PORT10


SW = [("name", 0, b"ps9")]
MALFORMED = {
    "short": b"DVSD" + u32(0) + u32(16),
    "no magic": b"DVSX" + blob([])[4:],
    "longer than given": blob([])[:12] + u32(20) + u32(0) + bytes(4),
    "length not a multiple of 4": b"DVSD" + u32(0) + u32(17) + u32(0) + b"\0",
    "length below the header": b"DVSD" + u32(0) + u32(12) + u32(0),
    "count past the end": b"DVSD" + u32(0) + u32(16) + u32(1),
    "bytes after the items": b"DVSD" + u32(0) + u32(20) + u32(0) + bytes(4),
    "padding not zero": blob([("a", 0, b"")])[:-3] + b"\1\0\0",
    "item past the end": (b"DVSD" + u32(0) + u32(36) + u32(1) + u32(5) + u32(0) + u32(99)
                          + b"dvs-z\0\0\0"),
    "unknown item": blob([("dvs-z", 0, blob(SW + [("colour", 0, b"")]))]),
    "item twice": blob([("dvs-z", 0, blob(SW + SW))]),
    "switch twice": blob([("dvs-z", 0, blob(SW)), ("dvs-z", 0, blob(SW))]),
    "empty alias": blob([("", 0, blob(SW))]),
    "switch not a blob": blob([("dvs-z", 0, b"ps9")]),
    "structure with a type": blob([("dvs-z", 0, blob([("name", CONFIG, b"ps9")]))]),
    "number not 4 bytes": blob([("dvs-z", 0, blob(SW + [("maxPorts", 0, b"\1")]))]),
    "name with a zero byte": blob([("dvs-z", 0, blob([("name", 0, b"ps\0")]))]),
    "property without type": blob([("dvs-z", 0, blob(SW + [("global", 0, blob([("g", 0, b"")]))]))]),
    "property of unknown type": blob([("dvs-z", 0, blob(SW + [("host", 0, blob([("g", 128, b"")]))]))]),
    "property without name": blob([("dvs-z", 0, blob(SW + [("host", 0, blob([("", CONFIG, b"")]))]))]),
    "uplink data not by number": blob([("dvs-z", 0, blob(SW + [("uplinks", 0, blob([
        ("vmnic9", 0, blob([("data", 0, blob([("07", CONFIG, b"")]))]))]))]))]),
    "new switch without name": blob([("dvs-z", 0, blob([("version", 0, u32(1))]))]),
}


@pytest.mark.parametrize("data", MALFORMED.values(), ids=MALFORMED.keys())
def test_a_malformed_snapshot_changes_nothing(host, data):
    before = get(m.DVSHYP_StateGet)[1]
    assert load(data) == BAD_PARAM
    assert load(data, m.DVSHYP_StateInit) == BAD_PARAM
    assert get(m.DVSHYP_StateGet)[1] == before


@pytest.mark.parametrize("second, status", [
    (blob([("name", 0, b"ps2")]), EXISTS),         # another switch has the name
    (blob([("name", 0, b"ps1")]), EXISTS),
    (blob([("name", 0, b"p" * 128)]), BAD_PARAM),   # longer than the host keeps
    (blob([("name", 0, b"ps8"), ("id", 0, b"id-1")]), EXISTS),
    (blob([("name", 0, b"ps8"), ("ports", 0, blob([("d" * 48, 0, blob([]))]))]), BAD_PARAM),
    (blob([("name", 0, b"ps8"), ("uplinks", 0, blob([("vmnic0", 0, blob([]))]))]), EXISTS),
])
def test_a_refused_switch_leaves_the_whole_load_undone(host, second, status):
    """The first switch would load; the second is refused."""
    before = get(m.DVSHYP_StateGet)[1]
    data = blob([("dvs-y", 0, blob([("name", 0, b"ps7")])), ("dvs-z", 0, second)])
    assert load(data) == status
    assert get(m.DVSHYP_StateGet)[1] == before
    assert sorted(switch_names()) == ["ps1", "ps2"]


@pytest.mark.parametrize("change, status", [
    ({"name": b"other"}, EXISTS),
    ({"id": b"id-2"}, EXISTS),
    ({"ports": {"11": {"externalId": b"ext-12"}}}, EXISTS),
    ({"ports": {"10": {"externalId": b"ext-10"}}}, EXISTS),
    ({"uplinks": {"vmnic0": {"dvPortId": b"up-0"}}}, EXISTS),
])
def test_what_a_switch_keeps_cannot_be_loaded_over(host, change, status):
    def build(d):
        return blob([(k, 0, build(v) if isinstance(v, dict) else v) for k, v in d.items()])

    before = get(m.DVSHYP_StateGet)[1]
    assert load(blob([("dvs-a", 0, build(change))])) == status
    assert get(m.DVSHYP_StateGet)[1] == before


@pytest.mark.parametrize("length", [0, 15, -1])
def test_a_length_too_short_reads_nothing(host, length):
    assert load(blob([]), length=length) == BAD_PARAM
    assert m.DVSState_ConfigDeserialize(None, 16) == BAD_PARAM
    assert m.DVSHYP_StateInit(None, 0) == BAD_PARAM


def test_the_blob_is_read_no_further_than_its_own_length(host):
    data = blob([("dvs-z", 0, blob(SW))])
    assert load(data + b"trailing bytes are not read", length=len(data) + 27) == OK
    assert "ps9" in switch_names()
    assert load(data, length=len(data) - 4) == BAD_PARAM  # the blob says it is longer
