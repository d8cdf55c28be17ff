#!/usr/bin/env python3
"""Start-up time, memory and size of Velmor against the bare WebKitGTK view
and Chromium's app mode, interleaved in one run. See bench/README.md.

  bench.py [--build-dir build/linux] [--windows-exe build/windows/src/Velmor.exe]
           [--runs 12] [--warmup 1] [--out build/bench] [--contenders velmor,bare,chromium]

Needs root: like the end-to-end tests it re-executes itself in a private
mount+network namespace (unshare -mn) where velmor.test is loopback, port
443 is free and a throwaway CA is trusted. The harness pieces (namespace,
CA, Xvfb, D-Bus, Openbox, profile folders, X tools) are imported from
tests/e2e/harness.py.
"""

from __future__ import annotations

import argparse
import contextlib
import dataclasses
import json
import os
import platform
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from typing import Callable, Iterator, Optional

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
HERE = Path(__file__).resolve().parent
REPO = HERE.parent.parent
sys.path.insert(0, str(REPO / "tests" / "e2e"))
sys.path.insert(0, str(HERE))

import harness  # noqa: E402
import measure  # noqa: E402
from screen import PaintWatch, ScreenProbe  # noqa: E402
from site_server import site_server  # noqa: E402

IN_NAMESPACE = "VELMOR_BENCH_IN_NAMESPACE"
URL = f"https://{harness.HOME_HOST}/"
WINDOW_SIZE = (1440, 900)  # Velmor's and the bare view's default window size
CHROMIUM_LIB = Path("/usr/lib/chromium/chromium")
# Height of the bar Chromium shows above the page when run with --no-sandbox
# (as root it must be): the window is that much taller, so that the page's
# viewport is the same 1440 × 900 in all contenders (checked in the beacon).
CHROMIUM_INFOBAR = 56
LOAD_TIMEOUT = 45.0  # spawn to beacon; a bound, not a measurement
PAINT_TIMEOUT = 10.0  # load event to the page on screen
CLOSE_TIMEOUT = 10.0
EXPECTED_PRODUCT_CARDS = 8
MIB = 1024.0
CONTENDER_ORDER = ("velmor", "bare", "chromium")


# --------------------------------------------------------------------------
# Contenders

@dataclasses.dataclass
class Contender:
    key: str
    label: str
    binary: Path  # what is stripped for the size figure
    argv: Callable[[Path], list]  # run folder -> command line
    closes_by_window: bool  # WM_DELETE_WINDOW; otherwise SIGTERM to its group
    prepare: Callable[[Path, "harness.Desktop"], None] = lambda run_dir, desktop: None
    extra_env: dict = dataclasses.field(default_factory=dict)


def make_contenders(build: Path, nssdb: Optional[Path]) -> dict[str, Contender]:
    def chromium_profile(run_dir: Path, desktop: "harness.Desktop") -> None:
        # Chromium trusts what the user's NSS database trusts, not the system
        # bundle file: the fresh HOME gets a copy of a database holding the
        # test CA.
        if nssdb is not None:
            shutil.copytree(nssdb, desktop.home / ".pki" / "nssdb")

    velmor = build / "src" / "velmor-e2e"
    bare = build / "bench" / "bare" / "velmor-bare-webkit"
    return {
        "velmor": Contender("velmor", "Velmor", velmor, lambda run_dir: [velmor], closes_by_window=True),
        "bare": Contender("bare", "bare WebKitGTK", bare,
                          lambda run_dir: [bare, URL, run_dir / "bare-profile"], closes_by_window=True),
        "chromium": Contender(
            "chromium", "Chromium --app", CHROMIUM_LIB,
            lambda run_dir: ["chromium", f"--app={URL}", f"--user-data-dir={run_dir / 'chromium-profile'}",
                             "--no-sandbox", "--no-first-run", "--disable-background-networking",
                             "--disable-component-update", "--disable-sync",
                             f"--window-size={WINDOW_SIZE[0]},{WINDOW_SIZE[1] + CHROMIUM_INFOBAR}"],
            closes_by_window=False, prepare=chromium_profile),
    }


# --------------------------------------------------------------------------
# One run

