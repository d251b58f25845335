"""Every function of _libdpcli with its argument count, arguments that make a
successful call, and argument tuples that must fail.

The cases come from the API description, read with the generator's own
reader: library functions and helpers (their parameters are declared),
record accessors, constructors, destructors and registration functions, and
hand-written dispatchers by the forms they choose between. A function
written wholly by hand (`helper NAME` alone) has no parameter list there:
its count is read from the TypeError of its argument parser, and the few
that fit no rule are listed in IRREGULAR. A function of the module that no
case knows shows in known_names() (test_robustness checks both lists).

Importing this module imports libdpcli, which registers the record classes:
a record made here is owned by its wrapped pointer and freed when that is
collected. Calls to library functions are logged by the simulated host
(dpsim.reset() empties the log).
"""
from __future__ import annotations

import ctypes
import os
import re
import sys
import types
from dataclasses import dataclass
from functools import lru_cache

import _libdpcli as m
import libdpcli  # noqa: F401  registers the classes, whose destructors free records

_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(_ROOT, "tools"))

import gen  # noqa: E402  the order lists the build reads the description in
from apigen.model import read_api  # noqa: E402
from apigen.kinds import classify  # noqa: E402
from apigen.module import field_elem  # noqa: E402
from apigen.resolve import Resolver  # noqa: E402

API = read_api(os.path.join(_ROOT, "api"), gen.RECORD_AREAS, gen.FAMILIES)
RES = Resolver(API)
RECORDS = {r.name: r for r in API.records}
BY_MANGLED = {r.mangled: r for r in API.records}

# Setter values of these access kinds are integers (bool takes one too).
INTEGER_KINDS = {"u8", "u16", "u32", "u64", "i32", "bits", "bool"}


@dataclass
class Case:
    name: str
    counts: tuple | None   # (fewest, most) arguments, most None: no limit
    valid: object = None   # () -> tuple of valid arguments, or None
    wrong: tuple = ()      # () -> tuple, each failing in conversion


# ------------------------------------------------------------ records

def pointer_source(mangled, need=0):
    """A maker of a fresh pointer of descriptor `mangled` with room for
    `need` bytes: a record of that type, or an array field's pointer into
    a record; None when there is none."""
    if mangled in BY_MANGLED and BY_MANGLED[mangled].size >= need:
        return lambda: new(BY_MANGLED[mangled])
    for rec in API.records:
        for f in rec.fields:
            if (f.access in ("array", "flex") and field_elem(RES, f)[0] == mangled
                    and rec.size - f.offset >= need):
                return lambda rec=rec, f=f: getattr(m, f"{rec.name}_{f.name}_get")(new(rec))
    return None


def fit_count(rec):
    """The smallest count (at least 1) whose block holds every field."""
    base, per, _ = rec.sized
    end = max(f.offset + f.width for f in rec.fields)
    n = 1
    while base + per * n < end:
        n += 1
    return n


def new(rec, *count):
    """A fresh record; a sized one with room for all of its fields."""
    if isinstance(rec, str):
        rec = RECORDS[rec]
    if rec.sized and not count:
        count = (fit_count(rec),)
    return getattr(m, "new_" + rec.name)(*count)


def other_record(mangled=None):
    """A fresh record whose descriptor is not `mangled`."""
    return m.new_hyp_String() if mangled == "_p_hyp_Name" else m.new_hyp_Name()


def field_value(rec, f):
    """A value the field's setter takes."""
    if f.access in INTEGER_KINDS:
        return 1
    if f.access == "text":
        return "x" if f.width else ""
    if f.access == "string":
        return "x"
    if f.access == "ptr":
        return None  # a record would be given away to the field
    if f.access == "record":
        return new(f.ctype)
    if f.access == "mac":  # read back as text: the bytes of another field
        return pointer_source("_p_unsigned_char", f.width)()
    # array, flex, value: what the same field of another record gives, a
    # pointer of the element type with room for the whole field
    return getattr(m, f"{rec.name}_{f.name}_get")(new(rec))


def wrong_field_value(rec, f):
    if f.access in INTEGER_KINDS:
        return 1.5  # no integer rule takes a float, and bool's text rule neither
    if f.access == "record":
        return other_record(RECORDS[f.ctype].mangled)
    return 5


