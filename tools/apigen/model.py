"""Reads the API description into plain objects and resolves C types.

The formats are described in api/README.md. Errors name the file and line,
since the description is edited by hand.
"""
from __future__ import annotations

import os
import re
from dataclasses import dataclass, field


class DescriptionError(Exception):
    pass


def _strip_comment(line: str) -> str:
    out, quoted, i = [], False, 0
    while i < len(line):
        ch = line[i]
        if ch == '\\' and quoted and i + 1 < len(line):
            out.append(line[i:i + 2])
            i += 2
            continue
        if ch == '"':
            quoted = not quoted
        elif ch == '#' and not quoted:
            break
        out.append(ch)
        i += 1
    return ''.join(out).rstrip()


def _lines(path: str):
    with open(path, encoding='utf-8') as f:
        for no, raw in enumerate(f, 1):
            line = _strip_comment(raw.rstrip('\n'))
            if line.strip():
                yield no, line


def _unquote(text: str, where: str) -> str:
    if len(text) < 2 or text[0] != '"' or text[-1] != '"':
        raise DescriptionError(f'{where}: expected a quoted string, got {text!r}')
    body, out, i = text[1:-1], [], 0
    while i < len(body):
        if body[i] == '\\':
            if i + 1 >= len(body) or body[i + 1] not in '"\\':
                raise DescriptionError(f'{where}: bad escape in {text!r}')
            out.append(body[i + 1])
            i += 2
        else:
            out.append(body[i])
            i += 1
    return ''.join(out)


def norm(ctype: str) -> str:
    """The spelling of a C type with all blanks removed: the lookup key."""
    return re.sub(r'\s+', '', ctype)


# ---------------------------------------------------------------- constants

@dataclass
class Constant:
    name: str
    kind: str          # 'int', 'u64' or 'str'
    value: object
    status: bool = False


@dataclass
class ConstantTable:
    items: list = field(default_factory=list)     # Constant or ('@', directive, arg)
    unsupported: str = ''  # the status of a function that is not simulated

    @property
    def constants(self):
        return [c for c in self.items if isinstance(c, Constant)]


_INT = r'-?(?:0[xX][0-9a-fA-F]+|\d+)'


def read_constants(path: str) -> ConstantTable:
    table, in_status, seen = ConstantTable(), False, set()
    for no, line in _lines(path):
        where = f'{path}:{no}'
        s = line.strip()
        if s.startswith('@'):
            parts = s[1:].split()
            if parts == ['cvar']:
                table.items.append(('@', 'cvar', None))
            elif len(parts) == 2 and parts[0] == 'var':
                table.items.append(('@', 'var', parts[1]))
            elif parts == ['status', 'begin']:
                in_status = True
            elif parts == ['status', 'end']:
                in_status = False
            elif len(parts) == 3 and parts[:2] == ['status', 'unsupported']:
                table.unsupported = parts[2]
            else:
                raise DescriptionError(f'{where}: unknown directive {s!r}')
            continue
        m = re.fullmatch(r'(\w+)\s*=\s*(.+)', s)
        if not m:
            raise DescriptionError(f'{where}: expected NAME = VALUE')
        name, val = m.group(1), m.group(2).strip()
        if name in seen:
            raise DescriptionError(f'{where}: {name} defined twice')
        seen.add(name)
        if val.startswith('"'):
            c = Constant(name, 'str', _unquote(val, where))
        elif re.fullmatch(r'u64\s+' + _INT, val):
            c = Constant(name, 'u64', int(val.split()[1], 0))
        elif re.fullmatch(_INT, val):
            c = Constant(name, 'int', int(val, 0))
        else:
            raise DescriptionError(f'{where}: bad value {val!r}')
        c.status = in_status and c.kind == 'int'
        table.items.append(c)
    return table


# -------------------------------------------------------------------- types

class Storage:
    """One integer storage: everything the emitters need to know of it."""

    def __init__(self, fixed, size, signed, spelling, to_rule, from_rule, field_rule):
        self.fixed = fixed            # the fixed-width C type of layouts
        self.size = size
        self.signed = signed
        self.spelling = spelling      # the pointee of its base descriptor
        self.to_rule = to_rule        # Python to native, for arguments
        self.from_rule = from_rule    # native to Python
        self.field_rule = field_rule  # the accessors' rule code

    def __iter__(self):  # (fixed, size, signed), as layouts unpack it
        return iter((self.fixed, self.size, self.signed))