@dataclasses.dataclass
class RunResult:
    contender: str
    round: int
    warmup: bool
    ok: bool
    error: str = ""
    pid: Optional[int] = None
    spawned_at: Optional[float] = None  # time.monotonic() (CLOCK_MONOTONIC) right before the spawn
    startup_s: Optional[float] = None  # spawn to the load beacon
    spawn_to_navigation_s: Optional[float] = None  # from the page's performance.timeOrigin
    navigation_to_load_s: Optional[float] = None
    on_screen_s: Optional[float] = None  # spawn to the page's hero painted on screen
    window_s: Optional[float] = None  # spawn to the window drawn on screen, page or not
    # Memory 2 s (settle) after the load event:
    pss_kib: Optional[int] = None
    uss_kib: Optional[int] = None
    rss_kib: Optional[int] = None
    cpu_s: Optional[float] = None  # CPU time (user + system) of all its processes until then
    processes: list = dataclasses.field(default_factory=list)
    # Other processes mapping the engine's libraries at that moment (their
    # shared pages lower PSS; see measure.engine_sharers).
    engine_sharers: Optional[int] = None
    # Memory 2 s after the page was on screen (if it was, within PAINT_TIMEOUT):
    painted_pss_kib: Optional[int] = None
    painted_uss_kib: Optional[int] = None
    painted_processes: list = dataclasses.field(default_factory=list)
    mappings: dict = dataclasses.field(default_factory=dict)  # role -> mapping -> KiB, on request
    closed_cleanly: Optional[bool] = None
    exit_status: Optional[int] = None
    beacon: dict = dataclasses.field(default_factory=dict)
    requests: Optional[int] = None  # served to this run up to the first memory sample
    body_bytes: Optional[int] = None


def check_beacon(data: dict) -> str:
    """Why the page that sent this beacon is not the complete page, or ''."""
    problems = []
    if data.get("event") != "load":
        problems.append(f"event {data.get('event')!r}")
    if not data.get("css"):
        problems.append("stylesheet not applied")
    if not data.get("appReady") or data.get("productCards") != EXPECTED_PRODUCT_CARDS:
        problems.append(f"script did not render the grid ({data.get('productCards')} cards)")
    if not data.get("images") or data.get("imagesDecoded") != data.get("images"):
        problems.append(f"{data.get('imagesDecoded')}/{data.get('images')} images decoded")
    if list(data.get("viewport") or [])[:2] != list(WINDOW_SIZE):
        problems.append(f"viewport {data.get('viewport')}, not {WINDOW_SIZE}")
    return "; ".join(problems)