def _record_cases(rec):
    cases = []
    mk = lambda: new(rec)  # noqa: E731
    bad_records = (lambda: (other_record(rec.mangled),), lambda: (5,))
    for f in rec.fields:
        getter, setter = f"{rec.name}_{f.name}_get", f"{rec.name}_{f.name}_set"
        cases.append(Case(getter, (1, 1), lambda: (mk(),), bad_records))
        if not f.ro:
            cases.append(Case(
                setter, (2, 2), lambda f=f: (mk(), field_value(rec, f)),
                (lambda f=f: (other_record(rec.mangled), field_value(rec, f)),
                 lambda f=f: (mk(), wrong_field_value(rec, f)))))
    if rec.sized:
        cases.append(Case("new_" + rec.name, (1, 1), lambda: (fit_count(rec),),
                          (lambda: ("1",), lambda: (2**31,), lambda: (-1,))))
    else:
        cases.append(Case("new_" + rec.name, (0, 0), lambda: ()))
    cases.append(Case("delete_" + rec.name, (1, 1), lambda: (mk(),), bad_records))
    # Registering the shadow class of libdpcli again changes nothing but
    # replaces the class data: repeatable, and it must not leak the old one.
    cases.append(Case(rec.name + "_swigregister", (1, 1),
                      lambda: (getattr(libdpcli, rec.name),)))
    return cases


# ------------------------------------------------- generated call paths

def _param(fn, p):
    """(maker of a valid value or None, maker of a failing one) of an input."""
    kind = classify(RES, p, fn.where)
    if kind.kind in ("bytes", "bytes_or_text"):
        return (lambda: bytes(256)), (lambda: 5)
    if kind.kind in ("str", "chars"):
        return (lambda: "x" if kind.kind == "str" or kind.n else ""), (lambda: 5)
    if kind.kind == "int":
        return (lambda: 0), (lambda: 1.5)
    if kind.kind == "funcptr":
        return (lambda: None), (lambda: 5)
    if kind.kind == "voidptr":
        return (lambda: m.new_hyp_Name()), (lambda: 5)
    if kind.kind == "object":
        return None, None  # the hand-written part alone knows what it takes
    return pointer_source(kind.desc), (lambda: other_record(kind.desc))


def _inputs(fn):
    return [_param(fn, p) for p in fn.params if classify(RES, p, fn.where).is_input]


def _valid_maker(params):
    if all(ok for ok, _ in params):
        return lambda: tuple(ok() for ok, _ in params)
    return None


def _wrong_values(params):
    """For each position with a failing value: the other positions valid."""
    return tuple(
        (lambda i=i: tuple(bad() if j == i else (ok() if ok else None)
                           for j, (ok, bad) in enumerate(params)))
        for i, (_, bad) in enumerate(params) if bad)


def _generated_case(fn):
    """A library function or a helper: the wrapper is made from its
    parameters."""
    params = _inputs(fn)
    return Case(fn.name, (len(params), len(params)), _valid_maker(params),
                _wrong_values(params))


def _dispatcher_case(fn, forms):
    """A hand-written dispatcher over generated forms: the counts of its
    forms; anything that matches none of them is refused."""
    inputs = [_inputs(f) for f in forms]
    counts = sorted(len(params) for params in inputs)
    return Case(fn.name, (counts[0], counts[-1]), _valid_maker(max(inputs, key=len)),
                sum((_wrong_values(params) for params in inputs), ()))


# ------------------------------------------------ hand-written functions

# Hand-written functions whose arguments the parser's message does not tell.
IRREGULAR = {
    # the message, then any further arguments, which are ignored
    "Panic": Case("Panic", (1, None), lambda: ("x",),
                  (lambda: (5,), lambda: (b"x",), lambda: ("\ud800", "x"))),
    # the method table's own entry: exactly one object, any object
    "SWIG_PyInstanceMethod_New": Case("SWIG_PyInstanceMethod_New", (1, 1), lambda: (len,)),
    # the maker of the shadow layer's classes: a base, its metaclass, a name
    "_shadow_classes": Case("_shadow_classes", (3, 3),
                            lambda: (libdpcli.Record, type(libdpcli.Record), "records"),
                            (lambda: (libdpcli.Record, type, "x"),
                             lambda: (libdpcli.Record, type(libdpcli.Record), 5))),
}


def _probe(name):
    """(fewest, most) arguments of a hand-written function, read from the
    TypeError its argument parser raises for far too many arguments."""
    try:
        getattr(m, name)(*[None] * 64)
    except TypeError as e:
        text = str(e)
        if "takes no arguments" in text:
            return 0, 0
        found = re.search(r"takes (exactly|at most|at least) (one|\d+) argument", text)
        if found:
            k = 1 if found[2] == "one" else int(found[2])
            return {"exactly": (k, k), "at most": (0, k), "at least": (k, None)}[found[1]]
    except Exception:  # noqa: BLE001  not a count error: the count was taken
        pass
    return 0, None


def _record_of_method(name):
    """The record whose method `name` is (`<Record>_<method>`), or None."""
    for rec in sorted(API.records, key=lambda r: len(r.name), reverse=True):
        if name.startswith(rec.name + "_"):
            return rec
    return None


