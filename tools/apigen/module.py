"""The binding module's generated parts: descriptor and constant tables,
field and record tables with their thunks, the library wrappers (parse,
convert, arm, call, build, release), the method table and the entry."""
from __future__ import annotations

from .kinds import ObjectResult, classify, cstr, dpt, result_kind
from .model import STORAGE, DescriptionError
from .resolve import parse_ctype

HEAD = '// Generated from the API description. Do not edit.\n'

ACCESS_CODE = {k: 'A_' + k.upper() for k in
               ('u8', 'u16', 'u32', 'u64', 'i32', 'bool', 'bits', 'text', 'mac',
                'array', 'flex', 'record', 'ptr', 'string', 'value')}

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
        return STORAGE[st].field_rule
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
        size = res.sizeof(ct.base, f.where)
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
    """The call path of one function: parse, convert, arm, call, build,
    release. A library function is called by its name; a helper's
    hand-written part is `impl_<name>` (or the exported native function of
    the same name), given the converted values."""
    name = fn.name
    kinds = [classify(res, p, fn.where) for p in fn.params]
    inputs = [i for i, k in enumerate(kinds) if k.is_input]
    objs = {i: f'obj{k}' for k, i in enumerate(inputs)}
    decls, convs, releases, outs = [], [], [], []
    for i, k in enumerate(kinds):
        decls += k.decl(i)
        releases += k.release(i)
        if k.kind == 'object':
            decls.append(f'PyObject *obj_{i} = nullptr;')
            convs.append(f'obj_{i} = {objs[i]};')
            continue
        code = k.convert(i, objs.get(i))
        if code.startswith('res = '):
            n = inputs.index(i) + 1
            text = f"in method '{name}', argument {n} of type '{fn.params[i].ctype}'"
            code += f'\n  if (res < 0) {{ dp::arg_error(res, {cstr(text)}); goto fail; }}'
            checked = k.checked(i, text)
            if checked:
                code += '\n  ' + checked
        if code:
            convs.append(code)
        out = k.output(i)
        if out:
            outs.append(out)
    rk = result_kind(res, fn)
    callee = name if fn.library or fn.attrs.get('export') else f'impl_{name}'
    call = f'{callee}({", ".join(k.arg(i) for i, k in enumerate(kinds))})'
    conv = rk.to_python(fn, res)
    # A helper's hand-written part refuses by setting an exception (one that
    # builds its own result returns null with it).
    left = '\n  dp::bridge_leave(&bridge);'
    if not fn.library and not isinstance(rk, ObjectResult):
        left += '\n  if (PyErr_Occurred()) goto fail;'
    for i, k in enumerate(kinds):
        left += ''.join('\n  ' + a for a in k.after(i))
    if conv is None:
        build = f'{call};{left}\n  resultobj = Py_None; Py_INCREF(Py_None);'
    else:
        decls.append(f'{rk.ctype} result;')
        build = f'result = {call};{left}\n  resultobj = {conv};'
    for o in outs:
        build += f'\n  if (resultobj) resultobj = dp::AppendOutput(resultobj, {o});'
    fmt = 'O' * len(inputs) + ':' + name
    parse_args = ''.join(f', &{objs[i]}' for i in inputs)
    wrap = f'_wrap_{name}__form{fn.attrs["form"]}' if fn.py == 'form' else f'_wrap_{name}'
    lines = [f'PyObject *{wrap}(PyObject *, PyObject *args) {{',
             '  PyObject *resultobj = nullptr;']
    if inputs:
        lines.append('  PyObject ' + ', '.join(f'*{objs[i]} = nullptr' for i in inputs) + ';')
    lines += ['  int res = 0;', '  dp::BridgeFrame bridge;']
    lines += ['  ' + d for d in decls]
    # The parser only for its error: a tuple of the right size is taken as is.
    lines.append(f'  if (PyTuple_GET_SIZE(args) == {len(inputs)}) {{')
    lines += [f'    {objs[i]} = PyTuple_GET_ITEM(args, {n});' for n, i in enumerate(inputs)]
    lines.append(f'  }} else if (!PyArg_ParseTuple(args, {cstr(fmt)}{parse_args})) {{')
    lines += ['    goto fail;', '  }']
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


def impl_prototype(res, fn) -> str:
    """The hand-written part of a helper, as its generated wrapper calls it."""
    from .platform import declare
    rk = result_kind(res, fn)
    params = []
    for i, p in enumerate(fn.params):
        k = classify(res, p, fn.where)
        if k.kind == 'object':
            params.append(f'PyObject *a{i}')
        elif k.kind in ('bytes', 'bytes_or_text'):
            params.append(declare(p.ctype, f'a{i}'))
        elif k.kind == 'int' and k.low_byte:
            params.append(f'uint8_t a{i}')
        elif getattr(k, 'bounded', False):
            params += [declare(p.ctype, f'a{i}'), f'size_t a{i}_room']
        else:
            params.append(declare(p.ctype, f'a{i}'))
    callee = fn.name if fn.attrs.get('export') else f'impl_{fn.name}'
    sep = '' if rk.ctype.endswith('*') else ' '
    link = 'extern "C" DP_EXPORT ' if fn.attrs.get('export') else ''
    return f'{link}{rk.ctype}{sep}{callee}({", ".join(params) or "void"})'


