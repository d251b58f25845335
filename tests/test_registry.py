"""The shared type registry: the capsule and the ring of modules, pointer
conversion (None, "this" holders, chains, wrong types), callbacks encoded in
doc strings, and class registration."""

import abc
import ctypes
import gc
import os
import subprocess
import sys
import textwrap
import types

import pytest

import _libdpcli as m
import _dpcli_twin as twin
import dpsim

CAPSULE = b"swig_runtime_data4.type_pointer_capsule"
LEAK = "swig/python detected a memory leak of type '{}', no destructor found.\n"
CALLBACK_ERROR = "in method 'DVSState_SwitchForEach', argument 1 of type 'DVSwitchCallback'"


# The registry layouts are shared by every module of the runtime, so they
# are fixed and can be read from here.
class TypeDescriptor(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("pretty", ctypes.c_char_p),
                ("dcast", ctypes.c_void_p), ("cast", ctypes.c_void_p),
                ("client_data", ctypes.c_void_p), ("owns_client_data", ctypes.c_int)]


class TypeModule(ctypes.Structure):
    pass


TypeModule._fields_ = [("types", ctypes.POINTER(ctypes.POINTER(TypeDescriptor))),
                       ("size", ctypes.c_size_t), ("next", ctypes.POINTER(TypeModule)),
                       ("initial_types", ctypes.c_void_p), ("initial_casts", ctypes.c_void_p),
                       ("client_data", ctypes.c_void_p)]


def capsule():
    import swig_runtime_data4
    return swig_runtime_data4.type_pointer_capsule


def ring():
    """The type modules of the ring, from the one the capsule names."""
    get = ctypes.pythonapi.PyCapsule_GetPointer
    get.restype, get.argtypes = ctypes.c_void_p, [ctypes.py_object, ctypes.c_char_p]
    head = ctypes.cast(get(capsule(), CAPSULE), ctypes.POINTER(TypeModule))
    mods, mod = [], head
    while True:
        mods.append(mod.contents)
        mod = mod.contents.next
        if ctypes.addressof(mod.contents) == ctypes.addressof(head.contents) or len(mods) > 8:
            return mods


def descriptors(mod):
    """Name -> descriptor address, and the names in table order."""
    names, where = [], {}
    for i in range(mod.size):
        d = mod.types[i].contents
        names.append(d.name.decode())
        where[d.name.decode()] = ctypes.addressof(d)
    return names, where


def main_module():
    (mod,) = [x for x in ring() if x.size == 269]
    return mod


def c_stdout(capfd):
    ctypes.CDLL(None).fflush(None)
    return capfd.readouterr().out


def run_python(code):
    """Runs code in a fresh interpreter with this one's module path."""
    path = [os.path.dirname(os.path.abspath(__file__))] + [p for p in sys.path if p]
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(path))
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env,
                          capture_output=True, text=True)


# ---- the capsule and the ring

def test_the_capsule_is_published_once():
    holder = sys.modules["swig_runtime_data4"]
    assert [k for k in vars(holder) if not k.startswith("__")] == ["type_pointer_capsule"]
    valid = ctypes.pythonapi.PyCapsule_IsValid
    valid.restype, valid.argtypes = ctypes.c_int, [ctypes.py_object, ctypes.c_char_p]
    assert type(capsule()).__name__ == "PyCapsule"
    assert valid(capsule(), CAPSULE) == 1


def test_both_modules_share_one_ring():
    mods = ring()
    assert len(mods) == 2 and 269 in [x.size for x in mods]
    for mod in mods:
        names, _ = descriptors(mod)
        assert names == sorted(names, key=str.encode)  # binary search needs byte order
        assert not mod.types[mod.size]  # null-terminated
    # A name present in both modules names one descriptor.
    (main_names, main_at), (twin_names, twin_at) = sorted(
        (descriptors(x) for x in mods), key=lambda d: -len(d[0]))
    shared = set(main_names) & set(twin_names)
    assert shared == {"_p_char", "_p_int"}
    assert all(main_at[n] == twin_at[n] for n in shared)


