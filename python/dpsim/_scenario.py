"""Scenario files: the simulated host's state as a JSON document.

The host hands each store out as flat lines (texts hex-encoded); this module
turns them into the document and back, and checks a document before the host
sees it, so that an error names its place in the document and changes
nothing.
"""

import base64
import ctypes
import json
import os
import tempfile

from . import _scenario_diag as _diag
from . import _scenario_stats

FORMAT_VERSION = 1
_FIRST_PORT_ID = 0x4000001
_U32 = (0, 2**32 - 1)
_I32 = (-2**31, 2**31 - 1)
_I8 = (-128, 127)
_U8 = (0, 255)
_U64 = (0, 2**64 - 1)
# Runtime option types below _FIRST_TEXT_OPTION hold integers, the others
# texts of at most _MAX_OPTION_TEXT bytes.
_FIRST_TEXT_OPTION, _OPTION_TYPES, _MAX_OPTION_TEXT = 15, 17, 127

__all__ = ["state", "load", "save"]


# ------------------------------------------------------------- texts

def _name_out(raw):
    # Names are UTF-8 in practice; any other byte survives as an escape.
    return raw.decode("utf-8", "surrogateescape")


def _blob_out(raw):
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return {"base64": base64.b64encode(raw).decode("ascii")}


def _hex(raw):
    return raw.hex()


# ----------------------------------------------------- lines -> document

def _mac_text(h):
    return ":".join(h[i:i + 2] for i in range(0, 12, 2))


_TEAM_KEYS = ("load_balance", "link_criteria", "percent_error", "full_duplex", "speed",
              "flags", "num_active", "num_standby")
_TEAM_BOUNDS = ((0, 2**32 - 1), (0, 2**32 - 1), (0, 255), (0, 255), (0, 0xffff),
                (0, 2**32 - 1), (0, 2**32 - 1), (0, 2**32 - 1))


def _team_out(f, t, at):
    team = {k: int(f[i]) for i, k in enumerate(_TEAM_KEYS)}
    team["uplinks"] = [t(at + i) for i in range(8, len(f))]
    return team


def _mac_out(f):
    return {"mac": _mac_text(f[0]), "type": int(f[1]),
            "port_id": int(f[2]), "aging": int(f[3]), "vid": int(f[4]), "vni": int(f[5]),
            "elapsed": int(f[6])}


def _prop_out(f):
    return {"value": _blob_out(bytes.fromhex(f[0])), "owner": _blob_out(bytes.fromhex(f[1])),
            "flag": int(f[2]), "runtime": f[3] == "1"}


# Property types: volatile, policy, config, runtime. A property set through
# the switch family is config, or runtime through the runtime host call.
_PROP_TYPE_BITS = 4 | 8 | 16 | 32
_RUNTIME_TYPE, _CONFIG_TYPE = 32, 16