def _hand_case(name):
    counts = _probe(name)
    rec = _record_of_method(name)
    if rec and counts == (1, 1):
        # a method of the record's shadow class: the record is its argument
        return Case(name, counts, lambda: (new(rec),),
                    (lambda: (other_record(rec.mangled),), lambda: (5,)))
    return Case(name, counts)


# ------------------------------------------------------------ tables

@lru_cache(maxsize=None)
def _cases():
    cases = {}
    forms = {}
    for fn in API.functions:
        if fn.py == "form":
            forms.setdefault(fn.name, []).append(fn)
    for fn in API.functions:
        if fn.py in (True, "impl"):
            cases[fn.name] = _generated_case(fn)
        elif fn.py == "hand":
            cases[fn.name] = (IRREGULAR.get(fn.name) or
                              (_dispatcher_case(fn, forms[fn.name]) if fn.name in forms
                               else _hand_case(fn.name)))
    for rec in API.records:
        for case in _record_cases(rec):
            cases[case.name] = case
    cases.update((k, v) for k, v in IRREGULAR.items() if k not in cases)
    return cases


def method_names():
    """Every function of the module's method table."""
    # type(), not isinstance(): cvar answers any other attribute, __class__
    # too, with NameError
    return sorted(n for n in dir(m) if type(getattr(m, n)) is types.BuiltinFunctionType)


def known_names():
    """Every function that a case describes."""
    return sorted(_cases())


def arity(name):
    """The number of positional arguments; None when the function takes more
    than one count (Panic's variadic rest, DVSAliasToPortsetName's forms)."""
    fewest, most = _cases()[name].counts
    return fewest if fewest == most else None


# ------------------------------------------------- irregular functions
# Functions whose successful call needs more than fresh records: memory
# from their partner allocator, or a table whose count says it holds an
# entry (in memory whose bound the module cannot know, as a library's).

_library_tables = {}


def library_table(cls, data):
    """A wrapped `cls *` to a copy of `data` in memory that is no block of the
    module's, as a table a library hands out; one per class and content,
    kept for the process."""
    key = (cls, bytes(data))
    if key not in _library_tables:
        buf = ctypes.create_string_buffer(bytes(data), max(len(data), 1))
        new, delete = getattr(m, "new_" + cls), getattr(m, "delete_" + cls)
        try:
            handle = new()
        except TypeError:  # a sized record
            handle = new(64)
        delete(handle)  # a handle of the type that holds null and no block
        ctypes.c_void_p.from_address(id(handle) + object.__basicsize__).value = \
            ctypes.addressof(buf)
        _library_tables[key] = (buf, handle)
    return _library_tables[key][1]


def _u32(n):
    return n.to_bytes(4, "little")


# Functions that raise a failure status of the library as OSError with its
# text, instead of returning it.
RAISES_STATUS = {
    "GetTeamCheck", "DeployTeamCheck", "SetTeamCheckParam", "ClearTeamCheck",
    "GetVLANMTUCheck", "DeployVLANMTUCheck", "SetVLANMTUCheckParam", "ClearVLANMTUCheck",
    "GetVLANCheckResult", "GetMTUCheckResult", "NetDVSDump",
}


def _on_a_switch(*rest):
    """A switch (with one port, "1") on the simulated host, named first."""
    m.VSDVS_CreateVSwitch("robust", "robust-alias", "", 0, 0, 0, 0, 0)  # exists: fine
    m.VSDVS_AddDVPort("robust", "1", 0)
    return ("robust",) + rest


