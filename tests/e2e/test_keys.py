"""The browser keys and mouse buttons, and closing that asks the page first,
with real key presses, button clicks and WM_DELETE_WINDOW messages.

The fixture page (site/velmor.test/keys.html) reports every key it sees,
every mouse event, its text field's value, the page's selection, and its
beforeunload handler running (only while the field holds text).
"""

import os
import re
import signal
import time
import unittest

from harness import (FOREIGN_HOST, HOME_HOST, PROBE_TIMEOUT, SCREEN, SETTLE_TIME, Session, config, run_tool,
                     wait_until)

KEYS_PAGE = f"https://{HOME_HOST}/keys.html"
HOME_PAGE = f"https://{HOME_HOST}/"
# Two close requests this far apart count as two separate requests (the
# core's window is 5 s).
SEPARATE_CLOSES = 6.0
CLOSE_TIMEOUT = 5.0
# The page's own keys: it calls preventDefault on them.
KEEP_F5_CTRL_R = "?keep=F5,Ctrl%2BR"


class KeysTests(unittest.TestCase):
    def setUp(self):
        if not config().is_velmor:
            self.skipTest("a promise of the application")

    # -- helpers

    def open_keys_page(self, s, query=""):
        """Starts the app and goes from home to the keys page: history is
        [home, keys]. Returns (app, window, the keys page's show report)."""
        s.state.push_steps({"go": "/keys.html" + query})
        since = s.state.mark()
        app, window, _ = s.start_app()
        shown = s.state.wait_report(since, host=HOME_HOST, event="show", href=KEYS_PAGE + query)
        # Focus in the page, on nothing in particular.
        s.x.click(window, 600, 20)
        return app, window, shown

    def key(self, s, *keys):
        for k in keys:
            s.x.tool("xdotool", "key", "--clearmodifiers", k)
            time.sleep(0.1)

    def type_text(self, s, window, shown, text):
        s.click_target(window, shown, "text")
        since = s.state.mark()
        s.x.tool("xdotool", "type", "--delay", "40", text)
        s.state.wait_report(since, event="input", value=text)

    def shows_after(self, s, since):
        return s.state.find_reports(since, event="show")

    # -- keys

    def test_reload_keys_load_a_new_document(self):
        with Session(self.id()) as s:
            app, window, shown = self.open_keys_page(s)
            document = shown["documentId"]
            for key in ("F5", "ctrl+r", "shift+F5", "ctrl+shift+r"):
                with self.subTest(key=key):
                    since = s.state.mark()
                    self.key(s, key)
                    again = s.state.wait_report(since, event="show", href=KEYS_PAGE)
                    self.assertNotEqual(again["documentId"], document)
                    self.assertTrue(s.state.find_requests(since, host=HOME_HOST, path="/keys.html"))
                    document = again["documentId"]
            self.assertEqual(s.close(app, window), 0)

    def test_a_key_the_page_handles_itself_stays_the_pages(self):
        with Session(self.id()) as s:
            app, window, shown = self.open_keys_page(s, KEEP_F5_CTRL_R)
            since = s.state.mark()
            self.key(s, "F5", "ctrl+r")
            s.state.wait_report(since, event="key", key="F5", kept=True)
            s.state.wait_report(since, event="key", key="Ctrl+R", kept=True)
            time.sleep(SETTLE_TIME)
            self.assertEqual(self.shows_after(s, since), [])
            # A reload key the page leaves alone still reloads it.
            self.key(s, "shift+F5")
            again = s.state.wait_report(since, event="show", href=KEYS_PAGE + KEEP_F5_CTRL_R)
            self.assertNotEqual(again["documentId"], shown["documentId"])
            self.assertEqual(s.close(app, window), 0)

    def test_alt_arrows_and_mouse_buttons_move_through_history(self):
        with Session(self.id()) as s:
            app, window, shown = self.open_keys_page(s)
            since = s.state.mark()
            self.key(s, "alt+Left")
            s.state.wait_report(since, event="show", href=HOME_PAGE)
            since = s.state.mark()
            self.key(s, "alt+Right")
            shown = s.state.wait_report(since, event="show", href=KEYS_PAGE)

            # Button 8 over a foreign link: back, and nothing else. The page
            # sees no press and no click, and the link goes nowhere.
            left, top, width, height = shown["rects"]["foreign-link"]
            s.x.tool("xdotool", "mousemove", "--window", str(window), str(left + width // 2), str(top + height // 2))
            time.sleep(0.3)
            since = s.state.mark()
            s.x.tool("xdotool", "click", "8")
            s.state.wait_report(since, event="show", href=HOME_PAGE)
            self.assertEqual(s.state.find_reports(since, event="mouse"), [])
            since_home = s.state.mark()
            s.x.tool("xdotool", "click", "9")
            s.state.wait_report(since_home, event="show", href=KEYS_PAGE)
            time.sleep(SETTLE_TIME)
            self.assertEqual(s.state.find_reports(since, event="mouse"), [])
            self.assertEqual(s.state.find_requests(host=FOREIGN_HOST), [])
            self.assertEqual(s.desktop.captured(), [])
            self.assertEqual(s.close(app, window), 0)

    def test_alt_arrows_stay_in_a_text_field_and_with_a_page_that_keeps_them(self):
        with Session(self.id()) as s:
            app, window, shown = self.open_keys_page(s)
            self.type_text(s, window, shown, "draft")
            since = s.state.mark()
            self.key(s, "alt+Left")
            s.state.wait_report(since, event="key", key="Alt+ArrowLeft", kept=False)
            time.sleep(SETTLE_TIME)
            self.assertEqual(self.shows_after(s, since), [], "Alt+Left in a text field left the page")
            # Out of the field (emptied: nothing to ask about), the same key
            # goes back.
            self.key(s, "ctrl+a", "BackSpace")
            s.state.wait_report(since, event="input", value="")
            s.x.click(window, 600, 20)
            self.key(s, "alt+Left")
            s.state.wait_report(since, event="show", href=HOME_PAGE)
            self.assertEqual(s.close(app, window), 0)
        with Session(self.id() + ".kept") as s:
            query = "?keep=Alt%2BArrowLeft"
            app, window, shown = self.open_keys_page(s, query)
            since = s.state.mark()
            self.key(s, "alt+Left")
            s.state.wait_report(since, event="key", key="Alt+ArrowLeft", kept=True)
            time.sleep(SETTLE_TIME)
            self.assertEqual(self.shows_after(s, since), [], "the page kept Alt+Left and was left anyway")
            self.assertEqual(s.close(app, window), 0)

    def test_ctrl_f_finds_and_selects_a_word(self):
        with Session(self.id()) as s:
            app, window, _ = self.open_keys_page(s)
            self.key(s, "ctrl+f")
            time.sleep(0.5)
            since = s.state.mark()
            s.x.tool("xdotool", "type", "--delay", "40", "QUINCEBERRY")
            self.key(s, "Return")
            time.sleep(1)
            s.screenshot("find-bar-found")
            s.state.wait_report(since, event="selection", text="quinceberry")
            s.screenshot("find-bar")
            # The find bar has the typed keys: none of them reached the page.
            self.assertEqual(s.state.find_reports(since, event="key"), [])
            # Escape closes the bar and gives the keys back to the page.
            self.key(s, "Escape")
            time.sleep(0.5)
            s.screenshot("find-bar-closed")
            since = s.state.mark()
            self.key(s, "q")
            s.state.wait_report(since, event="key", key="Q")
            self.assertEqual(s.close(app, window), 0)

    # -- the find bar

    def open_find_page(self, s):
        """The find fixture, with the find bar's debug lines ("find bar:
        [3 of 5]") on the program's stdout."""
        s.env["G_MESSAGES_DEBUG"] = "velmor"
        s.state.push_steps({"go": "/find.html"})
        since = s.state.mark()
        app, window, _ = s.start_app()
        shown = s.state.wait_report(since, host=HOME_HOST, event="show", href=f"https://{HOME_HOST}/find.html")
        s.x.click(window, 600, 20)
        return app, window, shown

    def find_bar_says(self, app, after, text):
        """Waits for the bar to show `text` after byte `after` of the log."""
        line = f"find bar: [{text}]"
        wait_until(lambda: line in app.stdout_path.read_text(errors="replace")[after:], PROBE_TIMEOUT,
                   f"the find bar to say {text!r}")

    def log_size(self, app):
        return len(app.stdout_path.read_text(errors="replace"))

    def test_find_bar_counts_and_walks_through_the_matches(self):
        with Session(self.id()) as s:
            app, window, shown = self.open_find_page(s)
            since, mark = s.state.mark(), self.log_size(app)
            self.key(s, "ctrl+f")
            # The bar takes its room above the page instead of covering it.
            resize = s.state.wait_report(since, event="resize")
            bar_height = resize["heights"][0] - resize["heights"][-1]
            self.assertGreater(bar_height, 10)
            opened = s.state.mark()
            s.x.tool("xdotool", "type", "--delay", "40", "DragonFruit")
            self.find_bar_says(app, mark, "1 of 5")
            s.state.wait_report(since, event="selection", match=1)
            # F3, Ctrl+G: next; Shift+F3, Ctrl+Shift+G: previous; both wrap.
            for key, expected in (("F3", 2), ("ctrl+g", 3), ("shift+F3", 2), ("ctrl+shift+g", 1),
                                  ("shift+F3", 5), ("F3", 1), ("Return", 2), ("F3", 3)):
                with self.subTest(key=key):
                    since, mark = s.state.mark(), self.log_size(app)
                    self.key(s, key)
                    self.find_bar_says(app, mark, f"{expected} of 5")
                    s.state.wait_report(since, event="selection", match=expected)
            # None of those keys reached the page.
            self.assertEqual(s.state.find_reports(opened, event="key"), [])
            self.assert_current_match_stands_out(s, window, resize["rects"]["m3"], bar_height, "find-bar-light")

            # Escape closes it; the page gets its room and the keys back.
            since = s.state.mark()
            self.key(s, "Escape")
            s.state.wait_report(since, event="resize", where=lambda r: r["heights"][-1] == r["heights"][0])
            self.key(s, "q")
            s.state.wait_report(since, event="key", key="q")
            # F3 with the bar closed opens it on the last search, at the
            # first match; then moves on.
            mark = self.log_size(app)
            self.key(s, "F3")
            self.find_bar_says(app, mark, "1 of 5")
            mark = self.log_size(app)
            self.key(s, "F3")
            self.find_bar_says(app, mark, "2 of 5")
            mark = self.log_size(app)
            s.x.tool("xdotool", "type", "--delay", "40", "plumdragon")
            self.find_bar_says(app, mark, "No matches")
            self.assertEqual(s.close(app, window), 0)

    def test_find_bar_highlights_the_current_match_in_the_dark_theme(self):
        with Session(self.id()) as s:
            s.env["GTK_THEME"] = "Adwaita:dark"
            app, window, _ = self.open_find_page(s)
            since, mark = s.state.mark(), self.log_size(app)
            self.key(s, "ctrl+f")
            resize = s.state.wait_report(since, event="resize")
            s.x.tool("xdotool", "type", "--delay", "40", "dragonfruit")
            self.find_bar_says(app, mark, "1 of 5")
            mark = self.log_size(app)
            self.key(s, "F3")
            self.find_bar_says(app, mark, "2 of 5")
            s.state.wait_report(since, event="selection", match=2)
            self.assert_current_match_stands_out(s, window, resize["rects"]["m2"],
                                                 resize["heights"][0] - resize["heights"][-1], "find-bar-dark")
            self.assertEqual(s.close(app, window), 0)

    def test_f6_moves_the_keyboard_between_the_page_and_the_find_bar(self):
        with Session(self.id()) as s:
            app, window, _ = self.open_find_page(s)
            since, mark = s.state.mark(), self.log_size(app)
            self.key(s, "ctrl+f")
            s.x.tool("xdotool", "type", "--delay", "40", "dragonfruit")
            self.find_bar_says(app, mark, "1 of 5")
            s.state.wait_report(since, event="blur")
            # F6: the page (the only bar is the last one).
            since = s.state.mark()
            self.key(s, "F6")
            s.state.wait_report(since, event="focus")
            self.key(s, "q")
            s.state.wait_report(since, event="key", key="q")
            # F6 again: the find bar's field, which takes the typing.
            since, mark = s.state.mark(), self.log_size(app)
            self.key(s, "F6")
            s.state.wait_report(since, event="blur")
            s.x.tool("xdotool", "type", "--delay", "40", "zz")
            self.find_bar_says(app, mark, "No matches")
            # (F6 itself went by the page first, as every browser key does.)
            self.assertEqual(s.state.find_reports(since, event="key", key="z"), [])
            # Escape in the bar: back to the page.
            self.key(s, "Escape")
            s.state.wait_report(since, event="focus")
            self.assertEqual(s.close(app, window), 0)

    def assert_current_match_stands_out(self, s, window, box, view_top, label):
        """The current match's box (page coordinates; the page starts
        view_top px down the window) is mostly the strong highlight colour."""
        left, top, width, height = box
        time.sleep(0.5)
        shot = s.screenshot(label)
        geometry = s.x.geometry(window)
        x, y = geometry["x"] + left, geometry["y"] + view_top + top
        out = run_tool(["/usr/bin/convert", str(shot), "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8",
                        "-format", "%c", "histogram:info:-"]).stdout
        counts = {}
        for line in out.splitlines():
            count, _, rest = line.strip().partition(":")
            if "#" in rest:
                counts[rest.split("#", 1)[1][:6].lower()] = int(count)

        def orange(colour):
            r, g, b = (int(colour[i:i + 2], 16) for i in (0, 2, 4))
            return r >= 0xc0 and 0x50 <= g <= 0xb0 and b <= 0x60

        # WebKit tones the colour down a little; a pale grey is far from it.
        strong = sum(n for colour, n in counts.items() if orange(colour))
        self.assertGreater(strong, width * height // 3, f"the current match's colours: {counts}")

    def test_ctrl_z_undoes_typing_and_ctrl_shift_z_redoes_it(self):
        with Session(self.id()) as s:
            app, window, shown = self.open_keys_page(s)
            self.type_text(s, window, shown, "hello")
            since = s.state.mark()
            self.key(s, "ctrl+z")
            s.state.wait_report(since, event="input", value="")
            since = s.state.mark()
            self.key(s, "ctrl+shift+z")
            s.state.wait_report(since, event="input", value="hello")
            since = s.state.mark()
            self.key(s, "ctrl+z")
            s.state.wait_report(since, event="input", value="")
            since = s.state.mark()
            self.key(s, "ctrl+y")
            s.state.wait_report(since, event="input", value="hello")
            # Nothing to ask about once the text is gone again.
            self.key(s, "ctrl+z")
            s.state.wait_report(since, event="input", value="")
            self.assertEqual(s.close(app, window), 0)

    def test_ctrl_p_opens_the_print_dialog(self):
        with Session(self.id()) as s:
            app, window, _ = self.open_keys_page(s)
            self.key(s, "ctrl+p")
            dialog = s.x.wait_window("^Print$", timeout=PROBE_TIMEOUT * 2)
            s.screenshot("print-dialog")
            s.x.tool("xdotool", "windowactivate", "--sync", str(dialog), check=False)
            self.key(s, "Escape")
            wait_until(lambda: not s.x.search("^Print$"), PROBE_TIMEOUT, "the print dialog to close")
            self.assertEqual(s.close(app, window), 0)

    def test_print_shows_once_for_the_page_and_never_for_a_third_party_frame(self):
        with Session(self.id()) as s:
            s.state.push_steps({"go": "/print.html"})
            app, window, _ = s.start_app()
            page = s.state.wait_report(host=HOME_HOST, event="show", href=f"https://{HOME_HOST}/print.html")
            s.state.wait_report(host=FOREIGN_HOST, event="frame-printed")
            time.sleep(SETTLE_TIME)
            self.assertEqual(s.x.search("^Print$"), [], "a third-party frame's print() showed the dialog")
            # The page's own print(), twice: one dialog.
            s.click_target(window, page, "print")
            dialog = s.x.wait_window("^Print$", timeout=PROBE_TIMEOUT * 2)
            time.sleep(SETTLE_TIME)
            self.assertEqual(s.x.search("^Print$"), [dialog], "one print dialog at a time")
            s.x.tool("xdotool", "windowactivate", "--sync", str(dialog), check=False)
            self.key(s, "Escape")
            wait_until(lambda: not s.x.search("^Print$"), PROBE_TIMEOUT, "the print dialog to close")
            self.assertEqual(s.close(app, window), 0)


def leave_questions(app) -> list[str]:
    """The "leave?" questions the program asked (its GLib debug lines, on
    stdout, with G_MESSAGES_DEBUG=velmor)."""
    return re.findall(r"leave question: (.*)", app.stdout_path.read_text(errors="replace"))


def net_wm_state(s, window) -> str:
    return s.x.tool("xprop", "-id", str(window), "_NET_WM_STATE").stdout


class FullscreenTests(unittest.TestCase):
    def setUp(self):
        if not config().is_velmor:
            self.skipTest("a promise of the application")

    def test_f11_toggles_the_window_and_the_pages_own_fullscreen_still_works(self):
        with Session(self.id()) as s:
            s.state.push_steps({"go": "/fullscreen.html"})
            since = s.state.mark()
            app, window, _ = s.start_app()
            shown = s.state.wait_report(since, host=HOME_HOST, event="show",
                                        href=f"https://{HOME_HOST}/fullscreen.html")
            windowed = s.x.geometry(window)
            s.x.click(window, 600, 20)
            for press, fullscreen in ((1, True), (2, False), (3, True), (4, False)):
                with self.subTest(press=press):
                    s.x.tool("xdotool", "key", "--clearmodifiers", "F11")
                    wait_until(lambda: ("_NET_WM_STATE_FULLSCREEN" in net_wm_state(s, window)) == fullscreen,
                               PROBE_TIMEOUT, f"the window {'fullscreen' if fullscreen else 'back'}")
                    if fullscreen:
                        g = wait_until(lambda: (g := s.x.geometry(window))["width"] == SCREEN[0] and g,
                                       PROBE_TIMEOUT, "the window filling the screen")
                        self.assertEqual((g["width"], g["height"]), SCREEN)
                    else:
                        g = wait_until(lambda: (g := s.x.geometry(window))["width"] == windowed["width"] and g,
                                       PROBE_TIMEOUT, "the window's own size back")
                        self.assertEqual(g["height"], windowed["height"])
            # The page's element fullscreen, from a click in the page.
            since = s.state.mark()
            s.click_target(window, shown, "element-fullscreen")
            entered = s.state.wait_report(since, event="fullscreen")
            self.assertEqual(entered["element"], "video")
            wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" in net_wm_state(s, window), PROBE_TIMEOUT,
                       "the window fullscreen for the element")
            s.x.tool("xdotool", "key", "--clearmodifiers", "Escape")
            left = s.state.wait_report(entered.seq, event="fullscreen")
            self.assertEqual(left["element"], "")
            wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" not in net_wm_state(s, window), PROBE_TIMEOUT,
                       "the window back after the element")
            self.assertEqual(s.state.find_reports(event="fullscreen-refused"), [])
            self.assertEqual(s.close(app, window), 0)


class ClosingTests(unittest.TestCase):
    def setUp(self):
        if not config().is_velmor:
            self.skipTest("a promise of the application")

    open_keys_page = KeysTests.open_keys_page
    type_text = KeysTests.type_text
    key = KeysTests.key

    def request_close(self, s, window):
        run_tool([config().wm_close, str(window)], env=s.env)

    def test_unsaved_text_asks_first_stay_keeps_it_and_closing_again_exits(self):
        with Session(self.id()) as s:
            app, window, shown = self.open_keys_page(s)
            self.type_text(s, window, shown, "draft")
            since = s.state.mark()
            self.request_close(s, window)
            asked = s.state.wait_report(since, event="beforeunload", value="draft")
            time.sleep(SETTLE_TIME)
            self.assertTrue(app.running)
            # The question is the shell's own dialog, titled like the window.
            self.assertIn(window, s.x.search(s.window_name))
            s.screenshot("leave-dialog")
            # "Stay": the dialog's cancel.
            self.key(s, "Escape")
            time.sleep(SETTLE_TIME)  # the dialog fades out
            s.screenshot("after-stay")
            self.assertTrue(app.running, "the window closed when the user chose to stay")
            # The dialog is gone and the text is there to work on.
            s.click_target(window, shown, "text")
            since = s.state.mark()
            s.x.tool("xdotool", "key", "--clearmodifiers", "End", "exclam")
            s.state.wait_report(since, event="input", value="draft!")
            time.sleep(SEPARATE_CLOSES)
            # Asked again much later: the same document with the same text.
            since = s.state.mark()
            self.request_close(s, window)
            again = s.state.wait_report(since, event="beforeunload", value="draft!")
            self.assertEqual(again["documentId"], asked["documentId"])
            self.assertTrue(app.running)
            # Closing again at once closes without asking.
            self.request_close(s, window)
            self.assertEqual(app.wait_exit(CLOSE_TIMEOUT), 0)

    def test_the_close_question_names_the_product_and_a_reload_keeps_leave_this_page(self):
        for theme, env in (("light", {}), ("dark", {"GTK_THEME": "Adwaita:dark"})):
            with self.subTest(theme=theme), Session(f"{self.id()}-{theme}") as s:
                s.env.update(env)
                s.env["G_MESSAGES_DEBUG"] = "velmor"
                app, window, shown = self.open_keys_page(s)
                self.type_text(s, window, shown, "draft")
                # (what asks, the question, its answers); "Stay" each time.
                asks = (
                    ("close", lambda: self.request_close(s, window),
                     "Close Velmor? Changes you made may not be saved. [Stay|Close]"),
                    ("reload", lambda: self.key(s, "F5"),
                     "Leave this page? Changes you made may not be saved. [Stay|Leave]"),
                    ("close-again", lambda: self.request_close(s, window),
                     "Close Velmor? Changes you made may not be saved. [Stay|Close]"),
                )
                for what, ask, question in asks:
                    if what == "close-again":
                        time.sleep(SEPARATE_CLOSES)
                    before = s.x.client_list()
                    asked = len(leave_questions(app))
                    since = s.state.mark()
                    ask()
                    s.state.wait_report(since, event="beforeunload", value="draft")
                    questions = wait_until(lambda: leave_questions(app)[asked:], PROBE_TIMEOUT, "the question")
                    self.assertEqual(questions, [question], what)
                    [dialog] = wait_until(lambda: [w for w in s.x.client_list() if w not in before],
                                          PROBE_TIMEOUT, "the dialog's window")
                    self.assertGreaterEqual(s.x.geometry(dialog)["width"], 360)
                    time.sleep(SETTLE_TIME)
                    s.screenshot(f"question-{what}-{theme}")
                    self.key(s, "Escape")  # stay
                    time.sleep(SETTLE_TIME)
                    self.assertTrue(app.running, f"{what}: the window closed when the user chose to stay")
                # Still the same document, with its text.
                self.assertEqual(s.state.find_reports(shown.seq, event="show"), [])
                self.request_close(s, window)
                self.assertEqual(app.wait_exit(CLOSE_TIMEOUT), 0)

    def test_choosing_leave_in_the_dialog_closes(self):
        with Session(self.id()) as s:
            app, window, shown = self.open_keys_page(s)
            self.type_text(s, window, shown, "draft")
            since = s.state.mark()
            self.request_close(s, window)
            s.state.wait_report(since, event="beforeunload", value="draft")
            time.sleep(SETTLE_TIME)
            self.assertTrue(app.running)
            # The dialog's focused button is "Leave Page".
            self.key(s, "Return")
            self.assertEqual(app.wait_exit(CLOSE_TIMEOUT), 0)

    def test_closing_main_asks_the_windows_it_opened_first(self):
        with Session(self.id()) as s:
            app, window, shown = self.open_keys_page(s)
            before = s.x.client_list()
            since = s.state.mark()
            s.click_target(window, shown, "open-window")
            second_shown = s.state.wait_report(since, event="show", href=KEYS_PAGE + "?second=1")
            [second] = wait_until(lambda: [w for w in s.x.client_list() if w not in before], PROBE_TIMEOUT,
                                  "the second window")
            self.type_text(s, second, second_shown, "draft")

            # Main has nothing unsaved; the window it opened has: it asks.
            since = s.state.mark()
            self.request_close(s, window)
            asked = s.state.wait_report(since, event="beforeunload", value="draft")
            self.assertEqual(asked["href"], KEYS_PAGE + "?second=1")
            time.sleep(SETTLE_TIME)
            self.assertTrue(app.running)
            s.screenshot("leave-dialog-of-the-second-window")
            self.key(s, "Escape")  # stay
            time.sleep(SETTLE_TIME)
            self.assertTrue(app.running, "a window closed when the user chose to stay")
            self.assertEqual([w for w in (window, second) if w in s.x.client_list()], [window, second])

            # Asked again later, "Leave": everything closes, status 0.
            time.sleep(SEPARATE_CLOSES)
            since = s.state.mark()
            self.request_close(s, window)
            s.state.wait_report(since, event="beforeunload", value="draft")
            time.sleep(SETTLE_TIME)
            self.assertTrue(app.running)
            self.key(s, "Return")
            self.assertEqual(app.wait_exit(CLOSE_TIMEOUT), 0)

    def test_a_page_showing_alerts_in_a_loop_closes_on_the_second_request(self):
        with Session(self.id()) as s:
            app, window, _ = self.open_keys_page(s, "?alert-loop")
            wait_until(lambda: len(s.x.search(s.window_name)) >= 2, PROBE_TIMEOUT, "the page's alert")
            s.screenshot("alert-loop")
            self.request_close(s, window)
            time.sleep(0.5)
            # The first may have done it already: the window may be gone.
            run_tool([config().wm_close, str(window)], env=s.env, check=False)
            self.assertEqual(app.wait_exit(CLOSE_TIMEOUT), 0)

    def test_nothing_unsaved_closes_at_once(self):
        with Session(self.id()) as s:
            app, window, _ = self.open_keys_page(s)
            since = s.state.mark()
            self.request_close(s, window)
            self.assertEqual(app.wait_exit(CLOSE_TIMEOUT), 0)
            self.assertEqual(s.state.find_reports(since, event="beforeunload"), [])

    def test_the_session_ending_closes_without_asking(self):
        with Session(self.id()) as s:
            app, window, shown = self.open_keys_page(s)
            self.type_text(s, window, shown, "draft")
            os.kill(app.proc.pid, signal.SIGTERM)
            self.assertEqual(app.wait_exit(CLOSE_TIMEOUT), 0)


if __name__ == "__main__":
    unittest.main()
