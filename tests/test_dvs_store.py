"""The distributed switch store on the simulated host: one view of the same
switches, ports and properties as the switch families, whichever family made
them; names translated both ways; handles that stay safe to pass back."""

import ctypes
import os
import shutil
import struct
import subprocess
import sys

import pytest

import _libdpcli as m
import dpsim
import libdpcli
from dvs_support import (BAD_PARAM, CONFIG, EXISTS, NOT_FOUND, NOT_SUPPORTED, OK, POLICY,
                         RUNTIME, VOLATILE, Bytes, Cell, get, handed_out, int_cell, parse,
                         pointer, port_list, serialized, switch_names)


def create(name="ps1", alias="dvs-a", dvs_id="id-1", max_ports=64, version=7):
    assert m.VSDVS_CreateVSwitch(name, alias, dvs_id, max_ports, 0, 0, version, 0) == OK


def set_prop(func, *args, value=b"v", kind=CONFIG):
    data = Bytes(value)
    return func(*args, data.ptr, data.len, kind)


@pytest.fixture
def switch():
    """ps1, alias dvs-a, DVS id id-1, ports 10 and 11 (opaque, ext-11)."""
    create()
    assert m.VSDVS_AddDVPort("ps1", "10", 5) == OK
    assert m.VSDVS_AddOpaqueDVPort("ps1", "11", "ext-11") == OK
    return "dvs-a"


# ---- one view of the switches

def test_a_switch_made_by_the_switch_family_is_found_by_alias(switch):
    h = m.DVSState_SwitchFindByAlias("dvs-a")
    assert (m.DVS_SwitchName(h), m.DVS_SwitchId(h), m.DVS_ClassName(h)) == ("ps1", "id-1", "cswitch")
    assert (m.DVS_GetMaxPorts(h), m.DVS_Version(h)) == (64, 7)
    assert m.DVSAliasToPortsetName("dvs-a") == [OK, "ps1"]
    assert m.DVSPortsetNameToAlias("ps1", "") == OK
    assert m.DVSAliasToSwitchId("dvs-a", "") == OK


def test_a_switch_added_by_the_kernel_store_is_listed_by_the_switch_family():
    assert m.DVSHYP_SwitchAdd("dvs-k", "psk", 32, 5) == OK
    assert switch_names() == ["psk"]
    info = libdpcli.VSInfo()
    assert m.VSHYP_GetVSInfo("psk", info) == OK
    assert info.maxPorts == 32
    assert ctypes.string_at(int(m.VSInfo_dvsName_get(info)), 6) == b"dvs-k\0"
    assert m.VSDVS_GetAliasFromPortset("psk") == [OK, "dvs-k"]
    h = m.DVSState_SwitchFindByAlias("dvs-k")
    assert (m.DVS_SwitchName(h), m.DVS_SwitchId(h), m.DVS_Version(h)) == ("psk", "", 5)


def test_settings_of_the_kernel_store_are_the_switchs(switch):
    h = m.DVSState_SwitchFindByAlias("dvs-a")
    assert m.DVSHYP_SwitchSetMaxPorts("dvs-a", 4096) == OK
    assert m.DVSHYP_SwitchSetVersion("dvs-a", 9) == OK
    assert (m.DVS_GetMaxPorts(h), m.DVS_Version(h)) == (4096, 9)
    info = m.new_VSInfo()
    m.VSHYP_GetVSInfo("ps1", info)
    assert m.VSInfo_maxPorts_get(info) == 4096
    m.delete_VSInfo(info)


@pytest.mark.parametrize("remove", [
    lambda: m.DVSHYP_SwitchRemove("dvs-a"),
    lambda: m.VSDVS_DestroyVSwitch("ps1"),
], ids=["kernel store", "switch family"])
def test_a_switch_removed_by_either_family_is_gone_from_both(switch, remove):
    assert remove() == OK
    assert switch_names() == []
    assert m.DVSState_SwitchFindByAlias("dvs-a") is None
    assert m.DVSAliasToPortsetName("dvs-a") == [NOT_FOUND, ""]
    assert m.DVSHYP_SwitchRemove("dvs-a") == NOT_FOUND


@pytest.mark.parametrize("args, status", [
    (("dvs-b", "ps2", 0, 0), OK),
    (("dvs-a", "ps2", 0, 0), EXISTS),  # the alias is taken
    (("dvs-b", "ps1", 0, 0), EXISTS),  # the name is taken
    (("", "ps2", 0, 0), BAD_PARAM),    # the kernel store knows a switch by alias
    (("dvs-b", "", 0, 0), BAD_PARAM),
    ((None, "ps2", 0, 0), BAD_PARAM),
    (("dvs-b", None, 0, 0), BAD_PARAM),
    (("a" * 80, "ps2", 0, 0), OK),
    (("a" * 81, "ps2", 0, 0), BAD_PARAM),
    (("dvs-b", "p" * 127, 0, 0), OK),  # the host's longest portset name
    (("dvs-b", "p" * 128, 0, 0), BAD_PARAM),
])
def test_adding_a_switch_to_the_kernel_store(switch, args, status):
    assert m.DVSHYP_SwitchAdd(*args) == status
    assert len(switch_names()) == (2 if status == OK else 1)


