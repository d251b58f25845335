"""Reference-leak run over every function of ``_libdpcli``.

Each function is called in a loop with valid arguments and with each of its
failing arguments (from ``tests/apicases.py``), and every such loop is
measured on its own: growth of ``sys.gettotalrefcount()`` or
``sys.getallocatedblocks()`` beyond a small fixed tolerance fails the run
and names the function and the argument kind.

``sys.gettotalrefcount()`` exists only on a debug interpreter, and counts
the module's own references only if the module was compiled with
``Py_DEBUG``: ``tests/leak/run.sh`` makes such a build and runs this file.
Not a test file: pytest does not collect it.
"""

import argparse
import atexit
import gc
import importlib.util
import os
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)

# The access kind of a function, from its name, for the timing summary.
_KINDS = (("get", re.compile(r"_get$")), ("set", re.compile(r"_set$")),
          ("register", re.compile(r"_swigregister$")), ("new", re.compile(r"^new_")),
          ("delete", re.compile(r"^delete_")))


def access_kind(name):
    for kind, pattern in _KINDS:
        if pattern.search(name):
            return kind
    return "call"


def load_cases(path):
    sys.path.insert(0, TESTS)  # the case module may import its neighbours
    found = importlib.util.spec_from_file_location("apicases", path)
    mod = importlib.util.module_from_spec(found)
    sys.modules["apicases"] = mod
    found.loader.exec_module(mod)
    return mod


# ---- the loops; nothing in them may keep anything alive

def _loop_same(f, args, n):
    for _ in range(n):
        f(*args)


def _loop_fresh(f, make, n):
    for _ in range(n):
        f(*make())


def _loop_raising(f, args, n):
    for _ in range(n):
        try:
            f(*args)
        except Exception:
            pass


def _measure(loop, f, a, n):
    gc.collect()
    r0 = sys.gettotalrefcount()
    b0 = sys.getallocatedblocks()
    loop(f, a, n)
    gc.collect()
    return sys.gettotalrefcount() - r0, sys.getallocatedblocks() - b0


class Problem(Exception):
    """A case that could not be looped as described."""


def _call_ok(f, args):
    try:
        f(*args)
    except Exception as e:
        return e
    return None


def _warm_valid(name, f, args, cases, warmup):
    """Warms up the valid call; returns the loop, its argument and its label."""
    err = _call_ok(f, args)
    if err is not None:
        raise Problem(f"valid arguments {_short(args)} raised {type(err).__name__}: {err}")
    # A call that consumes its arguments (a release) gets fresh ones each time.
    if _call_ok(f, args) is None:
        loop, a, how = _loop_same, args, "valid"
    else:
        loop, a, how = _loop_fresh, (lambda: cases.valid_args(name)), "valid, fresh arguments"
    for _ in range(warmup):
        err = _call_ok(f, args if loop is _loop_same else a())
        if err is not None:
            raise Problem(f"{how}: a repeated call raised {type(err).__name__}: {err}")
    return loop, a, how


def _warm_failing(f, args, warmup):
    for _ in range(max(warmup, 1)):
        err = _call_ok(f, args)
        if err is None:
            raise Problem(f"failing arguments {_short(args)} did not raise")
        if isinstance(err, SystemError):
            raise Problem(f"failing arguments {_short(args)} raised SystemError: {err}")


class Run:
    def __init__(self, opts):
        self.opts = opts
        self.passed = self.failed = self.skipped = 0
        self.failures = []
        self.kind_time = {}
        self.kind_count = {}
        self.base = (0, 0)

    def calibrate(self):
        # The measuring itself: its own locals and the loop's counter.
        n = self.opts.calls
        runs = [_measure(_loop_same, len, ((),), n) for _ in range(3)]
        self.base = min(runs)

    def _check(self, name, how, loop, f, a):
        n, (br, bb) = self.opts.calls, self.base
        growth = None
        # A leak grows in every round; what filled up once (a cache, a free
        # list) does not grow again. The reference count falling in every
        # round is a bug too: a reference released that was never taken.
        for _ in range(self.opts.rounds):
            dr, db = _measure(loop, f, a, n)
            dr, db = dr - br, db - bb
            if abs(dr) <= self.opts.ref_tolerance and db <= self.opts.block_tolerance:
                growth = None
                break
            growth = (dr, db)
        if growth is None:
            self.passed += 1
            if self.opts.verbose:
                print(f"ok    {name} [{how}]: {dr:+d} references, {db:+d} blocks")
            return
        dr, db = growth
        self.fail(name, how, f"{dr:+d} references ({dr / n:+.2f}/call), "
                             f"{db:+d} blocks ({db / n:+.2f}/call) over {n} calls",
                  "LOSS" if dr < -self.opts.ref_tolerance else "LEAK")

    def fail(self, name, how, what, label="FAIL"):
        self.failed += 1
        self.failures.append((label, name, how, what))
        print(f"{label:<6}{name} [{how}]: {what}", flush=True)

    def function(self, mod, cases, name):
        import dpsim

        f = getattr(mod, name, None)
        if f is None:
            self.fail(name, "lookup", "not a function of the module")
            return
        warmup = self.opts.warmup
        dpsim.reset()
        try:
            args = cases.valid_args(name)
            failing = list(cases.failing_args(name))
        except Exception as e:
            self.fail(name, "cases", f"the cases raised {type(e).__name__}: {e}")
            return
        if args is None:
            self.skipped += 1
        else:
            try:
                loop, a, how = _warm_valid(name, f, args, cases, warmup)
            except Problem as e:
                self.fail(name, "valid", str(e))
            else:
                self._check(name, how, loop, f, a)
            loop = a = None
        args = None
        for i, args in enumerate(failing):
            how = f"failing #{i} {_short(args)}"
            dpsim.reset()
            try:
                _warm_failing(f, args, warmup)
            except Problem as e:
                self.fail(name, how, str(e))
                continue
            self._check(name, how, _loop_raising, f, args)
        dpsim.reset()


