#!/usr/bin/env python3
"""Field access through the binding, against its peers.

Reads and writes one 32-bit field of a 16-byte record many times, through:
the module's flat accessors, the shadow layer's attributes, a
ctypes.Structure of the same layout (the usual pure-Python way to share a
record with a C library), and a plain Python object (the floor). Prints
nanoseconds per operation, best of several rounds.

    python3 bench/accessors.py [--number N] [--repeat R]
"""
import argparse
import ctypes
import timeit

import _libdpcli as m
import libdpcli


class CtypesString(ctypes.Structure):
    _fields_ = [('bufferSize', ctypes.c_uint32), ('stringLength', ctypes.c_uint32),
                ('buffer', ctypes.c_void_p)]


class Plain:
    __slots__ = ('bufferSize', 'stringLength', 'buffer')

    def __init__(self):
        self.bufferSize = self.stringLength = 0
        self.buffer = None


def cases():
    bare = m.new_hyp_String()
    shadow = libdpcli.hyp_String()
    peer = CtypesString()
    plain = Plain()
    get, put = m.hyp_String_bufferSize_get, m.hyp_String_bufferSize_set
    return [
        ('flat accessor', lambda: get(bare), lambda: put(bare, 7)),
        ('flat accessor, shadow instance', lambda: get(shadow), lambda: put(shadow, 7)),
        ('shadow attribute', lambda: shadow.bufferSize,
         lambda: setattr(shadow, 'bufferSize', 7)),
        ('ctypes.Structure', lambda: peer.bufferSize, lambda: setattr(peer, 'bufferSize', 7)),
        ('plain object', lambda: plain.bufferSize, lambda: setattr(plain, 'bufferSize', 7)),
    ], (bare, shadow)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--number', type=int, default=200_000)
    ap.add_argument('--repeat', type=int, default=5)
    a = ap.parse_args()
    rows, keep = cases()
    print(f'{"path":34} {"read ns":>9} {"write ns":>9}')
    for name, read, write in rows:
        r = min(timeit.repeat(read, number=a.number, repeat=a.repeat)) / a.number * 1e9
        w = min(timeit.repeat(write, number=a.number, repeat=a.repeat)) / a.number * 1e9
        print(f'{name:34} {r:9.1f} {w:9.1f}')
    m.delete_hyp_String(keep[0])


if __name__ == '__main__':
    main()
