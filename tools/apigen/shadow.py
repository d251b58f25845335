"""The Python shadow layer: one class per record, registered with the module
so that pointer results come back as instances, documented from the
description; the view of the module's global variables; and the type stubs
of the module and of the shadow layer."""
from __future__ import annotations

import keyword

from .kinds import (FreedParam, HandleResult, IntParam, ObjectParam, OutPointer, OutText,
                    PointerResult, PtrParam, ValueParam, VoidResult, classify, result_kind)
from .module import field_elem

HEAD = '# Generated from the API description. Do not edit.\n'

# Kinds whose value a person reads to recognise a record in its repr.
SHOWN = ('u8', 'u16', 'u32', 'u64', 'i32', 'bits', 'text', 'mac', 'string')
SHOWN_MAX = 6

# What a field's getter returns and its setter takes, by access kind; None:
# a wrapped pointer of the field's element type (see field_types).
FIELD_TYPES = {
    'u8': ('int', 'int'), 'u16': ('int', 'int'), 'u32': ('int', 'int'),
    'u64': ('int', 'int'), 'i32': ('int', 'int'), 'bits': ('int', 'int'),
    # one C char: a str of length 1 or its code
    'bool': ('str', 'str | int'),
    'text': ('str', 'str'), 'string': ('str | None', 'str | None'),
    # read as text, written from the memory of a 6-byte array
    'mac': ('str', None),
}


def _ident(name):
    """A field name that can be written in a class body as is: not a keyword,
    and not private (`__x` would be mangled into `_Class__x`)."""
    return not keyword.iskeyword(name) and not name.startswith('__')


def record_methods(res):
    """Extra operations of the records, by class: a Python function named
    `<Class>_<method>` (the longest class name that fits) becomes `method`,
    taking the record as its first argument."""
    names = sorted((r.name for r in res.api.records), key=len, reverse=True)
    methods = {}
    for fn in res.api.functions:
        if not fn.py:
            continue
        for cls in names:
            if fn.name.startswith(cls + '_') and len(fn.name) > len(cls) + 1:
                methods.setdefault(cls, []).append((fn.name[len(cls) + 1:], fn.name))
                break
    return methods


def _functions(res):
    return {fn.name: fn for fn in res.api.functions}


# ------------------------------------------------------------- documentation

def _doc(text):
    """A docstring literal; the description's spellings need no escapes."""
    assert '"""' not in text and '\\' not in text and not text.endswith('"'), text
    return f'"""{text}"""'


def _where(f):
    """A field's place: its offset, and its bits or its width."""
    if f.access == 'bits':
        return f'offset {f.offset}, bits {f.bit_lo}-{f.bit_hi}'
    if f.width == 0:
        return f'offset {f.offset}, past the record'
    return f'offset {f.offset}, {f.width} byte{"s" if f.width != 1 else ""}'


def _access(f):
    return f'bits {f.bit_lo}-{f.bit_hi}' if f.access == 'bits' else f.access


def field_doc(f):
    kind = '' if f.access == 'bits' else f', {f.access}'
    return f'{f.ctype}: {_where(f)}{kind}{", read-only" if f.ro else ""}.'


def class_doc(r, methods):
    what = 'a union' if r.form == 'union' else 'a record'
    if r.sized:
        base, per, count = r.sized
        head = (f'{r.name}: {what} of {base} + {per}*count bytes, with count in {count}\n'
                f'({r.size} bytes as declared).')
    else:
        head = f'{r.name}: {what} of {r.size} bytes.'
    lines = [head, '']
    if r.fields:
        rows = [(f.name, str(f.offset), f.ctype,
                 _access(f) + (' (read-only)' if f.ro else '')) for f in r.fields]
        widths = [max(len(row[i]) for row in rows) for i in range(3)]
        lines.append('Fields: name, offset, C type, access kind')
        for row in rows:
            lines.append('    ' + '  '.join(
                [row[0].ljust(widths[0]), row[1].rjust(widths[1]), row[2].ljust(widths[2]),
                 row[3]]).rstrip())
    else:
        lines.append('No fields.')
    if methods:
        lines += ['', 'Methods: ' + ', '.join(m for m, _ in methods) + '.']
    text = '\n'.join(lines) + '\n'
    return text.replace('\n', '\n    ').replace('\n    \n', '\n\n')


def init_doc(r):
    if r.sized:
        return f'Make a zero-filled {r.name} for `count` entries that Python owns.'
    return f'Make a zero-filled {r.name} that Python owns.'


# ------------------------------------------------------------ shadow classes

