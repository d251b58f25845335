"""The platform interface (prototypes of every library function) and the
stand-in libraries' generated parts: call stubs, default behaviours, the
function table and the status names."""
from __future__ import annotations

import re

from .kinds import classify, cstr, result_kind
from .model import DescriptionError
from .resolve import parse_ctype

HEAD = '// Generated from the API description. Do not edit.\n'


def result_ctype(fn) -> str:
    return result_kind(None, fn).ctype



def declare(spelling: str, name: str) -> str:
    ct = parse_ctype(spelling)
    if ct.dims:
        base = spelling[:spelling.index('[')].rstrip()
        return f'{base} {name}' + ''.join(f'[{t}]' for t in ct.dim_texts)
    if spelling.endswith('*'):
        return f'{spelling}{name}'
    return f'{spelling} {name}'


def params_decl(fn, named=True) -> str:
    out = []
    for i, p in enumerate(fn.params):
        if p.mode == 'varargs':
            out.append('...')
        elif p.mode == 'lowbyte':
            # The library's parameter is one byte wide, whatever the type
            # the wrapper converts by.
            out.append(f'uint8_t a{i}' if named else 'uint8_t')
        else:
            out.append(declare(p.ctype, f'a{i}' if named else ''))
    return ', '.join(out) if out else 'void'


def prototype(fn, name=None, named=True) -> str:
    rt = result_ctype(fn)
    sep = '' if rt.endswith('*') else ' '
    return f'{rt}{sep}{name or fn.name}({params_decl(fn, named)})'


def platform_api_h(res) -> str:
    out = [HEAD, '#ifndef DP_PLATFORM_API_H', '#define DP_PLATFORM_API_H', '',
           '#include "dp_records.h"', '',
           '#ifndef DP_API',
           '#define DP_API __attribute__((visibility("default")))',
           '#endif', '', 'extern "C" {']
    for fn in res.api.library_functions:
        out.append(f'DP_API {prototype(fn)};')
    out += ['}', '', '#endif', '']
    return '\n'.join(out)


def constants_h(res) -> str:
    out = [HEAD, '#ifndef DP_CONSTANTS_H', '#define DP_CONSTANTS_H', '',
           '#include <stdint.h>', '']
    for c in res.api.constants.constants:
        if c.kind == 'int':
            out.append(f'static constexpr int64_t {c.name} = {c.value};')
        elif c.kind == 'u64':
            out.append(f'static constexpr uint64_t {c.name} = {c.value}ULL;')
        else:
            out.append(f'static constexpr const char *{c.name} = {cstr(c.value)};')
    out += ['', '#endif', '']
    return '\n'.join(out)


def fns_h(res) -> str:
    out = [HEAD, '#ifndef DPSIM_FNS_H', '#define DPSIM_FNS_H', '', 'enum {']
    for i, fn in enumerate(res.api.library_functions):
        out.append(f'  DPSIM_FN_{fn.name} = {i},')
    out += ['  DPSIM_FN_COUNT', '};', '', '#endif', '']
    return '\n'.join(out)


def fns_cpp(res) -> str:
    out = [HEAD, '#include "sim.h"', '', 'namespace dpsim {', '',
           'const FnInfo fn_table[] = {']
    for fn in res.api.library_functions:
        guarded = 'false' if fn.attrs.get('unguarded') else 'true'
        simulated = 'true' if fn.attrs.get('sim') else 'false'
        out.append(f'  {{"{fn.name}", {result_kind(None, fn).sim}, {guarded}, {simulated}}},')
    out += ['};', f'const int fn_count = {len(res.api.library_functions)};', '',
            'const StatusName status_names[] = {']
    statuses = [c for c in res.api.constants.constants if c.status]
    for c in statuses:
        out.append(f'  {{{c.value}, "{c.name}"}},')
    if not statuses:
        out.append('  {0, "HYP_OK"},')
    out += ['};', f'const int status_name_count = {max(len(statuses), 1)};', '',
            '}  // namespace dpsim', '']
    return '\n'.join(out)


def impl_h(res) -> str:
    """The behaviours the simulation must define: one per function the
    description marks `sim`. A missing one fails the link, a misspelt one
    the compile (it would be a definition without a declaration)."""
    out = [HEAD, '#ifndef DPSIM_IMPL_H', '#define DPSIM_IMPL_H', '',
           '#include "platform_api.h"', '', 'extern "C" {']
    for fn in res.api.library_functions:
        if fn.attrs.get('sim') and fn.attrs.get('stub') != 'hand':
            out.append(f'{prototype(fn, "sim_" + fn.name)};')
    out += ['}', '', '#endif', '']
    return '\n'.join(out)


def unsupported_status(res) -> str:
    c = res.api.constants.unsupported
    if not c:
        raise DescriptionError('constants: no @status unsupported line names the status '
                               'of functions that are not simulated')
    return c


