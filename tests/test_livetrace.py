"""Livetrace: the session-create message built byte for byte, its size and
errors, the session calls, the readers of the packed result records, and
the sessions of the simulated host."""

import ctypes

import pytest

import _libdpcli as m
import dpsim
import libdpcli
from memtools import raw

SWITCH = "dvs-lt"


def make_switch(name=SWITCH):
    assert m.VSDVS_CreateVSwitch(name, name + "-alias", "", 0, 0, 0, 0, 0) == m.HYP_OK
    return name


def trace(count):
    return {"type": 2, "arg": {"count": count}}


def capture(count):
    return {"type": 3, "arg": {"count": count}}


def counter(kind):
    return {"type": 1, "arg": {"type": kind}}


def poke(obj, data, offset=0):
    ctypes.memmove(int(getattr(obj, "this", obj)) + offset, data, len(data))


@pytest.fixture
def message():
    """Builds messages, released when the test ends."""
    made = []

    def build(actions, size=None):
        size = m.CalcCreateMsgSize(actions) if size is None else size
        msg = m.New_LivetraceSessionCreateMsg(actions, size)
        made.append(msg)
        return msg

    yield build
    for msg in made:
        if int(msg):  # not released by the test
            m.Delete_LivetraceSessionCreateMsg(msg)


def session_message(message, session_id, actions=(), timeout=0, bidir=0, flags=0):
    msg = message(list(actions))
    m.FillCreateMsg(timeout, bidir, session_id, flags, msg)
    return msg, m.CalcCreateMsgSize(list(actions))


# ---- the size

@pytest.mark.parametrize("actions, size", [
    ([], 44),
    ([trace(300)], 51),
    ([capture(1)], 51),
    ([counter(4)], 49),
    ([trace(1), counter(1), capture(1)], 63),
    ([counter(1)] * 10, 94),
    # Only the type is read: the arguments are not looked at.
    ([{"type": 2}], 51),
    ([{"type": True, "arg": None}], 49),
])
def test_message_size(actions, size):
    got = m.CalcCreateMsgSize(actions)
    assert type(got) is int and got == size


@pytest.mark.parametrize("actions, error, message", [
    ([{"arg": {"count": 1}}], TypeError, "action type is empty."),
    ([trace(1), {}], TypeError, "action type is empty."),
    ([{"type": 4}], TypeError, "action type not support, action type: 4."),
    ([{"type": 0}], TypeError, "action type not support, action type: 0."),
    ([counter(1), {"type": -1}], TypeError, "action type not support, action type: -1."),
    ([{"type": "2"}], TypeError, "'str' object cannot be interpreted as an integer"),
    ([{"type": 2**80}], OverflowError, "Python int too large to convert to C long"),
    ([5], TypeError, "action must be a dict, not int"),
    ((trace(1),), TypeError, "actionList must be a list, not tuple"),
    (None, ValueError, "actionList is empty"),
])
def test_message_size_errors(actions, error, message):
    with pytest.raises(error) as info:
        m.CalcCreateMsgSize(actions)
    assert type(info.value) is error and str(info.value) == message


# ---- the message: action entries

@pytest.mark.parametrize("actions, entries", [
    ([], b""),
    ([trace(300)], bytes.fromhex("00 02 00 07 01 2C 00")),
    ([capture(300)], bytes.fromhex("00 03 00 07 01 2C 00")),
    ([counter(4)], bytes.fromhex("00 01 00 05 04")),
    # low 16 bits of a count, low 8 bits of a counter type
    ([trace(65537)], bytes.fromhex("00 02 00 07 00 01 00")),
    ([capture(-1)], bytes.fromhex("00 03 00 07 FF FF 00")),
    ([counter(257)], bytes.fromhex("00 01 00 05 01")),
    ([counter(2**70 + 3)], bytes.fromhex("00 01 00 05 03")),
    # Entries are packed one after another, each right after the last.
    ([trace(300), counter(4), capture(2), counter(9)],
     bytes.fromhex("00 02 00 07 01 2C 00" "00 01 00 05 04" "00 03 00 07 00 02 00"
                   "00 01 00 05 09")),
    ([counter(1), counter(2), counter(3)],
     bytes.fromhex("00 01 00 05 01" "00 01 00 05 02" "00 01 00 05 03")),
])
def test_new_message_bytes(actions, entries, message):
    size = m.CalcCreateMsgSize(actions)
    assert size == 44 + len(entries)
    msg = message(actions)
    assert type(msg).__name__ == "SwigPyObject" and str(msg).endswith("_p_LTR_CreateMsg")
    assert not msg.own()
    assert raw(msg, size) == bytes(44) + entries


