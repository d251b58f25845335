"""The user guide's Python examples run as written: each ```python block of
docs/guide.md is a whole script, run on its own in a fresh interpreter on
the simulated host, and prints exactly the ```text block shown after it.
Its table of release functions covers every function that hands out
memory, as the API description declares them."""

import pathlib
import re
import sys

import pytest

import dpsim
import libdpcli as dp  # results come back as the record classes
from snippets import run, snippets

ROOT = pathlib.Path(__file__).resolve().parent.parent
GUIDE = ROOT / "docs" / "guide.md"
SNIPPETS = snippets(GUIDE)


def test_the_guide_has_examples_with_their_output():
    assert len(SNIPPETS) >= 8
    assert all(s.output is not None for s in SNIPPETS)


@pytest.mark.parametrize("snippet", SNIPPETS, ids=lambda s: f"line{s.line}")
def test_snippet_runs_as_written(snippet, tmp_path):
    assert run(snippet, tmp_path) == (0, "", snippet.output)


# ------------------------------------------------ the table of release functions

sys.path.insert(0, str(ROOT / "tools"))
from apigen.model import read_api  # noqa: E402

API = read_api(str(ROOT / "api"))
FUNCTIONS = {f.name: f for f in API.functions if f.py != "form"}
KEPT = "kept by the library"
OWNED = "owned by Python"


def release_table():
    """{allocating function: what frees it} from the guide's table."""
    text = GUIDE.read_text(encoding="utf-8")
    section = text.split("### Which function frees what", 1)[1].split("\n\n", 2)[1]
    table = {}
    for row in section.splitlines()[2:]:
        made, freed = [cell.strip() for cell in row.strip("|").split("|")]
        for name in re.findall(r"`(\w+)`", made):
            table[name] = KEPT if freed.startswith(KEPT) else OWNED \
                if freed.startswith(OWNED) else re.findall(r"`(\w+)`", freed)[0]
    return table


def hands_out_memory(fn):
    """A library function whose result, output or pointer-to-pointer
    argument is memory it allocated (or keeps); a helper that allocates a
    record for the caller."""
    pointer_result = fn.result.endswith("*")
    if fn.library:
        return pointer_result or any(
            p.ctype.endswith("**") or p.ctype == "DVSDataHandle *" for p in fn.params)
    return pointer_result and (bool(fn.attrs.get("own")) or re.match(
        r"(alloc_|New_|new_\w+Array$)", fn.name) is not None)


TABLE = release_table()


def test_the_release_table_covers_every_function_that_hands_out_memory():
    expected = sorted(f.name for f in FUNCTIONS.values() if f.py and hands_out_memory(f))
    assert len(expected) > 60
    assert sorted(TABLE) == expected


def test_the_release_functions_are_the_modules():
    releasers = {v for v in TABLE.values() if v not in (KEPT, OWNED)}
    assert releasers and all(FUNCTIONS[name].py for name in releasers)


def test_results_that_python_owns_are_marked_so():
    owned = sorted(name for name, freed in TABLE.items() if freed == OWNED)
    assert owned == sorted(f.name for f in FUNCTIONS.values() if f.attrs.get("own"))


# ------------------------------------- the table's pairs, run on the host


@pytest.fixture
def host():
    assert dp.VSDVS_CreateVSwitch("vs1", "dvs-a", "dvs-id-1", 64, 0, 1500, 1, 0) == dp.HYP_OK
    assert dp.VSDVS_AddDVPort("vs1", "10", 0) == dp.HYP_OK
    assert dp.VSDVS_AddSwitchUplinkPort("vs1", "vmnic0") == dp.HYP_OK
    prop = dp.New_IpfixOvlPortProp("obs")
    assert dp.IPFIXDVS_SetIpfixGranular("vs1", "10", prop) == dp.HYP_OK
    dp.Delete_IpfixOvlPortProp(prop)


