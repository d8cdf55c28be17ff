#!/usr/bin/env python3
"""Runs one group of end-to-end tests (one CTest entry per group).

  run_e2e.py --group e2e_window --kind velmor --app build/src/velmor-e2e \
             --wm-close build/tests/e2e/velmor-wm-close --artifacts DIR [--badconfig PATH] [--leaky PATH]
             [-k PATTERN]

Needs root: it re-executes itself in a private mount+network namespace
(unshare -mn), where it can own port 443, /etc/hosts and the CA bundle
without touching the machine's. Exits 77 (CTest: skipped) where that is
impossible.
"""

import argparse
import os
import shutil
import sys
import unittest
from pathlib import Path

# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402

SKIP = 77
IN_NAMESPACE = "VELMOR_E2E_IN_NAMESPACE"

# Which test modules make up each group.
GROUPS = {
    "e2e_bare": ["test_harness", "test_window"],
    "e2e_window": ["test_window"],
    "e2e_guard": ["test_harness", "test_guard", "test_request_gate"],
    "e2e_bridge": ["test_bridge", "test_interceptor"],
    "e2e_new_window": ["test_new_window"],
    "e2e_recovery": ["test_recovery"],
    "e2e_keys": ["test_keys"],
    "e2e_requests": ["test_requests"],
    "e2e_downloads": ["test_download_bar"],
    "e2e_rendering_software": ["test_rendering"],
    "e2e_rendering_engine_default": ["test_rendering"],
}
TOOLS = ["unshare", "mount", "ip", "openssl", "Xvfb", "xdotool", "xwininfo", "xprop", "xev",
         "dbus-daemon", "openbox", "gio", "/usr/bin/import"]


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--group", required=True, choices=sorted(GROUPS))
    parser.add_argument("--kind", required=True, choices=["velmor", "bare"])
    parser.add_argument("--app", required=True, type=Path)
    parser.add_argument("--wm-close", required=True, type=Path)
    parser.add_argument("--artifacts", required=True, type=Path)
    parser.add_argument("--badconfig", type=Path)
    parser.add_argument("--leaky", type=Path,
                        help="a test build whose navigation check lets sub.velmor.test through")
    parser.add_argument("--rendering-path", choices=["software", "engine_default"],
                        help="the rendering path the program under test is built to take")
    parser.add_argument("-k", dest="patterns", action="append", default=[],
                        help="only run tests whose name contains this (repeatable)")
    parser.add_argument("-v", "--verbose", action="store_true")
    return parser.parse_args(argv)


def cannot_run() -> int:
    # On CI every requirement is installed by the test command: a skip there
    # would hide a broken install step.
    return 1 if os.environ.get("CI") else SKIP


def main(argv):
    args = parse_args(argv)
    if os.environ.get(IN_NAMESPACE) != "1":
        missing = [t for t in TOOLS if shutil.which(t) is None]
        if missing:
            print(f"e2e: cannot run, missing tools: {' '.join(missing)} (scripts/install-deps.sh)")
            return cannot_run()
        if os.geteuid() != 0:
            print("e2e: cannot run, needs root for a private mount+network namespace")
            return cannot_run()
        env = dict(os.environ, **{IN_NAMESPACE: "1"})
        cmd = ["unshare", "--mount", "--net", "--propagation", "private", "--",
               sys.executable, str(Path(__file__).resolve())] + argv
        sys.stdout.flush()
        os.execvpe("unshare", cmd, env)

    extra = tuple(p for p in (args.badconfig, args.leaky) if p)
    for path in (args.app, args.wm_close) + extra:
        if not os.access(path, os.X_OK):
            print(f"e2e: not an executable: {path}")
            return 1
    args.artifacts.mkdir(parents=True, exist_ok=True)
    harness.CONFIG = harness.Config(app=args.app.resolve(), kind=args.kind, wm_close=args.wm_close.resolve(),
                                    artifacts=args.artifacts.resolve(),
                                    badconfig=args.badconfig.resolve() if args.badconfig else None,
                                    leaky=args.leaky.resolve() if args.leaky else None,
                                    rendering_path=args.rendering_path)
    namespace = harness.Namespace()
    namespace.setup()
    harness.NAMESPACE = namespace
    loader = unittest.TestLoader()
    if args.patterns:
        loader.testNamePatterns = [f"*{p}*" for p in args.patterns]
    suite = unittest.TestSuite(loader.loadTestsFromName(name) for name in GROUPS[args.group])
    result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(suite)
    print(f"e2e: artifacts (logs, screenshots) in {args.artifacts}")
    if not result.wasSuccessful():
        return 1
    if result.testsRun == len(result.skipped):
        print("e2e: every test was skipped")
        return SKIP
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
