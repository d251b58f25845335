"""The wrappers of the switch query and configuration families: their
arguments (declared types as the error messages spell them, counts, integer
bounds), their result lists when the library fails, and the arguments the
library receives."""

import pytest

import _libdpcli as m
import dpsim

# Every function of the two families: its Python arguments by declared type
# and the outputs appended to its result ("int", "bool", "ptr", "text N").
# "bytes" is a bytes object's buffer and "value" bytes or a str's text,
# neither with a message of its own.
SIGNATURES = [
    ("VSHYP_GetVSInfo", ["char const *", "VSInfo *"], []),
    ("VSHYP_GetSwitchMACLearningInfo", ["char const *", "VSMACLearningSwitchInfo *"], []),
    ("VSHYP_GetPortMACLearningStats", ["char const *", "char const *", "VSPMACLearningStats *"], []),
    ("VSHYP_GetGlobalMACLearningProps", ["VSMACLearningGlobalProps *"], []),
    ("VSHYP_SetGlobalMACLearningProps", ["VSMACLearningGlobalProps *"], []),
    ("VSHYP_GetServicePortTeamingStats", ["char const *", "VSServicePortTeamingStats *"], []),
    ("VSHYP_GetRARPStats", ["char const *", "VSRARPStats *"], []),
    ("VSHYP_PortGetTeamUplinkHint", ["hyp_SwitchPortID", "hyp_Name *"], []),
    ("VSHYP_ClearPortMACTable", ["char const *", "char const *", "VSMACEntry const *"], []),
    ("VSHYP_SetPortMACTable", ["char const *", "char const *", "VSMACEntry const *"], []),
    ("VSHYP_SetUplinkAdminLinkState", ["char const *", "char const *", "hyp_LinkState"], []),
    ("VSHYP_RefreshDevNUMAInfo", ["char const *"], []),
    ("VSHYP_DVSAliasToSwitchId", ["char const *", "char *"], []),
    ("VSHYP_RTMPortOp", ["hyp_WorldID", "hyp_SwitchPortID", "hyp_Bool"], []),
    ("VSHYP_RTMOp", ["RTMIOCtlQuery *", "RTMIOCtlMode"], []),
    ("VSHYP_RTMModOp", ["RTMModIOCtlQuery *", "RTMIOCtlMode"], []),
    ("VSHYP_GetSwitches", ["VSListType", "VSList **"], []),
    ("VSHYP_GetUplinkLinkState", ["char const *", "char const *"], ["int"]),
    ("VSHYP_GetUplinkLACPLinkState", ["char const *", "char const *"], ["int"]),
    ("VSHYP_GetMcastFilterMode", ["char const *"], ["int"]),
    ("VSHYP_GetUplinks", ["char const *"], ["ptr"]),
    ("VSHYP_GetLAGTable", ["char const *"], ["ptr"]),
    ("VSHYP_GetLSTeamingPolicyTable", ["char *"], ["ptr"]),
    ("VSHYP_GetMACTable", ["char const *", "VSMACAddrType"], ["ptr"]),
    ("VSHYP_GetTeamMACTable", ["char const *", "VSMACAddrType"], ["ptr"]),
    ("VSHYP_GetPortMACTable", ["char const *", "char const *", "VSMACAddrType"], ["ptr"]),
    ("VSHYP_GetMcastFilters", ["char const *", "hyp_SwitchPortID", "VSMcastFilterMode"], ["ptr"]),
    ("VSHYP_GetMcastFilterStats",
     ["char const *", "hyp_SwitchPortID", "VSMcastFilterMode", "bytes"], ["ptr"]),
    ("VSHYP_GetUplinkDVPortID", ["char const *"], ["text 48"]),
    ("VSHYP_GetPortLSTeamingPolicyName", ["hyp_SwitchPortID"], ["text 136"]),
    ("VSHYP_FreeMemory", ["void *"], None),
    ("VSDVS_CreateVSwitch", ["char const *", "char const *", "char const *", "hyp_uint32",
                             "hyp_Bool", "hyp_uint32", "hyp_uint32", "hyp_uint32"], []),
    ("VSDVS_DestroyVSwitch", ["char const *"], []),
    ("VSDVS_AddDVPort", ["char const *", "char const *", "hyp_uint32"], []),
    ("VSDVS_AddOpaqueDVPort", ["char const *", "char const *", "char const *"], []),
    ("VSDVS_RemoveDVPort", ["char const *", "char const *"], []),
    ("VSDVS_AddSwitchUplinkPort", ["char const *", "char const *"], []),
    ("VSDVS_RemoveSwitchUplinkPort", ["char const *", "char const *"], []),
    ("VSDVS_ClearSwitchUplinkPorts", ["char const *"], []),
    ("VSDVS_SetSwitchUplinkPorts",
     ["char const *", "VSUplinkPorts const *", "VSUplinkPortIds const *"], []),
    ("VSDVS_GetSwitchUplinkPorts", ["char const *"], ["ptr", "ptr"]),
    ("VSDVS_SetMTU", ["char const *", "hyp_uint32"], []),
    ("VSDVS_GetMTU", ["char const *", "hyp_uint32 *"], []),
    ("VSDVS_SetStaticMACAllow", ["char const *", "hyp_Bool"], []),
    ("VSDVS_GetStaticMACAllow", ["char const *"], ["bool"]),
    ("VSDVS_ClearStaticMACAllow", ["char const *"], []),
    ("VSDVS_SetLearnStatic", ["char const *", "hyp_Bool"], []),
    ("VSDVS_GetLearnStatic", ["char const *"], ["bool"]),
    ("VSDVS_ClearLearnStatic", ["char const *"], []),
    ("VSDVS_SetMACLearning", ["char const *", "VSPropMACLearning const *"], []),
    ("VSDVS_GetMACLearning", ["char const *", "VSPropMACLearning *"], []),
    ("VSDVS_ClearMACLearning", ["char const *"], []),
    ("VSDVS_SetPortMACLearning", ["char const *", "char const *", "VSPMACLearning const *"], []),
    ("VSDVS_GetPortMACLearning", ["char const *", "char const *", "VSPMACLearning *"], []),
    ("VSDVS_SetTeamingPolicy", ["char const *", "VSTeamPolicy const *"], []),
    ("VSDVS_GetTeamingPolicy", ["char const *", "VSTeamPolicy *"], []),
    ("VSDVS_ClearTeamingPolicy", ["char const *"], []),
    ("VSDVS_GetTeamingPolicyFromDVSID", ["char const *", "VSTeamPolicy *"], []),
    ("VSDVS_SetPortTeamingPolicy", ["char const *", "char const *", "VSTeamPolicy const *"], []),
    ("VSDVS_GetPortTeamingPolicy", ["char const *", "char const *", "VSTeamPolicy *"], []),
    ("VSDVS_ClearPortTeamingPolicy", ["char const *", "char const *"], []),
    ("VSDVS_SetPortTeamingOverride", ["char const *", "char const *", "char const *"], []),
    ("VSDVS_GetPortTeamingOverride", ["char const *", "char const *"], ["text 81"]),
    ("VSDVS_ClearPortTeamingOverride", ["char const *", "char const *"], []),
    ("VSDVS_SetLSTeamingPolicy", ["char const *", "LSTeamTable const *"], []),
    ("VSDVS_GetLSTeamingPolicyTable", ["char const *"], ["ptr"]),
    ("VSDVS_ClearLSTeamingPolicy", ["char const *"], []),
    ("VSDVS_SetPortLSTeamingPolicy", ["char const *", "char const *", "char const *"], []),
    ("VSDVS_GetPortLSTeamingPolicyName", ["char const *", "char const *"], ["text 136"]),
    ("VSDVS_ClearPortLSTeamingPolicy", ["char const *", "char const *"], []),
    ("VSDVS_SetTxUplinkAlways", ["char const *", "char const *", "hyp_Bool"], []),
    ("VSDVS_GetTxUplinkAlways", ["char const *", "char const *"], ["bool"]),
    ("VSDVS_SetExtraEthFilter", ["char const *", "char const *", "VSExtraEthFilter const *"], []),
    ("VSDVS_GetExtraEthFilter", ["char const *", "char const *", "VSExtraEthFilter *"], []),
    ("VSDVS_ClearExtraEthFilter", ["char const *", "char const *"], []),
    ("VSDVS_SetPortSecurity", ["char const *", "char const *", "VSPropSecurity const *"], []),
    ("VSDVS_GetPortSecurity", ["char const *", "char const *", "VSPropSecurity *"], []),
    ("VSDVS_SetPortNestedVLANTagging", ["char const *", "char const *", "hyp_Bool"], []),
    ("VSDVS_GetPortNestedVLANTagging", ["char const *", "char const *"], ["bool"]),
    ("VSDVS_ConfigureSinkPort", ["char const *", "char const *", "hyp_Bool"], []),
    ("VSDVS_IsSinkPortEnabled", ["char const *", "char const *"], ["bool"]),
    ("VSDVS_SetPortVLANPolicy", ["char const *", "char const *", "hyp_uint16", "int", "hyp_Bool",
                                 "hyp_Bool", "hyp_FABPortVIDRange *", "hyp_uint16"], []),
    ("VSDVS_GetPortVLANPolicy", ["char const *", "char const *"], ["ptr", "int"]),
    ("VSDVS_ClearPortVLANPolicy", ["char const *", "char const *"], []),
    ("VSDVS_SetPrivateVLANMap", ["char const *", "VSPvlanMapEntry const *", "int"], []),
    ("VSDVS_GetPrivateVLANMap", ["char const *"], ["ptr", "int"]),
    ("VSDVS_SetMcastFilterMode", ["char const *", "VSMcastFilterMode"], []),
    ("VSDVS_GetMcastFilterMode", ["char const *"], ["int"]),
    ("VSDVS_SetGlobProp", ["char const *", "char const *", "value", "int", "char const *",
                           "hyp_Bool"], []),
    ("VSDVS_SetHostProp", ["char const *", "char const *", "value", "int", "char const *",
                           "hyp_Bool"], []),
    ("VSDVS_SetRuntimeHostProp", ["char const *", "char const *", "value", "int",
                                  "char const *", "hyp_Bool"], []),
    ("VSDVS_SetPortProp", ["char const *", "char const *", "char const *", "value", "int",
                           "char const *", "hyp_Bool"], []),
    ("VSDVS_GetGlobProp", ["char const *", "char const *", "FABQuery *", "char const *",
                           "hyp_Bool"], []),
    ("VSDVS_GetHostProp", ["char const *", "char const *", "FABQuery *", "char const *",
                           "hyp_Bool"], []),
    ("VSDVS_GetPortProp", ["char const *", "char const *", "char const *", "FABQuery *",
                           "char const *", "hyp_Bool"], []),
    ("VSDVS_ClearGlobProp", ["char const *", "char const *", "char const *", "hyp_Bool"], []),
    ("VSDVS_ClearHostProp", ["char const *", "char const *", "char const *", "hyp_Bool"], []),
    ("VSDVS_ClearPortProp", ["char const *", "char const *", "char const *", "char const *",
                             "hyp_Bool"], []),
    ("VSDVS_DvPortIDToPortID", ["char const *", "char const *"], ["int"]),
    ("VSDVS_DvPortIDToPortIDFromDVSID", ["char const *", "char const *"], ["int"]),
    ("VSDVS_GetAliasFromPortset", ["char const *"], ["text 128"]),
    ("VSDVS_FreeMemory", ["void *"], None),
]

