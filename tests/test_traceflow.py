"""Traceflow: the library's wrappers and their conversions, the owned
records they hand out, the per-port counters, and what the simulated host
keeps."""

import ctypes

import pytest

import _libdpcli as m
import dpsim
import libdpcli

SWITCH = "dvs-tf"
MAC1, MAC2 = "00:50:56:aa:bb:01", "00:50:56:AA:BB:02"
COUNTERS = ["tx_total", "tx_overlay", "tx_mtuExceeded", "tx_tso", "tx_unsupported",
            "tx_dscpCollided", "tx_failure", "rx_total"]


def make_switch(name=SWITCH):
    assert m.VSDVS_CreateVSwitch(name, name + "-alias", "", 0, 0, 0, 0, 0) == m.HYP_OK
    return name


def request(switch=SWITCH, port="5", src=MAC1, dst=MAC2, *rest):
    args = (switch, port, src, dst) + (rest or (0x0A000001, 0x0A000002, 64, 1, 2))
    return m.TFHYP_CreateRequest(*args)


# ---- probe requests

CREATE_TYPES = ["char const *"] * 4 + ["hyp_uint32", "hyp_uint32", "hyp_uint16", "hyp_uint64",
                                       "hyp_uint64"]


@pytest.mark.parametrize("position, value, error", [
    (7, 65536, OverflowError), (7, -1, OverflowError), (5, 2**32, OverflowError),
    (6, "1", TypeError), (8, 2**64, TypeError), (9, -1, TypeError), (1, 5, TypeError),
    (4, b"mac", TypeError),
])
def test_create_request_argument_errors(position, value, error):
    args = [SWITCH, "5", MAC1, MAC2, 1, 2, 3, 4, 5]
    args[position - 1] = value
    with pytest.raises(error) as info:
        m.TFHYP_CreateRequest(*args)
    assert type(info.value) is error
    assert str(info.value) == (f"in method 'TFHYP_CreateRequest', argument {position} of type "
                               f"'{CREATE_TYPES[position - 1]}'")
    assert dpsim.calls("TFHYP_CreateRequest") == []


def test_create_request_passes_its_arguments():
    assert m.TFHYP_CreateRequest("nosuch", "5", MAC1, MAC2, 2**32 - 1, 0, 65535, 2**64 - 1,
                                 7) == m.HYP_NOT_FOUND
    assert dpsim.calls("TFHYP_CreateRequest") == [
        (b"nosuch", b"5", MAC1.encode(), MAC2.encode(), 2**32 - 1, 0, 65535, 2**64 - 1, 7)]


@pytest.mark.parametrize("args", [
    (None, "5", MAC1, MAC2), (SWITCH, None, MAC1, MAC2), (SWITCH, "5", None, MAC2),
    (SWITCH, "5", MAC1, None), (SWITCH, "5", "00:50:56:aa:bb", MAC2),
    (SWITCH, "5", MAC1, "00:50:56:aa:bb:0g"), (SWITCH, "5", MAC1 + ":00", MAC2),
    (SWITCH, "5", "00-50-56-aa-bb-01", MAC2), (SWITCH, "5", "", MAC2),
])
def test_a_request_needs_its_texts_and_mac_addresses(args):
    assert request(*args) == m.HYP_BAD_PARAM


# ---- the switch's configuration

@pytest.mark.parametrize("enable, sent", [(1, 1), ("\x01", 1), (0, 0), ("x", 120), (-1, -1),
                                          (None, 0)])
def test_set_config_passes_one_character(enable, sent):
    assert m.TFHYP_SetTraceflowConfig("nosuch", enable) == m.HYP_NOT_FOUND
    assert dpsim.calls("TFHYP_SetTraceflowConfig") == [(b"nosuch", sent)]


@pytest.mark.parametrize("enable, error", [(128, OverflowError), ("on", TypeError),
                                           (1.0, TypeError)])
def test_set_config_refuses_what_is_no_character(enable, error):
    with pytest.raises(error) as info:
        m.TFHYP_SetTraceflowConfig(SWITCH, enable)
    assert str(info.value) == "in method 'TFHYP_SetTraceflowConfig', argument 2 of type 'hyp_Bool'"


