"""Arranging what the simulated host's health checks report."""

from . import _lib

__all__ = ["set_health_result"]

_NO_MEMORY = -3

# The two range lists of each check's result, as its dict names them.
_CHECKS = {"vlan": (0, ("trunked", "untrunked")), "mtu": (1, ("allowed", "disallowed"))}


def _text(value, what):
    if not isinstance(value, str):
        raise TypeError(f"{what} must be a str, not {type(value).__name__}")
    data = value.encode("utf-8")
    if b"\0" in data:
        raise ValueError(f"{what} must not contain a NUL character")
    return data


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

