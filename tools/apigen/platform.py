"""The platform interface (prototypes of every library function) and the
stand-in libraries' generated parts: call stubs, default behaviours, the
function table and the status names."""
from __future__ import annotations

from .model import DescriptionError
from .resolve import classify_param, parse_ctype

HEAD = '// Generated from the API description. Do not edit.\n'

RESULT_KIND = {'status': 'RES_STATUS', 'int': 'RES_INT', 'uint': 'RES_UINT',
               'text': 'RES_TEXT', 'boolchar': 'RES_BOOLCHAR', 'void': 'RES_VOID'}


def result_ctype(fn) -> str:
    r = fn.result
    fixed = {'status': 'HYP_ReturnStatus', 'int': 'int', 'uint': 'hyp_uint32',
             'text': 'char const *', 'boolchar': 'char', 'void': 'void'}
    if r in fixed:
        return fixed[r]
    if r.startswith('handle '):
        return r.split(None, 1)[1]
    if r.endswith('*'):
        return r
    raise DescriptionError(f'{fn.where}: unknown result {r!r}')


def result_kind(fn) -> str:
    r = fn.result
    return RESULT_KIND.get(r) or 'RES_POINTER'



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


def cstr(s: str) -> str:
    out = ['"']
    for b in s.encode('utf-8'):
        ch = chr(b)
        if ch in '"\\':
            out.append('\\' + ch)
        elif 32 <= b < 127:
            out.append(ch)
        else:
            out.append(f'\\{b:03o}')
    out.append('"')
    return ''.join(out)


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
        out.append(f'  {{"{fn.name}", {result_kind(fn)}, {guarded}}},')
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
    out = [HEAD, '#ifndef DPSIM_IMPL_H', '#define DPSIM_IMPL_H', '',
           '#include "platform_api.h"', '', 'extern "C" {']
    for fn in res.api.library_functions:
        if fn.attrs.get('stub') != 'hand':
            out.append(f'{prototype(fn, "sim_" + fn.name)};')
    out += ['}', '', '#endif', '']
    return '\n'.join(out)


def _default_return(fn) -> str:
    r = fn.result
    if r in ('status', 'int'):
        return 'return (%s)HYP_NOT_SUPPORTED;' % result_ctype(fn)
    if r in ('uint', 'boolchar'):
        return 'return 0;'
    if r == 'void':
        return 'return;'
    return 'return nullptr;'


def _log(res, fn, i, p) -> str:
    a = f'a{i}'
    if p.mode in ('out', 'bytes'):
        return f'dpsim::log_addr(c, (const void *){a});'
    if p.mode == 'outtext':
        return f'dpsim::log_str(c, {a});'
    k = classify_param(res, p.ctype, fn.where)
    if k.kind == 'str':
        return f'dpsim::log_str(c, {a});'
    if k.kind == 'chars':
        return f'dpsim::log_chars(c, {a}, {k.n});'
    if k.kind == 'int':
        signed = k.storage.startswith('i') or k.storage == 'char'
        return (f'dpsim::log_int(c, (int64_t){a});' if signed
                else f'dpsim::log_uint(c, (uint64_t){a});')
    if k.kind == 'funcptr':
        return f'dpsim::log_addr(c, reinterpret_cast<const void *>({a}));'
    return f'dpsim::log_addr(c, (const void *){a});'


def stubs_cpp(res, library: str) -> str:
    out = [HEAD, '// Every library function: log the call, honour an injected fault,',
           '// else run the behaviour sim_<name> (a weak default below when the',
           '// simulation does not define one).', '',
           '#include "dpsim_impl.h"', '#include "dpsim_fns.h"',
           '#include "dp_constants.h"', '#include "sim.h"', '']
    for fn in res.api.library_functions:
        if fn.library != library or fn.attrs.get('stub') == 'hand':
            continue
        rt = result_ctype(fn)
        args = ', '.join(f'a{i}' for i in range(len(fn.params)))
        fid = f'DPSIM_FN_{fn.name}'
        out.append(f'extern "C" __attribute__((weak)) {prototype(fn, "sim_" + fn.name, named=False)} {{')
        out.append(f'  {_default_return(fn)}')
        out.append('}')
        out.append(f'extern "C" DP_API {prototype(fn)} {{')
        # A function without parameters logs the call and nothing else.
        call = 'dpsim::Call *c = ' if fn.params else '(void)'
        out.append(f'  {call}dpsim::log_begin({fid});')
        for i, p in enumerate(fn.params):
            out.append('  ' + _log(res, fn, i, p))
        out.append('  int64_t v;')
        out.append(f'  switch (dpsim::fault({fid}, &v)) {{')
        if fn.result == 'void':
            out.append('  case dpsim::FAULT_RESULT: return;')
        elif result_kind(fn) in ('RES_POINTER', 'RES_TEXT'):
            out.append('  case dpsim::FAULT_RESULT: return nullptr;')
        else:
            out.append(f'  case dpsim::FAULT_RESULT: return ({rt})v;')
        out.append(f'  case dpsim::FAULT_RAISE: dpsim::raise({fid});')
        out.append('  default: break;')
        out.append('  }')
        ret = '' if fn.result == 'void' else 'return '
        out.append(f'  {ret}sim_{fn.name}({args});')
        out.append('}')
        out.append('')
    return '\n'.join(out)