_ONE_MCAST_ENTRY = bytes(4) + _u32(1) + bytes(16)
_ONE_STATS_ENTRY = bytes(24) + _u32(1) + bytes(16)
IRREGULAR_VALID = {
    "free_fab_query": lambda: (m.alloc_fab_query(4),),
    "free_ls_team_table": lambda: (m.alloc_ls_team_table(1),),
    "free_rtm_query": lambda: (m.alloc_rtm_query(1),),
    "free_rtm_mod_query": lambda: (m.alloc_rtm_mod_query(1),),
    "free_vs_info": lambda: (m.alloc_vs_info(),),
    "free_dvmirror_session_table": lambda: (m.alloc_dvmirror_session_table(1, 1),),
    # a header with room for its value: the first option of a block
    "VSRuntimeOptionHeader_get_option_value":
        lambda: (m.VSRuntimeOptions_get_first_option(m.new_VSRuntimeOptions(16)),),
    "delete_vidrangeArray": lambda: (m.new_vidrangeArray(2),),
    # the health-check functions raise the status text for an unknown switch
    "GetTeamCheck": lambda: _on_a_switch(),
    "DeployTeamCheck": lambda: _on_a_switch(5),
    "ClearTeamCheck": lambda: _on_a_switch(),
    "GetVLANMTUCheck": lambda: _on_a_switch(),
    "DeployVLANMTUCheck": lambda: _on_a_switch(5),
    "ClearVLANMTUCheck": lambda: _on_a_switch(),
    "GetVLANCheckResult": lambda: _on_a_switch("1"),
    "GetMTUCheckResult": lambda: _on_a_switch("1"),
    # a message with room for its head
    "FillCreateMsg": lambda: (0, 0, 0, 0, m.New_LivetraceSessionCreateMsg([], 44)),
    "Delete_LivetraceSessionCreateMsg": lambda: (m.New_LivetraceSessionCreateMsg([], 44),),
    # control-plane lists and service tables whose count says one entry
    "BFDDev_Sessions___getitem__":
        lambda: (library_table("BFDDev_Sessions", (1).to_bytes(2, "little") + bytes(144)), 0),
    "SPF_PortList___getitem__": lambda: (library_table("SPF_PortList", _u32(1) + _u32(16) + bytes(8)), 0),
    "KCP_PSList___getitem__": lambda: (library_table("KCP_PSList", _u32(1) + b"dvs0".ljust(128, b"\0")), 0),
    "KCP_VIFList___getitem__": lambda: (library_table("KCP_VIFList", _u32(1) + bytes(11434)), 0),
    "KCP_HYPNICList___getitem__": lambda: (library_table("KCP_HYPNICList", _u32(1) + bytes(1044)), 0),
    "KCP_UplinkList___getitem__": lambda: (library_table("KCP_UplinkList", _u32(1) + bytes(1237)), 0),
    "KCP_PSPropList___getitem__": lambda: (library_table("KCP_PSPropList", _u32(1) + bytes(256)), 0),
    "KCP_EthAddress___getitem__": lambda: (library_table("KCP_EthAddress", _u32(1) + bytes(1536)), 0),
    "KCP_EthAddress_get_mac_entry": lambda: (library_table("KCP_EthAddress", _u32(1) + bytes(1536)), 0),
    "KCP_DiscBindings___getitem__": lambda: (library_table("KCP_DiscBindings", _u32(1) + bytes(9724)), 0),
    "KCP_DiscBindings_get_ipv4_addr":
        lambda: (library_table("KCP_DiscBindings", _u32(1) + bytes(9724)), 0),
    "KCP_DiscBindings_get_ipv6_addr":
        lambda: (library_table("KCP_DiscBindings", _u32(1) + bytes(9724)), 0),
    "KCP_DiscBindings_get_mac_entry":
        lambda: (library_table("KCP_DiscBindings", _u32(1) + bytes(9724)), 0),
    "Delete_IpfixOvlPortProp": lambda: (m.New_IpfixOvlPortProp(""),),
    "NetDVSDump": lambda: (None,),  # every switch, none on an empty host
    "LTRIoctlCountActionResultInfo___getitem__":
        lambda: (library_table("LTRIoctlCountActionResultInfo", _u32(1) + bytes(4 + 26)), 0),
    "delete_pvlanmapentryArray": lambda: (m.new_pvlanmapentryArray(2),),
    "VSMcastFilters_get_mac_entry": lambda: (library_table("VSMcastFilters", _ONE_MCAST_ENTRY), 0),
    "VSMcastFilters_get_ip_entry": lambda: (library_table("VSMcastFilters", _ONE_MCAST_ENTRY), 0),
    "VSMcastFilters_get_ipv6_entry": lambda: (library_table("VSMcastFilters", _ONE_MCAST_ENTRY), 0),
    "VSMcastFilterStats_get_ip_entry":
        lambda: (library_table("VSMcastFilterStats", _ONE_STATS_ENTRY), 0),
    "VSMcastFilterStats_get_ipv6_entry":
        lambda: (library_table("VSMcastFilterStats", _ONE_STATS_ENTRY), 0),
    "VSPortVlanPolicy_get_vid_range":
        lambda: (library_table("VSPortVlanPolicy", bytes(6) + b"\1\0" + bytes(4)), 0),
}


def valid_args(name):
    """Fresh arguments of a successful call on the empty simulated host, or
    None when no call can be made that the caller could undo.

    Records are made with new_<C> (delete_<C> gets one to release); a sized
    constructor gets the smallest count whose block holds every field; ptr
    fields get None, since a record stored there is given away;
    <C>_swigregister gets the shadow class libdpcli registered already.
    None for hand-written functions whose arguments nothing tells."""
    make = IRREGULAR_VALID.get(name) or _cases()[name].valid
    return make() if make else None


def failing_args(name):
    """Argument tuples that fail in parsing (counts the function does not
    take) or in conversion (a wrong value in each position)."""
    case = _cases()[name]
    fewest, most = case.counts
    counts = {fewest - 1, 0} | ({most + 1, most + 5} if most is not None else set())
    out = [(None,) * k for k in sorted(counts)
           if k >= 0 and not (fewest <= k and (most is None or k <= most))]
    return out + [bad() for bad in case.wrong]