def _document(lines):
    doc = {"version": FORMAT_VERSION}
    switches = {}
    for line in lines.splitlines():
        f = line.split("\t")
        kind = f[0]
        if kind in _diag.KINDS:
            continue
        t = lambda i: _name_out(bytes.fromhex(f[i]))  # noqa: E731
        if kind == "G":
            doc["mac_learning_defaults"] = {
                "aging_time": int(f[1]), "mac_limit": int(f[2]),
                "learn_static": int(f[3]), "static_mac_allow": int(f[4])}
            doc["next_port_id"] = _FIRST_PORT_ID + int(f[5])
            doc["switches"] = []
            doc["runtime_options"] = []
            continue
        if kind in ("ON", "OT"):
            doc["runtime_options"].append(
                {"type": int(f[1]),
                 "value": int(f[2]) if kind == "ON" else _name_out(bytes.fromhex(f[2]))})
            continue
        sw = switches.get(f[2] if kind == "R" else f[1])
        if kind == "DVA":
            sw["associated"] = True
        elif kind == "DVT":
            if f[2] == "p":
                owner = next(p for p in sw["ports"] if p["dvport"] == t(3))["properties"]
            else:
                owner = sw["global_properties" if f[2] == "g" else "host_properties"]
            owner[t(4)]["type"] = int(f[5])
        elif kind == "DVU":
            up = next(u for u in sw["uplinks"] if u["name"] == t(2))
            up.setdefault("data", []).append(
                {"id": int(f[3]), "type": int(f[4]), "value": _blob_out(bytes.fromhex(f[5]))})
        if kind == "S":
            sw = {"name": t(1), "alias": t(2), "dvs_id": t(3), "max_ports": int(f[4]),
                  "flag": int(f[5]), "mtu": int(f[6]), "version": int(f[7]),
                  "options": int(f[8]), "mcast_mode": int(f[9]), "mac_learning": None,
                  "static_mac_allow": None, "learn_static": None, "ports": [], "uplinks": [],
                  "lags": [], "global_properties": {}, "host_properties": {},
                  "counters": {}}
            switches[f[1]] = sw
            doc["switches"].append(sw)
        elif kind == "SL":
            sw["mac_learning"] = {"aging_time": int(f[2]), "reserved": int(f[3]),
                                  "mac_limit": int(f[4])}
        elif kind == "SF":
            sw["static_mac_allow"] = None if f[2] == "-" else int(f[2])
            sw["learn_static"] = None if f[3] == "-" else int(f[3])
        elif kind == "P":
            sw["ports"].append({
                "dvport": t(2), "id": int(f[3]), "connect_id": int(f[4]),
                "external_id": t(6) if f[5] == "1" else None,
                "tx_uplink_always": int(f[7]), "nested_tagging": int(f[8]), "sink": int(f[9]),
                "security": None, "mac_learning": None, "team": None, "team_override": None,
                "ls_policy": None, "eth_filter": None, "vlan": None, "properties": {},
                "counters": {}, "macs": []})
        elif kind == "ST":
            sw["team"] = _team_out(f[2:], t, 2)
        elif kind == "SLT":
            sw["ls_teams"] = []
        elif kind == "SLP":
            sw["ls_teams"].append({
                "name": t(2), "load_balance": int(f[3]), "link_criteria": int(f[4]),
                "flags": int(f[5]), "num_active": int(f[6]), "num_standby": int(f[7]),
                "uplinks": [t(i) for i in range(8, len(f))]})
        elif kind == "SPV":
            sw["pvlan"] = []
        elif kind == "SPE":
            sw["pvlan"].append({"primary": int(f[2]), "secondary": int(f[3]),
                                "type": int(f[4])})
        elif kind in ("PS", "PL", "PT", "PO", "PLS", "PE", "PV"):
            port = next(p for p in sw["ports"] if p["dvport"] == t(2))
            if kind == "PT":
                port["team"] = _team_out(f[3:], t, 3)
            elif kind == "PO":
                port["team_override"] = t(3)
            elif kind == "PLS":
                port["ls_policy"] = t(3)
            elif kind == "PE":
                port["eth_filter"] = {"flags": int(f[3]), "addrs": [_mac_text(x) for x in f[4:]]}
            elif kind == "PV":
                port["vlan"] = {"vlan_id": int(f[3]), "mode": int(f[4]),
                                "guest_tagging": int(f[5]), "pvlan": int(f[6]),
                                "ranges": [[int(f[i]), int(f[i + 1])]
                                           for i in range(7, len(f), 2)]}
            elif kind == "PS":
                port["security"] = int(f[3])
            else:
                port["mac_learning"] = {"learning": int(f[3]), "flooding": int(f[4]),
                                        "mac_limit": int(f[5]), "limit_policy": int(f[6])}
        elif kind == "U":
            sw["uplinks"].append({"name": t(2), "dvport": t(3), "port_id": int(f[4]),
                                  "admin_state": int(f[5]), "macs": []})
        elif kind == "A":
            sw["lags"].append({"name": t(2), "id": int(f[3]), "state": int(f[4]),
                               "uplinks": [t(i) for i in range(5, len(f))]})
        elif kind == "R":
            if f[1] == "p":
                owner = next(p for p in sw["ports"] if p["dvport"] == t(3))["properties"]
            else:
                owner = sw["global_properties" if f[1] == "g" else "host_properties"]
            owner[t(4)] = _prop_out(f[5:])
        elif kind == "C":
            owner = sw
            if f[2]:
                owner = next(p for p in sw["ports"] if p["dvport"] == t(2))
            owner["counters"][t(3)] = int(f[4])
        elif kind == "M":
            key = "dvport" if f[2] == "p" else "name"
            group = sw["ports"] if f[2] == "p" else sw["uplinks"]
            next(p for p in group if p[key] == t(3))["macs"].append(_mac_out(f[4:]))
    doc.update(_diag.document(lines))
    doc.update(_scenario_stats.document(lines))
    return doc


