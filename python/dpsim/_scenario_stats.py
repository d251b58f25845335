"""Scenario document parts for the host's diagnostic counters: IPFIX, BFD,
the service plane (SPF) and the control plane (KCP).

Each part is a top-level key of the document, left out when its store holds
nothing the host would answer differently from a new host's. Records go
between the host and here as their raw bytes (host byte order) or as their
64-bit counters in field order; the document names every field.
"""

import base64
import json
import struct

from . import _scenario as _base

KEYS = ("ipfix", "bfd", "spf", "kcp")
_U8, _U32, _U64 = (0, 255), (0, 2**32 - 1), (0, 2**64 - 1)

_IPFIX_STATS = (
    "flows", "currentFlows", "pktsSent", "pktsSenterrors", "sampleok", "ipv4ok", "ipv6ok",
    "sampleerrors", "unsupportedproto", "ipv4errors", "ipv6errors", "etherrors",
    "inputiferrors", "outputiferrors", "allocerrors", "ipv4headererrors", "ipv6headererrors",
    "ipv4unsupportedproto", "ipv6unsupportedproto", "ipv4missingfrags", "ipv6missingfrags",
    "pktattrerrors", "accesserrors")
# BFDDev_Stats: four counters, then tnBFD and evpnBFD of two each.
_BFD_STATS = ("rxDroppedBySanCheck", "rxDroppedByNoSession", "rxDroppedByQueue",
              "rxDroppedByWorld", ("tnBFD", "rxProcessed"), ("tnBFD", "tx"),
              ("evpnBFD", "rxProcessed"), ("evpnBFD", "tx"))
_SPF_STATS = ("inputPkts", "inputDrops", "outputPkts", "outputDrops", "outputGVMPortGone",
              "outputErrNoTag", "outputErrBadTag", "outputErrSpmacLookup", "outputErrBadDstMac",
              "outputErrBadPktCopy")
_GVM_STATS = tuple(d + n for d in ("input", "output") for n in (
    "Rx", "ToSvc", "FromSvc", "Passthru", "Tx", "Drop", "Copied", "Dup", "ErrBadPktCopy",
    "ErrNoTag", "ErrBadTag", "ErrSetSvcAttr", "ErrSetInSpf", "ErrRestore", "ErrBadDir",
    "ErrRestoreSrcPort"))
_SVM_STATS = ("inputRx", "inputTx", "inputDrop", "inputErrNoTag", "inputErrBadTag",
              "inputErrSetInSpf", "inputErrNotWritable", "outputRx", "outputTx", "outputDrop",
              "outputCopy", "outputErrNoTag", "outputErrRestore")

# IpfixOvlPortProp: the settings' head, eight collector slots, then the
# observation id of virtualObsLen bytes.
_GRANULAR = struct.Struct("=IIIBBHII")
_GRANULAR_KEYS = ("idleFlowTimeout", "activeFlowTimeout", "samplingRate", "flags",
                  "collectorCount", "virtualObsLen", "obsDomainID", "srcIPv4")
_GRANULAR_BOUNDS = {"flags": (0, 255), "collectorCount": (0, 8)}
_COLLECTOR = struct.Struct("=16sHBB")
_COLLECTORS = 8
_MAX_OBS_ID = 0xffff

_SESSION = struct.Struct("=32s32sQQIIII33sQB")
_SESSION_KEYS = ("localAddress", "remoteAddress", "numRecvPkts", "numSentPkts", "localState",
                 "localDiag", "localDisc", "remoteDisc", "clientName", "flap_count", "bfdType")
_SESSION_TEXTS = {"localAddress": 32, "remoteAddress": 32, "clientName": 33}
_SESSION_BOUNDS = {"numRecvPkts": _U64, "numSentPkts": _U64,
                   "flap_count": _U64, "bfdType": _U8}

_DISCOVERY_TYPES, _DISCOVERY_OPERATIONS = (0, 1), (0, 3)  # CDP..LLDP, DOWN..BOTH
_SPF_PORT_TYPES = (0, 2)  # SPF_PORT_TYPE_SPF, _GVM, _SVM
_MAX_MAC_TEXT = 17
_KCP_KEYS = ("out_of_sync", "activated", "full_sync_done")


# ----------------------------------------------------- lines -> document

def _name(h):
    return _base._name_out(bytes.fromhex(h))