NAMES = [name for name, _, _ in SIGNATURES]
TYPES = {name: types for name, types, _ in SIGNATURES}
UNTYPED = {"bytes", "value"}
INTS = {"hyp_uint32", "hyp_SwitchPortID", "hyp_uint16", "hyp_Bool", "int", "hyp_LinkState",
        "hyp_WorldID", "RTMIOCtlMode", "VSListType", "VSMACAddrType", "VSMcastFilterMode"}


def valid(ctype):
    if ctype in ("char const *", "char *"):
        return "x"
    if ctype in INTS:
        return 0
    if ctype in UNTYPED:
        return b"v"
    return None  # any pointer: null


def args_of(types):
    return [valid(t) for t in types]


def test_the_table_covers_both_families():
    families = {}
    for name in NAMES:
        families.setdefault(name.split("_")[0], []).append(name)
    assert (len(families["VSHYP"]), len(families["VSDVS"])) == (31, 71)
    assert len(set(NAMES)) == len(NAMES)
    for name in NAMES:
        assert callable(getattr(m, name))


# ---- argument conversion

TYPED_POSITIONS = [(name, n, t) for name, types, _ in SIGNATURES
                   for n, t in enumerate(types, 1) if t not in UNTYPED]


@pytest.mark.parametrize("name, position, ctype", TYPED_POSITIONS)
def test_a_bad_argument_names_its_position_and_declared_type(name, position, ctype):
    args = args_of(TYPES[name])
    args[position - 1] = 1.5
    with pytest.raises(TypeError) as info:
        getattr(m, name)(*args)
    assert str(info.value) == f"in method '{name}', argument {position} of type '{ctype}'"
    assert dpsim.calls(name) == []


