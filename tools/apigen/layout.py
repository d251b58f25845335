"""C++ record layouts: packed structures whose every size and field offset
is checked at compile time, shared by the module and the stand-in
libraries."""
from __future__ import annotations

from .model import STORAGE, DescriptionError
from .resolve import parse_ctype

CXX_KEYWORDS = set('''alignas alignof and asm auto bitand bitor bool break case
catch char class compl const constexpr const_cast continue decltype default
delete do double dynamic_cast else enum explicit export extern false float for
friend goto if inline int long mutable namespace new noexcept not nullptr
operator or private protected public register reinterpret_cast return short
signed sizeof static static_assert static_cast struct switch template this
throw true try typedef typeid typename union unsigned using virtual void
volatile wchar_t while xor'''.split())


def c_name(name: str) -> str:
    return name + '_' if name in CXX_KEYWORDS else name



def prelude(res) -> str:
    t = res.api.types
    out = ['#include <stddef.h>', '#include <stdint.h>', '']
    for name, st in t.scalars.items():
        out.append(f'typedef {STORAGE[st].fixed} {name};')
    for e in t.enums:
        out.append(f'typedef int32_t {e};')
    for name, (n, _) in t.chars.items():
        out.append(f'typedef char {name}[{n}];')
    for name, decl in t.funcptrs.items():
        out.append(f'typedef {decl.replace("(*)", f"(*{name})", 1)};')
    for name in t.opaques:
        out.append(f'typedef void *{name};')
    for name, size in t.values.items():
        out.append(f'typedef struct {name} {{ unsigned char bytes[{size}]; }} {name};')
    for name in res.opaque_structs:
        out.append(f'typedef struct {name} {name};  // layout is the library\'s')
    for name, n in t.byte_arrays.items():
        if name not in t.scalars:
            out.append(f'typedef unsigned char {name}[{n}];')
    return '\n'.join(out) + '\n'


def _elem_c(res, base: str, where: str) -> str:
    if base in res.opaque_structs:
        return 'unsigned char'
    if base in res.records:
        return base
    st = res.storage(base)
    if st or base in res.api.types.byte_arrays or base in res.api.types.chars:
        return base
    raise DescriptionError(f'{where}: unknown element type {base!r}')


def field_rep(res, rec, f):
    """(C type, name, dims suffix) of a field's storage, or None for bits."""
    where = f.where
    n = c_name(f.name)
    if f.access in ('u8', 'u16', 'u32', 'u64', 'i32', 'bool'):
        st = res.storage(f.ctype)
        if st and STORAGE[st].size == f.width:
            return (f.ctype, n, '')
        signed = f.access == 'i32'
        return ({1: 'int8_t' if signed else 'uint8_t', 2: 'uint16_t', 4: 'uint32_t',
                 8: 'uint64_t'}[f.width], n, '')
    if f.access == 'bits':
        return None
    if f.access == 'text':
        return ('char', n, f'[{f.width}]')
    if f.access == 'mac':
        return ('unsigned char', n, '[6]')
    if f.access in ('array', 'flex'):
        ct = parse_ctype(f.ctype, where)
        if not ct.dims or ct.depth:
            raise DescriptionError(f'{where}: {f.access} field needs an array type')
        elem = _elem_c(res, ct.base, where)
        total = 1 if elem == 'unsigned char' and f.access == 'flex' \
            else res.sizeof(ct.base, where)
        for d in ct.dims:
            total *= d
        if f.access == 'array' and total != f.width:
            raise DescriptionError(f'{where}: array of {total} bytes in a {f.width}-byte field')
        dims = ''.join(f'[{d}]' for d in ct.dims)
        return (elem, n, dims)
    if f.access == 'record':
        if f.ctype not in res.records:
            raise DescriptionError(f'{where}: {f.ctype} is not a record')
        if res.records[f.ctype].size != f.width:
            raise DescriptionError(f'{where}: nested record size differs from width')
        return (f.ctype, n, '')
    if f.access == 'ptr':
        return (f.ctype, n, '')
    if f.access == 'string':
        return ('char *', n, '')
    if f.access == 'value':
        return (f.ctype, n, '')
    raise DescriptionError(f'{where}: unhandled access {f.access}')