def test_a_larger_message_keeps_its_tail_zero(message):
    msg = message([counter(4)], 60)
    assert raw(msg, 60) == bytes(44) + bytes.fromhex("00 01 00 05 04") + bytes(11)


@pytest.mark.parametrize("actions, error, message", [
    (None, ValueError, "actionList is empty"),
    ({}, TypeError, "actionList must be a list, not dict"),
    ([trace(1), "x"], TypeError, "action must be a dict, not str"),
    ([{"arg": {"count": 1}}], TypeError, "action type is empty."),
    ([{"type": 2}], TypeError, "action arg is empty, action type: 2"),
    # the argument is looked for before the type is judged
    ([{"type": 7}], TypeError, "action arg is empty, action type: 7"),
    ([{"type": 7, "arg": {}}], TypeError, "action type not support, action type: 7"),
    ([{"type": 2, "arg": {}}], TypeError, "LTR_ACTION_TRACE missing count argument"),
    ([{"type": 3, "arg": {"type": 1}}], TypeError, "LTR_ACTION_PKTCAP missing count argument"),
    ([{"type": 1, "arg": {"count": 1}}], TypeError, "LTR_ACTION_COUNTER missing type argument"),
    ([{"type": 1, "arg": [4]}], TypeError, "action arg must be a dict, not list"),
    ([{"type": 2, "arg": {"count": "5"}}], TypeError,
     "'str' object cannot be interpreted as an integer"),
])
def test_new_message_errors(actions, error, message):
    with pytest.raises(error) as info:
        m.New_LivetraceSessionCreateMsg(actions, 200)
    assert type(info.value) is error and str(info.value) == message


@pytest.mark.parametrize("size, fits", [(0, 0), (44, 0), (50, 0), (51, 1), (55, 1), (56, 2)])
def test_a_message_too_small_for_its_actions_is_refused(size, fits):
    actions = [trace(1), counter(2)]
    lengths = [51, 56]
    if fits == 2:
        assert m.New_LivetraceSessionCreateMsg(actions, size) is not None
        return
    with pytest.raises(ValueError) as info:
        m.New_LivetraceSessionCreateMsg(actions, size)
    assert str(info.value) == (f"the message holds {size} bytes: action {fits} would end at "
                               f"byte {lengths[fits]}")


@pytest.mark.parametrize("size, error", [(-1, OverflowError), (2**32, OverflowError),
                                         ("44", TypeError), (None, TypeError)])
def test_new_message_size_is_a_uint32(size, error):
    with pytest.raises(error) as info:
        m.New_LivetraceSessionCreateMsg([], size)
    assert str(info.value) == ("in method 'New_LivetraceSessionCreateMsg', argument 2 of type "
                               "'hyp_uint32'")


def test_fill_action_data_writes_from_byte_44(message):
    msg = message([], 60)
    poke(msg, b"\xee" * 60)
    assert m.FillActionData([counter(4), trace(2)], msg) == 0
    assert raw(msg, 60) == b"\xee" * 44 + bytes.fromhex("00 01 00 05 04 00 02 00 07 00 02 00") + b"\xee" * 4


def test_entries_written_before_a_failure_stay(message):
    msg = message([], 60)
    with pytest.raises(TypeError) as info:
        m.FillActionData([counter(4), {"type": 2, "arg": {}}], msg)
    assert str(info.value) == "LTR_ACTION_TRACE missing count argument"
    assert raw(msg, 60) == bytes(44) + bytes.fromhex("00 01 00 05 04") + bytes(11)


