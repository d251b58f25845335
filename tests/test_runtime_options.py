"""Runtime option blocks: building and walking them, the option names, and
the options the simulated host keeps, read and written as blocks."""

import ctypes
import gc
import struct

import pytest

import _libdpcli as m
import dpsim
import libdpcli  # noqa: F401  registers the classes, whose destructors free records

NAMES = ["IGMPQueryInterval", "IGMPV3MaxSrcIPNum", "IGMPQueries", "IGMPVersion",
         "MLDVersion", "MLDV2MaxSrcIPNum", "MaxRARPsPerInterval",
         "RARPAdvertisementDuration", "ReversePathFwdCheck",
         "ReversePathFwdCheckPromisc", "AllowFastPath", "TeamPolicyUpDelay",
         "AllowMirrorStats", "TeamingNUMAAware", "SendIGMPReportToUplink",
         "IGMPRouterIP", "MLDRouterIP"]


def addr(obj):
    return int(getattr(obj, "this", obj))


def raw(obj, n, offset=0):
    return ctypes.string_at(addr(obj) + offset, n)


def poke(obj, offset, data):
    ctypes.memmove(addr(obj) + offset, data, len(data))


def block(size):
    """A block of `size` bytes, zero-filled, totalLength = size."""
    return m.new_VSRuntimeOptions(size)


def first(b):
    return m.VSRuntimeOptions_get_first_option(b)


def build(size, *options):
    """A block holding `options` ((type, int or str) pairs), its totalLength
    set to the bytes in use."""
    b = block(size)
    pos = first(b)
    used = 0
    for type_, value in options:
        add = m.VSRuntimeOptions_add_str_option if isinstance(value, str) \
            else m.VSRuntimeOptions_add_int_option
        nxt = add(b, pos, "ignored", type_, value)
        assert nxt is not None, (type_, value)
        used += addr(nxt) - addr(pos)
        pos = nxt
    m.VSRuntimeOptions_set_options_length(b, used)
    return b


def walk(b):
    """The (name, value) of every option of a block, in its order."""
    if m.VSRuntimeOptions_totalLength_get(b) <= 4:
        return []
    out, h = [], first(b)
    while h is not None:
        out.append((m.VSRuntimeOptionHeader_get_option_name(h),
                    m.VSRuntimeOptionHeader_get_option_value(h)))
        h = m.VSRuntimeOptions_get_next_option(b, h)
    return out


def null_ref(func, n, ctype):
    return f"invalid null reference in method '{func}', argument {n} of type '{ctype}'"


# ------------------------------------------------------------ the block

def test_the_first_option_is_at_offset_4():
    b = block(16)
    assert addr(first(b)) - addr(b) == 4
    # also on a block with no options: the caller checks totalLength first
    empty = block(4)
    assert addr(first(empty)) - addr(empty) == 4


@pytest.mark.parametrize("size, accepted", [(12, False), (13, True)])
def test_an_integer_option_must_end_strictly_inside_the_block(size, accepted):
    b = block(size)
    before = raw(b, size)
    nxt = m.VSRuntimeOptions_add_int_option(b, first(b), "x", 3, 7)
    if not accepted:
        assert nxt is None
        assert raw(b, size) == before
        return
    assert addr(nxt) - addr(b) == 12
    assert raw(b, 8, 4) == struct.pack("=HHI", 3, 8, 7)


def test_a_text_option_is_not_padded():
    b = block(32)
    nxt = m.VSRuntimeOptions_add_str_option(b, first(b), "IGMPRouterIP", 15, "10.0.0.1")
    assert addr(nxt) - addr(first(b)) == 13
    assert raw(b, 13, 4) == struct.pack("=HH", 15, 13) + b"10.0.0.1\0"


