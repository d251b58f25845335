#!/usr/bin/env python3
"""The binding's speed, side by side with the floors and its peers.

In one process, and interleaved (each round times every case once, in a
rotating order, so that a busy moment of the machine falls on all of them
alike): the floors (plain C functions that only check their arguments), the
module's flat accessors, the shadow layer's attributes, a ctypes.Structure
of the same layout, the same records bound with pybind11 and nanobind,
record creation, a library wrapper with a text argument and an output list,
the imports (fresh interpreters), and the simulated host at scale: lookups
with 1 switch and with 1,000 switches and 100,000 ports, and listings of a
few sizes.

Every time is nanoseconds per operation, the best of the rounds, net of the
timing loop's own cost (the same loop around an empty statement). Prints a
table with each case's reference and the goals; --json writes the numbers,
--chart a bar chart.

    python3 bench/run.py [--quick] [--json FILE] [--chart docs/benchmark.png]
"""
import argparse
import ctypes
import gc
import itertools
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import peers  # noqa: E402

PARTS = ('fields', 'host', 'lists', 'imports')
# A lookup at 1,000 switches "about" as fast as at 1: a scan would cost
# hundreds of times more; larger tables that miss the caches a little more.
GOAL_LOOKUP = 1.5
# A listing grows linearly: the cost per item at the largest size over the
# size before. Only that last step has the goal: the small sizes fit the
# processor's caches, so their cost per item is lower by a constant factor
# (the earlier steps are shown all the same).
GOAL_LINEAR = 1.5


class Case:
    """One timed statement. `ref` names the case it is measured against and
    `goal` the largest ratio to it that meets the goal (None: shown only)."""

    def __init__(self, key, label, stmt, ns, group, ref=None, goal=None, per=1):
        self.key, self.label, self.stmt, self.ns = key, label, stmt, ns
        self.per = per  # operations in one run of stmt
        self.group, self.ref, self.goal = group, ref, goal
        self.samples = []
        self.fn = _compile(stmt, ns)
        self.number = 1

    @property
    def best(self):
        return min(self.samples)

    @property
    def median(self):
        return statistics.median(self.samples)


def _compile(stmt, ns):
    """A function that runs `stmt` n times and returns the nanoseconds it
    took, with every name of `ns` a local (a default argument), as timeit
    does with its setup."""
    names = sorted(ns)
    params = ''.join(f', {k}=_ns[{k!r}]' for k in names)
    src = (f'def _timed(_n, _repeat=_repeat, _clock=_clock{params}):\n'
           f'    _t0 = _clock()\n'
           f'    for _ in _repeat(None, _n):\n'
           f'        {stmt}\n'
           f'    return _clock() - _t0\n')
    scope = {'_ns': ns, '_repeat': itertools.repeat, '_clock': time.perf_counter_ns}
    exec(compile(src, f'<case {stmt}>', 'exec'), scope)
    return scope['_timed']


def measure(cases, rounds, target_ns, log, between=None):
    """Times every case `rounds` times, round-robin, each time for about
    `target_ns`; keeps each time per operation net of the empty loop's.
    `between` runs after each round, untimed."""
    empty = Case('empty', 'empty loop', 'pass', {}, 'loop')
    everyone = [empty] + list(cases)
    for c in everyone:  # calibrate: the number of runs that lasts target_ns
        c.fn(100)
        n = 100
        while True:
            t = c.fn(n)
            if t >= target_ns // 4 or n >= 1 << 26:
                break
            n *= 4
        c.number = max(100, int(n * target_ns / max(t, 1)))
    was = gc.isenabled()
    gc.disable()
    try:
        loop = []
        for r in range(rounds):
            order = everyone[r % len(everyone):] + everyone[:r % len(everyone)]
            raw = {}
            for c in order:
                raw[c.key] = c.fn(c.number) / c.number / c.per
            loop.append(raw['empty'])
            for c in cases:
                c.samples.append(raw[c.key])
            if between:
                between()
            log(f'  round {r + 1}/{rounds}')
    finally:
        if was:
            gc.enable()
    floor = min(loop)
    for c in cases:
        # The loop runs once for every `per` operations.
        c.samples = [max(s - floor / c.per, 0.0) for s in c.samples]
    return floor