def _deps(res, rec):
    for f in rec.fields:
        if f.access in ('record', 'array', 'flex'):
            base = parse_ctype(f.ctype).base
            if base in res.records and base != rec.name:
                yield base


def ordered_records(res):
    done, out = set(), []

    def visit(name, stack=()):
        if name in done:
            return
        if name in stack:
            raise DescriptionError(f'records nest in a cycle: {stack}')
        for d in _deps(res, res.records[name]):
            visit(d, stack + (name,))
        done.add(name)
        out.append(res.records[name])
    for r in res.api.records:
        visit(r.name)
    return out


def _decl(ctype, name, dims):
    if ctype.endswith('*'):
        return f'{ctype}{name}{dims}'
    return f'{ctype} {name}{dims}'


def record_struct(res, rec) -> str:
    tag = rec.tag or rec.name
    fields = sorted(rec.fields, key=lambda f: (f.offset, -f.width))
    groups, cur, end = [], [], -1
    for f in fields:
        if cur and f.offset < end:
            cur.append(f)
            end = max(end, f.offset + f.width)
        else:
            if cur:
                groups.append(cur)
            cur, end = [f], f.offset + f.width
    if cur:
        groups.append(cur)
    body, pos, pads = [], 0, [0]

    def pad(n, into):
        if n > 0:
            into.append(f'  unsigned char _pad{pads[0]}[{n}];')
            pads[0] += 1

    for g in groups:
        start = g[0].offset
        gend = max(f.offset + f.width for f in g)
        pad(start - pos, body)
        members, seen_bits = [], set()
        for f in g:
            rep = field_rep(res, rec, f)
            if rep is None:
                key = (f.offset, f.width)
                if key in seen_bits:
                    continue
                seen_bits.add(key)
                rep = ('unsigned char', f'_bits{f.offset}', f'[{f.width}]')
            members.append((f, rep))
        if len(members) == 1 and members[0][0].offset == start:
            f, (ct, n, dims) = members[0]
            body.append('  ' + _decl(ct, n, dims) + ';')
        else:
            body.append('  union {')
            for f, (ct, n, dims) in members:
                inner = []
                pad(f.offset - start, inner)
                inner.append('  ' + _decl(ct, n, dims) + ';')
                body.append('    struct {')
                body += ['    ' + line for line in inner]
                body.append('    };')
            body.append('  };')
        pos = max(pos, gend)
    pad(rec.size - pos, body)
    checks = [f'static_assert(sizeof({tag}) == {rec.size}, "size of {rec.name}");']
    for f in rec.fields:
        if f.access != 'bits':
            checks.append(f'static_assert(offsetof({tag}, {c_name(f.name)}) == {f.offset}, '
                          f'"offset of {rec.name}.{f.name}");')
    text = f'struct {tag} {{\n' + '\n'.join(body) + '\n};\n'
    if rec.tag:
        text += f'typedef struct {rec.tag} {rec.name};\n'
    return text + '\n'.join(checks) + '\n'


def records_header(res) -> str:
    out = ['// Generated from the API description. Do not edit.',
           '#ifndef DP_RECORDS_H', '#define DP_RECORDS_H', '', prelude(res)]
    for r in res.api.records:
        tag = r.tag or r.name
        out.append(f'struct {tag};')
        if r.tag:
            out.append(f'typedef struct {r.tag} {r.name};')
    out += ['', '#pragma pack(push, 1)',
            '#pragma GCC diagnostic push',
            '#pragma GCC diagnostic ignored "-Wpedantic"']
    for r in ordered_records(res):
        out.append(record_struct(res, r).replace(
            f'typedef struct {r.tag} {r.name};\n', '') if r.tag else record_struct(res, r))
    out += ['#pragma GCC diagnostic pop', '#pragma pack(pop)', '', '#endif', '']
    return '\n'.join(out)