STORAGE = {
    'u8': Storage('uint8_t', 1, False, 'unsigned char', 'ToUnsignedChar', 'FromUnsignedLong', 'R_UCHAR'),
    'u16': Storage('uint16_t', 2, False, 'unsigned short', 'ToUnsignedShort', 'FromUnsignedLong', 'R_USHORT'),
    'u32': Storage('uint32_t', 4, False, 'unsigned int', 'ToUnsignedInt', 'FromUnsignedLong', 'R_UINT'),
    'u64': Storage('uint64_t', 8, False, 'unsigned long long', 'ToUnsignedLongLong',
                   'FromUnsignedLongLong', 'R_ULL'),
    'i8': Storage('int8_t', 1, True, 'signed char', None, None, 'R_INT'),
    'i16': Storage('int16_t', 2, True, 'short', None, None, 'R_INT'),
    'i32': Storage('int32_t', 4, True, 'int', 'ToInt', 'FromLong', 'R_INT'),
    'i64': Storage('int64_t', 8, True, 'long long', None, None, 'R_ULL'),
    'char': Storage('char', 1, True, 'char', 'ToChar', 'FromChar', 'R_CHAR'),
    'size': Storage('size_t', 8, False, 'size_t', 'ToSize', 'FromUnsignedLong', 'R_SIZE'),
}

# Built-in C spellings and their storage.
BUILTIN_SCALARS = {
    'int': 'i32', 'unsigned int': 'u32', 'short': 'i16', 'unsigned short': 'u16',
    'char': 'char', 'signed char': 'i8', 'unsigned char': 'u8',
    'long long': 'i64', 'unsigned long long': 'u64', 'size_t': 'size',
}


@dataclass
class Types:
    enums: list = field(default_factory=list)
    scalars: dict = field(default_factory=dict)      # name -> storage
    chars: dict = field(default_factory=dict)        # name -> (N, spelling)
    funcptrs: dict = field(default_factory=dict)     # name -> declarator
    opaques: list = field(default_factory=list)
    values: dict = field(default_factory=dict)       # name -> size
    byte_arrays: dict = field(default_factory=dict)  # name -> N (unsigned char [N])
    descriptors: dict = field(default_factory=dict)  # mangled -> pretty


def read_types(path: str) -> Types:
    t = Types()
    for no, line in _lines(path):
        where = f'{path}:{no}'
        parts = line.split(None, 1)
        kw, rest = parts[0], (parts[1] if len(parts) > 1 else '')
        if kw == 'enum' and re.fullmatch(r'\w+', rest):
            t.enums.append(rest)
        elif kw == 'scalar':
            m = re.fullmatch(r'(\w+)\s+(\w+)', rest)
            if not m or m.group(2) not in STORAGE:
                raise DescriptionError(f'{where}: expected scalar NAME STORAGE')
            t.scalars[m.group(1)] = m.group(2)
        elif kw == 'chars':
            m = re.fullmatch(r'(\w+)\s+(\d+)\s+(".*")', rest)
            if not m:
                raise DescriptionError(f'{where}: expected chars NAME N "SPELLING"')
            t.chars[m.group(1)] = (int(m.group(2)), _unquote(m.group(3), where))
        elif kw == 'funcptr':
            m = re.fullmatch(r'(\w+)\s+(".*")', rest)
            if not m:
                raise DescriptionError(f'{where}: expected funcptr NAME "DECL"')
            t.funcptrs[m.group(1)] = _unquote(m.group(2), where)
        elif kw == 'opaque' and re.fullmatch(r'\w+', rest):
            t.opaques.append(rest)
        elif kw == 'value':
            m = re.fullmatch(r'(\w+)\s+(\d+)', rest)
            if not m:
                raise DescriptionError(f'{where}: expected value NAME SIZE')
            t.values[m.group(1)] = int(m.group(2))
        elif kw == 'bytes':
            m = re.fullmatch(r'(\w+)\s+(\d+)', rest)
            if not m:
                raise DescriptionError(f'{where}: expected bytes NAME N')
            t.byte_arrays[m.group(1)] = int(m.group(2))
        elif kw == 'descriptor':
            m = re.fullmatch(r'(\w+)\s+(".*")', rest)
            if not m:
                raise DescriptionError(f'{where}: expected descriptor MANGLED "PRETTY"')
            t.descriptors[m.group(1)] = _unquote(m.group(2), where)
        else:
            raise DescriptionError(f'{where}: cannot read {line.strip()!r}')
    return t


# ------------------------------------------------------------------ records

ACCESS = {'u8', 'u16', 'u32', 'u64', 'i32', 'bool', 'text', 'mac', 'array',
          'flex', 'record', 'ptr', 'string', 'value'}


@dataclass
class Field:
    name: str
    offset: int
    width: int
    access: str
    ctype: str
    ro: bool = False
    bit_lo: int = 0
    bit_hi: int = 0
    where: str = ''


