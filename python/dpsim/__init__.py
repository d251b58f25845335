"""Control of the simulated datapath host behind ``_libdpcli``.

Reset the host, make library functions return a chosen value or raise
through the exception bridge, read the calls they received, and arrange
what no library call sets (a switch's LAGs, traffic counters).
"""

import ctypes
import os

import _libdpcli  # first: libdpcli.so resolves the bridge globals from it

from ._controls import SIGNATURES

__all__ = ["reset", "set_result", "set_raise", "clear_faults", "calls", "set_lag",
           "set_counter"]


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
    """The calls of library function ``func`` since the last reset, oldest
    first: one tuple per call of the arguments the library received."""
    fn = _fn_id(func)
    return [tuple(_arg(fn, i, j) for j in range(_lib.dpsim_call_argc(fn, i)))
            for i in range(_lib.dpsim_call_count(fn))]


# ---- arranging what no library call sets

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