# the library's memory: a call whose outputs after the status are tables
LIBRARY = [
    ("VSHYP_GetUplinks", ("vs1",)),
    ("VSHYP_GetLAGTable", ("vs1",)),
    ("VSHYP_GetMACTable", ("vs1", dp.VS_MAC_ADDR_TYPE_ALL)),
    ("VSHYP_GetPortMACTable", ("vs1", "10", dp.VS_MAC_ADDR_TYPE_ALL)),
    ("VSHYP_GetRuntimeOptions", (None, 0)),
    ("VSHYP_GetDVMirrorSessionIDs", ("vs1",)),
    ("VSHYP_GetPromiscSessionActiveDsts", ("vs1",)),
    ("VSDVS_GetSwitchUplinkPorts", ("vs1",)),
    ("VSDVS_GetDVMirrorSessions", ("vs1", "dvs-a")),
    ("IPFIXDVS_GetIpfixGranular", ("vs1", "10")),
]


@pytest.mark.parametrize("func, args", LIBRARY, ids=[c[0] for c in LIBRARY])
def test_a_library_table_goes_to_its_release_function(host, func, args):
    status, *tables = getattr(dp, func)(*args)
    assert status == dp.HYP_OK and tables and all(not t.thisown for t in tables)
    release = getattr(dp, TABLE[func])
    for table in tables:
        address = int(table.this)
        assert release(table) is None
        assert dpsim.calls(TABLE[func])[-1] == (address,)


# the module's request records, given back by their partners only
MODULE = [
    ("alloc_ls_team_table", (2,)),
    ("alloc_rtm_query", (2,)),
    ("alloc_rtm_mod_query", (2,)),
    ("alloc_fab_query", (8,)),
    ("alloc_vs_info", ()),
    ("alloc_dvmirror_session_table", (1, 1)),
    ("New_IpfixOvlPortProp", ("obs",)),
    ("new_vidrangeArray", (4,)),
    ("new_pvlanmapentryArray", (4,)),
]


@pytest.mark.parametrize("func, args", MODULE, ids=[c[0] for c in MODULE])
def test_a_request_record_goes_to_its_partner(func, args):
    record = getattr(dp, func)(*args)
    assert int(record.this) != 0 and not record.thisown
    partner = getattr(dp, TABLE[func])
    assert partner(record) is None
    with pytest.raises(ValueError, match=f"'{TABLE[func]}'|^{TABLE[func]}: "):
        partner(record)  # given back already


@pytest.mark.parametrize("func, args", [
    ("VSHYP_GetSwitchesPy", (dp.VS_LIST_PS,)), ("BFD_GetSessions", (0xFF,)),
    ("BFD_GetStats", ()), ("TFHYP_GetINTConfig", ()), ("TFHYP_GetPortStats", (0x4000001,)),
])
def test_a_result_that_python_owns(host, func, args):
    assert TABLE[func] == OWNED
    assert getattr(dp, func)(*args).thisown


@pytest.mark.parametrize("func, args", [
    ("KCP_GetDVSList", ()), ("KCP_GetStatus", ()), ("SPFHYP_GetPortsList", ("vs1",)),
    ("LIVETRACEHYP_ListSession", ()),
])
def test_a_list_that_the_library_keeps(host, func, args):
    assert TABLE[func] == KEPT
    assert not getattr(dp, func)(*args).thisown


# ------------------------------------------------------------ the docs index

DOCS = ROOT / "docs"
LINK = re.compile(r"\]\(([^)#]+)\)")


def test_the_index_lists_every_page():
    index = (DOCS / "README.md").read_text(encoding="utf-8")
    pages = {p.name for p in DOCS.glob("*.md")} - {"README.md"}
    assert set(LINK.findall(index)) - {"../api/README.md"} == pages


@pytest.mark.parametrize("page", ["README.md", "guide.md"])
def test_links_lead_to_files(page):
    links = LINK.findall((DOCS / page).read_text(encoding="utf-8"))
    assert links and [link for link in links if not (DOCS / link).is_file()] == []
