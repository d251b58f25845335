"""The benchmark's quick run, as CI runs it, on the parts that need no
comparison module: it runs and reports every case. No time is checked."""

import json
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

HOST = ["by_name_1", "by_name_n", "by_dvport_1", "by_dvport_n", "by_id_1", "by_id_n"]
LISTS = ["list_switches_10", "list_ports_10", "list_switches_100", "list_ports_100"]
IMPORTS = ["import__libdpcli", "import_libdpcli", "import_libdpcli_src"]


def test_the_quick_run_reports_every_case(tmp_path):
    out = tmp_path / "bench.json"
    run = subprocess.run(
        [sys.executable, os.path.join(ROOT, "bench", "run.py"), "--quick", "--part", "host",
         "--part", "lists", "--part", "imports", "--json", str(out)],
        capture_output=True, text=True, cwd=tmp_path, check=False)
    assert run.returncode == 0, run.stderr
    doc = json.loads(out.read_text())
    assert [c["key"] for c in doc["cases"]] == HOST + LISTS + IMPORTS
    lines = run.stdout.splitlines()
    for case in doc["cases"]:
        row = [line for line in lines if line.startswith(case["label"] + "  ")]
        assert len(row) == 1, case["label"]
        assert isinstance(case["ms_median" if case["group"] == "import" else "ns_best"], float)
    hosts = doc["meta"]["hosts"]
    assert [(hosts[h]["switches"], hosts[h]["ports"]) for h in ("small", "big")] == [
        (1, 100), (10, 1000)]
    assert [c["met"] is None for c in doc["cases"]] == [
        True, False, True, False, True, False, True, True, False, False, False, False, False]
