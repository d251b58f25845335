"""Service-plane forwarding: the bounds-checked port list indexer, which
fails through the exception bridge, and the simulated host's SPF ports,
lists and counters."""

import ctypes
import os

import pytest

import _libdpcli as m
import dpsim
import libdpcli
from diag_host import make_switch, port_id

GVM, SVM, SPF = m.SPF_PORT_TYPE_GVM, m.SPF_PORT_TYPE_SVM, m.SPF_PORT_TYPE_SPF


def arg_error(fn, n, ctype):
    return f"in method '{fn}', argument {n} of type '{ctype}'"


def exception_status():
    lib = ctypes.CDLL(m.__file__, mode=os.RTLD_NOLOAD)
    return ctypes.c_int.in_dll(lib, "exception_status").value


def port_list(count):
    """A port list of ours: the 8-byte header, no room for entries."""
    lst = libdpcli.SPF_PortList()
    lst.count = count
    return lst


# ---- the indexer

@pytest.mark.parametrize("count, index", [
    (0, 0), (0, 1), (0, -1), (0, 2**31 - 1),
    (2, 2), (2, 3), (2, -1), (2, -(2**31)),
    (0xFFFFFFFF, -1),  # -1 is 0xFFFFFFFF unsigned: never below a count
])
def test_an_index_the_count_does_not_cover_is_a_range_error(count, index):
    lst = port_list(count)
    with pytest.raises(ValueError) as info:
        m.SPF_PortList___getitem__(lst, index)
    assert type(info.value) is ValueError and str(info.value) == "Range Error"
    assert exception_status() != 0  # raised through the bridge


@pytest.mark.parametrize("index", [0, 1])
def test_an_entry_past_a_list_of_ours_is_refused(index):
    lst = port_list(2)
    with pytest.raises(ValueError) as info:
        m.SPF_PortList___getitem__(lst, index)
    assert str(info.value) == (f"SPF_PortList___getitem__: index {index} lies outside the "
                               "table's memory, which holds 0 entries")


def test_the_bridge_is_armed_again_after_a_range_error():
    with pytest.raises(ValueError):
        m.SPF_PortList___getitem__(port_list(0), 0)
    assert m.KCP_CharDevInit() == m.HYP_OK
    assert exception_status() == 0


def test_a_list_of_none_is_refused():
    with pytest.raises(ValueError) as info:
        m.SPF_PortList___getitem__(None, 0)
    assert str(info.value) == ("invalid null reference in method 'SPF_PortList___getitem__', "
                               "argument 1 of type 'SPF_PortList *'")


@pytest.mark.parametrize("args, n, ctype, error", [
    ((5, 0), 1, "SPF_PortList *", TypeError),
    ((m.new_hyp_Name(), 0), 1, "SPF_PortList *", TypeError),
    ((None, 2**31), 2, "int", OverflowError),
    ((None, "0"), 2, "int", TypeError),
])
def test_indexer_argument_errors(args, n, ctype, error):
    with pytest.raises(error) as info:
        m.SPF_PortList___getitem__(*args)
    assert type(info.value) is error
    assert str(info.value) == arg_error("SPF_PortList___getitem__", n, ctype)


# ---- the simulated host without switches

@pytest.mark.parametrize("call, args", [
    ("SPFHYP_GetPortsList", ("dvs0",)),
    ("SPFHYP_GetPortsList", (None,)),
    ("SPFHYP_GetSPFPortStats", ("dvs0",)),
    ("SPFHYP_GetSPFPortStats", (None,)),
    ("SPFHYP_GetGVMPortStats", (7,)),
    ("SPFHYP_GetSVMPortStats", (7,)),
])
def test_lists_and_counters_of_unknown_switches_and_ports_are_none(call, args):
    assert getattr(m, call)(*args) is None


def test_counters_of_a_port_that_is_not_plumbed_are_none():
    dpsim.set_spf_port_stats(GVM, 7, inputRx=1)
    dpsim.set_spf_port_stats(SVM, 7, inputRx=1)
    assert m.SPFHYP_GetGVMPortStats(7) is None and m.SPFHYP_GetSVMPortStats(7) is None
    assert dpsim.calls("SPFHYP_GetGVMPortStats") == [(7,)]


