"""The binding module's generated parts: descriptor and constant tables,
field and record tables with their thunks, the library wrappers (parse,
convert, arm, call, build, release), the method table and the entry."""
from __future__ import annotations

from .model import DescriptionError
from .platform import cstr, result_ctype
from .resolve import classify_param, parse_ctype

HEAD = '// Generated from the API description. Do not edit.\n'

RULE_CODE = {'u8': 'R_UCHAR', 'u16': 'R_USHORT', 'u32': 'R_UINT', 'u64': 'R_ULL',
             'i32': 'R_INT', 'char': 'R_CHAR', 'size': 'R_SIZE',
             'i8': 'R_INT', 'i16': 'R_INT', 'i64': 'R_ULL'}
ACCESS_CODE = {k: 'A_' + k.upper() for k in
               ('u8', 'u16', 'u32', 'u64', 'i32', 'bool', 'bits', 'text', 'mac',
                'array', 'flex', 'record', 'ptr', 'string', 'value')}

def dpt(mangled: str) -> str:
    return 'DPT' + mangled


def in_method(name, n, spelling):
    return cstr(f"in method '{name}', argument {n} of type '{spelling}'")


# ------------------------------------------------------------------ fields

def field_rule(res, f):
    if f.access == 'i32':
        return 'R_INT'
    if f.access == 'bool':
        return 'R_CHAR'
    if f.access in ('u8', 'u16', 'u32', 'u64', 'bits'):
        st = res.storage(f.ctype)
        if not st:
            raise DescriptionError(f'{f.where}: {f.ctype!r} is not an integer type')
        return RULE_CODE[st]
    if f.access == 'ptr' and f.ctype == 'void *':
        return 'R_ANY_POINTER'
    return 'R_NONE'


def message_type(res, rec, f) -> str:
    if f.access == 'text':
        return f.ctype if f.ctype.startswith('char [') else \
            res.api.types.chars[f.ctype][1]
    if f.access == 'mac':
        return 'unsigned char [6]'
    if f.access == 'record':
        return f'{f.ctype} *'
    return f.ctype


def field_elem(res, f):
    """(descriptor, count, element size) of a field's pointer results."""
    if f.access in ('array', 'flex'):
        ct = parse_ctype(f.ctype, f.where)
        size = 1 if ct.base == 'LTR_CreateMsg' else res.sizeof(ct.base, f.where)
        if len(ct.dims) > 1:
            row = size
            for d in ct.dims[1:]:
                row *= d
            return res.row_pointer(ct.base, ct.dim_texts[1:], f.where), ct.dims[0], row
        return res.pointer_to(ct.base, f.where), ct.dims[0], size
    if f.access == 'mac':
        return '_p_unsigned_char', 6, 1
    if f.access == 'record':
        return res.records[f.ctype].mangled, 1, f.width
    if f.access == 'ptr':
        pointee = f.ctype[:-1].strip()
        if pointee.startswith('struct '):
            pointee = pointee[7:]
        return res.pointer_to(pointee, f.where), 0, 0
    if f.access == 'value':
        return '_p_' + f.ctype, 1, f.width
    return None, 0, 0


def field_rows(res):
    rows = []
    for rec in res.api.records:
        for f in rec.fields:
            if f.access == 'text' and f.width > 4096:
                raise DescriptionError(f'{f.where}: text field too wide')
            getter, setter = f'{rec.name}_{f.name}_get', f'{rec.name}_{f.name}_set'
            rtype = f'{rec.name} *'
            mtype = message_type(res, rec, f)
            elem, count, esize = field_elem(res, f)
            if f.access == 'value':
                null = f"invalid null reference in method '{setter}', argument 2 of type '{mtype}'"
            else:
                null = f"invalid null reference in variable '{f.name}' of type '{mtype}'"
            row = dict(rec=rec, f=f, getter=getter, setter=None if f.ro else setter)
            row['init'] = (
                f'  {{{cstr(rec.name + "." + f.name)}, {cstr("O:" + getter)}, '
                f'{"nullptr" if f.ro else cstr("OO:" + setter)},\n'
                f'   {in_method(getter, 1, rtype)},\n'
                f'   {in_method(setter, 1, rtype)},\n'
                f'   {in_method(setter, 2, mtype)},\n'
                f'   {cstr(null)},\n'
                f'   {dpt(rec.mangled)}, {dpt(elem) if elem else -1}, '
                f'{f.offset}, {f.width}, {count}, {esize}, '
                f'dp::{ACCESS_CODE[f.access]}, dp::{field_rule(res, f)}, {f.bit_lo}, {f.bit_hi}}},')
            rows.append(row)
    return rows


