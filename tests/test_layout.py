"""Every field of every record, driven by the description in api/records: the
accessors move exactly the bytes that the layout names, and nothing else."""

import ctypes

import pytest

import _libdpcli as m
from apitext import API, lines, read_records
from memtools import addr, plant, raw

# The records whose constructor takes an element count:
# bytes = base + per * n, n stored in the 4 bytes at count_at.
SIZED = {"VSRuntimeOptions": (0, 1, 0), "VSUplinks": (8, 36, 4),
         "VSUplinkPortIds": (4, 48, 0), "VSUplinkPorts": (4, 81, 0)}

STORAGE_BYTES = {"u8": 1, "u16": 2, "u32": 4, "u64": 8, "i8": 1, "i16": 2,
                 "i32": 4, "i64": 8, "char": 1}
BUILTIN_BYTES = {"int": 4, "unsigned char": 1, "unsigned short": 2, "unsigned int": 4}


def read_widths():
    """Bytes of each integer type that a field may be declared with."""
    widths = dict(BUILTIN_BYTES)
    for line in lines(API / "types"):
        words = line.split()
        if words[0] == "scalar":
            widths[words[1]] = STORAGE_BYTES[words[2]]
        elif words[0] == "enum":
            widths[words[1]] = 4
    return widths


RECORDS = read_records()
SIZES = {r.name: r.size for r in RECORDS.values()}
FIELDS = [f for r in RECORDS.values() for f in r.fields]
WIDTHS = read_widths()
BACKGROUND = 0x5A


def pattern(n):
    """n distinctive bytes, each with its top bit set and none equal to the
    background, so that every written byte is seen to change."""
    return bytes(0x80 | ((0x21 + 7 * i) & 0x7F) for i in range(n))


LIBC = ctypes.CDLL(None)
LIBC.malloc_usable_size.restype = ctypes.c_size_t
LIBC.malloc_usable_size.argtypes = [ctypes.c_void_p]
LIBC.free.argtypes = [ctypes.c_void_p]
SANITIZED = hasattr(LIBC, "__asan_init")

_made = []


@pytest.fixture(autouse=True)
def _free_made():
    yield
    while _made:
        record, obj = _made.pop()
        if obj.own():
            getattr(m, "delete_" + record)(obj)


def new(record):
    """A fresh record, big enough for its fixed part, freed after the test."""
    if record in SIZED:
        base, per, count_at = SIZED[record]
        n = next(n for n in range(64) if base + per * n >= max(SIZES[record], count_at + 4))
        obj = getattr(m, "new_" + record)(n)
    else:
        obj = getattr(m, "new_" + record)()
    _made.append((record, obj))
    return obj


def get(f):
    return getattr(m, f"{f.record}_{f.name}_get")


def put(f):
    return getattr(m, f"{f.record}_{f.name}_set")


def background(record):
    data = bytearray([BACKGROUND]) * SIZES[record]
    for f in FIELDS:  # an old string pointer is freed on write: keep them null
        if f.record == record and f.access == "string":
            data[f.offset:f.end] = bytes(f.width)
    return bytes(data)


# ---- one exercise per access kind: writes the field of `dst` (which holds the
# background) and checks the read-back; returns the bytes the field must hold.

def ex_integer(f, dst):
    signed = f.access == "i32"
    # A one-byte field declared wider takes the declared range, keeps the low byte.
    value = int.from_bytes(pattern(WIDTHS[f.ctype]), "little", signed=signed)
    put(f)(dst, value)
    stored = pattern(f.width)
    assert get(f)(dst) == int.from_bytes(stored, "little", signed=signed and f.width == 4)
    return stored


def ex_bool(f, dst):
    put(f)(dst, "Q")
    assert get(f)(dst) == "Q"
    return b"Q"


def ex_bits(f, dst):
    nbits = f.hi - f.lo + 1
    mask = ((1 << nbits) - 1) << f.lo
    full = (1 << 8 * f.width) - 1
    ones = (1 << nbits) - 1
    # A bit above the field, when the declared type allows it, must be dropped.
    extra = 1 << nbits if nbits < 8 * WIDTHS[f.ctype] else 0
    plant(dst, bytes(f.width), f.offset)
    put(f)(dst, ones | extra)
    assert int.from_bytes(raw(dst, f.width, f.offset), "little") == mask
    assert get(f)(dst) == ones
    plant(dst, b"\xff" * f.width, f.offset)
    put(f)(dst, 0)
    assert get(f)(dst) == 0
    return (full & ~mask).to_bytes(f.width, "little")


def ex_text(f, dst):
    text = "".join(chr(0x61 + i % 26) for i in range(max(f.width - 1, 0)))
    put(f)(dst, text)
    assert get(f)(dst) == text
    return (text.encode() + b"\0")[:f.width]


def ex_mac(f, dst):
    src = new("hyp_EthHdr")  # its daddr is an unsigned char [6]
    plant(src, pattern(6))
    put(f)(dst, m.hyp_EthHdr_daddr_get(src))
    assert get(f)(dst) == ":".join(f"{b:02x}" for b in pattern(6))
    return pattern(6)


