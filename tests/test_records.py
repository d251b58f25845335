"""Record accessors by access kind: conversions, exact errors, the record left
unchanged on every failure, None records, ownership and sized constructors."""

import ctypes
import gc
import re

import pytest

import _libdpcli as m
from memtools import LIBC, addr, filler, plant, raw
from memtools import bare as wrapped


def fn(record, field, op):
    return getattr(m, f"{record}_{field}_{op}")


def in_method(name, n, type_text):
    return f"in method '{name}', argument {n} of type '{type_text}'"


def raises_exactly(exc, text, call, *args):
    with pytest.raises(exc) as info:
        call(*args)
    assert str(info.value) == text


@pytest.fixture
def make():
    """new_<C> with the record freed after the test unless it was given away."""
    made = []

    def make(record, *count):
        obj = getattr(m, "new_" + record)(*count)
        made.append((record, obj))
        return obj
    yield make
    for record, obj in reversed(made):
        if obj.own():
            getattr(m, "delete_" + record)(obj)


def test_new_hyp_String_reads_zero_zero_none(make):
    s = make("hyp_String")
    assert (m.hyp_String_bufferSize_get(s), m.hyp_String_stringLength_get(s),
            m.hyp_String_buffer_get(s)) == (0, 0, None)


# ---------------------------------------------------------------- integers

# record, field, size, type in messages, [(value, read back)], [(value, error)]
SCALARS = [
    ("hyp_MgmtCallbackInfo", "numParms", 64, "hyp_uint8",
     [(255, 255), (0, 0), (True, 1)],
     [(256, OverflowError), (-1, OverflowError), ("1", TypeError), (1.0, TypeError),
      (None, TypeError)]),
    ("VSRuntimeOptionHeader", "type", 4, "hyp_uint16",
     [(65535, 65535)], [(65536, OverflowError)]),
    ("hyp_String", "bufferSize", 16, "hyp_ByteCountSmall",
     [(4294967295, 4294967295)],
     [(-1, OverflowError), (2**32, OverflowError), (2**64, OverflowError), ("x", TypeError)]),
    ("hyp_WorldletRunData", "userData1", 24, "hyp_uint64",
     [(2**64 - 1, 2**64 - 1)], [(2**64, TypeError), (-1, TypeError), ("1", TypeError)]),
    ("hyp_WorldletRunData", "state", 24, "hyp_WorldletState",
     [(-2**31, -2**31), (2**31 - 1, 2**31 - 1)],
     [(2**31, OverflowError), (2**70, OverflowError), ("0", TypeError)]),
    ("SPF_PortListElem", "type", 8, "SPF_PortType", [(-7, -7)], [(2**31, OverflowError)]),
    # one byte stored, the declared type's range accepted, read zero-extended
    ("VSMACEntry", "macAddrType", 22, "VSMACAddrType",
     [(-1, 255), (0x1234, 0x34)], [(2**31, OverflowError)]),
    ("hyp_GeneveHdr", "reserved2", 8, "hyp_uint32",
     [(2**32 - 1, 255), (0x1FF, 0xFF)], [(2**32, OverflowError)]),
    ("VSPropMACLearning", "reserved", 8, "hyp_uint32", [(0xABCD, 0xCD)], [(-1, OverflowError)]),
    # bit-fields: the declared type's range, only the field's bits kept
    ("hyp_IGMPv3QueryHdr", "qrv", 12, "hyp_uint8", [(255, 7)], [(256, OverflowError)]),
    ("hyp_VXLANHdr", "vxlanID", 8, "hyp_uint32",
     [(2**24 + 5, 5), (2**32 - 1, 2**24 - 1)], [(2**32, OverflowError), (-1, OverflowError)]),
    ("hyp_MgmtCallbackInfo", "synchronous", 64, "hyp_Bool",
     [("", "\0"), (None, "\0"), ("a", "a"), (1, "\x01"), (127, "\x7f")],
     [("ab", TypeError), ("é", TypeError), (128, OverflowError), (-129, OverflowError),
      (1.5, TypeError)]),
]