def string_offsets(res, rec, base=0):
    """Offsets of the `string` fields of a record, nested records' included."""
    out = []
    for f in rec.fields:
        if f.access == 'string':
            out.append(base + f.offset)
        elif f.access == 'record':
            out += string_offsets(res, res.records[f.ctype], base + f.offset)
    return out


def record_rows(res):
    rows = []
    for ri, rec in enumerate(res.api.records):
        strings = string_offsets(res, rec)
        strings_init = f'{len(strings)}, record_strings_{ri}' if strings else '0, nullptr'
        sized = rec.sized
        new_fmt = ('O:' if sized else ':') + 'new_' + rec.name
        base = per = off = 0
        if sized:
            base, per, cf = sized
            off = next(f.offset for f in rec.fields if f.name == cf)
        rows.append(dict(rec=rec, strings=strings, index=ri, init=(
            f'  {{{cstr(new_fmt)}, {in_method("new_" + rec.name, 1, "int")},\n'
            f'   {cstr("O:delete_" + rec.name)}, '
            f'{in_method("delete_" + rec.name, 1, rec.name + " *")},\n'
            f'   {cstr("delete_" + rec.name)}, {dpt(rec.mangled)}, {rec.size}, '
            f'{1 if sized else 0}, {base}, {per}, {off}, {strings_init}}},')))
    return rows


# ---------------------------------------------------------------- wrappers

