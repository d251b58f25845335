"""Checks the installed stubs of _libdpcli, libdpcli and dpsim against the
modules themselves with mypy's stubtest.

    python tests/typing/stubtest.py [stubtest options]

The module's `cvar` answers every attribute name, `__class__` included, with
NameError, as the module's own object must; stubtest's isinstance checks
cannot live with that, so this run takes it out of the module before
stubtest looks (libdpcli, imported first, keeps its view of it). The
allowlist beside this file says what stubtest therefore cannot see.
"""
import os
import sys

import _libdpcli
import libdpcli  # noqa: F401  its view of cvar holds the module's object

from mypy import stubtest

# libdpcli makes its __all__ from the module's names when first asked: ask
# while cvar is still there.
libdpcli.__all__
del _libdpcli.cvar

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    args = sys.argv[1:] or ["_libdpcli", "libdpcli", "dpsim"]
    sys.argv = ["stubtest", "--allowlist", os.path.join(HERE, "allowlist.txt")] + args
    return stubtest.main()


if __name__ == "__main__":
    sys.exit(main())