@pytest.mark.parametrize("name, types", [(n, t) for n, t, _ in SIGNATURES])
def test_the_argument_count_is_exact(name, types):
    for args in (args_of(types)[:-1], args_of(types) + [None]):
        with pytest.raises(TypeError, match=rf"^{name}\(\) takes"):
            getattr(m, name)(*args)
    assert dpsim.calls(name) == []


@pytest.mark.parametrize("name, position", [
    ("VSHYP_GetMcastFilterStats", 4),
    ("VSDVS_SetGlobProp", 3), ("VSDVS_SetHostProp", 3), ("VSDVS_SetRuntimeHostProp", 3),
    ("VSDVS_SetPortProp", 4),
])
@pytest.mark.parametrize("bad", [5, None, bytearray(b"v"), ["v"]])
def test_an_untyped_buffer_fails_with_the_interpreters_type_error(name, position, bad):
    types = TYPES[name]
    args = args_of(types)
    args[position - 1] = bad
    with pytest.raises(TypeError) as info:
        getattr(m, name)(*args)
    assert "in method" not in str(info.value)
    assert dpsim.calls(name) == []


@pytest.mark.parametrize("name", ["VSDVS_SetGlobProp", "VSDVS_SetPortProp"])
def test_an_earlier_bad_argument_is_reported_before_the_value(name):
    types = TYPES[name]
    args = args_of(types)
    args[0] = 7
    args[types.index("value")] = 7
    with pytest.raises(TypeError) as info:
        getattr(m, name)(*args)
    assert str(info.value) == f"in method '{name}', argument 1 of type 'char const *'"


