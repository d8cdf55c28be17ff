"""Clicks a page cannot use to open anything, and presses on drag regions.

The fixture's own click listener runs last, changes nothing and reports each
click as the page finally sees it; a probe click afterwards tells whether the
same document is still shown."""

import time
import unittest

from harness import HOME_HOST, PROBE_TIMEOUT, SETTLE_TIME, Session

LINKS_PAGE = f"https://{HOME_HOST}/links.html"

# (case, element of links.html, modifier keys held)
OPENS_NOTHING = [
    ("target=_blank https to a foreign site", "blank-https", ()),
    ("target=_blank https to the home site", "blank-home", ()),
    ("target=_blank http", "blank-http", ()),
    ("target=_blank mailto", "blank-mailto", ()),
    ("target=_blank tel", "blank-tel", ()),
    ("Ctrl-click https to a foreign site", "link-https", ("ctrl",)),
    ("Shift-click https to the home site", "link-home", ("shift",)),
    ("Ctrl-click http", "link-http", ("ctrl",)),
    ("Shift-click mailto", "link-mailto", ("shift",)),
    ("Ctrl-click tel", "link-tel", ("ctrl",)),
]

# (case, element, modifiers, location.hash afterwards if the page stays)
PAGE_DECIDES = [
    ("Alt-click https", "link-alt", ("alt",), "#alt"),
    ("Ctrl-click ftp", "link-ftp", ("ctrl",), None),
    ("target=_blank data", "blank-data", (), None),
]


class InterceptorTests(unittest.TestCase):
    def open_links_page(self, s):
        s.state.push_steps({"go": "/links.html"})
        app, window, _ = s.start_app()
        page = s.state.wait_report(host=HOME_HOST, event="show", href=LINKS_PAGE)
        return app, window, page

    def probe(self, s, window, page):
        mark = s.state.mark()
        s.click_target(window, page, "probe")
        return s.state.wait_report(mark, host=HOME_HOST, event="probe", timeout=PROBE_TIMEOUT)

    def test_new_window_clicks_open_nothing(self):
        for case, element, modifiers in OPENS_NOTHING:
            with self.subTest(case), Session(f"{self.id()}.{element}") as s:
                app, window, page = self.open_links_page(s)
                clients = s.x.client_list()
                mark = s.state.mark()
                s.click_target(window, page, element, modifiers)
                time.sleep(SETTLE_TIME)
                s.screenshot(element)
                probe = self.probe(s, window, page)
                self.assertEqual(probe["documentId"], page["documentId"], "the page was replaced")
                self.assertEqual(probe["href"], LINKS_PAGE)
                self.assertEqual([(r.host, r.path) for r in s.state.document_requests(mark)], [])
                self.assertEqual(s.x.client_list(), clients, "a new window appeared")
                self.assertEqual(s.desktop.captured(), [], "a URL went to the desktop")
                self.assertEqual(s.close(app, window), 0)

    def test_other_clicks_keep_the_page_behaviour(self):
        for case, element, modifiers, hash_after in PAGE_DECIDES:
            with self.subTest(case), Session(f"{self.id()}.{element}") as s:
                app, window, page = self.open_links_page(s)
                mark = s.state.mark()
                s.click_target(window, page, element, modifiers)
                click = s.state.wait_report(mark, host=HOME_HOST, event="click", name=element,
                                             timeout=PROBE_TIMEOUT)
                self.assertFalse(click["defaultPrevented"], "the click was cancelled")
                for key in ("ctrl", "shift", "alt"):
                    self.assertEqual(click[key], key in modifiers, f"{key} state of the click")
                if hash_after is not None:
                    probe = self.probe(s, window, page)
                    self.assertEqual(probe["documentId"], page["documentId"])
                    self.assertEqual(probe["hash"], hash_after)
                self.assertEqual(s.close(app, window), 0)


class DragRegionTests(unittest.TestCase):
    def test_press_and_drag_on_a_drag_region_moves_nothing(self):
        # Needs the window manager: without one nothing could move the window.
        with Session(self.id()) as s:
            s.state.push_steps({"go": "/drag.html"})
            app, window, _ = s.start_app()
            page = s.state.wait_report(host=HOME_HOST, event="show", href=f"https://{HOME_HOST}/drag.html")
            before = s.x.geometry(window)
            left, top, width, height = page["rects"]["region"]
            s.x.drag(left + width // 2, top + height // 2, 150, 100, window=window)
            after = s.x.geometry(window)
            self.assertEqual((after["x"], after["y"]), (before["x"], before["y"]), "the window moved")

            mark = s.state.mark()
            s.click_target(window, page, "probe")
            probe = s.state.wait_report(mark, host=HOME_HOST, event="probe", timeout=PROBE_TIMEOUT)
            self.assertGreaterEqual(probe["regionPresses"], 1, "the press did not reach the region")
            self.assertEqual(probe["documentId"], page["documentId"])

            # The same drag on the title bar does move it: moves are observable.
            s.x.drag(before["x"] + 300, before["y"] - 8, 150, 100)
            moved = s.x.geometry(window)
            self.assertEqual((moved["x"], moved["y"]), (before["x"] + 150, before["y"] + 100))
            self.assertEqual(s.close(app, window), 0)


if __name__ == "__main__":
    unittest.main()