@pytest.mark.parametrize("n, accepted", [(0, True), (127, True), (128, False), (300, False)])
def test_text_option_lengths(n, accepted):
    b = block(200)
    before = raw(b, 200)
    nxt = m.VSRuntimeOptions_add_str_option(b, first(b), "x", 16, "a" * n)
    if accepted:
        assert addr(nxt) - addr(first(b)) == n + 5
        h = first(b)
        assert m.VSRuntimeOptionHeader_length_get(h) == n + 5
        assert m.VSRuntimeOptionHeader_get_option_value(h) == b"a" * n
    else:
        assert nxt is None
        assert raw(b, 200) == before


def test_a_127_character_text_needs_a_block_larger_than_it():
    # 4 + 132 bytes would end exactly at the block's end: refused
    assert m.VSRuntimeOptions_add_str_option(block(136), first(block(136)), "x", 15,
                                             "a" * 127) is None
    b = block(137)
    assert addr(m.VSRuntimeOptions_add_str_option(b, first(b), "x", 15, "a" * 127)) \
        - addr(b) == 136


@pytest.mark.parametrize("value, read", [
    (-1, 4294967295), (0, 0), (1, 1), (2**31 - 1, 2**31 - 1), (-2**31, 2**31)])
def test_integer_values_read_back_unsigned(value, read):
    b = block(16)
    m.VSRuntimeOptions_add_int_option(b, first(b), "x", 0, value)
    assert m.VSRuntimeOptionHeader_get_option_value(first(b)) == read


def test_the_type_is_stored_in_16_bits():
    b = block(16)
    m.VSRuntimeOptions_add_int_option(b, first(b), "x", 0x10003, 5)
    assert m.VSRuntimeOptionHeader_type_get(first(b)) == 3


def test_a_text_option_reads_as_bytes_with_its_name():
    b = build(32, (15, "10.0.0.1"))
    h = first(b)
    assert m.VSRuntimeOptionHeader_get_option_value(h) == b"10.0.0.1"
    assert m.VSRuntimeOptionHeader_get_option_name(h) == "IGMPRouterIP"


def test_options_of_21_bytes():
    b = block(64)
    h1 = first(b)
    h2 = m.VSRuntimeOptions_add_int_option(b, h1, "IGMPVersion", 3, 2)
    end = m.VSRuntimeOptions_add_str_option(b, h2, "IGMPRouterIP", 15, "10.0.0.1")
    assert addr(end) - addr(h1) == 21
    assert m.VSRuntimeOptions_set_options_length(b, 21) is None
    assert m.VSRuntimeOptions_totalLength_get(b) == 25
    assert addr(m.VSRuntimeOptions_get_next_option(b, h1)) == addr(h2)
    assert m.VSRuntimeOptions_get_next_option(b, h2) is None
    assert walk(b) == [("IGMPVersion", 2), ("IGMPRouterIP", b"10.0.0.1")]


@pytest.mark.parametrize("n, total", [(0, 4), (21, 25), (-4, 0), (-1, 3), (2**31 - 1, 2**31 + 3)])
def test_set_options_length_stores_n_plus_4(n, total):
    b = block(8)
    m.VSRuntimeOptions_set_options_length(b, n)
    assert m.VSRuntimeOptions_totalLength_get(b) == total


@pytest.mark.parametrize("type_, name", list(enumerate(NAMES)))
def test_every_option_has_its_name(type_, name):
    h = m.new_VSRuntimeOptionHeader()
    m.VSRuntimeOptionHeader_type_set(h, type_)
    assert m.VSRuntimeOptionHeader_get_option_name(h) == name
    assert m.get_runtime_option_type_from_name(name) == type_


@pytest.mark.parametrize("name", ["igmpversion", "IGMPVersion ", "", "IGMP", "nosuch", None])
def test_an_unknown_name_has_no_type(name):
    assert m.get_runtime_option_type_from_name(name) == -1