# (function, position, value, what the library receives) at each rule's
# bounds; the value one past a bound overflows.
BOUNDS = [
    ("VSDVS_SetMTU", 2, "hyp_uint32", [0, 2**32 - 1], [-1, 2**32, 2**70]),
    ("VSHYP_GetPortLSTeamingPolicyName", 1, "hyp_SwitchPortID", [0, 2**32 - 1], [-1, 2**32]),
    ("VSDVS_SetPortVLANPolicy", 3, "hyp_uint16", [0, 65535], [-1, 65536]),
    ("VSDVS_SetPortVLANPolicy", 8, "hyp_uint16", [0, 65535], [-1, 65536]),
    ("VSDVS_SetStaticMACAllow", 2, "hyp_Bool", [-128, 127], [-129, 128]),
    ("VSHYP_RTMPortOp", 1, "hyp_WorldID", [-2**31, 2**31 - 1], [-2**31 - 1, 2**31]),
    ("VSHYP_SetUplinkAdminLinkState", 3, "hyp_LinkState", [-2**31, 2**31 - 1], [2**31]),
    ("VSDVS_SetPrivateVLANMap", 3, "int", [-2**31, 2**31 - 1], [-2**31 - 1, 2**31]),
    ("VSDVS_SetMcastFilterMode", 2, "VSMcastFilterMode", [-2**31, 2**31 - 1], [2**31]),
    ("VSHYP_RTMOp", 2, "RTMIOCtlMode", [-2**31, 2**31 - 1], [2**31]),
    ("VSHYP_GetSwitches", 1, "VSListType", [-2**31, 2**31 - 1], [2**31]),
]


@pytest.mark.parametrize("name, position, ctype, good, bad", BOUNDS)
def test_integers_pass_within_their_rule_and_overflow_outside(name, position, ctype, good, bad):
    types = TYPES[name]
    for value in good:
        args = args_of(types)
        args[position - 1] = value
        getattr(m, name)(*args)
        assert dpsim.calls(name)[-1][position - 1] == value
    for value in bad:
        args = args_of(types)
        args[position - 1] = value
        with pytest.raises(OverflowError) as info:
            getattr(m, name)(*args)
        assert str(info.value) == f"in method '{name}', argument {position} of type '{ctype}'"
    assert len(dpsim.calls(name)) == len(good)


@pytest.mark.parametrize("flag", [1, "\x01"])
def test_a_flag_given_as_int_or_one_character_passes_the_same_value(flag):
    m.VSDVS_SetStaticMACAllow("x", flag)
    assert dpsim.calls("VSDVS_SetStaticMACAllow") == [(b"x", 1)]