def ex_array(f, dst):
    src = new(f.record)
    plant(src, pattern(f.width), f.offset)
    put(f)(dst, get(f)(src))
    assert addr(get(f)(dst)) == addr(dst) + f.offset
    return pattern(f.width)


def ex_flex(f, dst):
    if not f.ro:
        src = new(f.record)
        put(f)(dst, get(f)(src))  # nothing is copied
    assert addr(get(f)(dst)) == addr(dst) + f.offset
    return raw(dst, f.width, f.offset)


def ex_record(f, dst):
    if f.ro:
        assert addr(get(f)(dst)) == addr(dst) + f.offset
        return bytes([BACKGROUND]) * f.width
    nested = new(f.ctype)
    plant(nested, pattern(f.width))
    put(f)(dst, nested)
    assert addr(get(f)(dst)) == addr(dst) + f.offset
    assert raw(nested, f.width) == pattern(f.width)
    return pattern(f.width)


def ex_ptr(f, dst):
    target, src = new("hyp_Name"), new(f.record)
    where = addr(target).to_bytes(8, "little")
    plant(src, where, f.offset)  # so that the getter makes a pointer of the field's type
    value = get(f)(src)
    assert addr(value) == addr(target)
    put(f)(dst, value)
    assert addr(get(f)(dst)) == addr(target)
    return where


def ex_string(f, dst):
    put(f)(dst, "layout text")
    stored = raw(dst, 8, f.offset)
    assert ctypes.string_at(int.from_bytes(stored, "little")) == b"layout text"
    assert get(f)(dst) == "layout text"
    return stored


def ex_value(f, dst):
    src = new(f.record)
    plant(src, pattern(f.width), f.offset)
    copy = get(f)(src)
    assert addr(copy) != addr(src) + f.offset
    assert raw(copy, f.width) == pattern(f.width)
    put(f)(dst, copy)
    copy.disown()  # it has no destructor: free it here, without the leak message
    LIBC.free(addr(copy))
    return pattern(f.width)


EXERCISE = {"u8": ex_integer, "u16": ex_integer, "u32": ex_integer, "u64": ex_integer,
            "i32": ex_integer, "bool": ex_bool, "bits": ex_bits, "text": ex_text,
            "mac": ex_mac, "array": ex_array, "flex": ex_flex, "record": ex_record,
            "ptr": ex_ptr, "string": ex_string, "value": ex_value}


@pytest.mark.parametrize("f", FIELDS, ids=lambda f: f"{f.record}.{f.name}")
def test_field_moves_exactly_its_bytes(f):
    dst = new(f.record)
    before = background(f.record)
    plant(dst, before)
    expected = EXERCISE[f.access](f, dst)
    after = raw(dst, SIZES[f.record])
    assert after[:f.offset] == before[:f.offset]
    assert after[f.end:] == before[f.end:]
    assert after[f.offset:f.end] == expected
    if f.access == "string":
        put(f)(dst, None)  # frees the copy


def test_description_has_every_record_and_field():
    assert len(SIZES) == 166
    assert len(FIELDS) == 747
    assert sum(f.ro for f in FIELDS) == 14


def test_method_table_has_each_accessor_once():
    names = set(dir(m))
    getters = {f"{f.record}_{f.name}_get" for f in FIELDS}
    setters = {f"{f.record}_{f.name}_set" for f in FIELDS if not f.ro}
    assert (len(getters), len(setters)) == (747, 733)
    assert {n for n in names if n.endswith("_get")} == getters
    assert {n for n in names if n.endswith("_set")} == setters
    assert {n for n in names if n.endswith("_swigregister")} == \
        {r + "_swigregister" for r in SIZES}
    for prefix in ("new_", "delete_"):
        made = {n for n in names if n.startswith(prefix) and n[len(prefix):] in SIZES}
        assert len(made) == 166


@pytest.mark.parametrize("record", sorted(set(SIZES) - set(SIZED)))
def test_constructor_gives_an_owned_zero_block_of_the_record_size(record):
    obj = new(record)
    assert obj.own()
    assert usable_size(obj) >= SIZES[record]
    assert raw(obj, SIZES[record]) == bytes(SIZES[record])


def usable_size(obj):
    return LIBC.malloc_usable_size(addr(obj))


@pytest.mark.parametrize("record, n", [(r, n) for r in SIZED for n in (4, 5, 100)] +
                         [("VSUplinks", 0), ("VSUplinkPortIds", 0), ("VSUplinkPorts", 0)])
def test_sized_constructor_allocates_by_count(record, n):
    base, per, count_at = SIZED[record]
    obj = getattr(m, "new_" + record)(n)
    _made.append((record, obj))
    want = base + per * n
    # The sanitizers' allocator knows the exact size; the plain one may hand
    # out a somewhat larger free chunk.
    usable = usable_size(obj)
    assert usable == want if SANITIZED else want <= usable < want + 64
    assert int.from_bytes(raw(obj, 4, count_at), "little") == n
    raw(obj, want)  # the whole block is readable (checked under the sanitizers)
