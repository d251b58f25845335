"""Lifetime of the memory behind wrapped pointers: released handles hold null,
pointers into a block keep it alive, copies stay inside the blocks the
module knows, and guarded calls nest."""

import ctypes
import gc

import pytest

import _dpcli_twin as twin
import _libdpcli as m
import dpsim
import libdpcli

LIBC = ctypes.CDLL(None)
LIBC.fflush.argtypes = [ctypes.c_void_p]


def null_ref(name, cls):
    return f"invalid null reference in method '{name}', argument 1 of type '{cls} *'"


def printed(capfd):
    LIBC.fflush(None)  # the module prints with C stdio
    return capfd.readouterr().out


# ------------------------------------------------------ use after release

# record, a getter and a setter of a text, integer and string field
AFTER_DELETE = [
    ("hyp_Name", "string", "x"),
    ("hyp_String", "bufferSize", 5),
    ("FABQuery", "propValue", "v"),
]


@pytest.mark.parametrize("cls, field, value", AFTER_DELETE)
def test_a_released_handle_holds_null(cls, field, value):
    rec = getattr(m, "new_" + cls)()
    getattr(m, f"{cls}_{field}_set")(rec, value)
    assert getattr(m, "delete_" + cls)(rec) is None
    assert int(rec) == 0 and not rec.own()
    getter = f"{cls}_{field}_get"
    with pytest.raises(ValueError) as e:
        getattr(m, getter)(rec)
    assert str(e.value) == null_ref(getter, cls)
    with pytest.raises(ValueError, match="delete_" + cls):
        getattr(m, "delete_" + cls)(rec)


def test_integer_setters_of_a_released_record_store_nothing():
    rec = m.new_hyp_String()
    m.delete_hyp_String(rec)
    assert m.hyp_String_bufferSize_set(rec, 7) is None  # as for a None record


def test_the_shadow_layer_after_delete():
    name = libdpcli.hyp_Name()
    m.delete_hyp_Name(name)
    with pytest.raises(ValueError, match="hyp_Name_string_get"):
        name.string
    del name  # nothing left to free, nothing reported


# ---------------------------------------------- pointers outlive the parent

def test_a_nested_record_keeps_its_parent_alive():
    sig = libdpcli.hyp_MgmtApiSignature()
    sig.name.string = "before"
    name = sig.name
    del sig
    gc.collect()
    name.string = "x" * 32
    assert name.string == "x" * 32


def test_deleting_a_table_while_holding_an_entry():
    inst = libdpcli.hyp_MgmtInstances()
    first = inst.instanceNames
    m.delete_hyp_MgmtInstances(inst)
    assert int(inst.this) == 0
    first.string = "kept"  # the block goes with its last pointer
    assert first.string == "kept"
    with pytest.raises(ValueError, match="hyp_MgmtInstances_instanceNames_get"):
        inst.instanceNames


class MallInfo2(ctypes.Structure):
    _fields_ = [(n, ctypes.c_size_t) for n in
                "arena ordblks smblks hblks hblkhd usmblks fsmblks uordblks fordblks keepcost".split()]


def heap_in_use():
    LIBC.mallinfo2.restype = MallInfo2
    return LIBC.mallinfo2().uordblks


def sanitized():
    import os
    return "asan" in os.environ.get("LD_PRELOAD", "")


@pytest.mark.skipif(sanitized(), reason="the sanitizer's allocator keeps no heap statistics")
@pytest.mark.parametrize("case", ["string copy", "value copy"])
def test_copies_go_with_their_record(case):
    def once():
        if case == "string copy":
            query = m.new_FABQuery()
            m.FABQuery_propValue_set(query, "p" * 200)
            m.delete_FABQuery(query)
        else:
            session = m.new_LTRIoctlSession()
            m.LTRIoctlSession_meta_get(session)
            m.delete_LTRIoctlSession(session)
    for _ in range(100):
        once()
    gc.collect()
    before = heap_in_use()
    for _ in range(2000):
        once()
    gc.collect()
    assert heap_in_use() - before < 20000  # a leak would hold 2000 copies


# ---------------------------------------------------- bounds of known blocks

# setter, a record of the field's record type, the source, the bytes needed
SMALL_SOURCES = [
    ("KCP_LAGs_uplinks_set", "KCP_LAGs", "hyp_Name", 1024),
    ("hyp_MgmtInstances_instanceNames_set", "hyp_MgmtInstances", "hyp_Name", None),
    ("KCP_EthAddress_macAddr_set", "KCP_EthAddress", "EthAddress", None),
    ("KCP_DiscBindings_discBindings_set", "KCP_DiscBindings", "DiscBindingEntry", None),
    ("IpfixOvlPortProp_collectors_set", "IpfixOvlPortProp", "DVSIpfixOvlCollector", None),
    ("LTRIoctlSessionList_sessions_set", "LTRIoctlSessionList", "LTRIoctlSession", None),
]


@pytest.mark.parametrize("setter, cls, src_cls, needed", SMALL_SOURCES)
def test_copies_from_a_smaller_block_are_refused(setter, cls, src_cls, needed):
    rec = getattr(m, "new_" + cls)()
    before = ctypes.string_at(int(rec), 16)
    src = getattr(m, "new_" + src_cls)()
    with pytest.raises(ValueError) as e:
        getattr(m, setter)(rec, src)
    assert str(e.value).startswith(f"in method '{setter}', argument 2 of type '")
    assert "the value's memory holds" in str(e.value)
    if needed:
        assert str(e.value).endswith(f"the field needs {needed}")
    assert ctypes.string_at(int(rec), 16) == before


