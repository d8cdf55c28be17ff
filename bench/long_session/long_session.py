#!/usr/bin/env python3
"""A long session of Velmor: one app process, many home-site navigations and
bridge calls, while its memory and open descriptors are read at the start
and at the end. See bench/README.md ("Long session"). Not a test.

  long_session.py --app build/linux/src/velmor-e2e --wm-close build/linux/tests/e2e/velmor-wm-close
                  [--peer build/linux/bench/bare/velmor-bare-webkit]
                  [--steps 500] [--calls-per-step 10] [--warmup 50] [--out build/bench]

The peer (the bare WebKitGTK view: one window, one web view, nothing else)
runs the same session after Velmor; it has no bridge, so its pages make no
calls.

Needs root: like the end-to-end tests it runs in a private mount+network
namespace (the harness of tests/e2e) where velmor.test is loopback.
"""

from __future__ import annotations

import argparse
import json
import os
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True
HERE = Path(__file__).resolve().parent
REPO = HERE.parent.parent
sys.path.insert(0, str(REPO / "tests" / "e2e"))

import harness  # noqa: E402

IN_NAMESPACE = "VELMOR_BENCH_IN_NAMESPACE"
SITE = HERE / "site"
MIB = 1024


def status_kib(pid: int, field: str) -> int:
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1])
    return 0


def descendants(root: int) -> dict[int, str]:
    """pid → command name of every process below `root`."""
    children: dict[int, list[int]] = {}
    names: dict[int, str] = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        names[int(entry)] = stat[stat.index("(") + 1:stat.rindex(")")]
        children.setdefault(int(stat[stat.rindex(")") + 2:].split()[1]), []).append(int(entry))
    found, todo = {}, [root]
    while todo:
        for child in children.get(todo.pop(), []):
            found[child] = names.get(child, "")
            todo.append(child)
    return found


def sample(app_pid: int) -> dict:
    """RSS (KiB) and open descriptors of the app process; RSS of WebKit's
    web and network processes it started."""
    fds = len(os.listdir(f"/proc/{app_pid}/fd"))
    result = {"app_rss_kib": status_kib(app_pid, "VmRSS"), "app_fds": fds, "web_rss_kib": 0, "network_rss_kib": 0,
              "web_processes": 0}
    for pid, name in descendants(app_pid).items():
        try:
            if name.startswith("WebKitWebProces"):
                result["web_rss_kib"] += status_kib(pid, "VmRSS")
                result["web_processes"] += 1
            elif name.startswith("WebKitNetworkPr"):
                result["network_rss_kib"] += status_kib(pid, "VmRSS")
        except OSError:
            pass
    return result


def run(args, program: Path, kind: str) -> dict:
    harness.CONFIG = harness.Config(app=program.resolve(), kind=kind, wm_close=args.wm_close.resolve(),
                                    artifacts=(args.out / "long-session").resolve())
    with harness.Session(f"long-session-{kind}") as s:
        # The benchmark's own site instead of the test fixtures.
        s.server.__exit__(None, None, None)
        s.server.site = SITE
        s.server.__enter__()
        s.state.root_redirect = (f"https://{harness.HOME_HOST}/session.html?step=1&last={args.steps}"
                                 f"&calls={args.calls_per_step}")
        started = time.monotonic()
        app = s.launch()
        window = s.x.wait_window(s.window_name, alive=lambda: app.running)
        timeout = 30 + args.steps * 2.0

        def wait_step(n: int) -> None:
            harness.wait_until(lambda: not app.running or s.state.find_reports(event="step", step=n), timeout,
                               f"step {n}", interval=0.5)
            if not app.running:
                raise RuntimeError("Velmor exited during the session")

        wait_step(args.warmup)
        time.sleep(1.0)
        warm = sample(app.proc.pid)
        wait_step(args.steps)
        time.sleep(1.0)
        end = sample(app.proc.pid)
        elapsed = time.monotonic() - started
        steps = s.state.find_reports(event="step")
        refused = sum(r["refused"] for r in steps)
        calls = sum(r["calls"] for r in steps)
        status = s.close(app, window)
    return {"warm": warm, "end": end, "steps": len(steps), "calls": calls, "refused": refused,
            "seconds": round(elapsed, 1), "exit_status": status, "warmup_step": args.warmup}


def table(results: dict) -> str:
    names = list(results)
    lines = []
    for name in names:
        r = results[name]
        lines.append(f"- {name}: {r['steps']} home-site navigations, {r['calls']} bridge calls "
                     f"({r['refused']} refused) in {r['seconds']} s; exit status {r['exit_status']}")
    warmup = results[names[0]]["warmup_step"]
    header = "| |" + "".join(f" {n}: after step {warmup} | {n}: at the end | {n}: growth |" for n in names)
    lines += ["", header, "| --- |" + " --- | --- | --- |" * len(names)]

    def row(label, key, mib):
        cells = []
        for name in names:
            a, b = results[name]["warm"][key], results[name]["end"][key]
            if mib:
                cells.append(f" {a / MIB:.1f} | {b / MIB:.1f} | {(b - a) / MIB:+.1f} |")
            else:
                cells.append(f" {a} | {b} | {b - a:+d} |")
        return f"| {label} |" + "".join(cells)

    lines += [row("app process RSS (MiB)", "app_rss_kib", True),
              row("app process open descriptors", "app_fds", False),
              row("web process RSS (MiB)", "web_rss_kib", True),
              row("network process RSS (MiB)", "network_rss_kib", True)]
    if len(names) == 2:
        # The same session side by side: Velmor's figures at the end over the peer's.
        ours, peer = (results[name]["end"] for name in names)
        lines += ["", f"| at the end | {names[0]} / {names[1]} |", "| --- | --- |"]
        for label, key in (("app process RSS", "app_rss_kib"), ("app process open descriptors", "app_fds"),
                           ("web process RSS", "web_rss_kib"), ("network process RSS", "network_rss_kib")):
            ratio = f"{ours[key] / peer[key]:.2f}×" if peer[key] else "n/a"
            lines.append(f"| {label} | {ratio} |")
    return "\n".join(lines)


def main(argv) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--app", type=Path, required=True)
    parser.add_argument("--wm-close", type=Path, required=True)
    parser.add_argument("--peer", type=Path, help="velmor-bare-webkit, run through the same session")
    parser.add_argument("--steps", type=int, default=500)
    parser.add_argument("--calls-per-step", type=int, default=10)
    parser.add_argument("--warmup", type=int, default=50)
    parser.add_argument("--out", type=Path, default=REPO / "build" / "bench")
    args = parser.parse_args(argv)
    if os.environ.get(IN_NAMESPACE) != "1":
        if os.geteuid() != 0:
            print("long_session: needs root, for a private mount+network namespace (like the e2e tests)")
            return 1
        sys.stdout.flush()
        os.execvpe("unshare", ["unshare", "--mount", "--net", "--propagation", "private", "--", sys.executable,
                               str(Path(__file__).resolve())] + argv, dict(os.environ, **{IN_NAMESPACE: "1"}))
    args.out.mkdir(parents=True, exist_ok=True)
    namespace = harness.Namespace()
    namespace.setup()
    harness.NAMESPACE = namespace
    results = {"Velmor": run(args, args.app, "velmor")}
    if args.peer is not None:
        results["bare WebKitGTK view"] = run(args, args.peer, "bare")
    text = table(results)
    print(text)
    (args.out / "long-session.txt").write_text(text + "\n")
    (args.out / "long-session.json").write_text(json.dumps(results, indent=2) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