def wrapper(res, fn) -> str:
    name = fn.name
    inputs = [(i, p) for i, p in enumerate(fn.params) if p.mode in ('in', 'bytes')]
    decls, convs, call_args, releases, outs = [], [], [], [], []
    objs = [f'obj{k}' for k in range(len(inputs))]
    for k, (i, p) in enumerate(inputs):
        n = k + 1
        msg = in_method(name, n, p.ctype)
        o = objs[k]
        if p.mode == 'bytes':
            decls.append(f'char *bytes{i} = nullptr;')
            convs.append(f'bytes{i} = PyBytes_AsString({o});\n  if (!bytes{i}) goto fail;')
            call_args.append(f'({p.ctype})bytes{i}')
            continue
        kind = classify_param(res, p.ctype, fn.where)
        if kind.kind == 'str':
            decls.append(f'char *buf{i} = nullptr; int alloc{i} = 0;')
            convs.append(f'res = dp::ToCharPtr({o}, &buf{i}, nullptr, &alloc{i});')
            releases.append(f'dp::release_chars(buf{i}, alloc{i});')
            call_args.append(f'({p.ctype})buf{i}')
        elif kind.kind == 'chars':
            decls.append(f'char arr{i}[{kind.n if kind.n else 1}];')
            convs.append(f'res = dp::ToCharArray({o}, arr{i}, {kind.n});')
            call_args.append(f'arr{i}')
        elif kind.kind == 'int':
            ctype = {'u8': 'unsigned char', 'u16': 'unsigned short', 'u32': 'unsigned int',
                     'u64': 'unsigned long long', 'i32': 'int', 'char': 'char',
                     'size': 'size_t'}[kind.storage]
            decls.append(f'{ctype} val{i} = 0;')
            convs.append(f'res = dp::{kind.rule}({o}, &val{i});')
            call_args.append(f'({p.ctype})val{i}')
        elif kind.kind == 'funcptr':
            decls.append(f'void *fp{i} = nullptr;')
            convs.append(f'res = dp::ToFunctionPointer({o}, &fp{i}, dp::T({dpt(kind.desc)}));')
            call_args.append(f'reinterpret_cast<{p.ctype}>(fp{i})')
        elif kind.kind == 'voidptr':
            decls.append(f'void *ptr{i} = nullptr; uint32_t pin{i} = 0;')
            convs.append(f'res = dp::ToPointerPinned({o}, &ptr{i}, nullptr, 0, &pin{i});')
            releases.append(f'dp::unpin(pin{i});')
            call_args.append(f'({kind.c_type})ptr{i}')
        else:
            # Held for the call: a later argument's conversion may run Python
            # code that releases this one.
            decls.append(f'void *ptr{i} = nullptr; uint32_t pin{i} = 0;')
            convs.append(f'res = dp::ToPointerPinned({o}, &ptr{i}, dp::T({dpt(kind.desc)}), 0, &pin{i});')
            releases.append(f'dp::unpin(pin{i});')
            call_args.append(f'({p.ctype})ptr{i}')
        convs[-1] += f'\n  if (res < 0) {{ dp::arg_error(res, {msg}); goto fail; }}'
    # Outputs are reserved and zeroed by the wrapper, in native order.
    all_args, it = [], iter(call_args)
    for i, p in enumerate(fn.params):
        if p.mode in ('in', 'bytes'):
            all_args.append(next(it))
        elif p.mode == 'out':
            target = p.ctype[:-1].rstrip()
            decls.append(f'{target} out{i};')
            convs.append(f'memset(&out{i}, 0, sizeof out{i});')
            all_args.append(f'&out{i}')
            if target.endswith('*'):
                desc = res.pointer_to(target[:-1].rstrip().replace('const ', ''), fn.where)
                outs.append(f'dp::NewPointerObject((void *)out{i}, dp::T({dpt(desc)}), 0)')
            else:
                outs.append(f'dp::FromLong((long)out{i})')
        elif p.mode == 'outtext':
            decls.append(f'char txt{i}[{p.size + 1}];')
            convs.append(f'memset(txt{i}, 0, sizeof txt{i});')
            all_args.append(f'txt{i}')
            outs.append(f'(txt{i}[{p.size}] = 0, dp::FromCharPtr(txt{i}))')
        else:
            raise DescriptionError(f'{fn.where}: a variadic function needs a hand-written wrapper')
    rt = result_ctype(fn)
    call = f'{name}({", ".join(all_args)})'
    r = fn.result
    if r == 'void':
        build = f'{call};\n  dp::bridge_leave(&bridge);\n  resultobj = Py_None; Py_INCREF(Py_None);'
    else:
        decls.append(f'{rt} result;')
        if r in ('status', 'int'):
            conv = 'dp::FromLong((long)result)'
        elif r == 'uint':
            conv = 'dp::FromUnsignedLong((unsigned long)result)'
        elif r == 'text':
            conv = 'dp::FromCharPtr(result)'
        elif r == 'boolchar':
            conv = 'dp::FromChar(result)'
        elif r.startswith('handle '):
            conv = f'dp::NewPointerObject((void *)result, dp::T({dpt("_p_void")}), 0)'
        else:
            desc = res.pointer_to(r[:-1].strip(), fn.where)
            if fn.attrs.get('own'):
                # Known as Python's from now on, so that its destructor frees it.
                conv = f'dp::new_owned_result((void *)result, dp::T({dpt(desc)}))'
            else:
                conv = f'dp::NewPointerObject((void *)result, dp::T({dpt(desc)}), 0)'
        build = f'result = {call};\n  dp::bridge_leave(&bridge);\n  resultobj = {conv};'
    for o in outs:
        build += f'\n  if (resultobj) resultobj = dp::AppendOutput(resultobj, {o});'
    fmt = 'O' * len(inputs) + ':' + name
    parse_args = ''.join(f', &{o}' for o in objs)
    lines = [f'PyObject *_wrap_{name}(PyObject *, PyObject *args) {{',
             '  PyObject *resultobj = nullptr;']
    if objs:
        lines.append('  PyObject ' + ', '.join(f'*{o} = nullptr' for o in objs) + ';')
    lines.append('  int res = 0;')
    lines.append('  dp::BridgeFrame bridge;')
    lines += ['  ' + d for d in decls]
    lines.append(f'  if (!PyArg_ParseTuple(args, {cstr(fmt)}{parse_args})) goto fail;')
    lines += ['  ' + c for c in convs]
    lines += ['  dp::bridge_enter(&bridge);',
              '  exception_status = _setjmp(exception_buffer);',
              '  if (exception_status != 0) {',
              '    dp::bridge_leave(&bridge);',
              '    dp::raise_bridged();',
              '    goto fail;',
              '  }',
              '  ' + build]
    lines += ['  ' + r_ for r_ in releases]
    lines += ['  return resultobj;', 'fail:']
    lines += ['  ' + r_ for r_ in releases]
    lines += ['  (void)res;', '  return nullptr;', '}', '']
    return '\n'.join(lines)


