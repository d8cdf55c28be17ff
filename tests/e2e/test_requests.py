"""What pages ask of the engine besides navigation: downloads, permissions,
certificate errors, sign-in prompts and script dialogs. Only the home site
gets anything, and what it gets the user sees."""

import json
import os
import shutil
import ssl
import stat
import subprocess
import sys
import time
import unittest
import urllib.parse
from pathlib import Path

import harness
from harness import FOREIGN_HOST, HOME_HOST, PAGE_TIMEOUT, PROBE_TIMEOUT, SETTLE_TIME, Session, config, run_tool, wait_until

HERE = Path(__file__).resolve().parent
SYSTEM_PYTHON = "/usr/bin/python3"  # has GObject introspection (python3-gi)
PROFILE_FOLDER = "io.velmor.desktop"
# Owns the clipboard with argv[1] until killed; says "ready" once it does.
CLIPBOARD_OWNER = """
import sys
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk
Gtk.init([])
Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).set_text(sys.argv[1], -1)
print("ready", flush=True)
Gtk.main()
"""

# id → (Content-Disposition, the name expected in the download folder).
# Every body differs, so each file is matched to its download by content.
ATTACHMENTS = [
    ('attachment; filename="report.csv"', "report (1).csv"),  # report.csv is already there
    ('attachment; filename="../x"', "x"),
    ('attachment; filename=".bashrc"', "bashrc"),
    ('attachment; filename="a/b"', "b"),
    ("attachment; filename*=UTF-8''bell%07new%0Aline%1B.txt", "bell_new_line_.txt"),  # WebKit marks each control
    ("attachment; filename*=UTF-8''invoice%E2%80%AEtxt.exe", "invoice_txt.exe"),
    ('attachment; filename="run.sh"', "run.sh"),
]
FOREIGN_ATTACHMENT = ('attachment; filename="evil.desktop"', b"[Desktop Entry]\nExec=sh -c 'touch /tmp/owned'\n")


def body_of(index) -> bytes:
    # Large enough to arrive in several pieces.
    return (f"attachment {index}\n".encode() * 4096) + bytes(range(256))


class RequestsHandler(harness._Handler):
    """The test site plus attachments and a password-protected path."""

    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        if parts.path == "/attach":
            self.state.add_request(self._host(), "GET", self.path, self.headers.get("Cookie", ""))
            ident = urllib.parse.parse_qs(parts.query).get("id", [""])[0]
            if ident == "foreign":
                disposition, body = FOREIGN_ATTACHMENT
            else:
                disposition, body = ATTACHMENTS[int(ident)][0], body_of(int(ident))
            self._send(200, body, "application/octet-stream", [("Content-Disposition", disposition)])
            return
        if parts.path == "/auth":
            self.state.add_request(self._host(), "GET", self.path, self.headers.get("Cookie", ""))
            self.state.add_report(self._host(), {"event": "auth-request",
                                                 "authorization": self.headers.get("Authorization")})
            page = (b"<!doctype html><script src='/shared/e2e.js'></script>"
                    b"<script>e2e.report('unauthorized')</script>")
            self._send(401, page, "text/html", [("WWW-Authenticate", 'Basic realm="foreign"')])
            return
        super().do_GET()


def use_requests_site(session: Session) -> None:
    session.server._server.RequestHandlerClass = RequestsHandler  # noqa: SLF001 (the test's own server)


def downloads_folder(session: Session) -> Path:
    # No user-dirs.dirs in the test's HOME: the fallback folder.
    return session.desktop.home / "Downloads"


def files_under(folder: Path) -> set:
    return {p.relative_to(folder) for p in folder.rglob("*")} if folder.exists() else set()


