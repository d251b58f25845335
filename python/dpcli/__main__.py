"""Command-line tool over the datapath binding.

    dpcli demo      a short tour of the binding on the simulated host
    dpcli status N  the text of a status code
"""
import argparse
import sys


def _demo(out):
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
    return 0


def main(argv=None):
    ap = argparse.ArgumentParser(prog='dpcli', description=__doc__.splitlines()[0])
    sub = ap.add_subparsers(dest='cmd', required=True)
    sub.add_parser('demo', help='a short tour of the binding on the simulated host')
    st = sub.add_parser('status', help='the text of a status code')
    st.add_argument('code', help='a status number (0x... accepted) or name')
    a = ap.parse_args(argv)
    if a.cmd == 'demo':
        return _demo(sys.stdout)
    import libdpcli as dp
    code = getattr(dp, a.code, None) if a.code.startswith('HYP_') else int(a.code, 0)
    if not isinstance(code, int):
        ap.error(f'unknown status {a.code}')
    print(dp.HYP_ReturnStatusToString(code))
    return 0


if __name__ == '__main__':
    sys.exit(main())