def shadow_table_cpp(res):
    """The module's table of record classes, from which the shadow layer
    makes its classes at import (libdpcli/_records.py): one row per record
    with its documentation, its fields (a run of the field table) and the
    extra operations it presents as methods; and each field's doc string."""
    from .kinds import cstr
    methods = record_methods(res)
    out = ['const char *const dp_field_docs[] = {']
    for r in res.api.records:
        out += [f'  {cstr(field_doc(f))},' for f in r.fields]
    out += ['  nullptr,', '};', '', 'const dp::ShadowSpec dp_shadows[] = {']
    first = 0
    for r in res.api.records:
        shown = [f.name for f in r.fields if f.access in SHOWN][:SHOWN_MAX]
        fields = {f.name for f in r.fields}
        own = [(meth, fn) for meth, fn in methods.get(r.name, ()) if meth not in fields]
        out.append(f'  {{{cstr(r.name)}, {cstr(class_doc(r, own))},\n'
                   f'   {cstr(init_doc(r))}, {1 if r.sized else 0}, {first}, {len(r.fields)},\n'
                   f'   {cstr(" ".join(shown))}, '
                   f'{cstr(" ".join(f"{meth}={fn}" for meth, fn in own))}}},')
        first += len(r.fields)
    out += ['  {nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr},', '};']
    return out


def variable_names(res):
    """The module's global variables in the order its `cvar` lists them: a
    later addition comes first."""
    return [arg for item in res.api.constants.items
            if isinstance(item, tuple) and item[1] == 'var'
            for arg in [item[2]]][::-1]


def variables_py(res, module_name) -> str:
    names = variable_names(res)
    out = [HEAD, f'"""The global variables of {module_name}, as attributes of `cvar`."""', '',
           f'import {module_name} as _m', '',
           'from ._base import GlobalVariables as _GlobalVariables, variable as _variable', '',
           '__all__ = ["GlobalVariables", "cvar"]', '', '',
           'class GlobalVariables(_GlobalVariables):',
           '    ' + _doc(f'The global variables of {module_name}: reading or writing an '
                         f'attribute reads\n    or writes the variable through '
                         f'{module_name}.cvar, with its errors.\n    '),
           '    __slots__ = ()']
    out += [f'    {n} = _variable({n!r})' for n in names]
    out += ['', '', 'cvar = GlobalVariables(_m.cvar)']
    return '\n'.join(out) + '\n'


# ---------------------------------------------------------------------- types

class Types:
    """Python types of the description's C types, as a stub writes them;
    `qual` prefixes a record class name (the module's stub names them from
    the shadow layer)."""

    def __init__(self, res, qual=''):
        self.res, self.qual = res, qual
        self.classes = {r.mangled: r.name for r in res.api.records}

    def record(self, desc):
        """The class of pointers of descriptor `desc`: its record class once
        the shadow layer registered it, else a bare wrapped pointer."""
        name = self.classes.get(desc)
        return self.qual + name if name else 'SwigPyObject'

    def pointer_arg(self, desc):
        """What a pointer argument of descriptor `desc` takes (None: any)."""
        if desc is None:
            return '_Record | SwigPyObject'
        cls = self.record(desc)
        return cls if cls == 'SwigPyObject' else f'{cls} | SwigPyObject'

    def param(self, k):
        if isinstance(k, (FreedParam, ValueParam, PtrParam)):
            t = self.pointer_arg(k.desc) if k.kind != 'voidptr' else self.pointer_arg(None)
            # None passes null, which the call may refuse with ValueError.
            return t + ' | None'
        if isinstance(k, IntParam):
            return 'str | int' if k.rule == 'ToChar' else 'int'
        if k.kind in ('str', 'chars'):
            return 'str | None'
        if k.kind == 'bytes_or_text':
            return 'bytes | str'
        if isinstance(k, ObjectParam) or k.py_type == 'Any':
            return 'Any'
        return k.py_type

    def output(self, k):
        if isinstance(k, OutPointer):
            return f'{self.record(k.desc)} | None'
        if isinstance(k, OutText):
            return 'str'
        return 'int'

    def result(self, rk):
        if isinstance(rk, PointerResult):
            return f'{self.record(rk.desc)} | None'
        if isinstance(rk, HandleResult):
            return 'SwigPyObject | None'
        if isinstance(rk, VoidResult):
            return 'None'
        if rk.py_type == 'Optional[str]':
            return 'str | None'
        return rk.py_type

    def field(self, f):
        """(getter type, setter type) of a field."""
        if f.access in FIELD_TYPES:
            get, put = FIELD_TYPES[f.access]
            if put is None:
                put = self.pointer_arg(field_elem(self.res, f)[0])
            return get, put
        desc = field_elem(self.res, f)[0]
        if f.access == 'value':
            # A copy with no class of its own.
            return 'SwigPyObject', self.pointer_arg(desc)
        if f.access == 'ptr':
            # Any wrapped pointer for a `void *` field; None stores null.
            arg = self.pointer_arg(None if f.ctype == 'void *' else desc)
            return f'{self.record(desc)} | None', arg + ' | None'
        return self.record(desc), self.pointer_arg(desc)