@pytest.mark.parametrize("name", ["VSHYP_GetMACTable", "VSHYP_GetTeamMACTable"])
@pytest.mark.parametrize("value, passed", [(3, 3), (259, 3), (-1, 255), (2**31 - 1, 255),
                                           (-2**31, 0)])
def test_the_mac_address_type_reaches_the_library_as_its_low_byte(name, value, passed):
    getattr(m, name)("x", value)
    assert dpsim.calls(name)[0][1] == passed


@pytest.mark.parametrize("value", [2**31, -2**31 - 1])
def test_a_mac_address_type_outside_int_overflows(value):
    with pytest.raises(OverflowError) as info:
        m.VSHYP_GetPortMACTable("x", "p", value)
    assert str(info.value) == "in method 'VSHYP_GetPortMACTable', argument 3 of type 'VSMACAddrType'"


def test_a_record_of_another_type_is_refused(new):
    with pytest.raises(TypeError) as info:
        m.VSHYP_GetVSInfo("x", new("VSRARPStats"))
    assert str(info.value) == "in method 'VSHYP_GetVSInfo', argument 2 of type 'VSInfo *'"
    with pytest.raises(TypeError) as info:
        m.VSDVS_GetMTU("x", new("VSInfo"))
    assert str(info.value) == "in method 'VSDVS_GetMTU', argument 2 of type 'hyp_uint32 *'"


@pytest.mark.parametrize("name", ["VSHYP_FreeMemory", "VSDVS_FreeMemory"])
def test_the_release_functions_take_none(name):
    assert getattr(m, name)(None) is None
    assert dpsim.calls(name) == [(0,)]


# ---- results when the library fails

FAILED_OUTPUT = {"int": 0, "bool": 0, "ptr": None}


@pytest.mark.parametrize("name, types, outputs", [s for s in SIGNATURES if s[2] is not None])
@pytest.mark.parametrize("status", [m.HYP_NOT_FOUND, -1])
def test_a_failure_status_comes_back_with_zeroed_outputs(name, types, outputs, status):
    dpsim.set_result(name, status)
    got = getattr(m, name)(*args_of(types))
    if not outputs:
        assert type(got) is int and got == status
    else:
        want = [status] + [FAILED_OUTPUT.get(o, "") for o in outputs]
        assert got == want
    assert len(dpsim.calls(name)) == 1


# ---- what the library receives

def logged(ctype, value):
    if ctype in ("char const *", "char *"):
        return value.encode()
    return value


@pytest.mark.parametrize("name, types, outputs", SIGNATURES)
def test_the_call_log_holds_the_arguments_in_their_contract_forms(name, types, outputs):
    dpsim.set_result(name, 0)
    args = args_of(types)
    getattr(m, name)(*args)
    (call,) = dpsim.calls(name)
    assert len(call) == len(types) + len(outputs or [])
    for ctype, value, got in zip(types, args, call):
        if ctype in UNTYPED:
            assert type(got) is int and got != 0  # the buffer's address
        elif value is None:
            assert got == 0
        else:
            assert got == logged(ctype, value)
    for output, got in zip(outputs or [], call[len(types):]):
        if output.startswith("text"):
            assert got == b""  # the zeroed buffer, read when the call is made
        else:
            assert type(got) is int and got != 0  # the output's address


RELEASES = ["VSHYP_FreeMemory", "VSDVS_FreeMemory"]


@pytest.mark.parametrize("name", RELEASES)
@pytest.mark.parametrize("made", [
    lambda: m.new_hyp_Name(),                                   # a record Python owns
    lambda: m.VSInfo_dvsName_get(m.new_VSInfo()),               # a pointer into one
    lambda: __import__("libdpcli").VSRARPStats(),               # a shadow instance
])
def test_memory_that_python_owns_is_not_released_by_the_library(name, made):
    obj = made()
    with pytest.raises(ValueError) as info:
        getattr(m, name)(obj)
    assert str(info.value) == (f"in method '{name}', argument 1 of type 'void *' is memory "
                               "that Python owns; only memory that the library handed out is "
                               "released here")
    assert dpsim.calls(name) == []


@pytest.mark.parametrize("name", RELEASES)
def test_a_released_record_passes_a_null_pointer(name):
    rec = m.new_hyp_Name()
    m.delete_hyp_Name(rec)
    assert getattr(m, name)(rec) is None
    assert dpsim.calls(name) == [(0,)]