def test_the_name_lookup_is_exported():
    lib = ctypes.CDLL(m.__file__)
    lookup = lib.get_runtime_option_type_from_name
    lookup.argtypes, lookup.restype = [ctypes.c_char_p], ctypes.c_int
    assert lookup(b"IGMPVersion") == 3
    assert lookup(b"MLDRouterIP") == 16
    assert lookup(b"mldrouterip") == -1


def test_the_names_are_the_table_behind_cvar():
    table = ctypes.cast(int(m.cvar.runtimeOptionNames), ctypes.POINTER(ctypes.c_char_p))
    assert [table[i].decode() for i in range(17)] == NAMES and table[17] is None


# ------------------------------------------------- what the module refuses

@pytest.mark.parametrize("type_", [17, 18, 255, 65535])
def test_a_type_past_the_name_table_is_refused(type_):
    h = m.new_VSRuntimeOptionHeader()
    m.VSRuntimeOptionHeader_type_set(h, type_)
    with pytest.raises(ValueError) as e:
        m.VSRuntimeOptionHeader_get_option_name(h)
    assert str(e.value) == (f"VSRuntimeOptionHeader_get_option_name: option type {type_} has "
                            "no name: the table names types 0 to 16")


def test_an_integer_value_past_the_header_s_memory_is_refused():
    h = m.new_VSRuntimeOptionHeader()  # 4 bytes: no room for the value
    with pytest.raises(ValueError) as e:
        m.VSRuntimeOptionHeader_get_option_value(h)
    assert str(e.value) == ("VSRuntimeOptionHeader_get_option_value: the option lies past the "
                            "end of its memory: it needs 8 bytes from its address, the block has 4")


def test_a_text_value_stops_at_the_end_of_the_block():
    b = build(40, (16, "fe80::1"))
    poke(b, 4 + 4 + 7, b"x" * 25)  # the zero byte and all after it: no zero left
    assert m.VSRuntimeOptionHeader_get_option_value(first(b)) == b"fe80::1" + b"x" * 25


@pytest.mark.parametrize("func, args, n, ctype", [
    ("VSRuntimeOptions_get_first_option", (None,), 1, "VSRuntimeOptions *"),
    ("VSRuntimeOptions_get_next_option", (None, "hdr"), 1, "VSRuntimeOptions *"),
    ("VSRuntimeOptions_get_next_option", ("block", None), 2, "VSRuntimeOptionHeader *"),
    ("VSRuntimeOptions_add_int_option", (None, "hdr", "x", 0, 1), 1, "VSRuntimeOptions *"),
    ("VSRuntimeOptions_add_int_option", ("block", None, "x", 0, 1), 2, "VSRuntimeOptionHeader *"),
    ("VSRuntimeOptions_add_str_option", ("block", None, "x", 15, "a"), 2,
     "VSRuntimeOptionHeader *"),
    ("VSRuntimeOptions_add_str_option", ("block", "hdr", "x", 15, None), 5, "char *"),
    ("VSRuntimeOptions_set_options_length", (None, 4), 1, "VSRuntimeOptions *"),
    ("VSRuntimeOptionHeader_get_option_name", (None,), 1, "VSRuntimeOptionHeader *"),
    ("VSRuntimeOptionHeader_get_option_value", (None,), 1, "VSRuntimeOptionHeader *"),
])
def test_null_records_are_refused(func, args, n, ctype):
    b = block(32)
    given = {"block": b, "hdr": first(b)}
    args = tuple(given.get(a, a) if isinstance(a, str) else a for a in args)
    before = raw(b, 32)
    with pytest.raises(ValueError) as e:
        getattr(m, func)(*args)
    assert str(e.value) == null_ref(func, n, ctype)
    assert raw(b, 32) == before


def test_the_name_argument_may_be_none():
    b = block(16)
    assert m.VSRuntimeOptions_add_int_option(b, first(b), None, 3, 1) is not None


@pytest.mark.parametrize("func", ["VSRuntimeOptions_get_next_option",
                                  "VSRuntimeOptions_add_int_option",
                                  "VSRuntimeOptions_add_str_option"])