@pytest.mark.parametrize("mangled, pretty", [
    ("_p_char", "char *|hyp_Bool *"),
    ("_p_f_p_void_p_void__char",
     "char (*)(void *,void *)|DVSPortDataCallback|DVSPortCallback|DVSwitchCallback"),
    ("_p_a__32_4___8__char", "LSTeamPolicyName *|char (*)[(32*4) +8]"),
    ("_p_DVSIpfixOvlCollecotr", "struct DVSIpfixOvlCollecotr *|DVSIpfixOvlCollector *"),
    ("_p_LTRIoctlLRPort", "union LTRIoctlLRPort *|LTRIoctlLRPort *"),
    ("_p_BFDDev_Session", "BFDDev_Session *"),
    ("_p_BFDDev_IOCData", "struct BFDDev_IOCData *|BFDDev_IOCData *"),
    ("_p_HYP_ReturnStatus", "enum HYP_ReturnStatus *|HYP_ReturnStatus *"),
    ("_p_hyp_MgmtParm", "hyp_MgmtParmType *|enum hyp_MgmtParm *"),
    ("_p_p_char", "char **"),
    ("_p_void", "DVSwitchHandle|DVSPortHandle|void *"),
])
def test_descriptor_spellings(mangled, pretty):
    mod = main_module()
    _, where = descriptors(mod)
    assert TypeDescriptor.from_address(where[mangled]).pretty.decode() == pretty