def record_thunks(res):
    """The record functions of the method table, in its order, each with its
    thunk: (Python name, thunk, thunk's body). Numbered here and nowhere else."""
    out, fi = [], 0
    for ri, rec in enumerate(res.api.records):
        for f in rec.fields:
            if not f.ro:
                out.append((f'{rec.name}_{f.name}_set', f'field_set_{fi}',
                            f'dp::field_set(&dp_fields[{fi}], a)'))
            out.append((f'{rec.name}_{f.name}_get', f'field_get_{fi}',
                        f'dp::field_get(&dp_fields[{fi}], a)'))
            fi += 1
        out += [(f'new_{rec.name}', f'record_new_{ri}', f'dp::record_new(&dp_records[{ri}], a)'),
                (f'delete_{rec.name}', f'record_delete_{ri}',
                 f'dp::record_delete(&dp_records[{ri}], a)'),
                (f'{rec.name}_swigregister', f'register_{ri}',
                 f'dp::swigregister(a, {dpt(rec.mangled)})')]
    return out


# ------------------------------------------------------------------- files

def header(res, module_name) -> str:
    out = [HEAD, '#pragma once', '#include "dpcli/runtime.h"', '#include "dp_records.h"', '',
           'enum {']
    for i, m in enumerate(res.order):
        out.append(f'  {dpt(m)} = {i},')
    out += [f'  DPT_COUNT = {len(res.order)}', '};', '',
            'extern const dp::FieldSpec dp_fields[];',
            'extern const dp::RecordSpec dp_records[];',
            'extern const char *const dp_field_docs[];',
            'extern const dp::ShadowSpec dp_shadows[];', '']
    for fn in res.api.functions:
        if fn.py == 'form':
            out.append(f'PyObject *_wrap_{fn.name}__form{fn.attrs["form"]}(PyObject *, PyObject *);')
        elif fn.py:
            out.append(f'PyObject *_wrap_{fn.name}(PyObject *, PyObject *);')
    out += ['', '// The hand-written parts of the helpers, called by their wrappers.']
    for fn in res.api.functions:
        if fn.py == 'impl':
            out.append(impl_prototype(res, fn) + ';')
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
    out.append('  {"_shadow_classes", dp::shadow_classes, METH_VARARGS, nullptr},')
    for fn in res.api.functions:
        if fn.py and fn.py != 'form':
            out.append(f'  {{"{fn.name}", _wrap_{fn.name}, METH_VARARGS, nullptr}},')
    thunks = record_thunks(res)
    for name, thunk, _ in thunks:
        out.append(f'  {{"{name}", {thunk}, METH_VARARGS, nullptr}},')
    out += ['  {nullptr, nullptr, 0, nullptr},', '};', '']
    out.append('extern const dp::VariableSpec dp_variables[];')
    out += [f'static PyModuleDef module_def = {{PyModuleDef_HEAD_INIT, "{module_name}", '
            'nullptr, -1, methods, nullptr, nullptr, nullptr, nullptr};',
            'static const dp::ModuleTables tables = {&module_def, &type_module, pointer_constants,',
            f'  constants, {count}, dp_variables, dp_fields, dp_field_docs, dp_shadows}};', '',
            f'extern "C" DP_EXPORT PyObject *PyInit_{module_name}(void) {{',
            '  return dp::module_init(&tables);', '}', '']
    # The thunks are declared before the table: put them first.
    decls = [HEAD, '#include "module_gen.h"', '']
    decls += [f'PyObject *{thunk}(PyObject *, PyObject *a);' for _, thunk, _ in thunks]
    return '\n'.join(decls + out)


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
    from .shadow import shadow_table_cpp
    out += shadow_table_cpp(res) + ['']
    out += [f'PyObject *{thunk}(PyObject *, PyObject *a) {{ return {body}; }}'
            for _, thunk, body in record_thunks(res)]
    return '\n'.join(out) + '\n'


def wrappers_cpp(res) -> str:
    out = [HEAD, '#include <string.h>', '#include "module_gen.h"',
           '#include "platform_api.h"', '',
           '// Each wrapper keeps its guarded region free of objects with',
           '// destructors: a long jump from the library skips its frame.', '']
    for fn in res.api.functions:
        if fn.py in (True, 'impl', 'form'):
            out.append(wrapper(res, fn))
    return '\n'.join(out)