class NotificationService:
    """A stand-in org.freedesktop.Notifications on the session's bus: every
    Notify call becomes a JSON line in a file; click() clicks one."""

    def __init__(self, session: Session):
        self.log = session.artifacts / "notifications.txt"
        self.session = session

    def __enter__(self):
        self.proc = subprocess.Popen([SYSTEM_PYTHON, str(HERE / "notification_service.py"), str(self.log)],
                                     env=self.session.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL,
                                     start_new_session=True, text=True)
        line = self.proc.stdout.readline()
        if line.strip() != "ready":
            self.__exit__()
            raise RuntimeError("the stand-in notification service did not start")
        return self

    def __exit__(self, *exc):
        harness.kill_group(self.proc)
        self.proc.stdout.close()
        self.proc.stdin.close()

    def sent(self) -> list:
        return [json.loads(line) for line in self.log.read_text().splitlines()] if self.log.exists() else []

    def received(self) -> list:
        return [f"{n['summary']}|{n['body']}" for n in self.sent()]

    def click(self, notification_id: int) -> None:
        self.proc.stdin.write(f"click {notification_id}\n")
        self.proc.stdin.flush()


class RequestTests(unittest.TestCase):
    def setUp(self):
        if not config().is_velmor:
            self.skipTest("a promise of the application, not of the bare engine")

    def open_fixture(self, s: Session, query: str):
        """Starts the app and sends its home page to the fixture."""
        use_requests_site(s)
        s.state.push_steps({"go": f"/requests.html?{query}"})
        app, window, _ = s.start_app()
        return app, window

    def test_home_downloads_land_once_with_safe_names_and_show_in_the_bar(self):
        with Session(self.id()) as s:
            folder = downloads_folder(s)
            folder.mkdir(parents=True)
            (folder / "report.csv").write_bytes(b"the user's own report\n")
            since = s.state.mark()
            app, window = self.open_fixture(s, f"downloads={len(ATTACHMENTS)}")
            ready = s.state.wait_report(since, host=HOME_HOST, event="ready")
            for index in range(len(ATTACHMENTS)):
                s.click_target(window, ready, f"dl-{index}")
                s.state.wait_request(since, path=f"/attach?id={index}")
            expected = {Path(name) for _, name in ATTACHMENTS} | {Path("report.csv")}

            def all_saved():
                return files_under(folder) == expected and all(
                    (folder / name).read_bytes() == body_of(i) for i, (_, name) in enumerate(ATTACHMENTS))
            wait_until(all_saved, PAGE_TIMEOUT, f"every download saved once (have {sorted(map(str, files_under(folder)))})")

            self.assertEqual((folder / "report.csv").read_bytes(), b"the user's own report\n")
            for name in expected:
                mode = (folder / name).stat().st_mode
                self.assertEqual(mode & 0o111, 0, f"{name} is executable")
                self.assertTrue(stat.S_ISREG((folder / name).lstat().st_mode), name)
            # Nothing outside the download folder either.
            self.assertFalse((s.desktop.home / "x").exists())
            self.assertFalse((s.desktop.home / ".bashrc").exists())
            self.assertFalse(any(p.name.startswith(".") for p in folder.iterdir()))
            # The download bar below the view takes some of its height.
            resize = s.state.wait_report(since, host=HOME_HOST, event="resize")
            self.assertLess(resize["heights"][-1], resize["heights"][0])
            time.sleep(0.5)
            s.screenshot("download-bar")
            self.assertTrue(app.running)

    def test_a_window_opened_for_a_download_closes_and_its_opener_shows_it(self):
        with Session(self.id()) as s:
            folder = downloads_folder(s)
            since = s.state.mark()
            app, window = self.open_fixture(s, "download-window")
            ready = s.state.wait_report(since, host=HOME_HOST, event="ready")
            before = s.x.client_list()
            s.click_target(window, ready, "download-window")
            wait_until(lambda: (folder / "report.csv").exists() and (folder / "report.csv").read_bytes() == body_of(0),
                       PAGE_TIMEOUT, "the download saved")
            # The blank window went; main's bar shows the download.
            wait_until(lambda: s.x.client_list() == before, PROBE_TIMEOUT, "the download's window to close")
            resize = s.state.wait_report(since, host=HOME_HOST, event="resize")
            self.assertLess(resize["heights"][-1], resize["heights"][0])
            time.sleep(0.5)
            s.screenshot("download-in-the-openers-bar")
            self.assertTrue(app.running)
            self.assertEqual(s.close(app, window), 0)

    def test_a_download_folder_that_cannot_take_files_is_named_in_the_bar(self):
        # (case, how the download folder is made unusable, what is said)
        cases = [
            ("a file of that name", lambda folder: folder.write_bytes(b"not a folder\n"), "it is not a folder"),
            ("a link to nothing", lambda folder: folder.symlink_to(folder.parent / "gone"), "it is a link to nothing"),
        ]
        for case, spoil, problem in cases:
            with self.subTest(case), Session(f"{self.id()}.{case.replace(' ', '-')}") as s:
                folder = downloads_folder(s)
                spoil(folder)
                since = s.state.mark()
                app, window = self.open_fixture(s, "downloads=1")
                ready = s.state.wait_report(since, host=HOME_HOST, event="ready")
                s.click_target(window, ready, "dl-0")
                s.state.wait_request(since, path="/attach?id=0")
                # The bar shows the failed row (the view gets shorter), naming the folder.
                resize = s.state.wait_report(since, host=HOME_HOST, event="resize")
                self.assertLess(resize["heights"][-1], resize["heights"][0])
                wait_until(lambda: f"Cannot save into {folder}: {problem}" in app.stderr(), PROBE_TIMEOUT,
                           "the folder named")
                time.sleep(0.5)
                s.screenshot("download-folder-unusable")
                self.assertFalse((folder.parent / "gone").exists(), "nothing made where the link points")
                self.assertTrue(app.running)
                self.assertEqual(s.close(app, window), 0)

    def test_a_foreign_frame_downloads_nothing(self):
        with Session(self.id()) as s:
            since = s.state.mark()
            app, _ = self.open_fixture(s, "frame=download")
            s.state.wait_request(since, host=FOREIGN_HOST, path="/attach?id=foreign")
            time.sleep(SETTLE_TIME)
            self.assertEqual(files_under(downloads_folder(s)), set())
            leftovers = [p for p in s.desktop.home.rglob("*") if "evil" in p.name or p.suffix == ".desktop"]
            self.assertEqual(leftovers, [])
            self.assertTrue(app.running)

    def test_foreign_frames_are_denied_location_and_notifications_without_a_prompt(self):
        for action, denied in (("geolocation", {"outcome": "error", "code": 1}),
                               ("notifications", {"outcome": "denied"})):
            with self.subTest(action=action), Session(f"{self.id()}.{action}") as s:
                since = s.state.mark()
                app, _ = self.open_fixture(s, f"frame={action}")
                answer = s.state.wait_report(since, host=FOREIGN_HOST, event=f"frame-{action}")
                for key, value in denied.items():
                    self.assertEqual(answer[key], value, answer.data)
                time.sleep(1.0)
                # No prompt bar ever took room from the view.
                self.assertEqual(s.state.find_reports(since, host=HOME_HOST, event="resize"), [])
                profile = s.desktop.data / PROFILE_FOLDER / "permissions.json"
                self.assertFalse(profile.exists())

    def test_home_notifications_prompt_once_and_reach_the_desktop(self):
        with Session(self.id()) as s, NotificationService(s) as service:
            since = s.state.mark()
            app, window = self.open_fixture(s, "notify")
            initial = s.state.wait_report(since, host=HOME_HOST, event="notify-initial")
            self.assertEqual(initial["permission"], "default")
            ready = s.state.wait_report(since, host=HOME_HOST, event="ready")
            s.click_target(window, ready, "notify")
            # The prompt bar appears above the view: the view gets shorter.
            resize = s.state.wait_report(since, host=HOME_HOST, event="resize")
            bar_height = resize["heights"][0] - resize["heights"][-1]
            self.assertGreater(bar_height, 10)
            s.screenshot("permission-prompt")
            # "Allow" is the bar's rightmost button.
            geometry = s.x.geometry(window)
            s.x.click(window, geometry["width"] - 40, bar_height // 2)
            answer = s.state.wait_report(since, host=HOME_HOST, event="notify-permission")
            self.assertEqual(answer["answer"], "granted")
            wait_until(lambda: service.received(), PAGE_TIMEOUT, "the notification on the desktop's service")
            self.assertEqual(service.received(), ["Hello from velmor.test|e2e notification"])
            # Sent as the app: its name, and its icon and desktop entry by its id.
            first = service.sent()[0]
            self.assertEqual((first["app"], first["icon"], first["desktop_entry"]),
                             ("Velmor", "io.velmor.desktop", "io.velmor.desktop"))
            self.assertIn("default", first["actions"])
            self.assertEqual(s.close(app, window), 0)

            # After a restart the answer stands: the page reads it before
            # asking, and asking shows no prompt.
            since = s.state.mark()
            app, window = self.open_fixture(s, "notify")
            initial = s.state.wait_report(since, host=HOME_HOST, event="notify-initial")
            self.assertEqual(initial["permission"], "granted")
            ready = s.state.wait_report(since, host=HOME_HOST, event="ready")
            s.click_target(window, ready, "notify")
            answer = s.state.wait_report(since, host=HOME_HOST, event="notify-permission")
            self.assertEqual(answer["answer"], "granted")
            self.assertEqual(s.state.find_reports(since, host=HOME_HOST, event="resize"), [])
            wait_until(lambda: len(service.received()) == 2, PAGE_TIMEOUT, "the second notification")

            # A click on it brings the window back and reaches the page.
            s.x.tool("xdotool", "windowminimize", "--sync", str(window))
            service.click(service.sent()[1]["id"])
            s.state.wait_report(since, host=HOME_HOST, event="notify-click")
            wait_until(lambda: s.x.geometry(window)["map_state"] == "IsViewable", PAGE_TIMEOUT,
                       "the window shown again")

    def ask_for_notifications(self, s, window, since):
        """Clicks the fixture's button and waits for the prompt bar; returns
        its height."""
        ready = s.state.wait_report(since, host=HOME_HOST, event="ready")
        s.click_target(window, ready, "notify")
        resize = s.state.wait_report(since, host=HOME_HOST, event="resize")
        bar_height = resize["heights"][0] - resize["heights"][-1]
        self.assertGreater(bar_height, 10)
        return bar_height

    def permissions_file(self, s):
        return s.desktop.data / PROFILE_FOLDER / "permissions.json"

    def test_escape_on_a_prompt_is_not_now_and_the_page_runs_on_meanwhile(self):
        for theme, env in (("light", {}), ("dark", {"GTK_THEME": "Adwaita:dark"})):
            with self.subTest(theme=theme), Session(f"{self.id()}.{theme}") as s:
                s.env.update(env)
                since = s.state.mark()
                app, window = self.open_fixture(s, "notify")
                self.ask_for_notifications(s, window, since)
                # The prompt holds the request, not the page.
                s.state.wait_report(since, host=HOME_HOST, event="tick")
                time.sleep(0.3)
                s.screenshot(f"permission-prompt-{theme}")
                # F6: from the page to the prompt bar.
                before = s.state.mark()
                s.x.tool("xdotool", "key", "--clearmodifiers", "F6")
                s.state.wait_report(before, host=HOME_HOST, event="blur")
                s.x.tool("xdotool", "key", "--clearmodifiers", "Escape")
                answer = s.state.wait_report(since, host=HOME_HOST, event="notify-permission")
                self.assertNotEqual(answer["answer"], "granted")
                # The bar is gone, the keyboard is the page's again.
                s.state.wait_report(before, host=HOME_HOST, event="resize",
                                    where=lambda r: r["heights"][-1] == r["heights"][0])
                s.state.wait_report(before, host=HOME_HOST, event="focus")
                s.x.tool("xdotool", "key", "--clearmodifiers", "q")
                s.state.wait_report(before, host=HOME_HOST, event="key", key="q")
                self.assertFalse(self.permissions_file(s).exists())
                # Nothing was stored: asking again prompts again.
                again = s.state.mark()
                ready = s.state.wait_report(since, host=HOME_HOST, event="ready")
                s.click_target(window, ready, "notify")
                s.state.wait_report(again, host=HOME_HOST, event="resize")
                self.assertEqual(s.state.find_reports(again, host=HOME_HOST, event="notify-permission"), [])
                self.assertEqual(s.close(app, window), 0)

    def test_f6_goes_from_the_page_through_the_prompt_and_the_find_bar_back_and_shift_f6_the_other_way(self):
        with Session(self.id()) as s:
            s.env["G_MESSAGES_DEBUG"] = "velmor"
            since = s.state.mark()
            app, window = self.open_fixture(s, "notify")
            self.ask_for_notifications(s, window, since)

            def press(key, then):
                before = s.state.mark()
                s.x.tool("xdotool", "key", "--clearmodifiers", key)
                return s.state.wait_report(before, host=HOME_HOST, event=then)

            press("ctrl+f", "blur")  # the find bar's field has the keyboard
            press("F6", "focus")     # the last bar: on to the page
            press("F6", "blur")      # the first bar: the prompt
            # The prompt's next: the find bar, which takes the typing.
            before = s.state.mark()
            log = len(app.stdout_path.read_text(errors="replace"))
            s.x.tool("xdotool", "key", "--clearmodifiers", "F6")
            s.x.tool("xdotool", "type", "--delay", "40", "pages ask")
            wait_until(lambda: "find bar: [1 of 1]" in app.stdout_path.read_text(errors="replace")[log:],
                       PROBE_TIMEOUT, "the find bar to count the typed words")
            self.assertEqual(s.state.find_reports(before, host=HOME_HOST, event="key", key="p"), [])
            press("F6", "focus")
            # All the while the prompt stayed unanswered.
            self.assertEqual(s.state.find_reports(since, host=HOME_HOST, event="notify-permission"), [])
            # Shift+F6 walks the same ring backwards: from the page to the
            # find bar (the last bar shown), then to the prompt.
            before = s.state.mark()
            log = len(app.stdout_path.read_text(errors="replace"))
            s.x.tool("xdotool", "key", "--clearmodifiers", "shift+F6")
            s.state.wait_report(before, host=HOME_HOST, event="blur")
            s.x.tool("xdotool", "key", "--clearmodifiers", "ctrl+a")
            s.x.tool("xdotool", "type", "--delay", "40", "pages")
            wait_until(lambda: "find bar: [1 of " in app.stdout_path.read_text(errors="replace")[log:],
                       PROBE_TIMEOUT, "Shift+F6 to reach the find bar first")
            self.assertEqual(s.state.find_reports(before, host=HOME_HOST, event="key", key="p"), [])
            s.x.tool("xdotool", "key", "--clearmodifiers", "shift+F6")
            # The prompt has the keyboard: Escape there is its "not now",
            # and the keyboard goes back to the page.
            s.x.tool("xdotool", "key", "--clearmodifiers", "Escape")
            answer = s.state.wait_report(since, host=HOME_HOST, event="notify-permission")
            self.assertNotEqual(answer["answer"], "granted")
            s.state.wait_report(before, host=HOME_HOST, event="focus")
            self.assertEqual(s.close(app, window), 0)

    def test_a_prompt_left_unanswered_is_not_now(self):
        with Session(self.id()) as s:
            since = s.state.mark()
            app, window = self.open_fixture(s, "notify")
            self.ask_for_notifications(s, window, since)
            # 20 s with nobody answering.
            answer = s.state.wait_report(since, host=HOME_HOST, event="notify-permission", timeout=40)
            self.assertNotEqual(answer["answer"], "granted")
            self.assertGreaterEqual(answer["ms"], 19000)
            s.state.wait_report(since, host=HOME_HOST, event="resize",
                                where=lambda r: r["heights"][-1] == r["heights"][0])
            self.assertFalse(self.permissions_file(s).exists())
            self.assertEqual(s.close(app, window), 0)

    def test_a_clipboard_read_is_refused_at_once_without_a_prompt(self):
        with Session(self.id()) as s:
            # Another program owns the clipboard, holding a secret.
            owner = subprocess.Popen(
                [SYSTEM_PYTHON, "-c", CLIPBOARD_OWNER, "secret from another program"], env=s.env,
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, text=True,
                start_new_session=True)
            try:
                self.assertEqual(owner.stdout.readline().strip(), "ready")
                since = s.state.mark()
                app, window = self.open_fixture(s, "clipboard")
                ready = s.state.wait_report(since, host=HOME_HOST, event="ready")
                s.click_target(window, ready, "clipboard")
                answer = s.state.wait_report(since, host=HOME_HOST, event="clipboard")
                self.assertEqual(answer["outcome"], "refused", answer.data)
                self.assertLess(answer["ms"], 2000)
                s.state.wait_report(since, host=HOME_HOST, event="tick")
                time.sleep(1.0)
                # No prompt bar took room from the view, nothing was stored.
                self.assertEqual(s.state.find_reports(since, host=HOME_HOST, event="resize"), [])
                self.assertFalse(self.permissions_file(s).exists())
                self.assertEqual(s.close(app, window), 0)
            finally:
                harness.kill_group(owner)

    def test_a_bad_certificate_shows_velmors_page_and_runs_nothing(self):
        from test_window import pixel
        # The page follows the desktop's light or dark theme.
        for theme, env, background in (("light", {}, "f6f7f9"), ("dark", {"GTK_THEME": "Adwaita:dark"}, "15181d")):
            with self.subTest(theme=theme), Session(f"{self.id()}.{theme}") as s:
                key, cert = s.root / "self.key", s.root / "self.pem"
                run_tool(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                          "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", f"/CN={HOME_HOST}",
                          "-addext", f"subjectAltName=DNS:{HOME_HOST}"])
                ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
                ctx.load_cert_chain(cert, key)
                s.server._server.ctx = ctx  # noqa: SLF001 (the test's own server)
                s.env.update(env)
                app = s.launch()
                window = s.x.wait_window(s.window_name, alive=lambda: app.running)
                geometry = s.x.geometry(window)
                corner = (geometry["x"] + geometry["width"] - 20, geometry["y"] + geometry["height"] - 20)
                wait_until(lambda: pixel(s.screenshot(f"certificate-{theme}"), *corner) == background, PAGE_TIMEOUT,
                           f"the shell's certificate page ({theme})", interval=0.3)
                time.sleep(1.0)
                # No request of the site was ever made, so none of its scripts ran.
                self.assertEqual(s.state.find_requests(), [])
                self.assertTrue(app.running)

    def test_a_foreign_frames_prompt_shows_nothing(self):
        with Session(self.id()) as s:
            since = s.state.mark()
            app, _ = self.open_fixture(s, "frame=prompt")
            answer = s.state.wait_report(since, host=FOREIGN_HOST, event="frame-prompt")
            self.assertIsNone(answer["answer"])
            self.assertIsNone(answer["childAnswer"])
            self.assertIs(answer["childConfirm"], False)
            self.assertLess(answer["ms"], 2000)
            self.assertEqual(len(s.x.search(s.window_name)), 1)

    def test_the_home_sites_confirm_is_titled_with_the_product_name(self):
        with Session(self.id()) as s:
            since = s.state.mark()
            app, window = self.open_fixture(s, "confirm")
            ready = s.state.wait_report(since, host=HOME_HOST, event="ready")
            s.click_target(window, ready, "confirm")
            wait_until(lambda: len(s.x.search("^Velmor$")) == 2, PAGE_TIMEOUT, "a dialog titled Velmor")
            s.screenshot("home-confirm")
            dialog = [w for w in s.x.search("^Velmor$") if w != window][0]
            box = s.x.geometry(dialog)
            # OK is the right-hand button of the two along the bottom.
            s.x.click(dialog, box["width"] * 3 // 4, box["height"] - 15)
            answer = s.state.wait_report(since, host=HOME_HOST, event="confirm")
            self.assertIs(answer["answer"], True)

    def test_a_foreign_401_shows_no_password_dialog(self):
        with Session(self.id()) as s:
            since = s.state.mark()
            app, _ = self.open_fixture(s, "frame=auth")
            # The frame's 401 page loads (and reports) instead of waiting for a password.
            s.state.wait_report(since, host=FOREIGN_HOST, event="unauthorized")
            asked = s.state.find_reports(since, host=FOREIGN_HOST, event="auth-request")
            self.assertEqual([r["authorization"] for r in asked], [None])  # once, and no password sent
            time.sleep(0.5)
            s.screenshot("foreign-401")
            self.assertTrue(app.running)


if __name__ == "__main__":
    unittest.main()
