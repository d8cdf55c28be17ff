"""Velmor recovers by itself: the site unreachable (at start, mid-session),
the page's web process gone (once, twice quickly), a second launch, and
folders the engine cannot use."""

import contextlib
import os
import re
import signal
import socket
import sqlite3
import struct
import subprocess
import threading
import time
import unittest
import urllib.parse
from pathlib import Path

from harness import (_Handler, HOME_HOST, PAGE_TIMEOUT, SETTLE_TIME, Session, config, kill_group, run_tool,
                     wait_until)

PROFILE_FOLDER = "io.velmor.desktop"
# Backgrounds of the shell's own pages (shell/pages), light and dark.
SHELL_PAGE_LIGHT = "f6f7f9"
SHELL_PAGE_DARK = "15181d"
# The first retries come after 2, 4 and 8 s.
RECOVERY_TIMEOUT = 25.0


def pixel(png, x, y):
    out = run_tool(["/usr/bin/convert", str(png), "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"]).stdout
    return out.split("#", 2)[-1][:6].lower() if "#" in out else out


def site_down(s: Session) -> None:
    """Nothing listens on the site's address: connections are refused."""
    s.server.__exit__(None, None, None)


def site_up(s: Session) -> None:
    s.server.__enter__()


def shell_pages(app, path="/unreachable") -> list[str]:
    """The shell's pages the program served, in order (its GLib debug lines,
    on stdout, with G_MESSAGES_DEBUG=velmor)."""
    log = app.stdout_path.read_text(errors="replace")
    return re.findall(rf"shell page {re.escape(path)}: (.*)", log)


@contextlib.contextmanager
def name_not_found():
    """The home site's name resolves to nothing (the namespace's /etc/hosts
    without it; there is no name server to ask)."""
    hosts = Path("/etc/hosts")
    before = hosts.read_text()
    kept = [name for name in before.split("\n")[0].split()[1:] if name != HOME_HOST]
    hosts.write_text("127.0.0.1 " + " ".join(kept) + "\n" + "\n".join(before.split("\n")[1:]))
    try:
        yield
    finally:
        hosts.write_text(before)


class ResetInHandshake:
    """Port 443 taken by a server that reads the TLS hello and resets the
    connection (RST) instead of answering it."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 443))
        self.sock.listen(16)
        self.resets = 0
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            conn.settimeout(5)
            with contextlib.suppress(OSError):
                conn.recv(4096)
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            conn.close()
            self.resets += 1

    def close(self):
        with contextlib.suppress(OSError):
            self.sock.shutdown(socket.SHUT_RDWR)
        self.sock.close()


def web_processes(root_pid: int) -> list[int]:
    """WebKit's web processes started by `root_pid` (through its sandbox)."""
    children: dict[int, list[int]] = {}
    names: dict[int, str] = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        pid = int(entry)
        names[pid] = stat[stat.index("(") + 1:stat.rindex(")")]
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(parent, []).append(pid)
    found, todo = [], [root_pid]
    while todo:
        pid = todo.pop()
        for child in children.get(pid, []):
            todo.append(child)
            if names.get(child, "").startswith("WebKitWebProces"):
                found.append(child)
    return found


def kill_web_processes(app) -> None:
    pids = wait_until(lambda: web_processes(app.proc.pid), PAGE_TIMEOUT, "the app's web process")
    for pid in pids:
        os.kill(pid, signal.SIGKILL)