# ----------------------------------------------------- document -> lines

class _Bad(ValueError):
    pass


def _fail(path, why):
    raise _Bad(f"{path or 'document'}: {why}")


def _obj(value, path, required, optional=()):
    if not isinstance(value, dict):
        _fail(path, "expected an object")
    for key in value:
        if key not in required and key not in optional:
            _fail(f"{path}.{key}" if path else key, "unknown field")
    for key in required:
        if key not in value:
            _fail(path or "document", f"missing field {key!r}")
    return value


def _int(value, path, bounds):
    if isinstance(value, bool) or not isinstance(value, int):
        _fail(path, "expected an integer")
    lo, hi = bounds
    if not lo <= value <= hi:
        _fail(path, f"expected an integer from {lo} to {hi}")
    return str(value)


def _opt_int(value, path, bounds):
    return "-" if value is None else _int(value, path, bounds)


def _text(value, path, limit=None, empty=True):
    if not isinstance(value, str):
        _fail(path, "expected a string")
    raw = value.encode("utf-8", "surrogateescape")
    if not empty and not raw:
        _fail(path, "expected a non-empty string")
    if limit is not None and len(raw) > limit:
        _fail(path, f"longer than {limit} bytes")
    return _hex(raw)


def _blob(value, path):
    if isinstance(value, str):
        return _hex(value.encode("utf-8", "surrogateescape"))
    if isinstance(value, dict) and set(value) == {"base64"} and isinstance(value["base64"], str):
        try:
            return _hex(base64.b64decode(value["base64"], validate=True))
        except ValueError:
            _fail(f"{path}.base64", "not base64")
    _fail(path, 'expected a string or {"base64": ...}')


_MAC_KEYS = ("mac", "type", "port_id", "aging", "vid", "vni", "elapsed")
_MAC_FORM = "expected six hex bytes like 00:50:56:aa:bb:cc"


def _mac(mac, path):
    parts = mac.split(":") if isinstance(mac, str) else []
    if len(parts) != 6 or not all(len(x) == 2 for x in parts):
        _fail(path, _MAC_FORM)
    try:
        return bytes.fromhex("".join(parts)).hex()
    except ValueError:
        _fail(path, _MAC_FORM)


def _names(value, path, limit=None):
    return [_text(u, f"{path}[{k}]", limit) for k, u in enumerate(_list(value, path))]


def _team_fields(team, path):
    _obj(team, path, _TEAM_KEYS + ("uplinks",))
    return ([_int(team[k], f"{path}.{k}", b) for k, b in zip(_TEAM_KEYS, _TEAM_BOUNDS)]
            + _names(team["uplinks"], f"{path}.uplinks"))


def _mac_lines(macs, path, prefix, out):
    if not isinstance(macs, list):
        _fail(path, "expected a list")
    for i, e in enumerate(macs):
        p = f"{path}[{i}]"
        _obj(e, p, _MAC_KEYS)
        out.append("\t".join(prefix + [_mac(e["mac"], f"{p}.mac"),
                                       _int(e["type"], f"{p}.type", _U8),
                                       _int(e["port_id"], f"{p}.port_id", _U32),
                                       _int(e["aging"], f"{p}.aging", _I8),
                                       _int(e["vid"], f"{p}.vid", (0, 0xffff)),
                                       _int(e["vni"], f"{p}.vni", _U32),
                                       _int(e["elapsed"], f"{p}.elapsed", _U32)]))