def test_fill_action_data_refuses_what_is_no_message(message):
    with pytest.raises(TypeError) as info:
        m.FillActionData([], m.new_hyp_Name())
    assert str(info.value) == "in method 'FillActionData', argument 2 of type 'LTR_CreateMsg *'"
    with pytest.raises(ValueError) as info:
        m.FillActionData([], None)
    assert str(info.value) == ("invalid null reference in method 'FillActionData', "
                               "argument 2 of type 'LTR_CreateMsg *'")
    # A message pointer at the end of a record has no room for an entry.
    tail = m.LTRIoctlCreate_createMsg_get(libdpcli.LTRIoctlCreate())
    with pytest.raises(ValueError) as info:
        m.FillActionData([counter(1)], tail)
    assert str(info.value) == "the message holds 0 bytes: action 0 would end at byte 49"
    assert m.FillActionData([], tail) == 0


# ---- the message: its head

def test_fill_create_msg_places_the_head_and_nothing_else(message):
    msg = message([counter(4)])
    poke(msg, b"\xee" * 49)
    assert m.FillCreateMsg(0x1234, 5, 0x0102030405060708, 6, msg) is None
    got = raw(msg, 49)
    assert got[0:8] == bytes.fromhex("01 02 03 04 05 06 07 08")
    assert got[40:44] == bytes.fromhex("12 34 05 06")
    assert got[8:40] == b"\xee" * 32 and got[44:] == b"\xee" * 5


@pytest.mark.parametrize("values, head", [
    ((0, 0, 0, 0), bytes(8) + bytes(4)),
    ((0xFFFF, 0xFF, 2**64 - 1, 0xFF), b"\xff" * 8 + b"\xff" * 4),
    ((1, 2, 1, 3), bytes.fromhex("00 00 00 00 00 00 00 01") + bytes.fromhex("00 01 02 03")),
])
def test_fill_create_msg_values(values, head, message):
    msg = message([])
    m.FillCreateMsg(*values, msg)
    got = raw(msg, 44)
    assert got[:8] + got[40:] == head and got[8:40] == bytes(32)


@pytest.mark.parametrize("position, value, error, spelling", [
    (1, 65536, OverflowError, "hyp_uint16"),
    (1, -1, OverflowError, "hyp_uint16"),
    (2, 256, OverflowError, "hyp_uint8"),
    # an unsigned 64-bit value out of range is a type error, by its rule
    (3, 2**64, TypeError, "hyp_uint64"),
    (3, -1, TypeError, "hyp_uint64"),
    (4, "x", TypeError, "hyp_uint8"),
    (5, "msg", TypeError, "LTR_CreateMsg *"),
])
def test_fill_create_msg_argument_errors(position, value, error, spelling, message):
    args = [0, 0, 0, 0, message([])]
    args[position - 1] = value
    with pytest.raises(error) as info:
        m.FillCreateMsg(*args)
    assert str(info.value) == f"in method 'FillCreateMsg', argument {position} of type '{spelling}'"


def test_fill_create_msg_needs_room_for_the_head(message):
    with pytest.raises(ValueError) as info:
        m.FillCreateMsg(1, 2, 3, 4, message([], 43))
    assert str(info.value) == "the message holds 43 bytes: its head needs 44"
    with pytest.raises(ValueError) as info:
        m.FillCreateMsg(1, 2, 3, 4, None)
    assert str(info.value) == ("invalid null reference in method 'FillCreateMsg', "
                               "argument 5 of type 'LTR_CreateMsg *'")


@pytest.mark.parametrize("x, swapped", [
    (1, 72057594037927936),
    (0, 0),
    (0x0102030405060708, 0x0807060504030201),
    (2**64 - 1, 2**64 - 1),
    (0xFF, 0xFF00000000000000),
])
def test_htonll_reverses_the_bytes(x, swapped):
    assert m.htonll(x) == swapped and m.htonll(swapped) == x


@pytest.mark.parametrize("x", [-1, 2**64, "1", None])
def test_htonll_takes_a_uint64(x):
    with pytest.raises(TypeError) as info:
        m.htonll(x)
    assert str(info.value) == "in method 'htonll', argument 1 of type 'hyp_uint64'"


# ---- the message: release