def test_the_longest_portset_name_comes_back_whole():
    name = "p" * 126 + "q"
    assert m.DVSHYP_SwitchAdd("dvs-long", name, 0, 0) == OK
    assert m.DVSAliasToPortsetName("dvs-long") == [OK, name]
    assert m.DVS_SwitchName(m.DVSState_SwitchFindByAlias("dvs-long")) == name
    assert switch_names() == [name]


# A library that fills the whole 128-byte buffer of the one-argument form.
FILLS_THE_BUFFER = r"""
#include <string.h>
#ifdef __cplusplus
extern "C"
#endif
int DVSAliasToPortsetName(const char *alias, char *name) {
  (void)alias;
  memset(name, 'n', 127);
  name[127] = 'q';
  return 0;
}
"""


def test_a_portset_name_that_fills_the_buffer_comes_back_whole_and_terminated(tmp_path):
    """The host keeps no name without room for its terminator, so a stand-in
    for the one function goes before the library (LD_PRELOAD), in a process
    of its own."""
    cc = os.environ.get("CC") or shutil.which("cc") or shutil.which("gcc") or shutil.which("g++")
    if not cc:
        pytest.skip("no C compiler to build the stand-in with")
    src, lib = tmp_path / "fills.c", tmp_path / "fills.so"
    src.write_text(FILLS_THE_BUFFER)
    subprocess.run([cc, "-shared", "-fPIC", "-o", str(lib), str(src)], check=True)
    env = dict(os.environ)
    env["LD_PRELOAD"] = ":".join(filter(None, [env.get("LD_PRELOAD"), str(lib)]))
    run = subprocess.run(
        [sys.executable, "-c", "import _libdpcli as m; print(repr(m.DVSAliasToPortsetName('a')))"],
        env=env, capture_output=True, text=True, timeout=120)
    assert run.stdout == repr([OK, "n" * 127 + "q"]) + "\n", run.stderr[-2000:]


def test_the_two_argument_form_writes_into_the_callers_buffer(switch):
    assert m.DVSAliasToPortsetName("dvs-a", "x" * 128) == OK
    assert m.DVSAliasToPortsetName("dvs-z", "x") == NOT_FOUND
    assert dpsim.calls("DVSAliasToPortsetName")[0] == (b"dvs-a", b"x" * 128)


# ---- names

@pytest.mark.parametrize("call, status", [
    (lambda: m.DVSAliasToPortsetName("dvs-a"), [OK, "ps1"]),
    (lambda: m.DVSAliasToPortsetName("dvs-z"), [NOT_FOUND, ""]),
    (lambda: m.DVSAliasToPortsetName(""), [NOT_FOUND, ""]),
    (lambda: m.DVSAliasToPortsetName("ps1"), [NOT_FOUND, ""]),  # a name, not an alias
    (lambda: m.DVSAliasToPortsetName(None), [BAD_PARAM, ""]),
    (lambda: m.DVSPortsetNameToAlias("ps1", ""), OK),
    (lambda: m.DVSPortsetNameToAlias("dvs-a", ""), NOT_FOUND),
    (lambda: m.DVSPortsetNameToAlias("ps2", ""), NOT_FOUND),  # a switch without alias
    (lambda: m.DVSPortsetNameToAlias(None, ""), BAD_PARAM),
    (lambda: m.DVSAliasToSwitchId("dvs-a", ""), OK),
    (lambda: m.DVSAliasToSwitchId("dvs-k", ""), NOT_FOUND),  # no DVS id: another type
    (lambda: m.DVSAliasToSwitchId("dvs-z", ""), NOT_FOUND),
    (lambda: m.DVSAliasToSwitchId(None, ""), BAD_PARAM),
    (lambda: m.DVSAliasToSwitchIdAllTypes("dvs-a", ""), OK),
    (lambda: m.DVSAliasToSwitchIdAllTypes("dvs-k", ""), OK),
    (lambda: m.DVSAliasToSwitchIdAllTypes("dvs-z", ""), NOT_FOUND),
    (lambda: m.DVPortExist("dvs-a", "10"), "\x01"),
    (lambda: m.DVPortExist("dvs-a", "12"), "\x00"),
    (lambda: m.DVPortExist("dvs-z", "10"), "\x00"),
    (lambda: m.DVPortExist("ps1", "10"), "\x00"),
    (lambda: m.DVPortExist(None, "10"), "\x00"),
    (lambda: m.DVPortExist("dvs-a", None), "\x00"),
])
def test_name_translation(switch, call, status):
    create("ps2", "", "")
    assert m.DVSHYP_SwitchAdd("dvs-k", "psk", 0, 0) == OK
    assert call() == status


