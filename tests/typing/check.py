"""The typing check: the installed stubs against the modules (stubtest),
then mypy (strict) and pyright on examples/ and on the Python blocks of the
README and of the user guide (docs/guide.md), each block a file of its own
as each is a script of its own.

    python tests/typing/check.py

Needs the project installed with its `typing` extra. Exits non-zero when a
check fails; says so and goes on when pyright is not installed.
"""
import importlib.util
import os
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(HERE.parent))

from snippets import snippets  # noqa: E402


def run(title, args, **kw):
    print(f"-- {title}", flush=True)
    return subprocess.run(args, **kw).returncode == 0


def main():
    ok = run("stubtest", [sys.executable, str(HERE / "stubtest.py")])
    with tempfile.TemporaryDirectory() as tmp:
        files = []
        for prefix, doc in (("readme", ROOT / "README.md"), ("guide", ROOT / "docs" / "guide.md")):
            for s in snippets(doc):
                path = Path(tmp) / f"{prefix}_line{s.line}.py"
                path.write_text(s.code, encoding="utf-8")
                files.append(str(path))
        files += sorted(str(p) for p in (ROOT / "examples").glob("*.py"))
        ok &= run("mypy", [sys.executable, "-m", "mypy", "--strict", "--cache-dir", os.devnull,
                           *files])
        if importlib.util.find_spec("pyright") is None:
            print("-- pyright: not installed, skipped")
        else:
            # The bundled pyright, without asking the registry for a newer one.
            env = dict(os.environ, PYRIGHT_PYTHON_IGNORE_WARNINGS="1")
            ok &= run("pyright", [sys.executable, "-m", "pyright", "--pythonpath",
                                  sys.executable, *files], env=env, cwd=tmp)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