def test_a_total_length_past_the_memory_is_refused(func):
    b = build(13, (3, 1))
    m.VSRuntimeOptions_set_options_length(b, 100)
    args = {"VSRuntimeOptions_get_next_option": (b, first(b)),
            "VSRuntimeOptions_add_int_option": (b, first(b), "x", 3, 2),
            "VSRuntimeOptions_add_str_option": (b, first(b), "x", 15, "a")}[func]
    with pytest.raises(ValueError) as e:
        getattr(m, func)(*args)
    assert str(e.value) == f"{func}: the block's totalLength 104 runs past its memory of 13 bytes"
    assert m.VSRuntimeOptionHeader_get_option_value(first(b)) == 1


def test_a_header_of_another_block_is_outside_this_one():
    b, other = block(64), block(64)
    for h in (first(other), m.new_VSRuntimeOptionHeader()):
        before = raw(h, 4)
        assert m.VSRuntimeOptions_add_int_option(b, h, "x", 3, 1) is None
        assert m.VSRuntimeOptions_add_str_option(b, h, "x", 15, "a") is None
        assert raw(h, 4) == before


def test_a_short_header_is_refused_when_the_block_s_size_is_not_known():
    # A block of the library's ends where its totalLength says, here made to
    # reach past the header; the header's own memory is known: 4 bytes.
    m.VSHYP_SetRuntimeOptions(build(16, (3, 1)))
    lib_block = m.VSHYP_GetRuntimeOptions(None, 0)[1]
    hdr = m.new_VSRuntimeOptionHeader()
    if abs(addr(hdr) - addr(lib_block)) > 2**31:
        pytest.skip("the allocator placed the header far from the block")
    poke(lib_block, 0, struct.pack("=I", 0xFFFFFFFF))
    try:
        with pytest.raises(ValueError) as e:
            m.VSRuntimeOptions_add_int_option(lib_block, hdr, "x", 3, 1)
    finally:
        poke(lib_block, 0, struct.pack("=I", 12))
    assert str(e.value) == ("VSRuntimeOptions_add_int_option: the option lies past the end of "
                            "its memory: it needs 8 bytes from its address, the block has 4")
    assert raw(hdr, 4) == bytes(4)


@pytest.mark.parametrize("func, args, n, ctype, exc", [
    ("VSRuntimeOptions_add_int_option", ("block", "hdr", "x", "3", 1), 4, "int", TypeError),
    ("VSRuntimeOptions_add_int_option", ("block", "hdr", "x", 3, 2**31), 5, "int", OverflowError),
    ("VSRuntimeOptions_add_int_option", ("block", "hdr", 5, 3, 1), 3, "char *", TypeError),
    ("VSRuntimeOptions_add_str_option", ("block", "hdr", "x", 15, 5), 5, "char *", TypeError),
    ("VSRuntimeOptions_set_options_length", ("block", 1.5), 2, "int", TypeError),
    ("VSRuntimeOptions_get_first_option", ("name",), 1, "VSRuntimeOptions *", TypeError),
    ("VSRuntimeOptions_get_next_option", ("block", "block"), 2, "VSRuntimeOptionHeader *",
     TypeError),
    ("VSRuntimeOptionHeader_get_option_name", ("name",), 1, "VSRuntimeOptionHeader *",
     TypeError),
    ("VSRuntimeOptionHeader_get_option_value", (5,), 1, "VSRuntimeOptionHeader *", TypeError),
    ("get_runtime_option_type_from_name", (b"IGMPVersion",), 1, "char *", TypeError),
])
def test_conversion_errors(func, args, n, ctype, exc):
    b = block(32)
    given = {"block": b, "hdr": first(b), "name": m.new_hyp_Name()}
    args = tuple(given.get(a, a) if isinstance(a, str) and a in given else a for a in args)
    with pytest.raises(exc) as e:
        getattr(m, func)(*args)
    assert str(e.value) == f"in method '{func}', argument {n} of type '{ctype}'"