def _cases(good):
    for record, field, size, type_text, accepted, refused in SCALARS:
        for value, outcome in (accepted if good else refused):
            yield pytest.param(record, field, size, type_text, value, outcome,
                               id=f"{record}.{field}={value!r}")


@pytest.mark.parametrize("record, field, size, type_text, value, read", list(_cases(True)))
def test_scalar_setter_accepts_the_declared_range(make, record, field, size, type_text,
                                                  value, read):
    rec = make(record)
    assert fn(record, field, "set")(rec, value) is None
    assert fn(record, field, "get")(rec) == read


@pytest.mark.parametrize("record, field, size, type_text, value, error", list(_cases(False)))
def test_scalar_setter_refuses_and_leaves_the_record(make, record, field, size, type_text,
                                                     value, error):
    rec = make(record)
    plant(rec, filler(size))
    raises_exactly(error, in_method(f"{record}_{field}_set", 2, type_text),
                   fn(record, field, "set"), rec, value)
    assert raw(rec, size) == filler(size)


@pytest.mark.parametrize("byte", [0x80, 0xFF])
def test_bool_byte_that_is_not_utf8_raises_on_read(make, byte):
    rec = make("hyp_MgmtCallbackInfo")
    plant(rec, bytes([byte]), 16)
    with pytest.raises(UnicodeDecodeError):
        m.hyp_MgmtCallbackInfo_synchronous_get(rec)


def test_bool_setter_stores_minus_128_as_byte_0x80(make):
    rec = make("hyp_MgmtCallbackInfo")
    m.hyp_MgmtCallbackInfo_synchronous_set(rec, -128)
    assert raw(rec, 1, 16) == b"\x80"


@pytest.mark.parametrize("before, value, after", [(0x00, 3, 0x10), (0xEF, 3, 0xFF),
                                                  (0xFF, 0, 0xEF), (0xAA, 1, 0xBA)])
def test_one_bit_field_changes_only_its_bit(make, before, value, after):
    hdr = make("hyp_VLANHdr")
    plant(hdr, bytes([before, 0x77]))
    m.hyp_VLANHdr_dropEligible_set(hdr, value)
    assert raw(hdr, 2) == bytes([after, 0x77])
    assert m.hyp_VLANHdr_dropEligible_get(hdr) == (after >> 4) & 1


@pytest.mark.parametrize("record, field, size, offset", [
    ("hyp_VXLANHdr", "vxlanID", 8, 4), ("hyp_FenceHdr", "fenceID", 4, 1),
    ("VSPropMACLearning", "agingTime", 8, 0)])
def test_24_bit_field_is_three_bytes_least_significant_first(make, record, field, size,
                                                             offset):
    rec = make(record)
    plant(rec, b"\x33" * size)
    fn(record, field, "set")(rec, 0x12ABCDEF)  # the top byte is dropped
    assert raw(rec, size) == b"\x33" * offset + b"\xef\xcd\xab" + b"\x33" * (size - offset - 3)
    assert fn(record, field, "get")(rec) == 0xABCDEF


# -------------------------------------------------------------------- text

def test_text_of_exactly_n_bytes_is_stored_without_nul_and_read_whole(make):
    name = make("hyp_Name")
    m.hyp_Name_string_set(name, "x" * 32)
    assert raw(name, 32) == b"x" * 32
    assert m.hyp_Name_string_get(name) == "x" * 32


def test_text_without_nul_is_never_read_past_the_field(make):
    ps = make("RTM_Portset")
    m.RTM_Portset_psName_set(ps, "p" * 128)
    m.RTM_Portset_ensSwitchMode_set(ps, 0x41414141)  # "AAAA" right after the field
    assert m.RTM_Portset_psName_get(ps) == "p" * 128


def test_shorter_text_leaves_no_trace_of_the_longer_one(make):
    name = make("hyp_Name")
    m.hyp_Name_string_set(name, "uplink-number-one")
    m.hyp_Name_string_set(name, "u2")
    assert raw(name, 32) == b"u2" + bytes(30)
    assert m.hyp_Name_string_get(name) == "u2"


