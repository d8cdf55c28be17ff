"""Nothing goes out to a foreign server: a top-level navigation away from the
home site is refused in the web process before its request is sent, and the
address is handed to the desktop once (a form's without its body). Pages,
frames and redirects get nothing from the shell's internal scheme. The
engine's web-process module is part of the program: without it, or with
another program's, the program does not start."""

import shutil
import sqlite3
import time
import unittest
from pathlib import Path

from harness import (config, FOREIGN_COOKIE, FOREIGN_HOST, HOME_HOST, LOOKALIKE_HOSTS, PROBE_TIMEOUT,
                     SETTLE_TIME, Session)

GUARD_PAGE = f"https://{HOME_HOST}/guard.html"
FRAMES_PAGE = f"https://{HOME_HOST}/gate-frames.html"
OUTSIDE_HOSTS = (FOREIGN_HOST,) + LOOKALIKE_HOSTS
PROFILE = "io.velmor.desktop"
MODULE_FILE = "velmor-request-gate.so"

# (case, element of guard.html, the address the desktop must receive)
REFUSED_BEFORE_SENDING = [
    ("link", "foreign-link", "https://foreign.test/b?q#f"),
    ("script assignment", "script-nav", "https://foreign.test/scripted?z=3"),
    ("form GET", "form-get", "https://foreign.test/search?q=typed+words"),
    ("form POST: the address, without its body", "form-post", "https://foreign.test/submit?from=form"),
    ("one-time link", "one-time-link", "https://foreign.test/confirm?token=once-only-7f3a"),
    ("302 from the home site", "redirect-link", "https://foreign.test/landing?x=1"),
    # Plain http carries no fetch destination: the hop is judged as the
    # top-level chain's (the port-80 server records what would arrive).
    ("302 from the home site to plain http", "redirect-plain-link",
     "http://foreign.test/landing-plain?token=once-only-91c2"),
    ("307 POST from the home site to plain http: the address, without its body", "redirect-plain-post",
     "http://foreign.test/post-plain"),
]

# (case, element of guard.html) asking for the shell's own page
ASKING_FOR_THE_SHELL = [
    ("link", "shell-link"),
    ("script assignment", "shell-script"),
    ("302 from the home site", "shell-redirect-link"),
]


def outside_requests(s, since=0):
    return [(r.host, r.method, r.path) for r in s.state.find_requests(since) if r.host in OUTSIDE_HOSTS]


def profile_cookie_hosts(s) -> set:
    """Hosts with a cookie in the window's profile (read after it closed)."""
    database = s.desktop.data / PROFILE / "cookies.sqlite"
    with sqlite3.connect(f"file:{database}?mode=ro", uri=True) as connection:
        return {row[0].lstrip(".") for row in connection.execute("SELECT host FROM moz_cookies")}