def test_the_library_writes_the_translations_into_its_buffer(switch):
    """What lands in the fixed buffers is dropped by the wrappers: the
    library is asked directly here."""
    lib = ctypes.CDLL("libfabPublic.so", mode=os.RTLD_NOLOAD)  # the loaded copy, by its name
    buf = ctypes.create_string_buffer(b"\xff" * 128, 128)
    assert lib.DVSAliasToSwitchId(b"dvs-a", buf) == OK
    assert buf.raw[:64] == b"id-1" + bytes(60)
    assert lib.DVSPortsetNameToAlias(b"ps1", buf) == OK
    assert buf.raw == b"dvs-a" + bytes(123)
    assert lib.DVSAliasToPortsetName(b"dvs-a", buf) == OK
    assert buf.raw == b"ps1" + bytes(125)
    assert m.DVSHYP_SwitchAdd("dvs-long", "n" * 127, 0, 0) == OK
    assert lib.DVSAliasToPortsetName(b"dvs-long", buf) == OK
    assert buf.raw == b"n" * 127 + b"\0"
    assert lib.DVSAliasToPortsetName(b"dvs-a", None) == BAD_PARAM


# ---- one view of the ports

def test_ports_added_by_either_family_are_the_same_ports(switch):
    assert m.DVSHYP_PortAdd("dvs-a", "20", None, 0) == OK
    assert m.VSDVS_DvPortIDToPortID("ps1", "20")[0] == OK
    assert m.DVSHYP_PortFind("dvs-a", "10") == OK
    assert m.DVSHYP_PortFind("dvs-a", "20") == OK
    assert m.DVSHYP_PortAdd("dvs-a", "10", None, 0) == EXISTS
    assert m.VSDVS_AddDVPort("ps1", "20", 0) == EXISTS
    assert m.DVSHYP_PortRemove("dvs-a", "10") == OK
    assert m.VSDVS_DvPortIDToPortID("ps1", "10") == [NOT_FOUND, 0]
    assert m.VSDVS_RemoveDVPort("ps1", "20") == OK
    assert m.DVSHYP_PortFind("dvs-a", "20") == NOT_FOUND
    assert m.DVSState_PortFind("dvs-a", "20") is None


@pytest.mark.parametrize("call, status", [
    (lambda: m.DVSHYP_PortFind("dvs-a", "12"), NOT_FOUND),
    (lambda: m.DVSHYP_PortFind("dvs-z", "10"), NOT_FOUND),
    (lambda: m.DVSHYP_PortFind("ps1", "10"), NOT_FOUND),
    (lambda: m.DVSHYP_PortFind(None, "10"), BAD_PARAM),
    (lambda: m.DVSHYP_PortFind("dvs-a", None), BAD_PARAM),
    (lambda: m.DVSHYP_PortAdd("dvs-z", "12", None, 0), NOT_FOUND),
    (lambda: m.DVSHYP_PortAdd("dvs-a", "", None, 0), BAD_PARAM),
    (lambda: m.DVSHYP_PortAdd("dvs-a", "d" * 48, None, 0), BAD_PARAM),
    (lambda: m.DVSHYP_PortAdd("dvs-a", "12", None, -1), BAD_PARAM),
    (lambda: m.DVSHYP_PortAdd("dvs-a", "12", None, 4), BAD_PARAM),  # no data for a length
    (lambda: m.DVSHYP_PortRemove("dvs-a", "12"), NOT_FOUND),
    (lambda: m.DVSHYP_PortRemove("dvs-z", "10"), NOT_FOUND),
    (lambda: m.DVSHYP_PortRemove(None, "10"), BAD_PARAM),
])
def test_port_statuses(switch, call, status):
    assert call() == status


def test_an_opaque_port_is_found_by_its_external_id(switch):
    out = Cell(mangled="_p_p_OpaqueDVPortData")
    assert m.DVSHYP_PortGetByExternalId("dvs-a", "ext-11", out.ptr) == OK
    record = pointer(out.value, "_p_OpaqueDVPortData")
    assert m.OpaqueDVPortData_dvPortId_get(record) == "11"
    assert m.OpaqueDVPortData_externalId_get(record) == "ext-11"
    assert ctypes.string_at(out.value, 176) == b"11" + bytes(46) + b"ext-11" + bytes(122)
    m.DVSHYP_DataFree(pointer(out.value))


@pytest.mark.parametrize("args, status", [
    (("dvs-a", "ext-12"), NOT_FOUND),
    (("dvs-a", ""), NOT_FOUND),
    (("dvs-z", "ext-11"), NOT_FOUND),
    ((None, "ext-11"), BAD_PARAM),
    (("dvs-a", None), BAD_PARAM),
])
def test_external_ids_that_name_no_port(switch, args, status):
    out = Cell(mangled="_p_p_OpaqueDVPortData")
    assert m.DVSHYP_PortGetByExternalId(*args, out.ptr) == status
    assert out.value is None
    assert m.DVSHYP_PortGetByExternalId("dvs-a", "ext-11", None) == BAD_PARAM