def test_a_copy_from_inside_a_block_counts_the_room_left():
    src, dst = libdpcli.hyp_MgmtInstances(), libdpcli.hyp_MgmtInstances()
    src.instanceNames.string = "first"
    dst.instanceNames = src.instanceNames  # the whole array, from inside src
    assert dst.instanceNames.string == "first"


@pytest.mark.parametrize("count", [0])
def test_fields_past_a_short_sized_record_are_refused(count):
    u = libdpcli.VSUplinks(count)
    assert u.numEntries == count
    with pytest.raises(ValueError, match=r"^VSUplinks\.entries lies past the end"):
        u.entries
    with pytest.raises(ValueError, match=r"VSUplinks\.entries"):
        m.VSUplinks_entries_get(u)


def test_an_entry_inside_the_block_is_written():
    one = libdpcli.VSUplinks(1)
    entry = one.entries
    entry.portID = 7  # inside: 8 + 36 bytes
    assert one.entries.portID == 7


def test_sized_records_are_zero_filled():
    u = m.new_VSUplinks(3)
    assert ctypes.string_at(int(u), 8 + 36 * 3) == bytes(4) + b"\3" + bytes(3 + 108)


# ----------------------------------------- conversions that run Python code

class ThisThatChanges:
    """Gives one wrapped pointer at the first look and another after."""

    def __init__(self, *pointers):
        self.pointers = list(pointers)

    @property
    def this(self):
        return self.pointers.pop(0) if len(self.pointers) > 1 else self.pointers[0]


def test_delete_frees_exactly_what_it_checked():
    owned, other = m.new_hyp_Name(), m.new_hyp_Name()
    sig = m.new_hyp_MgmtApiSignature()
    inner = m.hyp_MgmtApiSignature_name_get(sig)
    assert m.delete_hyp_Name(ThisThatChanges(owned, inner)) is None
    assert int(owned) == 0 and int(other) != 0
    with pytest.raises(ValueError, match="not owned by Python"):
        m.delete_hyp_Name(ThisThatChanges(inner, owned))
    m.hyp_Name_string_set(other, "still whole")
    m.hyp_MgmtApiSignature_vendor_set(sig, other)


def test_a_value_that_releases_the_record_being_set():
    target = libdpcli.hyp_MgmtApiSignature()

    class Releaser:
        @property
        def this(self):
            m.delete_hyp_MgmtApiSignature(target)
            return source.this

    source = libdpcli.hyp_Name()
    source.string = "written after the release"
    assert m.hyp_MgmtApiSignature_name_set(target, Releaser()) is None
    assert int(target.this) == 0


# ------------------------------------------------------------------- leaks

def test_registering_a_class_again_keeps_no_old_class_data():
    cls = libdpcli.hyp_Name
    before = sys_refcount(cls)
    for _ in range(10):
        m.hyp_Name_swigregister(cls)
    assert sys_refcount(cls) == before
    assert type(libdpcli.hyp_MgmtApiSignature().name) is cls


def sys_refcount(obj):
    import sys
    return sys.getrefcount(obj)


def test_a_value_copy_goes_with_its_owner(capfd):
    session = libdpcli.LTRIoctlSession()
    for _ in range(3):
        copy = m.LTRIoctlSession_meta_get(session)
        assert copy.own()
    del copy
    assert printed(capfd) == ""


# ------------------------------------------------------------------ bridge

def test_a_raise_into_panic_is_refused_by_the_host_itself():
    lib = ctypes.PyDLL(dpsim._lib._name, mode=ctypes.RTLD_GLOBAL)
    lib.dpsim_fn_id.argtypes = [ctypes.c_char_p]
    lib.dpsim_set_raise.argtypes = [ctypes.c_int, ctypes.py_object, ctypes.c_char_p]
    fn = lib.dpsim_fn_id(b"Panic")
    assert lib.dpsim_set_raise(fn, KeyError, b"m") == -4
    assert m.Panic("still here") is None


def test_guarded_calls_nest():
    made = []

    def callback():
        # Wrappers that arm the bridge themselves, inside the outer call.
        made.append(twin.new_twin_Buf())
        twin.delete_twin_Buf(made[-1])

    for _ in range(3):
        with pytest.raises(KeyError, match="abandoned after the callback"):
            twin.twin_guarded_callback(callback)
    assert len(made) == 3


@pytest.mark.parametrize("cls", ["hyp_Name", "hyp_String"])
def test_a_released_record_says_so_in_its_repr(cls):
    rec = getattr(libdpcli, cls)()
    getattr(m, "delete_" + cls)(rec)
    assert repr(rec) == f"<{cls} (released)>"


def test_a_pointer_whose_memory_goes_with_its_release_is_refused():
    class OnDemand:
        @property
        def this(self):  # owned by an object nothing else holds
            return twin.new_twin_Buf()

    with pytest.raises(ValueError) as e:
        m.DVSState_SwitchForEach(None, OnDemand())
    assert str(e.value) == "in method 'DVSState_SwitchForEach', argument 2 of type 'void *'"