def test_positions_keep_the_block_alive():
    b = build(32, (3, 2), (15, "10.0.0.1"))
    h = m.VSRuntimeOptions_get_next_option(b, first(b))
    del b
    gc.collect()
    assert m.VSRuntimeOptionHeader_get_option_value(h) == b"10.0.0.1"


def test_the_methods_on_the_shadow_classes():
    b = libdpcli.VSRuntimeOptions(16)
    h = b.get_first_option()
    assert isinstance(h, libdpcli.VSRuntimeOptionHeader)
    b.add_int_option(h, "x", 3, 2)
    b.set_options_length(8)
    assert (h.get_option_name(), h.get_option_value(), b.get_next_option(h)) == \
        ("IGMPVersion", 2, None)


# --------------------------------------------------- the simulated host

def type_array(*types):
    """A hyp_uint16 * to the type codes (at most 8)."""
    holder = m.new_hyp_SocketIPv6AddressAddr___u6_addr()
    arr = m.hyp_SocketIPv6AddressAddr___u6_addr___u6_addr16_get(holder)
    poke(arr, 0, struct.pack(f"={len(types)}H", *types))
    return arr


def stored(types=None, count=0):
    """The host's options as (name, value) pairs, through a block it hands out."""
    status, b = m.VSHYP_GetRuntimeOptions(types, count)
    assert status == 0
    return walk(b)


SOME = [(3, 2), (0, 125), (15, "10.0.0.1"), (16, "ff02::1"), (14, 1)]


def test_an_empty_host_has_no_options():
    status, b = m.VSHYP_GetRuntimeOptions(None, 0)
    assert status == 0
    assert m.VSRuntimeOptions_totalLength_get(b) == 4


def test_options_set_are_read_back_by_type():
    assert m.VSHYP_SetRuntimeOptions(build(128, *SOME)) == 0
    assert stored() == [("IGMPQueryInterval", 125), ("IGMPVersion", 2),
                        ("SendIGMPReportToUplink", 1), ("IGMPRouterIP", b"10.0.0.1"),
                        ("MLDRouterIP", b"ff02::1")]


def test_the_block_handed_out_is_laid_out_as_the_module_builds_it():
    m.VSHYP_SetRuntimeOptions(build(64, (15, "10.0.0.1"), (3, 2)))
    status, b = m.VSHYP_GetRuntimeOptions(None, 0)
    assert raw(b, 25) == (struct.pack("=I", 25) + struct.pack("=HHI", 3, 8, 2)
                          + struct.pack("=HH", 15, 13) + b"10.0.0.1\0")


def test_options_asked_by_type_come_in_the_order_asked():
    m.VSHYP_SetRuntimeOptions(build(128, *SOME))
    # 5 is not set: left out; 3 asked twice: once
    assert stored(type_array(16, 3, 5, 3), 4) == [("MLDRouterIP", b"ff02::1"),
                                                  ("IGMPVersion", 2)]
    assert stored(type_array(16, 3), 1) == [("MLDRouterIP", b"ff02::1")]


@pytest.mark.parametrize("types, count", [(None, 0), (None, 5), ("array", 0)])
def test_no_type_array_or_a_count_of_0_asks_for_all(types, count):
    m.VSHYP_SetRuntimeOptions(build(64, (3, 2), (16, "ff02::1")))
    types = type_array(4) if types else None
    assert stored(types, count) == [("IGMPVersion", 2), ("MLDRouterIP", b"ff02::1")]


@pytest.mark.parametrize("bad", [17, 255, 65535])
def test_an_unknown_type_asked_for_is_a_bad_parameter(bad):
    m.VSHYP_SetRuntimeOptions(build(64, (3, 2)))
    assert m.VSHYP_GetRuntimeOptions(type_array(3, bad), 2) == [m.HYP_BAD_PARAM, None]