# ------------------------------------------------------------------ the cases

def field_cases(log):
    """Floors, accessors, attributes, peers, record creation and the string
    wrapper: every case that needs no particular host."""
    import _libdpcli as m
    import libdpcli
    import dpsim

    floor = peers.floor(log)
    pb = peers.pybind11(log)
    nb = peers.nanobind(log)

    class CString(ctypes.Structure):
        _fields_ = [('bufferSize', ctypes.c_uint32), ('stringLength', ctypes.c_uint32),
                    ('buffer', ctypes.c_void_p)]

    class CName(ctypes.Structure):
        _fields_ = [('string', ctypes.c_char * 32)]

    class CSignature(ctypes.Structure):
        _fields_ = [('version', ctypes.c_uint32), ('name', CName), ('vendor', CName),
                    ('numCallbacks', ctypes.c_int32), ('callbacks', ctypes.c_void_p)]

    assert (ctypes.sizeof(CString), ctypes.sizeof(CName), ctypes.sizeof(CSignature)) == (
        16, 32, 80)

    class Plain:  # the floor of attribute access: a slot of a Python object
        __slots__ = ('bufferSize',)

        def __init__(self):
            self.bufferSize = 0

    bare_s, bare_n, bare_g = m.new_hyp_String(), m.new_hyp_Name(), m.new_hyp_MgmtApiSignature()
    keep = (bare_s, bare_n, bare_g)
    sh_s, sh_n, sh_g = libdpcli.hyp_String(), libdpcli.hyp_Name(), libdpcli.hyp_MgmtApiSignature()
    sh_n.string = 'uplink1'
    c_s, c_n, c_g = CString(), CName(), CSignature()
    c_n.string = b'uplink1'
    p_s, p_n, p_g = pb.String(), pb.Name(), pb.Signature()
    p_n.string = 'uplink1'
    n_s, n_n, n_g = nb.String(), nb.Name(), nb.Signature()
    n_n.string = 'uplink1'
    m.hyp_Name_string_set(bare_n, 'uplink1')

    dpsim.reset()
    for sw in ('vs0', 'vs1'):
        m.VSDVS_CreateVSwitch(sw, 'dvs-' + sw, '', 64, 0, 1500, 0, 0)
        assert m.VSDVS_GetMcastFilterMode(sw) == [m.HYP_OK, 0]
    # A wrapper of the same shape whose library call answers at once: what
    # the wrapper costs with the least the stand-in library can do.
    dpsim.set_result('VSHYP_GetMcastFilterMode', m.HYP_OK)
    assert m.VSHYP_GetMcastFilterMode('vs0') == [m.HYP_OK, 0]

    ns = dict(
        o=floor.meth_o, va=floor.meth_varargs, va2=floor.meth_varargs2, utf8=floor.utf8_copy,
        bs=bare_s, bn=bare_n, bg=bare_g, ss=sh_s, sn=sh_n, sg=sh_g,
        cs=c_s, cn=c_n, cg=c_g, ps=p_s, pn=p_n, pg=p_g, vs=n_s, vn=n_n, vg=n_g,
        u32_get=m.hyp_String_bufferSize_get, u32_set=m.hyp_String_bufferSize_set,
        text_get=m.hyp_Name_string_get, text_set=m.hyp_Name_string_set,
        rec_get=m.hyp_MgmtApiSignature_name_get, rec_set=m.hyp_MgmtApiSignature_name_set,
        new=m.new_hyp_String, delete=m.delete_hyp_String, Shadow=libdpcli.hyp_String,
        CString=CString, PString=pb.String, NString=nb.String, plain=Plain(),
        query=m.VSDVS_GetMcastFilterMode, answered=m.VSHYP_GetMcastFilterMode,
        SW='vs0', SW1='vs1', T='uplink1', TB=b'uplink1',
    )
    cases = []

    def add(op, who, key, label, stmt, ref=None, goal=None, per=1):
        c = Case(key, label, stmt, ns, op, ref=ref, goal=goal, per=per)
        c.who = who
        cases.append(c)

    add('floor', 'floor', 'floor_o', 'floor METH_O f(x)', 'o(bs)')
    add('floor', 'floor', 'floor_va', 'floor METH_VARARGS f(x)', 'va(bs)')
    add('floor', 'floor', 'floor_va2', 'floor METH_VARARGS f(x, y)', 'va2(bs, 7)')
    add('floor', 'floor', 'floor_utf8', 'floor f(text) + UTF-8 copy', 'utf8(SW)')
    add('floor', 'floor', 'floor_slot_get', 'floor read of a Python slot', 'plain.bufferSize')
    add('floor', 'floor', 'floor_slot_set', 'floor write of a Python slot', 'plain.bufferSize = 7')
    # Per field kind and direction: the flat accessor, the shadow attribute,
    # then the peers of the same layout; ctypes is the shadow's reference.
    peers_of = (('ctypes', 'ct', 'cs', 'cn', 'cg', 'TB'), ('pybind11', 'pb', 'ps', 'pn', 'pg', 'T'),
                ('nanobind', 'nb', 'vs', 'vn', 'vg', 'T'))
    fields = [
        ('u32', 'get', 'u32_get(bs)', 'ss.bufferSize', lambda p: f'{p[2]}.bufferSize'),
        ('u32', 'set', 'u32_set(bs, 7)', 'ss.bufferSize = 7', lambda p: f'{p[2]}.bufferSize = 7'),
        ('text', 'get', 'text_get(bn)', 'sn.string', lambda p: f'{p[3]}.string'),
        ('text', 'set', 'text_set(bn, T)', 'sn.string = T', lambda p: f'{p[3]}.string = {p[5]}'),
        ('record', 'get', 'rec_get(bg)', 'sg.name', lambda p: f'{p[4]}.name'),
        ('record', 'set', 'rec_set(bg, bn)', 'sg.name = sn', lambda p: f'{p[4]}.name = {p[3]}'),
    ]
    for kind, way, flat, attr, peer in fields:
        op = f'{kind}_{way}'
        verb = 'read' if way == 'get' else 'write'
        floor_ref = 'floor_va' if way == 'get' else 'floor_va2'
        add(op, 'flat', f'flat_{op}', f'flat {way}ter {kind}', flat, ref=floor_ref,
            goal=1.2 if op == 'u32_get' else None)
        if kind == 'u32':
            arg = flat.replace('bs', 'ss')
            add(op, 'flat', f'flat_{op}_sh', f'flat {way}ter {kind}, shadow arg', arg,
                ref=f'flat_{op}', goal=1.1 if way == 'get' else None)
        add(op, 'shadow', f'sh_{op}', f'shadow {verb} {kind}', attr, ref=f'ct_{op}',
            goal=1.0 if kind == 'u32' else None)
        for p in peers_of:
            add(op, p[0], f'{p[1]}_{op}', f'{p[0]} {verb} {kind}', peer(p),
                ref=None if p[1] == 'ct' else f'ct_{op}')
    add('new', 'flat', 'new_flat', 'new + delete, flat', 'delete(new())', ref='new_ct')
    add('new', 'shadow', 'new_shadow', 'new + delete, shadow', 'Shadow()', ref='new_ct')
    add('new', 'ctypes', 'new_ct', 'new + delete, ctypes', 'CString()')
    add('new', 'pybind11', 'new_pb', 'new + delete, pybind11', 'PString()', ref='new_ct')
    add('new', 'nanobind', 'new_nb', 'new + delete, nanobind', 'NString()', ref='new_ct')
    add('wrapper', 'flat', 'wrap_text', 'wrapper f(text) -> [status, out]', 'query(SW)',
        ref='floor_utf8', goal=1.5)
    add('wrapper', 'flat', 'wrap_text_inj', 'wrapper f(text), answer injected', 'answered(SW)',
        ref='floor_utf8')
    # The call log keeps a call that repeats the one before as a count: calls
    # on two switches in turn are each logged anew.
    add('wrapper', 'flat', 'wrap_text_new', 'wrapper f(text), each call logged anew',
        'query(SW); query(SW1)', ref='floor_utf8', per=2)
    return cases, keep