def _param_names(fn, kinds, first):
    """Names of the Python parameters from the `first`: the description's
    where it names them, else argN; all positional-only."""
    names, seen = [], set()
    for p, k in zip(fn.params, kinds):
        if not k.is_input:
            continue
        n = len(names) - first + 1
        name = p.name if p.name and p.name.isidentifier() and not keyword.iskeyword(p.name) \
            and p.name not in seen and p.name != 'self' else f'arg{n}'
        seen.add(name)
        names.append(name)
    return names[first:]


def signature(res, fn, types, drop_first=False):
    """(parameters, result) of a stub for function `fn`."""
    if fn.py == 'hand' or any(p.mode == 'varargs' for p in fn.params):
        return ['*args: Any'], 'Any'
    kinds = [classify(res, p, fn.where) for p in fn.params]
    inputs = [k for k in kinds if k.is_input]
    first = 1 if drop_first else 0
    params = [f'{n}: {types.param(k)}'
              for n, k in zip(_param_names(fn, kinds, first), inputs[first:])]
    if params:
        params.append('/')
    return params, stub_result(types, result_kind(res, fn), kinds)


def stub_result(types, rk, kinds):
    """The Python result: the library's result with the outputs appended,
    the first of which replaces a None (the module's AppendOutput)."""
    outs = [types.output(k) for k in kinds if not k.is_input]
    result = types.result(rk)
    if not outs:
        return result
    if isinstance(rk, VoidResult):
        items = outs
        if len(items) == 1:
            return items[0]
    elif result.endswith('| None'):
        # A null result gives the first output alone, not a list.
        return 'Any'
    else:
        items = [result] + outs
    return f'list[{items[0]}]' if len(set(items)) == 1 else 'list[Any]'


def _def(name, params, result, self_=False):
    args = (['self'] if self_ else []) + params
    return f'def {name}({", ".join(args)}) -> {result}: ...'


def records_pyi(res) -> str:
    types = Types(res)
    fns = _functions(res)
    out = [HEAD, 'from typing import Any, ClassVar, Iterator', '',
           'from _libdpcli import SwigPyObject', '',
           'from ._base import Record as _Record', '',
           '__all__ = [']
    out += [f'    {r.name!r},' for r in res.api.records]
    out += [']', '']
    methods = record_methods(res)
    for r in res.api.records:
        out.append(f'class {r.name}(_Record):')
        if r.sized:
            out.append('    def __init__(self, count: int) -> None: ...')
        else:
            out.append('    def __init__(self) -> None: ...')
        for f in r.fields:
            if not _ident(f.name):
                continue
            get, put = types.field(f)
            if f.ro:
                out += ['    @property', f'    def {f.name}(self) -> {get}: ...']
            elif get == put:
                out.append(f'    {f.name}: {get}')
            else:
                out += ['    @property', f'    def {f.name}(self) -> {get}: ...',
                        f'    @{f.name}.setter', f'    def {f.name}(self, value: {put}) -> None: ...']
        fields = {f.name for f in r.fields}
        item = 'Any'
        names = set()
        for meth, fname in methods.get(r.name, ()):
            if meth in fields or not (_ident(meth) or meth.endswith('__')):
                continue
            names.add(meth)
            params, result = signature(res, fns[fname], types, drop_first=True)
            if meth == '__repr__':
                result = 'str'
            if meth == '__getitem__':
                item = result
            out.append('    ' + _def(meth, params, result, self_=True))
        if '__getitem__' in names:
            if '__len__' in names:
                out.append(f'    def __iter__(self) -> Iterator[{item}]: ...')
            else:
                out.append('    __iter__: ClassVar[None]  # type: ignore[assignment]')
        out.append('')
    return '\n'.join(out)


