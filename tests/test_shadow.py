"""The Python shadow layer: one class per record over the module's accessors,
with ownership of the records it makes."""

import ast
import ctypes
import gc
import re
import sys
from pathlib import Path

import pytest

import _libdpcli as m
import libdpcli
from apitext import read_records

ROOT = Path(__file__).resolve().parent.parent
SIZED = {"VSRuntimeOptions": 64, "VSUplinks": 2, "VSUplinkPortIds": 2, "VSUplinkPorts": 2}

LIBC = ctypes.CDLL(None)
LIBC.fflush.argtypes = [ctypes.c_void_p]


RECORDS = read_records()


def make(record):
    cls = getattr(libdpcli, record)
    return cls(SIZED[record]) if record in SIZED else cls()


def printed(capfd):
    """What the module wrote to standard output (C stdio) so far."""
    LIBC.fflush(None)
    return capfd.readouterr().out


@pytest.mark.parametrize("record", sorted(RECORDS))
def test_every_record_is_a_class_over_its_accessors(record):
    cls = getattr(libdpcli, record)
    assert cls.__name__ == record and issubclass(cls, libdpcli.Record)
    assert cls.__swig_destroy__ is getattr(m, "delete_" + record)
    for f in RECORDS[record].fields:
        prop = getattr(cls, f.name)
        assert prop.fget is getattr(m, f"{record}_{f.name}_get")
        assert prop.fset is (None if f.ro else getattr(m, f"{record}_{f.name}_set"))
    obj = make(record)
    assert type(obj.this).__name__ == "SwigPyObject"
    assert obj.this.own() and obj.thisown
    # A name's text is its repr, empty for a new name.
    assert repr(obj) if record != "hyp_Name" else repr(obj) == ""


def test_fields_read_and_write_as_attributes():
    info = libdpcli.VSMACEntry()
    info.macAddrType, info.portID, info.aging, info.vid = 2, 0x01020304, "\x01", 100
    assert (info.macAddrType, info.portID, info.aging, info.vid) == (2, 0x01020304, "\x01", 100)
    assert m.VSMACEntry_portID_get(info) == 0x01020304
    with pytest.raises(OverflowError, match="VSMACEntry_vid_set"):
        info.vid = 65536
    assert info.vid == 100


def test_private_looking_field_names_are_reachable():
    # Written in a class body, `__u6_addr` would be stored as `_Class__u6_addr`.
    addr = libdpcli.hyp_SocketIPv6AddressAddr()
    words = addr.__u6_addr
    assert isinstance(words, libdpcli.hyp_SocketIPv6AddressAddr___u6_addr)
    assert int(words.this) == int(addr.this) == int(words.__u6_addr32)


@pytest.mark.parametrize("record, field", [
    ("VSPortInfo", "vlan"), ("hyp_IGMPv3QueryHdr", "sourcesIPv4"),
    ("hyp_SocketIPv6AddressAddr", "__u6_addr")])
def test_read_only_field_refuses_assignment(record, field):
    obj, other = make(record), make(record)
    with pytest.raises(AttributeError, match="no setter"):
        setattr(obj, field, getattr(other, field))


def test_misspelt_field_is_refused_not_added():
    info = libdpcli.VSInfo()
    with pytest.raises(AttributeError, match="mtuu"):
        info.mtuu = 9000
    assert not hasattr(info, "mtuu") and not hasattr(info, "__dict__")


def test_repr_shows_the_class_identifying_values_and_address():
    entry = libdpcli.VSMACEntry()
    entry.portID, entry.vid = 7, 12
    assert repr(entry) == (f"<VSMACEntry macAddress='00:00:00:00:00:00' macAddrType=0 "
                           f"portID=7 vid=12 vni=0 elapsed=0 at 0x{int(entry.this):x}>")



def test_a_names_repr_is_its_text_unquoted_and_bounded():
    name = libdpcli.hyp_Name()
    name.string = "uplink1"
    assert repr(name) == m.hyp_Name___repr__(name) == "uplink1"
    name.string = "n" * 32  # no NUL left: the text stops at the record's end
    assert repr(name) == "n" * 32
    assert m.hyp_Name___repr__(None) is None
    with pytest.raises(TypeError, match=r"^in method 'hyp_Name___repr__', argument 1 of type 'hyp_Name \*'$"):
        m.hyp_Name___repr__(libdpcli.hyp_String())


def test_repr_shows_a_field_that_does_not_decode_without_raising():
    ps = libdpcli.RTM_Portset()
    ctypes.memmove(int(ps.this), b"\xff\xfe\0", 3)
    assert repr(ps).startswith("<RTM_Portset psName='?' ensSwitchMode=0")


def test_collected_instance_frees_its_record_once(capfd):
    name = libdpcli.hyp_Name()
    name.string = "gone"
    del name
    gc.collect()  # a refused or repeated release would surface as unraisable
    assert printed(capfd) == ""


def test_explicit_delete_then_collection_frees_once(capfd):
    name = libdpcli.hyp_Name()
    assert m.delete_hyp_Name(name) is None
    assert not name.thisown
    del name
    gc.collect()
    assert printed(capfd) == ""