@pytest.mark.parametrize("first, second, shown", [
    ("_libdpcli", "_dpcli_twin", "hyp_Bool *"),
    ("_dpcli_twin", "_libdpcli", "char *"),
])
def test_import_order_decides_whose_descriptor_is_shared(first, second, shown):
    # The module that joins second adopts the first one's descriptor of a
    # shared name; its pointers then show the first one's spelling.
    result = run_python(f"""
        import sys, {first}
        import swig_runtime_data4 as holder
        cap = holder.type_pointer_capsule
        import {second}
        assert holder.type_pointer_capsule is cap
        assert [k for k in vars(holder) if not k.startswith("__")] == ["type_pointer_capsule"]
        import _libdpcli as m, _dpcli_twin as t
        buf = t.new_twin_Buf()
        t.twin_Buf_text_set(buf, "hello")
        p = t.twin_Buf_bytes_get(buf)
        m.Panic(p)
        print(repr(p).split("'")[1])
        t.delete_twin_Buf(buf)
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout == shown + "\n"


def test_registered_classes_survive_the_interpreter_shutdown():
    result = run_python("""
        import _libdpcli as m
        class Name:
            __swig_destroy__ = m.delete_hyp_Name
        m.hyp_Name_swigregister(Name)
        m.BFDDev_Session_swigregister(type("Session", (), {}))
        kept = m.new_hyp_Name()            # owned, destroyed at shutdown
        session = m.new_BFDDev_Session()
        inner = m.BFDDev_Session_localAddress_get(session)
        assert type(inner) is Name
    """)
    assert result.returncode == 0, result.stderr


# ---- pointers from the other module

@pytest.fixture
def twin_text():
    buf = twin.new_twin_Buf()
    twin.twin_Buf_text_set(buf, "hello")
    yield twin.twin_Buf_bytes_get(buf)
    twin.delete_twin_Buf(buf)


def test_a_char_pointer_of_the_other_module_is_a_string(twin_text, new):
    m.Panic(twin_text)
    assert m.DVSAliasToPortsetName("alias", twin_text) is not None
    assert dpsim.calls("Panic") == [(b"hello", 0)]
    assert dpsim.calls("DVSAliasToPortsetName") == [(b"alias", b"hello" + bytes(123))]
    name = new("hyp_Name")
    m.hyp_Name_string_set(name, twin_text)
    assert m.hyp_Name_string_get(name) == "hello"


def test_a_null_pointer_result_is_none():
    buf = twin.new_twin_Buf()
    assert twin.twin_Buf_data_get(buf) is None
    twin.delete_twin_Buf(buf)


# ---- ToPointer

def test_none_is_a_null_pointer():
    assert m.DVSState_SwitchForEach(None, None) is None
    assert dpsim.calls("DVSState_SwitchForEach") == [(0, 0)]
    # Also where the conversion takes the ownership.
    assert m.delete_hyp_Name(None) is None


def test_any_wrapped_pointer_is_an_untyped_pointer(new):
    rec = new("VSInfo")
    m.DVSState_SwitchForEach(None, rec)
    assert dpsim.calls("DVSState_SwitchForEach") == [(0, int(rec))]


class Rec(str):
    """Stands for a new record of this class in a table of arguments."""


@pytest.mark.parametrize("func, args, text", [
    ("VSInfo_mtu_get", (Rec("hyp_Name"),),
     "in method 'VSInfo_mtu_get', argument 1 of type 'VSInfo *'"),
    ("VSInfo_mtu_set", (Rec("BFDDev_Session"), 1),
     "in method 'VSInfo_mtu_set', argument 1 of type 'VSInfo *'"),
    ("KCP_DVPortStatus_portStatus_set", (Rec("KCP_DVPortStatus"), Rec("VSInfo")),
     "in method 'KCP_DVPortStatus_portStatus_set', argument 2 of type 'hyp_FABPortStatus *'"),
    ("delete_VSInfo", (Rec("hyp_Name"),),
     "in method 'delete_VSInfo', argument 1 of type 'VSInfo *'"),
    ("VSInfo_mtu_get", (5,), "in method 'VSInfo_mtu_get', argument 1 of type 'VSInfo *'"),
    ("VSInfo_mtu_get", ("x",), "in method 'VSInfo_mtu_get', argument 1 of type 'VSInfo *'"),
    ("DVSState_SwitchForEach", (None, 5),
     "in method 'DVSState_SwitchForEach', argument 2 of type 'void *'"),
])
def test_a_pointer_of_another_type_is_refused(new, func, args, text):
    args = [new(a) if isinstance(a, Rec) else a for a in args]
    with pytest.raises(TypeError) as info:
        getattr(m, func)(*args)
    assert str(info.value) == text


class Holder:
    def __init__(self, this):
        self.this = this


def test_a_holder_of_this_converts_like_the_pointer(new):
    rec = new("VSInfo")
    m.VSInfo_mtu_set(rec, 1500)
    assert m.VSInfo_mtu_get(Holder(rec)) == 1500
    assert m.VSInfo_mtu_get(Holder(Holder(Holder(rec)))) == 1500
    m.DVSState_SwitchForEach(None, Holder(rec))
    assert dpsim.calls("DVSState_SwitchForEach") == [(0, int(rec))]


def test_a_holder_made_on_demand_converts(new):
    rec = new("VSInfo")
    m.VSInfo_mtu_set(rec, 9000)

    class Lazy:
        # Each lookup makes a new holder that nothing else keeps alive.
        @property
        def this(self):
            return Holder(Holder(rec))

    assert m.VSInfo_mtu_get(Lazy()) == 9000


class Raising:
    @property
    def this(self):
        raise RuntimeError("no pointer here")


class RaisingInt(int):
    @property
    def this(self):
        raise RuntimeError("no pointer here")


@pytest.mark.parametrize("obj", [object(), Raising(), Holder(5), Holder(Raising())],
                         ids=["no-this", "raising", "this-not-a-pointer", "raising-inside"])
def test_objects_without_a_pointer_are_refused(obj):
    with pytest.raises(TypeError) as info:
        m.VSInfo_mtu_get(obj)
    assert str(info.value) == "in method 'VSInfo_mtu_get', argument 1 of type 'VSInfo *'"


def namesake(slots):
    # A Python class that only has the name of the wrapped-pointer type.
    return type("SwigPyObject", (), {"__slots__": slots} if slots is not None else {})()


@pytest.mark.parametrize("slots", [None, ("a", "b", "c", "d")], ids=["plain", "same-size"])
def test_a_python_class_named_like_the_pointer_type_is_not_one(new, slots):
    with pytest.raises(TypeError):
        m.VSInfo_mtu_get(namesake(slots))
    with pytest.raises(TypeError):
        m.VSInfo_mtu_get(Holder(namesake(slots)))
    with pytest.raises(TypeError):
        new("VSInfo").append(namesake(slots))


def test_a_failed_this_lookup_leaves_no_error_behind(new):
    # The char rule tries the value as a pointer first, then as an integer: a
    # leftover error from the lookup would surface as a SystemError here.
    rec = new("DVSIpfixOvlCollector")
    assert m.DVSIpfixOvlCollector_isIPv6_set(rec, RaisingInt(7)) is None
    assert m.DVSIpfixOvlCollector_isIPv6_get(rec) == "\x07"


def test_a_loop_of_this_is_refused():
    a, b = Holder(None), Holder(None)
    a.this, b.this = b, a
    selfish = Holder(None)
    selfish.this = selfish
    for obj in (a, selfish):
        with pytest.raises(TypeError):
            m.VSInfo_mtu_get(obj)


def test_the_chain_is_searched_for_the_expected_type(new):
    info, name = new("VSInfo"), new("hyp_Name")
    m.hyp_Name_string_set(name, "uplink1")
    m.VSInfo_mtu_set(info, 1500)
    info.append(name)
    assert m.hyp_Name_string_get(info) == "uplink1"
    assert m.hyp_Name_string_get(Holder(info)) == "uplink1"
    assert m.VSInfo_mtu_get(info) == 1500  # the head itself matches first
    with pytest.raises(TypeError):
        m.BFDDev_Session_numRecvPkts_get(info)


def test_taking_the_ownership_applies_to_the_matching_object():
    info, name = m.new_VSInfo(), m.new_hyp_Name()
    info.append(name)
    m.delete_hyp_Name(Holder(info))
    assert name.own() is False and info.own() is True
    m.delete_VSInfo(info)
    assert info.own() is False


def test_a_chain_that_loops_back_is_searched_once(new):
    info, other = new("VSInfo"), new("BFDDev_Session")
    info.append(other)
    other.append(info)
    try:
        assert m.VSInfo_mtu_get(other) == 0
        with pytest.raises(TypeError):
            m.hyp_Name_string_get(info)
    finally:
        other.append(new("hyp_Name"))  # breaks the loop


# ---- callbacks

@pytest.mark.parametrize("name, address", [("null", 0), ("at_one", 1)])
def test_a_callback_encoded_in_a_doc_string(name, address):
    assert m.DVSState_SwitchForEach(twin.twin_callbacks()[name], None) is None
    assert dpsim.calls("DVSState_SwitchForEach") == [(address, 0)]


def python_callback(switch, data):
    return 0


@pytest.mark.parametrize("callback", [
    "short_hex", "upper_hex", "other_type", "garbage", "plain", "nodoc",
    lambda switch, data: 0, python_callback, len, 1, "NULL",
], ids=["short_hex", "upper_hex", "other_type", "garbage", "plain", "nodoc",
        "lambda", "function", "builtin", "int", "str"])
def test_other_callbacks_are_refused(callback):
    if callback in twin.twin_callbacks():
        callback = twin.twin_callbacks()[callback]
    with pytest.raises(TypeError) as info:
        m.DVSState_SwitchForEach(callback, None)
    assert str(info.value) == CALLBACK_ERROR
    assert dpsim.calls("DVSState_SwitchForEach") == []


def test_a_wrapped_pointer_of_another_type_is_not_a_callback(new):
    with pytest.raises(TypeError) as info:
        m.DVSState_SwitchForEach(new("VSInfo"), None)
    assert str(info.value) == CALLBACK_ERROR


# ---- class registration

@pytest.fixture
def register():
    """Registers classes and puts back, at the end, what the rest of the
    tests expect: the shadow layer's class when it is loaded, else class data
    that makes no instance (pointer results stay bare, and owned ones have no
    destructor, as before any registration)."""
    done = []

    def reg(module, cls, klass):
        assert getattr(module, cls + "_swigregister")(klass) is None
        done.append((module, cls))

    yield reg
    gc.collect()
    shadow = sys.modules.get("libdpcli")
    for module, cls in done:
        original = getattr(shadow, cls, None) if module is m else None
        getattr(module, cls + "_swigregister")(original or types.SimpleNamespace(__new__=None))


class PortStatus:
    initialised = False

    def __init__(self):
        self.initialised = True


def test_results_become_instances_of_the_registered_class(new, register):
    register(m, "hyp_FABPortStatus", PortStatus)
    rec = new("KCP_DVPortStatus")
    status = m.KCP_DVPortStatus_portStatus_get(rec)
    assert type(status) is PortStatus
    assert status.initialised is False  # made without running __init__
    assert type(status.this).__name__ == "SwigPyObject"
    assert int(status.this) == int(rec) + 116 and status.this.own() is False
    # The instance converts back through its "this".
    m.hyp_FABPortStatus_portID_set(status, 7)
    assert m.hyp_FABPortStatus_portID_get(status) == 7


def test_registering_again_replaces_the_class(new, register):
    class Other:
        pass

    register(m, "hyp_FABPortStatus", PortStatus)
    register(m, "hyp_FABPortStatus", Other)
    rec = new("KCP_DVPortStatus")
    assert type(m.KCP_DVPortStatus_portStatus_get(rec)) is Other


def test_constructors_stay_bare(new, register):
    register(m, "hyp_FABPortStatus", PortStatus)
    assert type(new("hyp_FABPortStatus")).__name__ == "SwigPyObject"


def test_the_collector_class_registers_under_its_tag(new, register):
    class Collector:
        pass

    register(m, "DVSIpfixOvlCollector", Collector)
    rec = new("IpfixOvlPortProp")
    assert type(m.IpfixOvlPortProp_collectors_get(rec)) is Collector


def test_a_non_class_makes_instances_through_its_new(new, register):
    made = []

    def make(arg):
        made.append(arg)
        return types.SimpleNamespace()

    maker = types.SimpleNamespace(__new__=make)
    register(m, "hyp_FABPortStatus", maker)
    rec = new("KCP_DVPortStatus")
    status = m.KCP_DVPortStatus_portStatus_get(rec)
    assert made == [maker]
    assert type(status) is types.SimpleNamespace and int(status.this) == int(rec) + 116


def test_a_failing_instance_gives_the_bare_pointer(new, register):
    register(m, "hyp_FABPortStatus", types.SimpleNamespace(__new__=None))
    rec = new("KCP_DVPortStatus")
    status = m.KCP_DVPortStatus_portStatus_get(rec)
    assert type(status).__name__ == "SwigPyObject" and int(status) == int(rec) + 116


class WithSlots:
    __slots__ = ()


class Abstract(abc.ABC):
    @abc.abstractmethod
    def method(self):
        pass


class Struct(ctypes.Structure):
    _fields_ = [("value", ctypes.c_int)]


@pytest.mark.parametrize("klass", [
    type("Dict", (dict,), {}), Struct, type, type("Error", (Exception,), {}), int,
    WithSlots, Abstract,
], ids=["dict", "ctypes", "type", "exception", "int", "slots", "abstract"])
def test_a_class_that_cannot_be_made_bare_gives_the_bare_pointer(new, register, klass):
    # Made without its own constructor, such an instance would be unusable
    # (or could not hold "this"): the result stays the wrapped pointer.
    register(m, "hyp_FABPortStatus", klass)
    rec = new("KCP_DVPortStatus")
    status = m.KCP_DVPortStatus_portStatus_get(rec)
    assert type(status).__name__ == "SwigPyObject" and int(status) == int(rec) + 116


def test_collection_calls_the_registered_destructor(register, capfd):
    seen = []

    class Buf:
        @staticmethod
        def __swig_destroy__(ptr):
            seen.append((type(ptr).__name__, int(ptr), ptr.own()))
            twin.delete_twin_Buf(ptr)

    register(twin, "twin_Buf", Buf)
    p = twin.new_twin_Buf()
    address = int(p)
    c_stdout(capfd)
    del p
    # Called once, with a wrapper of the same address that does not own it.
    assert seen == [("SwigPyObject", address, False)]
    assert c_stdout(capfd) == ""


def test_collection_calls_a_builtin_destructor(register, capfd):
    class Buf:
        __swig_destroy__ = twin.delete_twin_Buf

    register(twin, "twin_Buf", Buf)
    p = twin.new_twin_Buf()
    p2 = twin.new_twin_Buf()
    c_stdout(capfd)
    del p
    assert c_stdout(capfd) == ""
    twin.delete_twin_Buf(p2)


def test_collection_calls_a_one_object_builtin_destructor(register, capfd):
    class Buf:
        __swig_destroy__ = id  # takes exactly one object: called directly

    register(twin, "twin_Buf", Buf)
    p = twin.new_twin_Buf()
    c_stdout(capfd)
    del p
    assert c_stdout(capfd) == ""


def test_without_a_destructor_collection_reports_the_leak(register, capfd):
    register(twin, "twin_Buf", type("Buf", (), {}))
    p = twin.new_twin_Buf()
    c_stdout(capfd)
    del p
    assert c_stdout(capfd) == LEAK.format("twin_Buf *")


def test_every_class_registers_on_its_own_descriptor():
    # In a fresh interpreter: it registers all classes.
    result = run_python("""
        import ctypes, os
        import _libdpcli as m
        import test_registry as t
        classes = []
        for area in sorted(os.listdir(t.RECORDS)):
            with open(os.path.join(t.RECORDS, area)) as f:
                classes += [line.split()[1] for line in f if line.startswith("record ")]
        _, where = t.descriptors(t.main_module())
        wrong = []
        for cls in classes:
            marker = type(cls, (), {})
            getattr(m, cls + "_swigregister")(marker)
            mangled = "_p_DVSIpfixOvlCollecotr" if cls == "DVSIpfixOvlCollector" else "_p_" + cls
            d = t.TypeDescriptor.from_address(where[mangled])
            klass = ctypes.c_void_p.from_address(d.client_data).value
            if klass != id(marker) or d.owns_client_data != 1:
                wrong.append(cls)
        print(len(classes), wrong)
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "166 []\n"


RECORDS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                       "api", "records")