@dataclass
class Record:
    name: str
    size: int
    form: str = 'struct'      # struct, plain, union
    tag: str | None = None
    # Constructed with an element count: (base bytes, bytes per element,
    # the count field that receives the count).
    sized: tuple | None = None
    area: str = ''
    fields: list = field(default_factory=list)
    where: str = ''

    @property
    def mangled(self) -> str:
        return '_p_' + (self.tag or self.name)

    @property
    def pretty(self) -> str:
        if self.tag:
            return f'struct {self.tag} *|{self.name} *'
        if self.form == 'plain':
            return f'{self.name} *'
        return f'{self.form} {self.name} *|{self.name} *'


def read_records(path: str, area: str) -> list:
    records, cur = [], None
    for no, line in _lines(path):
        where = f'{path}:{no}'
        if not line[0].isspace():
            parts = line.split()
            if parts[0] != 'record' or len(parts) < 3 or not parts[2].isdigit():
                raise DescriptionError(f'{where}: expected record NAME SIZE')
            cur = Record(parts[1], int(parts[2]), area=area, where=where)
            for opt in parts[3:]:
                if opt in ('plain', 'union'):
                    cur.form = opt
                elif opt.startswith('tag='):
                    cur.tag = opt[4:]
                elif re.fullmatch(r'sized=\d+\+\d+\*\w+', opt):
                    base, rest = opt[6:].split('+')
                    per, count = rest.split('*')
                    cur.sized = (int(base), int(per), count)
                else:
                    raise DescriptionError(f'{where}: unknown record option {opt!r}')
            records.append(cur)
            continue
        if cur is None:
            raise DescriptionError(f'{where}: field outside a record')
        m = re.fullmatch(r'\s+(\w+)\s+(\d+)\s+(\d+)\s+(\S+)(\s+ro)?\s*:\s*(.+)', line)
        if not m:
            raise DescriptionError(f'{where}: expected FIELD OFFSET WIDTH ACCESS [ro] : TYPE')
        f = Field(m.group(1), int(m.group(2)), int(m.group(3)), m.group(4),
                  ' '.join(m.group(6).split()), bool(m.group(5)), where=where)
        bm = re.fullmatch(r'bits:(\d+)-(\d+)', f.access)
        if bm:
            f.access, f.bit_lo, f.bit_hi = 'bits', int(bm.group(1)), int(bm.group(2))
            if f.bit_lo > f.bit_hi or f.bit_hi >= 8 * f.width:
                raise DescriptionError(f'{where}: bit range outside the storage')
        elif f.access not in ACCESS:
            raise DescriptionError(f'{where}: unknown access kind {f.access!r}')
        if f.offset + f.width > cur.size:
            raise DescriptionError(f'{where}: field ends past the record size')
        if any(g.name == f.name for g in cur.fields):
            raise DescriptionError(f'{where}: field {f.name} listed twice')
        cur.fields.append(f)
    for r in records:
        if r.sized and not any(f.name == r.sized[2] and f.width == 4 for f in r.fields):
            raise DescriptionError(f'{r.where}: the count field {r.sized[2]} is not a 4-byte field')
    return records


# ---------------------------------------------------------------- functions

@dataclass
class Param:
    ctype: str            # the library parameter's C type
    mode: str = 'in'      # in, out, outtext, bytes, varargs, sizeof, ...
    size: int = 0         # text capacity for outtext; pointer position for sizeof
    name: str = ''


@dataclass
class Function:
    name: str
    library: str
    params: list
    result: str
    attrs: dict
    family: str = ''
    where: str = ''

    @property
    def py(self):
        return self.attrs.get('py')


def _split_params(text: str):
    parts, depth, cur = [], 0, []
    for ch in text:
        if ch == ',' and depth == 0:
            parts.append(''.join(cur))
            cur = []
            continue
        depth += ch in '(['
        depth -= ch in ')]'
        cur.append(ch)
    if ''.join(cur).strip():
        parts.append(''.join(cur))
    return [' '.join(p.split()) for p in parts]


def _read_params(text: str, where: str = ''):
    params = []
    for p in _split_params(text):
        pname = ''
        if '$' in p:
            p, pname = (x.strip() for x in p.split('$', 1))
        if p == '...':
            params.append(Param('...', 'varargs'))
        elif p.startswith('size-of '):
            m = re.fullmatch(r'size-of\s+(\d+)\s+(.+)', p)
            if not m:
                raise DescriptionError(f'{where}: expected size-of K TYPE, got {p!r}')
            # The pointer is converted before the size is checked against it,
            # and its native position is its argument number.
            k = int(m.group(1))
            if not (1 <= k <= len(params) and params[k - 1].ctype.endswith('*')
                    and not re.fullmatch(r'(const )?char( const)? \*', params[k - 1].ctype)
                    and all(q.mode in ('in', 'bounded') for q in params[:k])):
                raise DescriptionError(f'{where}: size-of {k} names no pointer argument '
                                       'before it')
            params.append(Param(m.group(2), 'sizeof', k, pname))
        elif p.startswith('out text '):
            params.append(Param('char *', 'outtext', int(p.split()[2]), pname))
        elif p == 'object':
            params.append(Param('PyObject *', 'object', name=pname))
        else:
            for prefix, mode in PARAM_PREFIXES:
                if p.startswith(prefix + ' '):
                    params.append(Param(p[len(prefix) + 1:], mode, name=pname))
                    break
            else:
                params.append(Param(p, 'in', name=pname))
    return params


