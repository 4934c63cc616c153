"""The one way an end-to-end test file runs its cases, so that each case is a CTest of its own.

    python3 FILE_test.py --list                         the file's cases, one a line
    python3 FILE_test.py PROGRAM [DOS_DIR] [CASE ...]   the cases named, or all of them

A case is a `test_*` method of a unittest.TestCase defined in the file; a `test_*` function
outside one is refused, so that every file has the one shape. Every case named runs, whatever
happened to the ones before it. The status is 0 when all passed, 1 when one failed, and SKIPPED
(which CTest reports as skipped) when none failed and none passed.

A file ends with

    if __name__ == "__main__":
        case_runner.main(["BINARY"])            # or ["BINARY", "PROGRAMS"]

and the names given become the file's globals, set to the absolute paths given on the command
line, before any case runs.
"""

import inspect
import os
import sys
import unittest

SKIPPED = 77


def cases(module):
    """(name, TestCase class) for every case of `module`, in the order the file defines them."""
    found = []
    for name, value in vars(module).items():
        if getattr(value, "__module__", None) != module.__name__:
            continue
        if inspect.isclass(value) and issubclass(value, unittest.TestCase):
            for method in unittest.defaultTestLoader.getTestCaseNames(value):
                found.append((method, value))
        elif inspect.isfunction(value) and name.startswith("test_"):
            raise SystemExit("%s is a function: a case is a method of a unittest.TestCase" % name)
    here = os.path.dirname(os.path.abspath(__file__))
    borrowed = sorted(name for name, other in list(sys.modules.items())
                      if name.endswith("_test") and other is not module
                      and os.path.dirname(os.path.abspath(getattr(other, "__file__", "") or "/"))
                      == here)
    if borrowed:
        raise SystemExit("a case file imports another: %s (helpers go in modules of their own)"
                         % ", ".join(borrowed))
    names = [name for name, _ in found]
    repeated = sorted({name for name in names if names.count(name) > 1})
    if repeated:
        raise SystemExit("case names defined twice: " + ", ".join(repeated))
    return found


def _run_method(cls, method):
    """Runs one case and prints what happened: "ok", "skipped" or "failed"."""
    result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(cls(method))
    if result.failures or result.errors or result.unexpectedSuccesses:
        return "failed"
    return "skipped" if result.skipped else "ok"


def main(argument_names):
    module = sys.modules["__main__"]
    found = cases(module)
    if sys.argv[1:] == ["--list"]:
        for name, _ in found:
            print(name)
        return
    given = sys.argv[1:]
    if len(given) < len(argument_names):
        sys.exit("usage: %s %s [CASE ...] | --list" % (
            os.path.basename(sys.argv[0]), " ".join(argument_names)))
    arguments = [os.path.abspath(path) for path in given[:len(argument_names)]]
    for name, path in zip(argument_names, arguments):
        setattr(module, name, path)
    wanted = given[len(argument_names):]
    known = dict(found)
    unknown = [name for name in wanted if name not in known]
    if unknown:
        sys.exit("no such case: %s (--list lists them)" % ", ".join(unknown))
    outcomes = []
    for name in wanted or [name for name, _ in found]:
        target = known[name]
        sys.stdout.flush()
        outcomes.append(_run_method(target, name))
        sys.stdout.flush()
    if "failed" in outcomes:
        sys.exit(1)
    if "ok" not in outcomes:
        sys.exit(SKIPPED)
