"""Arranging what the simulated host's health checks, livetrace sessions and
traceflow counters report."""

from . import _lib

__all__ = ["set_health_result", "set_livetrace_counts", "set_livetrace_filtered",
           "set_traceflow_port_stats"]

_BAD_VALUE = -2
_NO_MEMORY = -3
_U64 = 1 << 64
_U32 = 1 << 32

# The two range lists of each check's result, as its dict names them.
_CHECKS = {"vlan": (0, ("trunked", "untrunked")), "mtu": (1, ("allowed", "disallowed"))}

# The counters of TFIoctlPortStats, in their record order.
_TRACEFLOW_COUNTERS = ("tx_total", "tx_overlay", "tx_mtuExceeded", "tx_tso",
                       "tx_unsupported", "tx_dscpCollided", "tx_failure", "rx_total")


def _text(value, what):
    if not isinstance(value, str):
        raise TypeError(f"{what} must be a str, not {type(value).__name__}")
    data = value.encode("utf-8")
    if b"\0" in data:
        raise ValueError(f"{what} must not contain a NUL character")
    return data


def _int(value, what, lo, hi):
    if not isinstance(value, int):
        raise TypeError(f"{what} must be an int, not {type(value).__name__}")
    if not lo <= value < hi:
        raise ValueError(f"{what} {value} is out of range ({lo} to {hi - 1})")
    return int(value)


def _signed64(value):
    """A 64-bit unsigned value as the C side's long long carries it."""
    return value - _U64 if value >= 1 << 63 else value


def _check(rc):
    if rc == _NO_MEMORY:
        raise MemoryError
    if rc != 0:
        raise RuntimeError(f"the simulated host refused the arrangement ({rc})")


def _range_list(ranges, what):
    if not isinstance(ranges, (list, tuple)):
        raise TypeError(f"{what} must be a list of (first, last) pairs")
    out = []
    for i, pair in enumerate(ranges):
        if not (isinstance(pair, (list, tuple)) and len(pair) == 2
                and all(isinstance(v, int) for v in pair)):
            raise TypeError(f"{what}[{i}] must be a (first, last) pair of ints")
        first, last = pair
        if not 0 <= first <= last <= 4095:
            raise ValueError(f"{what}[{i}] = ({first}, {last}) is not a range of VLAN IDs "
                             "(0 <= first <= last <= 4095)")
        out.append((int(first), int(last)))
    if len(out) > 0xFFFF:
        raise ValueError(f"{what} holds more than 65535 ranges")
    return out


def set_health_result(switch, port, vlan=None, mtu=None):
    """Set what the health checks report for a port of a switch:
    ``vlan={"trunked": [...], "untrunked": [...]}`` for GetVLANCheckResult,
    ``mtu={"allowed": [...], "disallowed": [...]}`` for GetMTUCheckResult,
    each list holding (first, last) VLAN ID ranges. A check left out keeps
    what it reported; a key left out of a dict reports no ranges. Until set,
    a port reports none. The switch must exist for the checks to report."""
    sw, p = _text(switch, "switch"), _text(port, "port")
    plan = []
    for name, given in (("vlan", vlan), ("mtu", mtu)):
        if given is None:
            continue
        check, keys = _CHECKS[name]
        if not isinstance(given, dict):
            raise TypeError(f"{name} must be a dict with the keys {keys[0]!r} and {keys[1]!r}")
        unknown = sorted(set(given) - set(keys), key=str)
        if unknown:
            raise ValueError(f"{name} has unknown keys {unknown}; it takes {keys[0]!r} and "
                             f"{keys[1]!r}")
        plan.append((check, [_range_list(given.get(k, []), f"{name}[{k!r}]") for k in keys]))
    # Everything is checked before the host changes.
    for check, groups in plan:
        _check(_lib.dpsim_health_clear_result(sw, p, check))
        for group, ranges in enumerate(groups):
            for first, last in ranges:
                _check(_lib.dpsim_health_add_range(sw, p, check, group, first, last))


def _session(session_id):
    return _signed64(_int(session_id, "session_id", 0, _U64))


def _session_check(rc, session_id):
    if rc == _BAD_VALUE:
        raise KeyError(f"no livetrace session has the id {session_id}")
    _check(rc)


def set_livetrace_counts(session_id, entries):
    """Set the count-action results of the livetrace session ``session_id``:
    a list of (port, type, number), port being a port ID (int) or the 16
    bytes of a logical router port id. Until set, a session reports one
    entry per counter action, on its port, with number 0."""
    sid = _session(session_id)
    if not isinstance(entries, (list, tuple)):
        raise TypeError("entries must be a list of (port, type, number)")
    if len(entries) > 256:
        raise ValueError("a session holds at most 256 count-action results")
    rows = []
    for i, entry in enumerate(entries):
        if not (isinstance(entry, (list, tuple)) and len(entry) == 3):
            raise TypeError(f"entries[{i}] must be a (port, type, number) triple")
        port, kind, number = entry
        if isinstance(port, (bytes, bytearray)):
            if len(port) != 16:
                raise ValueError(f"entries[{i}]: a logical router port id has 16 bytes, "
                                 f"not {len(port)}")
            port_id, lrport = 0, bytes(port)
        else:
            port_id, lrport = _int(port, f"entries[{i}] port", 0, _U32), None
        rows.append((port_id, lrport, _int(kind, f"entries[{i}] type", 0, 1 << 16),
                     _signed64(_int(number, f"entries[{i}] number", 0, _U64))))
    _session_check(_lib.dpsim_livetrace_clear_counts(sid), session_id)
    for port_id, lrport, kind, number in rows:
        _check(_lib.dpsim_livetrace_add_count(sid, port_id, lrport, kind, number))


def set_livetrace_filtered(session_id, filtered):
    """Set the filtered-packet count that the port data of the livetrace
    session ``session_id`` reports (0 until set)."""
    value = _signed64(_int(filtered, "filtered", 0, _U64))
    _session_check(_lib.dpsim_livetrace_set_filtered(_session(session_id), value), session_id)


def set_traceflow_port_stats(port, **counters):
    """Set traceflow counters of the port ID ``port`` by name (tx_total,
    tx_overlay, tx_mtuExceeded, tx_tso, tx_unsupported, tx_dscpCollided,
    tx_failure, rx_total); the others keep their values (0 until set)."""
    port_id = _int(port, "port", 0, _U32)
    values = []
    for name, value in counters.items():
        if name not in _TRACEFLOW_COUNTERS:
            raise TypeError(f"unknown traceflow counter {name!r}")
        values.append((_TRACEFLOW_COUNTERS.index(name), _signed64(_int(value, name, 0, _U64))))
    for index, value in values:
        _check(_lib.dpsim_traceflow_set_port_stat(port_id, index, value))