class Bench:
    """A display, a bus, a window manager and the page server, in which
    contenders are run one at a time."""

    def __init__(self, settle: float, wm_close: Path, logs: Path, server: "harness.HttpsServer", env: dict,
                 x: "harness.X", probe: ScreenProbe, work: Path, mappings: bool = False):
        self.settle = settle
        self.wm_close = wm_close
        self.logs = logs
        self.server = server
        self.env = env
        self.x = x
        self.probe = probe
        self.work = work
        self.mappings = mappings
        self.screenshots: dict[str, str] = {}

    def run_once(self, contender: Contender, round_index: int, warmup: bool) -> RunResult:
        result = RunResult(contender.key, round_index, warmup, ok=False)
        run_dir = Path(tempfile.mkdtemp(prefix=f"{contender.key}-", dir=self.work))
        desktop = harness.Desktop(run_dir)
        desktop.create()
        contender.prepare(run_dir, desktop)
        env = dict(self.env, **desktop.env(), **contender.extra_env)
        tag = f"{'warmup' if warmup else 'run'}{round_index + 1:02d}-{contender.key}"
        argv = [str(a) for a in contender.argv(run_dir)]
        proc: Optional[subprocess.Popen] = None
        identities: list[tuple] = []
        watch = PaintWatch(self.probe, LOAD_TIMEOUT + PAINT_TIMEOUT).start()
        try:
            with open(self.logs / f"{tag}.stdout", "w") as out, open(self.logs / f"{tag}.stderr", "w") as err:
                since = self.server.state.mark()
                traffic_before = self.server.state.traffic()
                spawn_wall = time.time()
                spawned = time.monotonic()
                proc = subprocess.Popen(argv, env=env, stdout=out, stderr=err, stdin=subprocess.DEVNULL,
                                        cwd=desktop.home, start_new_session=True)
            result.pid, result.spawned_at = proc.pid, spawned
            beacon = self.server.state.wait(since, LOAD_TIMEOUT, alive=lambda: proc.poll() is None)
            if beacon is None:
                result.error = (f"exited with {proc.returncode} before the load beacon" if proc.poll() is not None
                                else f"no load beacon within {LOAD_TIMEOUT:.0f} s")
                return result
            result.beacon = beacon.data
            result.startup_s = beacon.received - spawned
            origin = beacon.data.get("timeOrigin")
            load_start = (beacon.data.get("timing") or {}).get("loadEventStart")
            if isinstance(origin, (int, float)) and origin > 0:
                result.spawn_to_navigation_s = origin / 1000.0 - spawn_wall
                if isinstance(load_start, (int, float)):
                    result.navigation_to_load_s = load_start / 1000.0
            problem = check_beacon(beacon.data)
            if problem:
                result.error = "incomplete page: " + problem
                return result

            time.sleep(max(0.0, beacon.received + self.settle - time.monotonic()))
            sample, identities = measure.sample_memory(proc.pid)
            traffic = self.server.state.traffic()
            result.requests = traffic[0] - traffic_before[0]
            result.body_bytes = traffic[1] - traffic_before[1]
            result.processes = sample.processes
            result.pss_kib, result.uss_kib, result.rss_kib = sample.pss_kib, sample.uss_kib, sample.rss_kib
            result.cpu_s = sample.cpu_s
            result.engine_sharers = measure.engine_sharers({p["pid"] for p in sample.processes} | {os.getpid()})

            painted = watch.wait(until=beacon.received + PAINT_TIMEOUT)
            if watch.window is not None:
                result.window_s = watch.window - spawned
            if painted is not None:
                result.on_screen_s = painted - spawned
                time.sleep(max(0.0, painted + self.settle - time.monotonic()))
                late, more = measure.sample_memory(proc.pid)
                identities = sorted(set(identities) | set(more))
                result.painted_processes = late.processes
                result.painted_pss_kib, result.painted_uss_kib = late.pss_kib, late.uss_kib
                if self.mappings:
                    for p in late.processes:
                        result.mappings.setdefault(p["role"], {}).update(measure.memory_by_mapping(p["pid"]))
            if not warmup and contender.key not in self.screenshots:
                shot = self.logs / f"screenshot-{contender.key}.png"
                self.x.screenshot(shot)
                self.screenshots[contender.key] = str(shot)
            result.ok = True
            return result
        finally:
            watch.stop()
            if proc is not None:
                if not identities:
                    identities = [p.identity for p in measure.process_tree(proc.pid)]
                result.closed_cleanly, result.exit_status = self.close(contender, proc, identities)
            shutil.rmtree(run_dir, ignore_errors=True)

    def close(self, contender: Contender, proc: subprocess.Popen, identities: list[tuple]) -> tuple:
        """Ends the contender: as a user closes its window where that is how
        it ends, by SIGTERM to its process group otherwise; then makes sure
        nothing of it is left before the next run starts. Returns (closed
        cleanly, exit status)."""
        clean = False
        if proc.poll() is None and contender.closes_by_window:
            windows = [int(w) for w in self.x.tool("xdotool", "search", "--onlyvisible", "--pid", str(proc.pid),
                                                  check=False).stdout.split()]
            for window in windows:
                self.x.tool(self.wm_close, str(window), check=False)
            try:
                proc.wait(timeout=CLOSE_TIMEOUT)
                clean = bool(windows)
            except subprocess.TimeoutExpired:
                pass
        elif proc.poll() is None:
            try:
                os.killpg(proc.pid, signal.SIGTERM)
                proc.wait(timeout=CLOSE_TIMEOUT)
                clean = True
            except (ProcessLookupError, subprocess.TimeoutExpired):
                pass
        harness.kill_group(proc)
        # WebKit's sandboxed helpers run under bubblewrap in sessions of their
        # own and end when their parent does: wait for that, and only then
        # force what is left of the processes this run started.
        deadline = time.monotonic() + CLOSE_TIMEOUT
        left = measure.still_running(identities)
        while left and time.monotonic() < deadline:
            time.sleep(0.1)
            left = measure.still_running(identities)
        for pid, _ in left:
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
        return clean and not left, proc.returncode