def test_an_external_id_names_one_port_of_a_switch(switch):
    assert m.VSDVS_AddOpaqueDVPort("ps1", "12", "ext-11") == EXISTS
    create("ps2", "dvs-b", "id-2")
    assert m.VSDVS_AddOpaqueDVPort("ps2", "12", "ext-11") == OK
    assert m.VSDVS_RemoveDVPort("ps1", "11") == OK
    assert m.VSDVS_AddOpaqueDVPort("ps1", "12", "ext-11") == OK
    out = Cell(mangled="_p_p_OpaqueDVPortData")
    assert m.DVSHYP_PortGetByExternalId("dvs-a", "ext-11", out.ptr) == OK
    assert handed_out(out.value, 2) == b"12"


def test_the_port_list_holds_the_active_ports_in_the_order_they_were_made(switch):
    assert m.DVSHYP_PortAdd("dvs-a", "0", None, 0) == OK
    assert port_list("dvs-a", m.DVSPORT_TYPE_ACTIVE) == (
        OK, (m.DVSPORT_TYPE_ACTIVE, [("10", 5), ("11", 0), ("0", 0)]))
    # The list follows the ports as they come and go.
    assert m.VSDVS_RemoveDVPort("ps1", "11") == OK
    assert m.DVSHYP_PortAdd("dvs-a", "11", None, 0) == OK
    assert port_list("dvs-a", m.DVSPORT_TYPE_ACTIVE) == (
        OK, (m.DVSPORT_TYPE_ACTIVE, [("10", 5), ("0", 0), ("11", 0)]))
    for kind in (m.DVSPORT_TYPE_SHADOW, m.DVSPORT_TYPE_ZOMBIE, m.DVSPORT_TYPE_LOCALCACHE):
        assert port_list("dvs-a", kind) == (OK, (kind, []))


def test_a_loaded_host_lists_and_finds_its_ports_as_the_one_it_was_saved_from(switch):
    assert m.DVSHYP_PortAdd("dvs-a", "0", None, 0) == OK
    doc = dpsim.state()
    dpsim.reset()
    dpsim.load(doc)
    assert port_list("dvs-a", m.DVSPORT_TYPE_ACTIVE) == (
        OK, (m.DVSPORT_TYPE_ACTIVE, [("10", 5), ("11", 0), ("0", 0)]))
    out = Cell(mangled="_p_p_OpaqueDVPortData")
    assert m.DVSHYP_PortGetByExternalId("dvs-a", "ext-11", out.ptr) == OK
    assert m.OpaqueDVPortData_dvPortId_get(pointer(out.value, "_p_OpaqueDVPortData")) == "11"
    m.DVSHYP_DataFree(pointer(out.value))
    assert m.VSDVS_AddOpaqueDVPort("ps1", "12", "ext-11") == EXISTS


@pytest.mark.parametrize("alias, kind, status", [
    ("dvs-z", m.DVSPORT_TYPE_ACTIVE, NOT_FOUND),
    (None, m.DVSPORT_TYPE_ACTIVE, BAD_PARAM),
    ("dvs-a", m.DVSPORT_TYPE_INVALID, BAD_PARAM),
    ("dvs-a", 5, BAD_PARAM),
    ("dvs-a", -1, BAD_PARAM),
])
def test_port_list_statuses(switch, alias, kind, status):
    assert port_list(alias, kind) == (status, None)
    assert m.DVSHYP_SwitchPortList("dvs-a", None, m.DVSPORT_TYPE_ACTIVE) == BAD_PARAM


# ---- one view of the properties

SCOPES = {
    # kernel store set, get, clear (first arguments), switch family's
    "global": ((m.DVSHYP_GlobalPropSet, m.DVSHYP_GlobalPropGet, m.DVSHYP_GlobalPropClear,
                ("dvs-a",)),
               (m.VSDVS_SetGlobProp, m.VSDVS_GetGlobProp, m.VSDVS_ClearGlobProp, ("ps1",))),
    "host": ((m.DVSHYP_HostPropSet, m.DVSHYP_HostPropGet, m.DVSHYP_HostPropClear, ("dvs-a",)),
             (m.VSDVS_SetHostProp, m.VSDVS_GetHostProp, m.VSDVS_ClearHostProp, ("ps1",))),
    "port": ((m.DVSHYP_PortDataSet, m.DVSHYP_PortDataGet, m.DVSHYP_PortDataClear,
              ("dvs-a", "10")),
             (m.VSDVS_SetPortProp, m.VSDVS_GetPortProp, m.VSDVS_ClearPortProp, ("ps1", "10"))),
}


def vsdvs_get(get_fn, args, name):
    q = m.alloc_fab_query(64)
    status = get_fn(*args, name, q, "", 0)
    value = m.FABQuery_get_val_in_bytes(q) if status == OK else None
    m.free_fab_query(q)
    return status, value