@pytest.mark.parametrize("func, args", [("TFHYP_SetTraceflowConfig", (1,)),
                                        ("TFHYP_ClearTraceflowConfig", ())])
def test_config_needs_a_known_switch(func, args):
    assert getattr(m, func)("nosuch", *args) == m.HYP_NOT_FOUND
    assert getattr(m, func)(None, *args) == m.HYP_BAD_PARAM


# ---- in-band telemetry

def int_config(mode, bit=0, value=0):
    config = libdpcli.TFIoctlINTConfig()
    config.mode, config.dscpBit, config.dscpValue = mode, bit, value
    return config


def test_int_config_starts_off():
    config = m.TFHYP_GetINTConfig()
    assert type(config) is libdpcli.TFIoctlINTConfig and config.thisown
    assert (config.mode, config.dscpBit, config.dscpValue) == (m.TF_IOCTL_INT_MODE_NONE, 0, 0)


@pytest.mark.parametrize("mode, bit, value", [
    (m.TF_IOCTL_INT_MODE_NONE, 0, 0), (m.TF_IOCTL_INT_MODE_DSCP_BIT, 5, 0),
    (m.TF_IOCTL_INT_MODE_DSCP_VALUE, 0, 46), (m.TF_IOCTL_INT_MODE_DSCP_VALUE, 255, 255),
])
def test_int_config_round_trip(mode, bit, value):
    assert m.TFHYP_SetINTConfig(int_config(mode, bit, value)) == m.HYP_OK
    got = m.TFHYP_GetINTConfig()
    assert (got.mode, got.dscpBit, got.dscpValue) == (mode, bit, value)


@pytest.mark.parametrize("mode", [3, -1, 2**31 - 1])
def test_int_config_refuses_an_unknown_mode(mode):
    m.TFHYP_SetINTConfig(int_config(m.TF_IOCTL_INT_MODE_DSCP_BIT, 3))
    assert m.TFHYP_SetINTConfig(int_config(mode, 1, 1)) == m.HYP_BAD_PARAM
    assert m.TFHYP_GetINTConfig().dscpBit == 3  # unchanged


def test_int_config_needs_a_record():
    assert m.TFHYP_SetINTConfig(None) == m.HYP_BAD_PARAM
    with pytest.raises(TypeError) as info:
        m.TFHYP_SetINTConfig(libdpcli.TFIoctlPortStats())
    assert str(info.value) == "in method 'TFHYP_SetINTConfig', argument 1 of type 'TFIoctlINTConfig *'"


def test_each_int_config_is_a_copy_of_its_own():
    first, second = m.TFHYP_GetINTConfig(), m.TFHYP_GetINTConfig()
    assert int(first.this) != int(second.this)
    first.dscpBit = 9
    assert second.dscpBit == 0 and m.TFHYP_GetINTConfig().dscpBit == 0
    # Python owns it: its destructor releases it.
    m.delete_TFIoctlINTConfig(first)
    assert int(first.this) == 0


@pytest.mark.parametrize("func, args", [("TFHYP_GetINTConfig", ()), ("TFHYP_GetPortStats", (1,))])
def test_a_null_record_is_none(func, args):
    dpsim.set_result(func, 0)
    assert getattr(m, func)(*args) is None


# ---- per-port counters

def test_counters_start_at_zero():
    stats = m.TFHYP_GetPortStats(7)
    assert type(stats) is libdpcli.TFIoctlPortStats and stats.thisown
    assert [getattr(m, "TFIoctlPortStats_get_" + c)(stats) for c in COUNTERS] == [0] * 8
    assert dpsim.calls("TFHYP_GetPortStats") == [(7,)]


def test_arranged_counters_are_reported_per_port():
    dpsim.set_traceflow_port_stats(7, tx_total=10, rx_total=2**64 - 1)
    dpsim.set_traceflow_port_stats(7, tx_failure=3)  # the others keep their values
    stats = m.TFHYP_GetPortStats(7)
    assert [getattr(stats, "get_" + c)() for c in COUNTERS] == [10, 0, 0, 0, 0, 0, 3, 2**64 - 1]
    assert m.TFIoctlPortStats_get_tx_total(m.TFHYP_GetPortStats(8)) == 0
    dpsim.reset()
    assert m.TFHYP_GetPortStats(7).tx_total == 0


