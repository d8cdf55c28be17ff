"""The navigation guard: a top-level navigation outside the home site is
cancelled before anything of the outside page runs or shows; web, mail and
phone addresses go to the desktop's default handler, nothing else goes
anywhere, and the page the user was on stays as it was."""

import time
import unittest

from harness import config, FOREIGN_HOST, HOME_HOST, LOOKALIKE_HOSTS, PROBE_TIMEOUT, SETTLE_TIME, WWW_HOST, Session

HOME_ROOT = f"https://{HOME_HOST}/"
GUARD_PAGE = f"https://{HOME_HOST}/guard.html"
OUTSIDE_HOSTS = (FOREIGN_HOST,) + LOOKALIKE_HOSTS

# (case, element of guard.html, the URL the desktop must receive: the
# WHATWG-normalised text)
SENT_AWAY = [
    ("link whose URL needs normalising", "foreign-link", "https://foreign.test/b?q#f"),
    ("http link", "http-link", "http://foreign.test/plain-http"),
    ("home site redirecting to a foreign site", "redirect-link", "https://foreign.test/landing?x=1"),
    ("script navigation", "script-nav", "https://foreign.test/scripted?z=3"),
    ("sub-domain of the home host", "sub-link", "https://sub.velmor.test/x?y"),
    ("home host as a prefix of another host", "suffix-link", "https://velmor.test.foreign.test/z"),
]

# (case, element, href of the same document afterwards)
SAME_DOCUMENT = [
    ("fragment change", "fragment-link", f"{GUARD_PAGE}#frag"),
    ("history.pushState", "push-state", f"https://{HOME_HOST}/pushed-state?p=1"),
]


def outside_documents(s, since):
    return [(r.host, r.path) for r in s.state.document_requests(since) if r.host in OUTSIDE_HOSTS]


