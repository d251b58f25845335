"""help(), pydoc, inspect and dir() on the shadow layer: generated docs of the
record classes, their constructors' signatures, internals kept out of sight,
and the view of the module's global variables."""

import gc
import inspect
import io
import pydoc
import subprocess
import sys
from pathlib import Path

import pytest

import _libdpcli as m
import libdpcli
from apitext import read_records

ROOT = Path(__file__).resolve().parent.parent
HIDDEN = ("_field_names", "_shown", "_destroy", "__swig_destroy__", "_fields",
          "__annotations__", "__slots__")


RECORDS = read_records()
VARIABLES = [line.split()[1] for line in
             (ROOT / "api" / "constants").read_text(encoding="utf-8").splitlines()
             if line.startswith("@var ")][::-1]


def text_doc(obj):
    return pydoc.render_doc(obj, renderer=pydoc.plaintext)


# ---- the package

def test_help_on_the_package_lists_classes_functions_and_data():
    out = io.StringIO()
    pydoc.Helper(output=out)(libdpcli)
    text = out.getvalue()
    for heading in ("CLASSES", "FUNCTIONS", "DATA"):
        assert f"\n{heading}\n" in text
    assert "\n    class hyp_Name(libdpcli._base.Record)\n" in text
    assert "\n    HYP_NOT_FOUND = 195887107\n" in text
    assert "\n    cvar = <global variables (runtimeOptionNames, hyp_ModuleCurrentID)>\n" in text
    assert "    VSHYP_GetUplinks(...)\n" in text


