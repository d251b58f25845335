"""The simulated host's control module, seen through the binding module."""

import gc
import weakref

import pytest

import _libdpcli
import dpsim

STATUS_CALLS = ["KCP_CharDevInit", "KCP_CharDevCleanup", "DVSLoadConfig",
                "DVSHYP_StateSanitize", "DVSHYP_StateCleanup", "DVSState_ConfigReset"]


def call(name, *args):
    return getattr(_libdpcli, name)(*args)


class Custom(Exception):
    pass


@pytest.mark.parametrize("name", STATUS_CALLS)
def test_lifecycle_calls_succeed_and_are_logged(name):
    assert call(name) == _libdpcli.HYP_OK
    assert call(name) == _libdpcli.HYP_OK
    assert dpsim.calls(name) == [(), ()]


def test_reset_empties_log_state_and_faults():
    _libdpcli.BFD_SetLogLevel(3)
    dpsim.set_result("DVSLoadConfig", 5)
    dpsim.set_raise("KCP_CharDevCleanup", KeyError, "gone")
    dpsim.reset()
    assert dpsim.calls("BFD_SetLogLevel") == []
    assert _libdpcli.BFD_GetLogLevel() == 0
    assert _libdpcli.DVSLoadConfig() == _libdpcli.HYP_OK
    assert _libdpcli.KCP_CharDevCleanup() == _libdpcli.HYP_OK


def test_clear_calls_empties_the_log_and_keeps_state_and_faults():
    _libdpcli.BFD_SetLogLevel(3)
    dpsim.set_result("DVSLoadConfig", 5)
    assert _libdpcli.DVSLoadConfig() == 5
    dpsim.clear_calls()
    assert (dpsim.calls("BFD_SetLogLevel"), dpsim.calls("DVSLoadConfig")) == ([], [])
    assert _libdpcli.BFD_GetLogLevel() == 3
    assert _libdpcli.DVSLoadConfig() == 5
    assert dpsim.calls("DVSLoadConfig") == [()]


def test_the_log_keeps_every_call_through_runs_of_repeats():
    # Runs of one call, texts that change in one place or go null or empty,
    # another function in between, more calls than a first chunk holds.
    texts = []
    for i in range(2000):
        if i % 250 < 120:
            texts.append("vs0")
        else:
            texts.append(["vs0", "vs1", "", None, "vs1" + "x" * (i % 3)][i % 5])
    for i, t in enumerate(texts):
        _libdpcli.VSDVS_GetMcastFilterMode(t)
        if i % 400 == 399:
            _libdpcli.BFD_SetLogLevel(i)
    calls = dpsim.calls("VSDVS_GetMcastFilterMode")
    assert [c[0] for c in calls] == [None if t is None else t.encode() for t in texts]
    assert all(c[1] != 0 for c in calls)  # the output, never null
    assert dpsim.calls("BFD_SetLogLevel") == [(i,) for i in range(399, 2000, 400)]
    # A run goes on across a read of the log, and starts afresh after a clear.
    _libdpcli.VSDVS_GetMcastFilterMode("vs0")
    assert len(dpsim.calls("VSDVS_GetMcastFilterMode")) == 2001
    dpsim.clear_calls()
    for _ in range(3):
        _libdpcli.VSDVS_GetMcastFilterMode("vs0")
    assert [c[0] for c in dpsim.calls("VSDVS_GetMcastFilterMode")] == [b"vs0"] * 3


@pytest.mark.parametrize("level, read", [(0, 0), (7, 7), (-1, 0xFFFFFFFF),
                                         (-(2**31), 2**31), (2**31 - 1, 2**31 - 1)])
def test_bfd_log_level_keeps_32_bits(level, read):
    assert _libdpcli.BFD_SetLogLevel(level) == _libdpcli.HYP_OK
    assert _libdpcli.BFD_GetLogLevel() == read
    assert dpsim.calls("BFD_SetLogLevel") == [(level,)]


@pytest.mark.parametrize("func, value, result", [
    ("DVSLoadConfig", 5, 5),
    ("DVSLoadConfig", -1, -1),
    ("DVSLoadConfig", 0x8BAD0001, 0x8BAD0001 - 2**32),  # top bit set: negative
    ("DVSLoadConfig", -(2**31), -(2**31)),
    ("KCP_CharDevInit", 0xBAD0003, 0xBAD0003),
    ("BFD_GetLogLevel", 0x80000000, 0x80000000),
    ("BFD_GetLogLevel", -1, 0xFFFFFFFF),  # read back unsigned
    ("BFD_GetLogLevel", 2**32 - 1, 2**32 - 1),
    ("KCP_GetDVSList", 0, None),
    ("HYP_ReturnStatusToString", 0, None),
])
def test_set_result_is_returned_and_logged(func, value, result):
    dpsim.set_result(func, value)
    args = (0,) if func == "HYP_ReturnStatusToString" else ()
    assert call(func, *args) == result
    assert call(func, *args) == result
    assert dpsim.calls(func) == [args, args]


def test_set_result_does_nothing_else():
    dpsim.set_result("BFD_SetLogLevel", _libdpcli.HYP_BAD_PARAM)
    assert _libdpcli.BFD_SetLogLevel(9) == _libdpcli.HYP_BAD_PARAM
    dpsim.clear_faults()
    assert _libdpcli.BFD_GetLogLevel() == 0
    assert dpsim.calls("BFD_SetLogLevel") == [(9,)]


