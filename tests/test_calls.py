"""The call path of a wrapper: parsing, the status calls, the small runtime
functions, the exception bridge, the overloaded name and the method table."""

import ctypes
import os
import re

import pytest

import _libdpcli as m
import dpsim

ALIAS_NOT_MATCHED = (
    "Wrong number or type of arguments for overloaded function 'DVSAliasToPortsetName'.\n"
    "  Possible C/C++ prototypes are:\n"
    "    DVSAliasToPortsetName(char const *,char *)\n"
    "    DVSAliasToPortsetName(char const *,char [128])\n")

STATUS_CALLS = ["KCP_CharDevInit", "KCP_CharDevCleanup", "DVSLoadConfig",
                "DVSHYP_StateSanitize", "DVSHYP_StateCleanup", "DVSState_ConfigReset"]

RECORDS_DIR = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                           "api", "records")


def record_classes():
    names = []
    for area in sorted(os.listdir(RECORDS_DIR)):
        with open(os.path.join(RECORDS_DIR, area)) as f:
            names += [line.split()[1] for line in f if line.startswith("record ")]
    return names


def bridge_global(ctype, name):
    # The bridge globals are exported under these names for the libraries.
    lib = ctypes.CDLL(m.__file__, mode=os.RTLD_NOLOAD)
    return ctype.in_dll(lib, name).value


# ---- the no-argument status calls

@pytest.mark.parametrize("name", STATUS_CALLS + ["BFD_GetLogLevel"])
@pytest.mark.parametrize("args", [(1,), (None, None)])
def test_status_call_with_arguments_names_the_function(name, args):
    with pytest.raises(TypeError, match=rf"^{name}\(\) takes exactly 0 arguments"):
        getattr(m, name)(*args)
    assert dpsim.calls(name) == []


@pytest.mark.parametrize("name", STATUS_CALLS)
@pytest.mark.parametrize("status, result", [
    (0, 0),
    (0xBAD0003, 0xBAD0003),
    (0x7FFFFFFF, 0x7FFFFFFF),
    (0x80000000, -(2**31)),
    (0xFFFFFFFF, -1),  # top bit set: negative, sign-extended from 32 bits
])
def test_status_is_returned_signed(name, status, result):
    dpsim.set_result(name, status)
    got = getattr(m, name)()
    assert type(got) is int and got == result
    assert dpsim.calls(name) == [()]


@pytest.mark.parametrize("level", [0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF])
def test_bfd_log_level_is_returned_unsigned(level):
    dpsim.set_result("BFD_GetLogLevel", level)
    got = m.BFD_GetLogLevel()
    assert type(got) is int and got == level


# ---- the small runtime functions

def test_instance_method_new_takes_exactly_one_object():
    for args in [(), (len, len)]:
        with pytest.raises(TypeError, match="exactly one argument"):
            m.SWIG_PyInstanceMethod_New(*args)
    with pytest.raises(TypeError, match="keyword"):
        m.SWIG_PyInstanceMethod_New(func=len)


def test_instance_method_new_binds_like_a_method():
    def pair(self, x):
        return self, x

    method = m.SWIG_PyInstanceMethod_New(pair)
    assert type(method).__name__ == "instancemethod"
    assert method.__func__ is pair
    holder = type("Holder", (), {"pair": method})()
    assert holder.pair(7) == (holder, 7)


@pytest.mark.parametrize("args, logged", [
    (("text", 1, 2), (b"text", 0)),  # extra arguments are ignored
    (("text",), (b"text", 0)),
    (("", object()), (b"", 0)),
    ((None,), (None, 0)),
])
def test_panic_passes_the_message_and_one_null(args, logged):
    assert m.Panic(*args) is None
    assert dpsim.calls("Panic") == [logged]


@pytest.mark.parametrize("first", [5, b"text", 1.5, ["text"]])
def test_panic_refuses_a_bad_message(first):
    with pytest.raises(TypeError) as info:
        m.Panic(first, "ignored")
    assert str(info.value) == "in method 'Panic', argument 1 of type 'char const *'"
    assert dpsim.calls("Panic") == []


def test_panic_needs_a_message():
    with pytest.raises(TypeError):
        m.Panic()
    assert dpsim.calls("Panic") == []


@pytest.mark.parametrize("status", [0, m.HYP_NOT_FOUND, -1, -(2**31), 2**31 - 1])
def test_status_to_string_passes_the_status_and_returns_str(status):
    text = m.HYP_ReturnStatusToString(status)
    assert type(text) is str and text
    assert dpsim.calls("HYP_ReturnStatusToString") == [(status,)]


