"""Conversion rules between Python values and native scalars and strings,
each seen through a wrapper that uses it, with the error each failure maps to."""

import ctypes

import pytest

import _libdpcli as m
import dpsim


def arg_error(func, n, ctype):
    return f"in method '{func}', argument {n} of type '{ctype}'"


def raw(obj, offset, size):
    """The bytes a wrapped pointer points at."""
    return ctypes.string_at(int(obj) + offset, size)


class Int(int):
    pass


# ---- integer rules, through record fields of the declared types

# rule: record, field, declared type, smallest, largest, error when out of range
INTEGER_FIELDS = {
    "ToUnsignedChar": ("DVSIpfixOvlCollector", "reserve", "hyp_uint8", 0, 2**8 - 1, OverflowError),
    "ToUnsignedShort": ("DVSIpfixOvlCollector", "collectorPort", "hyp_uint16", 0, 2**16 - 1,
                        OverflowError),
    "ToUnsignedInt": ("hyp_String", "bufferSize", "hyp_ByteCountSmall", 0, 2**32 - 1,
                      OverflowError),
    # This rule reports a value out of range as a type error.
    "ToUnsignedLongLong": ("IpfixStats", "flows", "hyp_uint64", 0, 2**64 - 1, TypeError),
    "ToInt": ("TFIoctlINTConfig", "mode", "TFIoctlINTMode", -(2**31), 2**31 - 1, OverflowError),
}
RULES = sorted(INTEGER_FIELDS)


def field(rule):
    cls, name, ctype, lo, hi, error = INTEGER_FIELDS[rule]
    return (getattr(m, f"{cls}_{name}_set"), getattr(m, f"{cls}_{name}_get"),
            arg_error(f"{cls}_{name}_set", 2, ctype))


@pytest.mark.parametrize("rule", RULES)
@pytest.mark.parametrize("case", ["min", "min+1", "max-1", "max", "bool", "subclass"])
def test_integer_rule_accepts(new, rule, case):
    cls, name, ctype, lo, hi, error = INTEGER_FIELDS[rule]
    value = {"min": lo, "min+1": lo + 1, "max-1": hi - 1, "max": hi,
             "bool": True, "subclass": Int(hi)}[case]
    setter, getter, _ = field(rule)
    rec = new(cls)
    assert setter(rec, value) is None
    got = getter(rec)
    assert type(got) is int and got == int(value)


@pytest.mark.parametrize("rule", RULES)
@pytest.mark.parametrize("case", ["min-1", "max+1", "huge", "-huge"])
def test_integer_rule_refuses_out_of_range(new, rule, case):
    cls, name, ctype, lo, hi, error = INTEGER_FIELDS[rule]
    value = {"min-1": lo - 1, "max+1": hi + 1, "huge": 2**70, "-huge": -(2**70)}[case]
    setter, getter, text = field(rule)
    rec = new(cls)
    setter(rec, 1)
    with pytest.raises(error) as info:
        setter(rec, value)
    assert type(info.value) is error and str(info.value) == text
    assert getter(rec) == 1


@pytest.mark.parametrize("rule", RULES)
@pytest.mark.parametrize("value", ["1", 1.0, None, b"\x01", [1]])
def test_integer_rule_refuses_non_integers(new, rule, value):
    cls = INTEGER_FIELDS[rule][0]
    setter, getter, text = field(rule)
    rec = new(cls)
    with pytest.raises(TypeError) as info:
        setter(rec, value)
    assert type(info.value) is TypeError and str(info.value) == text
    assert getter(rec) == 0


@pytest.mark.parametrize("func, ctype", [
    ("HYP_ReturnStatusToString", "HYP_ReturnStatus"),
    ("BFD_SetLogLevel", "hyp_int32"),
])
@pytest.mark.parametrize("value, error", [
    (-(2**31), None), (2**31 - 1, None), (-1, None), (False, None),
    (-(2**31) - 1, OverflowError), (2**31, OverflowError), (2**64, OverflowError),
    (2**70, OverflowError), ("1", TypeError), (1.0, TypeError), (None, TypeError),
])
def test_int_arguments_of_library_calls(func, ctype, value, error):
    if error is None:
        getattr(m, func)(value)
        assert dpsim.calls(func) == [(int(value),)]
        return
    with pytest.raises(error) as info:
        getattr(m, func)(value)
    assert type(info.value) is error and str(info.value) == arg_error(func, 1, ctype)
    assert dpsim.calls(func) == []


@pytest.mark.parametrize("cls, name, value", [
    ("hyp_String", "bufferSize", 0xFFFFFFFF),
    ("DVSIpfixOvlCollector", "collectorPort", 0xFFFF),
    ("IpfixStats", "flows", 2**63),
    ("IpfixStats", "flows", 2**64 - 1),
])
def test_unsigned_results_are_never_negative(new, cls, name, value):
    rec = new(cls)
    getattr(m, f"{cls}_{name}_set")(rec, value)
    assert getattr(m, f"{cls}_{name}_get")(rec) == value


# ---- ToChar and FromChar, through a hyp_Bool field

BOOL_OFFSET = 18  # DVSIpfixOvlCollector.isIPv6


@pytest.mark.parametrize("value, byte", [
    ("a", b"a"), ("\x7f", b"\x7f"), ("", b"\0"), (None, b"\0"),
    (65, b"A"), (0, b"\0"), (1, b"\x01"), (127, b"\x7f"), (-1, b"\xff"), (-128, b"\x80"),
    (True, b"\x01"), (Int(66), b"B"),
])
def test_char_rule_accepts(new, value, byte):
    rec = new("DVSIpfixOvlCollector")
    m.DVSIpfixOvlCollector_isIPv6_set(rec, "z")
    assert m.DVSIpfixOvlCollector_isIPv6_set(rec, value) is None
    assert raw(rec, BOOL_OFFSET, 1) == byte


