#!/usr/bin/env python3
"""Where Velmor's start-up time and memory differ from the bare WebKitGTK
view: the same runs as bench.py (same page, same session, interleaved), with
each process's memory broken down by mapping, and optional variants run
with extra environment (see bench/README.md).

  breakdown.py [--build-dir build/linux] [--runs 8] [--out build/bench]
               [--variant NAME=BASE:VAR=VALUE[,VAR=VALUE...]]...
               [--build NAME=BUILD_DIR]... [--chromium]

  e.g. --variant velmor-nocomp=velmor:WEBKIT_DISABLE_COMPOSITING_MODE=1
       --build velmor-before=/path/to/an/earlier/checkout/build/linux
"""

from __future__ import annotations

import argparse
import dataclasses
import json
import re
import shutil
import statistics
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))

import bench  # noqa: E402

MIB = bench.MIB


def parse_variant(text: str) -> tuple:
    name, _, rest = text.partition("=")
    base, _, assignments = rest.partition(":")
    env = dict(a.split("=", 1) for a in assignments.split(",") if "=" in a)
    if not name or base not in bench.CONTENDER_ORDER or not env:
        raise argparse.ArgumentTypeError(f"expected NAME=BASE:VAR=VALUE[,...], got {text!r}")
    return name, base, env


def parse_build(text: str) -> tuple:
    name, _, folder = text.partition("=")
    app = Path(folder).resolve() / "src" / "velmor-e2e"
    if not name or name in bench.CONTENDER_ORDER or not app.is_file():
        raise argparse.ArgumentTypeError(f"expected NAME=BUILD_DIR with src/velmor-e2e in it, got {text!r}")
    return name, app


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", type=Path, default=bench.REPO / "build" / "linux")
    parser.add_argument("--out", type=Path, default=bench.REPO / "build" / "bench")
    parser.add_argument("--runs", type=int, default=8)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--settle", type=float, default=2.0)
    parser.add_argument("--variant", type=parse_variant, action="append", default=[])
    parser.add_argument("--build", type=parse_build, action="append", default=[],
                        help="Velmor from another build (an earlier commit's) as an arm of its own")
    parser.add_argument("--chromium", action="store_true", help="Chromium's app mode as an arm too")
    parser.add_argument("--top", type=int, default=12, help="mappings listed per process kind")
    parser.add_argument("--pair", action="append", default=[], metavar="A:B",
                        help="arms compared run by run within each round (default velmor:bare)")
    parser.add_argument("--trace", type=Path,
                        help="a file where the programs write 'SECONDS PID COMM EVENT' lines on CLOCK_MONOTONIC "
                             "(e.g. from an LD_PRELOAD shim in a variant's environment): reported per arm "
                             "relative to the spawn")
    args = parser.parse_args(argv)
    args.build_dir = args.build_dir.resolve()
    args.out = args.out.resolve()
    hidden = bench.hidden_in_namespace(args.out)
    if hidden:
        parser.error(hidden)
    args.wm_close = args.build_dir / "tests" / "e2e" / "velmor-wm-close"
    args.pairs = [tuple(p.split(":", 1)) for p in args.pair or ["velmor:bare"]]
    if any(len(p) != 2 for p in args.pairs):
        parser.error("--pair takes A:B")
    return args


RUN_FOLDER = re.compile(r"^/tmp/velmor-bench-[^/]+/[^/]+/")


def normalise_role(role: str, app_name: str) -> str:
    """The application process is "app" whichever program it is."""
    return "app" if role == app_name else role


def median_mappings(runs: list, app_name: str, field: str) -> dict:
    """role -> mapping -> median KiB over runs (absent counts as 0)."""
    per: dict[str, dict[str, list]] = {}
    for run in runs:
        for role, mappings in run.mappings.items():
            r = per.setdefault(normalise_role(role, app_name), {})
            for name, values in mappings.items():
                r.setdefault(RUN_FOLDER.sub("<run folder>/", name), []).append(values[field])
    return {role: {name: statistics.median(v + [0] * (len(runs) - len(v))) for name, v in m.items()}
            for role, m in per.items()}


def paired_report(results: list, pairs: list) -> list:
    """A − B per round for each of bench.PAIRED_FIGURES."""
    lines = []
    for a, b in pairs:
        lines.append(f"{a} − {b}, per round (ms): median [IQR]")
        for label, get in bench.PAIRED_FIGURES:
            q = bench.paired_differences(results, a, b, get)
            if q.get("n"):
                lines.append(f"    {label:18} {q['median']:+6.0f} [{q['q1']:+.0f} … {q['q3']:+.0f}]  ({q['n']} rounds)")
    return lines + [""]


def trace_report(path: Path, results: list, contenders: dict) -> list:
    """Median time from spawn to the first time of each traced event of
    the application process, per arm."""
    events: dict[int, list] = {}
    for line in path.read_text().splitlines():
        parts = line.split(None, 3)
        if len(parts) == 4 and parts[1].isdigit():
            events.setdefault(int(parts[1]), []).append((float(parts[0]), parts[3]))
    lines = ["traced events of the application process, median ms after spawn:"]
    for key in contenders:
        offsets: dict[str, list] = {}
        for run in results:
            if run.contender != key or run.warmup or run.pid not in events:
                continue
            seen = set()
            for when, event in events[run.pid]:
                if event not in seen:  # the first time; WebKit calls some of these again itself
                    seen.add(event)
                    offsets.setdefault(event, []).append((when - run.spawned_at) * 1000)
        if offsets:
            ordered = sorted(offsets.items(), key=lambda kv: statistics.median(kv[1]))
            lines.append(f"  {key:16} " + ", ".join(f"{event} {statistics.median(v):.0f}" for event, v in ordered))
    return lines + [""]


