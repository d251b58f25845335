"""Simulated hosts of a chosen size for the benchmark's host-scale cases,
written as scenario documents (docs/scenario-format.md) and loaded with
dpsim.load in one call.

Every host has the switch `vs0000` (alias `dvs0000`) whose first port is
`p0` with the host's first port id, so that a lookup names the same switch
and port on a host of any size.
"""
import ctypes
import os

import dpsim

FIRST_PORT_ID = 0x4000001
SWITCH = 'vs0000'
ALIAS = 'dvs0000'
POLICY = 'ls-policy'


def document(switches, ports_per_switch, first_switch_ports=None):
    """A host of `switches` switches of `ports_per_switch` DV ports each (the
    first switch: `first_switch_ports` when given). Every port has a
    logical-switch teaming policy name, which the lookups by port id read."""
    docs, next_id = [], FIRST_PORT_ID
    for i in range(switches):
        n = ports_per_switch if i or first_switch_ports is None else first_switch_ports
        ports = [{'dvport': f'p{k}', 'id': next_id + k, 'ls_policy': POLICY} for k in range(n)]
        next_id += n
        docs.append({'name': f'vs{i:04d}', 'alias': f'dvs{i:04d}', 'ports': ports})
    return {'version': 1, 'next_port_id': next_id, 'switches': docs}


def load(switches, ports_per_switch, first_switch_ports=None):
    """Makes the host that size; returns the number of ports it has."""
    doc = document(switches, ports_per_switch, first_switch_ports)
    dpsim.reset()
    dpsim.load(doc)
    return sum(len(s['ports']) for s in doc['switches'])


class PortLister:
    """The DV ports of a switch, listed by the library itself.

    DVSHYP_SwitchPortList writes the list through the caller's own
    `DVPortList **`, which the binding takes only as a wrapped pointer of
    that type; the benchmark calls the library's entry point directly (the
    copy the module loaded), so that what it times is the host's listing."""

    def __init__(self):
        lib = ctypes.CDLL('libfabPublic.so', mode=os.RTLD_NOLOAD)
        self.list = lib.DVSHYP_SwitchPortList
        self.list.restype = ctypes.c_int
        self.list.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p), ctypes.c_int]
        self.free = lib.DVSHYP_DataFree
        self.free.restype = None
        self.free.argtypes = [ctypes.c_void_p]
        self.cell = ctypes.c_void_p()
        self.ref = ctypes.byref(self.cell)

    def count(self, alias, kind):
        """The number of ports listed (checks the listing once)."""
        status = self.list(alias.encode(), self.ref, kind)
        if status != 0:
            raise RuntimeError(f'DVSHYP_SwitchPortList({alias!r}) gave status {status}')
        n = ctypes.c_int.from_address(self.cell.value).value
        self.free(self.cell.value)
        return n
