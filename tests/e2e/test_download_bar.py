"""The download bar as the user sees it: sizes and time left while a file
arrives, why a download failed and Try again, the question when the window
closes during a download, saved rows folding into one line.

The bar's texts are read from the program's `velmor` debug lines (every
change of a row's text, the folded line, the question, where Try again is),
and checked on screen in the screenshots."""

import re
import socket
import time
import unittest
import urllib.parse
from pathlib import Path

from harness import HOME_HOST, PAGE_TIMEOUT, PROBE_TIMEOUT, SETTLE_TIME, Session, config, run_tool, wait_until
from test_requests import RequestsHandler, body_of, downloads_folder

SIZE = 6_000_000
PIECE = 60_000
# How long one slow answer may take at most, whatever it was asked.
LONGEST_ANSWER = 90.0
THEMES = (("light", {}), ("dark", {"GTK_THEME": "Adwaita:dark"}))


def content(name: str) -> bytes:
    line = f"{name} from velmor.test\n".encode()
    return (line * (SIZE // len(line) + 1))[:SIZE]


class BarHandler(RequestsHandler):
    """The requests site plus /slow (the body spread over `seconds`) and
    /flaky (the first answer ends at a third of its announced length)."""

    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        if parts.path not in ("/slow", "/flaky"):
            super().do_GET()
            return
        query = urllib.parse.parse_qs(parts.query)
        name = query.get("name", ["file.bin"])[0]
        earlier = self.state.find_requests(path=self.path)
        self.state.add_request(self._host(), "GET", self.path, self.headers.get("Cookie", ""))
        body = content(name)
        broken_at = SIZE // 3 if parts.path == "/flaky" and not earlier else None
        seconds = float(query.get("seconds", ["0"])[0]) if parts.path == "/slow" else 0.0
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(SIZE))
        self.send_header("Content-Disposition", f'attachment; filename="{name}"')
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        pause = seconds / (SIZE / PIECE)
        deadline = time.monotonic() + LONGEST_ANSWER
        try:
            for start in range(0, SIZE, PIECE):
                if broken_at is not None and start >= broken_at:
                    # Ends the connection mid-body: the client sees it lost.
                    self.wfile.flush()
                    self.close_connection = True
                    self.connection.shutdown(socket.SHUT_RDWR)
                    return
                self.wfile.write(body[start:start + PIECE])
                self.wfile.flush()
                if pause and time.monotonic() < deadline:
                    time.sleep(pause)
        except OSError:
            pass  # the client went (a cancelled download)


class DownloadBarTests(unittest.TestCase):
    def setUp(self):
        if not config().is_velmor:
            self.skipTest("a promise of the application")

    def open_fixture(self, s: Session, query: str, env: dict):
        s.server._server.RequestHandlerClass = BarHandler  # noqa: SLF001 (the test's own server)
        s.env["G_MESSAGES_DEBUG"] = "velmor"
        s.env.update(env)
        since = s.state.mark()
        s.state.push_steps({"go": f"/requests.html?{query}"})
        app, window, _ = s.start_app()
        ready = s.state.wait_report(since, host=HOME_HOST, event="ready")
        return app, window, ready

    @staticmethod
    def lines(app, prefix: str) -> list:
        # GLib writes debug lines to stdout.
        text = app.stdout_path.read_text(errors="replace")
        return [m.group(1) for m in re.finditer(r"velmor-DEBUG: [0-9:.]+: " + re.escape(prefix) + r"(.*)", text)]

    def wait_line(self, app, prefix: str, pattern: str, timeout: float = PAGE_TIMEOUT) -> re.Match:
        found = []

        def seen():
            found[:] = [m for m in (re.fullmatch(pattern, line) for line in self.lines(app, prefix)) if m]
            return found
        wait_until(seen, timeout, f"a line {prefix}{pattern} (have {self.lines(app, prefix)[-5:]})")
        return found[-1]

    def test_a_running_download_shows_sizes_and_time_left_and_saved_rows_fold(self):
        for theme, env in THEMES:
            with self.subTest(theme), Session(f"{self.id()}.{theme}") as s:
                folder = downloads_folder(s)
                app, window, ready = self.open_fixture(s, "downloads=2&file=big.bin&seconds=6", env)
                for target in ("dl-0", "dl-1", "slow"):
                    s.click_target(window, ready, target)
                # Sizes in the total's unit, then the time left from the rate.
                running = self.wait_line(app, "download row: ", r"(\d\.\d) of 6\.0 MB · (\d+) s left")
                self.assertLessEqual(int(running.group(2)), 30)
                time.sleep(0.3)
                s.screenshot(f"download-running-{theme}")
                sizes = [float(m.group(1)) for m in (re.fullmatch(r"(\d\.\d) of 6\.0 MB.*", line)
                                                     for line in self.lines(app, "download row: ")) if m]
                self.assertEqual(sizes, sorted(sizes), "the received size only grows")
                self.assertGreaterEqual(len(set(sizes)), 3, "the row follows the download")

                wait_until(lambda: (folder / "big.bin").exists() and (folder / "big.bin").read_bytes() == content(
                    "big.bin"), PAGE_TIMEOUT, "the slow file saved")
                saved = time.monotonic()
                self.wait_line(app, "download rows folded: ", r"3 files saved", timeout=15)
                self.assertGreaterEqual(time.monotonic() - saved, 3.0, "rows folded before a few seconds")
                # The first two folded before the slow one, the first under its
                # name (either may have been first).
                folded = self.lines(app, "download rows folded: ")
                self.assertIn(folded[0], ("report.csv saved", "x saved"))
                self.assertEqual(folded[1], "2 files saved")
                # One line left: the view grows back.
                def grown():
                    reports = s.state.find_reports(host=HOME_HOST, event="resize")
                    return reports and reports[-1]["heights"][-1] > min(reports[-1]["heights"])
                wait_until(grown, PROBE_TIMEOUT, "the view to grow when the rows fold")
                time.sleep(0.3)
                s.screenshot(f"download-folded-{theme}")
                self.assertEqual((folder / "report.csv").read_bytes(), body_of(0))
                self.assertEqual(s.close(app, window), 0)

    def test_a_failed_download_says_why_and_try_again_completes_it(self):
        for theme, env in THEMES:
            with self.subTest(theme), Session(f"{self.id()}.{theme}") as s:
                folder = downloads_folder(s)
                app, window, ready = self.open_fixture(s, "flaky=data.bin", env)
                s.click_target(window, ready, "flaky")
                self.wait_line(app, "download row: ", r"Failed — network lost")
                self.assertFalse((folder / "data.bin").exists(), "a partial file left behind")
                place = self.wait_line(app, "download button ", r"Try again at (\d+),(\d+)")
                time.sleep(0.3)
                s.screenshot(f"download-failed-{theme}")
                s.x.click(window, int(place.group(1)), int(place.group(2)))
                wait_until(lambda: (folder / "data.bin").exists() and (folder / "data.bin").read_bytes() == content(
                    "data.bin"), PAGE_TIMEOUT, "the second attempt saved under the same name")
                self.assertEqual(sorted(p.name for p in folder.iterdir()), ["data.bin"])
                self.assertEqual(len(s.state.find_requests(path="/flaky?name=data.bin")), 2)
                self.wait_line(app, "download row: ", r"Saved in your download folder")
                self.assertEqual(s.close(app, window), 0)

    def test_closing_during_a_download_asks_and_each_answer_does_what_it_says(self):
        with Session(self.id()) as s:
            folder = downloads_folder(s)
            app, window, ready = self.open_fixture(s, "file=long.bin&seconds=80", {})
            s.click_target(window, ready, "slow")
            self.wait_line(app, "download row: ", r"\d\.\d of 6\.0 MB.*")
            question = "A download is still running — cancel it and close?"

            run_tool([config().wm_close, str(window)], env=s.env)
            self.wait_line(app, "close question: ", re.escape(question))
            time.sleep(0.5)
            s.screenshot("close-question")
            # Keep the window open (Escape, the dialog's default way out).
            s.x.tool("xdotool", "key", "--clearmodifiers", "Escape")
            time.sleep(SETTLE_TIME)
            self.assertTrue(app.running, "the window closed though the user kept it")
            # The engine writes beside the file until the end: its row shows it going on.
            shown = len(self.lines(app, "download row: "))
            wait_until(lambda: len(self.lines(app, "download row: ")) > shown + 1, PROBE_TIMEOUT,
                       "the download to go on")
            self.assertNotIn("Cancelled", self.lines(app, "download row: "))

            # Asked again at once (the question is not the page's), and this
            # time: cancel the download and close.
            run_tool([config().wm_close, str(window)], env=s.env)
            wait_until(lambda: len(self.lines(app, "close question: ")) == 2, PROBE_TIMEOUT, "the question again")
            time.sleep(0.5)
            s.x.tool("xdotool", "key", "--clearmodifiers", "alt+c")
            self.assertEqual(app.wait_exit(), 0)
            self.assertIn("Cancelled", self.lines(app, "download row: "))
            self.assertEqual(list(folder.iterdir()), [], "the cancelled file stayed")


if __name__ == "__main__":
    unittest.main()