class RequestGateTests(unittest.TestCase):
    def open_page(self, s, path, href):
        s.state.push_steps({"go": path})
        app, window, _ = s.start_app()
        page = s.state.wait_report(host=HOME_HOST, event="show", href=href)
        return app, window, page

    def assert_page_kept(self, s, window, page, mark):
        s.click_target(window, page, "probe")
        probe = s.state.wait_report(mark, host=HOME_HOST, event="probe", timeout=PROBE_TIMEOUT)
        self.assertEqual(probe["documentId"], page["documentId"], "the page was replaced or reloaded")
        self.assertEqual(probe["href"], GUARD_PAGE)

    def test_foreign_servers_receive_nothing(self):
        for case, element, expected_url in REFUSED_BEFORE_SENDING:
            with self.subTest(case), Session(f"{self.id()}.{element}") as s:
                app, window, page = self.open_page(s, "/guard.html", GUARD_PAGE)
                mark = s.state.mark()
                s.click_target(window, page, element)

                self.assertEqual(s.desktop.wait_captured(1), [expected_url])
                time.sleep(SETTLE_TIME)
                self.assertEqual(s.desktop.captured(), [expected_url], "handed to the desktop once")
                self.assertEqual(outside_requests(s), [], "a foreign server received a request")
                self.assert_page_kept(s, window, page, mark)
                self.assertEqual(s.close(app, window), 0)
                hosts = profile_cookie_hosts(s)
                self.assertIn(HOME_HOST, hosts, "the profile's cookies were read")
                self.assertFalse({h for h in hosts if h in OUTSIDE_HOSTS}, f"foreign cookies landed: {hosts}")

    def test_pages_frames_and_redirects_get_nothing_from_the_shell(self):
        for case, element in ASKING_FOR_THE_SHELL:
            with self.subTest(case), Session(f"{self.id()}.{element}") as s:
                app, window, page = self.open_page(s, "/guard.html", GUARD_PAGE)
                mark = s.state.mark()
                s.click_target(window, page, element)
                time.sleep(SETTLE_TIME)
                self.assert_page_kept(s, window, page, mark)
                self.assertEqual(s.desktop.captured(), [])
                self.assertEqual(s.close(app, window), 0)

    def test_third_party_frames_load_and_get_nothing_from_the_shell(self):
        with Session(self.id()) as s:
            since = s.state.mark()
            app, window, page = self.open_page(s, "/gate-frames.html", FRAMES_PAGE)
            frame = s.state.wait_report(since, host=FOREIGN_HOST, event="show",
                                        href=f"https://{FOREIGN_HOST}/frame.html")
            self.assertFalse(frame["topFrame"])
            self.assertEqual([r.dest for r in s.state.find_requests(host=FOREIGN_HOST, path="/frame.html")],
                             ["iframe"])
            # The frame asked for the shell's page for itself and for the
            # window, and is still the same document afterwards.
            still = s.state.wait_report(since, host=FOREIGN_HOST, event="frame-still-here")
            self.assertEqual(still["documentId"], frame["documentId"])
            mark = s.state.mark()
            s.click_target(window, page, "probe")
            probe = s.state.wait_report(mark, host=HOME_HOST, event="probe", timeout=PROBE_TIMEOUT)
            self.assertEqual(probe["documentId"], page["documentId"], "the window left the page")
            # The page's own frame stayed empty and its own.
            self.assertTrue(probe["shellFrameReadable"], "the frame got the shell's page")
            self.assertEqual(probe["shellFrameText"], "")
            self.assertEqual(s.desktop.captured(), [])
            self.assertEqual(s.close(app, window), 0)

    def run_with_module(self, s, module):
        """Runs a copy of the program whose module folder holds `module` (or
        nothing); returns the finished program."""
        program = config().app
        bin_dir = s.root / "install" / "bin"
        module_dir = s.root / "install" / "lib" / program.name / "web-process"
        bin_dir.mkdir(parents=True)
        module_dir.mkdir(parents=True)
        copy = bin_dir / program.name
        shutil.copy2(program, copy)
        if module is not None:
            shutil.copy2(module, module_dir / MODULE_FILE)
        app = s.launch(program=copy)
        status = app.wait_exit(40)
        return app, status, module_dir / MODULE_FILE

    def test_a_missing_module_stops_the_start(self):
        with Session(self.id(), window_manager=False) as s:
            app, status, expected_path = self.run_with_module(s, None)
            self.assertEqual(status, 101)
            self.assertIn(f"Failed to setup app: the engine's web-process module is missing: {expected_path}",
                          app.stderr())
            self.assertEqual(s.state.find_requests(), [])

    def test_another_programs_module_stops_the_start(self):
        if config().leaky is None:
            self.skipTest("no second program's module (velmor-e2e-leaky) to try")
        leaky = config().leaky
        other_module = leaky.parent.parent / "lib" / leaky.name / "web-process" / MODULE_FILE
        with Session(self.id(), window_manager=False) as s:
            app, status, _ = self.run_with_module(s, other_module)
            self.assertEqual(status, 101)
            self.assertIn("Failed to setup app: the engine's web-process module is another program's", app.stderr())
            # It refused everything while the program stopped.
            self.assertEqual(s.state.find_requests(), [])


if __name__ == "__main__":
    unittest.main()
