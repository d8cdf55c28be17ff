#!/usr/bin/env python3
"""Checks the built Debian package: its files and control fields, the
validators Debian uses (desktop-file-validate, appstreamcli, lintian), and a
start of the unpacked program from its desktop entry with gtk-launch, whose
window must carry the entry's StartupWMClass.

    deb_test.py PACKAGE.deb ARTIFACT_DIR

Needs root: the start runs in the end-to-end tests' private mount+network
namespace (tests/e2e/harness.py), on its own Xvfb. Exit 77 (skipped) when
that or a tool is unavailable outside CI.
"""

import configparser
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True
REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests/e2e"))

import harness  # noqa: E402

SKIP = 77
IN_NAMESPACE = "VELMOR_DEB_TEST_IN_NAMESPACE"
TOOLS = ["dpkg-deb", "desktop-file-validate", "appstreamcli", "lintian", "gtk-launch", "unshare", "ip",
         "Xvfb", "xdotool", "xprop", "dbus-daemon", "openssl", "readelf"]

IDENTIFIER = "io.velmor.desktop"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
# Every file of the package with its mode; folders are checked apart.
EXPECTED_FILES = {
    "usr/bin/velmor": "-rwxr-xr-x",
    "usr/lib/velmor/web-process/velmor-request-gate.so": "-rw-r--r--",
    f"usr/share/applications/{IDENTIFIER}.desktop": "-rw-r--r--",
    f"usr/share/metainfo/{IDENTIFIER}.metainfo.xml": "-rw-r--r--",
    "usr/share/doc/velmor/copyright": "-rw-r--r--",
    "usr/share/doc/velmor/changelog.gz": "-rw-r--r--",
    "usr/share/man/man1/velmor.1.gz": "-rw-r--r--",
    **{f"usr/share/icons/hicolor/{n}x{n}/apps/{IDENTIFIER}.png": "-rw-r--r--" for n in ICON_SIZES},
}

PACKAGE: Path
ROOT: Path  # the package unpacked


def run(argv, **kwargs):
    return subprocess.run([str(a) for a in argv], capture_output=True, text=True, timeout=120,
                          stdin=subprocess.DEVNULL, **kwargs)


def desktop_entry() -> configparser.SectionProxy:
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str
    parser.read(ROOT / f"usr/share/applications/{IDENTIFIER}.desktop", encoding="utf-8")
    return parser["Desktop Entry"]


class Contents(unittest.TestCase):
    def test_files_and_modes(self):
        listing = run(["dpkg-deb", "-c", PACKAGE])
        self.assertEqual(listing.returncode, 0, listing.stderr)
        files, folders = {}, []
        for line in listing.stdout.splitlines():
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            self.assertEqual(owner, "root/root", line)
            path = path.removeprefix("./").rstrip("/")
            if mode.startswith("d"):
                folders.append((path, mode))
            else:
                files[path] = mode
        self.assertEqual(files, EXPECTED_FILES)
        for path, mode in folders:
            self.assertEqual(mode, "drwxr-xr-x", path)

    def test_binary_is_stripped_release_program(self):
        sections = run(["readelf", "-S", "-W", ROOT / "usr/bin/velmor"]).stdout
        self.assertIn(".text", sections)
        for section in (".symtab", ".debug_info"):
            self.assertNotIn(section, sections)
        # The release build knows the real home site, not the test one.
        data = (ROOT / "usr/bin/velmor").read_bytes()
        self.assertNotIn(b"velmor.test", data)

    def test_web_process_module_is_the_programs_own(self):
        # The module is built for this program and takes the home site from
        # it at start: it carries no site of its own, so the installed
        # program's site is the only one (a module of another program is
        # refused at start: e2e_guard).
        module = ROOT / "usr/lib/velmor/web-process/velmor-request-gate.so"
        sections = run(["readelf", "-S", "-W", module]).stdout
        self.assertNotIn(".debug_info", sections)
        data = module.read_bytes()
        self.assertIn(b"/gate-", data)
        self.assertNotIn(b"velmor.io", data)
        self.assertNotIn(b"velmor.test", data)

    def test_icons_have_their_folders_size(self):
        for n in ICON_SIZES:
            png = (ROOT / f"usr/share/icons/hicolor/{n}x{n}/apps/{IDENTIFIER}.png").read_bytes()
            self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
            width, height, depth, colour = struct.unpack(">IIBB", png[16:26])
            self.assertEqual((width, height, depth, colour), (n, n, 8, 6), f"{n}x{n}")

    def test_icons_are_the_windows_icons_where_it_has_the_size(self):
        ico = (REPO / "icons/icon.ico").read_bytes()
        count, = struct.unpack_from("<H", ico, 4)
        self.assertGreater(count, 0)
        for i in range(count):
            side, _, _, _, _, _, length, offset = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)
            n = side or 256
            png = (ROOT / f"usr/share/icons/hicolor/{n}x{n}/apps/{IDENTIFIER}.png").read_bytes()
            self.assertEqual(png, ico[offset:offset + length], f"{n}x{n}")

    def test_desktop_entry(self):
        entry = desktop_entry()
        for key, value in {"Type": "Application", "Name": "Velmor", "Exec": "velmor", "Icon": IDENTIFIER,
                           "StartupWMClass": IDENTIFIER, "StartupNotify": "true", "Terminal": "false"}.items():
            self.assertEqual(entry.get(key), value, key)
        self.assertIn("WebBrowser", entry["Categories"].split(";"))
        self.assertTrue(entry.get("Comment"))