class RecoveryTests(unittest.TestCase):
    def setUp(self):
        if not config().is_velmor:
            self.skipTest("a promise of the application, not of the bare engine")

    def window_colour(self, s: Session, window: int, label: str) -> str:
        g = s.x.geometry(window)
        return pixel(s.screenshot(label), g["x"] + 20, g["y"] + g["height"] - 20)

    def wait_shell_page(self, s: Session, window: int, colour: str, label: str) -> None:
        wait_until(lambda: self.window_colour(s, window, label) == colour, PAGE_TIMEOUT,
                   f"the shell's own page in the window (see {s.artifacts / (label + '.png')})", interval=0.5)

    def test_site_down_at_start_shows_the_shells_page_then_the_home_page_by_itself(self):
        for theme, env, colour in (("light", {}, SHELL_PAGE_LIGHT), ("dark", {"GTK_THEME": "Adwaita:dark"},
                                                                         SHELL_PAGE_DARK)):
            with self.subTest(theme=theme), Session(f"{self.id()}-{theme}") as s:
                site_down(s)
                s.env.update(env)
                app = s.launch()
                window = s.x.wait_window(s.window_name, alive=lambda: app.running)
                self.wait_shell_page(s, window, colour, f"down-{theme}")
                since = s.state.mark()
                site_up(s)
                home = s.state.wait_report(since, timeout=RECOVERY_TIMEOUT, host=HOME_HOST, event="home")
                self.assertEqual(home["href"], f"https://{HOME_HOST}/")
                self.assertTrue(app.running)
                self.assertEqual(s.close(app, window), 0)

    def test_site_down_mid_session_and_back_loads_where_the_user_was_going(self):
        with Session(self.id()) as s:
            s.state.push_steps({"go": "/leaving-soon.html"})
            app, window, _ = s.start_app()
            s.state.wait_report(host=HOME_HOST, event="show", href=f"https://{HOME_HOST}/leaving-soon.html")
            site_down(s)
            self.wait_shell_page(s, window, SHELL_PAGE_LIGHT, "down")
            since = s.state.mark()
            site_up(s)
            shown = s.state.wait_report(since, timeout=RECOVERY_TIMEOUT, host=HOME_HOST, event="show")
            self.assertEqual(shown["href"], f"https://{HOME_HOST}/page.html?after-the-outage")
            self.assertEqual(s.close(app, window), 0)

    def test_an_error_answer_with_an_empty_body_shows_the_shells_page_not_a_blank_window(self):
        # (address on the home site, what the window shows): see ErrorAnswerHandler.
        cases = (
            ("/empty-404-declared", "shell"),
            ("/empty-500-chunked", "shell"),
            ("/empty-503-until-closed", "shell"),
            ("/error-404-with-body-chunked", "site"),
        )
        for path, shows in cases:
            with self.subTest(path=path), Session(f"{self.id()}-{path.strip('/')}") as s:
                s.state.push_steps({"go": path})
                s.server.handler = ErrorAnswerHandler
                site_down(s)
                site_up(s)
                app, window, _ = s.start_app()
                answered = s.state.wait_request(method="GET", path=path)
                if shows == "shell":
                    self.wait_shell_page(s, window, SHELL_PAGE_LIGHT, "empty-error")
                    # Retried by itself, at the address that failed.
                    s.state.wait_request(answered.seq, timeout=RECOVERY_TIMEOUT, method="GET", path=path)
                else:
                    shown = s.state.wait_report(answered.seq, host=HOME_HOST, event="show")
                    self.assertEqual(shown["href"], f"https://{HOME_HOST}{path}")
                    # Still the site's page once a retry would have come (2 s).
                    time.sleep(SETTLE_TIME + 1.0)
                    self.assertEqual(self.window_colour(s, window, "error-with-body"), ERROR_PAGE_COLOUR)
                    self.assertEqual(len(s.state.find_requests(method="GET", path=path)), 1)
                    self.assertEqual(s.state.find_reports(shown.seq, host=HOME_HOST, event="show"), [])
                self.assertTrue(app.running)
                self.assertEqual(s.close(app, window), 0)

    def test_the_shells_page_says_the_cause_and_counts_down_to_the_next_try(self):
        # (cause, how it is arranged, heading, detail); the HTML is escaped.
        cases = (
            ("refused", "down", "Can&#39;t reach the site", "The site refused the connection."),
            ("empty-500", "/empty-500-chunked", "The site answered with error 500", "It sent nothing to show."),
            ("name-not-found", "no-name", "Can&#39;t find the site",
             "The site&#39;s name could not be found. Check the network connection."),
            ("reset-in-handshake", "reset", "The connection was interrupted",
             "The connection to the site was cut off before the page arrived."),
        )
        for cause, arrange, heading, detail in cases:
            for theme, env, colour in (("light", {}, SHELL_PAGE_LIGHT),
                                       ("dark", {"GTK_THEME": "Adwaita:dark"}, SHELL_PAGE_DARK)):
                with self.subTest(cause=cause, theme=theme), Session(f"{self.id()}-{cause}-{theme}") as s, \
                        contextlib.ExitStack() as stack:
                    s.env.update(env)
                    s.env["G_MESSAGES_DEBUG"] = "velmor"
                    if arrange.startswith("/"):
                        s.state.push_steps({"go": arrange})
                        s.server.handler = ErrorAnswerHandler
                        site_down(s)
                        site_up(s)
                    elif arrange == "down":
                        site_down(s)
                    elif arrange == "no-name":
                        stack.enter_context(name_not_found())
                    elif arrange == "reset":
                        site_down(s)
                        stack.callback(ResetInHandshake().close)
                    app = s.launch()
                    window = s.x.wait_window(s.window_name, alive=lambda: app.running)
                    [page, *_] = wait_until(lambda: shell_pages(app), RECOVERY_TIMEOUT, "the shell's page")
                    self.wait_shell_page(s, window, colour, f"{cause}-{theme}")
                    self.assertIn(f"<h1>{heading}</h1><p>{detail}</p>", page)
                    if heading != "Can&#39;t reach the site":
                        self.assertNotIn("reach the site", page)
                    # The first try comes after 2 s, counted down on the page.
                    self.assertIn('id="status" role="status" data-seconds="2"', page)
                    self.assertIn(">Trying again in 2 s\u2026</p>", page)
                    s.screenshot(f"page-{cause}-{theme}")
                    # It tries again by itself: the page comes back once the try fails.
                    wait_until(lambda: len(shell_pages(app)) >= 2, RECOVERY_TIMEOUT, "the next try")
                    self.assertTrue(app.running)
                    self.assertEqual(s.close(app, window), 0)

    def start_on_the_shells_page(self, s):
        """Starts the app with the site down and waits for its third failed
        try: the next automatic one is 8 s away (then 16, then 30)."""
        s.env["G_MESSAGES_DEBUG"] = "velmor"
        site_down(s)
        app = s.launch()
        window = s.x.wait_window(s.window_name, alive=lambda: app.running)
        wait_until(lambda: len(shell_pages(app)) >= 3, RECOVERY_TIMEOUT, "three failed tries")
        self.wait_shell_page(s, window, SHELL_PAGE_LIGHT, "down")
        return app, window

    def test_reload_keys_on_the_shells_page_try_the_site_at_once(self):
        with Session(self.id()) as s:
            app, window = self.start_on_the_shells_page(s)
            s.x.click(window, 30, 30)  # the keyboard in the page, on nothing
            for key in ("F5", "ctrl+r", "shift+F5"):
                with self.subTest(key=key):
                    shown = len(shell_pages(app))
                    pressed = time.monotonic()
                    s.x.tool("xdotool", "key", "--clearmodifiers", key)
                    # Still down: the try fails at once and the page is shown anew.
                    wait_until(lambda: len(shell_pages(app)) > shown, 3.0, f"a try after {key}")
                    self.assertLess(time.monotonic() - pressed, 3.0)
                    time.sleep(0.5)
            since = s.state.mark()
            site_up(s)
            s.x.tool("xdotool", "key", "--clearmodifiers", "F5")
            # Well before the automatic try (30 s away).
            home = s.state.wait_report(since, timeout=4.0, host=HOME_HOST, event="home")
            self.assertEqual(home["href"], f"https://{HOME_HOST}/")
            self.assertEqual(s.close(app, window), 0)

    def test_the_context_menus_reload_on_the_shells_page_tries_the_site_at_once(self):
        with Session(self.id()) as s:
            app, window = self.start_on_the_shells_page(s)
            shown = len(shell_pages(app))
            menus = len(re.findall(r"context menu: ", app.stdout_path.read_text(errors="replace")))
            s.x.tool("xdotool", "mousemove", "--window", str(window), "60", "60")
            s.x.tool("xdotool", "click", "3")
            menu = wait_until(
                lambda: re.findall(r"context menu: \[(.*)\]", app.stdout_path.read_text(errors="replace"))[menus:],
                PAGE_TIMEOUT, "the context menu")[0]
            self.assertEqual(menu.split(",")[-1], "reload")
            time.sleep(0.5)
            s.screenshot("context-menu")
            # Reload, the third entry (Back and Forward are greyed out), under
            # the pointer's corner of the menu.
            pressed = time.monotonic()
            s.x.tool("xdotool", "mousemove_relative", "--", "50", "66")
            time.sleep(0.3)
            s.x.tool("xdotool", "click", "1")
            wait_until(lambda: len(shell_pages(app)) > shown, 3.0, "a try after the menu's Reload")
            self.assertLess(time.monotonic() - pressed, 3.0)
            self.assertEqual(s.close(app, window), 0)

    def test_a_killed_web_process_brings_the_page_back_and_a_second_quick_death_shows_the_shells_page(self):
        with Session(self.id()) as s:
            app, window, first = s.start_app()
            since = s.state.mark()
            kill_web_processes(app)
            again = s.state.wait_report(since, host=HOME_HOST, event="home")
            self.assertNotEqual(again["documentId"], first["documentId"])
            # Within 10 s of the first death: no loop of reloads.
            since = s.state.mark()
            kill_web_processes(app)
            self.wait_shell_page(s, window, SHELL_PAGE_LIGHT, "stopped")
            self.assertEqual(s.state.find_reports(since, host=HOME_HOST, event="home"), [])
            self.assertTrue(app.running)
            self.assertEqual(s.close(app, window), 0)

    def test_a_second_launch_shows_the_first_window_and_exits_0_without_a_profile(self):
        with Session(self.id()) as s:
            app, window, _ = s.start_app()
            s.x.tool("xdotool", "windowminimize", "--sync", str(window))
            self.assertEqual(s.x.search(s.window_name), [])
            since = s.state.mark()
            # The second process gets folders of its own: it must leave them
            # as they are, as it must leave the first one's profile.
            second_home = s.root / "second"
            for name in ("data", "cache"):
                (second_home / name).mkdir(parents=True)
            s.env.update({"XDG_DATA_HOME": str(second_home / "data"), "XDG_CACHE_HOME": str(second_home / "cache")})
            second = s.launch()
            self.assertEqual(second.wait_exit(20), 0, second.stderr())
            self.assertEqual(wait_until(lambda: s.x.search(s.window_name), PAGE_TIMEOUT,
                                        "the first window shown again"), [window])
            self.assertEqual(sorted(p.name for p in second_home.rglob("*")), ["cache", "data"])
            self.assertEqual(s.state.find_requests(since, method="GET", path="/"), [], "a second home page loaded")
            self.assertTrue(app.running)
            self.assertEqual(s.close(app, window), 0)

    def test_another_program_holding_the_bus_name_is_named_and_velmor_starts_anyway(self):
        with Session(self.id()) as s:
            holder = subprocess.Popen(["/usr/bin/python3", str(Path(__file__).resolve().parent / "bus_name_holder.py"),
                                       PROFILE_FOLDER], env=s.env, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, text=True,
                                      start_new_session=True)
            try:
                self.assertEqual(holder.stdout.readline().strip(), "ready")
                app, window, _ = s.start_app()
                self.assertIn(f"another program holds {PROFILE_FOLDER} on the session bus", app.stderr())
                self.assertEqual(s.close(app, window), 0)
            finally:
                kill_group(holder)
                holder.stdout.close()

    def test_folders_the_engine_cannot_use_end_start_up_with_101_and_the_path(self):
        def subfolder_is_a_file(s):
            profile = s.desktop.data / PROFILE_FOLDER
            profile.mkdir(parents=True)
            (profile / "mediakeys").write_text("x")
            return f"cannot use the profile folder {profile}/mediakeys: cannot create it (", None

        def cache_is_a_file(s):
            blocker = s.root / "cache-file"
            blocker.write_text("x")
            s.env["XDG_CACHE_HOME"] = str(blocker)
            return f"cannot use the cache folder {blocker}/{PROFILE_FOLDER}: cannot create it (", None

        def profile_read_only(s):
            # Root ignores permission bits: a read-only mount refuses even root.
            profile = s.desktop.data / PROFILE_FOLDER
            profile.mkdir(parents=True)
            run_tool(["mount", "--bind", str(profile), str(profile)])
            run_tool(["mount", "-o", "remount,ro,bind", str(profile)])
            return (f"cannot use the profile folder {profile}: cannot write in it (Read-only file system)",
                    lambda: run_tool(["umount", str(profile)]))

        for case in (subfolder_is_a_file, cache_is_a_file, profile_read_only):
            with self.subTest(case=case.__name__), Session(f"{self.id()}-{case.__name__}",
                                                           window_manager=False) as s:
                expected, undo = case(s)
                try:
                    app = s.launch()
                    status = app.wait_exit(30)
                    self.assertEqual(status, 101, f"ended by signal {-status}" if status < 0 else app.stderr())
                    self.assertIn("Failed to setup app: " + expected, app.stderr())
                    self.assertEqual(s.state.find_requests(), [])
                    self.assertEqual(s.x.search(s.window_name), [])
                finally:
                    if undo is not None:
                        undo()

    def test_a_cookie_store_that_cannot_keep_cookies_is_reported(self):
        # Ours, then the engine's own (libsoup in WebKit's network process:
        # "Can't open …/cookies.sqlite", or "file is not a database"), which
        # goes on with cookies kept in memory only.
        store = Path(PROFILE_FOLDER) / "cookies.sqlite"
        def database(path):
            with contextlib.closing(sqlite3.connect(path)) as db:
                db.execute("CREATE TABLE kept (name TEXT)")
                db.commit()

        cases = {
            "a folder": (lambda path: path.mkdir(parents=True), "is not a file"),
            "not a database": (lambda path: path.write_bytes(b"user=ada; session=1\n" * 8), "is not a database"),
            "a database": (database, None),
            "empty": (lambda path: path.touch(), None),
        }
        for case, (make, why) in cases.items():
            with self.subTest(case), Session(f"{self.id()}.{case.replace(' ', '-')}") as s:
                (s.desktop.data / PROFILE_FOLDER).mkdir(parents=True, exist_ok=True)
                make(s.desktop.data / store)
                app, window, _ = s.start_app()
                if why is None:
                    self.assertNotIn("cookies will not be kept", app.stderr())
                else:
                    self.assertIn(f"cookies will not be kept: the cookie store {s.desktop.data / store} {why}",
                                  app.stderr())
                self.assertEqual(s.close(app, window), 0)

