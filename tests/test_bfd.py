"""BFD and discovery: the engine's sessions and counters handed to Python as
owned records, a session copied out of the list, the counter readers, and
the discovery settings of a switch on the simulated host."""

import ctypes

import pytest

import _libdpcli as m
import dpsim
import libdpcli
from diag_host import make_switch

SESSION = 138
SESSIONS = [
    dict(localAddress="10.0.0.1", remoteAddress="10.0.0.2", bfdType=m.BFD_TYPE_TUNNEL,
         numRecvPkts=5, numSentPkts=6, localState=3, localDisc=11, remoteDisc=12,
         clientName="tunnel-a", flap_count=2**64 - 1),
    dict(localAddress="10.1.0.1", remoteAddress="10.1.0.2", bfdType=m.BFD_TYPE_EVPN,
         clientName="evpn-b"),
    dict(localAddress="10.2.0.1", remoteAddress="10.2.0.2",
         bfdType=m.BFD_TYPE_TUNNEL | m.BFD_TYPE_EVPN, clientName="both-c"),
]
READERS = [
    ("rx_drop_sancheck", "rxDroppedBySanCheck"),
    ("rx_drop_no_session", "rxDroppedByNoSession"),
    ("rx_drop_queue", "rxDroppedByQueue"),
    ("rx_drop_world", "rxDroppedByWorld"),
    ("tn_rx_processed", "tnBFD.rxProcessed"),
    ("tn_tx", "tnBFD.tx"),
    ("evpn_rx_processed", "evpnBFD.rxProcessed"),
    ("evpn_tx", "evpnBFD.tx"),
]


def arg_error(fn, n, ctype):
    return f"in method '{fn}', argument {n} of type '{ctype}'"


def counters(**values):
    """set_bfd_stats arguments from dotted names."""
    out = {}
    for name, value in values.items():
        head, _, tail = name.partition(".")
        if tail:
            out.setdefault(head, {})[tail] = value
        else:
            out[head] = value
    return out


def client(session):
    return session.clientName


# ---- sessions

@pytest.mark.parametrize("types, clients", [
    (m.BFD_TYPE_TUNNEL, ["tunnel-a", "both-c"]),
    (m.BFD_TYPE_EVPN, ["evpn-b", "both-c"]),
    (m.BFD_TYPE_TUNNEL | m.BFD_TYPE_EVPN, ["tunnel-a", "evpn-b", "both-c"]),
    (0xFF, ["tunnel-a", "evpn-b", "both-c"]),
    (0, []),
    (4, []),
])
def test_sessions_of_the_types_asked_for(types, clients):
    dpsim.set_bfd_sessions(SESSIONS)
    sessions = m.BFD_GetSessions(types)
    assert isinstance(sessions, libdpcli.BFDDev_Sessions)
    assert (sessions.numSessions, sessions.pad1, sessions.pad2) == (len(clients), 0, 0)
    assert [client(sessions[i]) for i in range(sessions.numSessions)] == clients
    assert dpsim.calls("BFD_GetSessions") == [(types,)]


def test_sessions_belong_to_python():
    dpsim.set_bfd_sessions(SESSIONS)
    sessions = m.BFD_GetSessions(1)
    assert sessions.this.own() is True
    m.delete_BFDDev_Sessions(sessions)  # the library's malloc, freed by the destructor
    assert int(sessions.this) == 0


def test_a_session_copy_holds_the_session_s_bytes():
    dpsim.set_bfd_sessions(SESSIONS)
    sessions = m.BFD_GetSessions(0xFF)
    first = m.BFDDev_Sessions___getitem__(sessions, 0)
    assert isinstance(first, libdpcli.BFDDev_Session) and first.this.own() is True
    assert int(first.this) != int(sessions.this) + 8
    assert ctypes.string_at(int(first.this), SESSION) == ctypes.string_at(
        int(sessions.this) + 8, SESSION)
    assert (first.localAddress.string, first.remoteAddress.string, first.numRecvPkts,
            first.numSentPkts, first.localState, first.localDisc, first.remoteDisc,
            first.flap_count, first.bfdType) == ("10.0.0.1", "10.0.0.2", 5, 6, 3, 11, 12,
                                                 2**64 - 1, 1)


def test_a_session_copy_outlives_the_list():
    dpsim.set_bfd_sessions(SESSIONS)
    sessions = m.BFD_GetSessions(0xFF)
    second = sessions[1]
    m.delete_BFDDev_Sessions(sessions)
    del sessions
    assert second.clientName == "evpn-b" and second.bfdType == m.BFD_TYPE_EVPN


@pytest.mark.parametrize("index", [3, 4, -1, 2**31 - 1, -(2**31)])
def test_an_index_outside_the_sessions_is_refused(index):
    dpsim.set_bfd_sessions(SESSIONS)
    sessions = m.BFD_GetSessions(0xFF)
    with pytest.raises(ValueError) as info:
        m.BFDDev_Sessions___getitem__(sessions, index)
    assert str(info.value) == (f"BFDDev_Sessions___getitem__: index {index} is outside the "
                               "table, which has 3 entries")


