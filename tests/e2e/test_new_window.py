"""Windows a page asks for. A home-site page asking for a home-site address
gets a window of ours (same profile, guard and bridge, window.opener kept,
closed by window.close() and with the main window); any other address is
handed to the desktop after a click and never requested; a third-party
frame gets no window and launches nothing; the context menu offers only
entries that keep these rules."""

import re
import time
import unittest

from harness import FOREIGN_HOST, HOME_HOST, PROBE_TIMEOUT, SETTLE_TIME, WWW_HOST, Session, wait_until

WINDOWS_PAGE = f"https://{HOME_HOST}/windows.html"
FRAMES_PAGE = f"https://{HOME_HOST}/frames.html"

# (case, element of windows.html, mouse button, the URL the desktop gets)
HANDED_OVER = [
    ("window.open to a foreign site", "open-foreign", 1, f"https://{FOREIGN_HOST}/pop-button"),
    ("middle click on a foreign link", "middle-foreign", 2, f"https://{FOREIGN_HOST}/pop-middle"),
    ("form POST with a new-window target", "form-foreign", 1, f"https://{FOREIGN_HOST}/pop-form"),
]

# (case, element, button, path of the home page the new window shows)
OPENS_A_WINDOW = [
    ("middle click on a home link", "middle-home", 2, "/page.html?middle=1"),
    ("form GET with a new-window target", "form-home", 1, "/page.html?form=1"),
]


