"""dpcli: look at and change a host's virtual switches.

Commands run on a simulated host: an empty one, or the one kept in a
scenario file named with --host FILE (or DPCLI_HOST), which is saved back
when a command changes it, so that commands build on each other.

examples:
  dpcli --host lab.json switch create vs0 --alias prod --mtu 9000
  dpcli --host lab.json port add vs0 100
  dpcli --host lab.json switch show vs0 --json
  dpcli --host lab.json port set vs0 100 --vlan 10 --disallow promisc
  dpcli --host lab.json mirror add vs0 span-1 --dst dvport:200 --src-in dvport:100
  dpcli status 0xbad0003
"""
import argparse
import json
import os
import sys

__version__ = "0.1.0"

U32 = (0, 2**32 - 1)


class Failed(Exception):
    """A library call answered with a status other than HYP_OK."""

    def __init__(self, code):
        super().__init__(code)
        self.code = code


def _dp():
    import libdpcli
    return libdpcli


def _status_names(dp):
    names = {}
    for n in sorted(dir(dp)):
        v = getattr(dp, n, None)
        if n.startswith("HYP_") and isinstance(v, int) and (v == 0 or v >> 16 == 0xbad):
            names.setdefault(v, n)
    return names


def _status_line(code):
    dp = _dp()
    name = _status_names(dp).get(code, f"{code:#x}")
    return f"{name}: {dp.HYP_ReturnStatusToString(code)}"


def _ok(code):
    if isinstance(code, list):
        code = code[0]
    if code != 0:
        raise Failed(code)


def _number(bounds):
    lo, hi = bounds

    def parse(text):
        try:
            v = int(text, 0)
        except ValueError:
            raise argparse.ArgumentTypeError(f"not a number: {text!r}") from None
        if not lo <= v <= hi:
            raise argparse.ArgumentTypeError(f"{text} is not from {lo} to {hi}")
        return v
    parse.__name__ = "number"
    return parse


def _status_code(text):
    dp = _dp()
    if text.startswith("HYP_"):
        v = getattr(dp, text, None)
        if isinstance(v, int) and v in _status_names(dp):
            return v
        raise argparse.ArgumentTypeError(f"no status named {text}")
    try:
        v = int(text, 0)
    except ValueError:
        raise argparse.ArgumentTypeError(
            f"not a status: {text!r} (give a number, 0x... or a HYP_ name)") from None
    if not -2**31 <= v < 2**32:
        raise argparse.ArgumentTypeError(f"{text} does not fit a status")
    return v & 0xffffffff


# ------------------------------------------------------------- reading

def _state():
    import dpsim
    return dpsim.state()


def _switch(name):
    """The switch's part of the host's document; HYP_NOT_FOUND when absent."""
    dp = _dp()
    _ok(dp.VSDVS_GetAliasFromPortset(name))
    for s in _state()["switches"]:
        if s["name"] == name:
            return s
    raise Failed(dp.HYP_NOT_FOUND)


def _port(sw, dvport):
    for p in _switch(sw)["ports"]:
        if p["dvport"] == dvport:
            return p
    raise Failed(_dp().HYP_NOT_FOUND)