def test_sessions_of_ours_are_read_only_inside_their_memory(new):
    sessions = new("BFDDev_Sessions")  # the 8-byte header alone
    m.BFDDev_Sessions_numSessions_set(sessions, 1)
    with pytest.raises(ValueError) as info:
        m.BFDDev_Sessions___getitem__(sessions, 0)
    assert str(info.value) == ("BFDDev_Sessions___getitem__: index 0 lies outside the table's "
                               "memory, which holds 0 entries")


def test_sessions_of_none_are_refused():
    with pytest.raises(ValueError) as info:
        m.BFDDev_Sessions___getitem__(None, 0)
    assert str(info.value) == ("invalid null reference in method 'BFDDev_Sessions___getitem__', "
                               "argument 1 of type 'BFDDev_Sessions *'")


@pytest.mark.parametrize("args, n, ctype, error", [
    ((5, 0), 1, "BFDDev_Sessions *", TypeError),
    ((m.new_hyp_Name(), 0), 1, "BFDDev_Sessions *", TypeError),
    ((None, 2**31), 2, "int", OverflowError),
    ((None, 1.0), 2, "int", TypeError),
])
def test_session_index_argument_errors(args, n, ctype, error):
    with pytest.raises(error) as info:
        m.BFDDev_Sessions___getitem__(*args)
    assert type(info.value) is error
    assert str(info.value) == arg_error("BFDDev_Sessions___getitem__", n, ctype)


@pytest.mark.parametrize("types, error", [
    (256, OverflowError), (-1, OverflowError), (2**64, OverflowError), ("1", TypeError),
])
def test_session_types_are_one_byte(types, error):
    with pytest.raises(error) as info:
        m.BFD_GetSessions(types)
    assert type(info.value) is error
    assert str(info.value) == arg_error("BFD_GetSessions", 1, "BFDDev_TypeBitMap")
    assert dpsim.calls("BFD_GetSessions") == []


def test_an_engine_without_sessions_lists_none():
    sessions = m.BFD_GetSessions(0xFF)
    assert sessions.numSessions == 0
    with pytest.raises(ValueError):
        sessions[0]


@pytest.mark.parametrize("call, args", [("BFD_GetSessions", (1,)), ("BFD_GetStats", ())])
def test_a_null_result_is_none(call, args):
    dpsim.set_result(call, 0)
    assert getattr(m, call)(*args) is None


def test_a_reset_empties_the_engine():
    dpsim.set_bfd_sessions(SESSIONS)
    dpsim.set_bfd_stats(rxDroppedByQueue=4)
    dpsim.reset()
    assert m.BFD_GetSessions(0xFF).numSessions == 0
    assert m.BFD_GetStats().get_rx_drop_queue() == 0


@pytest.mark.parametrize("sessions, error, message", [
    ("abc", TypeError, "sessions must be a list of dicts of session fields"),
    ([5], TypeError, "sessions must be a list of dicts of session fields"),
    ([dict(nope=1)], ValueError, "BFDDev_Session has no field 'nope'"),
    ([dict(clientName="c" * 34)], TypeError,
     "in method 'BFDDev_Session_clientName_set', argument 2 of type 'char [32+1]'"),
    ([dict(localAddress=5)], TypeError,
     "BFDDev_Session.localAddress takes a dict of its fields, not int"),
])
def test_arranging_sessions_checks_them(sessions, error, message):
    dpsim.set_bfd_sessions(SESSIONS[:1])
    with pytest.raises(error) as info:
        dpsim.set_bfd_sessions(sessions)
    assert type(info.value) is error and str(info.value) == message
    assert m.BFD_GetSessions(0xFF).numSessions == 1  # unchanged


# ---- statistics

@pytest.mark.parametrize("reader, field", READERS)
@pytest.mark.parametrize("value", [1, 2**63, 2**64 - 1])
def test_each_counter_reads_its_own_field(reader, field, value):
    dpsim.set_bfd_stats(**counters(**{field: value}))
    stats = m.BFD_GetStats()
    assert isinstance(stats, libdpcli.BFDDev_Stats) and stats.this.own() is True
    got = {r: getattr(m, "BFDDev_Stats_get_" + r)(stats) for r, _ in READERS}
    assert got == dict(dict.fromkeys(got, 0), **{reader: value})
    assert getattr(stats, "get_" + reader)() == value


def test_the_nested_counters_are_pointers_into_the_record():
    dpsim.set_bfd_stats(tnBFD={"rxProcessed": 7, "tx": 8}, evpnBFD={"tx": 9})
    stats = m.BFD_GetStats()
    tn, evpn = m.BFDDev_Stats_tnBFD_get(stats), m.BFDDev_Stats_evpnBFD_get(stats)
    assert int(tn.this) == int(stats.this) + 32 and int(evpn.this) == int(stats.this) + 48
    assert tn.this.own() is False
    assert (tn.rxProcessed, tn.tx, evpn.rxProcessed, evpn.tx) == (7, 8, 0, 9)


def test_each_call_hands_out_a_record_of_its_own():
    dpsim.set_bfd_stats(rxDroppedByWorld=1)
    first = m.BFD_GetStats()
    dpsim.set_bfd_stats(rxDroppedByWorld=2)
    second = m.BFD_GetStats()
    assert (first.get_rx_drop_world(), second.get_rx_drop_world()) == (1, 2)