@pytest.mark.parametrize("scope", SCOPES)
def test_properties_are_the_switch_stores(switch, scope):
    (dset, dget, dclear, dargs), (vset, vget, vclear, vargs) = SCOPES[scope]
    assert set_prop(dset, *dargs, "p1", value=b"a\0b") == OK
    assert vsdvs_get(vget, vargs, "p1") == (OK, b"a\0b")
    assert vset(*vargs, "p2", b"from vsdvs", 10, "owner", 1) == OK
    assert get(dget, *dargs, "p2") == (OK, b"from vsdvs")
    assert set_prop(dset, *dargs, "p2", value=b"") == OK  # replaced, empty
    assert get(dget, *dargs, "p2") == (OK, b"")
    assert dclear(*dargs, "p1") == OK
    assert vsdvs_get(vget, vargs, "p1") == (NOT_FOUND, None)
    assert vclear(*vargs, "p2", "", 0) == OK
    assert get(dget, *dargs, "p2") == (NOT_FOUND, None)
    assert dclear(*dargs, "p2") == NOT_FOUND


@pytest.mark.parametrize("scope", SCOPES)
@pytest.mark.parametrize("first, value, kind, status", [
    (("dvs-z",), b"v", CONFIG, NOT_FOUND),
    ((None,), b"v", CONFIG, BAD_PARAM),
    ((), b"v", 0, BAD_PARAM),           # a type is one or more of the known bits
    ((), b"v", 64, BAD_PARAM),
    ((), b"v", CONFIG | 1, BAD_PARAM),
    ((), b"v", VOLATILE | POLICY | CONFIG | RUNTIME, OK),
])
def test_property_statuses(switch, scope, first, value, kind, status):
    (dset, dget, dclear, dargs), _ = SCOPES[scope]
    args = first + dargs[len(first):]
    assert set_prop(dset, *args, "p", value=value, kind=kind) == status
    assert dget(*args, "q", Cell().ptr, int_cell().ptr) == (BAD_PARAM if None in args else NOT_FOUND)
    assert dclear(*args, "q") == (BAD_PARAM if None in args else NOT_FOUND)


@pytest.mark.parametrize("scope", SCOPES)
def test_property_arguments_the_store_needs(switch, scope):
    (dset, dget, dclear, dargs), _ = SCOPES[scope]
    data = Bytes(b"v")
    assert dset(*dargs, None, data.ptr, 1, CONFIG) == BAD_PARAM
    assert dset(*dargs, "", data.ptr, 1, CONFIG) == BAD_PARAM
    assert dset(*dargs, "p", None, 1, CONFIG) == BAD_PARAM
    assert dset(*dargs, "p", data.ptr, -1, CONFIG) == BAD_PARAM
    assert dset(*dargs, "p", None, 0, CONFIG) == OK
    assert dget(*dargs, "p", None, int_cell().ptr) == BAD_PARAM
    assert dget(*dargs, "p", Cell().ptr, None) == BAD_PARAM
    assert dclear(*dargs, None) == BAD_PARAM


def test_port_data_of_an_unknown_port(switch):
    assert set_prop(m.DVSHYP_PortDataSet, "dvs-a", "12", "p") == NOT_FOUND
    assert set_prop(m.DVSHYP_PortDataSet, "dvs-a", None, "p") == BAD_PARAM
    assert get(m.DVSHYP_PortDataGet, "dvs-a", "12", "p") == (NOT_FOUND, None)
    assert m.DVSHYP_PortDataClear("dvs-a", "12", "p") == NOT_FOUND


def test_the_types_of_properties_set_by_the_switch_family(switch):
    assert m.VSDVS_SetGlobProp("ps1", "plain", b"1", 1, "", 0) == OK
    assert m.VSDVS_SetRuntimeHostProp("ps1", "rt", b"2", 1, "", 0) == OK
    item = Cell()
    assert m.DVSState_GlobalPropLookup("dvs-a", "plain", item.ptr) == OK
    assert m.DVSData_PropType(item.handle()) == CONFIG
    assert m.DVSState_HostPropLookup("dvs-a", "rt", item.ptr) == OK
    assert m.DVSData_PropType(item.handle()) == RUNTIME


# ---- uplink data

def test_uplink_data_is_kept_by_number(switch):
    assert m.VSDVS_AddSwitchUplinkPort("ps1", "vmnic0") == OK
    for n, value in ((0, b"zero"), (7, b"seven"), (2**32 - 1, b"last")):
        data = Bytes(value)
        assert m.DVSHYP_UplinkDataSet("dvs-a", "vmnic0", n, data.ptr, data.len, CONFIG) == OK
    assert get(m.DVSHYP_UplinkDataGet, "dvs-a", "vmnic0", 7) == (OK, b"seven")
    assert get(m.DVSHYP_UplinkDataGet, "dvs-a", "vmnic0", 2**32 - 1) == (OK, b"last")
    assert get(m.DVSHYP_UplinkDataGet, "dvs-a", "vmnic0", 1) == (NOT_FOUND, None)
    assert m.VSDVS_RemoveSwitchUplinkPort("ps1", "vmnic0") == OK
    assert get(m.DVSHYP_UplinkDataGet, "dvs-a", "vmnic0", 7) == (NOT_FOUND, None)


