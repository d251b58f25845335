"""The diagnostic stores in scenario files: mirror sessions, health checks,
livetrace sessions and traceflow, each a top-level key of the document that
is left out while its store is empty."""

import json
import sys

from . import _scenario as _s

KEYS = ("mirror_sessions", "health_checks", "livetrace", "traceflow")
KINDS = frozenset(("MS", "MI", "ME", "HC", "HR", "LT", "LC", "TF", "TI", "TP"))

_U8, _U16, _U32, _U64 = (0, 0xff), (0, 0xffff), (0, 2**32 - 1), (0, 2**64 - 1)
_I8, _I32 = (-128, 127), (-2**31, 2**31 - 1)
_VLAN = (0, 4095)

# A mirror session's settings after its id and dname, in line order.
_SESSION_KEYS = ("type", "snap_len", "flags", "encap_vlan", "wild_in", "wild_out",
                 "sampling_rate", "gre_key", "uplink_filter", "stack", "encap_type",
                 "erspan_id", "erspan_cos", "erspan_gra")
_SESSION_BOUNDS = (_I32, _U32, _U32, _U16, _U16, _U16, _U32, _U32, _I32,
                   _I8, _I32, _U16, _U8, _U8)
_STATS_KEYS = ("mirror_pkt_cnt", "mirror_pkt_fail_cnt", "mirrored_pkts", "discarded_pkts",
               "failed_pkts")
_RUNS = {"d": "destinations", "i": "sources_in", "o": "sources_out"}
_ENTITY_BYTES = 48
_SESSION_ID_MAX, _DNAME_MAX = 32, 81

# The two range lists of each health check's result.
_CHECKS = (("vlan", ("trunked", "untrunked")), ("mtu", ("allowed", "disallowed")))
_LIVETRACE_SLOTS, _MAX_COUNTS = 32, 256
_LIVETRACE_KEYS = ("timeout", "bidir", "flags", "actions")
_LIVETRACE_BOUNDS = (_U16, _U8, _U8, _U16)
_TRACEFLOW_COUNTERS = ("tx_total", "tx_overlay", "tx_mtuExceeded", "tx_tso",
                       "tx_unsupported", "tx_dscpCollided", "tx_failure", "rx_total")
_INT_KEYS = ("mode", "dscp_bit", "dscp_value")
_INT_BOUNDS = ((0, 2), _U8, _U8)


# ----------------------------------------------------- lines -> document

def _checks():
    return {"team": {"enabled": 0, "interval": 0}, "team_param": 0,
            "vlan_mtu": {"enabled": 0, "interval": 0}, "vlans": [], "results": {}}


def _result():
    return {name: {group: [] for group in groups} for name, groups in _CHECKS}


def _pairs(f):
    return [[int(f[i]), int(f[i + 1])] for i in range(0, len(f), 2)]


def _count_port(h):
    raw = bytes.fromhex(h)
    if raw[4:] == bytes(12):
        return int.from_bytes(raw[:4], sys.byteorder)
    return h


