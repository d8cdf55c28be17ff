"""What the start-up benchmark reads from the system: the processes of a
contender, their memory (per process, or per mapping) and CPU time,
stripped binary sizes; and the statistics over runs."""

from __future__ import annotations

import dataclasses
import os
import shutil
import statistics
import subprocess
import tempfile
from pathlib import Path
from typing import Iterable, Optional

PROC = Path("/proc")
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


@dataclasses.dataclass
class ProcessInfo:
    pid: int
    ppid: int
    session: int
    start_ticks: int  # start time in clock ticks since boot: tells a reused pid apart
    comm: str
    cpu_ticks: int = 0  # user + system time so far, in clock ticks

    @property
    def identity(self) -> tuple:
        return (self.pid, self.start_ticks)


def read_stat(pid: int) -> Optional[ProcessInfo]:
    try:
        text = (PROC / str(pid) / "stat").read_text()
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return None
    # comm is in parentheses and may itself contain spaces or parentheses.
    close = text.rindex(")")
    comm = text[text.index("(") + 1:close]
    fields = text[close + 2:].split()
    # fields[0] is the state (field 3 of proc(5)), so field N is fields[N - 3].
    return ProcessInfo(pid=pid, ppid=int(fields[1]), session=int(fields[3]), start_ticks=int(fields[19]), comm=comm,
                       cpu_ticks=int(fields[11]) + int(fields[12]))


def all_processes() -> list[ProcessInfo]:
    out = []
    for entry in PROC.iterdir():
        if entry.name.isdigit():
            info = read_stat(int(entry.name))
            if info is not None:
                out.append(info)
    return out


def process_tree(root: int) -> list[ProcessInfo]:
    """The process `root` (started with start_new_session=True, so its pid is
    also its session id), its descendants, and anything else still in its
    session (a helper that was orphaned keeps the session). A helper that
    both detached and left the session would be missed; none does here."""
    processes = all_processes()
    children: dict[int, list[ProcessInfo]] = {}
    for p in processes:
        children.setdefault(p.ppid, []).append(p)
    found: dict[int, ProcessInfo] = {}
    stack = [p for p in processes if p.pid == root or p.session == root]
    while stack:
        p = stack.pop()
        if p.pid in found:
            continue
        found[p.pid] = p
        stack.extend(children.get(p.pid, []))
    return sorted(found.values(), key=lambda p: p.pid)


def still_running(identities: Iterable[tuple]) -> list[tuple]:
    alive = []
    for pid, ticks in identities:
        info = read_stat(pid)
        if info is not None and info.start_ticks == ticks:
            # A zombie has no memory left and will be reaped by its parent.
            try:
                state = (PROC / str(pid) / "stat").read_text().rsplit(")", 1)[1].split()[0]
            except (FileNotFoundError, ProcessLookupError, IndexError):
                continue
            if state != "Z":
                alive.append((pid, ticks))
    return alive


def smaps_rollup(pid: int) -> Optional[dict]:
    """Memory totals of one process in KiB, from /proc/PID/smaps_rollup."""
    try:
        text = (PROC / str(pid) / "smaps_rollup").read_text()
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return None
    values = {}
    for line in text.splitlines()[1:]:
        parts = line.split()
        if len(parts) >= 3 and parts[2] == "kB":
            values[parts[0].rstrip(":")] = int(parts[1])
    if "Pss" not in values:
        return None  # a kernel thread or a process that just exited
    return values


def role(pid: int, comm: str) -> str:
    """What a process is, for the per-process breakdown: the executable's
    name, and for Chromium's helpers their --type (and utility sub-type)."""
    try:
        exe = os.path.basename(os.readlink(PROC / str(pid) / "exe"))
    except OSError:
        exe = comm
    try:
        argv = (PROC / str(pid) / "cmdline").read_bytes().split(b"\0")
    except OSError:
        argv = []
    # Chromium's helpers rewrite their command line into one string.
    args = " ".join(a.decode(errors="replace") for a in argv).split()
    kind = next((a.split("=", 1)[1] for a in args if a.startswith("--type=")), None)
    if kind is None:
        return exe
    sub = next((a.split("=", 1)[1] for a in args if a.startswith("--utility-sub-type=")), None)
    if sub:
        kind += ":" + sub.rsplit(".", 1)[-1]
    return f"{exe} {kind}"


