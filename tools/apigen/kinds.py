"""Parameter and result kinds: everything the emitters need to know of one
kind of parameter or result lives in its class here (the wrapper's
declaration, conversion, call argument, output and release; the stand-in's
call log; the stub's Python type), so that a new kind is one class."""
from __future__ import annotations

from .model import STORAGE, DescriptionError, norm
from .resolve import parse_ctype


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


def dpt(mangled: str) -> str:
    return 'DPT' + mangled


# ---------------------------------------------------------------- parameters

class ParamKind:
    """One parameter of a wrapper. `i` is its position among the native
    parameters; inputs also have a Python position (`obj`, `msg`)."""
    kind = ''
    is_input = True
    py_type = 'Any'
    desc = ''
    n = 0
    rule = ''
    storage = ''
    c_type = ''

    def __init__(self, ctype: str):
        self.ctype = ctype

    def decl(self, i) -> list:
        return []

    def convert(self, i, obj) -> str:
        """Code that converts `obj`, leaving a result code in `res`; empty
        when the kind raises by itself and jumps to fail."""
        return ''

    def arg(self, i) -> str:
        raise NotImplementedError

    def checked(self, i, text) -> str:
        """Code run once the value converted (`text`: the argument's "in
        method" text), which may raise and jump to fail."""
        return ''

    def after(self, i) -> list:
        """Code run once the call succeeded, before the release."""
        return []

    def release(self, i) -> list:
        return []

    def output(self, i) -> str | None:
        return None

    def log(self, i) -> str:
        return f'dpsim::log_addr(c, (const void *)a{i});'


class StrParam(ParamKind):
    kind, py_type, c_type = 'str', 'str', 'char *'

    def decl(self, i):
        # Short texts are copied into the wrapper's own frame, not the heap.
        return [f'char *buf{i} = nullptr; int alloc{i} = 0; char room{i}[128];']

    def convert(self, i, obj):
        return f'res = dp::ToCharPtrIn({obj}, &buf{i}, &alloc{i}, room{i}, sizeof room{i});'

    def arg(self, i):
        return f'({self.ctype})buf{i}'

    def release(self, i):
        return [f'dp::release_chars(buf{i}, alloc{i});']

    def log(self, i):
        return f'dpsim::log_str(c, a{i});'


class ConstStrParam(StrParam):
    """A `char const *` text: the library only reads it during the call, so
    it gets the str's own UTF-8 form, which the argument tuple keeps alive;
    anything else converts as for `char *`."""

    def decl(self, i):
        return [f'char *buf{i} = nullptr; int alloc{i} = 0;']

    def convert(self, i, obj):
        return f'res = dp::ToConstCharPtrIn({obj}, &buf{i}, &alloc{i});'


class FlagPtrParam(StrParam):
    """A pointer to a one-byte flag type (`hyp_Bool *`), whose descriptor is
    that of `char *`: converted as a text argument, so a str is passed as a
    fresh copy. The library sees a pointer to one flag, not a text: its call
    log keeps the address."""
    kind = 'str'

    def log(self, i):
        return ParamKind.log(self, i)


class CharsParam(ParamKind):
    kind, py_type = 'chars', 'str'

    def __init__(self, ctype, n):
        super().__init__(ctype)
        self.n = n

    def decl(self, i):
        return [f'char arr{i}[{self.n or 1}];']

    def convert(self, i, obj):
        return f'res = dp::ToCharArray({obj}, arr{i}, {self.n});'

    def arg(self, i):
        return f'arr{i}'

    def log(self, i):
        return f'dpsim::log_chars(c, a{i}, {self.n});'


class IntParam(ParamKind):
    kind, py_type = 'int', 'int'

    def __init__(self, ctype, storage, low_byte=False):
        super().__init__(ctype)
        self.storage = storage
        self.rule = STORAGE[storage].to_rule
        self.c_type = ctype
        # The library's parameter is one byte although the declared type is
        # wider: converted by the declared type's rule, passed as its low byte.
        self.low_byte = low_byte

    def decl(self, i):
        return [f'{STORAGE[self.storage].spelling} val{i} = 0;']

    def convert(self, i, obj):
        return f'res = dp::{self.rule}({obj}, &val{i});'

    def arg(self, i):
        return f'(uint8_t)val{i}' if self.low_byte else f'({self.ctype})val{i}'

    def log(self, i):
        st = STORAGE[self.storage]
        if self.low_byte:
            return f'dpsim::log_uint(c, (uint64_t)a{i});'
        return (f'dpsim::log_int(c, (int64_t)a{i});' if st.signed
                else f'dpsim::log_uint(c, (uint64_t)a{i});')


class SizeParam(IntParam):
    """`size-of K T`: an integer that tells how many bytes the library reads
    or writes at pointer parameter K. A value larger than the bytes known to
    follow that pointer (a block of the module's) is refused before the
    call; memory that is not the module's is taken as it is."""

    def __init__(self, ctype, storage, of):
        super().__init__(ctype, storage)
        self.of = of  # native index of the pointer parameter

    def checked(self, i, text):
        j = self.of
        message = cstr(f'{text}: %llu bytes, but argument {j + 1} holds %zu')
        return (f'if ((unsigned long long)val{i} > dp::block_room(pin{j}, ptr{j})) {{\n'
                f'    PyErr_Format(PyExc_ValueError, {message},\n'
                f'                 (unsigned long long)val{i}, dp::block_room(pin{j}, ptr{j}));\n'
                '    goto fail;\n  }')


class FuncPtrParam(ParamKind):
    kind = 'funcptr'

    def __init__(self, ctype, desc):
        super().__init__(ctype)
        self.desc, self.c_type = desc, ctype

    def decl(self, i):
        return [f'void *fp{i} = nullptr;']

    def convert(self, i, obj):
        return f'res = dp::ToFunctionPointer({obj}, &fp{i}, dp::T({dpt(self.desc)}));'

    def arg(self, i):
        return f'reinterpret_cast<{self.ctype}>(fp{i})'

    def log(self, i):
        return f'dpsim::log_addr(c, reinterpret_cast<const void *>(a{i}));'


class PtrParam(ParamKind):
    """A pointer to a record or value (desc), or any pointer (no desc). Held
    for the call: a later argument's conversion may run Python code that
    releases this one."""
    kind = 'ptr'

    def __init__(self, ctype, desc=None, c_type=None):
        super().__init__(ctype)
        self.desc = desc
        self.c_type = c_type or ctype
        if desc is None:
            self.kind = 'voidptr'

    # A hand-written part that reads or writes past the record itself gets
    # the bytes known to follow the pointer too (SIZE_MAX: not known).
    bounded = False

    def decl(self, i):
        return [f'void *ptr{i} = nullptr; uint32_t pin{i} = 0;']

    def convert(self, i, obj):
        ty = f'dp::T({dpt(self.desc)})' if self.desc else 'nullptr'
        return f'res = dp::ToPointerPinned({obj}, &ptr{i}, {ty}, 0, &pin{i});'

    def arg(self, i):
        if self.bounded:
            return f'({self.c_type})ptr{i}, dp::block_room(pin{i}, ptr{i})'
        return f'({self.c_type})ptr{i}'

    def release(self, i):
        return [f'dp::unpin(pin{i});']


class FreedParam(PtrParam):
    """A pointer whose memory the call gives back (a release function). Once
    the call succeeds, the wrapped object lets go of it as delete_<C> does:
    it owns nothing and holds null from then on, and the memory goes when
    nothing else holds it."""

    def decl(self, i):
        return super().decl(i) + [f'dp::SwigPyObject *handle{i} = nullptr;']

    def convert(self, i, obj):
        return (f'res = dp::ToPointerHandle({obj}, &ptr{i}, dp::T({dpt(self.desc)}), '
                f'&pin{i}, &handle{i});')

    def checked(self, i, text):
        # A handle that let go already (None gives nothing back, as free()).
        null = cstr('invalid null reference ' + text)
        return (f'if (!ptr{i} && handle{i}) {{ PyErr_SetString(PyExc_ValueError, {null}); '
                'goto fail; }')

    def after(self, i):
        return [f'dp::let_go(handle{i}, ptr{i});']

    def release(self, i):
        return [f'Py_XDECREF((PyObject *)handle{i});'] + super().release(i)


class ValueParam(PtrParam):
    """A record passed by value (`ctype` is the record type): converted as a
    pointer to it, refused when null or when its memory is smaller than the
    record, and copied into the call."""
    kind = 'value'

    def __init__(self, ctype, desc):
        super().__init__(ctype, desc, f'{ctype} const *')

    def checked(self, i, text):
        null = cstr('invalid null reference ' + text)
        return (f'if (!ptr{i}) {{ PyErr_SetString(PyExc_ValueError, {null}); goto fail; }}\n'
                f'  if (!dp::source_room_fits(dp::block_room(pin{i}, ptr{i}), '
                f'sizeof({self.ctype}), {cstr(text)})) goto fail;')

    def arg(self, i):
        return f'*({self.c_type})ptr{i}'


class ReleaseParam(PtrParam):
    """A pointer that the library releases: any wrapped pointer or None,
    except memory that Python owns (a block of the module's, or a pointer
    into one), which its destructor releases; freeing it here too would
    free it twice."""
    kind = 'release'

    def __init__(self, ctype):
        super().__init__(ctype, None, ctype)
        self.kind = 'release'

    def checked(self, i, text):
        owned = cstr(f'{text} is memory that Python owns; only memory that the '
                     'library handed out is released here')
        return f'if (pin{i}) {{ PyErr_SetString(PyExc_ValueError, {owned}); goto fail; }}'


class BytesParam(ParamKind):
    """A bytes object's buffer, passed as its address; any other object
    fails with the interpreter's own TypeError."""
    kind, py_type = 'bytes', 'bytes'

    def decl(self, i):
        return [f'char *bytes{i} = nullptr;']

    def convert(self, i, obj):
        return f'bytes{i} = PyBytes_AsString({obj});\n  if (!bytes{i}) goto fail;'

    def arg(self, i):
        return f'({self.ctype})bytes{i}'


class BytesOrTextParam(BytesParam):
    """A value passed by address: a bytes object's buffer (zero bytes kept),
    or a str's own UTF-8 text; any other object fails with the interpreter's
    own TypeError."""
    kind, py_type = 'bytes_or_text', 'Union[bytes, str]'

    def convert(self, i, obj):
        return (f'bytes{i} = PyBytes_Check({obj}) ? PyBytes_AS_STRING({obj})\n'
                f'      : (char *)PyUnicode_AsUTF8({obj});\n  if (!bytes{i}) goto fail;')


class ObjectParam(ParamKind):
    """The Python object itself, for a hand-written function to read."""
    kind, py_type = 'object', 'Any'

    def arg(self, i):
        return f'obj_{i}'


class OutScalar(ParamKind):
    kind, is_input, py_type = 'out', False, 'int'

    def decl(self, i):
        return [f'{self.ctype[:-1].rstrip()} out{i};']

    def convert(self, i, obj):
        return f'memset(&out{i}, 0, sizeof out{i});'

    def arg(self, i):
        return f'&out{i}'

    def output(self, i):
        return f'dp::FromLong((long)out{i})'


class OutPointer(OutScalar):
    def __init__(self, ctype, desc, py_type):
        super().__init__(ctype)
        self.desc, self.py_type = desc, py_type

    def output(self, i):
        return f'dp::NewPointerObject((void *)out{i}, dp::T({dpt(self.desc)}), 0)'


class OutText(ParamKind):
    kind, is_input, py_type = 'outtext', False, 'str'

    def __init__(self, ctype, n):
        super().__init__(ctype)
        self.n = n

    def decl(self, i):
        return [f'char txt{i}[{self.n + 1}];']

    def convert(self, i, obj):
        return f'memset(txt{i}, 0, sizeof txt{i});'

    def arg(self, i):
        return f'txt{i}'

    def output(self, i):
        return f'(txt{i}[{self.n}] = 0, dp::FromCharPtr(txt{i}))'

    def log(self, i):
        return f'dpsim::log_str(c, a{i});'


def _record_class(res, desc):
    """The shadow class name of a descriptor, for stubs, or None."""
    for r in res.api.records:
        if r.mangled == desc:
            return r.name
    return None


def classify(res, p, where: str) -> ParamKind:
    """The kind of a parameter of the description."""
    if p.mode == 'varargs':
        raise DescriptionError(f'{where}: a variadic function needs a hand-written wrapper')
    if p.mode == 'bytes':
        return BytesParam(p.ctype)
    if p.mode == 'bytes_or_text':
        return BytesOrTextParam(p.ctype)
    if p.mode == 'object':
        return ObjectParam(p.ctype)
    if p.mode == 'outtext':
        return OutText(p.ctype, p.size)
    if p.mode == 'out':
        target = p.ctype[:-1].rstrip()
        if target.endswith('*'):
            desc = res.pointer_to(target[:-1].rstrip().replace('const ', ''), where)
            return OutPointer(p.ctype, desc, _record_class(res, desc) or 'Any')
        return OutScalar(p.ctype)
    if p.mode == 'value':
        kind = ValueParam(p.ctype, res.pointer_to(p.ctype, where))
        kind.py_type = _record_class(res, kind.desc) or 'Any'
        return kind
    kind = classify_param(res, p.ctype, where)
    if p.mode == 'freed':
        if not isinstance(kind, PtrParam) or kind.desc is None:
            raise DescriptionError(f'{where}: freed takes a record pointer type')
        freed = FreedParam(kind.ctype, kind.desc, kind.c_type)
        freed.py_type = kind.py_type
        return freed
    if p.mode == 'release':
        if kind.kind != 'voidptr':
            raise DescriptionError(f'{where}: release takes void *')
        return ReleaseParam(p.ctype)
    if p.mode == 'sizeof':
        if not isinstance(kind, IntParam):
            raise DescriptionError(f'{where}: size-of takes an integer type')
        return SizeParam(kind.ctype, kind.storage, p.size - 1)
    if p.mode == 'bounded':
        if not isinstance(kind, PtrParam):
            raise DescriptionError(f'{where}: bounded takes a pointer type')
        kind.bounded = True
    if p.mode == 'lowbyte':
        if not isinstance(kind, IntParam):
            raise DescriptionError(f'{where}: byte takes an integer type')
        kind.low_byte = True
    return kind


def classify_param(res, spelling: str, where: str) -> ParamKind:
    """The kind of an input parameter by its C type."""
    t = res.api.types
    ct = parse_ctype(spelling, where)
    plain = ct.depth == 0 and not ct.dims
    if ct.depth == 1 and not ct.dims and ct.base != 'char' and res.storage(ct.base) == 'char':
        return FlagPtrParam(spelling)
    if ct.depth == 1 and ct.base == 'char' and not ct.dims:
        return ConstStrParam(spelling) if ct.const else StrParam(spelling)
    if ct.depth == 0 and ct.base == 'char' and len(ct.dims) == 1:
        return CharsParam(spelling, ct.dims[0])
    if plain and ct.base in t.chars:
        return CharsParam(spelling, t.chars[ct.base][0])
    if plain and ct.base in t.funcptrs:
        return FuncPtrParam(ct.base, res.alias[norm(ct.base)])
    if plain and ct.base in t.opaques:
        return PtrParam(spelling, None, ct.base)
    if ct.depth == 1 and ct.base == 'void' and not ct.dims:
        return PtrParam(spelling, None, 'void *')
    if plain:
        st = res.storage(ct.base)
        if st and STORAGE[st].to_rule:
            return IntParam(ct.base, st)
        raise DescriptionError(f'{where}: no conversion for {spelling!r}')
    if ct.depth >= 1 and not ct.dims:
        pointee = spelling.rstrip()[:-1].rstrip()
        pointee = ' '.join(w for w in pointee.split() if w != 'const')
        desc = res.pointer_to(pointee, where)
        kind = PtrParam(spelling, desc)
        kind.py_type = _record_class(res, desc) or 'Any'
        return kind
    raise DescriptionError(f'{where}: no conversion for {spelling!r}')


# ------------------------------------------------------------------- results

class ResultKind:
    """What a function returns: its C type, its Python form, and how the
    stand-in may replace it with an injected value."""
    sim = 'RES_STATUS'      # dpsim's ResultKind
    py_type = 'int'

    def __init__(self, ctype):
        self.ctype = ctype

    def to_python(self, fn, res) -> str:
        raise NotImplementedError

    def injected(self) -> str:
        return f'return ({self.ctype})v;'


class StatusResult(ResultKind):
    def to_python(self, fn, res):
        return 'dp::FromLong((long)result)'


class IntResult(StatusResult):
    sim = 'RES_INT'


class UintResult(ResultKind):
    sim = 'RES_UINT'

    def to_python(self, fn, res):
        return 'dp::FromUnsignedLong((unsigned long)result)'


class TextResult(ResultKind):
    sim, py_type = 'RES_TEXT', 'Optional[str]'

    def to_python(self, fn, res):
        return 'dp::FromCharPtr(result)'

    def injected(self):
        return 'return nullptr;'


class BoolCharResult(ResultKind):
    sim, py_type = 'RES_BOOLCHAR', 'str'

    def to_python(self, fn, res):
        return 'dp::FromChar(result)'


class HandleResult(ResultKind):
    sim, py_type = 'RES_POINTER', 'Any'

    def to_python(self, fn, res):
        return f'dp::NewPointerObject((void *)result, dp::T({dpt("_p_void")}), 0)'

    def injected(self):
        return 'return nullptr;'


class PointerResult(HandleResult):
    def __init__(self, ctype, desc, cls):
        super().__init__(ctype)
        self.desc = desc
        self.py_type = f'Optional[{cls}]' if cls else 'Any'

    def to_python(self, fn, res):
        if fn.attrs.get('own'):
            # Known as Python's from now on, so that its destructor frees it.
            return f'dp::new_owned_result((void *)result, dp::T({dpt(self.desc)}))'
        if not fn.library:
            # A helper's block (one it allocated for the caller, say) is held
            # by the pointer to its start, so that its bounds stay known.
            return (f'dp::new_pointer_in((void *)result, dp::T({dpt(self.desc)}), 0, '
                    'dp::block_by_base((void *)result))')
        return f'dp::NewPointerObject((void *)result, dp::T({dpt(self.desc)}), 0)'


class HelperPointerResult(PointerResult):
    """A helper's pointer result, not owned: it holds the block of ours it
    lies in (that of its first pointer argument, or one that starts there),
    so that the memory outlives it."""

    def to_python(self, fn, res):
        pin = '0'
        for i, p in enumerate(fn.params):
            if isinstance(classify(res, p, fn.where), PtrParam):
                pin = f'pin{i}'
                break
        return (f'dp::new_pointer_in((void *)result, dp::T({dpt(self.desc)}), 0, '
                f'dp::result_block((void *)result, {pin}))')


class VoidResult(ResultKind):
    sim, py_type = 'RES_VOID', 'None'

    def to_python(self, fn, res):
        return None

    def injected(self):
        return 'return;'


class ObjectResult(ResultKind):
    """A hand-written function's own Python object (a new reference, or null
    with an exception set)."""
    py_type = 'Any'

    def to_python(self, fn, res):
        return 'result'


FIXED_RESULTS = {
    'status': (StatusResult, 'HYP_ReturnStatus'), 'int': (IntResult, 'int'),
    'uint': (UintResult, 'hyp_uint32'), 'text': (TextResult, 'char const *'),
    'boolchar': (BoolCharResult, 'char'), 'void': (VoidResult, 'void'),
    'object': (ObjectResult, 'PyObject *'),
}


def result_kind(res, fn) -> ResultKind:
    r = fn.result
    if r in FIXED_RESULTS:
        cls, ctype = FIXED_RESULTS[r]
        return cls(ctype)
    if r.startswith('handle '):
        return HandleResult(r.split(None, 1)[1])
    if r.endswith('*'):
        desc = res.pointer_to(r[:-1].strip(), fn.where) if res else None
        cls = HelperPointerResult if res and not fn.library and not fn.attrs.get('own') \
            else PointerResult
        return cls(r, desc, _record_class(res, desc) if res else None)
    raise DescriptionError(f'{fn.where}: unknown result {r!r}')