def main(argv) -> int:
    args = parse_args(argv)
    status = bench.in_namespace(Path(__file__).resolve(), argv)
    if status is not None:
        return status
    logs = args.out / "breakdown"
    shutil.rmtree(logs, ignore_errors=True)
    logs.mkdir(parents=True)

    with open(logs / "breakdown.log", "w") as log_file:
        def log(line: str) -> None:
            print(line, flush=True)
            log_file.write(line + "\n")

        with bench.session(logs, args.settle, args.wm_close, mappings=True) as (b, nssdb):
            base = bench.make_contenders(args.build_dir, nssdb)
            contenders = {"velmor": base["velmor"], "bare": base["bare"]}
            if args.chromium:
                contenders["chromium"] = base["chromium"]
            for name, app in args.build:
                contenders[name] = dataclasses.replace(base["velmor"], key=name, label=name, binary=app,
                                                       argv=lambda run_dir, app=app: [app])
            for name, of, env in args.variant:
                contenders[name] = dataclasses.replace(base[of], key=name, label=name,
                                                       extra_env=dict(base[of].extra_env, **env))
            results = bench.run_rounds(b, contenders, args.runs, args.warmup, log)

    summary = bench.summarise(results, contenders)
    lines = [f"breakdown: {args.runs} interleaved runs per arm after {args.warmup} warm-up round(s)", "",
             f"{'median ms':16} {'window':>7} {'nav start':>10} {'load':>7} {'on screen':>10}   "
             f"{'PSS/USS MiB after load':>24} {'after on screen':>18}"]
    for key, s in summary.items():
        def m(name, digits=0):
            value = s[name].get("median")
            return f"{value:.{digits}f}" if value is not None else "n/a"
        lines.append(f"{key:16} {m('window_ms'):>7} {m('spawn_to_navigation_ms'):>10} {m('startup_ms'):>7} "
                     f"{m('on_screen_ms'):>10}   {m('pss_mib', 1):>11} / {m('uss_mib', 1):>10} "
                     f"{m('painted_pss_mib', 1):>8} / {m('painted_uss_mib', 1):>7}")
    lines.append("")

    if "chromium" in summary:
        # Each arm against Chromium's app mode, as bench.py reports Velmor.
        peer = summary["chromium"]
        lines.append("ratios of medians to Chromium --app   PSS after load   USS after load   on screen")
        for key, s in summary.items():
            if key == "chromium":
                continue
            ratios = [s[f].get("median") / peer[f]["median"] if s[f].get("median") and peer[f].get("median")
                      else None for f in ("pss_mib", "uss_mib", "on_screen_ms")]
            lines.append(f"  {key:34} " + "  ".join(f"{r:>14.2f}" if r is not None else f"{'n/a':>14}"
                                                     for r in ratios))
        lines.append("")
    lines += paired_report(results, [p for p in args.pairs if p[0] in contenders and p[1] in contenders])
    if args.trace is not None and args.trace.is_file():
        lines += trace_report(args.trace, results, contenders)

    # Per process kind and per mapping: Velmor minus the bare view, on screen.
    app_names = {k: c.binary.name for k, c in contenders.items()}
    runs = {k: [r for r in results if r.contender == k and r.ok and not r.warmup and r.mappings]
            for k in contenders}
    mapped = {k: {field: median_mappings(runs[k], app_names[k], field) for field in ("pss", "uss")}
              for k in contenders}
    diff_report = {}
    for role in sorted(set(mapped["velmor"]["uss"]) | set(mapped["bare"]["uss"])):
        rows = []
        for name in set(mapped["velmor"]["uss"].get(role, {})) | set(mapped["bare"]["uss"].get(role, {})):
            row = {"mapping": name}
            for field in ("pss", "uss"):
                v = mapped["velmor"][field].get(role, {}).get(name, 0)
                w = mapped["bare"][field].get(role, {}).get(name, 0)
                row[field] = {"velmor": v, "bare": w, "diff": v - w}
            rows.append(row)
        rows = [r for r in rows if r["uss"]["diff"] or r["pss"]["diff"]]
        rows.sort(key=lambda r: -abs(r["uss"]["diff"]))
        diff_report[role] = rows
        total = {f: sum(r[f]["diff"] for r in rows) for f in ("pss", "uss")}
        lines.append(f"{role}: Velmor − bare, sum of per-mapping medians: PSS {total['pss'] / MIB:+.1f} MiB, "
                     f"USS {total['uss'] / MIB:+.1f} MiB; largest differences (USS | PSS, KiB):")
        for r in rows[:args.top]:
            lines.append(f"    {r['uss']['diff']:+8.0f} | {r['pss']['diff']:+8.0f}   {r['mapping']} "
                         f"(Velmor {r['uss']['velmor']:.0f}, bare {r['uss']['bare']:.0f} USS)")
    text = "\n".join(lines) + "\n"
    (args.out / "breakdown.txt").write_text(text)
    (args.out / "breakdown.json").write_text(json.dumps(
        {"summary": summary, "mapping_diff_velmor_minus_bare": diff_report,
         "results": [dataclasses.asdict(r) for r in results]}, indent=1) + "\n")
    print()
    print(text)
    print(f"breakdown: {args.out / 'breakdown.txt'}, {args.out / 'breakdown.json'}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