def _prop_lines(props, path, prefix, out):
    if not isinstance(props, dict):
        _fail(path, "expected an object")
    # In the document's order: the host keeps the order properties were set.
    for name in props:
        p = f"{path}[{json.dumps(name)}]"
        v = _obj(props[name], p, ("value",), ("owner", "flag", "runtime", "type"))
        kind = v.get("type")
        if kind is not None:
            _prop_type(kind, f"{p}.type")
        runtime = v.get("runtime", kind is not None and bool(kind & _RUNTIME_TYPE))
        if not isinstance(runtime, bool):
            _fail(f"{p}.runtime", "expected true or false")
        if kind is not None and runtime != bool(kind & _RUNTIME_TYPE):
            _fail(f"{p}.runtime", f"type {kind} says {'true' if not runtime else 'false'}")
        out.append("\t".join(prefix + [_text(name, p), _blob(v["value"], f"{p}.value"),
                                       _blob(v.get("owner", ""), f"{p}.owner"),
                                       _int(v.get("flag", 0), f"{p}.flag", _I8),
                                       "1" if runtime else "0"]))
        if kind is not None and kind != (_RUNTIME_TYPE if runtime else _CONFIG_TYPE):
            out.append("\t".join(["DVT", prefix[2], prefix[1], prefix[3], _text(name, p),
                                  str(kind)]))


def _prop_type(kind, path):
    _int(kind, path, (1, _PROP_TYPE_BITS))
    if kind & ~_PROP_TYPE_BITS:
        _fail(path, "expected a sum of 4 (volatile), 8 (policy), 16 (config) "
                    "and 32 (runtime)")
    return str(kind)


def _counter_lines(counters, path, prefix, out):
    if not isinstance(counters, dict):
        _fail(path, "expected an object")
    for name in sorted(counters):
        p = f"{path}[{json.dumps(name)}]"
        out.append("\t".join(prefix + [_text(name, p), _int(counters[name], p, _U64)]))


_SWITCH_REQUIRED = ("name",)
_SWITCH_OPTIONAL = ("alias", "dvs_id", "max_ports", "flag", "mtu", "version", "options",
                    "mcast_mode", "mac_learning", "static_mac_allow", "learn_static", "team",
                    "ls_teams", "pvlan", "ports",
                    "uplinks", "lags", "global_properties", "host_properties", "counters",
                    "associated")
_PORT_OPTIONAL = ("connect_id", "external_id", "tx_uplink_always", "nested_tagging", "sink",
                  "security", "mac_learning", "team", "team_override", "ls_policy",
                  "eth_filter", "vlan", "properties", "counters", "macs")


def _list(value, path):
    if not isinstance(value, list):
        _fail(path, "expected a list")
    return value


