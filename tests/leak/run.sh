#!/usr/bin/env bash
# The reference-leak run: builds the module for Debian's debug interpreter
# (python3.11d, package python3.11-dbg) with Py_DEBUG in its own venv and
# build folder, checks that the module really counts references, and loops
# every function of it (tests/leak/refleaks.py; arguments go there, e.g.
# --only NAME to reproduce one function).
set -euo pipefail
cd "$(dirname "$0")/../.."

py=$(command -v python3.11d) || {
  echo "leak run: python3.11d not found (Debian: apt-get install python3.11-dbg python3.11-dev python3.11-venv)" >&2
  exit 1
}
venv=build/leak-venv
if [ ! -x "$venv/bin/python" ]; then
  "$py" -m venv "$venv"
  # Debian's bundled pip knows no -C.
  "$venv/bin/python" -m pip install -q --upgrade pip
fi
# Debian's debug include folder links to the release headers, and Python.h
# then reads the release pyconfig.h: Py_DEBUG must be defined by hand.
"$venv/bin/python" -m pip install -q . -C build-dir=build/leak \
  -C cmake.define.CMAKE_CXX_FLAGS=-DPy_DEBUG \
  -C cmake.define.DPCLI_TESTMOD_DIR="$PWD/build/leak-testmod"

so=$("$venv/bin/python" -P -c 'import _libdpcli; print(_libdpcli.__file__)')
syms=$(nm -D --undefined-only "$so")
if ! grep -qw _Py_RefTotal <<<"$syms"; then
  echo "leak run: $so does not reference _Py_RefTotal: it was not compiled with Py_DEBUG" >&2
  exit 1
fi
echo "leak run: $(basename "$so") counts references (_Py_RefTotal)"

exec "$venv/bin/python" -P tests/leak/refleaks.py "$@"
