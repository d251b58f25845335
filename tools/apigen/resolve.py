"""Resolves the description's C type spellings: descriptors, storage,
conversion rules and the C declarations of the generated code."""
from __future__ import annotations

import re
from dataclasses import dataclass

from .model import BUILTIN_SCALARS, STORAGE, DescriptionError, norm

def eval_dim(text: str, where: str) -> int:
    if not re.fullmatch(r'[\d\s()*+]*', text):
        raise DescriptionError(f'{where}: cannot read array bound {text!r}')
    return int(eval(text)) if text.strip() else 0  # digits and + * ( ) only


@dataclass
class CType:
    """A parsed type spelling: base name, constness, pointer depth, dims."""
    spelling: str
    base: str
    const: bool
    depth: int
    dims: list            # list of ints; 0 for [] / [0]
    dim_texts: list


def parse_ctype(spelling: str, where: str = '') -> CType:
    s = ' '.join(spelling.split())
    dims, dim_texts = [], []
    while True:
        m = re.search(r'\s*\[([^\[\]]*)\]\s*$', s)
        if not m:
            break
        dim_texts.insert(0, m.group(1))
        dims.insert(0, eval_dim(m.group(1), where))
        s = s[:m.start()]
    depth = 0
    while s.endswith('*'):
        depth += 1
        s = s[:-1].rstrip()
    words = s.split()
    const = 'const' in words
    words = [w for w in words if w != 'const']
    if words and words[0] in ('struct', 'enum', 'union'):
        words = words[1:]
    return CType(spelling, ' '.join(words), const, depth, dims, dim_texts)


class Resolver:
    def __init__(self, api):
        self.api = api
        t = api.types
        self.records = {r.name: r for r in api.records}
        desc = {}

        def add(m, pretty, where):
            if m in desc:
                raise DescriptionError(f'{where}: descriptor {m} made twice')
            desc[m] = pretty
        for r in api.records:
            add(r.mangled, r.pretty, r.where)
        for e in t.enums:
            add('_p_' + e, f'enum {e} *|{e} *', 'types')
        for v in t.values:
            add('_p_' + v, f'{v} *', 'types')
        for m, p in t.descriptors.items():
            add(m, p, 'types')
        self.pretty = desc
        self.order = sorted(desc, key=lambda s: s.encode())
        self.index = {m: i for i, m in enumerate(self.order)}
        self.alias = {}
        for m in self.order:
            for alt in desc[m].split('|'):
                self.alias.setdefault(norm(alt), m)
        self.enums = set(t.enums)
        # Types known only by a plain descriptor "X *": messages whose layout
        # the module does not fix.
        known = set(self.records) | set(t.values)
        self.opaque_structs = [m[3:] for m, pretty in t.descriptors.items()
                               if pretty == f'{m[3:]} *' and m[3:] not in known
                               and not self.storage(m[3:])]

    # ---- scalars

    def storage(self, name: str):
        """Storage code of a scalar type name, or None."""
        t = self.api.types
        if name in t.scalars:
            return t.scalars[name]
        if name in self.enums:
            return 'i32'
        return BUILTIN_SCALARS.get(name)

    def sizeof(self, name: str, where: str) -> int:
        st = self.storage(name)
        if st:
            return STORAGE[st].size
        if name in self.records:
            return self.records[name].size
        if name in self.api.types.chars:
            return self.api.types.chars[name][0]
        if name in self.api.types.values:
            return self.api.types.values[name]
        if name in self.api.types.byte_arrays:
            return self.api.types.byte_arrays[name]
        if name in self.opaque_structs:
            return 1  # a message of its own layout, walked byte by byte
        raise DescriptionError(f'{where}: unknown type {name!r}')

    # ---- descriptors

    def pointer_to(self, spelling: str, where: str) -> str:
        """Mangled name of the descriptor for a pointer to `spelling`."""
        key = norm(spelling + ' *')
        if key in self.alias:
            return self.alias[key]
        ct = parse_ctype(spelling, where)
        plain = norm(ct.base + '*' * ct.depth + ''.join(f'[{d}]' for d in ct.dim_texts))
        for k in (norm(ct.base + ' ' + '*' * (ct.depth + 1)), plain + '*'):
            if k in self.alias:
                return self.alias[k]
        st = self.storage(ct.base)
        if st and not ct.dims:
            k = norm(STORAGE[st].spelling + ' ' + '*' * (ct.depth + 1))
            if k in self.alias:
                return self.alias[k]
        raise DescriptionError(f'{where}: no descriptor for a pointer to {spelling!r}')

    def row_pointer(self, elem: str, inner_dims: list, where: str) -> str:
        """Descriptor of `elem (*)[K]...`, the row type of a 2-D array."""
        dims = ''.join(f'[{d}]' for d in inner_dims)
        st = self.storage(elem)
        cands = [norm(f'{elem} (*){dims}')]
        if st:
            cands.append(norm(f'{STORAGE[st].spelling} (*){dims}'))
        for k in cands:
            if k in self.alias:
                return self.alias[k]
        raise DescriptionError(f'{where}: no descriptor for {elem} (*){dims}')

    def idx(self, mangled: str) -> int:
        return self.index[mangled]


def classify_param(res, spelling: str, where: str):
    """The kind of a parameter by its C type (kinds.classify_param)."""
    from .kinds import classify_param as classify
    return classify(res, spelling, where)
