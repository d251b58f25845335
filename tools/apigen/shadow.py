"""The Python shadow layer: one class per record, registered with the
module so that pointer results come back as instances; and type stubs for
the module and the shadow layer."""
from __future__ import annotations

import keyword

from .kinds import classify, result_kind

HEAD = '# Generated from the API description. Do not edit.\n'

PY_TYPE = {'u8': 'int', 'u16': 'int', 'u32': 'int', 'u64': 'int', 'i32': 'int',
           'bits': 'int', 'bool': 'str', 'text': 'str', 'mac': 'str',
           'string': 'Optional[str]'}

# Kinds whose value a person reads to recognise a record in its repr.
SHOWN = ('u8', 'u16', 'u32', 'u64', 'i32', 'bits', 'text', 'mac', 'string')
SHOWN_MAX = 6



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


def records_py(res, module_name) -> str:
    out = [HEAD, '"""Record classes: one per record of the datapath libraries."""', '',
           f'import {module_name} as _m', '',
           'from ._base import Record as _Record', '', '__all__ = [']
    out += [f'    {r.name!r},' for r in res.api.records]
    out += [']', '']
    methods = record_methods(res)
    for r in res.api.records:
        shown = tuple(f.name for f in r.fields if f.access in SHOWN)[:SHOWN_MAX]
        out.append('')
        out.append(f'class {r.name}(_Record):')
        out.append(f'    """{r.name}: {r.size}-byte record."""')
        out.append('    __slots__ = ()')
        out.append(f'    __swig_destroy__ = _m.delete_{r.name}')
        out.append(f'    _fields = {tuple(f.name for f in r.fields)!r}')
        out.append(f'    _shown = {shown!r}')
        if r.sized:
            out += ['', '    def __init__(self, count):',
                    f'        self.this = _m.new_{r.name}(count)']
        else:
            out += ['', '    def __init__(self):',
                    f'        self.this = _m.new_{r.name}()']
        late = []
        for f in r.fields:
            getter = f'_m.{r.name}_{f.name}_get'
            setter = 'None' if f.ro else f'_m.{r.name}_{f.name}_set'
            prop = f'property({getter}, {setter})'
            if _ident(f.name):
                out.append(f'    {f.name} = {prop}')
            else:
                late.append(f'setattr({r.name}, {f.name!r}, {prop})')
        fields = {f.name for f in r.fields}
        for meth, fn in methods.get(r.name, ()):
            if meth in fields:
                continue
            bound = f'_m.SWIG_PyInstanceMethod_New(_m.{fn})'
            if meth == '__repr__':
                # A released record has no text of its own: the common form
                # says so instead of failing.
                out += ['', '    def __repr__(self):', f'        text = _m.{fn}(self)',
                        '        return _Record.__repr__(self) if text is None else text', '']
            elif _ident(meth) or meth.endswith('__'):
                out.append(f'    {meth} = {bound}')
            else:
                late.append(f'setattr({r.name}, {meth!r}, {bound})')
        names = {meth for meth, _ in methods.get(r.name, ())}
        if '__getitem__' in names:
            # A rejected index answers None, not IndexError: iterating by
            # index would never end. Iterate over the count when there is
            # one, else not at all.
            if '__len__' in names:
                out += ['', '    def __iter__(self):',
                        '        return (self[i] for i in range(len(self)))']
            else:
                out.append('    __iter__ = None')
        if late:
            out.append('')
        out += late
        out.append('')
        out.append(f'_m.{r.name}_swigregister({r.name})')
    return '\n'.join(out) + '\n'


def records_pyi(res) -> str:
    out = [HEAD, 'from typing import Any, Optional', '',
           'from ._base import Record as _Record', '']
    methods = record_methods(res)
    for r in res.api.records:
        out.append(f'class {r.name}(_Record):')
        if r.sized:
            out.append('    def __init__(self, count: int) -> None: ...')
        else:
            out.append('    def __init__(self) -> None: ...')
        for f in r.fields:
            if _ident(f.name):
                out.append(f'    {f.name}: {PY_TYPE.get(f.access, "Any")}')
        fields = {f.name for f in r.fields}
        for meth, _ in methods.get(r.name, ()):
            if meth not in fields and (_ident(meth) or meth.endswith('__')):
                out.append(f'    def {meth}(self, *args: Any) -> Any: ...')
        out.append('')
    return '\n'.join(out)


def module_pyi(res, module_name) -> str:
    out = [HEAD, 'from typing import Any, List, Optional, Union', '',
           'class SwigPyObject:',
           '    def disown(self) -> None: ...',
           '    def acquire(self) -> None: ...',
           '    def own(self, value: Any = ...) -> bool: ...',
           '    def append(self, other: "SwigPyObject") -> None: ...',
           '    def next(self) -> Optional["SwigPyObject"]: ...',
           '    def __int__(self) -> int: ...', '',
           'cvar: Any', '',
           'def SWIG_PyInstanceMethod_New(func: Any) -> Any: ...']
    for c in res.api.constants.constants:
        out.append(f'{c.name}: {"str" if c.kind == "str" else "int"}')
    for fn in res.api.functions:
        if not fn.py or fn.py == 'form':
            continue
        out.append(f'def {fn.name}({stub_params(res, fn)}) -> {stub_result(res, fn)}: ...')
    for r in res.api.records:
        ctor = 'count: int' if r.sized else ''
        out.append(f'def new_{r.name}({ctor}) -> SwigPyObject: ...')
        out.append(f'def delete_{r.name}(record: Any) -> None: ...')
        out.append(f'def {r.name}_swigregister(cls: type) -> None: ...')
        for f in r.fields:
            t = PY_TYPE.get(f.access, 'Any')
            out.append(f'def {r.name}_{f.name}_get(record: Any) -> {t}: ...')
            if not f.ro:
                out.append(f'def {r.name}_{f.name}_set(record: Any, value: Any) -> None: ...')
    return '\n'.join(out) + '\n'


def stub_params(res, fn):
    """The Python parameters of a function, typed by their kinds."""
    if fn.py == 'hand':
        return '*args: Any'
    args = []
    for p in fn.params:
        if p.mode == 'varargs':
            args.append('*ignored: Any')
            continue
        k = classify(res, p, fn.where)
        if not k.is_input:
            continue
        t = k.py_type
        if k.kind in ('str', 'ptr', 'voidptr', 'funcptr'):
            t = f'Optional[{t}]' if t != 'Any' else 'Any'
        args.append(f'arg{len(args) + 1}: {t}')
    return ', '.join(args)


def stub_result(res, fn):
    if fn.py == 'hand':
        return 'Any'
    t = result_kind(res, fn).py_type
    outs = [classify(res, p, fn.where).py_type for p in fn.params
            if p.mode in ('out', 'outtext')]
    return 'List[Any]' if outs else t


def outputs(res, module_name):
    return {
        '_records.py': records_py(res, module_name),
        '_records.pyi': records_pyi(res),
        f'{module_name}.pyi': module_pyi(res, module_name),
    }