def variables_pyi(res) -> str:
    out = [HEAD, 'from typing import Any', '', 'from ._base import GlobalVariables as _GlobalVariables',
           '', '__all__ = ["GlobalVariables", "cvar"]', '',
           'class GlobalVariables(_GlobalVariables):']
    for n in variable_names(res):
        # The description gives no types: the reads are the module's own.
        out += ['    @property', f'    def {n}(self) -> Any: ...',
                f'    @{n}.setter', f'    def {n}(self, value: Any) -> None: ...']
    out += ['', 'cvar: GlobalVariables', '']
    return '\n'.join(out)


def module_pyi(res, module_name) -> str:
    types = Types(res, '_r.')
    out = [HEAD, 'from typing import Any, ClassVar, Protocol, type_check_only', '',
           'import libdpcli._records as _r',
           'from libdpcli._base import Record as _Record', '',
           '# The module\'s runtime types have no names in it.', '',
           '@type_check_only',
           'class SwigPyObject:',
           '    """A wrapped native pointer."""',
           '    def disown(self) -> None: ...',
           '    def acquire(self) -> None: ...',
           '    def own(self, value: object = ..., /) -> bool: ...',
           '    def append(self, other: SwigPyObject, /) -> None: ...',
           '    def next(self) -> SwigPyObject | None: ...',
           '    def __int__(self) -> int: ...',
           '    def __eq__(self, other: object, /) -> bool: ...',
           '    def __ne__(self, other: object, /) -> bool: ...',
           '    __hash__: ClassVar[None]  # type: ignore[assignment]', '',
           '@type_check_only',
           'class swigvarlink(Protocol):',
           '    """The global variables: read-only, typed by the module."""']
    for n in variable_names(res):
        out += ['    @property', f'    def {n}(self) -> Any: ...']
    out += ['', 'cvar: swigvarlink', '',
            'def SWIG_PyInstanceMethod_New(func: Any, /) -> Any: ...',
            '# The shadow layer\'s record classes, made from the module\'s table:',
            '# (class, constructor doc, sized, "method=function ...").',
            'def _shadow_classes(base: type, metaclass: type, module: str, /) -> '
            'list[tuple[type, str, bool, str]]: ...']
    for c in res.api.constants.constants:
        out.append(f'{c.name}: {"str" if c.kind == "str" else "int"}')
    for fn in res.api.functions:
        if not fn.py or fn.py == 'form':
            continue
        params, result = signature(res, fn, types)
        out.append(_def(fn.name, params, result))
    for r in res.api.records:
        rec = f'{types.pointer_arg(r.mangled)} | None'
        ctor = 'count: int, /' if r.sized else ''
        out.append(f'def new_{r.name}({ctor}) -> SwigPyObject: ...')
        out.append(f'def delete_{r.name}(record: {rec}, /) -> None: ...')
        out.append(f'def {r.name}_swigregister(cls: Any, /) -> None: ...')
        for f in r.fields:
            get, put = types.field(f)
            out.append(f'def {r.name}_{f.name}_get(record: {rec}, /) -> {get}: ...')
            if not f.ro:
                out.append(f'def {r.name}_{f.name}_set(record: {rec}, value: {put}, /) -> None: ...')
    return '\n'.join(out) + '\n'


def module_names(res):
    """The public names of the module, in its stub's order."""
    names = ['cvar', 'SWIG_PyInstanceMethod_New']
    names += [c.name for c in res.api.constants.constants]
    names += [fn.name for fn in res.api.functions if fn.py and fn.py != 'form']
    for r in res.api.records:
        names += [f'new_{r.name}', f'delete_{r.name}', f'{r.name}_swigregister']
        for f in r.fields:
            names.append(f'{r.name}_{f.name}_get')
            if not f.ro:
                names.append(f'{r.name}_{f.name}_set')
    return names


def package_pyi(res, module_name) -> str:
    """The shadow layer's package: the module's names, the record classes
    and their base, and the view of cvar, as its __all__ says."""
    out = [HEAD, f'from {module_name} import *', '',
           'from ._base import Record as Record',
           'from ._records import *',
           'from ._variables import cvar as cvar', '', '__all__ = [', "    'Record',"]
    out += [f'    {r.name!r},' for r in res.api.records]
    out += [f'    {n!r},' for n in module_names(res)]
    out += [']', '']
    return '\n'.join(out)


def outputs(res, module_name):
    return {
        '_records.pyi': records_pyi(res),
        '_variables.py': variables_py(res, module_name),
        '_variables.pyi': variables_pyi(res),
        '__init__.pyi': package_pyi(res, module_name),
        f'{module_name}.pyi': module_pyi(res, module_name),
    }
