#!/usr/bin/env python3
"""Sizes of the Windows deliverables against the earlier Velmor.exe.

    bench/size/sizes.py [--build-dir build/windows] [--out build/bench]

Velmor.exe and VelmorCheck.exe are measured as stripped copies
(x86_64-w64-mingw32-strip -o; the files themselves stay as they are); the
setup as it is shipped, since stripping it would drop the archive NSIS
appends after the program. Each figure is set beside the 501,760 bytes of
an earlier stripped Velmor.exe, as a ratio, and Velmor.exe against its goal
of at most 600 KiB. A missing or unstrippable file is reported as such and
makes the status 1, as does Velmor.exe over its goal.

Writes build/bench/sizes.txt (the table) and build/bench/sizes.json.
"""

import argparse
import json
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path
from typing import Optional

REPO = Path(__file__).resolve().parents[2]
EARLIER_VELMOR_EXE = 501_760  # bytes, stripped, of an earlier version: the reference
VELMOR_EXE_GOAL = 600 * 1024  # bytes, stripped
STRIP = "x86_64-w64-mingw32-strip"


def stripped_size(path: Path) -> tuple[Optional[int], str]:
    """(bytes, "") of a stripped copy of `path`, or (None, why not)."""
    if not path.is_file():
        return None, f"missing: {path}"
    if shutil.which(STRIP) is None:
        return None, f"{STRIP} not found"
    with tempfile.TemporaryDirectory(prefix="velmor-bench-size-") as tmp:
        copy = Path(tmp) / path.name
        result = subprocess.run([STRIP, "-o", str(copy), str(path)], capture_output=True, text=True,
                                timeout=300, stdin=subprocess.DEVNULL)
        if result.returncode != 0 or not copy.is_file():
            return None, f"{STRIP} failed on {path}: {result.stderr.strip()}"
        return copy.stat().st_size, ""


def file_size(path: Path) -> tuple[Optional[int], str]:
    return (path.stat().st_size, "") if path.is_file() else (None, f"missing: {path}")


def setup_path(build_dir: Path) -> Path:
    """The one Velmor-*-setup.exe; a pattern path (reported missing) when there
    is none, and the newest when several versions are lying there."""
    found = sorted((build_dir / "packages").glob("Velmor-*-setup.exe"), key=lambda p: p.stat().st_mtime)
    return found[-1] if found else build_dir / "packages" / "Velmor-*-setup.exe"


def measure(build_dir: Path) -> list[dict]:
    rows = []
    for name, path, how, measure_fn in (
        ("Velmor.exe", build_dir / "src" / "Velmor.exe", "stripped", stripped_size),
        ("VelmorCheck.exe", build_dir / "tools" / "velmor_check" / "VelmorCheck.exe", "stripped", stripped_size),
        ("setup", setup_path(build_dir), "as shipped", file_size),
    ):
        size, problem = measure_fn(path)
        rows.append({
            "name": name,
            "path": str(path),
            "measured": how,
            "bytes": size,
            "problem": problem or None,
            "ratio_to_earlier_velmor_exe": None if size is None else size / EARLIER_VELMOR_EXE,
        })
    velmor = rows[0]
    velmor["goal_bytes"] = VELMOR_EXE_GOAL
    velmor["within_goal"] = None if velmor["bytes"] is None else velmor["bytes"] <= VELMOR_EXE_GOAL
    return rows


def table(rows: list[dict]) -> str:
    lines = [f"Windows sizes (the earlier Velmor.exe, stripped: {EARLIER_VELMOR_EXE:,} bytes = 1.00)",
             f"{'':<16} {'bytes':>11} {'KiB':>8} {'/ earlier':>10}  measured"]
    for row in rows:
        if row["bytes"] is None:
            lines.append(f"{row['name']:<16} {'n/a':>11} {'':>8} {'':>10}  {row['problem']}")
            continue
        lines.append(f"{row['name']:<16} {row['bytes']:>11,} {row['bytes'] / 1024:>8.1f} "
                     f"{row['ratio_to_earlier_velmor_exe']:>10.2f}  {row['measured']}")
    velmor = rows[0]
    if velmor["bytes"] is None:
        verdict = "not measured"
    else:
        verdict = (f"{'within' if velmor['within_goal'] else 'OVER'} it by "
                   f"{abs(VELMOR_EXE_GOAL - velmor['bytes']):,} bytes")
    lines.append(f"goal: Velmor.exe stripped <= {VELMOR_EXE_GOAL:,} bytes (600 KiB): {verdict}")
    return "\n".join(lines) + "\n"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", type=Path, default=REPO / "build" / "windows")
    parser.add_argument("--out", type=Path, default=REPO / "build" / "bench")
    args = parser.parse_args()

    rows = measure(args.build_dir.resolve())
    text = table(rows)
    sys.stdout.write(text)
    args.out.mkdir(parents=True, exist_ok=True)
    (args.out / "sizes.txt").write_text(text)
    (args.out / "sizes.json").write_text(json.dumps(
        {"earlier_velmor_exe_bytes": EARLIER_VELMOR_EXE, "velmor_exe_goal_bytes": VELMOR_EXE_GOAL, "files": rows},
        indent=2) + "\n")
    missing = [row["name"] for row in rows if row["bytes"] is None]
    if missing:
        print(f"sizes: not measured: {', '.join(missing)}", file=sys.stderr)
    return 1 if missing or rows[0]["within_goal"] is False else 0


if __name__ == "__main__":
    sys.exit(main())