def test_delete_releases_a_message_and_the_handle_lets_go():
    msg = m.New_LivetraceSessionCreateMsg([trace(1)], 51)
    assert m.Delete_LivetraceSessionCreateMsg(msg) is None
    assert int(msg) == 0 and not msg.own()
    for call, n in [(lambda: m.Delete_LivetraceSessionCreateMsg(msg), 1),
                    (lambda: m.FillCreateMsg(1, 2, 3, 4, msg), 5)]:
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value).startswith("invalid null reference in method ")
        assert str(info.value).endswith(f"argument {n} of type 'LTR_CreateMsg *'")


def test_delete_refuses_what_it_did_not_make():
    record = libdpcli.LTRIoctlCreate()
    with pytest.raises(ValueError) as info:
        m.Delete_LivetraceSessionCreateMsg(m.LTRIoctlCreate_createMsg_get(record))
    assert str(info.value) == ("Delete_LivetraceSessionCreateMsg: the message was not made by "
                               "New_LivetraceSessionCreateMsg, or was given back already")
    assert m.Delete_LivetraceSessionCreateMsg(None) is None
    with pytest.raises(TypeError) as info:
        m.Delete_LivetraceSessionCreateMsg(record)
    assert str(info.value) == ("in method 'Delete_LivetraceSessionCreateMsg', argument 1 of "
                               "type 'LTR_CreateMsg *'")


# ---- the library calls

def test_create_session_passes_its_arguments(message):
    msg, size = session_message(message, 7, [trace(1)])
    assert m.LIVETRACEHYP_CreateSession("nosuch", "12", msg, size) == m.HYP_NOT_FOUND
    assert dpsim.calls("LIVETRACEHYP_CreateSession") == [(b"nosuch", b"12", int(msg), 51)]


@pytest.mark.parametrize("size", [52, 100, 2**32 - 1])
def test_create_session_refuses_a_size_past_the_message(size, message):
    msg = message([trace(1)])
    with pytest.raises(ValueError) as info:
        m.LIVETRACEHYP_CreateSession("sw", "1", msg, size)
    assert str(info.value) == ("in method 'LIVETRACEHYP_CreateSession', argument 4 of type "
                               f"'hyp_uint32': {size} bytes, but argument 3 holds 51")
    assert dpsim.calls("LIVETRACEHYP_CreateSession") == []


def test_create_session_size_may_not_pass_a_message_pointer_without_room():
    tail = m.LTRIoctlCreate_createMsg_get(libdpcli.LTRIoctlCreate())
    with pytest.raises(ValueError, match="'hyp_uint32': 44 bytes, but argument 3 holds 0$"):
        m.LIVETRACEHYP_CreateSession("sw", "1", tail, 44)
    assert m.LIVETRACEHYP_CreateSession("sw", "1", tail, 0) == m.HYP_BAD_PARAM


@pytest.mark.parametrize("args", [(None, "1"), ("sw", None)])
def test_create_session_needs_its_texts(args, message):
    msg, size = session_message(message, 1)
    assert m.LIVETRACEHYP_CreateSession(*args, msg, size) == m.HYP_BAD_PARAM
    assert m.LIVETRACEHYP_CreateSession("sw", "1", None, 44) == m.HYP_BAD_PARAM


def entry(kind, length, body=b""):
    return kind.to_bytes(2, "big") + length.to_bytes(2, "big") + body


@pytest.mark.parametrize("tail, size", [
    (b"", 43),                                   # shorter than the head
    (entry(4, 5, b"\1"), None),                  # no such action
    (entry(0, 5, b"\1"), None),
    (entry(1, 7, b"\1\0\0"), None),              # a counter is 5 bytes
    (entry(2, 5, b"\1"), None),                  # a trace is 7
    (entry(2, 0x0700, b"\0\1\0"), None),         # its length read in the wrong order
    (entry(2, 7, b"\0\1\0"), 50),                # the size cuts the entry
    (entry(1, 5, b"\1") + b"\0", None),          # a byte left over
    (entry(1, 5, b"\1") + b"\0\1\0", None),      # a head cut short
])
def test_a_malformed_message_is_a_bad_param(tail, size, message):
    msg = message([], 44 + len(tail))
    poke(msg, tail, 44)
    size = 44 + len(tail) if size is None else size
    assert m.LIVETRACEHYP_CreateSession("nosuch", "1", msg, size) == m.HYP_BAD_PARAM


