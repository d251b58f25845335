"""dpcli: look at and change a host's virtual switches.

Commands run on a simulated host: an empty one, or the one kept in a
scenario file named with --host FILE (or DPCLI_HOST), which is saved back
when a command changes it, so that commands build on each other.

examples:
  dpcli --host lab.json switch create vs0 --alias prod --mtu 9000
  dpcli --host lab.json port add vs0 100
  dpcli --host lab.json switch show vs0 --json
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
        p.set_defaults(func=func, changes=changes)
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

    up = group("uplink", "the uplinks (physical NICs) of a switch")
    p = cmd(up, "list", uplink_list, "list a switch's uplinks", ["dpcli uplink list vs0"])
    p.add_argument("switch")
    for name, func, verb in (("add", uplink_add, "add"), ("remove", uplink_remove, "remove")):
        p = cmd(up, name, func, f"{verb} an uplink", [f"dpcli uplink {name} vs0 vmnic0"], True)
        p.add_argument("switch")
        p.add_argument("name")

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