def click_button(s, window, report, target, button):
    # New windows open on top of main: bring it back before clicking in it.
    s.x.tool("xdotool", "windowactivate", "--sync", str(window))
    left, top, width, height = report["rects"][target]
    s.x.tool("xdotool", "mousemove", "--window", str(window), str(left + width // 2), str(top + height // 2))
    time.sleep(0.1)
    s.x.tool("xdotool", "click", str(button))


def app_log(app):
    """The program's GLib debug lines (GLib writes them to stdout)."""
    return app.stdout_path.read_text(errors="replace")


def foreign_requests(s, since=0):
    return [(r.method, r.path) for r in s.state.find_requests(since, host=FOREIGN_HOST)]


class NewWindowTests(unittest.TestCase):
    def open_page(self, s, path, href):
        # The engine's debug lines (requests for windows, context menus) go
        # to the program's stdout in the artifacts.
        s.env["G_MESSAGES_DEBUG"] = "velmor"
        s.state.push_steps({"go": path})
        app, window, _ = s.start_app()
        page = s.state.wait_report(host=HOME_HOST, event="show", href=href)
        return app, window, page

    def wait_new_windows(self, s, before, count):
        def found():
            new = [w for w in s.x.client_list() if w not in before]
            return new if len(new) >= count else None
        return wait_until(found, PROBE_TIMEOUT, f"{count} new window(s)")

    def test_a_home_page_gets_a_window_of_ours(self):
        with Session(self.id()) as s:
            app, window, page = self.open_page(s, "/windows.html", WINDOWS_PAGE)
            before = s.x.client_list()
            mark = s.state.mark()
            s.click_target(window, page, "open-home")
            popup = s.state.wait_report(mark, host=HOME_HOST, event="popup")
            self.assertTrue(popup["hasOpener"], "window.opener is kept")
            self.assertTrue(popup["openerSameSite"])
            [popup_window] = self.wait_new_windows(s, before, 1)
            geometry = s.x.geometry(popup_window)
            self.assertEqual((geometry["width"], geometry["height"]), (1100, 700), "the size the page asked for")
            self.assertEqual((popup["width"], popup["height"]), (1100, 700))
            main_request = s.state.find_requests(host=HOME_HOST, path="/windows.html")[-1]
            popup_request = s.state.find_requests(mark, host=HOME_HOST, path="/popup.html")[-1]
            self.assertTrue(main_request.cookie)
            self.assertEqual(popup_request.cookie, main_request.cookie, "the window shares the profile")
            s.screenshot("home-popup")
            # Titled with its page; main keeps the product's name.
            wait_until(lambda: s.x.title(popup_window) == "Home site popup \u2014 Velmor", PROBE_TIMEOUT,
                       "the popup's title")
            self.assertEqual(s.x.title(window), "Velmor")

            # The window is guarded like main: a foreign link goes to the
            # desktop and the foreign server never hears of it.
            shown = s.state.wait_report(mark, host=HOME_HOST, event="show", href=f"https://{HOME_HOST}/popup.html")
            s.click_target(popup_window, shown, "go-foreign")
            self.assertEqual(s.desktop.wait_captured(1), [f"https://{FOREIGN_HOST}/from-popup"])

            # window.close() closes it; main stays.
            s.click_target(popup_window, shown, "close-me")
            wait_until(lambda: popup_window not in s.x.client_list(), PROBE_TIMEOUT,
                                             "the popup to close")
            self.assertIn(window, s.x.client_list())

            # Middle click and a form target open home windows too; closing
            # main closes them and ends the app with 0.
            for case, element, button, path in OPENS_A_WINDOW:
                with self.subTest(case):
                    before = s.x.client_list()
                    mark = s.state.mark()
                    click_button(s, window, page, element, button)
                    s.state.wait_report(mark, host=HOME_HOST, event="show", href=f"https://{HOME_HOST}{path}")
                    self.wait_new_windows(s, before, 1)
            self.assertEqual(s.desktop.captured(), [f"https://{FOREIGN_HOST}/from-popup"])
            # Like main's, the popup's top-level navigation is refused before
            # its request leaves: the foreign server hears nothing.
            self.assertEqual(foreign_requests(s), [])
            self.assertEqual(s.state.find_reports(host=FOREIGN_HOST), [])
            self.assertEqual(s.close(app, window), 0)
            self.assertEqual(s.x.search(s.window_name), [], "every window went with main")

    def test_a_window_no_request_names_is_the_clicked_documents(self):
        # A blank window makes no request, and neither names a noreferrer
        # window's: the window is the document's the user clicked in.
        cases = [("a blank window, then its address", "open-blank", "/page.html?blank=1"),
                 ("noreferrer", "open-noreferrer", "/page.html?noreferrer=1")]
        with Session(self.id()) as s:
            app, window, page = self.open_page(s, "/windows.html", WINDOWS_PAGE)
            for case, element, path in cases:
                with self.subTest(case):
                    before = s.x.client_list()
                    mark = s.state.mark()
                    click_button(s, window, page, element, 1)
                    shown = s.state.wait_report(mark, host=HOME_HOST, event="show", href=f"https://{HOME_HOST}{path}")
                    self.assertTrue(shown["topFrame"])
                    self.wait_new_windows(s, before, 1)
            s.screenshot("blank-and-noreferrer")
            self.assertEqual(s.desktop.captured(), [], "nothing went to the desktop's browser")
            self.assertEqual(s.close(app, window), 0)

    def test_other_addresses_are_handed_over_and_never_requested(self):
        with Session(self.id()) as s:
            app, window, page = self.open_page(s, "/windows.html", WINDOWS_PAGE)
            before = s.x.client_list()
            expected = []
            for case, element, button, url in HANDED_OVER:
                with self.subTest(case):
                    click_button(s, window, page, element, button)
                    expected.append(url)
                    self.assertEqual(s.desktop.wait_captured(len(expected)), expected)
            time.sleep(SETTLE_TIME)
            self.assertEqual(s.desktop.captured(), expected, "each handed over once")
            self.assertEqual(s.x.client_list(), before, "no window")
            self.assertEqual(foreign_requests(s), [], "the foreign server received nothing (no POST body either)")
            # The page stays as it was.
            mark = s.state.mark()
            s.click_target(window, page, "probe")
            probe = s.state.wait_report(mark, host=HOME_HOST, event="probe", timeout=PROBE_TIMEOUT)
            self.assertEqual(probe["documentId"], page["documentId"])
            self.assertEqual(s.close(app, window), 0)

    def test_third_party_frames_get_no_window_and_launch_nothing(self):
        with Session(self.id()) as s:
            app, window, page = self.open_page(s, "/frames.html", FRAMES_PAGE)
            before = s.x.client_list()
            plain = s.state.wait_report(host=FOREIGN_HOST, event="frame-done",
                                        where=lambda d: "sandboxed" not in d["href"])
            s.state.wait_report(host=FOREIGN_HOST, event="frame-done", where=lambda d: "sandboxed" in d["href"])
            time.sleep(SETTLE_TIME)
            # Sixteen window.open calls and thirty-two mail and phone frames
            # without a click: nothing anywhere.
            self.assertEqual(s.desktop.captured(), [])
            self.assertEqual(s.x.client_list(), before)
            self.assertEqual(s.state.find_requests(host=HOME_HOST, path="/page.html?from-frame=1"), [])
            self.assertEqual([p for m, p in foreign_requests(s) if p.startswith("/ad-popup")], [])

            # A click in the frame: the address goes to the desktop, never a
            # window, even though it is a home-site address.
            frame_left, frame_top, _, _ = page["rects"]["frame"]
            left, top, width, height = plain["rects"]["frame-open-home"]
            # The iframe's border is 2 px wide by default.
            s.x.click(window, frame_left + 2 + left + width // 2, frame_top + 2 + top + height // 2)
            self.assertEqual(s.desktop.wait_captured(1), [f"https://{HOME_HOST}/page.html?frame-click=1"])
            time.sleep(SETTLE_TIME)
            self.assertEqual(len(s.desktop.captured()), 1)
            self.assertEqual(s.x.client_list(), before)
            self.assertEqual(s.state.find_requests(host=HOME_HOST, path="/page.html?frame-click=1"), [])

            # The user clicks the page, then the frame: a blank window it
            # asks for is not the page's (nothing), a noreferrer one goes
            # to the desktop like its other addresses.
            s.x.click(window, 900, 20)
            time.sleep(1.5)
            for element in ("frame-open-blank", "frame-open-noreferrer"):
                left, top, width, height = plain["rects"][element]
                s.x.click(window, frame_left + 2 + left + width // 2, frame_top + 2 + top + height // 2)
            self.assertEqual(s.desktop.wait_captured(2), [f"https://{HOME_HOST}/page.html?frame-click=1",
                                                          f"https://{HOME_HOST}/page.html?frame-noreferrer=1"])
            time.sleep(SETTLE_TIME)
            self.assertEqual(len(s.desktop.captured()), 2)
            self.assertEqual(s.x.client_list(), before)
            self.assertEqual([r.path for r in s.state.find_requests(host=HOME_HOST)
                              if r.path.startswith("/page.html?frame-")], [])
            self.assertEqual(s.close(app, window), 0)

    def test_a_third_party_frame_cannot_move_the_window_through_history(self):
        with Session(self.id()) as s:
            # History: [home, the page with the frame].
            app, window, page = self.open_page(s, "/history-frames.html", f"https://{HOME_HOST}/history-frames.html")
            s.state.wait_report(host=FOREIGN_HOST, event="history-tried")
            time.sleep(SETTLE_TIME)
            self.assertEqual(s.state.find_reports(page.seq, host=HOME_HOST, event="show"), [], "the window went back")
            self.assertEqual(s.close(app, window), 0)

    def test_a_windows_bridge_judges_its_own_address(self):
        # Main shows velmor.test, where `greet` reaches the command table
        # ("not found"); the new windows show www.velmor.test, whose origin
        # the access list refuses it. A call judged by main's address would
        # come back "not found".
        with Session(self.id()) as s:
            app, window, page = self.open_page(s, "/windows.html", WINDOWS_PAGE)

            # A middle-click window has a message channel of its own: its
            # call is judged by its own address.
            mark = s.state.mark()
            click_button(s, window, page, "middle-bridge", 2)
            report = s.state.wait_report(mark, host=WWW_HOST, event="bridge")
            self.assertTrue(report["topFrame"])
            self.assertTrue(report["hasInternals"], "the window has the bridge")
            self.assertEqual(report["results"]["greet"], {"state": "rejected", "type": "string", "isError": False,
                                                          "text": "Command greet not allowed by ACL"})

            # A script-opened window: WebKit relates it to its opener and
            # gives it the opener's channel, which then carries pages of two
            # addresses. Its calls cannot be told from main's: refused.
            mark = s.state.mark()
            s.click_target(window, page, "open-bridge")
            report = s.state.wait_report(mark, host=WWW_HOST, event="bridge")
            self.assertTrue(report["hasInternals"], "the window has the bridge")
            self.assertEqual(report["results"]["greet"], {"state": "pending"})
            self.assertEqual(report["wrongKey"], {"state": "pending"})
            self.assertIn("from (cannot be told apart)", app_log(app))
            self.assertEqual(s.desktop.captured(), [])
            self.assertEqual(s.close(app, window), 0)

    def test_the_context_menu_keeps_only_safe_entries(self):
        # (case, element or None for the page's background, entries left)
        cases = [
            ("link", "middle-foreign", ["copy-link-to-clipboard"]),
            ("image", "image", ["copy-image-to-clipboard"]),
            ("page", None, ["go-back", "go-forward", "reload"]),
        ]
        with Session(self.id()) as s:
            app, window, page = self.open_page(s, "/windows.html", WINDOWS_PAGE)
            for case, element, expected in cases:
                with self.subTest(case):
                    seen = len(re.findall(r"context menu: ", app_log(app)))
                    if element is None:
                        s.x.tool("xdotool", "mousemove", "--window", str(window), "700", "500")
                        s.x.tool("xdotool", "click", "3")
                    else:
                        click_button(s, window, page, element, 3)
                    menus = wait_until(
                        lambda: (m := re.findall(r"context menu: \[(.*)\]", app_log(app)))[seen:] and m,
                        PROBE_TIMEOUT, "the context menu")
                    time.sleep(0.5)
                    s.screenshot(f"context-menu-{case}")
                    entries = [e for e in menus[seen].split(",") if e and e != "-"]
                    self.assertEqual(entries, expected)
                    s.x.tool("xdotool", "key", "Escape")
                    time.sleep(0.3)
            self.assertEqual(s.desktop.captured(), [])
            self.assertEqual(s.close(app, window), 0)


if __name__ == "__main__":
    unittest.main()