def test_pydoc_command_documents_the_package():
    result = subprocess.run([sys.executable, "-m", "pydoc", "libdpcli"],
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("Help on package libdpcli:\n")
    assert "class VSUplinks(libdpcli._base.Record)" in result.stdout


def test_everything_the_module_offers_is_in_all_and_dir():
    public = {n for n in vars(m) if not n.startswith("_")}
    assert set(libdpcli.__all__) == public | set(RECORDS) | {"Record"}
    assert len(libdpcli.__all__) == len(set(libdpcli.__all__))
    assert public | set(RECORDS) <= set(dir(libdpcli))
    names = {}
    exec("from libdpcli import *", names)
    assert names["cvar"] is libdpcli.cvar and names["hyp_Name"] is libdpcli.hyp_Name
    assert names["VSHYP_GetUplinks"] is m.VSHYP_GetUplinks and "_libdpcli" not in names


def test_getmembers_reads_every_attribute_of_the_package():
    members = dict(inspect.getmembers(libdpcli))
    assert members["cvar"] is libdpcli.cvar
    assert members["HYP_OK"] == 0


# ---- record classes

@pytest.mark.parametrize("record", sorted(RECORDS))
def test_help_on_a_record_class_shows_its_layout_not_its_internals(record):
    cls = getattr(libdpcli, record)
    fields = RECORDS[record].fields
    text = text_doc(cls)
    for name in HIDDEN:
        assert name not in text
    assert f" |  {record}: a " in text
    assert f"{RECORDS[record].size} bytes" in text
    for f in fields:
        row = [line for line in text.splitlines()
               if line.split()[1:3] == [f.name, str(f.offset)]]
        assert len(row) == 1, (f.name, row)
        assert f"  {f.ctype}  " in row[0] + "  "
        assert row[0].rstrip().endswith(" (read-only)") is f.ro
    assert set(cls._field_names) == {f.name for f in fields}


@pytest.mark.parametrize("record", sorted(RECORDS))
def test_constructor_signature(record):
    cls = getattr(libdpcli, record)
    sized = RECORDS[record].sized
    assert str(inspect.signature(cls)) == ("(count)" if sized else "()")
    assert str(inspect.signature(cls.__init__)) == ("(self, count)" if sized else "(self)")
    assert cls.__init__.__doc__.startswith(f"Make a zero-filled {record} ")


@pytest.mark.parametrize("record", sorted(RECORDS))
def test_dir_of_a_class_and_an_instance_lists_the_fields(record):
    cls = getattr(libdpcli, record)
    fields = {f.name for f in RECORDS[record].fields}
    obj = cls(64) if RECORDS[record].sized else cls()
    for names in (dir(cls), dir(obj)):
        assert fields <= set(names)
        assert {"this", "thisown"} <= set(names)
        assert "__swig_destroy__" not in names
    assert "__swig_destroy__" not in vars(cls)


DOCS = {
    "hyp_Name": (
        "hyp_Name: a record of 32 bytes.\n"
        "\n"
        "Fields: name, offset, C type, access kind\n"
        "    string  0  char [32]  text\n"
        "\n"
        "Methods: __repr__.\n"),
    "VSUplinks": (
        "VSUplinks: a record of 8 + 36*count bytes, with count in numEntries\n"
        "(44 bytes as declared).\n"
        "\n"
        "Fields: name, offset, C type, access kind\n"
        "    totalEntries  0  hyp_uint32         u32\n"
        "    numEntries    4  hyp_uint32         u32\n"
        "    entries       8  VSUplinks_entries  record (read-only)\n"
        "\n"
        "Methods: __len__, __getitem__, __setitem__.\n"),
    "hyp_VLANHdr": (
        "hyp_VLANHdr: a record of 4 bytes.\n"
        "\n"
        "Fields: name, offset, C type, access kind\n"
        "    vlanIDHigh    0  hyp_uint8   bits 0-3\n"
        "    dropEligible  0  hyp_uint8   bits 4-4\n"
        "    priority      0  hyp_uint8   bits 5-7\n"
        "    vlanIDLow     1  hyp_uint8   u8\n"
        "    type          2  hyp_uint16  u16\n"),
    "LTRIoctlLRPort": (
        "LTRIoctlLRPort: a union of 16 bytes.\n"
        "\n"
        "Fields: name, offset, C type, access kind\n"
        "    uuid64  0  hyp_uint64 [2]  array\n"
        "    uuid8   0  hyp_uint8 [16]  array\n"),
}


@pytest.mark.parametrize("record", sorted(DOCS))
def test_class_docstring(record):
    assert inspect.getdoc(getattr(libdpcli, record)) + "\n" == DOCS[record]


@pytest.mark.parametrize("record, field, doc", [
    ("hyp_Name", "string", "char [32]: offset 0, 32 bytes, text."),
    ("VSUplinks", "entries", "VSUplinks_entries: offset 8, 36 bytes, record, read-only."),
    ("hyp_VLANHdr", "priority", "hyp_uint8: offset 0, bits 5-7."),
    ("hyp_VLANHdr", "vlanIDLow", "hyp_uint8: offset 1, 1 byte, u8."),
    ("VSLAGStatus", "uplinkNames", "hyp_Name [0]: offset 88, past the record, flex."),
    ("hyp_ListLinks", "nextPtr", "struct hyp_ListLinks *: offset 8, 8 bytes, ptr."),
    ("VSPortInfo", "vlan", "VSPortInfo_vlan: offset 1408, 12 bytes, record, read-only."),
])
def test_field_docstring(record, field, doc):
    prop = vars(getattr(libdpcli, record))[field]
    assert prop.__doc__ == doc


def test_docs_of_the_shared_parts():
    assert inspect.getdoc(libdpcli.Record.thisown) == \
        "Whether Python frees the record when the instance goes."
    assert inspect.getdoc(libdpcli.Record.this) == "The wrapped pointer to the record's memory."
    assert "__swig_destroy__" not in text_doc(libdpcli.Record)


# ---- the destroy hook

def test_the_destroy_hook_is_read_through_the_class():
    cls = libdpcli.VSInfo
    assert cls.__swig_destroy__ is m.delete_VSInfo
    assert getattr(cls, "__swig_destroy__") is m.delete_VSInfo
    assert libdpcli.Record.__swig_destroy__ is None
    assert "__swig_destroy__" not in vars(cls) and "__swig_destroy__" not in dir(cls)


def test_a_subclass_names_its_own_destroy_hook_either_way():
    def gone(ptr):
        pass

    class Named(libdpcli.hyp_Name):
        __slots__ = ()
        __swig_destroy__ = gone

    class Private(libdpcli.hyp_Name):
        __slots__ = ()
        _destroy = staticmethod(gone)

    assert Named.__swig_destroy__ is gone and Private.__swig_destroy__ is gone


@pytest.fixture
def counting_destroy():
    """Registers a hyp_Name class whose destructor counts its calls, through
    the metaclass hook; the shadow class is registered again afterwards."""
    seen = []

    def destroy(ptr):
        seen.append(int(ptr))
        m.delete_hyp_Name(ptr)

    class Counted(libdpcli.hyp_Name):
        __slots__ = ()
        _destroy = staticmethod(destroy)

    m.hyp_Name_swigregister(Counted)
    try:
        yield seen
    finally:
        m.hyp_Name_swigregister(libdpcli.hyp_Name)


def test_collecting_an_instance_frees_its_record_once(counting_destroy):
    name = libdpcli.hyp_Name()
    address = int(name.this)
    del name
    gc.collect()
    assert counting_destroy == [address]


def test_a_record_deleted_by_hand_is_not_freed_again(counting_destroy):
    name = libdpcli.hyp_Name()
    m.delete_hyp_Name(name)
    del name
    gc.collect()
    assert counting_destroy == []


def test_a_borrowed_record_is_not_freed_by_its_instance(counting_destroy):
    sig = libdpcli.hyp_MgmtApiSignature()
    vendor = sig.vendor  # a hyp_Name inside sig
    del vendor
    gc.collect()
    assert counting_destroy == []


# ---- cvar

def test_cvar_reads_the_modules_variables():
    view = libdpcli.cvar
    assert view.hyp_ModuleCurrentID == m.cvar.hyp_ModuleCurrentID == 0
    names = view.runtimeOptionNames
    assert type(names).__name__ == "SwigPyObject" and names == m.cvar.runtimeOptionNames
    assert [n for n in dir(view) if not n.startswith("_")] == sorted(VARIABLES)


def test_cvar_has_one_attribute_per_variable_of_the_description():
    assert VARIABLES == ["runtimeOptionNames", "hyp_ModuleCurrentID"]
    cls = type(libdpcli.cvar)
    assert [n for n in vars(cls) if isinstance(vars(cls)[n], property)] == VARIABLES
    for name in VARIABLES:
        assert vars(cls)[name].__doc__ == f"The global variable {name}."


@pytest.mark.parametrize("name, text", [
    ("hyp_ModuleCurrentID", "Variable hyp_ModuleCurrentID is read-only."),
    ("runtimeOptionNames", "in variable 'read-only runtimeOptionNames' of type 'char const *[]'"),
])
@pytest.mark.parametrize("write", ["set", "delete"])
def test_cvar_writes_go_to_the_module_with_its_errors(name, text, write):
    with pytest.raises(AttributeError) as info:
        if write == "set":
            setattr(libdpcli.cvar, name, 1)
        else:
            delattr(libdpcli.cvar, name)
    assert type(info.value) is AttributeError and str(info.value) == text
    assert libdpcli.cvar.hyp_ModuleCurrentID == 0


@pytest.mark.parametrize("name", ["nosuch", "hyp_modulecurrentid", "HYP_OK", "__wrapped__"])
def test_cvar_unknown_names_are_plain_attribute_errors(name):
    view = libdpcli.cvar
    assert not hasattr(view, name)
    with pytest.raises(AttributeError, match=f"'GlobalVariables' object has no attribute '{name}'"):
        getattr(view, name)
    with pytest.raises(AttributeError):
        setattr(view, name, 1)


def test_cvar_special_names_behave_as_on_any_object():
    view = libdpcli.cvar
    assert view.__class__ is type(view)
    assert isinstance(view, libdpcli._base.GlobalVariables)
    assert view.__doc__.startswith("The global variables of _libdpcli:")
    assert not hasattr(view, "__dict__")
    assert repr(view) == "<global variables (runtimeOptionNames, hyp_ModuleCurrentID)>"
    assert str(view) == str(m.cvar) == "(runtimeOptionNames, hyp_ModuleCurrentID)"
    text = text_doc(view)
    assert "hyp_ModuleCurrentID\n |      The global variable hyp_ModuleCurrentID." in text


@pytest.mark.parametrize("name", ["__class__", "__doc__", "__wrapped__", "__dict__"])
def test_the_modules_own_cvar_keeps_answering_name_error(name):
    with pytest.raises(NameError, match="^Unknown C global variable$"):
        getattr(m.cvar, name)