@pytest.mark.parametrize("args, status", [
    ((None, "10", GVM, "00:50:56:00:00:01"), m.HYP_BAD_PARAM),
    (("dvs0", None, GVM, "00:50:56:00:00:01"), m.HYP_BAD_PARAM),
    (("dvs0", "10", GVM, None), m.HYP_BAD_PARAM),
    (("dvs0", "10", 3, "00:50:56:00:00:01"), m.HYP_BAD_PARAM),
    (("dvs0", "10", 0xFFFFFFFF, "00:50:56:00:00:01"), m.HYP_BAD_PARAM),
    (("dvs0", "10", GVM, "00:50:56:00:00:012"), m.HYP_BAD_PARAM),  # past the 18-byte field
    (("dvs0", "10", GVM, "00:50:56:00:00:01"), m.HYP_NOT_FOUND),
    (("dvs0", "10", SPF, ""), m.HYP_NOT_FOUND),
])
def test_plumbing_checks_its_arguments_then_the_port(args, status):
    assert m.SPFHYP_PlumbSpfPort(*args) == status


@pytest.mark.parametrize("args, status", [
    (("dvs0", "10"), m.HYP_NOT_FOUND), ((None, "10"), m.HYP_BAD_PARAM),
    (("dvs0", None), m.HYP_BAD_PARAM),
])
def test_unplumbing_an_unknown_port(args, status):
    assert m.SPFHYP_UnPlumbSpfPort(*args) == status


@pytest.mark.parametrize("value, error", [(-1, OverflowError), (2**32, OverflowError),
                                          ("1", TypeError)])
def test_the_port_type_is_a_32_bit_unsigned_int(value, error):
    with pytest.raises(error) as info:
        m.SPFHYP_PlumbSpfPort("dvs0", "10", value, "mac")
    assert str(info.value) == arg_error("SPFHYP_PlumbSpfPort", 3, "hyp_uint32")
    assert dpsim.calls("SPFHYP_PlumbSpfPort") == []


def test_plumbing_reaches_the_library_as_given():
    m.SPFHYP_PlumbSpfPort("dvs0", "10", SVM, "00:50:56:00:00:01")
    assert dpsim.calls("SPFHYP_PlumbSpfPort") == [(b"dvs0", b"10", SVM, b"00:50:56:00:00:01")]


@pytest.mark.parametrize("call, args, kwargs, error, message", [
    ("set_spf_port_stats", (0, 7), {}, ValueError,
     "port_type must be SPF_PORT_TYPE_GVM (1) or SPF_PORT_TYPE_SVM (2), not 0"),
    ("set_spf_port_stats", (GVM, -1), {}, ValueError,
     "port_id must be a port id from 0 to 4294967295, not -1"),
    ("set_spf_port_stats", (GVM, "7"), {}, ValueError,
     "port_id must be a port id from 0 to 4294967295, not '7'"),
    ("set_spf_port_stats", (SVM, 7), {"inputToSvc": 1}, ValueError,
     "SPF_SVMPortStats has no field 'inputToSvc'"),
    ("set_spf_stats", (5,), {}, TypeError, "switch must be a str, not int"),
    ("set_spf_stats", ("dvs0",), {"inputRx": 1}, ValueError,
     "SPF_SPFPortStats has no field 'inputRx'"),
])
def test_arranging_counters_checks_them(call, args, kwargs, error, message):
    with pytest.raises(error) as info:
        getattr(dpsim, call)(*args, **kwargs)
    assert type(info.value) is error and str(info.value) == message


# ---- the simulated host with switches

@pytest.fixture
def host():
    make_switch("dvs0", ports=["10", "11", "12"])
    make_switch("dvs1", alias="dvs-alias-1", ports=["20"])
    return {p: port_id("dvs0", p) for p in ("10", "11", "12")}