def release(keep):
    import _libdpcli as m
    bare_s, bare_n, bare_g = keep
    m.delete_hyp_String(bare_s)
    m.delete_hyp_Name(bare_n)
    m.delete_hyp_MgmtApiSignature(bare_g)


def lookup_cases(m, ns):
    C = lambda *a, **k: Case(*a, ns=ns, group='host', **k)  # noqa: E731
    return [
        C('by_name', 'by switch name', 'by_name(SW)'),
        C('by_dvport', 'by switch name + DV port', 'by_dvport(SW, DVPORT)'),
        C('by_id', 'by port id', 'by_id(PORT_ID)'),
    ]


def host_scale(quick, rounds, target, log):
    """Lookups on a host of 1 switch and on one of many; the same calls with
    the same arguments at both sizes. The host is one per process, so the
    sizes alternate by phases, each loading its host."""
    import _libdpcli as m
    import dpsim
    import host

    ns = dict(by_name=m.VSDVS_GetMcastFilterMode, by_dvport=m.VSDVS_DvPortIDToPortID,
              by_id=m.VSHYP_GetPortLSTeamingPolicyName, SW=host.SWITCH, DVPORT='p0',
              PORT_ID=host.FIRST_PORT_ID)
    big = (10, 100) if quick else (1000, 100)
    sizes = {'small': (1, 100), 'big': big}
    results, info = {}, {}
    for phase in ['small', 'big'] * (1 if quick else 3):
        t0 = time.perf_counter()
        ports = host.load(*sizes[phase])
        took = time.perf_counter() - t0
        info[phase] = {'switches': sizes[phase][0], 'ports': ports, 'load_s': took}
        log(f'host of {sizes[phase][0]} switches, {ports} ports: loaded in {took:.2f} s')
        assert m.VSDVS_GetMcastFilterMode(host.SWITCH) == [m.HYP_OK, 0]
        assert m.VSDVS_DvPortIDToPortID(host.SWITCH, 'p0') == [m.HYP_OK, host.FIRST_PORT_ID]
        assert m.VSHYP_GetPortLSTeamingPolicyName(host.FIRST_PORT_ID) == [m.HYP_OK, host.POLICY]
        cases = lookup_cases(m, ns)
        measure(cases, rounds, target, log, between=dpsim.clear_calls)
        for c in cases:
            results.setdefault((phase, c.key), []).extend(c.samples)
    dpsim.reset()
    rows = []
    for c in lookup_cases(m, ns):
        small = Case(f'{c.key}_1', f'{c.label}, 1 switch', c.stmt, ns, 'host')
        small.samples = results[('small', c.key)]
        large = Case(f'{c.key}_n', f'{c.label}, {big[0]:,} switches, {big[0] * big[1]:,} ports',
                     c.stmt, ns, 'host', ref=small.key, goal=GOAL_LOOKUP)
        large.samples = results[('big', c.key)]
        rows += [small, large]
    return rows, info