@pytest.mark.parametrize("args, status", [
    (("dvs-a", "vmnic9", 1, b"v", CONFIG), NOT_FOUND),
    (("dvs-z", "vmnic0", 1, b"v", CONFIG), NOT_FOUND),
    ((None, "vmnic0", 1, b"v", CONFIG), BAD_PARAM),
    (("dvs-a", None, 1, b"v", CONFIG), BAD_PARAM),
    (("dvs-a", "vmnic0", 1, b"v", 0), BAD_PARAM),
    (("dvs-a", "vmnic0", 1, b"", RUNTIME), OK),
])
def test_uplink_data_statuses(switch, args, status):
    assert m.VSDVS_AddSwitchUplinkPort("ps1", "vmnic0") == OK
    alias, uplink, n, value, kind = args
    data = Bytes(value)
    assert m.DVSHYP_UplinkDataSet(alias, uplink, n, data.ptr, data.len, kind) == status
    assert m.DVSHYP_UplinkDataSet("dvs-a", "vmnic0", 1, data.ptr, -1, CONFIG) == BAD_PARAM
    assert m.DVSHYP_UplinkDataGet("dvs-a", "vmnic0", 1, None, int_cell().ptr) == BAD_PARAM


# ---- commands

def test_commands_the_kernel_store_takes(switch):
    data = Bytes(b"ping\0pong")
    out, size = Cell(), int_cell()
    assert m.DVSHYP_CmdExec("dvs-a", "echo", data.ptr, data.len, out.ptr, size.ptr) == OK
    assert handed_out(out.value, size.value) == b"ping\0pong"
    assert m.DVSHYP_CmdExec("dvs-a", "state", None, 0, out.ptr, size.ptr) == OK
    state = handed_out(out.value, size.value)
    whole = get(m.DVSHYP_StateGet)[1]
    assert parse(whole)[1] == [("dvs-a", 0, state)]
    for cmd, args, status in [("reboot", (None, 0), NOT_SUPPORTED), ("echo", (None, 1), BAD_PARAM),
                              ("echo", (None, -1), BAD_PARAM), (None, (None, 0), BAD_PARAM)]:
        assert m.DVSHYP_CmdExec("dvs-a", cmd, *args, out.ptr, size.ptr) == status
    assert m.DVSHYP_CmdExec("dvs-z", "echo", None, 0, out.ptr, size.ptr) == NOT_FOUND
    assert m.DVSHYP_CmdExec("dvs-a", "echo", None, 0, None, size.ptr) == BAD_PARAM


# ---- property lists

def prop_list(func, *args, types=m.ALL_PROP_TYPE):
    out = Cell()
    status = func(*args, out.ptr, types)
    if status != OK:
        return status, None
    items = parse(serialized(out.handle()))[1]
    m.DVSData_Free(out.handle())
    return status, [(name, kind, value) for name, kind, value in items]


def test_property_lists_split_vendor_and_extra_configuration(switch):
    extra = "com.zentic.port.extraConfig.vnic.qrt"
    for name, kind in (("a", CONFIG), (extra, CONFIG), ("b", RUNTIME), ("c", VOLATILE)):
        assert set_prop(m.DVSHYP_GlobalPropSet, "dvs-a", name, value=name.encode(), kind=kind) == OK
        assert set_prop(m.DVSHYP_PortDataSet, "dvs-a", "10", name, value=b"p", kind=kind) == OK
    assert set_prop(m.DVSHYP_HostPropSet, "dvs-a", "h", value=b"h", kind=POLICY) == OK
    assert prop_list(m.DVSHYP_VendorGlobalPropList, "dvs-a") == (
        OK, [("a", CONFIG, b"a"), ("b", RUNTIME, b"b"), ("c", VOLATILE, b"c")])
    assert prop_list(m.DVSHYP_VendorGlobalPropList, "dvs-a", types=RUNTIME | VOLATILE) == (
        OK, [("b", RUNTIME, b"b"), ("c", VOLATILE, b"c")])
    assert prop_list(m.DVSHYP_ExtraConfigPropList, "dvs-a") == (OK, [(extra, CONFIG, extra.encode())])
    assert prop_list(m.DVSHYP_VendorHostPropList, "dvs-a") == (OK, [("h", POLICY, b"h")])
    assert prop_list(m.DVSHYP_VendorHostPropList, "dvs-a", types=CONFIG) == (OK, [])
    assert prop_list(m.DVSHYP_VendorPortPropList, "dvs-a", "10", types=CONFIG) == (
        OK, [("a", CONFIG, b"p")])
    assert prop_list(m.DVSHYP_ExtraConfigPortPropList, "dvs-a", "10") == (
        OK, [(extra, CONFIG, b"p")])
    assert prop_list(m.DVSHYP_ExtraConfigPortPropList, "dvs-a", "11") == (OK, [])