def _lines(doc):
    """The host's lines for a document, or _Bad naming the first fault."""
    _obj(doc, "", ("version",), ("switches", "mac_learning_defaults", "next_port_id",
                                 "runtime_options") + _diag.KEYS + _scenario_stats.KEYS)
    if doc["version"] != FORMAT_VERSION:
        _fail("version", f"expected {FORMAT_VERSION}")
    g = _obj(doc.get("mac_learning_defaults", {}), "mac_learning_defaults", (),
             ("aging_time", "mac_limit", "learn_static", "static_mac_allow"))
    switches = _list(doc.get("switches", []), "switches")
    # Ports without an id in the document get the next ones, as the host
    # would give them.
    used = set()
    for i, s in enumerate(switches):
        if isinstance(s, dict):
            for key, idkey in (("ports", "id"), ("uplinks", "port_id")):
                for port in s.get(key) or []:
                    if isinstance(port, dict) and isinstance(port.get(idkey), int):
                        used.add(port[idkey])
    next_id = doc.get("next_port_id")
    if next_id is None:
        next_id = max([_FIRST_PORT_ID - 1] + [u for u in used if u >= _FIRST_PORT_ID]) + 1
    _int(next_id, "next_port_id", (_FIRST_PORT_ID, _FIRST_PORT_ID + 2**32 - 1))
    fresh = [next_id]

    def new_id():
        fresh[0] += 1
        return fresh[0] - 1

    out = ["\t".join(["G", _int(g.get("aging_time", 600), "mac_learning_defaults.aging_time", _U32),
                      _int(g.get("mac_limit", 0x10000), "mac_learning_defaults.mac_limit", _U32),
                      _int(g.get("learn_static", 0), "mac_learning_defaults.learn_static", _I8),
                      _int(g.get("static_mac_allow", 1), "mac_learning_defaults.static_mac_allow",
                           _I8), "{next}"])]
    names, aliases, dvs_ids, ids, uplink_names = set(), set(), set(), {}, set()
    for i, s in enumerate(switches):
        sp = f"switches[{i}]"
        _obj(s, sp, _SWITCH_REQUIRED, _SWITCH_OPTIONAL)
        name = _text(s["name"], f"{sp}.name", 127, empty=False)
        if name in names:
            _fail(f"{sp}.name", f"switch {s['name']!r} appears twice")
        names.add(name)
        for key, seen, limit in (("alias", aliases, 80), ("dvs_id", dvs_ids, 63)):
            v = _text(s.get(key, ""), f"{sp}.{key}", limit)
            if v and v in seen:
                _fail(f"{sp}.{key}", f"{s[key]!r} is already another switch's")
            seen.add(v)
        out.append("\t".join([
            "S", name, _text(s.get("alias", ""), ""), _text(s.get("dvs_id", ""), ""),
            _int(s.get("max_ports", 0), f"{sp}.max_ports", _U32),
            _int(s.get("flag", 0), f"{sp}.flag", _I8),
            _int(s.get("mtu", 1500), f"{sp}.mtu", _U32),
            _int(s.get("version", 0), f"{sp}.version", _U32),
            _int(s.get("options", 0), f"{sp}.options", _U32),
            _int(s.get("mcast_mode", 0), f"{sp}.mcast_mode", _I32)]))
        associated = s.get("associated", False)
        if not isinstance(associated, bool):
            _fail(f"{sp}.associated", "expected true or false")
        if associated:
            out.append("\t".join(["DVA", name]))
        ml = s.get("mac_learning")
        if ml is not None:
            p = f"{sp}.mac_learning"
            _obj(ml, p, ("aging_time", "reserved", "mac_limit"))
            out.append("\t".join(["SL", name, _int(ml["aging_time"], f"{p}.aging_time",
                                                   (0, 0xffffff)),
                                  _int(ml["reserved"], f"{p}.reserved", _U8),
                                  _int(ml["mac_limit"], f"{p}.mac_limit", _U32)]))
        sma, ls = s.get("static_mac_allow"), s.get("learn_static")
        if sma is not None or ls is not None:
            out.append("\t".join(["SF", name, _opt_int(sma, f"{sp}.static_mac_allow", _I8),
                                  _opt_int(ls, f"{sp}.learn_static", _I8)]))
        if s.get("team") is not None:
            out.append("\t".join(["ST", name] + _team_fields(s["team"], f"{sp}.team")))
        if s.get("ls_teams") is not None:
            out.append("\t".join(["SLT", name]))
            for j, lt in enumerate(_list(s["ls_teams"], f"{sp}.ls_teams")):
                p = f"{sp}.ls_teams[{j}]"
                keys = ("load_balance", "link_criteria", "flags", "num_active", "num_standby")
                _obj(lt, p, ("name",) + keys + ("uplinks",))
                out.append("\t".join(["SLP", name, _text(lt["name"], f"{p}.name", 135)]
                                     + [_int(lt[k], f"{p}.{k}", _U32) for k in keys]
                                     + _names(lt["uplinks"], f"{p}.uplinks")))
        if s.get("pvlan") is not None:
            out.append("\t".join(["SPV", name]))
            for j, e in enumerate(_list(s["pvlan"], f"{sp}.pvlan")):
                p = f"{sp}.pvlan[{j}]"
                _obj(e, p, ("primary", "secondary", "type"))
                out.append("\t".join(["SPE", name, _int(e["primary"], f"{p}.primary", (0, 0xffff)),
                                      _int(e["secondary"], f"{p}.secondary", (0, 0xffff)),
                                      _int(e["type"], f"{p}.type", _U8)]))
        dvports, external_ids = set(), set()
        for j, port in enumerate(_list(s.get("ports", []), f"{sp}.ports")):
            pp = f"{sp}.ports[{j}]"
            _obj(port, pp, ("dvport",), _PORT_OPTIONAL + ("id",))
            dv = _text(port["dvport"], f"{pp}.dvport", 47, empty=False)
            if dv in dvports:
                _fail(f"{pp}.dvport", f"port {port['dvport']!r} appears twice")
            dvports.add(dv)
            pid = port.get("id")
            if pid is None:
                pid = new_id()
            _int(pid, f"{pp}.id", _U32)
            if pid in ids:
                _fail(f"{pp}.id", f"port id {pid} is already {ids[pid]}")
            if pid >= fresh[0]:
                _fail(f"{pp}.id", f"port id {pid} is not below next_port_id {fresh[0]}")
            ids[pid] = pp
            ext = port.get("external_id")
            # A non-empty external id names one port of the switch.
            if isinstance(ext, str) and ext:
                if ext in external_ids:
                    _fail(f"{pp}.external_id", f"{ext!r} is already another port's")
                external_ids.add(ext)
            out.append("\t".join([
                "P", name, dv, str(pid), _int(port.get("connect_id", 0), f"{pp}.connect_id", _U32),
                "0" if ext is None else "1",
                "" if ext is None else _text(ext, f"{pp}.external_id", 127),
                _int(port.get("tx_uplink_always", 0), f"{pp}.tx_uplink_always", _I8),
                _int(port.get("nested_tagging", 0), f"{pp}.nested_tagging", _I8),
                _int(port.get("sink", 0), f"{pp}.sink", _I8)]))
            if port.get("security") is not None:
                out.append("\t".join(["PS", name, dv, _int(port["security"], f"{pp}.security",
                                                          _U32)]))
            pml = port.get("mac_learning")
            if pml is not None:
                p = f"{pp}.mac_learning"
                _obj(pml, p, ("learning", "flooding", "mac_limit", "limit_policy"))
                out.append("\t".join([
                    "PL", name, dv, _int(pml["learning"], f"{p}.learning", _I8),
                    _int(pml["flooding"], f"{p}.flooding", _I8),
                    _int(pml["mac_limit"], f"{p}.mac_limit", _U32),
                    _int(pml["limit_policy"], f"{p}.limit_policy", _I32)]))
            if port.get("team") is not None:
                out.append("\t".join(["PT", name, dv] + _team_fields(port["team"], f"{pp}.team")))
            for key, rec in (("team_override", "PO"), ("ls_policy", "PLS")):
                if port.get(key) is not None:
                    out.append("\t".join([rec, name, dv, _text(port[key], f"{pp}.{key}")]))
            ef = port.get("eth_filter")
            if ef is not None:
                p = f"{pp}.eth_filter"
                _obj(ef, p, ("flags", "addrs"))
                addrs = _list(ef["addrs"], f"{p}.addrs")
                if len(addrs) > 32:
                    _fail(f"{p}.addrs", "at most 32 addresses")
                out.append("\t".join(["PE", name, dv, _int(ef["flags"], f"{p}.flags", _U32)]
                                     + [_mac(a, f"{p}.addrs[{k}]") for k, a in enumerate(addrs)]))
            vl = port.get("vlan")
            if vl is not None:
                p = f"{pp}.vlan"
                _obj(vl, p, ("vlan_id", "mode", "guest_tagging", "pvlan", "ranges"))
                fields = ["PV", name, dv, _int(vl["vlan_id"], f"{p}.vlan_id", (0, 0xffff)),
                          _int(vl["mode"], f"{p}.mode", _I32),
                          _int(vl["guest_tagging"], f"{p}.guest_tagging", _I8),
                          _int(vl["pvlan"], f"{p}.pvlan", _I8)]
                for k, r in enumerate(_list(vl["ranges"], f"{p}.ranges")):
                    if not isinstance(r, list) or len(r) != 2:
                        _fail(f"{p}.ranges[{k}]", "expected [first, last]")
                    fields += [_int(r[0], f"{p}.ranges[{k}][0]", (0, 0xffff)),
                               _int(r[1], f"{p}.ranges[{k}][1]", (0, 0xffff))]
                out.append("\t".join(fields))
            _prop_lines(port.get("properties", {}), f"{pp}.properties", ["R", "p", name, dv], out)
            _counter_lines(port.get("counters", {}), f"{pp}.counters", ["C", name, dv], out)
            _mac_lines(port.get("macs", []), f"{pp}.macs", ["M", name, "p", dv], out)
        ups, up_dvports = [], set()
        for j, u in enumerate(_list(s.get("uplinks", []), f"{sp}.uplinks")):
            up = f"{sp}.uplinks[{j}]"
            _obj(u, up, ("name",), ("dvport", "port_id", "admin_state", "macs", "data"))
            un = _text(u["name"], f"{up}.name", 31, empty=False)
            if un in uplink_names:
                _fail(f"{up}.name", f"uplink {u['name']!r} appears twice")
            uplink_names.add(un)
            udv = _text(u.get("dvport", ""), f"{up}.dvport", 47)
            if udv and udv in up_dvports:
                _fail(f"{up}.dvport", f"DV port {u['dvport']!r} is already another uplink's")
            up_dvports.add(udv)
            pid = u.get("port_id")
            if pid is None:
                pid = new_id()
            _int(pid, f"{up}.port_id", _U32)
            if pid in ids:
                _fail(f"{up}.port_id", f"port id {pid} is already {ids[pid]}")
            if pid >= fresh[0]:
                _fail(f"{up}.port_id", f"port id {pid} is not below next_port_id {fresh[0]}")
            ids[pid] = up
            ups.append(un)
            out.append("\t".join(["U", name, un, udv, str(pid),
                                  _int(u.get("admin_state", 1), f"{up}.admin_state", _I32)]))
            _mac_lines(u.get("macs", []), f"{up}.macs", ["M", name, "u", un], out)
            data_ids = set()
            for k, d in enumerate(_list(u.get("data", []), f"{up}.data")):
                dp = f"{up}.data[{k}]"
                _obj(d, dp, ("id", "value"), ("type",))
                did = _int(d["id"], f"{dp}.id", _U32)
                if did in data_ids:
                    _fail(f"{dp}.id", f"data {did} appears twice")
                data_ids.add(did)
                out.append("\t".join(["DVU", name, un, did,
                                      _prop_type(d.get("type", _CONFIG_TYPE), f"{dp}.type"),
                                      _blob(d["value"], f"{dp}.value")]))
        lag_names = set()
        for j, lag in enumerate(_list(s.get("lags", []), f"{sp}.lags")):
            lp = f"{sp}.lags[{j}]"
            _obj(lag, lp, ("name",), ("id", "state", "uplinks"))
            ln = _text(lag["name"], f"{lp}.name")
            if ln in lag_names:
                _fail(f"{lp}.name", f"LAG {lag['name']!r} appears twice")
            lag_names.add(ln)
            members = []
            for k, m in enumerate(_list(lag.get("uplinks", []), f"{lp}.uplinks")):
                mh = _text(m, f"{lp}.uplinks[{k}]")
                if mh not in ups:
                    _fail(f"{lp}.uplinks[{k}]", f"{m!r} is not an uplink of the switch")
                members.append(mh)
            out.append("\t".join(["A", name, ln, _int(lag.get("id", 0), f"{lp}.id", _U32),
                                  _int(lag.get("state", 0), f"{lp}.state", _I32)] + members))
        _prop_lines(s.get("global_properties", {}), f"{sp}.global_properties",
                    ["R", "g", name, ""], out)
        _prop_lines(s.get("host_properties", {}), f"{sp}.host_properties",
                    ["R", "h", name, ""], out)
        _counter_lines(s.get("counters", {}), f"{sp}.counters", ["C", name, ""], out)
    out[0] = out[0].replace("{next}", str(fresh[0] - _FIRST_PORT_ID))
    seen = set()
    for i, o in enumerate(_list(doc.get("runtime_options", []), "runtime_options")):
        p = f"runtime_options[{i}]"
        _obj(o, p, ("type", "value"))
        kind = int(_int(o["type"], f"{p}.type", (0, _OPTION_TYPES - 1)))
        if kind in seen:
            _fail(f"{p}.type", f"option {kind} appears twice")
        seen.add(kind)
        if kind < _FIRST_TEXT_OPTION:
            out.append(f"ON\t{kind}\t{_int(o['value'], f'{p}.value', _U32)}")
        else:
            value = _text(o["value"], f"{p}.value", _MAX_OPTION_TEXT)
            if "00" in [value[j:j + 2] for j in range(0, len(value), 2)]:
                _fail(f"{p}.value", "must not contain a NUL character")
            out.append(f"OT\t{kind}\t{value}")
    out += _diag.lines(doc, names)
    out += _scenario_stats.lines(doc)
    return "\n".join(out) + "\n"


