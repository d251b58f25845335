"""Control of the simulated datapath host behind ``_libdpcli``.

Reset the host, make library functions return a chosen value or raise
through the exception bridge, read the calls they received, and arrange
what no library call sets (a switch's LAGs, traffic counters).
"""

import ctypes
import os

import _libdpcli  # first: libdpcli.so resolves the bridge globals from it

from ._controls import SIGNATURES

__all__ = ["reset", "set_result", "set_raise", "clear_faults", "calls", "clear_calls", "set_lag",
           "set_counter", "set_ipfix_stats", "set_bfd_stats", "set_bfd_sessions",
           "set_spf_stats", "set_spf_port_stats", "set_kcp_status"]


def _open_host():
    # By the name _libdpcli was linked against, which the loader matches
    # among the libraries already loaded: the copy _libdpcli uses (installed
    # in this package's _lib folder), never a second one. PyDLL keeps the
    # GIL held, so control calls never overlap a module call.
    try:
        lib = ctypes.PyDLL("libdpcli.so", mode=os.RTLD_NOLOAD)
        lib.dpsim_fn_id
    except (OSError, AttributeError):
        raise ImportError(
            "dpsim needs the simulated datapath host, but _libdpcli does not "
            "use one (libdpcli.so is not loaded or has no dpsim controls): the "
            "module was built against the platform's own libraries"
        ) from None
    for name, restype, argtypes in SIGNATURES:
        fn = getattr(lib, name)
        fn.restype, fn.argtypes = restype, argtypes
    return lib


_lib = _open_host()

_BAD_VALUE = -2
_NO_MEMORY = -3
_UNGUARDED = -4
_NOT_FOUND = -5
# Argument kinds of the call log, in the host's order.
_ARG_INT, _ARG_UINT, _ARG_BYTES, _ARG_NONE, _ARG_ADDR = range(5)
_U64 = 1 << 64

# Exception classes of the raises that are set, by function id: the host
# holds only a borrowed pointer.
_raise_classes = {}


def _fn_id(func):
    if not isinstance(func, str):
        raise TypeError(f"func must be a str, not {type(func).__name__}")
    fn = -1
    if "\0" not in func:
        fn = _lib.dpsim_fn_id(func.encode("utf-8", "surrogateescape"))
    if fn < 0:
        raise ValueError(f"unknown library function {func!r}")
    return fn


def _check(rc, func):
    if rc == _NO_MEMORY:
        raise MemoryError
    if rc != 0:
        raise ValueError(f"the host refused the fault for {func!r} ({rc})")


def reset():
    """Empty the host, drop every injected fault and empty the call log."""
    _lib.dpsim_reset()
    _raise_classes.clear()


def set_result(func, value):
    """Make every call of library function ``func`` return ``value`` and do
    nothing else. A function returning a pointer or text accepts only 0."""
    fn = _fn_id(func)
    if not isinstance(value, int):
        raise TypeError(f"value must be an int, not {type(value).__name__}")
    lo, hi = ctypes.c_longlong(), ctypes.c_longlong()
    _lib.dpsim_result_range(fn, ctypes.byref(lo), ctypes.byref(hi))
    lo, hi = lo.value, hi.value
    if not lo <= value <= hi:
        if lo == hi == 0:
            raise ValueError(f"{func} returns a pointer: only 0 (null) can be "
                             f"injected, not {value}")
        raise ValueError(f"{value} is out of range for the result of {func} "
                         f"({lo} to {hi})")
    _check(_lib.dpsim_set_result(fn, value), func)
    _raise_classes.pop(fn, None)


def set_raise(func, exc_type, message):
    """Make every call of library function ``func`` long-jump through the
    exception bridge, so that the wrapper raises ``exc_type(message)``."""
    fn = _fn_id(func)
    if not (isinstance(exc_type, type) and issubclass(exc_type, BaseException)):
        raise TypeError(f"exc_type must be an exception class, not {exc_type!r}")
    if not isinstance(message, str):
        raise TypeError(f"message must be a str, not {type(message).__name__}")
    data = message.encode("utf-8")  # the wrapper reads exceptionMsg as UTF-8
    if b"\0" in data:
        raise ValueError("message must not contain a NUL character")
    rc = _lib.dpsim_set_raise(fn, exc_type, data)
    if rc == _UNGUARDED:
        # The module calls it outside the bridge: a jump would land in a
        # frame that no longer exists.
        raise ValueError(f"{func} is not called under the exception bridge; "
                         "a raise cannot be injected into it")
    _check(rc, func)
    _raise_classes[fn] = exc_type


def clear_faults():
    """Drop every injected result and raise."""
    _lib.dpsim_clear_faults()
    _raise_classes.clear()


def _arg(fn, i, j):
    ival = ctypes.c_longlong()
    buf = ctypes.c_void_p()
    size = ctypes.c_size_t()
    kind = _lib.dpsim_call_arg(fn, i, j, ctypes.byref(ival), ctypes.byref(buf),
                               ctypes.byref(size))
    if kind == _ARG_INT:
        return ival.value
    if kind in (_ARG_UINT, _ARG_ADDR):
        return ival.value % _U64
    if kind == _ARG_BYTES:
        return ctypes.string_at(buf.value, size.value) if size.value else b""
    if kind == _ARG_NONE:
        return None
    raise RuntimeError(f"call log of {fn}: argument {j} of call {i} has kind {kind}")