class Control(unittest.TestCase):
    def field(self, name):
        result = run(["dpkg-deb", "-f", PACKAGE, name])
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.rstrip("\n")

    def test_fields(self):
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        self.assertEqual(PACKAGE.name, f"velmor_1.0.0_{arch}.deb")
        for name, value in {"Package": "velmor", "Version": "1.0.0", "Architecture": arch,
                            "Section": "web", "Priority": "optional"}.items():
            self.assertEqual(self.field(name), value, name)
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^@<>\s]+@[^@<>\s]+>$")
        summary, *long_text = self.field("Description").splitlines()
        self.assertTrue(summary and not summary.lower().startswith("velmor"), summary)
        self.assertTrue(long_text and all(line.startswith(" ") for line in long_text))
        self.assertGreater(int(self.field("Installed-Size")), 0)

    def test_depends_come_from_the_binarys_libraries(self):
        depends = {d.split()[0] for d in self.field("Depends").split(", ")}
        needed = run(["readelf", "-d", ROOT / "usr/bin/velmor"]).stdout
        self.assertIn("libwebkit2gtk-4.1.so.0", needed)
        for package in ("libc6", "libwebkit2gtk-4.1-0", "libgtk-3-0", "libstdc++6"):
            self.assertIn(package, depends)


class Validators(unittest.TestCase):
    def test_desktop_file_validate(self):
        result = run(["desktop-file-validate", ROOT / f"usr/share/applications/{IDENTIFIER}.desktop"])
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    def test_appstream(self):
        result = run(["appstreamcli", "validate", "--no-net", "--no-color",
                      ROOT / f"usr/share/metainfo/{IDENTIFIER}.metainfo.xml"])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotRegex(result.stdout, r"(?m)^[EW]:", result.stdout)

    def test_lintian(self):
        result = run(["lintian", "--no-tag-display-limit", PACKAGE])
        tags = [line for line in result.stdout.splitlines() if re.match(r"^[EW]: ", line)]
        self.assertEqual(tags, [], result.stdout + result.stderr)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


class Launch(unittest.TestCase):
    def test_gtk_launch_window_has_startup_wm_class(self):
        entry = desktop_entry()
        with harness.Session("gtk-launch", window_manager=False) as session:
            env = dict(session.env,
                       XDG_DATA_DIRS=f"{ROOT / 'usr/share'}:/usr/share",
                       PATH=f"{ROOT / 'usr/bin'}:{session.env['PATH']}")
            log = session.artifacts / "gtk-launch.log"
            with open(log, "w") as out:
                launcher = subprocess.Popen(["gtk-launch", f"{IDENTIFIER}.desktop"], env=env, stdout=out,
                                            stderr=out, stdin=subprocess.DEVNULL, cwd=session.desktop.home,
                                            start_new_session=True)
            app_pid = None
            try:
                window = session.x.wait_window("^Velmor$", timeout=60)
                pid_text = session.x.tool("xprop", "-id", window, "_NET_WM_PID").stdout
                match = re.search(r"= (\d+)", pid_text)
                self.assertIsNotNone(match, pid_text)
                app_pid = int(match.group(1))
                # The program gtk-launch found on PATH: the unpacked one.
                self.assertEqual(Path(os.readlink(f"/proc/{app_pid}/exe")), (ROOT / "usr/bin/velmor").resolve())
                wm_class = session.x.tool("xprop", "-id", window, "WM_CLASS").stdout
                found = re.findall(r'"([^"]*)"', wm_class)
                self.assertEqual(found, [entry["StartupWMClass"], entry["StartupWMClass"]], wm_class)
                shot = session.artifacts / "window.png"
                session.x.tool("/usr/bin/import", "-window", "root", shot, check=False)
            finally:
                if app_pid is not None:
                    # Ours: started by gtk-launch above. WebKit's helpers end
                    # with it.
                    try:
                        os.kill(app_pid, signal.SIGTERM)
                    except ProcessLookupError:
                        pass
                harness.kill_group(launcher)


def main(argv):
    global PACKAGE, ROOT
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    if os.environ.get(IN_NAMESPACE) != "1":
        missing = [t for t in TOOLS if shutil.which(t) is None]
        if missing or os.geteuid() != 0:
            print(f"deb_test: cannot run (needs root; missing: {' '.join(missing) or 'nothing'})")
            return 1 if os.environ.get("CI") else SKIP
        env = dict(os.environ, **{IN_NAMESPACE: "1"})
        sys.stdout.flush()
        os.execvpe("unshare", ["unshare", "--mount", "--net", "--propagation", "private", "--",
                               sys.executable, str(Path(__file__).resolve())] + argv, env)

    PACKAGE = Path(argv[0]).resolve()
    if not PACKAGE.is_file():
        print(f"deb_test: no package at {PACKAGE} (cmake --build --preset linux --target package-deb)")
        return 1
    artifacts = Path(argv[1]).resolve()
    artifacts.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="velmor-deb-") as root:
        ROOT = Path(root)
        unpacked = run(["dpkg-deb", "-x", PACKAGE, ROOT])
        if unpacked.returncode != 0:
            print(f"deb_test: dpkg-deb -x failed: {unpacked.stderr}")
            return 1
        harness.CONFIG = harness.Config(app=ROOT / "usr/bin/velmor", kind="velmor", wm_close=Path("/bin/true"),
                                        artifacts=artifacts)
        namespace = harness.Namespace()
        namespace.setup()
        harness.NAMESPACE = namespace
        suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromTestCase(case)
                                   for case in (Contents, Control, Validators, Launch))
        result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