def document(lines):
    """The document's parts for the host's lines, empty stores left out."""
    mirrors, health, live, tf = {}, {}, [], None
    for line in lines.splitlines():
        f = line.split("\t")
        kind = f[0]
        if kind not in KINDS:
            continue
        t = lambda i: _s._name_out(bytes.fromhex(f[i]))  # noqa: E731
        if kind == "MS":
            mirrors[t(1)] = {"version": int(f[2]), "sessions": []}
        elif kind == "MI":
            session = {"id": t(2), "dname": t(3)}
            session.update((k, int(f[4 + i])) for i, k in enumerate(_SESSION_KEYS))
            session.update((run, []) for run in _RUNS.values())
            session["stats"] = {k: int(f[18 + i]) for i, k in enumerate(_STATS_KEYS)}
            mirrors[t(1)]["sessions"].append(session)
        elif kind == "ME":
            session = next(s for s in mirrors[t(1)]["sessions"] if s["id"] == t(2))
            session[_RUNS[f[3]]].append(
                {"type": int(f[4]), "value": bytes.fromhex(f[5]).rstrip(b"\0").hex()})
        elif kind == "HC":
            checks = health.setdefault(t(1), _checks())
            checks["team"] = {"enabled": int(f[2]), "interval": int(f[3])}
            checks["team_param"] = int(f[4])
            checks["vlan_mtu"] = {"enabled": int(f[5]), "interval": int(f[6])}
            checks["vlans"] = _pairs(f[7:])
        elif kind == "HR":
            results = health.setdefault(t(1), _checks())["results"]
            name, groups = _CHECKS[int(f[3])]
            pairs, n0 = _pairs(f[5:]), int(f[4])
            results.setdefault(t(2), _result())[name] = {groups[0]: pairs[:n0],
                                                         groups[1]: pairs[n0:]}
        elif kind == "LT":
            live.append({"slot": int(f[1]), "id": int(f[2]), "switch": t(3), "port": t(4),
                         **{k: int(f[5 + i]) for i, k in enumerate(_LIVETRACE_KEYS)},
                         "counts": [], "filtered": int(f[9])})
        elif kind == "LC":
            session = next(s for s in live if s["slot"] == int(f[1]))
            session["counts"].append({"port": _count_port(f[2]), "type": int(f[3]),
                                      "number": int(f[4])})
        else:
            if tf is None:
                tf = {"enabled": {}, "int_config": {k: 0 for k in _INT_KEYS}, "port_stats": []}
            if kind == "TF":
                tf["enabled"][t(1)] = f[2] == "1"
            elif kind == "TI":
                tf["int_config"] = {k: int(f[1 + i]) for i, k in enumerate(_INT_KEYS)}
            else:
                tf["port_stats"].append(
                    {"port": int(f[1]),
                     **{k: int(f[2 + i]) for i, k in enumerate(_TRACEFLOW_COUNTERS)}})
    parts = {}
    if mirrors:
        parts["mirror_sessions"] = dict(sorted(mirrors.items()))
    if health:
        for checks in health.values():
            checks["results"] = dict(sorted(checks["results"].items()))
        parts["health_checks"] = dict(sorted(health.items()))
    if live:
        parts["livetrace"] = live
    if tf is not None:
        parts["traceflow"] = tf
    return parts


# ----------------------------------------------------- document -> lines

def _key(path, name):
    return f"{path}[{json.dumps(name)}]"


def _map(value, path):
    """An object whose keys are names (of switches, ports) rather than fields."""
    if not isinstance(value, dict):
        _s._fail(path, "expected an object")
    return value


def _ctext(value, path, limit=None, empty=True):
    """A text the host keeps as a C string: no NUL character in it."""
    h = _s._text(value, path, limit, empty)
    if "\0" in value:
        _s._fail(path, "must not contain a NUL character")
    return h


def _switch(name, path, switches):
    h = _s._text(name, path, 127, empty=False)
    if h not in switches:
        _s._fail(path, f"{name!r} is not a switch of the document")
    return h


def _ints(obj, path, keys, bounds):
    return [_s._int(obj.get(k, 0), f"{path}.{k}", b) for k, b in zip(keys, bounds)]


def _range_fields(ranges, path, limit=None):
    _s._list(ranges, path)
    if limit is not None and len(ranges) > limit:
        _s._fail(path, f"at most {limit} ranges")
    fields = []
    for k, r in enumerate(ranges):
        p = f"{path}[{k}]"
        if not isinstance(r, list) or len(r) != 2:
            _s._fail(p, "expected [first, last]")
        first = _s._int(r[0], f"{p}[0]", _VLAN)
        last = _s._int(r[1], f"{p}[1]", _VLAN)
        if r[0] > r[1]:
            _s._fail(p, "first is above last")
        fields += [first, last]
    return fields