# ------------------------------------------------------------ the host

def _export(lib):
    text, size = ctypes.c_void_p(), ctypes.c_size_t()
    rc = lib.dpsim_host_export(ctypes.byref(text), ctypes.byref(size))
    if rc != 0:
        raise MemoryError
    return ctypes.string_at(text.value, size.value).decode("ascii")


def state(lib):
    return _document(_export(lib))


def _import(lib, lines):
    err, size = ctypes.c_void_p(), ctypes.c_size_t()
    rc = lib.dpsim_host_import(lines.encode("ascii"), ctypes.byref(err), ctypes.byref(size))
    if rc != 0:
        why = ctypes.string_at(err.value, size.value).decode("utf-8", "replace")
        raise ValueError(f"the host refused the document: {why}")


def load(lib, source):
    if isinstance(source, dict):
        doc = source
    elif isinstance(source, (str, bytes, os.PathLike)):
        doc = read(source)
    else:
        raise TypeError(f"load takes a path or a dict, not {type(source).__name__}")
    try:
        lines = _lines(doc)
    except _Bad as e:
        raise ValueError(str(e)) from None
    _import(lib, lines)


def read(path):
    """The document in a scenario file; ValueError naming the file and the
    place in it when it is not JSON."""
    name = os.fsdecode(path)
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise ValueError(f"{name}: cannot read: {e.strerror}") from None
    try:
        return json.loads(data.decode("utf-8"))
    except UnicodeDecodeError as e:
        raise ValueError(f"{name}: byte {e.start}: not UTF-8") from None
    except json.JSONDecodeError as e:
        raise ValueError(f"{name}: line {e.lineno} column {e.colno}: {e.msg}") from None


def dumps(doc):
    return json.dumps(doc, indent=2, sort_keys=False) + "\n"


def save(lib, path):
    write(path, dumps(state(lib)))


def write(path, text):
    """Replace the file at path by text, all at once: a temporary file in the
    same folder, flushed to disk, renamed over the old one."""
    folder = os.path.dirname(os.path.abspath(os.fsdecode(path)))
    fd, tmp = tempfile.mkstemp(prefix=".scenario-", suffix=".tmp", dir=folder)
    try:
        # mkstemp makes the file private; keep the old file's mode, or give
        # a new one the usual mode.
        try:
            mode = os.stat(path).st_mode & 0o777
        except OSError:
            umask = os.umask(0)
            os.umask(umask)
            mode = 0o666 & ~umask
        os.chmod(tmp, mode)
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(text)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise
