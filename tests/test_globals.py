"""cvar, the module's global-variables object, and the 1175 constants."""

import ctypes
import os

import pytest

import _libdpcli as m

CONSTANTS_FILE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                              "api", "constants")
UNKNOWN = "Unknown C global variable"

OPTION_NAMES = [
    "IGMPQueryInterval", "IGMPV3MaxSrcIPNum", "IGMPQueries", "IGMPVersion", "MLDVersion",
    "MLDV2MaxSrcIPNum", "MaxRARPsPerInterval", "RARPAdvertisementDuration",
    "ReversePathFwdCheck", "ReversePathFwdCheckPromisc", "AllowFastPath", "TeamPolicyUpDelay",
    "AllowMirrorStats", "TeamingNUMAAware", "SendIGMPReportToUplink", "IGMPRouterIP",
    "MLDRouterIP",
]


def parse_string(text):
    assert text[0] == '"'
    out, i = [], 1
    while text[i] != '"':
        if text[i] == "\\":
            i += 1
        out.append(text[i])
        i += 1
    return "".join(out), text[i + 1:]


def read_constants():
    """The description's constants in installation order: (name, value, kind)
    with kind "int", "u64" or "str", and "@" entries for the directives."""
    entries = []
    with open(CONSTANTS_FILE) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("@"):
                entries.append(("@", line[1:].split(), None))
                continue
            name, value = (part.strip() for part in line.split("=", 1))
            if value.startswith('"'):
                text, rest = parse_string(value)
                assert not rest.strip() or rest.strip().startswith("#")
                entries.append((name, text, "str"))
                continue
            value = value.split("#", 1)[0].split()
            kind = "u64" if value[0] == "u64" else "int"
            entries.append((name, int(value[-1], 0), kind))
    return entries


ENTRIES = read_constants()
CONSTANTS = [e for e in ENTRIES if e[0] != "@"]


# ---- cvar

def test_the_variables_object():
    t = type(m.cvar)
    assert t.__name__ == "swigvarlink"
    assert t.__doc__ == "Swig var link object"
    assert t.__basicsize__ == 24
    assert repr(m.cvar) == "<Swig global variables>"
    assert str(m.cvar) == "(runtimeOptionNames, hyp_ModuleCurrentID)"


def test_module_current_id():
    value = m.cvar.hyp_ModuleCurrentID
    assert type(value) is int and value == 0
    lib = ctypes.CDLL(m.__file__, mode=os.RTLD_NOLOAD)
    assert ctypes.c_int.in_dll(lib, "hyp_ModuleCurrentID").value == 0


def test_runtime_option_names():
    p = m.cvar.runtimeOptionNames
    assert type(p).__name__ == "SwigPyObject"
    assert repr(p) == f"<Swig Object of type 'char **' at {id(p):#x}>"
    assert str(p).endswith("_p_p_char")
    assert p.own() is False
    # Every read wraps the same table: 17 texts and a null pointer.
    assert p == m.cvar.runtimeOptionNames and p is not m.cvar.runtimeOptionNames
    table = ctypes.cast(int(p), ctypes.POINTER(ctypes.c_char_p))
    assert [table[i].decode() for i in range(17)] == OPTION_NAMES
    assert table[17] is None
    assert len(OPTION_NAMES) == m.VS_NUM_RT_OPT


@pytest.mark.parametrize("name, error, text", [
    ("hyp_ModuleCurrentID", AttributeError, "Variable hyp_ModuleCurrentID is read-only."),
    ("runtimeOptionNames", AttributeError,
     "in variable 'read-only runtimeOptionNames' of type 'char const *[]'"),
    ("nosuch", NameError, UNKNOWN),
    ("__class__", NameError, UNKNOWN),
])
@pytest.mark.parametrize("write", ["set", "delete"])
def test_variables_cannot_be_written(name, error, text, write):
    with pytest.raises(error) as info:
        if write == "set":
            setattr(m.cvar, name, 1)
        else:
            delattr(m.cvar, name)
    assert type(info.value) is error and str(info.value) == text
    assert m.cvar.hyp_ModuleCurrentID == 0


@pytest.mark.parametrize("name", ["nosuch", "", "HYP_OK", "cvar", "__class__", "__dict__",
                                  "__doc__", "hyp_modulecurrentid", "runtimeOptionNames "])