@pytest.mark.parametrize("value, stored", [
    ("é" * 16, "é".encode() * 16),  # 32 bytes of UTF-8
    (None, bytes(32)),
    ("", bytes(32)),
    ("a\0b", b"a\0b" + bytes(29)),
])
def test_text_setter_stores_the_utf8_bytes(make, value, stored):
    name = make("hyp_Name")
    plant(name, b"#" * 32)
    m.hyp_Name_string_set(name, value)
    assert raw(name, 32) == stored


@pytest.mark.parametrize("value", ["y" * 33, "é" * 16 + "a", 5, b"abc", "\udcff"])
def test_text_setter_refuses_what_does_not_fit(make, value):
    name = make("hyp_Name")
    m.hyp_Name_string_set(name, "kept")
    raises_exactly(TypeError, in_method("hyp_Name_string_set", 2, "char [32]"),
                   m.hyp_Name_string_set, name, value)
    assert raw(name, 32) == b"kept" + bytes(28)


def test_text_that_is_not_utf8_raises_on_read(make):
    name = make("hyp_Name")
    plant(name, b"ab\xff\xfe\0")
    with pytest.raises(UnicodeDecodeError):
        m.hyp_Name_string_get(name)


def test_zero_length_text_takes_only_the_empty_str(make):
    lst = make("VSList")
    plant(lst, b"\x01\0\0\0\x02\0\0\0")
    m.VSList_switches_set(lst, "")
    raises_exactly(TypeError, in_method("VSList_switches_set", 2, "char [0]"),
                   m.VSList_switches_set, lst, "a")
    assert raw(lst, 8) == b"\x01\0\0\0\x02\0\0\0"
    # The names start past the header, outside the 8-byte block made here.
    assert m.VSList_switches_get(lst) == ""


# --------------------------------------------------------------------- mac

def test_mac_reads_lower_case_hex_with_colons(make):
    entry = make("VSMACEntry")
    plant(entry, bytes([0x00, 0x1A, 0x2B, 0xFF, 0x0C, 0xDE]))
    assert m.VSMACEntry_macAddress_get(entry) == "00:1a:2b:ff:0c:de"


def test_mac_setter_copies_six_bytes_from_a_byte_pointer(make):
    entry, eth = make("VSMACEntry"), make("hyp_EthHdr")
    plant(entry, b"\x11" * 8)
    plant(eth, bytes([0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x01, 0x99]))
    m.VSMACEntry_macAddress_set(entry, m.hyp_EthHdr_daddr_get(eth))
    assert raw(entry, 8) == bytes([0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x01, 0x11, 0x11])


# ------------------------------------------------- array, flex and record

def NAME(make):
    return make("hyp_Name")


def STRING(make):
    return make("hyp_String")