@pytest.mark.parametrize("func, args, status", [
    (m.DVSHYP_VendorGlobalPropList, ("dvs-z",), NOT_FOUND),
    (m.DVSHYP_VendorHostPropList, (None,), BAD_PARAM),
    (m.DVSHYP_ExtraConfigPropList, ("dvs-z",), NOT_FOUND),
    (m.DVSHYP_VendorPortPropList, ("dvs-a", "12"), NOT_FOUND),
    (m.DVSHYP_ExtraConfigPortPropList, ("dvs-a", None), BAD_PARAM),
])
def test_property_list_statuses(switch, func, args, status):
    assert prop_list(func, *args) == (status, None)
    assert func(*(("dvs-a", "10") if len(args) == 2 else ("dvs-a",)), None, 0) == BAD_PARAM


# ---- handles

def test_handles_are_stable_and_name_what_they_were_found_for(switch):
    h = m.DVSState_SwitchFindByAlias("dvs-a")
    assert int(m.DVSState_SwitchFindByAlias("dvs-a")) == int(h)
    p10, p11 = m.DVSState_PortFind("dvs-a", "10"), m.DVSState_PortFind("dvs-a", "11")
    assert int(m.DVSState_PortFind("dvs-a", "10")) == int(p10)
    assert (m.DVS_PortId(p10), m.DVS_PortAlias(p10)) == ("10", "")
    assert (m.DVS_PortId(p11), m.DVS_PortAlias(p11)) == ("11", "ext-11")
    assert len({int(h), int(p10), int(p11)}) == 3


@pytest.mark.parametrize("call, dead", [
    (m.DVS_SwitchId, None), (m.DVS_SwitchName, None), (m.DVS_ClassName, None),
    (m.DVS_GetMaxPorts, -1), (m.DVS_Version, 0),
])
def test_a_handle_of_a_removed_switch_names_nothing(switch, call, dead):
    h = m.DVSState_SwitchFindByAlias("dvs-a")
    port = m.DVSState_PortFind("dvs-a", "10")
    assert m.DVSHYP_SwitchRemove("dvs-a") == OK
    assert call(h) == dead
    assert m.DVS_PortId(port) is None
    # the same alias and name again: a new switch, with a new handle
    create()
    assert call(h) == dead
    again = m.DVSState_SwitchFindByAlias("dvs-a")
    assert int(again) != int(h) and m.DVS_SwitchName(again) == "ps1"


def test_a_handle_of_a_removed_port_names_nothing(switch):
    port = m.DVSState_PortFind("dvs-a", "11")
    assert m.VSDVS_RemoveDVPort("ps1", "11") == OK
    assert (m.DVS_PortId(port), m.DVS_PortAlias(port)) == (None, None)
    assert m.VSDVS_AddOpaqueDVPort("ps1", "11", "ext-11") == OK
    assert m.DVS_PortId(port) is None
    assert m.DVS_PortId(m.DVSState_PortFind("dvs-a", "11")) == "11"


def test_handles_forgotten_by_the_store_name_nothing(switch):
    h = m.DVSState_SwitchFindByAlias("dvs-a")
    port = m.DVSState_PortFind("dvs-a", "10")
    assert m.DVSState_ConfigReset() == OK
    assert (m.DVS_SwitchName(h), m.DVS_PortId(port)) == (None, None)
    again = m.DVSState_SwitchFindByAlias("dvs-a")
    assert int(again) not in (int(h), int(port)) and m.DVS_SwitchName(again) == "ps1"


def test_handles_of_a_host_that_was_reset_name_nothing(switch):
    h = m.DVSState_SwitchFindByAlias("dvs-a")
    port = m.DVSState_PortFind("dvs-a", "10")
    dpsim.reset()
    create()
    assert m.VSDVS_AddDVPort("ps1", "10", 0) == OK
    assert (m.DVS_SwitchName(h), m.DVS_PortId(port)) == (None, None)
    assert int(m.DVSState_SwitchFindByAlias("dvs-a")) not in (int(h), int(port))


def test_config_reset_keeps_the_switches(switch):
    assert m.DVSState_ConfigReset() == OK
    assert m.DVS_SwitchName(m.DVSState_SwitchFindByAlias("dvs-a")) == "ps1"


def test_any_other_pointer_names_nothing(switch, new):
    for other in (None, new("hyp_Name"), pointer(1), m.DVSState_PortFind("dvs-a", "10")):
        assert m.DVS_SwitchName(other) is None
        assert m.DVS_GetMaxPorts(other) == -1
        assert m.DVSData_Name(other) is None
    assert m.DVS_PortId(m.DVSState_SwitchFindByAlias("dvs-a")) is None


@pytest.mark.parametrize("args", [("dvs-z", "10"), ("dvs-a", "12"), ("ps1", "10"),
                                  (None, "10"), ("dvs-a", None)])
def test_port_lookups_that_find_nothing_give_null(switch, args):
    assert m.DVSState_PortFind(*args) is None


@pytest.mark.parametrize("alias", ["dvs-z", "ps1", "", None])
def test_switch_lookups_that_find_nothing_give_null(switch, alias):
    assert m.DVSState_SwitchFindByAlias(alias) is None