def test_an_empty_host_has_no_sessions():
    sessions = m.LIVETRACEHYP_ListSession()
    assert type(sessions) is libdpcli.LTRIoctlSessionList and not sessions.thisown
    assert len(sessions) == 0 and m.LTRIoctlSessionList___len__(sessions) == 0
    assert m.GetSessionEntry(sessions, 0) is None
    assert m.LIVETRACEHYP_GetCountActionData(0) is None
    assert m.LIVETRACEHYP_GetPortData(12) is None
    assert dpsim.calls("LIVETRACEHYP_GetCountActionData") == [(0,)]
    assert dpsim.calls("LIVETRACEHYP_GetPortData") == [(12,)]


@pytest.mark.parametrize("func, value, spelling", [
    ("LIVETRACEHYP_GetCountActionData", 256, "hyp_uint8"),
    ("LIVETRACEHYP_GetPortData", 2**32, "hyp_SwitchPortID"),
])
def test_result_calls_check_their_argument(func, value, spelling):
    with pytest.raises(OverflowError) as info:
        getattr(m, func)(value)
    assert str(info.value) == f"in method '{func}', argument 1 of type '{spelling}'"


@pytest.mark.parametrize("func, args", [("LIVETRACEHYP_ListSession", ()),
                                        ("LIVETRACEHYP_GetCountActionData", (1,)),
                                        ("LIVETRACEHYP_GetPortData", (1,))])
def test_a_null_result_is_none(func, args):
    dpsim.set_result(func, 0)
    assert getattr(m, func)(*args) is None


# ---- readers of the result records

SESSION_FIELDS = [  # (reader, offset, width)
    ("session_id", 0, 8), ("slot", 8, 1), ("bidir", 9, 1), ("port_id", 10, 4),
    ("actions", 14, 2), ("dest_port_id", 16, 4), ("dest_actions", 20, 2),
]
PORT_DATA_FIELDS = [("session_id", 0, 8), ("filtered", 8, 8), ("actions", 16, 2),
                    ("timeout", 18, 2), ("slot", 20, 1)]
FILLER = bytes(range(0xA1, 0xA1 + 26))


def fields_cases(record, fields):
    return [(record, name, offset, width) for name, offset, width in fields]


@pytest.mark.parametrize("record, name, offset, width",
                         fields_cases("LTRIoctlSession", SESSION_FIELDS)
                         + fields_cases("LTRIoctlPortData", PORT_DATA_FIELDS)
                         + [("LTRIoctlCountActionResultEntry", "type", 16, 2),
                            ("LTRIoctlCountActionResultEntry", "number", 18, 8)])
def test_readers_read_host_order(record, name, offset, width):
    rec = getattr(libdpcli, record)()
    size = {"LTRIoctlSession": 22, "LTRIoctlPortData": 21, "LTRIoctlCountActionResultEntry": 26}
    poke(rec, FILLER[:size[record]])
    value = getattr(m, f"{record}_get_{name}")(rec)
    assert value == int.from_bytes(FILLER[offset:offset + width], "little")
    assert getattr(rec, f"get_{name}")() == value  # the shadow class's method


@pytest.mark.parametrize("reader, record", [
    ("LTRIoctlSession_get_slot", "LTRIoctlSession"),
    ("LTRIoctlSession_get_session_id", "LTRIoctlSession"),
    ("LTRIoctlSessionList___len__", "LTRIoctlSessionList"),
    ("LTRIoctlCountActionResultInfo___len__", "LTRIoctlCountActionResultInfo"),
    ("LTRIoctlCountActionResultEntry_get_port_id", "LTRIoctlCountActionResultEntry"),
    ("LTRIoctlCountActionResultEntry_get_lrp_id", "LTRIoctlCountActionResultEntry"),
    ("LTRIoctlPortData_get_filtered", "LTRIoctlPortData"),
])
def test_readers_refuse_other_records_and_none(reader, record):
    with pytest.raises(TypeError) as info:
        getattr(m, reader)(m.new_hyp_Name())
    assert str(info.value) == f"in method '{reader}', argument 1 of type '{record} *'"
    with pytest.raises(ValueError) as info:
        getattr(m, reader)(None)
    assert str(info.value) == (f"invalid null reference in method '{reader}', argument 1 of "
                               f"type '{record} *'")


