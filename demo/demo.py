#!/usr/bin/env python3
"""Serves the bundled demo site as the home site and runs Velmor built for it.

  demo.py --app build/linux/src/velmor-e2e --out build/demo [--seconds N]

The home host velmor.test, its www. form and a foreign host are mapped to
loopback in a private mount+network namespace (root only), with a throwaway
certificate authority trusted there, as the end-to-end tests do. With a usable
display (DISPLAY set) the window opens there and the demo ends when it is
closed; without one it runs under Xvfb, saves a screenshot and closes after
--seconds. Addresses handed to "the default browser" are listed at the end.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.dont_write_bytecode = True
ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

import harness  # noqa: E402

IN_NAMESPACE = "VELMOR_DEMO_IN_NAMESPACE"


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--app", required=True, type=Path)
    parser.add_argument("--out", required=True, type=lambda p: Path(p).resolve())
    parser.add_argument("--seconds", type=float, default=8.0)
    return parser.parse_args(argv)


def host_display() -> bool:
    display = os.environ.get("DISPLAY", "")
    return display.startswith(":") and Path("/tmp/.X11-unix").is_dir()


def run(args) -> int:
    use_host_display = host_display()
    namespace = harness.Namespace(private_x_sockets=not use_host_display)
    namespace.setup()
    args.out.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="velmor-demo-") as tmp:
        # The profile stays in build/demo so that the visit counter goes on.
        desktop = harness.Desktop(args.out / "profile")
        desktop.create()
        with harness.HttpsServer(namespace.ca, args.out / "server.log", site=ROOT / "demo" / "site"):
            xvfb = None if use_host_display else harness.Xvfb(Path(tmp) / "xvfb.log").__enter__()
            try:
                display = os.environ["DISPLAY"] if use_host_display else xvfb.display
                with harness.DBusSession(desktop.runtime, Path(tmp) / "dbus.log") as bus:
                    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
                           "DISPLAY": display, "DBUS_SESSION_BUS_ADDRESS": bus.address, "NO_AT_BRIDGE": "1"}
                    if os.environ.get("XAUTHORITY"):
                        env["XAUTHORITY"] = os.environ["XAUTHORITY"]
                    env.update(desktop.env())
                    app = subprocess.Popen([str(args.app.resolve())], env=env, stdin=subprocess.DEVNULL,
                                           start_new_session=True)
                    try:
                        if use_host_display:
                            print("demo: Velmor is running; close its window to end the demo")
                            status = app.wait()
                        else:
                            x = harness.X(env)
                            x.wait_window("^Velmor$", alive=lambda: app.poll() is None)
                            time.sleep(args.seconds)
                            shot = x.screenshot(args.out / "velmor.png")
                            print(f"demo: screenshot of the window in {shot}")
                            status = 0
                    finally:
                        harness.kill_group(app)
            finally:
                if xvfb is not None:
                    xvfb.__exit__(None, None, None)
        for url in desktop.captured():
            print(f"demo: handed to the default browser: {url}")
    return status


def main(argv) -> int:
    args = parse_args(argv)
    if os.environ.get(IN_NAMESPACE) == "1":
        return run(args)
    if os.geteuid() != 0:
        print("demo: needs root, to map the demo host names in a private mount+network namespace")
        return 1
    env = dict(os.environ, **{IN_NAMESPACE: "1"})
    os.execvpe("unshare", ["unshare", "--mount", "--net", "--propagation", "private", "--",
                           sys.executable, str(Path(__file__).resolve())] + argv, env)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