@dataclasses.dataclass
class MemorySample:
    """Memory of a contender's process tree at one moment (KiB)."""

    processes: list[dict]

    @property
    def pss_kib(self) -> int:
        return sum(p["pss"] for p in self.processes)

    @property
    def uss_kib(self) -> int:
        return sum(p["uss"] for p in self.processes)

    @property
    def rss_kib(self) -> int:
        return sum(p["rss"] for p in self.processes)

    @property
    def cpu_s(self) -> float:
        return sum(p["cpu_s"] for p in self.processes)


def sample_memory(root: int) -> tuple[MemorySample, list[tuple]]:
    """PSS, USS and RSS of every process in root's tree; also the identities
    of those processes, to wait for them to end later."""
    entries = []
    identities = []
    for p in process_tree(root):
        values = smaps_rollup(p.pid)
        identities.append(p.identity)
        if values is None:
            continue
        entries.append({
            "pid": p.pid, "ppid": p.ppid, "role": role(p.pid, p.comm),
            "pss": values.get("Pss", 0), "uss": values.get("Private_Clean", 0) + values.get("Private_Dirty", 0),
            "rss": values.get("Rss", 0), "pss_anon": values.get("Pss_Anon", 0),
            "pss_file": values.get("Pss_File", 0), "pss_shmem": values.get("Pss_Shmem", 0),
            "cpu_s": p.cpu_ticks / CLOCK_TICKS,
        })
    return MemorySample(entries), identities


def engine_sharers(own: set, libraries: Iterable[str] = ("libwebkit2gtk-4.1", "libLLVM")) -> int:
    """How many other processes on the machine map one of `libraries`.
    PSS splits each shared page between the processes that map it, so every
    other WebKit program running (a test, an editor's preview) lowers the
    contenders' PSS: runs are comparable only at the same count."""
    count = 0
    for entry in PROC.iterdir():
        if not entry.name.isdigit() or int(entry.name) in own:
            continue
        try:
            maps = (entry / "maps").read_text()
        except (FileNotFoundError, ProcessLookupError, PermissionError, OSError):
            continue
        if any(lib in maps for lib in libraries):
            count += 1
    return count


def memory_by_mapping(pid: int) -> dict:
    """PSS and USS (KiB) of one process per mapped file, anonymous memory
    under its kernel name ([heap], [stack]) or "[anon]"; from
    /proc/PID/smaps. For finding where two processes differ."""
    try:
        text = (PROC / str(pid) / "smaps").read_text()
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return {}
    out: dict[str, dict] = {}
    current = None
    for line in text.splitlines():
        head = line.split(None, 5)
        if len(head) >= 5 and "-" in head[0] and not head[0].endswith(":"):
            name = head[5].strip() if len(head) == 6 else "[anon]"
            if name.startswith("/memfd:") or name.startswith("/dev/shm/"):
                name = "[shmem] " + name.split(" (deleted)")[0]
            current = out.setdefault(name, {"pss": 0, "uss": 0})
        elif current is not None and len(head) >= 3 and head[2] == "kB":
            if head[0] == "Pss:":
                current["pss"] += int(head[1])
            elif head[0] in ("Private_Clean:", "Private_Dirty:"):
                current["uss"] += int(head[1])
    return out


def stripped_size(binary: Path, strip_tool: str = "strip") -> Optional[int]:
    """Size in bytes of a stripped copy of `binary` (the file itself is left
    as it is); None if it does not exist or cannot be stripped."""
    if not binary.is_file() or shutil.which(strip_tool) is None:
        return None
    with tempfile.TemporaryDirectory(prefix="velmor-bench-strip-") as tmp:
        copy = Path(tmp) / binary.name
        result = subprocess.run([strip_tool, "-o", str(copy), str(binary)], capture_output=True, text=True,
                                timeout=300, stdin=subprocess.DEVNULL)
        if result.returncode != 0 or not copy.is_file():
            return None
        return copy.stat().st_size


def summary(values: list[float]) -> dict:
    """Median, quartiles and range; quartiles by the inclusive method, which
    for 10 values interpolates between the 3rd/4th and 7th/8th."""
    if not values:
        return {"n": 0}
    ordered = sorted(values)
    q1, _, q3 = statistics.quantiles(ordered, n=4, method="inclusive") if len(ordered) > 1 else (ordered[0],) * 3
    return {"n": len(ordered), "median": statistics.median(ordered), "q1": q1, "q3": q3,
            "min": ordered[0], "max": ordered[-1], "values": values}