def _not_simulated(res, fn) -> str:
    r = fn.result
    if r in ('status', 'int'):
        return f'return ({result_ctype(fn)}){unsupported_status(res)};'
    if r == 'void':
        return 'return;'
    if r in ('uint', 'boolchar'):
        return 'return 0;'
    return 'return nullptr;'


def stubs_cpp(res, library: str) -> str:
    out = [HEAD, '// Every library function: log the call, honour an injected fault,',
           '// else run its behaviour sim_<name> (functions that are not simulated',
           '// answer as a datapath without the feature would).', '',
           '#include "dpsim_impl.h"', '#include "dpsim_fns.h"',
           '#include "dp_constants.h"', '#include "sim.h"', '']
    for fn in res.api.library_functions:
        if fn.library != library or fn.attrs.get('stub') == 'hand':
            continue
        args = ', '.join(f'a{i}' for i in range(len(fn.params)))
        fid = f'DPSIM_FN_{fn.name}'
        rk = result_kind(None, fn)
        out.append(f'extern "C" DP_API {prototype(fn)} {{')
        # A function without parameters logs the call and nothing else.
        call = 'dpsim::Call *c = ' if fn.params else '(void)'
        out.append(f'  {call}dpsim::log_begin({fid}, {len(fn.params)});')
        for i, p in enumerate(fn.params):
            out.append('  ' + classify(res, p, fn.where).log(i))
        out.append('  int64_t v;')
        out.append(f'  switch (dpsim::fault({fid}, &v)) {{')
        out.append(f'  case dpsim::FAULT_RESULT: {rk.injected()}')
        out.append(f'  case dpsim::FAULT_RAISE: dpsim::raise({fid});')
        out.append('  default: break;')
        out.append('  }')
        if fn.attrs.get('sim'):
            ret = '' if fn.result == 'void' else 'return '
            out.append(f'  {ret}sim_{fn.name}({args});')
        else:
            out.append(f'  {_not_simulated(res, fn)}')
        out.append('}')
        out.append('')
    return '\n'.join(out)


def coverage_md(res) -> str:
    """The list of library functions and whether the stand-ins simulate them."""
    fns = res.api.library_functions
    done = sum(1 for f in fns if f.attrs.get('sim'))
    out = ['# Library functions and the simulated host', '',
           'Generated from the API description (`api/functions`). A simulated',
           'function has a behaviour in the stand-in libraries (`platform/`);',
           f'any other answers `{unsupported_status(res)}` (or null, 0, nothing).', '',
           f'{done} of {len(fns)} library functions are simulated.', '',
           '| function | family | library | simulated |', '|---|---|---|---|']
    for f in fns:
        out.append(f'| `{f.name}` | {f.family} | lib{f.library} | '
                   f'{"yes" if f.attrs.get("sim") else "no"} |')
    return '\n'.join(out) + '\n'


CTYPES = {'int': 'c_int', 'void': 'None', 'size_t': 'c_size_t', 'long long': 'c_longlong',
          'long long *': 'POINTER(c_longlong)', 'char const *': 'c_char_p',
          'const char *': 'c_char_p', 'const char **': 'POINTER(c_void_p)',
          'size_t *': 'POINTER(c_size_t)', 'struct _object *': 'py_object'}


def controls_py(header_text: str) -> str:
    """dpsim's ctypes signatures, read from the C header of the controls:
    the two cannot drift apart."""
    out = ['# Generated from the simulated host\'s control header. Do not edit.',
           '"""ctypes signatures of the simulated host\'s controls."""', '',
           'from ctypes import POINTER, c_char_p, c_int, c_longlong, c_size_t, c_void_p, '
           'py_object  # noqa: F401', '', 'SIGNATURES = [']
    body = re.sub(r'//[^\n]*', '', header_text)
    for m in re.finditer(r'DPSIM_API\s+([\w\s*]+?)\s*\b(dpsim_\w+)\s*\(([^)]*)\)\s*;', body):
        ret, name, params = m.group(1).strip(), m.group(2), m.group(3).strip()
        args = []
        if params and params != 'void':
            for p in params.split(','):
                t = re.sub(r'\s*\b\w+$', '', ' '.join(p.split())).strip()
                t = re.sub(r'\s*\*', ' *', t).replace('* *', '**')
                if t not in CTYPES:
                    raise DescriptionError(f'control header: no ctypes type for {t!r} in {name}')
                args.append(CTYPES[t])
        rt = ' '.join(ret.split())
        if rt not in CTYPES:
            raise DescriptionError(f'control header: no ctypes type for {rt!r} in {name}')
        out.append(f'    ({name!r}, {CTYPES[rt]}, [{", ".join(args)}]),')
    out.append(']')
    return '\n'.join(out) + '\n'