def listings(quick, rounds, target, log):
    """The switch list and a switch's port list at a few sizes: a host of n
    switches whose first switch has n ports."""
    import _libdpcli as m
    import dpsim
    import host

    lister = host.PortLister()
    ns = dict(switches=m.VSHYP_GetSwitchesPy, free=m.free_switches, PS=m.VS_LIST_PS,
              ports=lister.list, free_ports=lister.free, cell=lister.cell, ref=lister.ref,
              ALIAS=host.ALIAS.encode(), ACTIVE=m.DVSPORT_TYPE_ACTIVE)
    rows = []
    sizes = (10, 100) if quick else (10, 100, 1000, 10000)
    prev = {}
    for n in sizes:
        host.load(n, 0, first_switch_ports=n)
        lst = m.VSHYP_GetSwitchesPy(m.VS_LIST_PS)
        assert m.VSList_count_get(lst) == n
        m.free_switches(lst)
        assert lister.count(host.ALIAS, m.DVSPORT_TYPE_ACTIVE) == n
        goal = GOAL_LINEAR if n == sizes[-1] else None
        cases = [
            Case(f'list_switches_{n}', f'list switches, n={n:,}', 'free(switches(PS))', ns,
                 'list', ref=prev.get('switches'), goal=goal),
            Case(f'list_ports_{n}', f'list ports of a switch, n={n:,}',
                 'ports(ALIAS, ref, ACTIVE); free_ports(cell.value)', ns, 'list',
                 ref=prev.get('ports'), goal=goal),
        ]
        for c in cases:
            c.n = n
        log(f'listings at n={n}')
        measure(cases, rounds, target, log, between=dpsim.clear_calls)
        rows += cases
        prev = {'switches': cases[0].key, 'ports': cases[1].key}
    dpsim.reset()
    return rows


