"""What the build derives from the API description and keeps beside it."""

import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent


def test_the_coverage_list_in_the_docs_is_current(tmp_path):
    out = tmp_path / "coverage.md"
    subprocess.run([sys.executable, str(ROOT / "tools" / "gen.py"), "--api", str(ROOT / "api"),
                    "--out", str(tmp_path / "gen"), "--module", "_libdpcli", "--platform",
                    "--coverage", str(out)], check=True)
    assert out.read_text() == (ROOT / "docs" / "coverage.md").read_text(), (
        "docs/coverage.md is stale: python3 tools/gen.py --api api --out build/gen "
        "--module _libdpcli --platform --coverage docs/coverage.md")