def test_a_type_array_shorter_than_its_count_is_refused():
    arr = type_array(3)  # 16 bytes: 8 type codes
    with pytest.raises(ValueError) as e:
        m.VSHYP_GetRuntimeOptions(arr, 9)
    assert str(e.value) == ("VSHYP_GetRuntimeOptions: 9 type codes need 18 bytes, the array's "
                            "memory holds 16")
    assert dpsim.calls("VSHYP_GetRuntimeOptions") == []
    assert m.VSHYP_GetRuntimeOptions(arr, 8)[0] == 0


def test_setting_again_changes_only_the_options_given():
    m.VSHYP_SetRuntimeOptions(build(64, (3, 2), (15, "10.0.0.1")))
    m.VSHYP_SetRuntimeOptions(build(64, (3, 3), (0, 90)))
    assert stored() == [("IGMPQueryInterval", 90), ("IGMPVersion", 3),
                        ("IGMPRouterIP", b"10.0.0.1")]


def test_the_last_option_of_a_type_in_a_block_wins():
    m.VSHYP_SetRuntimeOptions(build(64, (3, 1), (3, 2), (15, "a"), (15, "b")))
    assert stored() == [("IGMPVersion", 2), ("IGMPRouterIP", b"b")]


def test_an_empty_block_changes_nothing():
    m.VSHYP_SetRuntimeOptions(build(64, (3, 2)))
    assert m.VSHYP_SetRuntimeOptions(build(8)) == 0
    assert stored() == [("IGMPVersion", 2)]


# Malformed blocks: each built with (3, 2), (15, "10.0.0.1") and then broken.
MALFORMED = {
    "totalLength below 4": lambda b: m.VSRuntimeOptions_set_options_length(b, -1),
    "totalLength above 4096": lambda b: poke(b, 0, struct.pack("=I", 4097)),
    "option length below 4": lambda b: poke(b, 4 + 2, struct.pack("=H", 3)),
    "option past totalLength": lambda b: poke(b, 12 + 2, struct.pack("=H", 14)),
    "header past totalLength": lambda b: m.VSRuntimeOptions_set_options_length(b, 10),
    "integer option of 9 bytes": lambda b: poke(b, 4 + 2, struct.pack("=H", 9)),
    "integer option of 4 bytes": lambda b: poke(b, 4 + 2, struct.pack("=H", 4)),
    "unknown type": lambda b: poke(b, 4, struct.pack("=H", 17)),
    "text without its zero byte": lambda b: poke(b, 12 + 12, b"x"),
}


@pytest.mark.parametrize("case", MALFORMED)
def test_a_malformed_block_is_a_bad_parameter_and_stores_nothing(case):
    m.VSHYP_SetRuntimeOptions(build(64, (0, 60)))
    b = build(5000, (3, 2), (15, "10.0.0.1"))  # room for any totalLength here
    MALFORMED[case](b)
    assert m.VSHYP_SetRuntimeOptions(b) == m.HYP_BAD_PARAM
    assert stored() == [("IGMPQueryInterval", 60)]


def test_a_text_of_128_bytes_in_a_block_is_a_bad_parameter():
    # the module refuses to build it; written here by hand
    b = block(200)
    poke(b, 0, struct.pack("=IHH", 4 + 133, 15, 133) + b"a" * 128 + b"\0")
    assert m.VSHYP_SetRuntimeOptions(b) == m.HYP_BAD_PARAM
    poke(b, 0, struct.pack("=IHH", 4 + 132, 15, 132) + b"a" * 127 + b"\0")
    assert m.VSHYP_SetRuntimeOptions(b) == 0
    assert stored() == [("IGMPRouterIP", b"a" * 127)]


