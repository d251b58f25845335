"""The scripts in examples/ run as written, each in a fresh interpreter on
the simulated host, and print what is shown here."""

import subprocess
import sys
from pathlib import Path

import pytest

EXAMPLES = Path(__file__).resolve().parent.parent / "examples"

OUTPUT = {
    "records.py": """\
port 0x4000001 vlan 100 mac 00:00:00:00:00:00
refused: in method 'VSMACEntry_vid_set', argument 2 of type 'hyp_VlanID'
vendor acme
entries 2 ['', 'vmnic1']
VSUplinks: a record of 8 + 36*count bytes, with count in numEntries
VSUplinks(count)
""",
    "status_texts.py": """\
HYP_OK: Success
HYP_NOT_FOUND: Not found
HYP_EXISTS: Exists
HYP_BAD_PARAM: Bad param
HYP_NOT_FOUND: Not found
0x3039: Unknown status
""",
    "faults_and_calls.py": """\
DVSLoadConfig: Not found
KCP_CharDevInit raised KeyError 'no device'
KCP_CharDevInit: Success
[(b'vs1', b'dvs-a', b'dvs-id-1', 64, 0, 9000, 1, 0)]
2 calls of KCP_CharDevInit
""",
    "switch_ports.py": """\
mtu 9000 ports 2 of 64
port 10 is 0x4000001
uplinks ['vmnic0', 'vmnic1']
switches ['vs1']
Exists
Not found
""",
}


def test_every_example_is_run():
    assert sorted(p.name for p in EXAMPLES.glob("*.py")) == sorted(OUTPUT)


@pytest.mark.parametrize("name", sorted(OUTPUT))
def test_example_runs_and_prints(name, tmp_path):
    # From an empty folder, so that only the installed packages are found.
    result = subprocess.run([sys.executable, str(EXAMPLES / name)], cwd=tmp_path,
                            capture_output=True, text=True, timeout=120)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout == OUTPUT[name]