class ErrorAnswerHandler(_Handler):
    """The test site, where a few addresses answer with an HTTP error: with an
    empty body, declared (Content-Length: 0), chunked (only the last chunk) or
    ended by closing the connection; or with a page of the site's own, chunked."""

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        answer = {
            "/empty-404-declared": lambda: self._send(404),
            "/empty-500-chunked": lambda: self._send_chunked(500, []),
            "/empty-503-until-closed": self._send_until_closed,
            "/error-404-with-body-chunked": lambda: self._send_chunked(404, ERROR_PAGE),
        }.get(path)
        if answer is None:
            super().do_GET()
            return
        self.state.add_request(self._host(), "GET", self.path, self.headers.get("Cookie", ""),
                               self.headers.get("Sec-Fetch-Dest", ""))
        answer()

    def _send_chunked(self, status: int, chunks: list) -> None:
        self.send_response(status)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        for chunk in chunks:
            self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
        self.wfile.write(b"0\r\n\r\n")

    def _send_until_closed(self) -> None:
        # No length at all: the body ends with the connection.
        self.send_response(503)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Cache-Control", "no-store")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True


# The site's own error page, in two chunks, and its background.
ERROR_PAGE_COLOUR = "7a2b2b"
ERROR_PAGE = [
    b'<!doctype html><html><head><meta charset="utf-8"><title>Not found</title>'
    b'<script src="/shared/e2e.js"></script></head>',
    f'<body style="background:#{ERROR_PAGE_COLOUR}"><h1>This page is not here</h1></body></html>'.encode(),
]


if __name__ == "__main__":
    unittest.main()