def test_session_id_reads_all_64_bits():
    rec = libdpcli.LTRIoctlSession()
    poke(rec, (2**64 - 2).to_bytes(8, "little"))
    assert m.LTRIoctlSession_get_session_id(rec) == 2**64 - 2


def test_readers_stay_inside_a_pointer_without_room():
    # The flex field at the end of a result info points past its 8 bytes.
    entry_ptr = m.LTRIoctlCountActionResultInfo_entries_get(libdpcli.LTRIoctlCountActionResultInfo())
    for name, need in [("type", 18), ("number", 26), ("port_id", 4), ("lrp_id", 16)]:
        reader = f"LTRIoctlCountActionResultEntry_get_{name}"
        with pytest.raises(ValueError) as info:
            getattr(m, reader)(entry_ptr)
        assert str(info.value) == (f"in method '{reader}': the record needs {need} bytes from "
                                   "its address, its memory holds 0")


@pytest.mark.parametrize("data, text", [
    ((16).to_bytes(4, "little"), "16"),
    (bytes(4), "0"),
    ((2**32 - 1).to_bytes(4, "little"), "4294967295"),
])
def test_entry_port_id_is_decimal_text(data, text):
    rec = libdpcli.LTRIoctlCountActionResultEntry()
    poke(rec, data + b"\xff" * 12)
    assert m.LTRIoctlCountActionResultEntry_get_port_id(rec) == text


def test_entry_router_port_id_text():
    rec = libdpcli.LTRIoctlCountActionResultEntry()
    poke(rec, bytes.fromhex("00112233445566778899aabbccddeeff"))
    text = m.LTRIoctlCountActionResultEntry_get_lrp_id(rec)
    assert text == "00112233-4455-6677-8899-aabbccddeeff" and len(text) == 36


@pytest.mark.parametrize("count, length", [(0, 0), (5, 5), (2**32 + 5, 5), (2**32 - 1, -1),
                                           (2**31, -(2**31)), (2**64 - 1, -1)])
def test_count_result_length_is_the_low_32_bits_signed(count, length):
    info = libdpcli.LTRIoctlCountActionResultInfo()
    info.numEntries = count
    assert m.LTRIoctlCountActionResultInfo___len__(info) == length


@pytest.mark.parametrize("count, index", [(0, 0), (2, 2), (2, -1), (1, 2**31 - 1)])
def test_count_result_index_outside_the_count_is_a_range_error(count, index):
    info = libdpcli.LTRIoctlCountActionResultInfo()
    info.numEntries = count
    with pytest.raises(ValueError) as info_:
        m.LTRIoctlCountActionResultInfo___getitem__(info, index)
    assert str(info_.value) == "Range Error"


def test_count_result_index_past_the_records_memory_is_refused():
    info = libdpcli.LTRIoctlCountActionResultInfo()  # 8 bytes: no entry fits
    info.numEntries = 3
    with pytest.raises(ValueError) as error:
        m.LTRIoctlCountActionResultInfo___getitem__(info, 0)
    assert str(error.value) == ("in method 'LTRIoctlCountActionResultInfo___getitem__': the "
                                "record needs 34 bytes from its address, its memory holds 8")


def session_list(count, sessions=()):
    lst = libdpcli.LTRIoctlSessionList()
    lst.numSessions = count
    for i, data in enumerate(sessions):
        poke(lst, data, 1 + 22 * i)
    return lst


@pytest.mark.parametrize("count, index", [(0, 0), (0, -1), (3, 3), (3, -1), (3, 100),
                                          (3, -(2**31))])
def test_session_entry_outside_the_count_is_none(count, index):
    assert m.GetSessionEntry(session_list(count), index) is None