def _short(args, width=60):
    text = repr(args)
    return text if len(text) <= width else text[:width - 3] + "..."


def quiet_native_output():
    """What the module itself writes to standard output (the indexers'
    "Invalid array index." of thousands of loops) goes to /dev/null; the
    run's own report keeps the real standard output."""
    sys.stdout.flush()
    report = os.fdopen(os.dup(1), "w", buffering=1)
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, 1)
    os.close(devnull)
    sys.stdout = report
    atexit.register(report.close)


def main(argv=None):
    quiet_native_output()
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--calls", type=int, default=2000, help="measured calls per loop")
    p.add_argument("--warmup", type=int, default=100, help="unmeasured calls first")
    p.add_argument("--rounds", type=int, default=3,
                   help="measured loops before a growth counts as a leak: it must show in each")
    p.add_argument("--ref-tolerance", type=int, default=10,
                   help="references a loop may add (interpreter noise)")
    p.add_argument("--block-tolerance", type=int, default=10,
                   help="memory blocks a loop may add (interpreter noise)")
    p.add_argument("--only", action="append", metavar="NAME",
                   help="only this function (repeatable)")
    p.add_argument("--cases", default=os.path.join(TESTS, "apicases.py"),
                   help="the module of arguments (default: tests/apicases.py)")
    p.add_argument("-v", "--verbose", action="store_true")
    opts = p.parse_args(argv)

    if not hasattr(sys, "gettotalrefcount"):
        sys.exit("refleaks: needs a debug interpreter (sys.gettotalrefcount); "
                 "run tests/leak/run.sh")
    import _libdpcli
    import dpsim  # noqa: F401  (loaded before the measuring starts)
    import libdpcli  # noqa: F401  (registers the record classes, as scripts do)

    cases = load_cases(opts.cases)
    names = cases.method_names()
    if opts.only:
        unknown = sorted(set(opts.only) - set(names))
        if unknown:
            sys.exit(f"refleaks: not in the cases: {', '.join(unknown)}")
        names = [n for n in names if n in opts.only]

    run = Run(opts)
    gc.collect()
    gc.freeze()  # what exists now is not looked at by every collection
    run.calibrate()
    start = time.perf_counter()
    for i, name in enumerate(names, 1):
        t0 = time.perf_counter()
        run.function(_libdpcli, cases, name)
        kind = access_kind(name)
        run.kind_time[kind] = run.kind_time.get(kind, 0.0) + time.perf_counter() - t0
        run.kind_count[kind] = run.kind_count.get(kind, 0) + 1
        if i % 250 == 0:
            print(f"refleaks: {i}/{len(names)} functions, "
                  f"{time.perf_counter() - start:.0f} s", flush=True)
    took = time.perf_counter() - start

    print(f"refleaks: {len(names)} functions, {opts.calls} calls a loop, "
          f"{took:.1f} s (calibration {run.base[0]:+d} references, "
          f"{run.base[1]:+d} blocks)")
    for kind in sorted(run.kind_time, key=run.kind_time.get, reverse=True):
        print(f"  {kind:<9}{run.kind_count[kind]:5d} functions {run.kind_time[kind]:7.1f} s")
    if run.failures:
        print("refleaks: failures (reproduce one with tests/leak/run.sh --only NAME):")
        for label, name, how, what in run.failures:
            print(f"  {label} {name} [{how}]: {what}")
    print(f"refleaks: {run.passed} passed, {run.failed} failed, {run.skipped} skipped")
    return 1 if run.failed else 0


if __name__ == "__main__":
    sys.exit(main())