def imports(runs, log):
    """Milliseconds of `import _libdpcli` and `import libdpcli` (with its
    bytecode, and with none of its own: a copy of the package without its
    __pycache__, read from source and not written), each timed around the
    import in a fresh interpreter, the runs interleaved. The table shows the
    best run, as for every other case (a busy machine only adds time); the
    numbers keep the median too."""
    import libdpcli
    src = os.path.dirname(libdpcli.__file__)
    tmp = tempfile.mkdtemp(prefix='dpcli-bench-')
    try:
        plain = os.path.join(tmp, 'plain')
        shutil.copytree(src, os.path.join(plain, 'libdpcli'),
                        ignore=shutil.ignore_patterns('__pycache__', '*.pyc'))
        code = ('import time; t = time.perf_counter_ns(); import {0}; '
                'print(time.perf_counter_ns() - t)')
        env = dict(os.environ)
        env.pop('PYTHONDONTWRITEBYTECODE', None)
        # The installed package's bytecode exists and is current.
        subprocess.run([sys.executable, '-c', 'import libdpcli'], check=True, cwd=tmp, env=env)
        kinds = [
            ('import__libdpcli', 'import _libdpcli', [], '_libdpcli', {}, 1.5),
            ('import_libdpcli', 'import libdpcli, bytecode', [], 'libdpcli', {}, 4.0),
            ('import_libdpcli_src', 'import libdpcli, no bytecode', ['-B'], 'libdpcli',
             {'PYTHONPATH': plain}, 10.0),
        ]
        times = {k[0]: [] for k in kinds}
        for _ in range(runs):
            for key, _label, flags, module, extra, _goal in kinds:
                out = subprocess.run([sys.executable] + flags + ['-c', code.format(module)],
                                     check=True, cwd=tmp, env=dict(env, **extra),
                                     capture_output=True, text=True).stdout
                times[key].append(int(out) / 1e6)
        log(f'imports: {runs} runs each')
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    rows = []
    for key, label, _flags, _module, _extra, goal in kinds:
        c = Case(key, label, 'pass', {}, 'import')
        c.samples = times[key]
        c.ms_goal = goal
        rows.append(c)
    return rows


# ------------------------------------------------------------------ reports

def ratio_of(c, by_key):
    if c.ref is None or c.ref not in by_key:
        return None
    ref = by_key[c.ref]
    if getattr(c, 'n', None) and getattr(ref, 'n', None):  # per item
        return (c.best / c.n) / max(ref.best / ref.n, 1e-9)
    return c.best / max(ref.best, 1e-9)