def round_orders(keys: list, count: int) -> list:
    """The order of the contenders in each of `count` rounds, cycling
    through a Williams design: over a cycle (n rounds for an even number n
    of contenders, 2n for an odd one) every contender runs equally often in
    each position and right after each other contender equally often. A
    plain rotation (ABC, BCA, CAB) would keep the cycle: A would always
    follow C, and whatever C leaves behind (a busy CPU, cold caches) would
    always land on A."""
    n = len(keys)
    first = [0] + [(k + 1) // 2 if k % 2 else n - k // 2 for k in range(1, n)]
    rows = [[(i + r) % n for i in first] for r in range(n)]
    if n % 2:
        rows += [list(reversed(row)) for row in rows]
    return [[keys[i] for i in rows[c % len(rows)]] for c in range(count)]


def run_rounds(bench: Bench, contenders: dict, runs: int, warmup: int, log) -> list[RunResult]:
    """Warm-up rounds, then measured rounds; in each round every contender
    runs once."""
    results = []
    rounds = [(i, True) for i in range(warmup)] + [(i, False) for i in range(runs)]
    orders = round_orders(list(contenders), len(rounds))
    for (index, is_warmup), order in zip(rounds, orders):
        for key in order:
            result = bench.run_once(contenders[key], index, is_warmup)
            results.append(result)
            log(f"{'warm-up' if is_warmup else 'run'} {index + 1:2d} {key:16} " + describe(result))
    return results


def describe(result: RunResult) -> str:
    if not result.ok:
        text = f"FAILED: {result.error}"
    else:
        screen = f"{result.on_screen_s * 1000:6.0f} ms" if result.on_screen_s is not None else " never"
        painted = f"{result.painted_pss_kib / MIB:6.1f}" if result.painted_pss_kib is not None else "   n/a"
        text = (f"start-up {result.startup_s * 1000:6.0f} ms  on screen {screen}  "
                f"PSS {result.pss_kib / MIB:6.1f} MiB (on screen: {painted})  {len(result.processes)} processes")
    return text + ("" if result.closed_cleanly else "  (not closed cleanly)")


# --------------------------------------------------------------------------
# The session: namespace, server, display, bus, window manager

def in_namespace(script: Path, argv: list) -> Optional[int]:
    """Re-executes `script` in a private mount+network namespace unless this
    process already runs in one; returns an exit status if it cannot."""
    if os.environ.get(IN_NAMESPACE) == "1":
        return None
    if os.geteuid() != 0:
        print("bench: needs root, for a private mount+network namespace (like the e2e tests)")
        return 1
    missing = [t for t in ("unshare", "mount", "ip", "openssl", "Xvfb", "xdotool", "dbus-daemon", "openbox",
                           "certutil", "chromium", "strip", "/usr/bin/import") if shutil.which(t) is None]
    if missing:
        print(f"bench: missing tools: {' '.join(missing)} (bench/run.sh installs them)")
        return 1
    sys.stdout.flush()
    os.execvpe("unshare", ["unshare", "--mount", "--net", "--propagation", "private", "--",
                           sys.executable, str(script)] + argv, dict(os.environ, **{IN_NAMESPACE: "1"}))
    return 1  # not reached


@contextlib.contextmanager
def session(logs: Path, settle: float, wm_close: Path, mappings: bool = False) -> Iterator[tuple]:
    """Yields (bench, nss database with the test CA) inside the namespace."""
    # The namespace gets its own X socket folder, host names and trust
    # store; profiles are made in a temporary folder that goes with the run.
    namespace = harness.Namespace()
    namespace.setup()
    with tempfile.TemporaryDirectory(prefix="velmor-bench-") as tmp:
        work = Path(tmp)
        nssdb = make_nssdb(work, namespace.ca.ca_cert)
        desktop = harness.Desktop(work / "session")
        desktop.create()
        with site_server(namespace.ca, logs / "server.log") as server, \
                harness.Xvfb(logs / "xvfb.log") as xvfb, \
                harness.DBusSession(desktop.runtime, logs / "dbus.log") as bus:
            env = {
                "PATH": os.environ.get("PATH", "/usr/local/bin:/usr/bin:/bin"),
                "LANG": "C.UTF-8",
                "DISPLAY": xvfb.display,
                "DBUS_SESSION_BUS_ADDRESS": bus.address,
                "GDK_BACKEND": "x11",
                "NO_AT_BRIDGE": "1",
            }
            with harness.Openbox(dict(env, **desktop.env()), logs / "openbox.log"):
                probe = ScreenProbe(xvfb.display)
                try:
                    yield Bench(settle, wm_close, logs, server, env, harness.X(env), probe, work, mappings), nssdb
                finally:
                    probe.close()


def make_nssdb(work: Path, ca_cert: Path) -> Path:
    db = work / "nssdb"
    db.mkdir()
    harness.run_tool(["certutil", "-N", "-d", f"sql:{db}", "--empty-password"])
    harness.run_tool(["certutil", "-A", "-d", f"sql:{db}", "-n", "Velmor bench CA", "-t", "C,,", "-i", ca_cert])
    return db


# --------------------------------------------------------------------------
# Facts about the machine and the binaries

def tool_output(argv: list) -> str:
    try:
        result = subprocess.run(argv, capture_output=True, text=True, timeout=30, stdin=subprocess.DEVNULL)
    except (OSError, subprocess.TimeoutExpired):
        return ""
    return result.stdout.strip() if result.returncode == 0 else ""


def machine_facts() -> dict:
    cpu = next((line.split(":", 1)[1].strip() for line in Path("/proc/cpuinfo").read_text().splitlines()
                if line.startswith("model name")), platform.processor())
    mhz = next((line.split(":", 1)[1].strip() for line in Path("/proc/cpuinfo").read_text().splitlines()
                if line.startswith("cpu MHz")), "")
    mem_kib = next(int(line.split()[1]) for line in Path("/proc/meminfo").read_text().splitlines()
                   if line.startswith("MemTotal:"))
    return {
        "nproc": os.cpu_count(),
        "cpu": cpu,
        "cpu_mhz": mhz,
        "ram_gib": round(mem_kib / MIB / MIB, 1),
        "kernel": platform.release(),
        "os": tool_output(["sh", "-c", ". /etc/os-release && echo \"$PRETTY_NAME\""]),
        "webkitgtk": tool_output(["pkg-config", "--modversion", "webkit2gtk-4.1"]),
        "webkitgtk_package": tool_output(["dpkg-query", "-W", "-f=${Version}", "libwebkit2gtk-4.1-0"]),
        "chromium": tool_output([str(CHROMIUM_LIB), "--version"]),
        "mesa": tool_output(["dpkg-query", "-W", "-f=${Version}", "libgl1-mesa-dri"]),
        "python": platform.python_version(),
    }


def package_footprint_kib(packages: list) -> Optional[int]:
    """Installed-Size (KiB) of Debian packages, as dpkg records it."""
    total = 0
    for package in packages:
        text = tool_output(["dpkg-query", "-W", "-f=${Installed-Size}", package])
        if not text.isdigit():
            return None
        total += int(text)
    return total


def sizes(contenders: dict, windows_exe: Optional[Path]) -> dict:
    out = {key: measure.stripped_size(c.binary) for key, c in contenders.items()}
    out["velmor_exe"] = measure.stripped_size(windows_exe, "x86_64-w64-mingw32-strip") if windows_exe else None
    out["engine_packages_kib"] = {
        "webkitgtk": package_footprint_kib(["libwebkit2gtk-4.1-0", "libjavascriptcoregtk-4.1-0"]),
        "chromium": package_footprint_kib(["chromium", "chromium-common"]),
    }
    return out


def page_weight() -> tuple[int, int]:
    """Bytes and files of the page set."""
    files = [f for f in (HERE.parent / "site" / harness.HOME_HOST).rglob("*") if f.is_file()]
    return sum(f.stat().st_size for f in files), len(files)


# --------------------------------------------------------------------------
# Report

def per_role(runs: list[RunResult], processes: str, field: str, scale: float = 1 / MIB) -> dict:
    """Statistics of a per-process figure (memory in KiB, shown in MiB by
    default) per process role, summed over the processes of that role in
    each run; `runs` counts the runs it was in."""
    values: dict[str, list] = {}
    for run in runs:
        totals: dict[str, float] = {}
        for p in getattr(run, processes):
            totals[p["role"]] = totals.get(p["role"], 0) + p[field]
        for name, value in totals.items():
            values.setdefault(name, []).append(value * scale)
    return {name: {"runs": len(v), **{k: x for k, x in measure.summary(v).items() if k != "values"}}
            for name, v in sorted(values.items())}


def summarise(results: list[RunResult], contenders: dict) -> dict:
    out = {}
    for key in contenders:
        mine = [r for r in results if r.contender == key and not r.warmup]
        runs = [r for r in mine if r.ok]
        painted = [r for r in runs if r.painted_pss_kib is not None]

        def stat(values):
            return measure.summary([v for v in values if v is not None])

        out[key] = {
            "label": contenders[key].label,
            "valid_runs": len(runs),
            "failed_runs": len(mine) - len(runs),
            "errors": [r.error for r in mine if not r.ok],
            "startup_ms": stat([r.startup_s * 1000 for r in runs]),
            "spawn_to_navigation_ms": stat([r.spawn_to_navigation_s * 1000 for r in runs
                                            if r.spawn_to_navigation_s is not None]),
            "navigation_to_load_ms": stat([r.navigation_to_load_s * 1000 for r in runs
                                           if r.navigation_to_load_s is not None]),
            "on_screen_ms": stat([r.on_screen_s * 1000 for r in runs if r.on_screen_s is not None]),
            "window_ms": stat([r.window_s * 1000 for r in runs if r.window_s is not None]),
            "not_on_screen": sum(1 for r in runs if r.on_screen_s is None),
            "pss_mib": stat([r.pss_kib / MIB for r in runs]),
            "uss_mib": stat([r.uss_kib / MIB for r in runs]),
            "painted_pss_mib": stat([r.painted_pss_kib / MIB for r in painted]),
            "painted_uss_mib": stat([r.painted_uss_kib / MIB for r in painted]),
            "engine_sharers": stat([r.engine_sharers for r in runs if r.engine_sharers is not None]),
            "processes": stat([len(r.processes) for r in runs]),
            "cpu_s": stat([r.cpu_s for r in runs]),
            "cpu_by_role_s": per_role(runs, "processes", "cpu_s", scale=1.0),
            "pss_by_role_mib": per_role(runs, "processes", "pss"),
            "uss_by_role_mib": per_role(runs, "processes", "uss"),
            "painted_pss_by_role_mib": per_role(painted, "painted_processes", "pss"),
            "painted_uss_by_role_mib": per_role(painted, "painted_processes", "uss"),
            "closed_cleanly": sum(1 for r in runs if r.closed_cleanly),
            "requests": stat([r.requests for r in runs]),
            "body_kib": stat([r.body_bytes / MIB for r in runs if r.body_bytes is not None]),
        }
    return out


# Per-run figures (seconds) compared between two contenders within a round.
PAIRED_FIGURES = (
    ("start-up", lambda r: r.startup_s),
    ("window drawn", lambda r: r.window_s),
    ("page on screen", lambda r: r.on_screen_s),
    ("navigation start", lambda r: r.spawn_to_navigation_s),
    ("first page script", lambda r: r.beacon["firstScript"] / 1000 if "firstScript" in r.beacon else None),
    ("navigation → load", lambda r: r.navigation_to_load_s),
    ("CPU time", lambda r: r.cpu_s),
)


def paired_differences(results: list[RunResult], a: str, b: str, get: Callable) -> dict:
    """Statistics of get(A's run) − get(B's run) in ms over the rounds both
    completed: they ran minutes apart at most, so this is steadier than a
    difference of medians when the machine's load drifts."""
    rounds: dict[int, dict] = {}
    for r in results:
        if r.ok and not r.warmup:
            rounds.setdefault(r.round, {})[r.contender] = r
    return measure.summary([(get(d[a]) - get(d[b])) * 1000 for d in rounds.values()
                            if a in d and b in d and get(d[a]) is not None and get(d[b]) is not None])


def ratio(a: Optional[float], b: Optional[float]) -> Optional[float]:
    return a / b if a is not None and b else None


def fmt_ratio(value: Optional[float]) -> str:
    if value is None:
        return "n/a"
    return f"{value:.2f}" if value >= 0.1 else f"{value:.2g}"


def fmt_bytes(value: Optional[int]) -> str:
    if value is None:
        return "n/a"
    return f"{value / MIB / MIB:.2f} MiB" if value >= MIB * MIB else f"{value / MIB:.0f} KiB"


def fmt_stat(stat: dict, digits: int) -> str:
    if not stat.get("n"):
        return "n/a"
    f = f"{{:.{digits}f}}"
    return (f"{f.format(stat['median'])} [{f.format(stat['q1'])}–{f.format(stat['q3'])}] "
            f"({f.format(stat['min'])}–{f.format(stat['max'])})")


def render_table(report: dict) -> str:
    m, s, z = report["machine"], report["summary"], report["sizes"]
    keys = [k for k in CONTENDER_ORDER if k in s]
    lines = [
        f"Velmor start-up benchmark: {report['runs']} runs per contender, interleaved, after "
        f"{report['warmup']} warm-up round(s); fresh profile per run; page set {report['page_bytes'] / MIB:.0f} KiB "
        f"in {report['page_files']} files over HTTPS",
        f"machine: {m['nproc']} × {m['cpu']} ({m.get('cpu_mhz')} MHz), {m['ram_gib']} GiB RAM, Linux {m['kernel']}, {m['os']}; "
        f"WebKitGTK {m['webkitgtk']}; {m['chromium']}; Xvfb (Mesa {m['mesa']}) + Openbox",
        f"load average before/after: {report['loadavg_before']} / {report['loadavg_after']}; "
        f"took {report['duration_s'] / 60:.1f} min",
        "",
        "median [IQR] (min–max)",
        f"{'':17} {'spawn → load (ms)':32} {'spawn → page on screen (ms)':32} {'PSS 2 s after load (MiB)':34} "
        f"{'stripped binary':>15}",
    ]
    for k in keys:
        bad = f"  ({s[k]['failed_runs']} runs failed)" if s[k]["failed_runs"] else ""
        never = f"  ({s[k]['not_on_screen']} runs never on screen)" if s[k]["not_on_screen"] else ""
        lines.append(f"{s[k]['label']:17} {fmt_stat(s[k]['startup_ms'], 0):32} {fmt_stat(s[k]['on_screen_ms'], 0):32} "
                     f"{fmt_stat(s[k]['pss_mib'], 1):34} {fmt_bytes(z.get(k)):>15}{bad}{never}")
    lines.append(f"{'Velmor.exe (Win)':17} {'':32} {'':32} {'':34} {fmt_bytes(z.get('velmor_exe')):>15}")
    lines.append("")

    def med(key: str, what: str) -> Optional[float]:
        return s.get(key, {}).get(what, {}).get("median")

    lines.append(f"{'ratios of medians':28} {'Velmor/bare':>12} {'Velmor/Chromium':>16} {'bare/Chromium':>14}")
    rows = (("startup_ms", "spawn → load"), ("on_screen_ms", "spawn → page on screen"),
            ("pss_mib", "PSS 2 s after load"), ("painted_pss_mib", "PSS 2 s after on screen"),
            ("uss_mib", "USS 2 s after load"))
    for what, label in rows:
        lines.append(f"{label:28} {fmt_ratio(ratio(med('velmor', what), med('bare', what))):>12} "
                     f"{fmt_ratio(ratio(med('velmor', what), med('chromium', what))):>16} "
                     f"{fmt_ratio(ratio(med('bare', what), med('chromium', what))):>14}")
    lines.append(f"{'stripped binary':28} {fmt_ratio(ratio(z.get('velmor'), z.get('bare'))):>12} "
                 f"{fmt_ratio(ratio(z.get('velmor'), z.get('chromium'))):>16} "
                 f"{fmt_ratio(ratio(z.get('bare'), z.get('chromium'))):>14}")
    sharers = [s[k]["engine_sharers"] for k in keys if s[k].get("engine_sharers", {}).get("n")]
    if sharers:
        low = min(q["min"] for q in sharers)
        high = max(q["max"] for q in sharers)
        lines.append(f"other processes mapping WebKit or LLVM at the memory samples: {low:.0f}–{high:.0f} "
                     "(the session's Xvfb is one; each other one shares the engine's pages and lowers WebKit's PSS: "
                     "compare runs at the same count, or USS)")
    paired = report.get("paired_velmor_minus_bare_ms") or {}
    if paired.get("start-up", {}).get("n"):
        lines.append("")
        lines.append("Velmor − bare, run by run within each round (ms): median [IQR]")
        lines += [f"  {label:18} {q['median']:+6.0f} [{q['q1']:+.0f} … {q['q3']:+.0f}]"
                  for label, q in paired.items() if q.get("n")]
    lines.append("")
    lines.append("when the page is on screen (hero banner painted), and memory then")
    lines.append(f"{'':17} {'spawn → on screen (ms)':34} {'PSS 2 s after on screen (MiB)'}")
    for k in keys:
        never = (f"  ({s[k]['not_on_screen']} runs not on screen {PAINT_TIMEOUT:.0f} s after load)"
                 if s[k]["not_on_screen"] else "")
        lines.append(f"{s[k]['label']:17} {fmt_stat(s[k]['on_screen_ms'], 0):34} "
                     f"{fmt_stat(s[k]['painted_pss_mib'], 1)}{never}")
    lines.append("")
    lines.append("where the time goes (medians, ms): spawn → window drawn | spawn → navigation start "
                 "(performance.timeOrigin) | navigation → load event")
    for k in keys:
        a, b, w = s[k]["spawn_to_navigation_ms"], s[k]["navigation_to_load_ms"], s[k]["window_ms"]
        window = f"{w['median']:6.0f}" if w.get("n") else "   n/a"
        if a.get("n") and b.get("n"):
            lines.append(f"  {s[k]['label']:17} {window} | {a['median']:6.0f} | {b['median']:6.0f}")
    lines.append("CPU time used from spawn to 2 s after load (median s, user + system; per process kind):")
    for k in keys:
        c = s[k]["cpu_s"]
        if c.get("n"):
            roles = ", ".join(f"{name} {v['median']:.2f}" for name, v in s[k]["cpu_by_role_s"].items()
                              if v["median"] >= 0.005)
            lines.append(f"  {s[k]['label']:17} {c['median']:.2f} [{c['q1']:.2f}–{c['q3']:.2f}]: {roles}")
    for title, pss_key, uss_key in (("2 s after load", "pss_by_role_mib", "uss_mib"),
                                    ("2 s after on screen", "painted_pss_by_role_mib", "painted_uss_mib")):
        lines.append(f"where the memory goes {title} (median PSS MiB per process kind; USS = private total):")
        for k in keys:
            roles = ", ".join(f"{name} {v['median']:.1f}" + (f" (in {v['runs']} runs)"
                                                               if v["runs"] != s[k]["valid_runs"] else "")
                              for name, v in s[k][pss_key].items())
            u = s[k][uss_key]
            uss = f"; USS {u['median']:.1f}" if u.get("n") else ""
            lines.append(f"  {s[k]['label']:17} {roles or 'n/a'}{uss}")
    eng = z.get("engine_packages_kib") or {}
    if eng.get("webkitgtk") and eng.get("chromium"):
        lines.append(f"engine on disk (dpkg Installed-Size): libwebkit2gtk-4.1-0 + libjavascriptcoregtk-4.1-0 "
                     f"{eng['webkitgtk'] / MIB:.0f} MiB; chromium + chromium-common {eng['chromium'] / MIB:.0f} MiB")
    return "\n".join(lines) + "\n"


# --------------------------------------------------------------------------
# Main

def hidden_in_namespace(out: Path) -> str:
    """Why results written to `out` would not outlive the namespace, or ''.
    The namespace replaces only the X socket folder; the rest of /tmp (and a
    clone or build tree in it) is the machine's own."""
    sockets = harness.Namespace.X11_SOCKETS
    if out == sockets or sockets in out.parents:
        return f"--out must not be under {sockets}: the namespace mounts a tmpfs of its own there"
    return ""


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", type=Path, default=REPO / "build" / "linux")
    parser.add_argument("--windows-exe", type=Path, default=REPO / "build" / "windows" / "src" / "Velmor.exe")
    parser.add_argument("--out", type=Path, default=REPO / "build" / "bench")
    parser.add_argument("--runs", type=int, default=12)
    parser.add_argument("--warmup", type=int, default=1, help="rounds run first and not counted")
    parser.add_argument("--settle", type=float, default=2.0, help="seconds from load to the memory sample")
    parser.add_argument("--contenders", default=",".join(CONTENDER_ORDER))
    parser.add_argument("--wm-close", type=Path, help="velmor-wm-close (default: in the build dir)")
    args = parser.parse_args(argv)
    args.build_dir = args.build_dir.resolve()
    args.out = args.out.resolve()
    args.windows_exe = args.windows_exe.resolve()
    hidden = hidden_in_namespace(args.out)
    if hidden:
        parser.error(hidden)
    if args.runs < 1 or args.warmup < 0:
        parser.error("--runs must be at least 1 and --warmup at least 0")
    if args.wm_close is None:
        args.wm_close = args.build_dir / "tests" / "e2e" / "velmor-wm-close"
    return args


def main(argv) -> int:
    args = parse_args(argv)
    status = in_namespace(Path(__file__).resolve(), argv)
    if status is not None:
        return status

    all_contenders = make_contenders(args.build_dir, None)
    selected = [k.strip() for k in args.contenders.split(",") if k.strip()]
    unknown = [k for k in selected if k not in all_contenders]
    if unknown or not selected:
        print(f"bench: unknown contenders {unknown}; choose from {', '.join(all_contenders)}")
        return 2
    for path in [all_contenders[k].binary for k in selected] + [args.wm_close]:
        if not os.access(path, os.X_OK):
            print(f"bench: not built or not installed: {path}")
            return 1

    logs = args.out / "startup"
    shutil.rmtree(logs, ignore_errors=True)
    logs.mkdir(parents=True)
    started = time.monotonic()
    loadavg_before = [round(v, 2) for v in os.getloadavg()]
    with open(logs / "bench.log", "w") as log_file:
        def log(line: str) -> None:
            print(line, flush=True)
            log_file.write(line + "\n")
            log_file.flush()

        with session(logs, args.settle, args.wm_close) as (bench, nssdb):
            contenders = {k: c for k, c in make_contenders(args.build_dir, nssdb).items() if k in selected}
            results = run_rounds(bench, contenders, args.runs, args.warmup, log)
            screenshots = bench.screenshots

    page_bytes, page_files = page_weight()
    binary_sizes = sizes(contenders, args.windows_exe)
    report = {
        "runs": args.runs,
        "warmup": args.warmup,
        "settle_s": args.settle,
        "url": URL,
        "page_bytes": page_bytes,
        "page_files": page_files,
        "machine": machine_facts(),
        "loadavg_before": loadavg_before,
        "loadavg_after": [round(v, 2) for v in os.getloadavg()],
        "duration_s": round(time.monotonic() - started, 1),
        "commands": {k: [str(a) for a in c.argv(Path("<fresh>"))] for k, c in contenders.items()},
        "sizes": binary_sizes,
        "summary": summarise(results, contenders),
        "paired_velmor_minus_bare_ms": ({label: {k: v for k, v in
                                                 paired_differences(results, "velmor", "bare", get).items()
                                                 if k != "values"}
                                         for label, get in PAIRED_FIGURES}
                                        if "velmor" in contenders and "bare" in contenders else {}),
        "screenshots": screenshots,
        "results": [dataclasses.asdict(r) for r in results],
    }
    table = render_table(report)
    args.out.mkdir(parents=True, exist_ok=True)
    (args.out / "startup.json").write_text(json.dumps(report, indent=1) + "\n")
    (args.out / "startup.txt").write_text(table)
    print()
    print(table)
    print(f"bench: {args.out / 'startup.txt'}, {args.out / 'startup.json'}; logs and screenshots in {logs}")
    short = [k for k in contenders if report["summary"][k]["valid_runs"] < args.runs]
    if short:
        print(f"bench: fewer than {args.runs} valid runs for {', '.join(short)} (see {logs})")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