# record, field, size, refused value (or a maker of one), error, message
POINTER_REFUSALS = [
    ("VSMACEntry", "macAddress", 22, None, ValueError,
     "invalid null reference in variable 'macAddress' of type 'unsigned char [6]'"),
    ("VSMACEntry", "macAddress", 22, "00:11:22:33:44:55", TypeError,
     in_method("VSMACEntry_macAddress_set", 2, "unsigned char [6]")),
    ("hyp_MgmtCallbackInfo", "parmSizes", 64, None, ValueError,
     "invalid null reference in variable 'parmSizes' of type 'hyp_uint32 [4]'"),
    ("hyp_MgmtCallbackInfo", "parmSizes", 64, NAME, TypeError,
     in_method("hyp_MgmtCallbackInfo_parmSizes_set", 2, "hyp_uint32 [4]")),
    ("VSExtraEthFilter", "multicastAddrs", 200, None, ValueError,
     "invalid null reference in variable 'multicastAddrs' of type 'unsigned char [32][6]'"),
    ("hyp_MgmtInstances", "instanceNames", 1288, STRING, TypeError,
     in_method("hyp_MgmtInstances_instanceNames_set", 2, "hyp_Name [32]")),
    ("hyp_GREHdr", "options", 4, None, ValueError,
     "invalid null reference in variable 'options' of type 'hyp_uint32 [0]'"),
    ("hyp_MgmtApiSignature", "name", 80, None, ValueError,
     "invalid null reference in method 'hyp_MgmtApiSignature_name_set', argument 2 of type "
     "'hyp_Name *'"),
    ("hyp_MgmtApiSignature", "name", 80, STRING, TypeError,
     in_method("hyp_MgmtApiSignature_name_set", 2, "hyp_Name *")),
    ("hyp_ListLinks", "nextPtr", 16, NAME, TypeError,
     in_method("hyp_ListLinks_nextPtr_set", 2, "struct hyp_ListLinks *")),
    ("hyp_String", "buffer", 16, NAME, TypeError,
     in_method("hyp_String_buffer_set", 2, "hyp_uint8 *")),
    ("hyp_MgmtCallbackInfo", "callback", 64, 5, TypeError,
     in_method("hyp_MgmtCallbackInfo_callback_set", 2, "void *")),
    ("FABQuery", "propValue", 12, 5, TypeError,
     in_method("FABQuery_propValue_set", 2, "char *")),
    ("FABQuery", "propValue", 12, b"x", TypeError,
     in_method("FABQuery_propValue_set", 2, "char *")),
    ("FABQuery", "propValue", 12, "\udcff", TypeError,
     in_method("FABQuery_propValue_set", 2, "char *")),
    ("LTRIoctlSession", "meta", 22, None, ValueError,
     "invalid null reference in method 'LTRIoctlSession_meta_set', argument 2 of type "
     "'LTR_Metadata'"),
    ("LTRIoctlSession", "meta", 22, NAME, TypeError,
     in_method("LTRIoctlSession_meta_set", 2, "LTR_Metadata")),
    ("TFIoctlCreateReq", "roundID", 150, NAME, TypeError,
     in_method("TFIoctlCreateReq_roundID_set", 2, "TF_MetaContent")),
]


@pytest.mark.parametrize(
    "record, field, size, value, error, text",
    [pytest.param(*case, id=f"{case[0]}.{case[1]}={getattr(case[3], '__name__', case[3])!r}")
     for case in POINTER_REFUSALS])
def test_pointer_setter_refuses_and_leaves_the_record(make, record, field, size, value,
                                                      error, text):
    if callable(value):
        value = value(make)
    rec = make(record)
    # a string field's old pointer would be freed on a write: keep it null
    plant(rec, bytes(size) if field == "propValue" else filler(size))
    before = raw(rec, size)
    raises_exactly(error, text, fn(record, field, "set"), rec, value)
    assert raw(rec, size) == before
    if callable(getattr(value, "own", None)):
        assert value.own()  # a refused pointer keeps its ownership


# record, field, offset, mangled type of the result
BORROWED = [
    ("hyp_MgmtCallbackInfo", "parmSizes", 20, "_p_unsigned_int"),
    ("hyp_MgmtCallbackInfo", "parmTypes", 36, "_p_hyp_MgmtParm"),
    ("VSExtraEthFilter", "multicastAddrs", 6, "_p_a_6__unsigned_char"),
    ("VSTeamPolicy", "uplinkPortName", 24, "_p_a_81__char"),
    ("hyp_MgmtInstances", "instanceNames", 264, "_p_hyp_Name"),
    ("hyp_GREHdr", "options", 4, "_p_unsigned_int"),
    ("hyp_IGMPv3QueryHdr", "sourcesIPv4", 12, "_p_unsigned_int"),
    ("hyp_MLDv2QueryHdr", "sourcesIPv6", 28, "_p_a_16__unsigned_char"),
    ("hyp_IGMPv3ReportHdr", "record", 8, "_p_hyp_IGMPv3GrpRecord"),
    ("hyp_MgmtApiSignature", "vendor", 36, "_p_hyp_Name"),
    ("VSUplinks", "entries", 8, "_p_VSUplinks_entries"),
]


@pytest.mark.parametrize("record, field, offset, mangled", BORROWED,
                         ids=[f"{r}.{f}" for r, f, _, _ in BORROWED])