def _table(out, headers, rows):
    rows = [[str(c) for c in r] for r in rows]
    widths = [max([len(h)] + [len(r[i]) for r in rows]) for i, h in enumerate(headers)]
    for r in [headers] + rows:
        out.write("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip() + "\n")


def _value_text(v):
    return v if isinstance(v, str) else "base64:" + v["base64"]


# ------------------------------------------------------------ commands

def switch_list(a, out):
    rows = [{"name": s["name"], "alias": s["alias"], "dvs_id": s["dvs_id"], "mtu": s["mtu"],
             "max_ports": s["max_ports"], "ports": len(s["ports"]),
             "uplinks": len(s["uplinks"])} for s in _state()["switches"]]
    if a.json:
        return rows
    _table(out, ["NAME", "ALIAS", "DVS ID", "MTU", "MAX PORTS", "PORTS", "UPLINKS"],
           [list(r.values()) for r in rows])


def switch_show(a, out):
    s = _switch(a.name)
    doc = {k: s[k] for k in ("name", "alias", "dvs_id", "max_ports", "mtu", "version",
                             "options")}
    doc["ports"] = [{"dvport": p["dvport"], "id": p["id"]} for p in s["ports"]]
    doc["uplinks"] = [{"name": u["name"], "port_id": u["port_id"], "dvport": u["dvport"]}
                      for u in s["uplinks"]]
    doc["lags"] = [{"name": g["name"], "id": g["id"], "uplinks": g["uplinks"]}
                   for g in s["lags"]]
    if a.json:
        return doc
    for k in ("name", "alias", "dvs_id", "max_ports", "mtu", "version", "options"):
        out.write(f"{k + ':':11} {doc[k]}\n")
    out.write(f"{'ports:':11} {', '.join(p['dvport'] for p in doc['ports']) or '-'}\n")
    out.write(f"{'uplinks:':11} {', '.join(u['name'] for u in doc['uplinks']) or '-'}\n")
    out.write(f"{'lags:':11} {', '.join(g['name'] for g in doc['lags']) or '-'}\n")


def switch_create(a, out):
    _ok(_dp().VSDVS_CreateVSwitch(a.name, a.alias, a.dvs_id, a.max_ports, a.flag, a.mtu,
                                  a.version, a.options))
    return _done(a, out, f"created switch {a.name}", {"name": a.name})


def switch_destroy(a, out):
    _ok(_dp().VSDVS_DestroyVSwitch(a.name))
    return _done(a, out, f"destroyed switch {a.name}", {"name": a.name})


def switch_set(a, out):
    if a.mtu is None:
        raise SystemExit("dpcli switch set: nothing to set (give --mtu N)")
    _ok(_dp().VSDVS_SetMTU(a.name, a.mtu))
    return _done(a, out, f"switch {a.name}: mtu {a.mtu}", {"name": a.name, "mtu": a.mtu})


def _done(a, out, text, doc):
    if a.json:
        return doc
    out.write(text + "\n")


def port_list(a, out):
    rows = [{"dvport": p["dvport"], "id": p["id"], "connect_id": p["connect_id"],
             "external_id": p["external_id"], "macs": len(p["macs"])}
            for p in _switch(a.switch)["ports"]]
    if a.json:
        return rows
    _table(out, ["DVPORT", "ID", "CONNECT ID", "EXTERNAL ID", "MACS"],
           [[r["dvport"], r["id"], r["connect_id"], r["external_id"] or "-", r["macs"]]
            for r in rows])


def port_show(a, out):
    p = _port(a.switch, a.dvport)
    doc = {k: p[k] for k in ("dvport", "id", "connect_id", "external_id", "properties",
                             "counters")}
    doc["properties"] = {k: _value_text(v["value"]) for k, v in p["properties"].items()}
    if a.json:
        return doc
    for k in ("dvport", "id", "connect_id", "external_id"):
        out.write(f"{k + ':':12} {'-' if doc[k] is None else doc[k]}\n")
    for k, v in doc["properties"].items():
        out.write(f"{'property:':12} {k} = {v}\n")
    for k, v in sorted(doc["counters"].items()):
        out.write(f"{'counter:':12} {k} = {v}\n")


def port_add(a, out):
    _ok(_dp().VSDVS_AddDVPort(a.switch, a.dvport, a.connect_id))
    return _done(a, out, f"added port {a.dvport} to {a.switch}",
                 {"switch": a.switch, "dvport": a.dvport})


def port_remove(a, out):
    _ok(_dp().VSDVS_RemoveDVPort(a.switch, a.dvport))
    return _done(a, out, f"removed port {a.dvport} from {a.switch}",
                 {"switch": a.switch, "dvport": a.dvport})


def uplink_list(a, out):
    rows = [{"name": u["name"], "port_id": u["port_id"], "dvport": u["dvport"],
             "admin_state": u["admin_state"]} for u in _switch(a.switch)["uplinks"]]
    if a.json:
        return rows
    _table(out, ["NAME", "PORT ID", "DVPORT", "ADMIN STATE"],
           [[r["name"], r["port_id"], r["dvport"] or "-", r["admin_state"]] for r in rows])


def uplink_add(a, out):
    _ok(_dp().VSDVS_AddSwitchUplinkPort(a.switch, a.name))
    return _done(a, out, f"added uplink {a.name} to {a.switch}",
                 {"switch": a.switch, "name": a.name})


def uplink_remove(a, out):
    _ok(_dp().VSDVS_RemoveSwitchUplinkPort(a.switch, a.name))
    return _done(a, out, f"removed uplink {a.name} from {a.switch}",
                 {"switch": a.switch, "name": a.name})


def _scope(a):
    if a.port is not None:
        return "port"
    return a.scope


def prop_get(a, out):
    scope = _scope(a)
    if scope == "port":
        props = _port(a.switch, a.port)["properties"]
    else:
        props = _switch(a.switch)["global_properties" if scope == "global"
                                  else "host_properties"]
    if a.name not in props:
        raise Failed(_dp().HYP_NOT_FOUND)
    p = props[a.name]
    doc = {"switch": a.switch, "scope": scope, "port": a.port, "name": a.name,
           "value": p["value"], "owner": p["owner"]}
    if a.json:
        return doc
    out.write(_value_text(p["value"]) + "\n")


def prop_set(a, out):
    dp, scope = _dp(), _scope(a)
    data = a.value.encode("utf-8")
    if scope == "port":
        code = dp.VSDVS_SetPortProp(a.switch, a.port, a.name, data, len(data), a.owner, 0)
    elif scope == "host":
        code = dp.VSDVS_SetHostProp(a.switch, a.name, data, len(data), a.owner, 0)
    else:
        code = dp.VSDVS_SetGlobProp(a.switch, a.name, data, len(data), a.owner, 0)
    _ok(code)
    return _done(a, out, f"{a.name} = {a.value}",
                 {"switch": a.switch, "scope": scope, "port": a.port, "name": a.name,
                  "value": a.value})


def prop_clear(a, out):
    dp, scope = _dp(), _scope(a)
    if scope == "port":
        code = dp.VSDVS_ClearPortProp(a.switch, a.port, a.name, a.owner, 0)
    elif scope == "host":
        code = dp.VSDVS_ClearHostProp(a.switch, a.name, a.owner, 0)
    else:
        code = dp.VSDVS_ClearGlobProp(a.switch, a.name, a.owner, 0)
    _ok(code)
    return _done(a, out, f"cleared {a.name}",
                 {"switch": a.switch, "scope": scope, "port": a.port, "name": a.name})


def mac_table(a, out):
    s = _switch(a.switch)
    rows = []
    for p in s["ports"]:
        if a.port is None or p["dvport"] == a.port:
            rows += [dict(e, dvport=p["dvport"]) for e in p["macs"]]
    if a.port is not None and not any(p["dvport"] == a.port for p in s["ports"]):
        raise Failed(_dp().HYP_NOT_FOUND)
    if a.json:
        return rows
    _table(out, ["DVPORT", "MAC", "VLAN", "VNI", "TYPE"],
           [[r["dvport"], r["mac"], r["vid"], r["vni"], r["type"]] for r in rows])


def status(a, out):
    if a.json:
        dp = _dp()
        return {"code": a.code, "name": _status_names(dp).get(a.code),
                "text": dp.HYP_ReturnStatusToString(a.code)}
    out.write(_dp().HYP_ReturnStatusToString(a.code) + "\n")


def demo(a, out):
    import dpsim
    import libdpcli as dp

    dpsim.reset()
    out.write('dpcli demo: the binding on the simulated host\n\n')
    out.write(f'KCP_CharDevInit() -> {dp.KCP_CharDevInit()}\n')
    for name in ('HYP_OK', 'HYP_NOT_FOUND', 'HYP_BAD_PARAM'):
        code = getattr(dp, name)
        out.write(f'{name} = {code:#x}: {dp.HYP_ReturnStatusToString(code)!r}\n')
    dpsim.set_result('DVSLoadConfig', dp.HYP_NOT_FOUND)
    out.write(f'DVSLoadConfig() with an injected failure -> {dp.DVSLoadConfig():#x}\n')
    dpsim.set_raise('KCP_CharDevCleanup', RuntimeError, 'device went away')
    try:
        dp.KCP_CharDevCleanup()
    except RuntimeError as e:
        out.write(f'KCP_CharDevCleanup() raised through the bridge: {e}\n')
    dpsim.clear_faults()
    name = dp.hyp_Name()
    name.string = 'uplink1'
    out.write(f'a hyp_Name record, shown by its text: {name!r}\n')
    out.write(f'calls logged for KCP_CharDevInit: {dpsim.calls("KCP_CharDevInit")}\n')


# ------------------------------------------------- port settings, uplink state

SECURITY = (("promisc", "VSPORT_SECURITY_DISALLOW_PROMISC"),
            ("mac-change", "VSPORT_SECURITY_DISALLOW_MAC_CHANGE"),
            ("forged-src", "VSPORT_SECURITY_DISALLOW_FORGED_SRC"))


def _flag(v):
    """A hyp_Bool as 0/1: the records hand it out as a one-character text."""
    if isinstance(v, str):
        return ord(v) if v else 0
    return int(v)


def _on_off(text):
    if text in ("on", "off"):
        return text == "on"
    raise argparse.ArgumentTypeError(f"give on or off, not {text!r}")


def _security_flags(text):
    if text == "none":
        return []
    names = [n for n in text.split(",") if n]
    known = [n for n, _ in SECURITY]
    for n in names:
        if n not in known:
            raise argparse.ArgumentTypeError(
                f"{n!r} is not one of {', '.join(known)} (or none)")
    if not names:
        raise argparse.ArgumentTypeError("give promisc, mac-change, forged-src or none")
    return [n for n in known if n in names]


def _vlan_ranges(text):
    """'1-10,20' as [(1, 10), (20, 20)], VLAN ids 0 to 4095."""
    ranges = []
    for part in text.split(","):
        first, sep, last = part.partition("-")
        try:
            lo, hi = int(first), int(last if sep else first)
        except ValueError:
            raise argparse.ArgumentTypeError(f"not a VLAN range: {part!r}") from None
        if not 0 <= lo <= hi <= 4095:
            raise argparse.ArgumentTypeError(
                f"{part} is not a VLAN range (0 <= first <= last <= 4095)")
        ranges.append((lo, hi))
    return ranges


def _vlan_id(text):
    if text == "none":
        return text
    return _number((0, 4095))(text)


def _is_set(code):
    """Whether a getter found the setting: HYP_NOT_FOUND is a setting never
    made; any other failure is the command's."""
    if code == _dp().HYP_NOT_FOUND:
        return False
    _ok(code)
    return True


def _port_settings(sw, dvport):
    """What the library reports for a port; a setting never made is None."""
    dp = _dp()
    _ok(dp.VSDVS_DvPortIDToPortID(sw, dvport))
    doc = {"switch": sw, "dvport": dvport}
    sec = dp.VSPropSecurity()
    doc["security"] = [n for n, c in SECURITY if sec.flags & getattr(dp, c)] \
        if _is_set(dp.VSDVS_GetPortSecurity(sw, dvport, sec)) else None
    ml = dp.VSPMACLearning()
    doc["mac_learning"] = {
        "learning": bool(_flag(ml.learning)), "flooding": bool(_flag(ml.flooding)),
        "mac_limit": ml.macLimit, "limit_policy": ml.macLimitPolicy,
    } if _is_set(dp.VSDVS_GetPortMACLearning(sw, dvport, ml)) else None
    code, policy, _mode = dp.VSDVS_GetPortVLANPolicy(sw, dvport)
    if _is_set(code):
        try:
            doc["vlan"] = {
                "vlan_id": policy.vlanID,
                "guest_tagging": bool(policy.flags & dp.VSPORT_VLAN_GUEST_TAGGING),
                "ranges": [[r.minVID, r.maxVID] for r in (
                    dp.vidrangeArray_getitem(policy.vidRanges, i)
                    for i in range(policy.numRanges))]}
        finally:
            dp.VSDVS_FreeMemory(policy)
    else:
        doc["vlan"] = None
    code, text = dp.VSDVS_GetPortTeamingOverride(sw, dvport)
    doc["teaming_override"] = text if _is_set(code) else None
    for key, getter in (("sink", dp.VSDVS_IsSinkPortEnabled),
                        ("tx_uplink_always", dp.VSDVS_GetTxUplinkAlways),
                        ("nested_tagging", dp.VSDVS_GetPortNestedVLANTagging)):
        code, value = getter(sw, dvport)
        _ok(code)
        doc[key] = bool(_flag(value))
    return doc


def _print_port_settings(doc, out):
    def show(v):
        if v is None:
            return "-"
        if isinstance(v, bool):
            return "on" if v else "off"
        return v
    sec = doc["security"]
    ml = doc["mac_learning"]
    vlan = doc["vlan"]
    lines = [
        ("disallow", "-" if sec is None else ", ".join(sec) or "none"),
        ("mac learning", "-" if ml is None else
         f"{show(ml['learning'])}, flooding {show(ml['flooding'])}, "
         f"limit {ml['mac_limit']}, limit policy {ml['limit_policy']}"),
        ("vlan", "-" if vlan is None else
         f"{vlan['vlan_id']}"
         + (", trunk " + _ranges_text(vlan["ranges"]) if vlan["ranges"] else "")
         + (", guest tagging" if vlan["guest_tagging"] else "")),
        ("teaming override", show(doc["teaming_override"])),
        ("sink", show(doc["sink"])),
        ("tx uplink always", show(doc["tx_uplink_always"])),
        ("nested tagging", show(doc["nested_tagging"])),
    ]
    for k, v in lines:
        out.write(f"{k + ':':18} {v}\n")


def port_settings(a, out):
    doc = _port_settings(a.switch, a.dvport)
    if a.json:
        return doc
    _print_port_settings(doc, out)


def port_set(a, out):
    dp, sw, port = _dp(), a.switch, a.dvport
    asked = [a.disallow, a.mac_learning, a.mac_flooding, a.mac_limit, a.mac_limit_policy,
             a.vlan, a.trunk, a.guest_tagging, a.teaming_override, a.sink,
             a.tx_uplink_always, a.nested_tagging]
    if all(v is None for v in asked):
        a.usage("nothing to set")
    _ok(dp.VSDVS_DvPortIDToPortID(sw, port))
    if a.disallow is not None:
        sec = dp.VSPropSecurity()
        for n, c in SECURITY:
            if n in a.disallow:
                sec.flags |= getattr(dp, c)
        _ok(dp.VSDVS_SetPortSecurity(sw, port, sec))
    if any(v is not None for v in (a.mac_learning, a.mac_flooding, a.mac_limit,
                                   a.mac_limit_policy)):
        # The library takes the whole record: start from what the port has.
        ml = dp.VSPMACLearning()
        _is_set(dp.VSDVS_GetPortMACLearning(sw, port, ml))
        if a.mac_learning is not None:
            ml.learning = int(a.mac_learning)
        if a.mac_flooding is not None:
            ml.flooding = int(a.mac_flooding)
        if a.mac_limit is not None:
            ml.macLimit = a.mac_limit
        if a.mac_limit_policy is not None:
            ml.macLimitPolicy = a.mac_limit_policy
        _ok(dp.VSDVS_SetPortMACLearning(sw, port, ml))
    if a.vlan == "none":
        _ok(dp.VSDVS_ClearPortVLANPolicy(sw, port))
    elif a.vlan is not None or a.trunk is not None or a.guest_tagging is not None:
        ranges = a.trunk or []
        array = dp.new_vidrangeArray(max(len(ranges), 1))
        try:
            r = dp.hyp_FABPortVIDRange()
            for i, (lo, hi) in enumerate(ranges):
                r.minVID, r.maxVID = lo, hi
                dp.vidrangeArray_setitem(array, i, r)
            _ok(dp.VSDVS_SetPortVLANPolicy(sw, port, a.vlan or 0, 0, int(bool(a.guest_tagging)),
                                           0, array, len(ranges)))
        finally:
            dp.delete_vidrangeArray(array)
    if a.teaming_override == "":
        _ok(dp.VSDVS_ClearPortTeamingOverride(sw, port))
    elif a.teaming_override is not None:
        _ok(dp.VSDVS_SetPortTeamingOverride(sw, port, a.teaming_override))
    for value, setter in ((a.sink, dp.VSDVS_ConfigureSinkPort),
                          (a.tx_uplink_always, dp.VSDVS_SetTxUplinkAlways),
                          (a.nested_tagging, dp.VSDVS_SetPortNestedVLANTagging)):
        if value is not None:
            _ok(setter(sw, port, int(value)))
    return port_settings(a, out)


def uplink_state(a, out):
    dp = _dp()
    if a.state is not None:
        _ok(dp.VSHYP_SetUplinkAdminLinkState(
            a.switch, a.name, dp.HYP_LINK_STATE_UP if a.state == "up" else dp.HYP_LINK_STATE_DOWN))
    code, state = dp.VSHYP_GetUplinkLinkState(a.switch, a.name)
    _ok(code)
    text = "up" if state == dp.HYP_LINK_STATE_UP else "down"
    return _done(a, out, f"{a.name}: {text}", {"switch": a.switch, "name": a.name, "state": text})


# ------------------------------------------------------------- mirrors

ENTITY_TYPES = ("dvport", "uplink", "vlan", "ip", "port", "mac")


def _entity(text):
    kind, sep, value = text.partition(":")
    if not sep or kind not in ENTITY_TYPES:
        raise argparse.ArgumentTypeError(
            f"{text!r} is not TYPE:VALUE with TYPE one of {', '.join(ENTITY_TYPES)}")
    return kind, value


def _session_id(text):
    if not 1 <= len(text.encode("utf-8", "surrogateescape")) <= 32:
        raise argparse.ArgumentTypeError(f"{text!r} is not 1 to 32 bytes")
    return text


def _display_name(text):
    if len(text.encode("utf-8", "surrogateescape")) > 80:
        raise argparse.ArgumentTypeError(f"{text!r} is longer than 80 bytes")
    return text


def _alias(sw):
    code, alias = _dp().VSDVS_GetAliasFromPortset(sw)
    _ok(code)
    return alias


def _mirror_sessions(sw):
    dp = _dp()
    code, table = dp.VSDVS_GetDVMirrorSessions(sw, _alias(sw))
    _ok(code)
    try:
        sessions = []
        for k in range(table.numSessions):
            s = table[k]
            runs, e = [], None
            first = s.startIdx
            for count in (s.numDstEntities, s.numSrcInEntities, s.numSrcOutEntities):
                run = []
                for _ in range(count):
                    e = table.get_first_session_entity(first) if e is None else e.__next__()
                    kind = ENTITY_TYPES[e.type] if 0 <= e.type < len(ENTITY_TYPES) else str(e.type)
                    run.append({"type": kind, "value": e.get_entity()})
                runs.append(run)
            sessions.append({"sid": s.sid, "name": s.dname, "type": s.type, "flags": s.flags,
                             "snap_len": s.snapLen, "encap_vlan": s.encapVlan,
                             "destinations": runs[0], "sources_in": runs[1],
                             "sources_out": runs[2]})
        return sessions
    finally:
        dp.VSDVS_FreeMemory(table)


def _entities_text(run):
    return ", ".join(f"{e['type']}:{e['value']}" for e in run) or "-"


def mirror_list(a, out):
    rows = _mirror_sessions(a.switch)
    if a.json:
        return rows
    _table(out, ["SID", "NAME", "TYPE", "FLAGS", "DESTINATIONS", "SOURCES IN", "SOURCES OUT"],
           [[r["sid"], r["name"] or "-", r["type"], f"{r['flags']:#x}",
             _entities_text(r["destinations"]), _entities_text(r["sources_in"]),
             _entities_text(r["sources_out"])] for r in rows])


def mirror_add(a, out):
    dp = _dp()
    runs = [a.dst or [], a.src_in or [], a.src_out or []]
    flags = a.flags | (dp.VS_DVMIRROR_FLAG_DISABLED if a.disabled else 0)
    alias = _alias(a.switch)
    table = dp.alloc_dvmirror_session_table(1, sum(len(r) for r in runs))
    try:
        table.version = dp.VS_DVMIRROR_VERSION_V3
        s = dp.DVMirrorSession()
        s.sid, s.dname, s.type, s.flags = a.sid, a.name, a.type, flags
        s.snapLen, s.encapVlan = a.snap_len, a.encap_vlan
        s.numDstEntities, s.numSrcInEntities, s.numSrcOutEntities = map(len, runs)
        s.startIdx = 0
        table[0] = s
        at = 0
        for kind, value in runs[0] + runs[1] + runs[2]:
            e = table.get_first_session_entity(at)
            e.type = ENTITY_TYPES.index(kind)
            e.set_entity(value)
            at += 1
        _ok(dp.VSDVS_AppendDVMirrorSessions(a.switch, alias, table))
    finally:
        dp.free_dvmirror_session_table(table)
    (added,) = [r for r in _mirror_sessions(a.switch) if r["sid"] == a.sid]
    return _done(a, out, f"added mirror session {a.sid} to {a.switch}", added)


def mirror_remove(a, out):
    dp = _dp()
    if (a.sid is None) == (not a.all):
        a.usage("give a session id or --all, not both")
    alias = _alias(a.switch)
    if a.all:
        _ok(dp.VSDVS_ClearDVMirrorSessions(a.switch, alias))
        return _done(a, out, f"removed every mirror session of {a.switch}",
                     {"switch": a.switch, "sid": None})
    _ok(dp.VSDVS_RemoveDVMirrorSession(a.switch, alias, a.sid))
    return _done(a, out, f"removed mirror session {a.sid} from {a.switch}",
                 {"switch": a.switch, "sid": a.sid})


# ------------------------------------------------------- health checks

class Refused(Exception):
    """A helper of the binding failed with a message and no status."""


def _friendly(func, *args):
    """Calls one of the binding's Python-friendly helpers, which raise
    OSError with the status's text; the status comes back by that text."""
    try:
        return func(*args)
    except OSError as e:
        msg = str(e)
        text = msg.rpartition(", err: ")[2]
        dp = _dp()
        for code in sorted(_status_names(dp)):
            if code and dp.HYP_ReturnStatusToString(code) == text:
                raise Failed(code) from None
        raise Refused(msg) from None


def _pairs(ranges):
    return [[a, b] for a, b in ranges]


def _ranges_text(ranges):
    return ",".join(f"{a}-{b}" if a != b else f"{a}" for a, b in ranges) or "-"


def health_show(a, out):
    dp = _dp()
    team = _friendly(dp.GetTeamCheck, a.switch)
    vm = _friendly(dp.GetVLANMTUCheck, a.switch)
    doc = {"switch": a.switch,
           "team": {"enabled": team["enable"], "interval": team["interval"],
                    "ip_hash": team["isIPHash"]},
           "vlan_mtu": {"enabled": vm["enable"], "interval": vm["interval"],
                        "vlans": _pairs(vm["vlanBitmap"])},
           "port": a.port, "results": None}
    if a.port is not None:
        _ok(dp.VSDVS_DvPortIDToPortID(a.switch, a.port))
        vlan = _friendly(dp.GetVLANCheckResult, a.switch, a.port)
        mtu = _friendly(dp.GetMTUCheckResult, a.switch, a.port)
        doc["results"] = {"trunked": _pairs(vlan["trunked"]),
                          "untrunked": _pairs(vlan["untrunked"]),
                          "mtu_allowed": _pairs(mtu["allowed"]),
                          "mtu_disallowed": _pairs(mtu["disallowed"])}
    if a.json:
        return doc
    t, v = doc["team"], doc["vlan_mtu"]
    _table(out, ["CHECK", "ENABLED", "INTERVAL", "PARAMETER"], [
        ["team", "yes" if t["enabled"] else "no", t["interval"],
         "ip hash " + ("on" if t["ip_hash"] else "off")],
        ["vlan-mtu", "yes" if v["enabled"] else "no", v["interval"],
         "vlans " + _ranges_text(v["vlans"])]])
    if doc["results"] is not None:
        out.write(f"\nport {a.port}:\n")
        for k in ("trunked", "untrunked", "mtu_allowed", "mtu_disallowed"):
            out.write(f"  {k.replace('_', ' ') + ':':16} {_ranges_text(doc['results'][k])}\n")


def health_deploy(a, out):
    dp = _dp()
    if a.check == "team":
        if a.vlans is not None:
            a.usage("--vlans is for the vlan-mtu check")
        _friendly(dp.DeployTeamCheck, a.switch, a.interval)
        if a.ip_hash is not None:
            _friendly(dp.SetTeamCheckParam, a.switch, a.ip_hash)
    else:
        if a.ip_hash is not None:
            a.usage("--ip-hash is for the team check")
        _friendly(dp.DeployVLANMTUCheck, a.switch, a.interval)
        if a.vlans is not None:
            _friendly(dp.SetVLANMTUCheckParam, a.switch, a.vlans)
    return _done(a, out, f"deployed the {a.check} check on {a.switch}, every {a.interval} s",
                 {"switch": a.switch, "check": a.check, "interval": a.interval})


def health_clear(a, out):
    dp = _dp()
    checks = ["team", "vlan-mtu"] if a.check == "all" else [a.check]
    for c in checks:
        _friendly(dp.ClearTeamCheck if c == "team" else dp.ClearVLANMTUCheck, a.switch)
    return _done(a, out, f"cleared the {' and '.join(checks)} check{'s' * (len(checks) > 1)} "
                 f"of {a.switch}", {"switch": a.switch, "checks": checks})


# ----------------------------------------------------------- livetrace

LT_ACTIONS = ("counter", "trace", "capture")


def _livetrace_sessions():
    dp = _dp()
    lst = dp.LIVETRACEHYP_ListSession()
    rows = []
    for i in range(len(lst) if lst is not None else 0):
        e = dp.GetSessionEntry(lst, i)
        slot, bits = e.get_slot(), e.get_actions()
        counts = dp.LIVETRACEHYP_GetCountActionData(slot)
        rows.append({
            "session_id": e.get_session_id(), "slot": slot, "bidir": bool(e.get_bidir()),
            "port_id": e.get_port_id(),
            "actions": [n for k, n in enumerate(LT_ACTIONS) if bits >> k & 1],
            "counts": [] if counts is None else [
                {"port_id": int(c.get_port_id()), "type": c.get_type(), "number": c.get_number()}
                for c in (counts[j] for j in range(len(counts)))]})
    return rows


def livetrace_list(a, out):
    rows = _livetrace_sessions()
    if a.json:
        return rows
    _table(out, ["SESSION ID", "SLOT", "BIDIR", "PORT ID", "ACTIONS", "COUNTS"],
           [[f"{r['session_id']:#x}", r["slot"], "yes" if r["bidir"] else "no", r["port_id"],
             ",".join(r["actions"]) or "-",
             ", ".join(f"{c['type']}={c['number']}" for c in r["counts"]) or "-"]
            for r in rows])


def livetrace_create(a, out):
    dp = _dp()
    actions = ([{"type": 1, "arg": {"type": t}} for t in a.counter or []]
               + [{"type": 2, "arg": {"count": n}} for n in a.trace or []]
               + [{"type": 3, "arg": {"count": n}} for n in a.capture or []])
    # The library takes any port text (it reads it as a number); a session on
    # a port the switch does not have would trace nothing.
    _ok(dp.VSDVS_DvPortIDToPortID(a.switch, a.dvport))
    size = dp.CalcCreateMsgSize(actions)
    msg = dp.New_LivetraceSessionCreateMsg(actions, size)
    try:
        dp.FillCreateMsg(a.timeout, int(a.bidir), a.id, 0, msg)
        _ok(dp.LIVETRACEHYP_CreateSession(a.switch, a.dvport, msg, size))
    finally:
        dp.Delete_LivetraceSessionCreateMsg(msg)
    (made,) = [r for r in _livetrace_sessions() if r["session_id"] == a.id]
    return _done(a, out, f"created livetrace session {a.id:#x} in slot {made['slot']}", made)


# ---------------------------------------------------------------- IPFIX

IPFIX_COUNTERS = ("flows", "currentFlows", "pktsSent", "pktsSenterrors", "ipv4ok", "ipv6ok",
                  "sampleok", "sampleerrors", "ipv4errors", "ipv6errors", "ipv4headererrors",
                  "ipv6headererrors", "ipv4missingfrags", "ipv6missingfrags",
                  "ipv4unsupportedproto", "ipv6unsupportedproto", "unsupportedproto",
                  "etherrors", "accesserrors", "allocerrors", "inputiferrors",
                  "outputiferrors", "pktattrerrors")


def ipfix_show(a, out):
    dp = _dp()
    stats = dp.IpfixStats()
    if a.port is None:
        _ok(dp.IPFIXHYP_GetIpfixStats(a.switch, stats))
    else:
        _ok(dp.IPFIXHYP_GetIpfixGranularStats(a.switch, a.port, stats))
    doc = {"switch": a.switch, "port": a.port,
           "stats": {k: getattr(stats, k) for k in IPFIX_COUNTERS}, "settings": None}
    if a.port is not None:
        code, prop = dp.IPFIXDVS_GetIpfixGranular(a.switch, a.port)
        if code == dp.HYP_OK:
            try:
                doc["settings"] = {
                    "sampling_rate": prop.samplingRate,
                    "idle_timeout": prop.idleFlowTimeout,
                    "active_timeout": prop.activeFlowTimeout,
                    "flags": prop.flags, "obs_domain_id": prop.obsDomainID,
                    "source_ip": prop.get_sourceIP(),
                    "collectors": [[ip, port] for ip, port in prop.get_collectors()],
                    "virtual_obs_id": prop.get_virtualObsID()}
            finally:
                dp.IPFIXDVS_FreeMemory(prop)
        elif code != dp.HYP_NOT_FOUND:
            raise Failed(code)
    if a.json:
        return doc
    _table(out, ["COUNTER", "VALUE"], list(doc["stats"].items()))
    if a.port is not None:
        s = doc["settings"]
        out.write("\n")
        if s is None:
            out.write(f"{'settings:':16} -\n")
        else:
            for k, v in s.items():
                if k == "collectors":
                    v = ", ".join(f"{ip} port {p}" for ip, p in v) or "-"
                out.write(f"{k.replace('_', ' ') + ':':16} {v}\n")


# ------------------------------------------------------------------ BFD

def bfd_sessions(a, out):
    dp = _dp()
    types = {"all": 3, "tunnel": dp.BFD_TYPE_TUNNEL, "evpn": dp.BFD_TYPE_EVPN}[a.type]
    sessions = dp.BFD_GetSessions(types)
    rows = []
    for i in range(sessions.numSessions if sessions is not None else 0):
        s = sessions[i]
        kind = {dp.BFD_TYPE_TUNNEL: "tunnel", dp.BFD_TYPE_EVPN: "evpn"}.get(s.bfdType,
                                                                        str(s.bfdType))
        rows.append({"local_address": s.localAddress.string,
                     "remote_address": s.remoteAddress.string, "type": kind,
                     "client": s.clientName, "local_state": s.localState,
                     "local_diag": s.localDiag, "local_disc": s.localDisc,
                     "remote_disc": s.remoteDisc, "sent": s.numSentPkts,
                     "received": s.numRecvPkts, "flaps": s.flap_count})
    if a.json:
        return rows
    _table(out, ["LOCAL", "REMOTE", "TYPE", "CLIENT", "STATE", "SENT", "RECEIVED", "FLAPS"],
           [[r["local_address"], r["remote_address"], r["type"], r["client"] or "-",
             r["local_state"], r["sent"], r["received"], r["flaps"]] for r in rows])


def bfd_stats(a, out):
    st = _dp().BFD_GetStats()
    doc = {"rx_dropped_sancheck": st.get_rx_drop_sancheck(),
           "rx_dropped_no_session": st.get_rx_drop_no_session(),
           "rx_dropped_queue": st.get_rx_drop_queue(),
           "rx_dropped_world": st.get_rx_drop_world(),
           "tunnel_rx_processed": st.get_tn_rx_processed(), "tunnel_tx": st.get_tn_tx(),
           "evpn_rx_processed": st.get_evpn_rx_processed(), "evpn_tx": st.get_evpn_tx()}
    if a.json:
        return doc
    _table(out, ["COUNTER", "VALUE"], list(doc.items()))


# -------------------------------------------------------------- parser

def _parser():
    common = argparse.ArgumentParser(add_help=False)
    common.add_argument("--json", action="store_true", default=argparse.SUPPRESS,
                        help="print JSON (keys in docs/cli.md) instead of a table")
    ap = argparse.ArgumentParser(prog="dpcli", description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--version", action="version", version=f"dpcli {__version__}")
    ap.add_argument("--host", metavar="FILE", default=os.environ.get("DPCLI_HOST"),
                    help="the scenario file of the simulated host (default: $DPCLI_HOST, "
                         "else an empty host)")
    ap.add_argument("--json", action="store_true", default=False,
                    help="print JSON (keys in docs/cli.md) instead of a table")
    sub = ap.add_subparsers(dest="cmd", required=True, metavar="COMMAND")

    def group(name, help_text):
        p = sub.add_parser(name, help=help_text, description=help_text)
        return p.add_subparsers(dest="action", required=True, metavar="ACTION")

    def cmd(parent, name, func, help_text, examples=(), changes=False):
        p = parent.add_parser(name, parents=[common], help=help_text,
                              description=help_text,
                              epilog="examples:\n" + "\n".join("  " + e for e in examples)
                              if examples else None,
                              formatter_class=argparse.RawDescriptionHelpFormatter)
        # usage: a usage error for argument combinations argparse cannot check
        p.set_defaults(func=func, changes=changes, usage=p.error)
        return p

    sw = group("switch", "the host's virtual switches")
    cmd(sw, "list", switch_list, "list the switches", ["dpcli switch list --json"])
    p = cmd(sw, "show", switch_show, "show a switch: settings, ports, uplinks, LAGs",
            ["dpcli switch show vs0"])
    p.add_argument("name")
    p = cmd(sw, "create", switch_create, "create a switch",
            ["dpcli switch create vs0 --alias prod --dvs-id '0a 1b' --mtu 9000"], True)
    p.add_argument("name")
    p.add_argument("--alias", required=True, help="the switch's alias (its DVS name)")
    p.add_argument("--dvs-id", default="", help="the DVS id (default: none)")
    p.add_argument("--max-ports", type=_number(U32), default=128, help="default 128")
    p.add_argument("--mtu", type=_number(U32), default=1500, help="default 1500")
    p.add_argument("--version", dest="version", type=_number(U32), default=0)
    p.add_argument("--options", type=_number(U32), default=0)
    p.add_argument("--flag", type=_number((0, 1)), default=0)
    p = cmd(sw, "destroy", switch_destroy, "destroy a switch", ["dpcli switch destroy vs0"],
            True)
    p.add_argument("name")
    p = cmd(sw, "set", switch_set, "change a switch's settings",
            ["dpcli switch set vs0 --mtu 1600"], True)
    p.add_argument("name")
    p.add_argument("--mtu", type=_number(U32))

    pt = group("port", "the DV ports of a switch")
    p = cmd(pt, "list", port_list, "list a switch's ports", ["dpcli port list vs0"])
    p.add_argument("switch")
    p = cmd(pt, "show", port_show, "show a port", ["dpcli port show vs0 100"])
    p.add_argument("switch")
    p.add_argument("dvport")
    p = cmd(pt, "add", port_add, "add a DV port", ["dpcli port add vs0 100"], True)
    p.add_argument("switch")
    p.add_argument("dvport")
    p.add_argument("--connect-id", type=_number(U32), default=0)
    p = cmd(pt, "remove", port_remove, "remove a DV port", ["dpcli port remove vs0 100"], True)
    p.add_argument("switch")
    p.add_argument("dvport")
    p = cmd(pt, "settings", port_settings,
            "show a port's settings: security, MAC learning, VLAN, teaming override, flags",
            ["dpcli port settings vs0 100"])
    p.add_argument("switch")
    p.add_argument("dvport")
    p = cmd(pt, "set", port_set, "change a port's settings, then show them",
            ["dpcli port set vs0 100 --disallow promisc,forged-src",
             "dpcli port set vs0 100 --vlan 10 --trunk 100-199,300 --guest-tagging on",
             "dpcli port set vs0 100 --mac-learning on --mac-limit 64",
             "dpcli port set vs0 100 --teaming-override vmnic1 --sink off",
             "dpcli port set vs0 100 --vlan none --teaming-override ''"], True)
    p.add_argument("switch")
    p.add_argument("dvport")
    p.add_argument("--disallow", metavar="WHAT", type=_security_flags,
                   help="security policy: what the port may not do, a comma list of promisc, "
                        "mac-change, forged-src; none allows everything")
    p.add_argument("--mac-learning", metavar="on/off", type=_on_off)
    p.add_argument("--mac-flooding", metavar="on/off", type=_on_off)
    p.add_argument("--mac-limit", metavar="N", type=_number(U32),
                   help="the most MAC addresses the port learns")
    p.add_argument("--mac-limit-policy", metavar="N", type=_number((-2**31, 2**31 - 1)),
                   help="what happens past the limit (the library's policy number)")
    p.add_argument("--vlan", metavar="VID", type=_vlan_id,
                   help="the port's VLAN id (0 to 4095); none removes the VLAN policy")
    p.add_argument("--trunk", metavar="RANGES", type=_vlan_ranges,
                   help="VLAN ranges trunked to the port, like 100-199,300")
    p.add_argument("--guest-tagging", metavar="on/off", type=_on_off)
    p.add_argument("--teaming-override", metavar="UPLINK",
                   help="the uplink the port's traffic uses; '' removes the override")
    p.add_argument("--sink", metavar="on/off", type=_on_off, help="a sink port")
    p.add_argument("--tx-uplink-always", metavar="on/off", type=_on_off)
    p.add_argument("--nested-tagging", metavar="on/off", type=_on_off,
                   help="nested VLAN tagging")

    up = group("uplink", "the uplinks (physical NICs) of a switch")
    p = cmd(up, "list", uplink_list, "list a switch's uplinks", ["dpcli uplink list vs0"])
    p.add_argument("switch")
    for name, func, verb in (("add", uplink_add, "add"), ("remove", uplink_remove, "remove")):
        p = cmd(up, name, func, f"{verb} an uplink", [f"dpcli uplink {name} vs0 vmnic0"], True)
        p.add_argument("switch")
        p.add_argument("name")
    p = cmd(up, "state", uplink_state, "show or set an uplink's admin link state",
            ["dpcli uplink state vs0 vmnic0", "dpcli uplink state vs0 vmnic0 down"], True)
    p.add_argument("switch")
    p.add_argument("name")
    p.add_argument("state", nargs="?", choices=("up", "down"), help="the state to set")

    pr = group("prop", "properties of a switch (global, host) or of a port")
    for name, func, text, ex in (
            ("get", prop_get, "print a property's value",
             ["dpcli prop get vs0 color --scope host", "dpcli prop get vs0 tag --port 100"]),
            ("set", prop_set, "set a property",
             ["dpcli prop set vs0 color blue --scope host",
              "dpcli prop set vs0 tag web --port 100"]),
            ("clear", prop_clear, "clear a property", ["dpcli prop clear vs0 color --scope host"])):
        p = cmd(pr, name, func, text, ex, name != "get")
        p.add_argument("switch")
        p.add_argument("name")
        if name == "set":
            p.add_argument("value")
        p.add_argument("--scope", choices=("global", "host"), default="global",
                       help="the switch's global or host properties (default global)")
        p.add_argument("--port", metavar="DVPORT", help="a port's properties instead")
        if name != "get":
            p.add_argument("--owner", default="", help="the owner text (default empty)")

    mi = group("mirror", "the port mirroring sessions of a switch")
    p = cmd(mi, "list", mirror_list, "list a switch's mirror sessions",
            ["dpcli mirror list vs0", "dpcli mirror list vs0 --json"])
    p.add_argument("switch")
    p = cmd(mi, "add", mirror_add, "add a mirror session",
            ["dpcli mirror add vs0 span-1 --name 'web span' --dst dvport:200 "
             "--src-in dvport:100 --src-out vlan:10",
             "dpcli mirror add vs0 rspan-2 --dst ip:10.0.0.9 --src-in uplink:vmnic0 "
             "--flags 0x8 --disabled"], True)
    p.add_argument("switch")
    p.add_argument("sid", type=_session_id, help="the session id, 1 to 32 bytes")
    p.add_argument("--name", default="", type=_display_name,
                   help="the session's display name, at most 80 bytes (default empty)")
    for opt, what in (("--dst", "a destination"), ("--src-in", "an ingress source"),
                      ("--src-out", "an egress source")):
        p.add_argument(opt, metavar="TYPE:VALUE", type=_entity, action="append",
                       help=f"{what}, repeatable; TYPE is one of {', '.join(ENTITY_TYPES)}")
    p.add_argument("--type", metavar="N", type=_number((0, 2**31 - 1)), default=0,
                   help="the session type number (default 0, mixed destinations)")
    p.add_argument("--flags", metavar="N", type=_number(U32), default=0,
                   help="the session flags (VS_DVMIRROR_FLAG_* bits)")
    p.add_argument("--disabled", action="store_true", help="add the session disabled")
    p.add_argument("--snap-len", metavar="N", type=_number(U32), default=0,
                   help="bytes of each packet mirrored (default 0, all)")
    p.add_argument("--encap-vlan", metavar="VID", type=_number((0, 4095)), default=0,
                   help="the VLAN of encapsulated mirror traffic (default 0)")
    p = cmd(mi, "remove", mirror_remove, "remove a mirror session, or all of them",
            ["dpcli mirror remove vs0 span-1", "dpcli mirror remove vs0 --all"], True)
    p.add_argument("switch")
    p.add_argument("sid", nargs="?", type=_session_id)
    p.add_argument("--all", action="store_true", help="remove every session of the switch")

    he = group("health", "the health checks of a switch: teaming and VLAN/MTU")
    p = cmd(he, "show", health_show, "show a switch's health checks, and a port's results",
            ["dpcli health show vs0", "dpcli health show vs0 --port 100 --json"])
    p.add_argument("switch")
    p.add_argument("--port", metavar="DVPORT", help="also the port's VLAN and MTU results")
    p = cmd(he, "deploy", health_deploy, "deploy a health check",
            ["dpcli health deploy vs0 team --interval 60 --ip-hash on",
             "dpcli health deploy vs0 vlan-mtu --interval 30 --vlans 1-100,200"], True)
    p.add_argument("switch")
    p.add_argument("check", choices=("team", "vlan-mtu"))
    p.add_argument("--interval", metavar="SECONDS", type=_number(U32), required=True)
    p.add_argument("--ip-hash", metavar="on/off", type=_on_off,
                   help="team check: whether the team balances by IP hash")
    p.add_argument("--vlans", metavar="RANGES", type=_vlan_ranges,
                   help="vlan-mtu check: the VLANs to check, like 1-100,200")
    p = cmd(he, "clear", health_clear, "clear a health check, or both",
            ["dpcli health clear vs0", "dpcli health clear vs0 team"], True)
    p.add_argument("switch")
    p.add_argument("check", nargs="?", choices=("team", "vlan-mtu", "all"), default="all")

    lt = group("livetrace", "livetrace sessions of the host")
    cmd(lt, "list", livetrace_list, "list the livetrace sessions and their counts",
        ["dpcli livetrace list --json"])
    p = cmd(lt, "create", livetrace_create, "create a livetrace session on a port",
            ["dpcli livetrace create vs0 100 --id 0x1234 --timeout 60 --counter 4 --trace 10",
             "dpcli livetrace create vs0 100 --id 7 --bidir --capture 5"], True)
    p.add_argument("switch")
    p.add_argument("dvport")
    p.add_argument("--id", metavar="N", type=_number((0, 2**64 - 1)), required=True,
                   help="the session id, a 64-bit number")
    p.add_argument("--timeout", metavar="SECONDS", type=_number((0, 2**16 - 1)), default=0)
    p.add_argument("--bidir", action="store_true", help="trace both directions")
    p.add_argument("--counter", metavar="TYPE", type=_number((0, 255)), action="append",
                   help="a counter action of this counter type, repeatable")
    p.add_argument("--trace", metavar="COUNT", type=_number((0, 2**16 - 1)), action="append",
                   help="a trace action of this many packets, repeatable")
    p.add_argument("--capture", metavar="COUNT", type=_number((0, 2**16 - 1)),
                   action="append", help="a packet capture action, repeatable")

    ip = group("ipfix", "IPFIX flow export counters and settings")
    p = cmd(ip, "show", ipfix_show, "show a switch's IPFIX counters, or a port's with its settings",
            ["dpcli ipfix show vs0", "dpcli ipfix show vs0 --port 100 --json"])
    p.add_argument("switch")
    p.add_argument("--port", metavar="DVPORT")

    bf = group("bfd", "the host's BFD engine")
    p = cmd(bf, "sessions", bfd_sessions, "list the BFD sessions",
            ["dpcli bfd sessions", "dpcli bfd sessions --type tunnel --json"])
    p.add_argument("--type", choices=("all", "tunnel", "evpn"), default="all",
                   help="the sessions of one type (default all)")
    cmd(bf, "stats", bfd_stats, "the BFD engine's counters", ["dpcli bfd stats --json"])

    p = sub.add_parser("mac-table", parents=[common], help="the MAC table of a switch's ports",
                       description="the MAC table of a switch's ports",
                       epilog="examples:\n  dpcli mac-table vs0 --port 100",
                       formatter_class=argparse.RawDescriptionHelpFormatter)
    p.set_defaults(func=mac_table, changes=False)
    p.add_argument("switch")
    p.add_argument("--port", metavar="DVPORT")

    p = sub.add_parser("status", parents=[common], help="the text of a status code",
                       description="the text of a status code",
                       epilog="examples:\n  dpcli status 0xbad0003\n  dpcli status HYP_NOT_FOUND",
                       formatter_class=argparse.RawDescriptionHelpFormatter)
    p.set_defaults(func=status, changes=False)
    p.add_argument("code", type=_status_code, help="a number, 0x... or a HYP_ name")

    p = sub.add_parser("demo", help="a short tour of the binding on the simulated host",
                       description="a short tour of the binding on the simulated host")
    p.set_defaults(func=demo, changes=False, own_host=True)
    return ap


def main(argv=None, out=None, err=None):
    try:
        return _main(argv, out, err)
    except BrokenPipeError:
        # The reader went away (dpcli ... | head): nothing more to say, and
        # nothing for the interpreter to report at exit either.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1


def _main(argv, out, err):
    out = out or sys.stdout
    err = err or sys.stderr
    ap = _parser()
    a = ap.parse_args(argv)
    for key, value in vars(a).items():
        # Names and values go to the library as UTF-8 texts; a file name may
        # be anything the system takes.
        if key != "host" and isinstance(value, str):
            try:
                value.encode("utf-8")
            except UnicodeEncodeError:
                ap.error(f"argument {key.replace('_', '-')}: {value!r} is not UTF-8 text")
    if getattr(a, "own_host", False):
        return a.func(a, out) or 0
    try:
        import dpsim
    except ImportError:
        dpsim = None
    if dpsim is None and a.host:
        err.write("dpcli: --host needs the simulated host; this module uses the platform's "
                  "libraries\n")
        return 2
    before = None
    if dpsim is not None:
        dpsim.reset()
        if a.host:
            try:
                if os.path.exists(a.host):
                    from dpsim import _scenario
                    dpsim.load(_scenario.read(a.host))
            except ValueError as e:
                msg = str(e)
                if not msg.startswith(a.host + ":"):
                    msg = f"{a.host}: {msg}"
                err.write(f"dpcli: {msg}\n")
                return 2
            before = dpsim.state()
    code = 0
    try:
        result = a.func(a, out)
        if a.json:
            out.write(json.dumps(result, indent=2) + "\n")
    except Failed as e:
        err.write(_status_line(e.code) + "\n")
        code = 1
    except Refused as e:
        err.write(f"dpcli: {e}\n")
        code = 1
    except (TypeError, ValueError, OverflowError) as e:
        # The binding refused an argument before any library call.
        err.write(f"dpcli: {e}\n")
        code = 2
    if before is not None and dpsim.state() != before:
        try:
            dpsim.save(a.host)
        except OSError as e:
            err.write(f"dpcli: {a.host}: cannot save: {e.strerror}\n")
            return 2
    return code


if __name__ == "__main__":
    sys.exit(main())