def verdict(c, by_key):
    if c.group == 'import':
        return c.best <= c.ms_goal, f'<= {c.ms_goal:g} ms'
    r = ratio_of(c, by_key)
    if c.goal is None or r is None:
        return None, ''
    what = 'per item ' if getattr(c, 'n', None) else ''
    return r <= c.goal, f'{what}<= {c.goal:g}x'


def table(rows, by_key, out=sys.stdout):
    w = max(len(c.label) for c in rows)
    rw = max((len(by_key[c.ref].label) for c in rows if c.ref in by_key), default=len('reference'))
    print(f'{"case":{w}}  {"ns/op":>10}  {"reference":{rw}}  {"ratio":>6}  goal', file=out)
    group = None
    for c in rows:
        if c.group != group:
            group = c.group
            print(file=out)
        if c.group == 'import':
            value = f'{c.best:7.2f} ms'
        else:
            value = f'{c.best:10.1f}'
        r = ratio_of(c, by_key)
        ref = by_key[c.ref].label if c.ref in by_key else ''
        met, goal = verdict(c, by_key)
        mark = '' if met is None else ('met' if met else 'NOT MET')
        rtext = f'{r:6.2f}' if r is not None else ''
        print(f'{c.label:{w}}  {value:>10}  {ref:{rw}}  {rtext:>6}  {goal} {mark}'.rstrip(),
              file=out)


def to_json(rows, by_key, meta):
    cases = []
    for c in rows:
        met, goal = verdict(c, by_key)
        item = {'key': c.key, 'label': c.label, 'group': c.group, 'ref': c.ref,
                'ratio': ratio_of(c, by_key), 'goal': goal or None, 'met': met}
        if c.group == 'import':
            item.update(ms_median=c.median, ms_best=c.best, runs=len(c.samples))
        else:
            item.update(ns_best=c.best, ns_median=c.median, rounds=len(c.samples))
        if getattr(c, 'n', None):
            item['n'] = c.n
        cases.append(item)
    return {'meta': meta, 'cases': cases}


COLOURS = {'floor': '#9e9e9e', 'flat': '#1f77b4', 'shadow': '#2ca02c', 'ctypes': '#d62728',
           'pybind11': '#ff7f0e', 'nanobind': '#e377c2'}