def _entity_value(value, path):
    form = f"expected at most {_ENTITY_BYTES} bytes in hex"
    if not isinstance(value, str) or len(value) % 2:
        _s._fail(path, form)
    try:
        raw = bytes.fromhex(value)
    except ValueError:
        _s._fail(path, form)
    if len(raw) > _ENTITY_BYTES or len(value) != 2 * len(raw):
        _s._fail(path, form)
    return (raw + bytes(_ENTITY_BYTES - len(raw))).hex()


def _mirror_lines(value, switches, out):
    mirrors = _map(value, "mirror_sessions")
    for name in mirrors:
        sp = _key("mirror_sessions", name)
        sw = _switch(name, sp, switches)
        m = _s._obj(mirrors[name], sp, (), ("version", "sessions"))
        out.append("\t".join(["MS", sw, _s._int(m.get("version", 0), f"{sp}.version", _I32)]))
        ids = set()
        for j, s in enumerate(_s._list(m.get("sessions", []), f"{sp}.sessions")):
            p = f"{sp}.sessions[{j}]"
            _s._obj(s, p, ("id",), ("dname",) + _SESSION_KEYS + tuple(_RUNS.values())
                    + ("stats",))
            sid = _ctext(s["id"], f"{p}.id", _SESSION_ID_MAX, empty=False)
            if sid in ids:
                _s._fail(f"{p}.id", f"session {s['id']!r} appears twice")
            ids.add(sid)
            stats = _s._obj(s.get("stats", {}), f"{p}.stats", (), _STATS_KEYS)
            out.append("\t".join(
                ["MI", sw, sid, _ctext(s.get("dname", ""), f"{p}.dname", _DNAME_MAX)]
                + _ints(s, p, _SESSION_KEYS, _SESSION_BOUNDS)
                + _ints(stats, f"{p}.stats", _STATS_KEYS, (_U64,) * len(_STATS_KEYS))))
            for code, run in _RUNS.items():
                for k, e in enumerate(_s._list(s.get(run, []), f"{p}.{run}")):
                    ep = f"{p}.{run}[{k}]"
                    _s._obj(e, ep, ("type", "value"))
                    out.append("\t".join(["ME", sw, sid, code,
                                          _s._int(e["type"], f"{ep}.type", _I32),
                                          _entity_value(e["value"], f"{ep}.value")]))