@pytest.mark.parametrize("index, counter", list(enumerate(COUNTERS)))
def test_each_counter_reads_its_own_eight_bytes(index, counter):
    stats = libdpcli.TFIoctlPortStats()
    data = b"".join((0xFFFFFFFFFFFFFFFF if i == index else i + 1).to_bytes(8, "little")
                    for i in range(8))
    ctypes.memmove(int(stats.this), data, 64)
    value = getattr(m, "TFIoctlPortStats_get_" + counter)(stats)
    assert value == 18446744073709551615 and getattr(stats, counter) == value


@pytest.mark.parametrize("counter", COUNTERS)
def test_counter_readers_refuse_other_records_and_none(counter):
    reader = "TFIoctlPortStats_get_" + counter
    with pytest.raises(TypeError) as info:
        getattr(m, reader)(libdpcli.TFIoctlINTConfig())
    assert str(info.value) == f"in method '{reader}', argument 1 of type 'TFIoctlPortStats *'"
    with pytest.raises(ValueError) as info:
        getattr(m, reader)(None)
    assert str(info.value) == (f"invalid null reference in method '{reader}', argument 1 of "
                               "type 'TFIoctlPortStats *'")


def test_counters_of_a_released_record_are_refused():
    stats = m.TFHYP_GetPortStats(1)
    m.delete_TFIoctlPortStats(stats)
    with pytest.raises(ValueError, match="invalid null reference"):
        m.TFIoctlPortStats_get_rx_total(stats)


@pytest.mark.parametrize("port", [-1, 2**32])
def test_port_stats_take_a_port_id(port):
    with pytest.raises(OverflowError) as info:
        m.TFHYP_GetPortStats(port)
    assert str(info.value) == "in method 'TFHYP_GetPortStats', argument 1 of type 'hyp_SwitchPortID'"


@pytest.mark.parametrize("args, kwargs, error, message", [
    ((-1,), {}, ValueError, "port -1 is out of range (0 to 4294967295)"),
    ((1,), {"tx_bogus": 1}, TypeError, "unknown traceflow counter 'tx_bogus'"),
    ((1,), {"tx_total": -1}, ValueError, "tx_total -1 is out of range (0 to 18446744073709551615)"),
    ((1,), {"rx_total": 1.0}, TypeError, "rx_total must be an int, not float"),
])
def test_arranged_counters_are_checked(args, kwargs, error, message):
    with pytest.raises(error) as info:
        dpsim.set_traceflow_port_stats(*args, **kwargs)
    assert str(info.value) == message


# ---- the simulated host (a switch is needed)

def test_a_request_needs_traceflow_enabled_on_the_switch():
    sw = make_switch()
    assert request(sw) == m.HYP_IS_DISABLED
    assert m.TFHYP_SetTraceflowConfig(sw, 1) == m.HYP_OK
    assert request(sw) == m.HYP_OK
    assert m.TFHYP_SetTraceflowConfig(sw, 0) == m.HYP_OK
    assert request(sw) == m.HYP_IS_DISABLED
    assert m.TFHYP_SetTraceflowConfig(sw, "\x01") == m.HYP_OK
    assert m.TFHYP_ClearTraceflowConfig(sw) == m.HYP_OK
    assert request(sw) == m.HYP_IS_DISABLED
    assert m.TFHYP_ClearTraceflowConfig(sw) == m.HYP_OK  # nothing left to clear


def test_traceflow_is_enabled_per_switch():
    a, b = make_switch("dvs-a"), make_switch("dvs-b")
    assert m.TFHYP_SetTraceflowConfig(a, 1) == m.HYP_OK
    assert request(a) == m.HYP_OK and request(b) == m.HYP_IS_DISABLED
    assert request("nosuch") == m.HYP_NOT_FOUND