def test_thisown_reads_and_sets_the_ownership():
    name = libdpcli.hyp_Name()
    name.thisown = False
    assert not name.this.own() and not name.thisown
    name.thisown = True
    assert name.this.own()


def test_collecting_a_disowned_instance_leaves_the_record(capfd):
    links = libdpcli.hyp_ListLinks()
    links.nextPtr = links  # the record now holds itself; Python gave it away
    view = links.nextPtr
    del links
    gc.collect()
    assert int(view.nextPtr.this) == int(view.this) and printed(capfd) == ""
    m.delete_hyp_ListLinks(view)  # still there, to be freed by hand


def test_nested_record_comes_back_as_an_instance_inside_its_parent(capfd):
    sig = libdpcli.hyp_MgmtApiSignature()
    vendor = sig.vendor
    assert type(vendor) is libdpcli.hyp_Name
    assert int(vendor.this) == int(sig.this) + 36 and not vendor.thisown
    vendor.string = "vmw"
    assert sig.vendor.string == "vmw"
    del vendor
    gc.collect()  # a borrowed instance releases nothing
    assert sig.vendor.string == "vmw" and printed(capfd) == ""


def test_record_array_and_ptr_results_are_instances():
    inst = libdpcli.hyp_MgmtInstances()
    first = inst.instanceNames
    assert type(first) is libdpcli.hyp_Name and int(first.this) == int(inst.this) + 264
    head, link = libdpcli.hyp_ListLinks(), libdpcli.hyp_ListLinks()
    head.nextPtr = link
    assert not link.thisown  # given to the record
    got = head.nextPtr
    assert type(got) is libdpcli.hyp_ListLinks and int(got.this) == int(link.this)
    m.delete_hyp_ListLinks(got)


def test_results_of_types_without_a_class_stay_bare_pointers():
    info, name = libdpcli.hyp_MgmtCallbackInfo(), libdpcli.hyp_Name()
    info.callback = name
    assert type(info.callback).__name__ == "SwigPyObject"
    assert type(info.parmSizes).__name__ == "SwigPyObject"
    m.delete_hyp_Name(name)  # given to the record, so freed here


def test_sized_record_takes_its_count():
    uplinks = libdpcli.VSUplinks(3)
    assert uplinks.numEntries == 3
    assert type(uplinks.entries) is libdpcli.VSUplinks_entries
    with pytest.raises(TypeError):
        libdpcli.VSUplinks()


def test_functions_and_constants_are_reachable_from_the_package():
    assert libdpcli.HYP_OK == 0
    assert libdpcli.KCP_CharDevInit is m.KCP_CharDevInit
    # The package's cvar is a view that reads through the module's object.
    assert type(libdpcli.cvar).__name__ == "GlobalVariables"
    assert libdpcli.cvar._cvar is m.cvar
    public = {n for n in dir(m) if not n.startswith("_")}
    assert public <= set(dir(libdpcli))


def _installed(package, name):
    return Path(sys.modules[package].__file__).parent / name


def test_typing_files_are_installed_and_parse():
    stubs = {
        "records": _installed("libdpcli", "_records.pyi"),
        # a top-level extension module has its types in a stub-only package
        "module": Path(m.__file__).parent / "_libdpcli-stubs" / "__init__.pyi",
    }
    assert _installed("libdpcli", "py.typed").is_file()
    assert not Path(m.__file__).with_name("_libdpcli.pyi").exists()
    trees = {k: ast.parse(p.read_text(encoding="utf-8")) for k, p in stubs.items()}
    classes = {n.name for n in trees["records"].body if isinstance(n, ast.ClassDef)}
    assert classes == set(RECORDS)
    declared = {n.name for n in trees["module"].body if isinstance(n, ast.FunctionDef)} | \
        {n.target.id for n in trees["module"].body if isinstance(n, ast.AnnAssign)}
    assert {n for n in dir(m) if not n.startswith("__")} <= declared


def test_generator_binds_a_records_extra_operations_as_methods():
    sys.path.insert(0, str(ROOT / "tools"))
    try:
        from apigen.model import Function, read_api
        from apigen.resolve import Resolver
        from apigen.shadow import shadow_table_cpp
    finally:
        sys.path.remove(str(ROOT / "tools"))
    api = read_api(str(ROOT / "api"))
    api.functions += [Function(name, None, [], "void", {"py": "hand"}) for name in
                      ("hyp_Name___repr__", "VSUplinks___getitem__",
                       "VSRuntimeOptionHeader_get_option_name")]
    text = "\n".join(shadow_table_cpp(Resolver(api)))
    # Each class's row ends with its shown fields and its "method=function" list.
    rows = dict(re.findall(r'\n  \{"(\w+)", .*?"[^"]*", "([^"]*)"\},', text, re.S))
    assert "__repr__=hyp_Name___repr__" in rows["hyp_Name"].split()
    assert "__getitem__=VSUplinks___getitem__" in rows["VSUplinks"].split()
    assert "get_option_name=VSRuntimeOptionHeader_get_option_name" in \
        rows["VSRuntimeOptionHeader"].split()
    assert "get_option_name" not in rows["VSRuntimeOptions"]