# ------------------------------------------------------------------- files

def header(res, module_name) -> str:
    out = [HEAD, '#pragma once', '#include "dpcli/runtime.h"', '', 'enum {']
    for i, m in enumerate(res.order):
        out.append(f'  {dpt(m)} = {i},')
    out += [f'  DPT_COUNT = {len(res.order)}', '};', '',
            'extern const dp::FieldSpec dp_fields[];',
            'extern const dp::RecordSpec dp_records[];', '']
    for fn in res.api.functions:
        if fn.py:
            out.append(f'PyObject *_wrap_{fn.name}(PyObject *, PyObject *);')
    return '\n'.join(out) + '\n'


def tables_cpp(res, module_name) -> str:
    out = [HEAD, '#include <string.h>', '#include "module_gen.h"', '',
           'namespace {', '']
    n = len(res.order)
    out.append(f'dp::TypeDescriptor type_defs[{n}] = {{')
    for m in res.order:
        out.append(f'  {{{cstr(m)}, {cstr(res.pretty[m])}, nullptr, nullptr, nullptr, 0}},')
    out.append('};')
    out.append(f'dp::CastEntry casts[{n}][2] = {{')
    for i in range(n):
        out.append(f'  {{{{&type_defs[{i}], nullptr, nullptr, nullptr}}, {{nullptr, nullptr, nullptr, nullptr}}}},')
    out.append('};')
    out.append(f'dp::TypeDescriptor *initial_types[{n}] = {{')
    out += [f'  &type_defs[{i}],' for i in range(n)]
    out.append('};')
    out.append(f'dp::CastEntry *initial_casts[{n}] = {{')
    out += [f'  casts[{i}],' for i in range(n)]
    out.append('};')
    out.append(f'dp::TypeDescriptor *types[{n + 1}];')
    out.append(f'dp::TypeModule type_module = {{types, {n}, nullptr, initial_types, '
               'initial_casts, nullptr};')
    out.append('dp::ConstantEntry pointer_constants[] = {{0, nullptr, 0, 0, nullptr, nullptr}};')
    out.append('const dp::ConstantSpec constants[] = {')
    count = 0
    for item in res.api.constants.items:
        count += 1
        if isinstance(item, tuple):
            _, kind, arg = item
            if kind == 'cvar':
                out.append('  {"cvar", dp::C_CVAR, 0, 0, nullptr},')
            else:
                out.append(f'  {{{cstr(arg)}, dp::C_VAR, 0, 0, nullptr}},')
        elif item.kind == 'int':
            out.append(f'  {{{cstr(item.name)}, dp::C_INT, {item.value}LL, 0, nullptr}},')
        elif item.kind == 'u64':
            out.append(f'  {{{cstr(item.name)}, dp::C_U64, 0, {item.value}ULL, nullptr}},')
        else:
            out.append(f'  {{{cstr(item.name)}, dp::C_STR, 0, 0, {cstr(item.value)}}},')
    if not count:
        out.append('  {nullptr, dp::C_INT, 0, 0, nullptr},')
    out.append('};')
    out += ['', '}  // namespace', '']
    # Method table
    out.append('static PyMethodDef methods[] = {')
    out.append('  {"SWIG_PyInstanceMethod_New", (PyCFunction)dp::instance_method_new, METH_O, nullptr},')
    for fn in res.api.functions:
        if fn.py:
            out.append(f'  {{"{fn.name}", _wrap_{fn.name}, METH_VARARGS, nullptr}},')
    fi = 0
    for ri, rec in enumerate(res.api.records):
        for f in rec.fields:
            if not f.ro:
                out.append(f'  {{"{rec.name}_{f.name}_set", field_set_{fi}, METH_VARARGS, nullptr}},')
            out.append(f'  {{"{rec.name}_{f.name}_get", field_get_{fi}, METH_VARARGS, nullptr}},')
            fi += 1
        out.append(f'  {{"new_{rec.name}", record_new_{ri}, METH_VARARGS, nullptr}},')
        out.append(f'  {{"delete_{rec.name}", record_delete_{ri}, METH_VARARGS, nullptr}},')
        out.append(f'  {{"{rec.name}_swigregister", register_{ri}, METH_VARARGS, nullptr}},')
    out += ['  {nullptr, nullptr, 0, nullptr},', '};', '']
    out.append('extern const dp::VariableSpec dp_variables[];')
    out += [f'static PyModuleDef module_def = {{PyModuleDef_HEAD_INIT, "{module_name}", '
            'nullptr, -1, methods, nullptr, nullptr, nullptr, nullptr};',
            'static const dp::ModuleTables tables = {&module_def, &type_module, pointer_constants,',
            f'  constants, {count}, dp_variables}};', '',
            f'extern "C" DP_EXPORT PyObject *PyInit_{module_name}(void) {{',
            '  return dp::module_init(&tables);', '}', '']
    # The thunks are declared before the table: put them first.
    thunks = [HEAD, '#include "module_gen.h"', '']
    fi = 0
    for ri, rec in enumerate(res.api.records):
        for f in rec.fields:
            if not f.ro:
                thunks.append(f'PyObject *field_set_{fi}(PyObject *, PyObject *a);')
            thunks.append(f'PyObject *field_get_{fi}(PyObject *, PyObject *a);')
            fi += 1
        thunks.append(f'PyObject *record_new_{ri}(PyObject *, PyObject *a);')
        thunks.append(f'PyObject *record_delete_{ri}(PyObject *, PyObject *a);')
        thunks.append(f'PyObject *register_{ri}(PyObject *, PyObject *a);')
    return '\n'.join(thunks + out)