def test_the_counters_read_a_record_of_ours(new):
    stats = new("BFDDev_Stats")
    m.BFDDev_Stats_rxDroppedBySanCheck_set(stats, 2**64 - 1)
    assert m.BFDDev_Stats_get_rx_drop_sancheck(stats) == 18446744073709551615


@pytest.mark.parametrize("reader", [r for r, _ in READERS])
def test_a_counter_of_none_is_refused(reader):
    fn = "BFDDev_Stats_get_" + reader
    with pytest.raises(ValueError) as info:
        getattr(m, fn)(None)
    assert str(info.value) == (f"invalid null reference in method '{fn}', "
                               "argument 1 of type 'BFDDev_Stats *'")


@pytest.mark.parametrize("reader", [r for r, _ in READERS])
@pytest.mark.parametrize("arg", [5, m.new_hyp_Name()])
def test_a_counter_argument_error(reader, arg):
    fn = "BFDDev_Stats_get_" + reader
    with pytest.raises(TypeError) as info:
        getattr(m, fn)(arg)
    assert str(info.value) == arg_error(fn, 1, "BFDDev_Stats *")


@pytest.mark.parametrize("kwargs, error, message", [
    (dict(nope=1), ValueError, "BFDDev_Stats has no field 'nope'"),
    (dict(tnBFD=5), TypeError, "BFDDev_Stats.tnBFD takes a dict of its fields, not int"),
    (dict(tnBFD={"nope": 1}), ValueError, "BFDDev_Stats_tnBFD has no field 'nope'"),
    (dict(rxDroppedByQueue="1"), TypeError,
     "in method 'BFDDev_Stats_rxDroppedByQueue_set', argument 2 of type 'hyp_uint64'"),
])
def test_arranging_counters_checks_them(kwargs, error, message):
    with pytest.raises(error) as info:
        dpsim.set_bfd_stats(**kwargs)
    assert type(info.value) is error and str(info.value) == message


# ---- discovery

def test_discovery_of_an_unknown_switch_is_not_found():
    param = libdpcli.DiscoveryParam()
    param.type, param.operation = 1, 2
    assert m.Discovery_GetParam("dvs0", param) == m.HYP_NOT_FOUND
    assert m.Discovery_SetParam("dvs0", param) == m.HYP_NOT_FOUND
    assert (param.type, param.operation) == (1, 2)  # not written
    assert dpsim.calls("Discovery_SetParam") == [(b"dvs0", int(param.this))]


@pytest.mark.parametrize("call", ["Discovery_GetParam", "Discovery_SetParam"])
@pytest.mark.parametrize("none", [0, 1])
def test_discovery_null_arguments_are_bad_parameters(call, none):
    args = ["dvs0", libdpcli.DiscoveryParam()]
    args[none] = None
    assert getattr(m, call)(*args) == m.HYP_BAD_PARAM


def test_a_new_switch_listens_for_cdp():
    make_switch("dvs0")
    param = libdpcli.DiscoveryParam()
    assert m.Discovery_GetParam("dvs0", param) == m.HYP_OK
    assert (param.type, param.operation) == (m.DISCOVERY_TYPE_CDP, m.DISCOVERY_OPERATION_LISTEN)


@pytest.mark.parametrize("kind", [m.DISCOVERY_TYPE_CDP, m.DISCOVERY_TYPE_LLDP])
@pytest.mark.parametrize("operation", [m.DISCOVERY_OPERATION_DOWN, m.DISCOVERY_OPERATION_LISTEN,
                                       m.DISCOVERY_OPERATION_ADVERTISE,
                                       m.DISCOVERY_OPERATION_BOTH])
def test_discovery_settings_round_trip(kind, operation):
    make_switch("dvs0")
    make_switch("dvs1", alias="dvs-alias-1")
    param = libdpcli.DiscoveryParam()
    param.type, param.operation = kind, operation
    assert m.Discovery_SetParam("dvs0", param) == m.HYP_OK
    got = libdpcli.DiscoveryParam()
    assert m.Discovery_GetParam("dvs0", got) == m.HYP_OK
    assert (got.type, got.operation) == (kind, operation)
    assert m.Discovery_GetParam("dvs1", got) == m.HYP_OK  # its own settings
    assert (got.type, got.operation) == (m.DISCOVERY_TYPE_CDP, m.DISCOVERY_OPERATION_LISTEN)


@pytest.mark.parametrize("kind, operation", [(2, 0), (0, 4), (255, 255)])
def test_discovery_settings_out_of_range_are_bad_parameters(kind, operation):
    make_switch("dvs0")
    param = libdpcli.DiscoveryParam()
    param.type, param.operation = kind, operation
    assert m.Discovery_SetParam("dvs0", param) == m.HYP_BAD_PARAM
    assert m.Discovery_GetParam("dvs0", param) == m.HYP_OK
    assert (param.type, param.operation) == (m.DISCOVERY_TYPE_CDP, m.DISCOVERY_OPERATION_LISTEN)
