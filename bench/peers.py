"""Builds the comparison modules the benchmark imports: the floors (plain C
functions that only check their arguments) and the same records bound with
pybind11 and nanobind, as a user would bind them.

Each module is compiled straight with the C/C++ compiler into a cache
folder (build/bench/ of the source tree) keyed by its sources, the
interpreter and the peer's version, so that a second run compiles nothing.
A peer missing from the environment is installed from PyPI with pip.
"""
import hashlib
import importlib
import importlib.metadata
import os
import shlex
import subprocess
import sys
import sysconfig

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.join(HERE, 'peers')
CACHE = os.path.join(os.path.dirname(HERE), 'build', 'bench')


def ensure_package(dist, module=None, log=print):
    """Imports `module` (default: `dist`), installing `dist` with pip first
    when it is missing."""
    module = module or dist
    try:
        return importlib.import_module(module)
    except ImportError:
        pass
    log(f'installing {dist} with pip')
    subprocess.run([sys.executable, '-m', 'pip', 'install', '-q', dist], check=True)
    importlib.invalidate_caches()
    return importlib.import_module(module)


def _suffix():
    return sysconfig.get_config_var('EXT_SUFFIX') or '.so'


def _compiler(cxx):
    env = 'CXX' if cxx else 'CC'
    default = 'g++' if cxx else 'cc'
    return shlex.split(os.environ.get(env) or default)


def _build(name, sources, flags, cxx, salt, log):
    """Compiles `sources` into the extension module `name` in the cache, unless
    a build of the same inputs is there; returns the folder that holds it."""
    key = hashlib.sha256()
    for path in sources + [os.path.join(SRC, 'layout.h')]:
        with open(path, 'rb') as f:
            key.update(path.encode() + b'\0' + f.read())
    key.update(repr((flags, sys.version, salt, _compiler(cxx))).encode())
    folder = os.path.join(CACHE, f'{name}-{key.hexdigest()[:16]}')
    target = os.path.join(folder, name + _suffix())
    if os.path.exists(target):
        return folder
    os.makedirs(folder, exist_ok=True)
    include = sysconfig.get_paths()['include']
    cmd = _compiler(cxx) + ['-O2', '-DNDEBUG', '-fPIC', '-shared', '-I', include,
                            '-I', SRC] + flags + sources + ['-o', target + '.tmp']
    log(f'building {name}')
    subprocess.run(cmd, check=True)
    os.replace(target + '.tmp', target)
    return folder


def _load(name, folder):
    if folder not in sys.path:
        sys.path.insert(0, folder)
    return importlib.import_module(name)


def floor(log=print):
    return _load('benchfloor', _build('benchfloor', [os.path.join(SRC, 'floor.c')], [],
                                      False, '', log))


def pybind11(log=print):
    pb = ensure_package('pybind11', log=log)
    flags = ['-std=c++17', '-fvisibility=hidden', '-I', pb.get_include()]
    folder = _build('pbpeer', [os.path.join(SRC, 'pbpeer.cpp')], flags, True,
                    importlib.metadata.version('pybind11'), log)
    return _load('pbpeer', folder)


def nanobind(log=print):
    nb = ensure_package('nanobind', log=log)
    src = nb.source_dir()
    robin = os.path.join(os.path.dirname(src), 'ext', 'robin_map', 'include')
    flags = ['-std=c++17', '-fvisibility=hidden', '-fno-strict-aliasing',
             '-I', nb.include_dir(), '-I', robin]
    sources = [os.path.join(SRC, 'nbpeer.cpp'), os.path.join(src, 'nb_combined.cpp')]
    folder = _build('nbpeer', sources, flags, True, importlib.metadata.version('nanobind'), log)
    return _load('nbpeer', folder)