def calls(func):
    """The calls of library function ``func`` since the last reset (or
    clear_calls), oldest first: one tuple per call of the arguments the
    library received."""
    fn = _fn_id(func)
    return [tuple(_arg(fn, i, j) for j in range(_lib.dpsim_call_argc(fn, i)))
            for i in range(_lib.dpsim_call_count(fn))]


def clear_calls():
    """Empty the call log of every function, keeping the host as it is."""
    _lib.dpsim_clear_calls()


# ---- arranging what no library call sets

# The diagnostic families' counters and sessions are built as records with
# the module's own accessors, so a value is checked (and named in errors)
# exactly as the record's setter does.

# Record sizes, checked again by the host.
_SIZES = {"IpfixStats": 184, "BFDDev_Stats": 64, "BFDDev_Session": 138,
          "SPF_SPFPortStats": 80, "SPF_GVMPortStats": 256, "SPF_SVMPortStats": 104}
# Nested records, filled from a dict of their fields (a hyp_Name also from
# its text).
_NESTED = {
    ("BFDDev_Stats", "tnBFD"): "BFDDev_Stats_tnBFD",
    ("BFDDev_Stats", "evpnBFD"): "BFDDev_Stats_evpnBFD",
    ("BFDDev_Session", "localAddress"): "hyp_Name",
    ("BFDDev_Session", "remoteAddress"): "hyp_Name",
}


def _text(value, what):
    if not isinstance(value, str):
        raise TypeError(f"{what} must be a str, not {type(value).__name__}")
    data = value.encode("utf-8")
    if b"\0" in data:
        raise ValueError(f"{what} must not contain a NUL character")
    return data


def set_lag(switch, name, lag_id, up, uplinks):
    """Give switch a LAG (link aggregation group) of some of its uplinks, or
    replace its LAG of that name: VSHYP_GetLAGTable lists it, and
    VSHYP_GetUplinkLACPLinkState reports its uplinks up while it is up."""
    names = [_text(u, "an uplink name") for u in uplinks]
    if any(b"\n" in n for n in names):
        raise ValueError("an uplink name must not contain a line end")
    if not isinstance(lag_id, int) or not 0 <= lag_id < 2**31:
        raise ValueError(f"lag_id must be an int from 0 to 2**31 - 1, not {lag_id!r}")
    rc = _lib.dpsim_switch_set_lag(_text(switch, "switch"), _text(name, "name"), lag_id,
                                   1 if up else 0, b"\n".join(names))
    if rc == _NOT_FOUND:
        raise ValueError(f"no switch {switch!r}, or not all of {list(uplinks)!r} are its uplinks")
    if rc == _BAD_VALUE:
        raise ValueError(f"a LAG name is 1 to 67 bytes and a LAG has at most 64 uplinks, "
                         f"not {name!r} with {len(names)}")
    _check(rc, "set_lag")


def set_counter(switch, port, counter, value):
    """Set a traffic counter that the statistics queries report, named after
    the record field it fills: of the switch when port is None, else of
    that port (its DV port id)."""
    if not isinstance(value, int) or not 0 <= value < _U64:
        raise ValueError(f"value must be an int from 0 to 2**64 - 1, not {value!r}")
    port_text = None if port is None else _text(port, "port")
    rc = _lib.dpsim_switch_set_counter(_text(switch, "switch"), port_text,
                                       _text(counter, "counter"),
                                       value - _U64 if value >= 2**63 else value)
    if rc == _NOT_FOUND:
        where = f"switch {switch!r}" if port is None else f"port {port!r} of switch {switch!r}"
        raise ValueError(f"no {where}")
    if rc == _BAD_VALUE:
        owner = "switch" if port is None else "port"
        raise ValueError(f"{counter!r} is no counter of a {owner} that holds {value} "
                         "(docs/simulated-switches.md lists the counters)")
    _check(rc, "set_counter")
# Arrangements of what the host's diagnostics report.
from . import _diagnostics  # noqa: E402
from ._diagnostics import *  # noqa: E402,F401,F403

__all__ += _diagnostics.__all__


def _fill(cls, rec, values):
    for name, value in values.items():
        nested = _NESTED.get((cls, name))
        if nested is not None:
            if nested == "hyp_Name" and isinstance(value, str):
                value = {"string": value}
            if not isinstance(value, dict):
                raise TypeError(f"{cls}.{name} takes a dict of its fields, "
                                f"not {type(value).__name__}")
            _fill(nested, getattr(_libdpcli, f"{cls}_{name}_get")(rec), value)
            continue
        setter = getattr(_libdpcli, f"{cls}_{name}_set", None)
        if setter is None:
            raise ValueError(f"{cls} has no field {name!r}")
        setter(rec, value)