def test_plumbed_ports_are_listed_in_order(host):
    assert m.SPFHYP_GetPortsList("dvs0").count == 0
    for dvport, kind in (("11", SVM), ("10", GVM), ("12", SPF)):
        assert m.SPFHYP_PlumbSpfPort("dvs0", dvport, kind, "00:50:56:00:00:01") == m.HYP_OK
    lst = m.SPFHYP_GetPortsList("dvs0")
    assert isinstance(lst, libdpcli.SPF_PortList) and lst.this.own() is False
    assert (lst.count, lst.size) == (3, 8 + 3 * 8)
    assert [m.SPF_PortList___getitem__(lst, i).portID for i in range(3)] == [
        host["11"], host["10"], host["12"]]
    second = m.SPF_PortList___getitem__(lst, 1)
    assert (second.type, second.this.own()) == (GVM, True)
    with pytest.raises(ValueError, match="^Range Error$"):
        m.SPF_PortList___getitem__(lst, 3)
    assert m.SPFHYP_GetPortsList("dvs1").count == 0


def test_a_copied_entry_outlives_the_list(host):
    m.SPFHYP_PlumbSpfPort("dvs0", "10", GVM, "mac")
    entry = m.SPF_PortList___getitem__(m.SPFHYP_GetPortsList("dvs0"), 0)
    dpsim.reset()  # the library's lists are gone
    assert (entry.type, entry.portID) == (GVM, host["10"])


def test_plumbing_twice_exists_and_unplumbing_removes(host):
    assert m.SPFHYP_PlumbSpfPort("dvs0", "10", GVM, "mac") == m.HYP_OK
    assert m.SPFHYP_PlumbSpfPort("dvs0", "10", SVM, "mac") == m.HYP_EXISTS
    assert m.SPFHYP_PlumbSpfPort("dvs0", "13", GVM, "mac") == m.HYP_NOT_FOUND
    assert m.SPFHYP_PlumbSpfPort("dvs1", "10", GVM, "mac") == m.HYP_NOT_FOUND
    assert m.SPFHYP_UnPlumbSpfPort("dvs0", "10") == m.HYP_OK
    assert m.SPFHYP_UnPlumbSpfPort("dvs0", "10") == m.HYP_NOT_FOUND
    assert m.SPFHYP_GetPortsList("dvs0").count == 0
    assert m.SPFHYP_GetGVMPortStats(host["10"]) is None


def test_port_counters_are_kept_in_place_and_start_from_zero(host):
    m.SPFHYP_PlumbSpfPort("dvs0", "10", GVM, "mac")
    m.SPFHYP_PlumbSpfPort("dvs0", "11", SVM, "mac")
    gvm = m.SPFHYP_GetGVMPortStats(host["10"])
    assert gvm.this.own() is False and gvm.inputRx == 0
    dpsim.set_spf_port_stats(GVM, host["10"], inputRx=5, outputErrRestoreSrcPort=2**64 - 1)
    assert (gvm.inputRx, gvm.outputErrRestoreSrcPort) == (5, 2**64 - 1)  # the same memory
    dpsim.set_spf_port_stats(SVM, host["11"], outputErrRestore=3)
    assert m.SPFHYP_GetSVMPortStats(host["11"]).outputErrRestore == 3
    assert m.SPFHYP_GetSVMPortStats(host["10"]) is None  # plumbed as guest-side
    m.SPFHYP_UnPlumbSpfPort("dvs0", "10")
    m.SPFHYP_PlumbSpfPort("dvs0", "10", GVM, "mac")
    assert gvm.inputRx == 0


def test_switch_counters(host):
    stats = m.SPFHYP_GetSPFPortStats("dvs0")
    assert stats.this.own() is False and stats.inputPkts == 0
    dpsim.set_spf_stats("dvs0", inputPkts=4, outputErrBadPktCopy=9)
    assert (stats.inputPkts, stats.outputErrBadPktCopy) == (4, 9)
    assert m.SPFHYP_GetSPFPortStats("dvs1").inputPkts == 0