def test_getter_borrows_a_typed_pointer_into_the_parent(make, record, field, offset, mangled):
    rec = make(record, 2) if record == "VSUplinks" else make(record)
    first, second = wrapped(fn(record, field, "get")(rec)), wrapped(fn(record, field, "get")(rec))
    assert int(first) == addr(rec) + offset
    assert str(first).endswith(mangled)
    assert first == second and first is not second
    assert not first.own()


@pytest.mark.parametrize("record, field", [
    ("hyp_IGMPv3QueryHdr", "sourcesIPv4"), ("hyp_IGMPv3GrpRecord", "sourcesIPv4"),
    ("hyp_MLDv2ReportHdr", "record"), ("VSPortInfo", "vlan"), ("VSUplinks", "entries"),
    ("hyp_SocketIPv6AddressAddr", "__u6_addr")])
def test_read_only_field_has_no_setter(record, field):
    assert hasattr(m, f"{record}_{field}_get")
    assert not hasattr(m, f"{record}_{field}_set")


def test_record_setter_copies_the_nested_record(make):
    sig, name = make("hyp_MgmtApiSignature"), make("hyp_Name")
    m.hyp_Name_string_set(name, "vendor-x")
    m.hyp_MgmtApiSignature_vendor_set(sig, name)
    m.hyp_Name_string_set(name, "changed")
    assert m.hyp_Name_string_get(m.hyp_MgmtApiSignature_vendor_get(sig)) == "vendor-x"
    assert name.own()  # copied, not taken


# --------------------------------------------------------------------- ptr

def test_ptr_setter_stores_the_address_and_disowns_the_argument(make):
    head, link = make("hyp_ListLinks"), make("hyp_ListLinks")
    assert link.own()
    m.hyp_ListLinks_nextPtr_set(head, link)
    assert not link.own()
    assert raw(head, 8, 8) == addr(link).to_bytes(8, "little")
    got = wrapped(m.hyp_ListLinks_nextPtr_get(head))
    assert int(got) == addr(link) and str(got).endswith("_p_hyp_ListLinks")
    assert not got.own()
    m.hyp_ListLinks_nextPtr_set(head, None)
    assert raw(head, 8, 8) == bytes(8)
    assert m.hyp_ListLinks_nextPtr_get(head) is None
    m.delete_hyp_ListLinks(link)  # given away, so freed here


def test_void_ptr_field_takes_any_wrapped_pointer(make):
    info, name = make("hyp_MgmtCallbackInfo"), make("hyp_Name")
    m.hyp_MgmtCallbackInfo_callback_set(info, name)
    got = m.hyp_MgmtCallbackInfo_callback_get(info)
    assert int(got) == addr(name) and str(got).endswith("_p_void")
    m.delete_hyp_Name(name)


# ------------------------------------------------------------------ string

def test_string_field_holds_its_own_copy(make):
    query = make("FABQuery")
    assert m.FABQuery_propValue_get(query) is None
    m.FABQuery_propValue_set(query, "mtu=9000")
    first = int.from_bytes(raw(query, 8, 4), "little")
    assert ctypes.string_at(first) == b"mtu=9000"
    m.FABQuery_propValue_set(query, "x\0y")  # the old copy is freed
    assert m.FABQuery_propValue_get(query) == "x"
    m.FABQuery_propValue_set(query, None)
    assert raw(query, 8, 4) == bytes(8)
    assert m.FABQuery_propValue_get(query) is None


# ------------------------------------------------------------------- value

def test_value_getter_returns_distinct_owned_copies(make, capfd):
    session = make("LTRIoctlSession")
    plant(session, b"metadata")
    first, second = m.LTRIoctlSession_meta_get(session), m.LTRIoctlSession_meta_get(session)
    assert first != second and addr(session) not in (int(first), int(second))
    assert first.own() and second.own()
    assert raw(first, 8) == raw(second, 8) == b"metadata"
    del first, second
    gc.collect()
    LIBC.fflush(None)  # the module prints with C stdio
    # No record class has this type, yet the copies go with their owners:
    # nothing is leaked and nothing reported.
    assert capfd.readouterr().out == ""