def test_status_to_string_gives_none_for_a_null_text():
    dpsim.set_result("HYP_ReturnStatusToString", 0)
    assert m.HYP_ReturnStatusToString(m.HYP_OK) is None


@pytest.mark.parametrize("value, error", [
    ("x", TypeError), (None, TypeError), (1.0, TypeError),
    (2**31, OverflowError), (-(2**31) - 1, OverflowError), (2**70, OverflowError),
])
def test_status_to_string_refuses_a_bad_status(value, error):
    with pytest.raises(error) as info:
        m.HYP_ReturnStatusToString(value)
    assert type(info.value) is error
    assert str(info.value) == ("in method 'HYP_ReturnStatusToString', "
                               "argument 1 of type 'HYP_ReturnStatus'")
    assert dpsim.calls("HYP_ReturnStatusToString") == []


# ---- the exception bridge

class Custom(Exception):
    pass


GUARDED = [
    ("KCP_CharDevInit", ()),
    ("DVSLoadConfig", ()),
    ("BFD_GetLogLevel", ()),
    ("BFD_SetLogLevel", (4,)),
    ("HYP_ReturnStatusToString", (0,)),
    ("KCP_GetDVSList", ()),
    ("DVSState_SwitchForEach", (None, None)),
    ("DVSAliasToPortsetName", ("alias",)),
    ("DVSAliasToPortsetName", ("alias", "name")),
]


@pytest.mark.parametrize("func, args", GUARDED)
@pytest.mark.parametrize("exc_type, message", [
    (KeyError, "no such key"),
    (ValueError, ""),
    (Custom, "caf\u00e9 \u2713"),
])
def test_a_long_jump_raises_exactly_what_the_bridge_names(func, args, exc_type, message):
    dpsim.set_raise(func, exc_type, message)
    with pytest.raises(exc_type) as info:
        getattr(m, func)(*args)
    assert type(info.value) is exc_type
    assert info.value.args == (message,)
    assert bridge_global(ctypes.c_int, "exception_status") != 0
    assert len(dpsim.calls(func)) == 1


def test_the_bridge_is_rearmed_by_the_next_call():
    dpsim.set_raise("DVSLoadConfig", KeyError, "once")
    with pytest.raises(KeyError):
        m.DVSLoadConfig()
    dpsim.clear_faults()
    assert m.DVSLoadConfig() == m.HYP_OK
    assert bridge_global(ctypes.c_int, "exception_status") == 0
    # Another wrapper's guarded call is unaffected by the earlier jump.
    assert m.KCP_CharDevInit() == m.HYP_OK


class MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in (
        "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks",
        "uordblks", "fordblks", "keepcost")]


def heap_in_use():
    libc = ctypes.CDLL(None)
    if not hasattr(libc, "mallinfo2"):
        pytest.skip("the C library cannot report its heap")
    libc.mallinfo2.restype = MallInfo2
    info = libc.mallinfo2()
    return info.uordblks + info.hblkhd


def alias_one_raises():
    dpsim.set_raise("DVSAliasToPortsetName", KeyError, "x")
    with pytest.raises(KeyError):
        m.DVSAliasToPortsetName(BIG)


def alias_two_raises():
    dpsim.set_raise("DVSAliasToPortsetName", KeyError, "x")
    with pytest.raises(KeyError):
        m.DVSAliasToPortsetName(BIG, "name")


# One MiB of text that the libraries (and their call log) see as "a": only
# the wrapper's temporary copy is big.
BIG = "a\0" + "x" * (1 << 20)


@pytest.mark.parametrize("call", [
    lambda: m.DVSAliasToPortsetName(BIG),
    lambda: m.DVSAliasToPortsetName(BIG, "name"),
    alias_one_raises,
    alias_two_raises,
    lambda: m.Panic(BIG),
], ids=["alias-1", "alias-2", "alias-1-jump", "alias-2-jump", "panic"])
def test_string_copies_are_released_on_every_path(call):
    call()
    before = heap_in_use()
    for _ in range(64):
        call()
    # 64 leaked copies would be 64 MiB.
    assert heap_in_use() - before < 16 << 20


# ---- results with outputs