def _counters_out(names, values):
    # Only the counters that are not zero: the others read as zero anyway.
    out = {}
    for name, v in zip(names, values):
        v = int(v)
        if not v:
            continue
        if isinstance(name, tuple):
            out.setdefault(name[0], {})[name[1]] = v
        else:
            out[name] = v
    return out


def _fixed_text_out(raw):
    # A C text field: its bytes up to the trailing zeros; anything after a
    # zero byte inside comes back too, as base64.
    raw = raw.rstrip(b"\0")
    if b"\0" in raw:
        return {"base64": base64.b64encode(raw).decode("ascii")}
    return _base._blob_out(raw)


def _flag_out(v):
    return bool(v) if v in (0, 1) else v


def _granular_out(raw):
    head = dict(zip(_GRANULAR_KEYS, _GRANULAR.unpack_from(raw)))
    del head["virtualObsLen"]  # the length of virtualObsID
    slots = [_COLLECTOR.unpack_from(raw, _GRANULAR.size + i * _COLLECTOR.size)
             for i in range(_COLLECTORS)]
    while slots and slots[-1] == (bytes(16), 0, 0, 0):
        slots.pop()
    head["collectors"] = [{"address": a.hex(), "collectorPort": port, "isIPv6": v6,
                           "reserve": reserve} for a, port, v6, reserve in slots]
    head["virtualObsID"] = _base._blob_out(raw[_GRANULAR.size + _COLLECTORS * _COLLECTOR.size:])
    return head


def _session_out(raw):
    s = dict(zip(_SESSION_KEYS, _SESSION.unpack(raw)))
    for key in _SESSION_TEXTS:
        s[key] = _fixed_text_out(s[key])
    return s


def document(lines):
    """The document's parts for these stores' lines (others are skipped)."""
    ipfix_switches, ipfix_ports = [], {}
    bfd = {"log_level": 0, "sessions": [], "stats": {}, "discovery": {}}
    spf = {"plumbed": [], "switches": [], "gvm_stats": [], "svm_stats": []}
    kcp = None
    for line in lines.splitlines():
        f = line.split("\t")
        kind = f[0]
        if kind == "IXS":
            ipfix_switches.append({"switch": _name(f[1]),
                                   "stats": _counters_out(_IPFIX_STATS, f[2:])})
        elif kind in ("IXP", "IXG"):
            port = ipfix_ports.setdefault((f[1], f[2]), {
                "switch": _name(f[1]), "dvport": _name(f[2]), "stats": {}, "granular": None})
            if kind == "IXP":
                port["stats"] = _counters_out(_IPFIX_STATS, f[3:])
            else:
                port["granular"] = _granular_out(bytes.fromhex(f[3]))
        elif kind == "BFL":
            bfd["log_level"] = int(f[1])
        elif kind == "BFS":
            bfd["sessions"].append(_session_out(bytes.fromhex(f[1])))
        elif kind == "BFT":
            bfd["stats"] = _counters_out(_BFD_STATS, f[1:])
        elif kind == "BFD":
            bfd["discovery"][_name(f[1])] = {"type": int(f[2]), "operation": int(f[3])}
        elif kind == "SPFP":
            spf["plumbed"].append({"switch": _name(f[1]), "dvport": _name(f[2]),
                                   "type": int(f[3]), "id": int(f[4]), "mac": _name(f[5])})
        elif kind == "SPFS":
            spf["switches"].append({"switch": _name(f[1]),
                                    "stats": _counters_out(_SPF_STATS, f[2:])})
        elif kind in ("SPFG", "SPFV"):
            names = _GVM_STATS if kind == "SPFG" else _SVM_STATS
            spf["gvm_stats" if kind == "SPFG" else "svm_stats"].append(
                {"port_id": int(f[1]), "stats": _counters_out(names, f[2:])})
        elif kind == "KCS":
            kcp = {k: _flag_out(int(v)) for k, v in zip(_KCP_KEYS, f[1:])}
    doc = {}
    if ipfix_switches or ipfix_ports:
        # In the host's order: by switch, then port, as bytes.
        doc["ipfix"] = {"switches": ipfix_switches,
                        "ports": [ipfix_ports[k] for k in sorted(ipfix_ports)]}
    if bfd != {"log_level": 0, "sessions": [], "stats": {}, "discovery": {}}:
        doc["bfd"] = bfd
    if any(spf.values()):
        doc["spf"] = spf
    if kcp is not None:
        doc["kcp"] = kcp
    return doc


# ----------------------------------------------------- document -> lines