def test_value_setter_copies_the_bytes(make):
    src, dst = make("TFIoctlCreateReq"), make("TFIoctlCreateReq")
    plant(src, bytes(range(16)), 134)
    copy = m.TFIoctlCreateReq_roundID_get(src)
    copy.disown()
    m.TFIoctlCreateReq_roundID_set(dst, copy)
    assert raw(dst, 16, 134) == bytes(range(16))
    assert raw(dst, 134) == bytes(134)
    LIBC.free(int(copy))


# ----------------------------------------------------------- None records

# one field of each access kind
ONE_PER_KIND = [
    ("hyp_String", "bufferSize"), ("hyp_MgmtCallbackInfo", "synchronous"),
    ("hyp_VLANHdr", "dropEligible"), ("hyp_Name", "string"), ("VSMACEntry", "macAddress"),
    ("hyp_MgmtCallbackInfo", "parmSizes"), ("hyp_GREHdr", "options"),
    ("hyp_MgmtApiSignature", "name"), ("hyp_ListLinks", "nextPtr"),
    ("FABQuery", "propValue"), ("LTRIoctlSession", "meta"), ("VSList", "switches"),
]


@pytest.mark.parametrize("record, field", ONE_PER_KIND, ids=[r for r, _ in ONE_PER_KIND])
def test_getter_refuses_a_none_record(record, field):
    raises_exactly(ValueError, "invalid null reference " +
                   in_method(f"{record}_{field}_get", 1, f"{record} *"),
                   fn(record, field, "get"), None)


def _valid_value(make, record, field):
    """A value the field's setter accepts."""
    sources = {
        "string": lambda: "text", "switches": lambda: "", "propValue": lambda: "text",
        "macAddress": lambda: m.hyp_EthHdr_daddr_get(make("hyp_EthHdr")),
        "parmSizes": lambda: m.hyp_MgmtCallbackInfo_parmSizes_get(make("hyp_MgmtCallbackInfo")),
        "options": lambda: m.hyp_GREHdr_options_get(make("hyp_GREHdr")),
        "name": lambda: make("hyp_Name"),
        "nextPtr": lambda: make("hyp_ListLinks"),
        "meta": lambda: m.LTRIoctlSession_meta_get(make("LTRIoctlSession")),
        "synchronous": lambda: "a",
    }
    return sources.get(field, lambda: 1)()


@pytest.mark.parametrize("record, field", [
    ("hyp_Name", "string"), ("VSMACEntry", "macAddress"),
    ("hyp_MgmtCallbackInfo", "parmSizes"), ("FABQuery", "propValue"), ("VSList", "switches")])
def test_setter_that_would_write_through_a_none_record_refuses(make, record, field):
    raises_exactly(ValueError, "invalid null reference " +
                   in_method(f"{record}_{field}_set", 1, f"{record} *"),
                   fn(record, field, "set"), None, _valid_value(make, record, field))


@pytest.mark.parametrize("record, field", [
    ("hyp_String", "bufferSize"), ("hyp_MgmtCallbackInfo", "synchronous"),
    ("hyp_VLANHdr", "dropEligible"), ("hyp_GREHdr", "options"),
    ("hyp_MgmtApiSignature", "name"), ("hyp_ListLinks", "nextPtr"),
    ("LTRIoctlSession", "meta")])
def test_setter_with_a_none_record_stores_nothing(make, record, field):
    value = _valid_value(make, record, field)
    assert fn(record, field, "set")(None, value) is None
    if field == "nextPtr":
        assert not value.own()  # a pointer argument is given away all the same
        m.delete_hyp_ListLinks(value)
    if field == "meta":
        value.disown()
        LIBC.free(int(value))


def test_none_record_still_converts_the_value():
    raises_exactly(OverflowError, in_method("hyp_String_bufferSize_set", 2, "hyp_ByteCountSmall"),
                   m.hyp_String_bufferSize_set, None, -1)


# ------------------------------------------------------- record arguments

@pytest.mark.parametrize("op, args", [("get", ()), ("set", (1,))])
@pytest.mark.parametrize("bad", ["hyp_Name", 5, "str", "no this"])
def test_accessor_refuses_a_record_of_another_type(make, op, args, bad):
    record = {"hyp_Name": lambda: make("hyp_Name"), 5: lambda: 5, "str": lambda: "abc",
              "no this": lambda: object()}[bad]()
    raises_exactly(TypeError, in_method(f"hyp_String_bufferSize_{op}", 1, "hyp_String *"),
                   fn("hyp_String", "bufferSize", op), record, *args)


