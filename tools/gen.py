#!/usr/bin/env python3
"""Writes the generated sources of the build from the API description.

    gen.py --api DIR --out DIR --module NAME [--platform]

Files are rewritten only when their text changes, so that the build
recompiles only what the description change touched.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from apigen import layout, module, platform, shadow  # noqa: E402
from apigen.model import DescriptionError, read_api  # noqa: E402
from apigen.resolve import Resolver  # noqa: E402

RECORD_AREAS = ['kernel', 'packet', 'switch', 'mirror', 'ctlplane', 'service', 'flow']
FAMILIES = ['core', 'vshyp', 'vsdvs', 'switchtables', 'rtoptions', 'mirror', 'vlanarrays', 'dvsstate', 'healthcheck', 'livetrace',
            'traceflow', 'ipfix', 'bfd', 'spf', 'kcp', 'netdvs']


def write(path, text):
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--api', required=True)
    ap.add_argument('--out', required=True)
    ap.add_argument('--module', required=True)
    ap.add_argument('--platform', action='store_true',
                    help='also write the platform interface and the stand-in stubs')
    ap.add_argument('--python', help='folder for the shadow classes and stubs')
    ap.add_argument('--controls', help="the simulated host's control header, read for "
                    "dpsim's ctypes signatures (written to the --python folder)")
    ap.add_argument('--coverage', help='write the list of simulated functions here')
    a = ap.parse_args()
    try:
        api = read_api(a.api, RECORD_AREAS, FAMILIES)
        res = Resolver(api)
        os.makedirs(a.out, exist_ok=True)
        out = {
            'dp_records.h': layout.records_header(res),
            'module_gen.h': module.header(res, a.module),
            'module_tables.cpp': module.tables_cpp(res, a.module),
            'module_records.cpp': module.records_cpp(res),
            'module_wrappers.cpp': module.wrappers_cpp(res),
            'platform_api.h': platform.platform_api_h(res),
        }
        if a.platform:
            out.update({
                'dp_constants.h': platform.constants_h(res),
                'dpsim_fns.h': platform.fns_h(res),
                'dpsim_fns.cpp': platform.fns_cpp(res),
                'dpsim_impl.h': platform.impl_h(res),
                'stubs_dpcli.cpp': platform.stubs_cpp(res, 'dpcli'),
                'stubs_fabPublic.cpp': platform.stubs_cpp(res, 'fabPublic'),
            })
        for name, text in out.items():
            write(os.path.join(a.out, name), text)
        if a.python:
            os.makedirs(a.python, exist_ok=True)
            for name, text in shadow.outputs(res, a.module).items():
                write(os.path.join(a.python, name), text)
            if a.controls:
                with open(a.controls, encoding='utf-8') as f:
                    write(os.path.join(a.python, '_controls.py'), platform.controls_py(f.read()))
        if a.coverage:
            write(a.coverage, platform.coverage_md(res))
    except DescriptionError as e:
        sys.exit(f'api: {e}')


if __name__ == '__main__':
    main()