def _health_lines(value, switches, out):
    health = _map(value, "health_checks")
    for name in health:
        sp = _key("health_checks", name)
        sw = _switch(name, sp, switches)
        c = _s._obj(health[name], sp, (),
                    ("team", "team_param", "vlan_mtu", "vlans", "results"))
        fields = ["HC", sw]
        for key in ("team", "vlan_mtu"):
            d = _s._obj(c.get(key, {}), f"{sp}.{key}", (), ("enabled", "interval"))
            fields += _ints(d, f"{sp}.{key}", ("enabled", "interval"), (_I8, _U32))
            if key == "team":
                fields.append(_s._int(c.get("team_param", 0), f"{sp}.team_param", _I8))
        fields += _range_fields(c.get("vlans", []), f"{sp}.vlans")
        out.append("\t".join(fields))
        results = _map(c.get("results", {}), f"{sp}.results")
        for port in results:
            pp = _key(f"{sp}.results", port)
            ph = _ctext(port, pp)
            r = _s._obj(results[port], pp, (), [name for name, _ in _CHECKS])
            for check, (cname, groups) in enumerate(_CHECKS):
                g = _s._obj(r.get(cname, {}), f"{pp}.{cname}", (), groups)
                lists = [_range_fields(g.get(k, []), f"{pp}.{cname}.{k}", 0xffff)
                         for k in groups]
                if lists[0] or lists[1]:
                    out.append("\t".join(["HR", sw, ph, str(check), str(len(lists[0]) // 2)]
                                         + lists[0] + lists[1]))


def _count_port_field(port, path):
    if isinstance(port, int) and not isinstance(port, bool):
        return (int(_s._int(port, path, _U32)).to_bytes(4, sys.byteorder) + bytes(12)).hex()
    form = "expected a port ID or 16 bytes in hex"
    try:
        raw = bytes.fromhex(port) if isinstance(port, str) and len(port) == 32 else b""
    except ValueError:
        raw = b""
    if len(raw) != 16:
        _s._fail(path, form)
    return raw.hex()


def _livetrace_lines(value, out):
    slots, ids = set(), set()
    for i, s in enumerate(_s._list(value, "livetrace")):
        p = f"livetrace[{i}]"
        _s._obj(s, p, ("slot", "id", "switch", "port"),
                _LIVETRACE_KEYS + ("counts", "filtered"))
        slot = _s._int(s["slot"], f"{p}.slot", (0, _LIVETRACE_SLOTS - 1))
        if slot in slots:
            _s._fail(f"{p}.slot", f"slot {slot} appears twice")
        slots.add(slot)
        sid = _s._int(s["id"], f"{p}.id", _U64)
        if sid in ids:
            _s._fail(f"{p}.id", f"session id {sid} appears twice")
        ids.add(sid)
        out.append("\t".join(["LT", slot, sid, _ctext(s["switch"], f"{p}.switch"),
                              _ctext(s["port"], f"{p}.port")]
                             + _ints(s, p, _LIVETRACE_KEYS, _LIVETRACE_BOUNDS)
                             + [_s._int(s.get("filtered", 0), f"{p}.filtered", _U64)]))
        counts = _s._list(s.get("counts", []), f"{p}.counts")
        if len(counts) > _MAX_COUNTS:
            _s._fail(f"{p}.counts", f"at most {_MAX_COUNTS} results")
        for k, c in enumerate(counts):
            cp = f"{p}.counts[{k}]"
            _s._obj(c, cp, ("port", "type"), ("number",))
            out.append("\t".join(["LC", slot, _count_port_field(c["port"], f"{cp}.port"),
                                  _s._int(c["type"], f"{cp}.type", _U16),
                                  _s._int(c.get("number", 0), f"{cp}.number", _U64)]))


def _traceflow_lines(value, switches, out):
    tf = _s._obj(value, "traceflow", (), ("enabled", "int_config", "port_stats"))
    enabled = _map(tf.get("enabled", {}), "traceflow.enabled")
    for name in enabled:
        p = _key("traceflow.enabled", name)
        sw = _switch(name, p, switches)
        if not isinstance(enabled[name], bool):
            _s._fail(p, "expected true or false")
        out.append("\t".join(["TF", sw, "1" if enabled[name] else "0"]))
    config = _s._obj(tf.get("int_config", {}), "traceflow.int_config", (), _INT_KEYS)
    out.append("\t".join(["TI"] + _ints(config, "traceflow.int_config", _INT_KEYS, _INT_BOUNDS)))
    ports = set()
    for i, st in enumerate(_s._list(tf.get("port_stats", []), "traceflow.port_stats")):
        p = f"traceflow.port_stats[{i}]"
        _s._obj(st, p, ("port",), _TRACEFLOW_COUNTERS)
        port = _s._int(st["port"], f"{p}.port", _U32)
        if port in ports:
            _s._fail(f"{p}.port", f"port {port} appears twice")
        ports.add(port)
        out.append("\t".join(["TP", port] + _ints(st, p, _TRACEFLOW_COUNTERS,
                                                  (_U64,) * len(_TRACEFLOW_COUNTERS))))


def lines(doc, switches):
    """The host's lines for the document's parts; `switches` holds the hex of
    the document's switch names, which the parts must refer to."""
    out = []
    if "mirror_sessions" in doc:
        _mirror_lines(doc["mirror_sessions"], switches, out)
    if "health_checks" in doc:
        _health_lines(doc["health_checks"], switches, out)
    if "livetrace" in doc:
        _livetrace_lines(doc["livetrace"], out)
    if "traceflow" in doc:
        _traceflow_lines(doc["traceflow"], switches, out)
    return out