def test_faults_are_per_function_and_the_latest_wins():
    dpsim.set_raise("DVSLoadConfig", KeyError, "first")
    dpsim.set_result("DVSLoadConfig", 4)
    assert _libdpcli.DVSLoadConfig() == 4
    assert _libdpcli.DVSState_ConfigReset() == _libdpcli.HYP_OK
    dpsim.set_result("DVSLoadConfig", 6)
    dpsim.set_raise("DVSLoadConfig", IndexError, "second")
    with pytest.raises(IndexError, match="^second$"):
        _libdpcli.DVSLoadConfig()


@pytest.mark.parametrize("exc_type, message", [
    (KeyError, "msg"),
    (ValueError, ""),
    (Custom, "h\u00e9llo \u2713 w\u00f6rld"),
])
def test_set_raise_raises_exactly_then_clears(exc_type, message):
    dpsim.set_raise("KCP_CharDevInit", exc_type, message)
    for _ in range(2):
        with pytest.raises(exc_type) as info:
            _libdpcli.KCP_CharDevInit()
        assert type(info.value) is exc_type
        assert info.value.args == (message,)
    dpsim.clear_faults()
    assert _libdpcli.KCP_CharDevInit() == _libdpcli.HYP_OK
    assert dpsim.calls("KCP_CharDevInit") == [(), (), ()]


def test_set_raise_with_arguments_logs_them():
    dpsim.set_raise("BFD_SetLogLevel", KeyError, "no")
    with pytest.raises(KeyError):
        _libdpcli.BFD_SetLogLevel(-4)
    assert dpsim.calls("BFD_SetLogLevel") == [(-4,)]
    assert _libdpcli.BFD_GetLogLevel() == 0


def test_exception_class_is_held_only_while_set():
    class Temporary(Exception):
        pass

    ref = weakref.ref(Temporary)
    dpsim.set_raise("DVSLoadConfig", Temporary, "kept")
    del Temporary
    gc.collect()
    with pytest.raises(Exception, match="^kept$") as info:
        _libdpcli.DVSLoadConfig()
    assert type(info.value) is ref()
    del info
    dpsim.clear_faults()
    gc.collect()
    assert ref() is None


def test_panic_is_logged_and_returns():
    assert _libdpcli.Panic("text", 1, 2) is None
    assert _libdpcli.Panic("") is None
    assert dpsim.calls("Panic") == [(b"text", 0), (b"", 0)]


def test_status_texts():
    ok = _libdpcli.HYP_ReturnStatusToString(_libdpcli.HYP_OK)
    assert ok == "Success"
    assert _libdpcli.HYP_ReturnStatusToString(_libdpcli.HYP_NOT_FOUND) == "Not found"
    generic = _libdpcli.HYP_ReturnStatusToString(12345)
    assert isinstance(generic, str) and generic
    assert _libdpcli.HYP_ReturnStatusToString(-1) == generic
    statuses = {name: getattr(_libdpcli, name) for name in dir(_libdpcli)
                if name.startswith("HYP_") and isinstance(getattr(_libdpcli, name), int)
                and (0xBAD0001 <= getattr(_libdpcli, name) <= 0xBADFFFF
                     or name == "HYP_GENERIC_LINUX_ERROR")}
    assert len(statuses) > 300
    texts = {name: _libdpcli.HYP_ReturnStatusToString(value)
             for name, value in statuses.items()}
    assert all(isinstance(t, str) and t not in (generic, ok) for t in texts.values())
    assert texts["HYP_BAD_PARAM"] == "Bad param"
    assert len(set(texts.values())) == len(set(statuses.values()))
    assert dpsim.calls("HYP_ReturnStatusToString")[:3] == [(0,), (_libdpcli.HYP_NOT_FOUND,),
                                                           (12345,)]


@pytest.mark.parametrize("control, args", [
    (dpsim.set_result, (0,)),
    (dpsim.set_raise, (KeyError, "m")),
    (dpsim.calls, ()),
])
@pytest.mark.parametrize("func", ["NoSuchFunction", "", "SWIG_PyInstanceMethod_New",
                                  "kcp_chardevinit", "DVSLoadConfig\0"])
def test_unknown_function_names(control, args, func):
    with pytest.raises(ValueError):
        control(func, *args)


@pytest.mark.parametrize("func, value, error", [
    ("KCP_GetDVSList", 1, ValueError),
    ("KCP_GetDVSList", -1, ValueError),
    ("HYP_ReturnStatusToString", 1, ValueError),
    ("DVSLoadConfig", 2**32, ValueError),
    ("DVSLoadConfig", -(2**31) - 1, ValueError),
    ("BFD_GetLogLevel", 2**64, ValueError),
    ("DVSLoadConfig", "1", TypeError),
    ("DVSLoadConfig", 1.0, TypeError),
    ("DVSLoadConfig", None, TypeError),
])
def test_set_result_refuses_values(func, value, error):
    with pytest.raises(error):
        dpsim.set_result(func, value)


@pytest.mark.parametrize("func, exc_type, message, error", [
    ("KCP_CharDevInit", KeyError("x"), "m", TypeError),
    ("KCP_CharDevInit", int, "m", TypeError),
    ("KCP_CharDevInit", None, "m", TypeError),
    ("KCP_CharDevInit", KeyError, b"m", TypeError),
    ("KCP_CharDevInit", KeyError, None, TypeError),
    ("KCP_CharDevInit", KeyError, "a\0b", ValueError),
    ("Panic", KeyError, "m", ValueError),  # Panic runs outside the bridge
])
def test_set_raise_refuses_arguments(func, exc_type, message, error):
    with pytest.raises(error):
        dpsim.set_raise(func, exc_type, message)
    # Nothing was set: a jump from Panic would land in a dead frame.
    assert _libdpcli.KCP_CharDevInit() == _libdpcli.HYP_OK
    assert _libdpcli.Panic("still here") is None