def test_every_call_returns_a_list_of_its_own():
    for name, mode in (("vs0", 0), ("vs1", 1)):
        assert m.VSDVS_CreateVSwitch(name, "", "", 8, 0, 1500, 0, 0) == m.HYP_OK
        assert m.VSDVS_SetMcastFilterMode(name, mode) == m.HYP_OK

    def get(name):
        return m.VSDVS_GetMcastFilterMode(name)

    kept = get("vs0")
    assert get("vs1") == [m.HYP_OK, 1] and kept == [m.HYP_OK, 0]
    # A result the caller changed and let go of is not handed out as it was.
    for change in (lambda r: r.append(9), lambda r: r.clear(), lambda r: r.pop()):
        r = get("vs0")
        change(r)
        del r
        assert get("vs1") == [m.HYP_OK, 1]
    assert m.VSDVS_GetSwitchUplinkPorts("none") == [m.HYP_NOT_FOUND, None, None]
    assert get("vs0") == [m.HYP_OK, 0]
    # Code that runs while a result is filled (the release of what a caller
    # left in the one before) gets a list of its own.
    inner = []

    class Hook:
        def __del__(self):
            inner.append(get("vs1"))

    for _ in range(3):
        inner.clear()
        get("vs0")  # let go of at once: the next call fills this list again
        r = get("vs0")
        r[1] = Hook()
        del r
        outer = get("vs0")
        assert outer == [m.HYP_OK, 0] and inner == [[m.HYP_OK, 1]] and inner[0] is not outer
        del outer
    assert kept == [m.HYP_OK, 0]


# ---- the overloaded DVSAliasToPortsetName

def test_alias_one_argument_returns_status_and_name():
    dpsim.set_result("DVSAliasToPortsetName", m.HYP_NOT_FOUND)
    result = m.DVSAliasToPortsetName("alias")
    assert type(result) is list and result == [m.HYP_NOT_FOUND, ""]
    # The library gets a zeroed buffer of (at least) 128 bytes to write.
    assert dpsim.calls("DVSAliasToPortsetName") == [(b"alias", bytes(128))]


@pytest.mark.parametrize("name, buffer", [
    ("", bytes(128)),
    ("vSwitch0", b"vSwitch0" + bytes(120)),
    ("n" * 127, b"n" * 127 + b"\0"),
    ("n" * 128, b"n" * 128),  # fills the array, no terminator
    (None, bytes(128)),
])
def test_alias_two_arguments_pass_a_128_byte_array(name, buffer):
    dpsim.set_result("DVSAliasToPortsetName", -5)
    assert m.DVSAliasToPortsetName("alias", name) == -5
    assert dpsim.calls("DVSAliasToPortsetName") == [(b"alias", buffer)]


@pytest.mark.parametrize("args", [
    (), (1,), (None, None, None), ("a", 1), ("a", "n" * 129), (b"a",), (b"a", "n"),
    ("a", b"n"), ("a", "b", "c"), (1, "n"),
])
def test_alias_without_a_matching_form(args):
    with pytest.raises(NotImplementedError) as info:
        m.DVSAliasToPortsetName(*args)
    assert str(info.value) == ALIAS_NOT_MATCHED
    assert dpsim.calls("DVSAliasToPortsetName") == []


# ---- the method table

def test_no_function_has_a_doc_string():
    functions = [v for v in vars(m).values() if type(v).__name__ == "builtin_function_or_method"]
    assert len(functions) > 1000
    assert [f.__name__ for f in functions if f.__doc__ is not None] == []


@pytest.mark.parametrize("func, args", [
    ("KCP_CharDevInit", ()), ("HYP_ReturnStatusToString", (0,)), ("Panic", ("text",)),
    ("DVSAliasToPortsetName", ("alias",)), ("new_hyp_Name", ()), ("hyp_Name_swigregister", ()),
])
def test_arguments_are_positional_only(func, args):
    with pytest.raises(TypeError, match="keyword"):
        getattr(m, func)(*args, name="x")


def test_instance_method_new_is_the_first_entry():
    names = [k for k, v in vars(m).items() if callable(v) and not k.startswith("__")]
    assert names[0] == "SWIG_PyInstanceMethod_New"


def test_every_record_class_has_a_registration():
    classes = record_classes()
    assert len(classes) == 166
    bad = []
    for name in classes:
        register = getattr(m, name + "_swigregister", None)
        try:
            register()
        except TypeError as e:
            if re.search(r"\bswigregister\b", str(e)):
                continue
        except Exception:
            pass
        bad.append(name)
    assert bad == []