def chart(rows, path, meta, log):
    """A bar chart of the per-operation times (ours beside the floors and
    the peers), the host's lookups and listings, and the imports."""
    peers.ensure_package('matplotlib', log=log)
    import matplotlib
    matplotlib.use('Agg')
    import matplotlib.pyplot as plt
    from matplotlib.patches import Patch

    micro = [c for c in rows if hasattr(c, 'who')]
    host = [c for c in rows if c.group == 'host']
    lists = [c for c in rows if c.group == 'list']
    imps = [c for c in rows if c.group == 'import']

    def bars(ax, items, values, colours, unit, fontsize=7):
        # top to bottom, with a gap where the group changes
        ys, y = [], 0.0
        for i, c in enumerate(items):
            if i and c.group != items[i - 1].group:
                y += 0.6
            ys.append(-y)
            y += 1
        ax.barh(ys, values, color=colours)
        ax.set_yticks(ys, [c.label for c in items], fontsize=fontsize)
        for y, v in zip(ys, values):
            ax.text(v, y, f' {v:.0f}' if v >= 10 else f' {v:.1f}', va='center', fontsize=6)
        ax.set_xlabel(unit, fontsize=8)
        ax.margins(x=0.15, y=0.01)
        return ys

    fig = plt.figure(figsize=(11, 16))
    grid = fig.add_gridspec(3, 2, height_ratios=[len(micro), len(host) + 3, len(imps) + 2],
                            hspace=0.15, wspace=0.9)
    ax = fig.add_subplot(grid[0, :])
    bars(ax, micro, [c.best for c in micro], [COLOURS[c.who] for c in micro],
         'ns per operation (best of rounds, net of the timing loop)', fontsize=7)
    ax.legend(handles=[Patch(color=v, label=k) for k, v in COLOURS.items()], fontsize=8,
              loc='upper right')
    ax.set_title(f"bench/run.py{' --quick' if meta['quick'] else ''}, {meta['when']}, "
                 f"Python {meta['python']} on {meta['machine']}, {meta['cpus']} CPUs, "
                 f"load average {meta['load']:.1f} at the start\n\n"
                 'Field access, records and calls', fontsize=10)

    ax = fig.add_subplot(grid[1, 0])
    bars(ax, host, [c.best for c in host], '#17becf', 'ns per lookup')
    ax.set_title('Lookups through the library', fontsize=9)

    ax = fig.add_subplot(grid[1, 1])
    bars(ax, lists, [c.best / c.n for c in lists], '#bcbd22', 'ns per item listed')
    ax.set_title('Listings: cost per item', fontsize=9)

    ax = fig.add_subplot(grid[2, :])
    ys = bars(ax, imps, [c.best for c in imps], '#9467bd',
              'ms (best of fresh interpreters); dashed: the goal', fontsize=8)
    ax.barh(ys, [c.ms_goal for c in imps], fill=False, edgecolor='black', linestyle='--')
    ax.set_title('Imports', fontsize=9)

    fig.savefig(path, dpi=80, bbox_inches='tight')
    plt.close(fig)
    log(f'chart written to {path}')


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--quick', action='store_true',
                    help='few rounds and short runs, the smallest hosts: a smoke test')
    ap.add_argument('--json', metavar='FILE', help='write the numbers to FILE')
    ap.add_argument('--chart', metavar='PNG', help='write a bar chart to PNG')
    ap.add_argument('--part', action='append', choices=PARTS,
                    help='run only this part (repeatable; default: all)')
    ap.add_argument('--rounds', type=int, help='rounds of every case (default 20, quick 3)')
    a = ap.parse_args(argv)
    rounds = a.rounds or (3 if a.quick else 20)
    target = 1_000_000 if a.quick else 10_000_000
    log = lambda text: print(text, file=sys.stderr, flush=True)  # noqa: E731

    import dpsim
    import libdpcli  # noqa: F401  (the record classes, as a script has them)

    load = os.getloadavg()[0]  # other work on the machine skews every number

    parts = set(a.part or PARTS)
    cases, loop = [], None
    if 'fields' in parts:
        log('field access, records and calls')
        cases, keep = field_cases(log)
        loop = measure(cases, rounds, target, log, between=dpsim.clear_calls)
        release(keep)
        dpsim.reset()
    host_rows, host_info, list_rows, import_rows = [], {}, [], []
    if 'host' in parts:
        log('the simulated host')
        host_rows, host_info = host_scale(a.quick, max(2, rounds // 2), target, log)
    if 'lists' in parts:
        list_rows = listings(a.quick, max(2, rounds // 2), target, log)
    if 'imports' in parts:
        import_rows = imports(3 if a.quick else 30, log)

    rows = cases + host_rows + list_rows + import_rows
    by_key = {c.key: c for c in rows}
    meta = {'python': sys.version.split()[0], 'machine': platform.machine(),
            'cpus': os.cpu_count(), 'load': load,
            'quick': a.quick, 'rounds': rounds, 'loop_ns': loop, 'hosts': host_info,
            'when': time.strftime('%Y-%m-%d %H:%M:%S UTC', time.gmtime())}
    print(f"Python {meta['python']} on {meta['machine']}, {meta['cpus']} CPUs, load average "
          f"{load:.1f} at the start, {rounds} rounds{' (quick)' if a.quick else ''}")
    table(rows, by_key)
    if a.json:
        with open(a.json, 'w') as f:
            json.dump(to_json(rows, by_key, meta), f, indent=2)
            f.write('\n')
    if a.chart:
        chart(rows, a.chart, meta, log)
    return 0


if __name__ == '__main__':
    sys.exit(main())