def _key(value, path):
    # The host keys these by C text: no zero byte.
    h = _base._text(value, path)
    if "00" in [h[j:j + 2] for j in range(0, len(h), 2)]:
        _base._fail(path, "must not contain a NUL character")
    return h


def _counters(value, path, names):
    """The counters' fields in record order; absent ones are 0."""
    flat = [n if isinstance(n, str) else n[0] for n in names]
    nested = {}
    for n in names:
        if isinstance(n, tuple):
            nested.setdefault(n[0], []).append(n[1])
    _base._obj(value, path, (), tuple(dict.fromkeys(flat)))
    out = []
    for n in names:
        if isinstance(n, tuple):
            group = value.get(n[0], {})
            _base._obj(group, f"{path}.{n[0]}", (), tuple(nested[n[0]]))
            out.append(_base._int(group.get(n[1], 0), f"{path}.{n[0]}.{n[1]}", _U64))
        else:
            out.append(_base._int(value.get(n, 0), f"{path}.{n}", _U64))
    return out


def _bytes(value, path, limit):
    raw = bytes.fromhex(_base._blob(value, path))
    if len(raw) > limit:
        _base._fail(path, f"longer than {limit} bytes")
    return raw


def _flag(value, path):
    # A byte as the record holds it: true or false, or another byte value
    # that was written into the status handed out.
    if isinstance(value, bool):
        return str(int(value))
    if not isinstance(value, int):
        _base._fail(path, "expected true or false")
    return _base._int(value, path, _U8)


def _unique(seen, k, path, what):
    if k in seen:
        _base._fail(path, f"{what} appears twice")
    seen.add(k)


def _granular(g, path):
    keys = tuple(k for k in _GRANULAR_KEYS if k != "virtualObsLen")
    _base._obj(g, path, (), keys + ("collectors", "virtualObsID"))
    obs = _bytes(g.get("virtualObsID", ""), f"{path}.virtualObsID", _MAX_OBS_ID)
    head = [int(_base._int(g.get(k, 0), f"{path}.{k}", _GRANULAR_BOUNDS.get(k, _U32)))
            for k in keys]
    head.insert(_GRANULAR_KEYS.index("virtualObsLen"), len(obs))
    raw = _GRANULAR.pack(*head)
    slots = _base._list(g.get("collectors", []), f"{path}.collectors")
    if len(slots) > _COLLECTORS:
        _base._fail(f"{path}.collectors", f"at most {_COLLECTORS} collectors")
    for i, c in enumerate(slots):
        p = f"{path}.collectors[{i}]"
        _base._obj(c, p, (), ("address", "collectorPort", "isIPv6", "reserve"))
        address = c.get("address", "0" * 32)
        try:
            a = bytes.fromhex(address) if isinstance(address, str) else b""
        except ValueError:
            a = b""
        if len(a) != 16:
            _base._fail(f"{p}.address", "expected 16 bytes in hex")
        raw += _COLLECTOR.pack(a, int(_base._int(c.get("collectorPort", 0),
                                                 f"{p}.collectorPort", (0, 0xffff))),
                               int(_base._int(c.get("isIPv6", 0), f"{p}.isIPv6", _U8)),
                               int(_base._int(c.get("reserve", 0), f"{p}.reserve", _U8)))
    raw += bytes(_COLLECTOR.size * (_COLLECTORS - len(slots)))
    return (raw + obs).hex()


def _session(s, path):
    _base._obj(s, path, (), _SESSION_KEYS)
    values = []
    for k in _SESSION_KEYS:
        if k in _SESSION_TEXTS:
            values.append(_bytes(s.get(k, ""), f"{path}.{k}", _SESSION_TEXTS[k]))
        else:
            values.append(int(_base._int(s.get(k, 0), f"{path}.{k}",
                                         _SESSION_BOUNDS.get(k, _U32))))
    return _SESSION.pack(*values).hex()


def _switch_counter_lines(part, name, kind, fields, out):
    """The lines of a part's `switches`: each switch once, with its counters."""
    seen = set()
    for i, e in enumerate(_base._list(part.get("switches", []), f"{name}.switches")):
        p = f"{name}.switches[{i}]"
        _base._obj(e, p, ("switch",), ("stats",))
        sw = _key(e["switch"], f"{p}.switch")
        _unique(seen, sw, f"{p}.switch", repr(e["switch"]))
        out.append("\t".join([kind, sw] + _counters(e.get("stats", {}), f"{p}.stats", fields)))