def test_session_entries_point_into_the_list():
    lst = session_list(2, [bytes(8) + bytes([7]), bytes(8) + bytes([9])])
    first, second = m.GetSessionEntry(lst, 0), m.GetSessionEntry(lst, 1)
    assert type(first) is libdpcli.LTRIoctlSession and not first.thisown
    assert int(first.this) == int(lst.this) + 1 and int(second.this) == int(lst.this) + 23
    assert (first.get_slot(), second.get_slot()) == (7, 9)
    # An entry holds the list's memory, as a field of it would.
    del lst
    assert second.get_slot() == 9


def test_session_entry_past_the_32_a_list_holds_is_refused():
    lst = session_list(40)
    assert m.GetSessionEntry(lst, 31) is not None
    with pytest.raises(ValueError) as info:
        m.GetSessionEntry(lst, 32)
    assert str(info.value) == ("GetSessionEntry: index 32 lies past the 32 sessions a list "
                               "holds (its count is 40)")


@pytest.mark.parametrize("args, error, message", [
    ((None, 0), ValueError, "invalid null reference in method 'GetSessionEntry', argument 1 of "
                            "type 'LTRIoctlSessionList *'"),
    (("x", 0), TypeError, "in method 'GetSessionEntry', argument 1 of type 'LTRIoctlSessionList *'"),
    ((1, 0), TypeError, "in method 'GetSessionEntry', argument 1 of type 'LTRIoctlSessionList *'"),
    ((None, "0"), TypeError, "in method 'GetSessionEntry', argument 2 of type 'int'"),
    ((None, 2**31), OverflowError, "in method 'GetSessionEntry', argument 2 of type 'int'"),
])
def test_session_entry_argument_errors(args, error, message):
    with pytest.raises(error) as info:
        m.GetSessionEntry(*args)
    assert type(info.value) is error and str(info.value) == message


def test_session_entry_parses_two_arguments():
    with pytest.raises(TypeError, match=r"^GetSessionEntry\(\) takes exactly 2 arguments \(1 given\)$"):
        m.GetSessionEntry(None)


# ---- dpsim arrangements

@pytest.mark.parametrize("call, error, message", [
    (lambda: dpsim.set_livetrace_counts(1, []), KeyError, "'no livetrace session has the id 1'"),
    (lambda: dpsim.set_livetrace_filtered(2**64 - 1, 5), KeyError,
     "'no livetrace session has the id 18446744073709551615'"),
    (lambda: dpsim.set_livetrace_counts(-1, []), ValueError,
     "session_id -1 is out of range (0 to 18446744073709551615)"),
    (lambda: dpsim.set_livetrace_counts(1, [(b"short", 1, 1)]), ValueError,
     "entries[0]: a logical router port id has 16 bytes, not 5"),
    (lambda: dpsim.set_livetrace_counts(1, [(1, 2**16, 1)]), ValueError,
     "entries[0] type 65536 is out of range (0 to 65535)"),
    (lambda: dpsim.set_livetrace_counts(1, [(1, 1)]), TypeError,
     "entries[0] must be a (port, type, number) triple"),
    (lambda: dpsim.set_livetrace_counts(1, [(0, 1, 1)] * 257), ValueError,
     "a session holds at most 256 count-action results"),
    (lambda: dpsim.set_livetrace_filtered(1, 2**64), ValueError,
     "filtered 18446744073709551616 is out of range (0 to 18446744073709551615)"),
])
def test_arrangements_are_checked(call, error, message):
    with pytest.raises(error) as info:
        call()
    assert str(info.value) == message


# ---- sessions on the simulated host (a switch is needed)

def test_a_session_made_from_its_message_is_listed(message):
    sw = make_switch()
    msg, size = session_message(message, 0x1122334455667788, [trace(5), counter(4)],
                                timeout=300, bidir=1, flags=9)
    assert m.LIVETRACEHYP_CreateSession(sw, "12", msg, size) == m.HYP_OK
    sessions = m.LIVETRACEHYP_ListSession()
    assert len(sessions) == 1
    s = m.GetSessionEntry(sessions, 0)
    assert (s.get_session_id(), s.get_slot(), s.get_bidir(), s.get_port_id(), s.get_actions(),
            s.get_dest_port_id(), s.get_dest_actions()) == (0x1122334455667788, 0, 1, 12, 0b011,
                                                            0, 0)
    data = m.LIVETRACEHYP_GetPortData(12)
    assert (data.get_session_id(), data.get_filtered(), data.get_actions(), data.get_timeout(),
            data.get_slot()) == (0x1122334455667788, 0, 0b011, 300, 0)


def test_sessions_take_the_lowest_free_slots_and_their_ids_are_unique(message):
    sw = make_switch()
    for sid in range(1, 33):
        msg, size = session_message(message, sid, [capture(1)])
        assert m.LIVETRACEHYP_CreateSession(sw, str(sid), msg, size) == m.HYP_OK
    msg, size = session_message(message, 5, [capture(1)])
    assert m.LIVETRACEHYP_CreateSession(sw, "99", msg, size) == m.HYP_EXISTS
    msg, size = session_message(message, 99, [capture(1)])
    assert m.LIVETRACEHYP_CreateSession(sw, "99", msg, size) == m.HYP_LIMIT_EXCEEDED
    sessions = m.LIVETRACEHYP_ListSession()
    assert len(sessions) == 32
    assert [m.GetSessionEntry(sessions, i).get_slot() for i in range(32)] == list(range(32))
    assert m.GetSessionEntry(sessions, 31).get_session_id() == 32
    assert m.GetSessionEntry(sessions, 0).get_actions() == 0b100


@pytest.mark.parametrize("counters, status", [(256, m.HYP_OK), (257, m.HYP_LIMIT_EXCEEDED)])
def test_a_session_reports_at_most_256_counters(counters, status, message):
    sw = make_switch()
    msg, size = session_message(message, 1, [counter(1)] * counters)
    assert m.LIVETRACEHYP_CreateSession(sw, "1", msg, size) == status
    assert len(m.LIVETRACEHYP_ListSession()) == (status == m.HYP_OK)


def test_count_results_default_to_the_counter_actions(message):
    sw = make_switch()
    msg, size = session_message(message, 8, [counter(4), trace(1), counter(7)])
    assert m.LIVETRACEHYP_CreateSession(sw, "16", msg, size) == m.HYP_OK
    info = m.LIVETRACEHYP_GetCountActionData(0)
    assert len(info) == 2
    entries = [info[i] for i in range(2)]
    assert [(e.get_port_id(), e.get_type(), e.get_number()) for e in entries] == [
        ("16", 4, 0), ("16", 7, 0)]
    assert all(e.thisown for e in entries)
    with pytest.raises(ValueError, match="^Range Error$"):
        info[2]
    assert m.LIVETRACEHYP_GetCountActionData(1) is None


def test_count_results_and_filtered_count_are_arranged(message):
    sw = make_switch()
    msg, size = session_message(message, 2**64 - 1, [counter(1)])
    assert m.LIVETRACEHYP_CreateSession(sw, "3", msg, size) == m.HYP_OK
    lrp = bytes.fromhex("00112233445566778899aabbccddeeff")
    dpsim.set_livetrace_counts(2**64 - 1, [(3, 1, 2**64 - 1), (lrp, 2, 10)])
    dpsim.set_livetrace_filtered(2**64 - 1, 77)
    info = m.LIVETRACEHYP_GetCountActionData(0)
    first, second = info[0], info[1]
    assert (first.get_port_id(), first.get_type(), first.get_number()) == ("3", 1, 2**64 - 1)
    assert (second.get_lrp_id(), second.get_type(), second.get_number()) == (
        "00112233-4455-6677-8899-aabbccddeeff", 2, 10)
    # Copies: what the library rewrites later does not change them.
    dpsim.set_livetrace_counts(2**64 - 1, [])
    assert len(m.LIVETRACEHYP_GetCountActionData(0)) == 0
    assert first.get_number() == 2**64 - 1
    assert m.LIVETRACEHYP_GetPortData(3).get_filtered() == 77


def test_a_session_on_an_unknown_switch_is_not_found(message):
    make_switch()
    msg, size = session_message(message, 1)
    assert m.LIVETRACEHYP_CreateSession("nosuch", "1", msg, size) == m.HYP_NOT_FOUND
    assert m.LIVETRACEHYP_CreateSession(SWITCH, "1", msg, size) == m.HYP_OK
    dpsim.reset()
    assert len(m.LIVETRACEHYP_ListSession()) == 0