def test_record_argument_is_checked_before_the_value(make):
    raises_exactly(TypeError, in_method("hyp_String_bufferSize_set", 1, "hyp_String *"),
                   m.hyp_String_bufferSize_set, make("hyp_Name"), "not an int")


@pytest.mark.parametrize("name, args, named", [
    ("hyp_String_bufferSize_get", (), "hyp_String_bufferSize_get"),
    ("hyp_String_bufferSize_set", (None,), "hyp_String_bufferSize_set"),
    ("new_hyp_String", (1,), "new_hyp_String"), ("delete_hyp_String", (), "delete_hyp_String"),
    ("new_VSUplinks", (), "new_VSUplinks"), ("hyp_String_swigregister", (), "swigregister")])
def test_wrong_argument_count_is_the_parsers_type_error(name, args, named):
    with pytest.raises(TypeError, match=named):
        getattr(m, name)(*args)


# -------------------------------------------------------------- ownership

def test_constructor_owns_and_delete_releases_once(make):
    name = m.new_hyp_Name()
    assert name.own()
    assert m.delete_hyp_Name(name) is None
    assert not name.own()
    with pytest.raises(ValueError, match="delete_hyp_Name"):
        m.delete_hyp_Name(name)


def test_delete_of_none_does_nothing():
    assert m.delete_hyp_Name(None) is None


def test_delete_of_another_type_is_refused(make):
    raises_exactly(TypeError, in_method("delete_hyp_Name", 1, "hyp_Name *"),
                   m.delete_hyp_Name, make("hyp_String"))


@pytest.mark.parametrize("parent, field, cls", [
    ("hyp_MgmtApiSignature", "vendor", "hyp_Name"),        # inside the block
    ("VSUplinks_entries", "name", "hyp_Name"),             # at the block's own address
    ("hyp_SocketIPv6AddressAddr", "__u6_addr", "hyp_SocketIPv6AddressAddr___u6_addr"),
])
def test_delete_of_a_borrowed_pointer_is_refused(make, parent, field, cls):
    rec = make(parent)
    inner = fn(parent, field, "get")(rec)
    with pytest.raises(ValueError, match="delete_" + cls):
        getattr(m, "delete_" + cls)(inner)
    assert rec.own()
    getattr(m, "delete_" + parent)(rec)  # the parent is still whole


# -------------------------------------------------------- sized records

@pytest.mark.parametrize("record, n, count_field", [
    ("VSRuntimeOptions", 4, "totalLength"), ("VSRuntimeOptions", 64, "totalLength"),
    ("VSUplinks", 0, "numEntries"), ("VSUplinks", 3, "numEntries"),
    ("VSUplinkPortIds", 2, "nUplinkPorts"), ("VSUplinkPorts", 7, "nUplinkPorts")])
def test_sized_constructor_stores_the_count(make, record, n, count_field):
    rec = make(record, n)
    assert rec.own()
    assert fn(record, count_field, "get")(rec) == n


@pytest.mark.parametrize("record, n", [("VSRuntimeOptions", 3), ("VSRuntimeOptions", 0),
                                       ("VSRuntimeOptions", -1), ("VSUplinks", -1),
                                       ("VSUplinkPortIds", -2**31), ("VSUplinkPorts", -1)])
def test_sized_constructor_refuses_a_count_the_block_cannot_hold(record, n):
    with pytest.raises(ValueError, match=re.escape(in_method("new_" + record, 1, "int"))):
        getattr(m, "new_" + record)(n)


@pytest.mark.parametrize("n, error", [("3", TypeError), (None, TypeError), (2**31, OverflowError),
                                      (1.0, TypeError)])
def test_sized_constructor_converts_the_count_as_int(n, error):
    raises_exactly(error, in_method("new_VSUplinks", 1, "int"), m.new_VSUplinks, n)