def records_cpp(res) -> str:
    out = [HEAD, '#include "module_gen.h"', '', 'const dp::FieldSpec dp_fields[] = {']
    rows = field_rows(res)
    out += [r['init'] for r in rows]
    if not rows:
        out.append('  {},')
    out.append('};')
    rrows = record_rows(res)
    out += [f'static const uint32_t record_strings_{r["index"]}[] = '
            f'{{{", ".join(map(str, r["strings"]))}}};' for r in rrows if r['strings']]
    out += ['', 'const dp::RecordSpec dp_records[] = {']
    out += [r['init'] for r in rrows]
    if not rrows:
        out.append('  {},')
    out += ['};', '']
    fi = 0
    for ri, rec in enumerate(res.api.records):
        for f in rec.fields:
            if not f.ro:
                out.append(f'PyObject *field_set_{fi}(PyObject *, PyObject *a) '
                           f'{{ return dp::field_set(&dp_fields[{fi}], a); }}')
            out.append(f'PyObject *field_get_{fi}(PyObject *, PyObject *a) '
                       f'{{ return dp::field_get(&dp_fields[{fi}], a); }}')
            fi += 1
        out.append(f'PyObject *record_new_{ri}(PyObject *, PyObject *a) '
                   f'{{ return dp::record_new(&dp_records[{ri}], a); }}')
        out.append(f'PyObject *record_delete_{ri}(PyObject *, PyObject *a) '
                   f'{{ return dp::record_delete(&dp_records[{ri}], a); }}')
        out.append(f'PyObject *register_{ri}(PyObject *, PyObject *a) '
                   f'{{ return dp::swigregister(a, {dpt(rec.mangled)}); }}')
    return '\n'.join(out) + '\n'


def wrappers_cpp(res) -> str:
    out = [HEAD, '#include <string.h>', '#include "module_gen.h"',
           '#include "platform_api.h"', '',
           '// Each wrapper keeps its guarded region free of objects with',
           '// destructors: a long jump from the library skips its frame.', '']
    for fn in res.api.functions:
        if fn.py is True:
            out.append(wrapper(res, fn))
    return '\n'.join(out)