# ---- data items

def test_a_property_item_reads_the_property(switch):
    assert set_prop(m.DVSHYP_GlobalPropSet, "dvs-a", "color", value=b"blue", kind=POLICY) == OK
    cell = Cell()
    assert m.DVSState_GlobalPropLookup("dvs-a", "color", cell.ptr) == OK
    item = cell.handle()
    data = Cell()
    assert m.DVSData_Name(item) == "color"
    assert m.DVSData_PropType(item) == POLICY
    assert m.DVSData_Data(item, data.ptr) == 4
    assert ctypes.string_at(data.value, 4) == b"blue"
    first = data.value
    assert m.DVSData_Data(item, data.ptr) == 4 and data.value == first  # unchanged, same place
    assert m.DVSData_Data(item, None) == 4
    assert set_prop(m.DVSHYP_GlobalPropSet, "dvs-a", "color", value=b"green", kind=CONFIG) == OK
    assert (m.DVSData_Data(item, data.ptr), m.DVSData_PropType(item)) == (5, CONFIG)
    assert ctypes.string_at(data.value, 5) == b"green"
    assert m.DVSState_GlobalPropLookup("dvs-a", "color", cell.ptr) == OK
    assert int(cell.handle()) == int(item)


def test_an_item_of_a_cleared_property_names_nothing(switch):
    assert m.VSDVS_SetHostProp("ps1", "k", b"v", 1, "", 0) == OK
    cell = Cell()
    assert m.DVSState_HostPropLookup("dvs-a", "k", cell.ptr) == OK
    item = cell.handle()
    assert m.DVSHYP_HostPropClear("dvs-a", "k") == OK
    data = Cell()
    assert (m.DVSData_Name(item), m.DVSData_Data(item, data.ptr), m.DVSData_PropType(item)) == (
        None, 0, 0)
    assert data.value is None  # untouched
    assert m.VSDVS_SetHostProp("ps1", "k", b"v", 1, "", 0) == OK
    assert m.DVSData_Name(item) is None  # a property set again is a new one
    assert m.DVSState_HostPropLookup("dvs-a", "k", cell.ptr) == OK
    assert m.DVSData_Name(cell.handle()) == "k"


@pytest.mark.parametrize("args, status", [
    (("dvs-a", "none"), NOT_FOUND),
    (("dvs-z", "k"), NOT_FOUND),
    ((None, "k"), BAD_PARAM),
    (("dvs-a", None), BAD_PARAM),
])
@pytest.mark.parametrize("lookup", [m.DVSState_GlobalPropLookup, m.DVSState_HostPropLookup])
def test_property_lookups_that_find_nothing(switch, lookup, args, status):
    cell = Cell()
    assert lookup(*args, cell.ptr) == status
    assert cell.value is None
    assert lookup("dvs-a", "k", None) == BAD_PARAM


# ---- lengths past the module's own memory

# function, arguments around the data and its length, the length's position
# and type, the data's position
READS = [
    ("DVSState_ConfigDeserialize", lambda d, n: (d, n), 2, "int", 1),
    ("DVSHYP_StateInit", lambda d, n: (d, n), 2, "int", 1),
    ("DVSData_Update", lambda d, n: (None, "k", d, n, CONFIG), 4, "hyp_uint32", 3),
    ("DVSHYP_CmdExec", lambda d, n: ("dvs-a", "echo", d, n, None, None), 4, "int", 3),
    ("DVSHYP_GlobalPropSet", lambda d, n: ("dvs-a", "k", d, n, CONFIG), 4, "int", 3),
    ("DVSHYP_HostPropSet", lambda d, n: ("dvs-a", "k", d, n, CONFIG), 4, "int", 3),
    ("DVSHYP_PortAdd", lambda d, n: ("dvs-a", "12", d, n), 4, "int", 3),
    ("DVSHYP_PortDataSet", lambda d, n: ("dvs-a", "10", "k", d, n, CONFIG), 5, "int", 4),
    ("DVSHYP_UplinkDataSet", lambda d, n: ("dvs-a", "vmnic0", 1, d, n, CONFIG), 5, "int", 4),
]


@pytest.mark.parametrize("name, args, k, type_text, j", READS, ids=[r[0] for r in READS])
def test_a_length_past_a_record_of_the_module_is_refused(switch, new, name, args, k, type_text, j):
    record = new("hyp_Name")  # 32 bytes
    with pytest.raises(ValueError) as info:
        getattr(m, name)(*args(record, 33))
    assert str(info.value) == (f"in method '{name}', argument {k} of type '{type_text}': "
                               f"33 bytes, but argument {j} holds 32")
    assert dpsim.calls(name) == []
    getattr(m, name)(*args(record, 32))  # the whole record may be read
    other = Bytes(b"x" * 64)
    getattr(m, name)(*args(other.ptr, 64))  # memory not the module's is taken as is
    assert len(dpsim.calls(name)) == 2