def test_unknown_names_raise_name_error(name):
    with pytest.raises(NameError) as info:
        getattr(m.cvar, name)
    assert type(info.value) is NameError and str(info.value) == UNKNOWN


# ---- constants

def test_the_description_has_every_constant():
    assert len(CONSTANTS) == 1175
    assert len({name for name, _, _ in CONSTANTS}) == 1175
    kinds = [kind for _, _, kind in CONSTANTS]
    assert (kinds.count("int"), kinds.count("u64"), kinds.count("str")) == (1025, 3, 147)


def test_every_constant_has_its_value_and_type():
    wrong = []
    for name, value, kind in CONSTANTS:
        got = getattr(m, name, None)
        want_type = str if kind == "str" else int
        if type(got) is not want_type or got != value:
            wrong.append((name, got, value))
    assert wrong == []


def test_constants_are_installed_in_order_with_cvar_in_its_place():
    expected = []
    for name, value, kind in ENTRIES:
        if name != "@":
            expected.append(name)
        elif value == ["cvar"]:
            expected.append("cvar")
    names = set(expected)
    assert [k for k in vars(m) if k in names] == expected
    # The places the module's entry fixes: after the 377th and the 839th.
    position = {name: i for i, (name, _, _) in enumerate(CONSTANTS)}
    assert position["HYP_WDT_READY"] == 376
    assert position["NUM_RUNTIME_INT_OPTIONS"] == 838
    assert expected.index("cvar") == expected.index("HYP_WDT_READY") + 1


def test_the_variables_are_added_where_the_entry_says():
    marks = [(value, ENTRIES[i - 1][0]) for i, (name, value, _) in enumerate(ENTRIES)
             if name == "@" and value[0] in ("cvar", "var")]
    assert marks == [(["cvar"], "HYP_WDT_READY"),
                     (["var", "hyp_ModuleCurrentID"], "@"),
                     (["var", "runtimeOptionNames"], "NUM_RUNTIME_INT_OPTIONS")]


@pytest.mark.parametrize("name, value", [
    ("HYP_OK", 0),
    ("HYP_FAILURE", 0xBAD0001),
    ("HYP_LAST_ERR", 0xBAD0165),
    ("HYP_GENERIC_LINUX_ERROR", 0x2BAD0000),
    ("HYP_TERABYTE", 2**40),
    ("HYP_PETABYTE", 2**50),
    ("HYP_EXABYTE", 2**60),
    ("HYP_LINK_DUPLEX_AUTO", -1),
    ("HYP_PORTSET_RESPOOL_LIMIT_INFINITE", -1),
    ("HYP_PORTSET_RESPOOL_DEFAULT_QUEUE_DEPTH", -1),
    ("VS_DVMIRROR_SNAPLEN_COMPLETE", -1),
    ("VS_DVMIRROR_MAGIC_NUM", -87114001),
    ("HYP_ETH_TYPE_MPLS_MULTICAST_NBO", 0x4788),
    ("HYP_ETH_TYPE_MPLS_UNICAST_NBO", 0x4788),
    ("VS_DVMIRROR_DEFAULT_LEGACY_SESSION_SID", "legacy_promiscuous"),
    ("VS_DVMIRROR_DEFAULT_LEGACY_SESSION_DNAME", "legacy_promiscuous"),
    ("HYP_FMT64", "L"),
    ("VS_NUM_RT_OPT", 17),
    ("NUM_RUNTIME_INT_OPTIONS", 15),
])
def test_edge_values(name, value):
    got = getattr(m, name)
    assert type(got) is type(value) and got == value


def test_the_status_codes():
    begin = ENTRIES.index(("@", ["status", "begin"], None))
    end = ENTRIES.index(("@", ["status", "end"], None))
    statuses = [name for name, _, _ in ENTRIES[begin + 1:end]]
    assert len(statuses) == 355
    assert statuses[:2] == ["HYP_OK", "HYP_FAILURE"]
    assert statuses[-2:] == ["HYP_LAST_ERR", "HYP_GENERIC_LINUX_ERROR"]
    # The run rises by one in list order, skipping four values.
    values = [getattr(m, name) for name in statuses[1:-1]]
    skipped = {0xBAD00E9, 0xBAD0127, 0xBAD0130, 0xBAD0131}
    assert values == [v for v in range(0xBAD0001, 0xBAD0166) if v not in skipped]