class GuardTests(unittest.TestCase):
    def open_guard_page(self, s, *later_steps):
        s.state.push_steps({"go": "/guard.html"}, *later_steps)
        app, window, _ = s.start_app()
        page = s.state.wait_report(host=HOME_HOST, event="show", href=GUARD_PAGE)
        return app, window, page

    def assert_page_kept(self, s, window, page, mark, typed=""):
        """The guard page is still the same document, with what was typed."""
        s.click_target(window, page, "probe")
        probe = s.state.wait_report(mark, host=HOME_HOST, event="probe", timeout=PROBE_TIMEOUT)
        self.assertEqual(probe["documentId"], page["documentId"], "the page was replaced or reloaded")
        self.assertEqual(probe["href"], GUARD_PAGE)
        self.assertEqual(probe["typed"], typed)

    def test_outside_pages_go_to_the_desktop_and_never_reach_the_window(self):
        for case, element, expected_url in SENT_AWAY:
            with self.subTest(case), Session(f"{self.id()}.{element}") as s:
                app, window, page = self.open_guard_page(s)
                mark = s.state.mark()
                s.click_target(window, page, element)

                self.assertEqual(s.desktop.wait_captured(1), [expected_url])
                time.sleep(SETTLE_TIME)
                self.assertEqual(s.desktop.captured(), [expected_url], "handed to the desktop more than once")
                # The outside page's own script never ran: its beacon never came.
                outside = [r for r in s.state.find_reports(mark) if r.host in OUTSIDE_HOSTS]
                self.assertEqual(outside, [])
                self.assertEqual(s.state.find_requests(mark, host=HOME_HOST, path="/"), [], "no trip home")
                self.assert_page_kept(s, window, page, mark)
                self.assertEqual(s.close(app, window), 0)

    def test_a_mailto_click_keeps_the_page_and_what_was_typed(self):
        with Session(self.id()) as s:
            app, window, page = self.open_guard_page(s)
            mark = s.state.mark()
            s.click_target(window, page, "typed")
            s.x.tool("xdotool", "type", "--delay", "20", "draft text")
            s.click_target(window, page, "mailto-link")
            self.assertEqual(s.desktop.wait_captured(1), ["mailto:someone@velmor.test?subject=Hi"])
            time.sleep(SETTLE_TIME)
            self.assertEqual(len(s.desktop.captured()), 1)
            self.assert_page_kept(s, window, page, mark, typed="draft text")
            self.assertEqual(s.close(app, window), 0)

    def test_other_schemes_are_launched_nowhere(self):
        with Session(self.id()) as s:
            app, window, page = self.open_guard_page(s)
            mark = s.state.mark()
            s.click_target(window, page, "custom-scheme")
            time.sleep(SETTLE_TIME * 2)
            self.assertEqual(s.desktop.captured(), [])
            self.assert_page_kept(s, window, page, mark)
            self.assertEqual(s.close(app, window), 0)

    def test_a_home_site_that_redirects_away_at_start_leaves_no_blank_window(self):
        with Session(self.id()) as s:
            s.state.root_redirect = f"https://{FOREIGN_HOST}/landing?x=1"
            app = s.launch()
            window = s.x.wait_window(s.window_name, alive=lambda: app.running)
            self.assertEqual(s.desktop.wait_captured(1), [f"https://{FOREIGN_HOST}/landing?x=1"])
            time.sleep(SETTLE_TIME)
            self.assertEqual([r for r in s.state.find_reports() if r.host in OUTSIDE_HOSTS], [])
            # Something is drawn in the window: not a blank page.
            shot = s.artifacts / "sent-away.png"
            s.x.tool("/usr/bin/import", "-window", str(window), str(shot))
            deviation = s.x.tool("/usr/bin/convert", str(shot), "-format", "%[fx:standard_deviation]", "info:")
            self.assertGreater(float(deviation.stdout.strip()), 0.01, "the window is blank")
            self.assertEqual(s.desktop.captured(), [f"https://{FOREIGN_HOST}/landing?x=1"], "one hand-over")
            # The shell's page offers the home site again; it stays put until asked.
            self.assertEqual(len(s.state.find_requests(host=HOME_HOST, path="/")), 1)
            self.assertEqual(s.close(app, window), 0)

    def test_a_foreign_page_that_got_in_cannot_keep_the_window(self):
        # Only a test build can let a foreign page past the navigation check;
        # these pages then refuse the return script in the two ways a page can.
        if config().leaky is None:
            self.skipTest("no velmor-e2e-leaky build")
        for element, page_path in (("hostile-stop-link", "/hostile-stop.html"),
                                   ("hostile-sandboxed-link", "/hostile-sandboxed.html")):
            with self.subTest(element), Session(f"{self.id()}.{element}") as s:
                s.state.push_steps({"go": "/guard.html"})
                since = s.state.mark()
                app = s.launch(program=config().leaky)
                window = s.x.wait_window(s.window_name, alive=lambda: app.running)
                s.state.wait_report(since, host=HOME_HOST, event="home")
                page = s.state.wait_report(host=HOME_HOST, event="show", href=GUARD_PAGE)
                mark = s.state.mark()
                s.click_target(window, page, element)
                s.state.wait_request(mark, host="sub.velmor.test", path=page_path)
                # The engine itself takes the view home.
                s.state.wait_report(mark, host=HOME_HOST, event="home")
                expected = f"https://sub.velmor.test{page_path}"
                self.assertEqual(s.desktop.wait_captured(1), [expected])
                time.sleep(SETTLE_TIME)
                self.assertEqual(s.desktop.captured(), [expected], "handed to the desktop more than once")
                self.assertEqual(s.close(app, window), 0)

    def test_www_host_stays_in_the_window(self):
        with Session(self.id()) as s:
            app, window, page = self.open_guard_page(s)
            mark = s.state.mark()
            s.click_target(window, page, "www-link")
            s.state.wait_report(mark, host=WWW_HOST, event="show", href=f"https://{WWW_HOST}/page.html")
            time.sleep(SETTLE_TIME)
            self.assertEqual(s.desktop.captured(), [])
            self.assertEqual(s.state.find_requests(mark, host=HOME_HOST, path="/"), [])
            self.assertEqual(s.close(app, window), 0)

    def test_same_document_navigations_do_nothing(self):
        for case, element, href_after in SAME_DOCUMENT:
            with self.subTest(case), Session(f"{self.id()}.{element}") as s:
                app, window, page = self.open_guard_page(s)
                mark = s.state.mark()
                s.click_target(window, page, element)
                time.sleep(SETTLE_TIME)
                s.click_target(window, page, "probe")
                probe = s.state.wait_report(mark, host=HOME_HOST, event="probe", timeout=PROBE_TIMEOUT)
                self.assertEqual(probe["documentId"], page["documentId"])
                self.assertEqual(probe["href"], href_after)
                self.assertEqual(s.desktop.captured(), [])
                self.assertEqual([(r.host, r.path) for r in s.state.document_requests(mark)], [])
                self.assertEqual(s.close(app, window), 0)

    def test_pages_may_open_windows_of_their_own(self):
        # Sign-in pop-ups and the like, from the home site to the home site:
        # a window of ours in the same profile (test_new_window has the rest).
        with Session(self.id()) as s:
            app, window, page = self.open_guard_page(s)
            windows_before = set(s.x.client_list())
            mark = s.state.mark()
            s.click_target(window, page, "popup")
            popup = s.state.wait_report(mark, host=HOME_HOST, event="show",
                                        href=f"https://{HOME_HOST}/page.html?popup=1")
            guard_request = s.state.find_requests(host=HOME_HOST, path="/guard.html")[-1]
            popup_request = s.state.find_requests(mark, host=HOME_HOST, path="/page.html?popup=1")[-1]
            self.assertTrue(guard_request.cookie)
            self.assertEqual(popup_request.cookie, guard_request.cookie, "the pop-up shares the profile")
            self.assertTrue(popup["topFrame"])
            new_windows = set(s.x.client_list()) - windows_before
            self.assertEqual(len(new_windows), 1, "one new top-level window")
            self.assertEqual(s.desktop.captured(), [])
            self.assertEqual(s.close(app, window), 0)


if __name__ == "__main__":
    unittest.main()