def _ipfix_lines(ix, out):
    _base._obj(ix, "ipfix", (), ("switches", "ports"))
    _switch_counter_lines(ix, "ipfix", "IXS", _IPFIX_STATS, out)
    seen = set()
    for i, e in enumerate(_base._list(ix.get("ports", []), "ipfix.ports")):
        p = f"ipfix.ports[{i}]"
        _base._obj(e, p, ("switch", "dvport"), ("stats", "granular"))
        sw, dv = _key(e["switch"], f"{p}.switch"), _key(e["dvport"], f"{p}.dvport")
        _unique(seen, (sw, dv), f"{p}.dvport",
                f"port {e['dvport']!r} of switch {e['switch']!r}")
        out.append("\t".join(["IXP", sw, dv] + _counters(e.get("stats", {}), f"{p}.stats",
                                                         _IPFIX_STATS)))
        if e.get("granular") is not None:
            out.append("\t".join(["IXG", sw, dv, _granular(e["granular"], f"{p}.granular")]))


def _bfd_lines(bfd, out):
    _base._obj(bfd, "bfd", (), ("log_level", "sessions", "stats", "discovery"))
    out.append(f"BFL\t{_base._int(bfd.get('log_level', 0), 'bfd.log_level', _U32)}")
    for i, s in enumerate(_base._list(bfd.get("sessions", []), "bfd.sessions")):
        out.append("BFS\t" + _session(s, f"bfd.sessions[{i}]"))
    out.append("\t".join(["BFT"] + _counters(bfd.get("stats", {}), "bfd.stats", _BFD_STATS)))
    discovery = bfd.get("discovery", {})
    if not isinstance(discovery, dict):
        _base._fail("bfd.discovery", "expected an object")
    for name, d in discovery.items():
        p = f"bfd.discovery[{json.dumps(name)}]"
        _base._obj(d, p, ("type", "operation"))
        out.append("\t".join(["BFD", _key(name, p), _base._int(d["type"], f"{p}.type",
                                                               _DISCOVERY_TYPES),
                              _base._int(d["operation"], f"{p}.operation",
                                         _DISCOVERY_OPERATIONS)]))


def _spf_lines(spf, out):
    _base._obj(spf, "spf", (), ("plumbed", "switches", "gvm_stats", "svm_stats"))
    seen = set()
    for i, e in enumerate(_base._list(spf.get("plumbed", []), "spf.plumbed")):
        p = f"spf.plumbed[{i}]"
        _base._obj(e, p, ("switch", "dvport", "type", "id"), ("mac",))
        sw, dv = _key(e["switch"], f"{p}.switch"), _key(e["dvport"], f"{p}.dvport")
        _unique(seen, (sw, dv), f"{p}.dvport",
                f"port {e['dvport']!r} of switch {e['switch']!r}")
        mac = _key(e.get("mac", ""), f"{p}.mac")
        if len(mac) > 2 * _MAX_MAC_TEXT:
            _base._fail(f"{p}.mac", f"longer than {_MAX_MAC_TEXT} bytes")
        out.append("\t".join(["SPFP", sw, dv, _base._int(e["type"], f"{p}.type", _SPF_PORT_TYPES),
                              _base._int(e["id"], f"{p}.id", _U32), mac]))
    _switch_counter_lines(spf, "spf", "SPFS", _SPF_STATS, out)
    for key, kind, names in (("gvm_stats", "SPFG", _GVM_STATS), ("svm_stats", "SPFV", _SVM_STATS)):
        seen = set()
        for i, e in enumerate(_base._list(spf.get(key, []), f"spf.{key}")):
            p = f"spf.{key}[{i}]"
            _base._obj(e, p, ("port_id",), ("stats",))
            pid = _base._int(e["port_id"], f"{p}.port_id", _U32)
            _unique(seen, pid, f"{p}.port_id", f"port id {pid}")
            out.append("\t".join([kind, pid] + _counters(e.get("stats", {}), f"{p}.stats",
                                                         names)))


def lines(doc):
    """The host's lines for these parts of a checked document."""
    out = []
    if "ipfix" in doc:
        _ipfix_lines(doc["ipfix"], out)
    if "bfd" in doc:
        _bfd_lines(doc["bfd"], out)
    if "spf" in doc:
        _spf_lines(doc["spf"], out)
    if "kcp" in doc:
        k = _base._obj(doc["kcp"], "kcp", (), _KCP_KEYS)
        out.append("\t".join(["KCS"] + [_flag(k.get(n, False), f"kcp.{n}") for n in _KCP_KEYS]))
    return out