@pytest.mark.parametrize("value, error", [
    (128, OverflowError), (-129, OverflowError), (255, OverflowError), (2**70, OverflowError),
    ("ab", TypeError), ("\u00e9", TypeError), ("\x80", TypeError), ("\ud800", TypeError),
    (1.0, TypeError), (b"a", TypeError), ([], TypeError),
])
def test_char_rule_refuses(new, value, error):
    rec = new("DVSIpfixOvlCollector")
    m.DVSIpfixOvlCollector_isIPv6_set(rec, "z")
    with pytest.raises(error) as info:
        m.DVSIpfixOvlCollector_isIPv6_set(rec, value)
    assert type(info.value) is error
    assert str(info.value) == arg_error("DVSIpfixOvlCollector_isIPv6_set", 2, "hyp_Bool")
    assert raw(rec, BOOL_OFFSET, 1) == b"z"


@pytest.mark.parametrize("stored, result", [(1, "\x01"), (0, "\x00"), (0x41, "A"), (0x7F, "\x7f")])
def test_char_results_are_one_character_strings(new, stored, result):
    rec = new("DVSIpfixOvlCollector")
    m.DVSIpfixOvlCollector_isIPv6_set(rec, stored)
    got = m.DVSIpfixOvlCollector_isIPv6_get(rec)
    assert type(got) is str and got == result


@pytest.mark.parametrize("stored", [-128, -1])
def test_char_result_above_0x7f_is_not_utf8(new, stored):
    rec = new("DVSIpfixOvlCollector")
    m.DVSIpfixOvlCollector_isIPv6_set(rec, stored)
    with pytest.raises(UnicodeDecodeError):
        m.DVSIpfixOvlCollector_isIPv6_get(rec)


# ---- ToCharArray, through text fields

TEXT_FIELDS = [("DVSIpfixOVLProp", "status", 5), ("hyp_Name", "string", 32)]


@pytest.mark.parametrize("cls, name, n", TEXT_FIELDS)
@pytest.mark.parametrize("case", ["empty", "none", "n-1", "n", "nul-inside", "utf8"])
def test_char_array_stores_and_zero_fills(new, cls, name, n, case):
    value, stored = {
        "empty": ("", bytes(n)),
        "none": (None, bytes(n)),
        "n-1": ("t" * (n - 1), b"t" * (n - 1) + b"\0"),
        "n": ("t" * n, b"t" * n),  # fills the array: no terminator
        "nul-inside": ("a\0b", b"a\0b" + bytes(n - 3)),
        "utf8": ("\u00e9", b"\xc3\xa9" + bytes(n - 2)),
    }[case]
    setter = getattr(m, f"{cls}_{name}_set")
    rec = new(cls)
    setter(rec, "z" * n)
    assert setter(rec, value) is None
    assert raw(rec, 0, n) == stored


@pytest.mark.parametrize("cls, name, n", TEXT_FIELDS)
@pytest.mark.parametrize("case", ["n+1", "utf8-over", "bytes", "int", "surrogate"])
def test_char_array_refuses(new, cls, name, n, case):
    value = {"n+1": "t" * (n + 1), "utf8-over": "t" * (n - 1) + "\u00e9", "bytes": b"t",
             "int": 5, "surrogate": "\ud800"}[case]
    setter = getattr(m, f"{cls}_{name}_set")
    rec = new(cls)
    setter(rec, "z" * n)
    with pytest.raises(TypeError) as info:
        setter(rec, value)
    assert type(info.value) is TypeError
    assert str(info.value) == arg_error(f"{cls}_{name}_set", 2, f"char [{n}]")
    assert raw(rec, 0, n) == b"z" * n


# ---- ToCharPtr, through Panic

@pytest.mark.parametrize("value, logged", [
    ("text", b"text"), ("", b""), (None, None), ("\u00e9\u2713", "\u00e9\u2713".encode()),
    ("a\0b", b"a"),  # the native side sees the text up to the first NUL
])
def test_char_pointer_rule_accepts(value, logged):
    m.Panic(value)
    assert dpsim.calls("Panic") == [(logged, 0)]


@pytest.mark.parametrize("value", [b"text", bytearray(b"x"), 5, 1.0, "\ud800", object()])
def test_char_pointer_rule_refuses(value):
    with pytest.raises(TypeError) as info:
        m.Panic(value)
    assert str(info.value) == arg_error("Panic", 1, "char const *")
    assert dpsim.calls("Panic") == []


# ---- string results

def test_text_results_decode_utf8(new):
    rec = new("hyp_Name")
    m.hyp_Name_string_set(rec, "\u00e9t\u00e9")
    assert m.hyp_Name_string_get(rec) == "\u00e9t\u00e9"


@pytest.mark.parametrize("stored", [b"\xff", b"ok\xc3", b"\xed\xa0\x80"])
def test_text_results_are_strict_utf8(new, stored):
    rec = new("hyp_Name")
    ctypes.memmove(int(rec), stored, len(stored))
    with pytest.raises(UnicodeDecodeError):
        m.hyp_Name_string_get(rec)


def test_a_null_text_result_is_none():
    dpsim.set_result("HYP_ReturnStatusToString", 0)
    assert m.HYP_ReturnStatusToString(0) is None
