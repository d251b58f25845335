"""What the distributed switch store's tests share: storage the library
writes through (a `void **`, an `int *`), bytes it reads through a `void *`,
the test module's native callbacks, and the store's serialised form read and
written in Python, independently of the library.

The store's out-parameters are the caller's own storage: from Python they
are ctypes cells, passed as wrapped pointers of the declared type that the
test module makes (`twin_pointer`)."""

import ctypes
import struct

import _libdpcli as m
import _dpcli_twin as twin

OK, NOT_FOUND, EXISTS, BAD_PARAM = m.HYP_OK, m.HYP_NOT_FOUND, m.HYP_EXISTS, m.HYP_BAD_PARAM
NO_MEMORY, NOT_SUPPORTED = m.HYP_NO_MEMORY, m.HYP_NOT_SUPPORTED
CONFIG, RUNTIME, VOLATILE, POLICY = (m.CONFIG_PROP_TYPE, m.RUNTIME_PROP_TYPE,
                                     m.VOLATILE_PROP_TYPE, m.POLICY_PROP_TYPE)

CALLBACKS = twin.twin_dvs_callbacks()


def pointer(address, mangled="_p_void"):
    """A wrapped pointer (not owned) to an address, as that type."""
    return twin.twin_pointer(address, mangled)


class Cell:
    """Storage that the library writes one value through."""

    def __init__(self, ctype=ctypes.c_void_p, mangled="_p_p_void"):
        self.c = ctype()
        self.ptr = pointer(ctypes.addressof(self.c), mangled)

    @property
    def value(self):
        return self.c.value

    def handle(self):
        """The pointer stored, as a wrapped `void *` (None for null)."""
        return pointer(self.c.value) if self.c.value else None


def int_cell():
    return Cell(ctypes.c_int, "_p_int")


def u32_cell():
    return Cell(ctypes.c_uint32, "_p_unsigned_int")


class Bytes:
    """Bytes the library reads through a `void *`, and their length."""

    def __init__(self, data):
        self.buf = ctypes.create_string_buffer(bytes(data), max(len(data), 1))
        self.ptr = pointer(ctypes.addressof(self.buf))
        self.len = len(data)


def handed_out(address, length):
    """The bytes of memory the library handed out, then given back."""
    data = ctypes.string_at(address, length)
    m.DVSHYP_DataFree(pointer(address))
    return data


def get(func, *args):
    """Calls a function that hands out data through its last two
    arguments: (status, the data or None); the data is given back."""
    out, size = Cell(), int_cell()
    status = func(*args, out.ptr, size.ptr)
    if status != OK:
        return status, None
    return status, handed_out(out.value, size.value)


# ---- the serialised form

def blob(items, version=0):
    """A blob of (name, type, data) items; name str or bytes."""
    body = b""
    for name, kind, data in items:
        name = name.encode() if isinstance(name, str) else name
        item = struct.pack("=III", len(name), kind, len(data)) + name + data
        body += item + bytes(-len(item) % 4)
    return b"DVSD" + struct.pack("=III", version, 16 + len(body), len(items)) + body


def parse(data):
    """(version, [(name, type, data)]) of a blob; checks its framing."""
    assert data[:4] == b"DVSD"
    version, total, count = struct.unpack_from("=III", data, 4)
    assert total == len(data)
    items, at = [], 16
    for _ in range(count):
        n, kind, d = struct.unpack_from("=III", data, at)
        name = data[at + 12:at + 12 + n].decode()
        items.append((name, kind, data[at + 12 + n:at + 12 + n + d]))
        at += (12 + n + d + 3) // 4 * 4
    assert at == total
    return version, items


def u32(v):
    return struct.pack("=I", v)


def tree(data):
    """A blob as nested dicts: structure items by name, a nested blob as a
    dict, a property list as {name: (type, value)}."""
    _, items = parse(data)
    out = {}
    for name, kind, value in items:
        if kind:
            out[name] = (kind, value)
        elif value[:4] == b"DVSD":
            out[name] = tree(value)
        else:
            out[name] = value
    return out


def container(items, alloc=None, free=None):
    """A data container holding (name, data, type) items: its handle."""
    cell = Cell()
    assert m.DVSData_Alloc(cell.ptr, alloc, free) == OK
    handle = cell.handle()
    for name, data, kind in items:
        value = Bytes(data)
        assert m.DVSData_Update(handle, name, value.ptr, value.len, kind) == OK
    return handle


def serialized(handle, version=0):
    out, size = Cell(), u32_cell()
    assert m.DVSData_Serialize(handle, out.ptr, size.ptr, version) == OK
    return handed_out(out.value, size.value)


def switch_names():
    """The portset names VSHYP_GetSwitches lists."""
    switches = m.VSHYP_GetSwitchesPy(m.VS_LIST_PS)
    names = [m.VSList___getitem__(switches, i) for i in range(m.VSList_count_get(switches))]
    m.free_switches(switches)
    return names


def port_list(alias, kind):
    """(status, (list type, [(DV port id, connection id), ...])) of the
    library's port list of a switch, given back after reading."""
    out = Cell(mangled="_p_p_DVPortList")
    status = m.DVSHYP_SwitchPortList(alias, out.ptr, kind)
    if status != OK:
        return status, None
    nports, got = struct.unpack("=ii", ctypes.string_at(out.value, 8))
    rows = ctypes.string_at(out.value + 8, 52 * max(nports, 1))
    ports = [(rows[52 * i:52 * i + 48].rstrip(b"\0").decode(),
              struct.unpack_from("=I", rows, 52 * i + 48)[0]) for i in range(nports)]
    m.DVSHYP_DataFree(pointer(out.value))
    return status, (got, ports)