def _record_bytes(cls, values):
    """The bytes of one record of class cls with the given fields set and
    every other byte zero."""
    rec = getattr(_libdpcli, "new_" + cls)()
    try:
        _fill(cls, rec, values)
        return ctypes.string_at(int(rec), _SIZES[cls])
    finally:
        getattr(_libdpcli, "delete_" + cls)(rec)


def _arranged(rc, what):
    if rc == _NO_MEMORY:
        raise MemoryError
    if rc != 0:
        raise ValueError(f"the host refused {what} ({rc})")


def set_ipfix_stats(switch, port=None, **counters):
    """Arrange the IPFIX counters of a switch, or of its port with DV port id
    ``port``: fields of ``IpfixStats`` by name, the others 0. The IPFIX
    statistics calls read them once the switch (and port) exist."""
    sw = _text(switch, "switch")
    dv = None if port is None else _text(port, "port")
    data = _record_bytes("IpfixStats", counters)
    _arranged(_lib.dpsim_set_ipfix_stats(sw, dv, data, len(data)), "the IPFIX counters")


def set_bfd_stats(**counters):
    """Arrange the BFD engine's counters that BFD_GetStats hands out: fields
    of ``BFDDev_Stats`` by name, ``tnBFD`` and ``evpnBFD`` as dicts of
    their own fields (``rxProcessed``, ``tx``); the others 0."""
    data = _record_bytes("BFDDev_Stats", counters)
    _arranged(_lib.dpsim_set_bfd_stats(data, len(data)), "the BFD counters")


def set_bfd_sessions(sessions):
    """Replace the BFD engine's sessions: one dict of ``BFDDev_Session``
    fields per session (``localAddress`` and ``remoteAddress`` as their
    text), the others 0. ``BFD_GetSessions(types)`` lists the sessions whose
    ``bfdType`` has a bit of ``types``."""
    if isinstance(sessions, (str, bytes, dict)):
        raise TypeError("sessions must be a list of dicts of session fields")
    parts = []
    for session in sessions:
        if not isinstance(session, dict):
            raise TypeError("sessions must be a list of dicts of session fields")
        parts.append(_record_bytes("BFDDev_Session", session))
    data = b"".join(parts)
    _arranged(_lib.dpsim_set_bfd_sessions(data, len(data)), "the BFD sessions")


def set_spf_stats(switch, **counters):
    """Arrange the service-plane counters of a switch that
    SPFHYP_GetSPFPortStats hands out: fields of ``SPF_SPFPortStats`` by
    name, the others 0."""
    sw = _text(switch, "switch")
    data = _record_bytes("SPF_SPFPortStats", counters)
    _arranged(_lib.dpsim_set_spf_stats(sw, data, len(data)), "the SPF counters")


_PORT_STATS = {1: "SPF_GVMPortStats", 2: "SPF_SVMPortStats"}  # by SPF_PORT_TYPE_*


def set_spf_port_stats(port_type, port_id, **counters):
    """Arrange the counters of a plumbed port (a numeric port id): a
    guest-side port's (``port_type`` SPF_PORT_TYPE_GVM: fields of
    ``SPF_GVMPortStats``) or a service-side port's (SPF_PORT_TYPE_SVM:
    ``SPF_SVMPortStats``); the others 0. Plumbing a port starts its counters
    from zero."""
    cls = _PORT_STATS.get(port_type) if isinstance(port_type, int) else None
    if cls is None:
        raise ValueError(f"port_type must be SPF_PORT_TYPE_GVM (1) or SPF_PORT_TYPE_SVM (2), "
                         f"not {port_type!r}")
    if not isinstance(port_id, int) or not 0 <= port_id < 1 << 32:
        raise ValueError(f"port_id must be a port id from 0 to {(1 << 32) - 1}, not {port_id!r}")
    data = _record_bytes(cls, counters)
    _arranged(_lib.dpsim_set_spf_port_stats(port_type, port_id, data, len(data)),
              "the SPF port counters")


def set_kcp_status(out_of_sync=False, activated=False, full_sync_done=False):
    """Arrange the control-plane agent's status that KCP_GetStatus hands out
    (``cpOutOfSync``, ``cpIsActivated``, ``cpFullSyncDone``); a new host's
    flags are all false."""
    flags = (out_of_sync, activated, full_sync_done)
    for flag in flags:
        if not isinstance(flag, bool):
            raise TypeError(f"the status flags must be bools, not {type(flag).__name__}")
    _arranged(_lib.dpsim_set_kcp_status(*map(int, flags)), "the control-plane status")


# Scenario files: the host's state as a JSON document.
from . import _scenario  # noqa: E402

__all__ += ["state", "load", "save"]


def state():
    """The simulated host's state as a JSON-able dict (docs/scenario-format.md)."""
    return _scenario.state(_lib)


def load(source):
    """Make the host's state that of a scenario document: a dict, or the path
    of a JSON file. A document that does not validate raises ValueError
    naming its place in the document, and changes nothing."""
    _scenario.load(_lib, source)


def save(path):
    """Write the host's state to a scenario file, replacing it at once: the
    old file stays whole if the write fails."""
    _scenario.save(_lib, path)
