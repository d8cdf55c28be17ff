"""The navigation guard: top-level loads of pages outside the home site go to
the desktop's default handler, and the window returns to the home root."""

import time
import unittest

from harness import FOREIGN_HOST, HOME_HOST, LOOKALIKE_HOSTS, PROBE_TIMEOUT, SETTLE_TIME, WWW_HOST, Session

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

    def test_outside_pages_go_to_the_desktop_and_the_window_returns_home(self):
        for case, element, expected_url in SENT_AWAY:
            with self.subTest(case), Session(f"{self.id()}.{element}") as s:
                # After the return, the home page goes back one step in history.
                app, window, page = self.open_guard_page(s, {"back": True})
                mark = s.state.mark()
                s.click_target(window, page, element)

                self.assertEqual(s.desktop.wait_captured(1), [expected_url])
                home = s.state.wait_report(mark, host=HOME_HOST, event="home")
                self.assertEqual(home["href"], HOME_ROOT)
                # history.back() from the home root lands on a home-site page,
                # never on the outside page (which would be sent away again).
                back = s.state.wait_report(home.seq, event="show",
                                           where=lambda r: r["documentId"] != home["documentId"])
                self.assertEqual(back.host, HOME_HOST, back.data)
                time.sleep(SETTLE_TIME)
                self.assertEqual(s.desktop.captured(), [expected_url], "handed to the desktop more than once")
                self.assertEqual(outside_documents(s, home.seq), [])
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
        # Sign-in pop-ups and the like: a window in the same profile, which
        # is not the guarded main window and does not get the bridge.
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
