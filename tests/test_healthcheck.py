"""Health checks: the library's wrappers, the dict and range-list layer over
them, the VLAN bitmap conversions, and the checks the simulated host keeps
per switch and port."""

import ctypes
import random

import pytest

import _libdpcli as m
import dpsim
import libdpcli

SWITCH = "dvs-hc"


def make_switch(name=SWITCH):
    assert m.VSDVS_CreateVSwitch(name, name + "-alias", "", 0, 0, 0, 0, 0) == m.HYP_OK
    return name


def text(status):
    return m.HYP_ReturnStatusToString(status)


def bitmap(vlans=(), words=None):
    """A HealthCheckVLANBitmap record with the given VLAN IDs (or 64 words)."""
    record = libdpcli.HealthCheckVLANBitmap()
    if words is None:
        words = [0] * 64
        for v in vlans:
            words[v // 64] |= 1 << (v % 64)
    data = b"".join(w.to_bytes(8, "little") for w in words)
    ctypes.memmove(int(record.this), data, 512)
    return record


def vlans_of(record):
    data = ctypes.string_at(int(getattr(record, "this", record)), 512)
    words = [int.from_bytes(data[i:i + 8], "little") for i in range(0, 512, 8)]
    return {64 * w + b for w in range(64) for b in range(64) if words[w] >> b & 1}


def runs(vlans):
    """The maximal runs of a set of VLAN IDs, ascending: the reference."""
    out = []
    for v in sorted(vlans):
        if out and out[-1][1] == v - 1:
            out[-1] = (out[-1][0], v)
        else:
            out.append((v, v))
    return out


# ---- the library's wrappers

NAME_ONLY = ["HealthCheck_ClearTeamCheck", "HealthCheck_ClearVLANMTUCheck"]
# (function, record it takes, the declared type its argument error names)
NAME_AND_RECORD = [
    ("HealthCheck_GetTeamCheckDeploy", "HealthCheckDeploy", "HealthCheckDeploy *"),
    ("HealthCheck_DeployTeamCheck", "HealthCheckDeploy", "HealthCheckDeploy const *"),
    ("HealthCheck_GetVLANMTUCheckDeploy", "HealthCheckDeploy", "HealthCheckDeploy *"),
    ("HealthCheck_DeployVLANMTUCheck", "HealthCheckDeploy", "HealthCheckDeploy const *"),
    ("HealthCheck_GetVLANMTUCheckParam", "HealthCheckVLANBitmap", "HealthCheckVLANBitmap *"),
    ("HealthCheck_SetVLANMTUCheckParam", "HealthCheckVLANBitmap",
     "HealthCheckVLANBitmap const *"),
]


@pytest.mark.parametrize("func", NAME_ONLY)
def test_an_unknown_switch_is_not_found(func):
    assert getattr(m, func)("nosuch") == m.HYP_NOT_FOUND
    assert getattr(m, func)(None) == m.HYP_BAD_PARAM
    assert dpsim.calls(func) == [(b"nosuch",), (None,)]


@pytest.mark.parametrize("func, record", [c[:2] for c in NAME_AND_RECORD])
def test_record_calls_need_a_switch_and_a_record(func, new, record):
    rec = new(record)
    assert getattr(m, func)("nosuch", rec) == m.HYP_NOT_FOUND
    assert getattr(m, func)("nosuch", None) == m.HYP_BAD_PARAM
    assert getattr(m, func)(None, rec) == m.HYP_BAD_PARAM
    assert dpsim.calls(func) == [(b"nosuch", int(rec)), (b"nosuch", 0), (None, int(rec))]


@pytest.mark.parametrize("func, declared", [(c[0], c[2]) for c in NAME_AND_RECORD])
def test_record_calls_name_the_record_type(func, declared, new):
    with pytest.raises(TypeError) as info:
        getattr(m, func)("sw", new("hyp_Name"))
    assert str(info.value) == f"in method '{func}', argument 2 of type '{declared}'"
    assert dpsim.calls(func) == []


@pytest.mark.parametrize("flag, status", [("x", m.HYP_NOT_FOUND), ("", m.HYP_NOT_FOUND),
                                          (None, m.HYP_BAD_PARAM)])
def test_team_param_takes_a_text_copy_for_the_flag(flag, status):
    # hyp_Bool * shares char *'s descriptor: a str is passed as a fresh copy,
    # and the library's write to it is lost.
    assert m.HealthCheck_GetTeamCheckParam("nosuch", flag) == status
    (call,) = dpsim.calls("HealthCheck_GetTeamCheckParam")
    assert call[0] == b"nosuch" and (call[1] == 0) == (flag is None)


@pytest.mark.parametrize("flag", [1, b"x", 1.5])
def test_team_param_refuses_what_is_no_text(flag):
    with pytest.raises(TypeError) as info:
        m.HealthCheck_GetTeamCheckParam("sw", flag)
    assert str(info.value) == ("in method 'HealthCheck_GetTeamCheckParam', "
                               "argument 2 of type 'hyp_Bool *'")


@pytest.mark.parametrize("flag, sent", [(1, 1), (0, 0), (-128, -128), (127, 127), ("x", 120),
                                        ("\x01", 1), ("", 0), (None, 0)])
def test_set_team_param_passes_one_character(flag, sent):
    assert m.HealthCheck_SetTeamCheckParam("nosuch", flag) == m.HYP_NOT_FOUND
    assert dpsim.calls("HealthCheck_SetTeamCheckParam") == [(b"nosuch", sent)]


@pytest.mark.parametrize("flag, error", [(128, OverflowError), (-129, OverflowError),
                                         ("xy", TypeError), (1.0, TypeError)])
def test_set_team_param_refuses_a_bad_flag(flag, error):
    with pytest.raises(error) as info:
        m.HealthCheck_SetTeamCheckParam("sw", flag)
    assert str(info.value) == ("in method 'HealthCheck_SetTeamCheckParam', "
                               "argument 2 of type 'hyp_Bool'")


@pytest.mark.parametrize("func, record", [
    ("HealthCheck_GetVLANCheckResult", "HealthCheckVLANResult"),
    ("HealthCheck_GetMTUCheckResult", "HealthCheckMTUResult"),
])
def test_result_calls_take_a_pointer_to_the_result_pointer(func, record, new):
    assert getattr(m, func)("nosuch", "1", None) == m.HYP_BAD_PARAM
    assert getattr(m, func)(None, "1", None) == m.HYP_BAD_PARAM
    # The record itself is not a pointer to one.
    with pytest.raises(TypeError) as info:
        getattr(m, func)("sw", "1", new(record))
    assert str(info.value) == f"in method '{func}', argument 3 of type '{record} **'"


def test_free_memory_leaves_what_it_did_not_hand_out(new):
    # A record of Python's given to the release function stays Python's.
    deploy = new("HealthCheckDeploy")
    m.HealthCheckDeploy_interval_set(deploy, 7)
    assert m.HealthCheck_FreeMemory(deploy) is None
    assert m.HealthCheck_FreeMemory(None) is None
    assert m.HealthCheckDeploy_interval_get(deploy) == 7
    assert dpsim.calls("HealthCheck_FreeMemory") == [(int(deploy),), (0,)]


# ---- bitmap to range list

BITMAPS = [
    ("empty", set(), []),
    ("full", set(range(4096)), [(0, 4095)]),
    ("63 and 64", {63, 64}, [(63, 64)]),
    ("10 and 12", {10, 12}, [(10, 10), (12, 12)]),
    ("first", {0}, [(0, 0)]),
    ("last", {4095}, [(4095, 4095)]),
    ("word 0", set(range(64)), [(0, 63)]),
    ("bit 63 alone", {63}, [(63, 63)]),
    ("three words", set(range(60, 200)), [(60, 199)]),
    ("across a gap word", {0, 127, 128, 4000}, [(0, 0), (127, 128), (4000, 4000)]),
    ("every other", set(range(0, 128, 2)), [(v, v) for v in range(0, 128, 2)]),
    ("word runs", {1, 2, 3, 62, 63, 64, 65, 4094},
     [(1, 3), (62, 65), (4094, 4094)]),
]


@pytest.mark.parametrize("vlans, ranges", [b[1:] for b in BITMAPS], ids=[b[0] for b in BITMAPS])
def test_bitmap_gives_maximal_runs(vlans, ranges):
    out = []
    assert m.BuildPyListFromVLANBitmap(out, bitmap(vlans)) == 0
    assert out == ranges
    assert all(type(r) is tuple and len(r) == 2 for r in out)


@pytest.mark.parametrize("seed", range(8))
def test_bitmap_agrees_with_the_runs_of_its_bits(seed):
    rng = random.Random(seed)
    # Sparse and dense words, and runs across word borders.
    vlans = {v for v in range(4096) if rng.random() < (0.05, 0.5, 0.95)[seed % 3]}
    out = []
    assert m.BuildPyListFromVLANBitmap(out, bitmap(vlans)) == 0
    assert out == runs(vlans)


def test_bitmap_appends_after_what_the_list_holds():
    out = ["kept", (1, 1)]
    assert m.BuildPyListFromVLANBitmap(out, bitmap({5, 6})) == 0
    assert out == ["kept", (1, 1), (5, 6)]


def test_bitmap_conversion_reads_and_refuses():
    with pytest.raises(TypeError) as info:
        m.BuildPyListFromVLANBitmap([], m.new_hyp_Name())
    assert str(info.value) == ("in method 'BuildPyListFromVLANBitmap', argument 2 of type "
                               "'HealthCheckVLANBitmap *'")
    with pytest.raises(ValueError) as info:
        m.BuildPyListFromVLANBitmap([], None)
    assert str(info.value) == ("invalid null reference in method 'BuildPyListFromVLANBitmap', "
                               "argument 2 of type 'HealthCheckVLANBitmap *'")


@pytest.mark.parametrize("target", [(), None, "ab", {}])
def test_bitmap_conversion_appends_only_to_a_list(target):
    with pytest.raises(TypeError) as info:
        m.BuildPyListFromVLANBitmap(target, bitmap({1}))
    assert str(info.value) == ("in method 'BuildPyListFromVLANBitmap', argument 1 must be a "
                               f"list, not {type(target).__name__}")


# ---- the dict layer: arguments and texts

def test_functions_with_a_switch_name_refuse_none():
    cases = [
        (m.GetTeamCheck, (None,), "Missing DVS name"),
        (m.DeployTeamCheck, (None, 5), "Missing DVS name"),
        (m.ClearTeamCheck, (None,), "Missing DVS name"),
        (m.GetVLANMTUCheck, (None,), "Missing DVS name"),
        (m.DeployVLANMTUCheck, (None, 5), "Missing DVS name"),
        (m.ClearVLANMTUCheck, (None,), "Missing DVS name"),
        (m.SetTeamCheckParam, (None, True), "Missing DVS name or team check param"),
        (m.SetVLANMTUCheckParam, (None, []), "Missing DVS name or VLAN MTU check param"),
        (m.SetVLANMTUCheckParam, ("sw", None), "Missing DVS name or VLAN MTU check param"),
        (m.GetVLANCheckResult, (None, "1"), "Missing DVS name or DVPort ID"),
        (m.GetVLANCheckResult, ("sw", None), "Missing DVS name or DVPort ID"),
        (m.GetMTUCheckResult, (None, "1"), "Missing DVS name or DVPort ID"),
        (m.GetMTUCheckResult, ("sw", None), "Missing DVS name or DVPort ID"),
    ]
    for func, args, message in cases:
        with pytest.raises(TypeError) as info:
            func(*args)
        assert type(info.value) is TypeError and str(info.value) == message, func.__name__
    assert all(dpsim.calls(f) == [] for f in ("HealthCheck_GetTeamCheckDeploy",
                                              "HealthCheck_DeployTeamCheck",
                                              "HealthCheck_SetVLANMTUCheckParam",
                                              "HealthCheck_GetVLANCheckResult"))


@pytest.mark.parametrize("func, args, n, spelling", [
    ("GetTeamCheck", (5,), 1, "char *"),
    ("ClearTeamCheck", (b"sw",), 1, "char *"),
    ("DeployTeamCheck", (5, 1), 1, "char *"),
    ("DeployTeamCheck", ("sw", -1), 2, "hyp_uint32"),
    ("DeployTeamCheck", ("sw", 2**32), 2, "hyp_uint32"),
    ("DeployTeamCheck", ("sw", "1"), 2, "hyp_uint32"),
    ("DeployVLANMTUCheck", ("sw", 1.0), 2, "hyp_uint32"),
    ("SetTeamCheckParam", (1, True), 1, "char *"),
    ("SetVLANMTUCheckParam", (1, []), 1, "char *"),
    ("GetVLANCheckResult", ("sw", 1), 2, "char *"),
    ("GetMTUCheckResult", (1, "1"), 1, "char *"),
])
def test_argument_errors_name_the_declared_type(func, args, n, spelling):
    with pytest.raises((TypeError, OverflowError)) as info:
        getattr(m, func)(*args)
    assert str(info.value) == f"in method '{func}', argument {n} of type '{spelling}'"


def test_the_interval_is_converted_before_the_name_is_checked():
    with pytest.raises(OverflowError) as info:
        m.DeployTeamCheck(None, -1)
    assert str(info.value) == "in method 'DeployTeamCheck', argument 2 of type 'hyp_uint32'"


@pytest.mark.parametrize("call, failing, message", [
    (lambda: m.GetTeamCheck("sw"), "HealthCheck_GetTeamCheckDeploy",
     "Failed to get team check deploy setting, err: %s"),
    (lambda: m.GetTeamCheck("sw"), "HealthCheck_GetTeamCheckParam",
     "Failed to get team check deploy parameter, err: %s"),
    (lambda: m.DeployTeamCheck("sw", 1), "HealthCheck_DeployTeamCheck",
     "Failed to deploy team check, err: %s"),
    (lambda: m.SetTeamCheckParam("sw", True), "HealthCheck_SetTeamCheckParam",
     "Failed to configure team check parameter, err: %s"),
    (lambda: m.ClearTeamCheck("sw"), "HealthCheck_ClearTeamCheck",
     "Failed to clear team check, err: %s"),
    (lambda: m.GetVLANMTUCheck("sw"), "HealthCheck_GetVLANMTUCheckDeploy",
     "Failed to get VLAN MTU check deploy setting, err: %s"),
    (lambda: m.GetVLANMTUCheck("sw"), "HealthCheck_GetVLANMTUCheckParam",
     "Failed to get VLAN MTU check deploy parameter, err: %s"),
    (lambda: m.DeployVLANMTUCheck("sw", 1), "HealthCheck_DeployVLANMTUCheck",
     "Failed to deploy VLAN MTU check, err: %s"),
    (lambda: m.SetVLANMTUCheckParam("sw", [(1, 2)]), "HealthCheck_SetVLANMTUCheckParam",
     "Failed to configure VLAN MTU check parameter, err: %s"),
    (lambda: m.ClearVLANMTUCheck("sw"), "HealthCheck_ClearVLANMTUCheck",
     "Failed to clear VLAN MTU check, err: %s"),
    (lambda: m.GetVLANCheckResult("sw", "1"), "HealthCheck_GetVLANCheckResult",
     "Failed to get VLAN health check result, err: %s"),
    (lambda: m.GetMTUCheckResult("sw", "1"), "HealthCheck_GetMTUCheckResult",
     "Failed to get MTU health check result, err: %s"),
])
@pytest.mark.parametrize("status", [m.HYP_NOT_FOUND, m.HYP_BAD_PARAM, -1])
def test_a_failure_status_is_raised_with_its_text(call, failing, message, status):
    # Every call before the failing one succeeds without writing anything.
    for f in ("HealthCheck_GetTeamCheckDeploy", "HealthCheck_GetVLANMTUCheckDeploy"):
        dpsim.set_result(f, 0)
    dpsim.set_result(failing, status)
    with pytest.raises(OSError) as info:
        call()
    assert type(info.value) is OSError
    assert str(info.value) == message % text(status)
    assert len(dpsim.calls(failing)) == 1


def test_a_null_status_text_still_makes_a_message():
    dpsim.set_result("HealthCheck_ClearTeamCheck", m.HYP_NOT_FOUND)
    dpsim.set_result("HYP_ReturnStatusToString", 0)
    with pytest.raises(OSError) as info:
        m.ClearTeamCheck("sw")
    assert str(info.value) == "Failed to clear team check, err: unknown status"


def test_team_check_dict_from_what_the_library_wrote():
    # The library succeeds and writes nothing: the zeroed records read back.
    dpsim.set_result("HealthCheck_GetTeamCheckDeploy", 0)
    dpsim.set_result("HealthCheck_GetTeamCheckParam", 0)
    got = m.GetTeamCheck("sw")
    assert got == {"enable": False, "interval": 0, "isIPHash": False}
    assert list(got) == ["enable", "interval", "isIPHash"]
    assert dpsim.calls("HealthCheck_GetTeamCheckDeploy")[0][0] == b"sw"


def test_vlan_mtu_check_dict_from_what_the_library_wrote():
    dpsim.set_result("HealthCheck_GetVLANMTUCheckDeploy", 0)
    dpsim.set_result("HealthCheck_GetVLANMTUCheckParam", 0)
    got = m.GetVLANMTUCheck("sw")
    assert got == {"enable": False, "interval": 0, "vlanBitmap": []}
    assert list(got) == ["enable", "interval", "vlanBitmap"]


@pytest.mark.parametrize("flag, sent", [
    (True, 1), (False, 0), (1, 0), (None, 0), ("yes", 0), ([1], 0), (2.0, 0), (object(), 0),
])
def test_only_true_itself_sets_the_team_flag(flag, sent):
    dpsim.set_result("HealthCheck_SetTeamCheckParam", 0)
    assert m.SetTeamCheckParam("sw", flag) is None
    assert dpsim.calls("HealthCheck_SetTeamCheckParam") == [(b"sw", sent)]


@pytest.mark.parametrize("ranges, message", [
    ([(5, 3)], "Invalid VLAN ID range (5, 3)"),
    ([(0, 4096)], "Invalid VLAN ID range (0, 4096)"),
    ([(1, 2), (4095, 4096)], "Invalid VLAN ID range (4095, 4096)"),
    ([(-1, 5)], "Invalid VLAN ID range (-1, 5)"),
    ([[1, 2]], "Invalid VLAN ID range at index 0"),
    ([(1,)], "Invalid VLAN ID range at index 0"),
    ([(1, 2, 3)], "Invalid VLAN ID range at index 0"),
    ([(1, 2), ("1", 2)], "Invalid VLAN ID range at index 1"),
    ([(1, 2), (3, 4), (1.0, 2)], "Invalid VLAN ID range at index 2"),
    ([(1, 2), 7], "Invalid VLAN ID range at index 1"),
])
def test_a_bad_range_is_refused_before_any_call(ranges, message):
    dpsim.set_result("HealthCheck_SetVLANMTUCheckParam", 0)
    with pytest.raises(ValueError) as info:
        m.SetVLANMTUCheckParam("sw", ranges)
    assert type(info.value) is ValueError and str(info.value) == message
    assert dpsim.calls("HealthCheck_SetVLANMTUCheckParam") == []


@pytest.mark.parametrize("ranges", [((1, 2),), "ab", {(1, 2): 1}])
def test_ranges_must_be_a_list(ranges):
    with pytest.raises(TypeError) as info:
        m.SetVLANMTUCheckParam("sw", ranges)
    assert str(info.value) == f"VLAN ID ranges must be a list, not {type(ranges).__name__}"


@pytest.mark.parametrize("func", [m.GetVLANCheckResult, m.GetMTUCheckResult])
def test_a_result_the_library_did_not_give_is_a_failure(func):
    dpsim.set_result("HealthCheck_GetVLANCheckResult", 0)
    dpsim.set_result("HealthCheck_GetMTUCheckResult", 0)
    with pytest.raises(OSError) as info:
        func("sw", "1")
    kind = "VLAN" if func is m.GetVLANCheckResult else "MTU"
    assert str(info.value) == f"Failed to get {kind} health check result, err: the library gave no result"
    assert dpsim.calls("HealthCheck_FreeMemory") == []


def test_a_raise_in_a_library_call_is_raised_as_is():
    dpsim.set_raise("HealthCheck_GetTeamCheckParam", KeyError, "gone")
    dpsim.set_result("HealthCheck_GetTeamCheckDeploy", 0)
    with pytest.raises(KeyError) as info:
        m.GetTeamCheck("sw")
    assert info.value.args == ("gone",)


# ---- dpsim arrangements

@pytest.mark.parametrize("kwargs, error, message", [
    (dict(vlan=[(1, 2)]), TypeError, "vlan must be a dict with the keys 'trunked' and 'untrunked'"),
    (dict(mtu={"trunked": []}), ValueError,
     "mtu has unknown keys ['trunked']; it takes 'allowed' and 'disallowed'"),
    (dict(vlan={"trunked": [(3, 1)]}), ValueError,
     "vlan['trunked'][0] = (3, 1) is not a range of VLAN IDs (0 <= first <= last <= 4095)"),
    (dict(vlan={"untrunked": [(0, 4096)]}), ValueError,
     "vlan['untrunked'][0] = (0, 4096) is not a range of VLAN IDs (0 <= first <= last <= 4095)"),
    (dict(mtu={"allowed": [(1, 2), (1,)]}), TypeError,
     "mtu['allowed'][1] must be a (first, last) pair of ints"),
    (dict(mtu={"allowed": 5}), TypeError, "mtu['allowed'] must be a list of (first, last) pairs"),
])
def test_arranged_results_are_checked(kwargs, error, message):
    with pytest.raises(error) as info:
        dpsim.set_health_result(SWITCH, "1", **kwargs)
    assert str(info.value) == message


@pytest.mark.parametrize("switch, port", [(None, "1"), ("sw", 1)])
def test_arranged_results_name_a_switch_and_a_port(switch, port):
    with pytest.raises(TypeError):
        dpsim.set_health_result(switch, port, vlan={})


# ---- the simulated host (a switch is needed)

def test_deploy_round_trip_through_the_wrappers(new):
    sw = make_switch()
    deploy = new("HealthCheckDeploy")
    m.HealthCheckDeploy_enabled_set(deploy, 1)
    m.HealthCheckDeploy_interval_set(deploy, 90)
    assert m.HealthCheck_DeployTeamCheck(sw, deploy) == m.HYP_OK
    back = new("HealthCheckDeploy")
    assert m.HealthCheck_GetTeamCheckDeploy(sw, back) == m.HYP_OK
    assert (m.HealthCheckDeploy_enabled_get(back), m.HealthCheckDeploy_interval_get(back)) == ("\x01", 90)
    # The VLAN/MTU check has a deployment of its own.
    assert m.HealthCheck_GetVLANMTUCheckDeploy(sw, back) == m.HYP_OK
    assert m.HealthCheckDeploy_interval_get(back) == 0


@pytest.mark.parametrize("interval", [0, 1, 2**32 - 1])
def test_deploying_always_enables(interval):
    sw = make_switch()
    assert m.DeployTeamCheck(sw, interval) is None
    assert m.GetTeamCheck(sw) == {"enable": True, "interval": interval, "isIPHash": False}
    assert m.DeployVLANMTUCheck(sw, interval) is None
    assert m.GetVLANMTUCheck(sw) == {"enable": True, "interval": interval, "vlanBitmap": []}


def test_team_flag_and_clear():
    sw = make_switch()
    m.DeployTeamCheck(sw, 30)
    m.SetTeamCheckParam(sw, True)
    assert m.GetTeamCheck(sw) == {"enable": True, "interval": 30, "isIPHash": True}
    m.SetTeamCheckParam(sw, 1)
    assert m.GetTeamCheck(sw)["isIPHash"] is False
    m.SetTeamCheckParam(sw, True)
    assert m.ClearTeamCheck(sw) is None
    assert m.GetTeamCheck(sw) == {"enable": False, "interval": 0, "isIPHash": False}


@pytest.mark.parametrize("ranges, vlans", [
    ([(0, 127)], set(range(128))),
    ([(0, 4095)], set(range(4096))),
    ([(4000, 4095)], set(range(4000, 4096))),
    ([], set()),
    ([(5, 5)], {5}),
    ([(63, 64)], {63, 64}),
    ([(10, 20), (15, 30), (1, 2)], set(range(10, 31)) | {1, 2}),  # overlapping, unordered
    ([(100, 300), (4095, 4095)], set(range(100, 301)) | {4095}),
])
def test_ranges_set_exactly_their_vlans(ranges, vlans, new):
    sw = make_switch()
    assert m.SetVLANMTUCheckParam(sw, ranges) is None
    record = new("HealthCheckVLANBitmap")
    assert m.HealthCheck_GetVLANMTUCheckParam(sw, record) == m.HYP_OK
    assert vlans_of(record) == vlans
    assert m.GetVLANMTUCheck(sw)["vlanBitmap"] == runs(vlans)


def test_clear_vlan_mtu_check_drops_deployment_and_vlans():
    sw = make_switch()
    m.DeployVLANMTUCheck(sw, 10)
    m.SetVLANMTUCheckParam(sw, [(1, 9)])
    assert m.ClearVLANMTUCheck(sw) is None
    assert m.GetVLANMTUCheck(sw) == {"enable": False, "interval": 0, "vlanBitmap": []}


def test_checks_are_kept_per_switch():
    a, b = make_switch("dvs-a"), make_switch("dvs-b")
    m.DeployTeamCheck(a, 5)
    m.SetVLANMTUCheckParam(b, [(7, 8)])
    assert m.GetTeamCheck(b)["enable"] is False
    assert m.GetVLANMTUCheck(a)["vlanBitmap"] == []


def test_a_port_reports_no_ranges_until_arranged():
    sw = make_switch()
    assert m.GetVLANCheckResult(sw, "1") == {"trunked": [], "untrunked": []}
    assert m.GetMTUCheckResult(sw, "1") == {"allowed": [], "disallowed": []}
    # Each result was given back to the library.
    assert len(dpsim.calls("HealthCheck_FreeMemory")) == 2


def test_arranged_results_are_reported_per_port():
    sw = make_switch()
    vlan = {"trunked": [(1, 10), (20, 20)], "untrunked": [(11, 19)]}
    mtu = {"allowed": [(0, 4095)], "disallowed": []}
    dpsim.set_health_result(sw, "7", vlan=vlan, mtu=mtu)
    got = m.GetVLANCheckResult(sw, "7")
    assert got == vlan and list(got) == ["trunked", "untrunked"]
    assert m.GetMTUCheckResult(sw, "7") == mtu
    assert m.GetVLANCheckResult(sw, "8") == {"trunked": [], "untrunked": []}
    # A check left out keeps what it reported; a key left out reports none.
    dpsim.set_health_result(sw, "7", mtu={"disallowed": [(5, 6)]})
    assert m.GetVLANCheckResult(sw, "7") == vlan
    assert m.GetMTUCheckResult(sw, "7") == {"allowed": [], "disallowed": [(5, 6)]}


def test_the_result_record_and_its_release(new):
    sw = make_switch()
    dpsim.set_health_result(sw, "3", vlan={"trunked": [(1, 2)], "untrunked": [(3, 4), (9, 9)]})
    out = [m.GetVLANCheckResult(sw, "3")]
    (get,) = dpsim.calls("HealthCheck_GetVLANCheckResult")
    (free,) = dpsim.calls("HealthCheck_FreeMemory")
    assert get[:2] == (b"dvs-hc", b"3") and free[0] != 0
    assert out == [{"trunked": [(1, 2)], "untrunked": [(3, 4), (9, 9)]}]


def test_a_raise_in_the_release_is_raised_after_the_result_is_built():
    sw = make_switch()
    dpsim.set_health_result(sw, "3", mtu={"allowed": [(1, 2)]})
    dpsim.set_raise("HealthCheck_FreeMemory", KeyError, "release")
    with pytest.raises(KeyError) as info:
        m.GetMTUCheckResult(sw, "3")
    assert info.value.args == ("release",)
    dpsim.clear_faults()
    assert m.GetMTUCheckResult(sw, "3") == {"allowed": [(1, 2)], "disallowed": []}


def test_a_reset_forgets_the_checks():
    sw = make_switch()
    m.DeployTeamCheck(sw, 5)
    dpsim.reset()
    sw = make_switch()
    assert m.GetTeamCheck(sw) == {"enable": False, "interval": 0, "isIPHash": False}