def test_a_block_whose_total_length_runs_past_its_memory_is_not_passed():
    b = build(16, (3, 2))
    m.VSRuntimeOptions_set_options_length(b, 200)
    with pytest.raises(ValueError) as e:
        m.VSHYP_SetRuntimeOptions(b)
    assert str(e.value) == ("VSHYP_SetRuntimeOptions: the block's totalLength 204 runs past its "
                            "memory of 16 bytes")
    assert dpsim.calls("VSHYP_SetRuntimeOptions") == []


def test_a_null_block_is_a_bad_parameter():
    assert m.VSHYP_SetRuntimeOptions(None) == m.HYP_BAD_PARAM
    assert dpsim.calls("VSHYP_SetRuntimeOptions") == [(0,)]


@pytest.mark.parametrize("func, args, msg, exc", [
    ("VSHYP_SetRuntimeOptions", ("name",),
     "in method 'VSHYP_SetRuntimeOptions', argument 1 of type 'VSRuntimeOptions *'", TypeError),
    ("VSHYP_GetRuntimeOptions", ("name", 0),
     "in method 'VSHYP_GetRuntimeOptions', argument 1 of type 'hyp_uint16 const *'", TypeError),
    ("VSHYP_GetRuntimeOptions", (None, 65536),
     "in method 'VSHYP_GetRuntimeOptions', argument 2 of type 'hyp_uint16'", OverflowError),
])
def test_library_call_conversion_errors(func, args, msg, exc):
    args = tuple(m.new_hyp_Name() if a == "name" else a for a in args)
    with pytest.raises(exc) as e:
        getattr(m, func)(*args)
    assert str(e.value) == msg
    assert dpsim.calls(func) == []


def test_reset_empties_the_options():
    m.VSHYP_SetRuntimeOptions(build(64, (3, 2)))
    dpsim.reset()
    assert stored() == []


def test_an_injected_result_stores_nothing():
    dpsim.set_result("VSHYP_SetRuntimeOptions", m.HYP_FAILURE)
    assert m.VSHYP_SetRuntimeOptions(build(64, (3, 2))) == m.HYP_FAILURE
    dpsim.clear_faults()
    assert stored() == []


class Changing:
    """`this` is `first` at the first read and `then` at every later one."""

    def __init__(self, first, then):
        self.reads, self.then = [first], then

    @property
    def this(self):
        return self.reads.pop() if self.reads else self.then


def test_the_block_checked_is_the_block_passed():
    good, lying = build(16, (3, 2)), build(16, (3, 5))
    m.VSRuntimeOptions_set_options_length(lying, 200)
    assert m.VSHYP_SetRuntimeOptions(Changing(good, lying)) == 0
    assert dpsim.calls("VSHYP_SetRuntimeOptions") == [(addr(good),)]
    with pytest.raises(ValueError, match="totalLength 204 runs past its memory of 16 bytes"):
        m.VSHYP_SetRuntimeOptions(Changing(lying, good))
    assert stored() == [("IGMPVersion", 2)]


def test_an_argument_that_is_no_block_is_read_once():
    reads = []

    class Counting:
        @property
        def this(self):
            reads.append(1)
            return m.new_hyp_Name()

    with pytest.raises(TypeError) as e:
        m.VSHYP_SetRuntimeOptions(Counting())
    assert str(e.value) == \
        "in method 'VSHYP_SetRuntimeOptions', argument 1 of type 'VSRuntimeOptions *'"
    assert len(reads) == 1


@pytest.mark.parametrize("func, args, text", [
    ("VSHYP_SetRuntimeOptions", (), "takes exactly 1 argument (0 given)"),
    ("VSHYP_SetRuntimeOptions", (None, None), "takes exactly 1 argument (2 given)"),
    ("VSHYP_GetRuntimeOptions", (None,), "takes exactly 2 arguments (1 given)"),
])
def test_the_checked_calls_count_their_arguments(func, args, text):
    with pytest.raises(TypeError) as e:
        getattr(m, func)(*args)
    assert str(e.value) == f"{func}() {text}"
    assert dpsim.calls(func) == []