# Prefixes of a parameter and the mode they give (api/README.md).
PARAM_PREFIXES = [('out', 'out'), ('bytes-or-text', 'bytes_or_text'), ('bytes', 'bytes'),
                  ('byte', 'lowbyte'), ('bounded', 'bounded'), ('freed', 'freed'),
                  ('value', 'value'), ('release', 'release')]
ATTRS = {'py', 'own', 'stub', 'unguarded', 'sim', 'export', 'form'}


def read_functions(path: str, family: str) -> list:
    library, fns, pending = None, [], None
    entries = []
    for no, line in _lines(path):
        s = line.strip()
        if pending is not None:
            pending[1] += ' ' + s
            if pending[1].count('(') <= pending[1].count(')'):
                entries.append(tuple(pending))
                pending = None
            continue
        if s.startswith('library '):
            library = s.split()[1]
            continue
        if s.split(' ', 1)[0] in ('fn', 'helper', 'form'):
            if s.count('(') > s.count(')'):
                pending = [no, s]
            else:
                entries.append((no, s))
            continue
        raise DescriptionError(f'{path}:{no}: cannot read {s!r}')
    if pending is not None:
        raise DescriptionError(f'{path}:{pending[0]}: unclosed parameter list')
    if any(s.startswith('fn ') for _, s in entries) and library not in ('dpcli', 'fabPublic'):
        raise DescriptionError(f'{path}: missing or unknown library line')
    for no, s in entries:
        where = f'{path}:{no}'
        if re.fullmatch(r'helper\s+\w+', s):
            # A hand-written Python function: only listed in the method table.
            fns.append(Function(s.split()[1], None, [], 'void', {'py': 'hand'}, family, where))
            continue
        m = re.fullmatch(r'(fn|helper|form)\s+(\w+)\s*\((.*)\)\s*->\s*(.+?)\s*(?:\[(.*)\])?', s)
        if not m:
            raise DescriptionError(f'{where}: expected {s.split()[0]} NAME(PARAMS) -> RESULT [ATTRS]')
        attrs = {}
        for a in (m.group(5) or '').split():
            k, _, v = a.partition('=')
            attrs[k] = v or True
        unknown = set(attrs) - ATTRS
        if unknown:
            raise DescriptionError(f'{where}: unknown attribute {sorted(unknown)}')
        helper = m.group(1) == 'helper'
        if helper:
            # The generated wrapper converts and calls the hand-written part.
            attrs['py'] = 'impl'
        if m.group(1) == 'form':
            # One native form of a name that a hand-written dispatcher serves.
            attrs['py'] = 'form'
            attrs['form'] = 1 + sum(1 for f in fns if f.name == m.group(2) and f.py == 'form')
        fns.append(Function(m.group(2), None if helper else library,
                            _read_params(m.group(3), where), m.group(4), attrs, family, where))
    return fns


# -------------------------------------------------------------------- whole

@dataclass
class Api:
    constants: ConstantTable
    types: Types
    records: list
    functions: list

    @property
    def library_functions(self):
        return [f for f in self.functions if f.library and f.py != 'form']


def _listdir(path):
    return sorted(n for n in os.listdir(path) if not n.startswith('.')
                  and not n.endswith('.md')) if os.path.isdir(path) else []


def read_api(root: str, record_order=None, function_order=None) -> Api:
    constants = read_constants(os.path.join(root, 'constants')) \
        if os.path.exists(os.path.join(root, 'constants')) else ConstantTable()
    types = read_types(os.path.join(root, 'types'))
    records = []
    rdir = os.path.join(root, 'records')
    for area in _ordered(_listdir(rdir), record_order):
        records += read_records(os.path.join(rdir, area), area)
    functions = []
    fdir = os.path.join(root, 'functions')
    for fam in _ordered(_listdir(fdir), function_order):
        functions += read_functions(os.path.join(fdir, fam), fam)
    names = {}
    for r in records:
        if r.name in names:
            raise DescriptionError(f'{r.where}: record {r.name} also at {names[r.name]}')
        names[r.name] = r.where
    seen = {}
    for f in functions:
        if f.py == 'form':
            continue
        if f.name in seen:
            raise DescriptionError(f'{f.where}: function {f.name} also at {seen[f.name]}')
        seen[f.name] = f.where
    return Api(constants, types, records, functions)


def _ordered(names, order):
    if not order:
        return names
    first = [n for n in order if n in names]
    return first + [n for n in names if n not in first]
