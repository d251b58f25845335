"""The distributed switch state store's wrappers: conversions, results and
the calls the library receives."""

import pytest

import _libdpcli as m
import dpsim
import libdpcli


def in_method(name, n, type_text):
    return f"in method '{name}', argument {n} of type '{type_text}'"


# function, arguments, position, declared type, exception
BAD_ARGUMENTS = [
    ("DVSAliasToSwitchId", ("a", "x" * 65), 2, "char [64]", TypeError),
    ("DVSPortsetNameToAlias", ("a", "x" * 129), 2, "char [128]", TypeError),
    ("DVSHYP_SwitchSetMaxPorts", ("s", -1), 2, "hyp_uint32", OverflowError),
    ("DVSHYP_SwitchAdd", ("s", "a", 2**32, 1), 3, "hyp_uint32", OverflowError),
    ("DVSHYP_SwitchSetVersion", ("s", "1"), 2, "FABVersion", TypeError),
    ("DVSHYP_SwitchPortList", ("s", None, 2**31), 3, "DVSPortType", OverflowError),
    ("DVSState_PortForEach", (None, lambda a, b: 0, None), 2, "DVSPortCallback", TypeError),
    ("DVSData_Alloc", (None, print, None), 2, "DVSData_MemAlloc", TypeError),
    ("DVSHYP_PortGetByExternalId", ("s", "e", libdpcli.hyp_Name()), 3,
     "OpaqueDVPortData **", TypeError),
    ("DVSHYP_StateGet", (None, libdpcli.hyp_Name()), 2, "int *", TypeError),
]


@pytest.mark.parametrize("name, args, n, type_text, exc", BAD_ARGUMENTS,
                         ids=[c[0] for c in BAD_ARGUMENTS])
def test_bad_arguments_name_their_position_and_type(name, args, n, type_text, exc):
    with pytest.raises(exc) as e:
        getattr(m, name)(*args)
    assert str(e.value) == in_method(name, n, type_text)
    assert dpsim.calls(name) == []  # nothing reached the library


def test_fixed_buffers_take_their_full_width():
    m.DVSAliasToSwitchId("alias", "x" * 64)
    m.DVSPortsetNameToAlias("ps", "y" * 128)
    assert dpsim.calls("DVSAliasToSwitchId") == [(b"alias", b"x" * 64)]
    assert dpsim.calls("DVSPortsetNameToAlias") == [(b"ps", b"y" * 128)]


def test_results_by_kind():
    dpsim.set_result("DVPortExist", 1)
    assert m.DVPortExist("s", "p") == "\x01"  # a one-character str, not a bool
    dpsim.set_result("DVS_Version", -1)
    assert m.DVS_Version(None) == 2**32 - 1
    dpsim.set_result("DVS_GetMaxPorts", -1)
    assert m.DVS_GetMaxPorts(None) == -1
    dpsim.set_result("DVSState_SwitchFindByAlias", 0)
    assert m.DVSState_SwitchFindByAlias("nobody") is None
    dpsim.set_result("DVSState_PortFind", 0)
    assert m.DVSState_PortFind("s", "p") is None
    dpsim.set_result("DVS_SwitchName", 0)
    assert m.DVS_SwitchName(None) is None


def test_iteration_with_null_callback_and_data():
    assert m.DVSState_SwitchForEach(None, None) is None
    assert dpsim.calls("DVSState_SwitchForEach") == [(0, 0)]


def test_a_raise_through_the_bridge():
    dpsim.set_raise("DVSHYP_SwitchAdd", LookupError, "kernel store gone")
    with pytest.raises(LookupError, match="^kernel store gone$"):
        m.DVSHYP_SwitchAdd("s", "a", 8, 1)
