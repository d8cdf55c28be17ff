"""The window, the home site, the profile, closing, and start-up failure.

Run for the application (kind "velmor") and, minus what only the application
promises (its title, size hints, profile folder, arguments), for the bare
engine (kind "bare"), which keeps the harness honest before the app exists.
"""

import subprocess
import time
import unittest

from harness import (FOREIGN_HOST, HOME_HOST, PAGE_TIMEOUT, SCREEN, SETTLE_TIME, Session, config, run_tool,
                     wait_until)

INNER_SIZE = (1440, 900)
MINIMUM_SIZE = (1024, 640)
CLOSE_TIMEOUT = 5.0
PROFILE_FOLDER = "io.velmor.desktop"
BADCONFIG_MESSAGE = "failed to create the application configuration"
PAGE_BACKGROUND = "1d3557"  # body colour of the fixture pages (site/shared/style.css)


def pixel(png, x, y):
    """The colour of one pixel as 'rrggbb'."""
    out = run_tool(["/usr/bin/convert", str(png), "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"]).stdout
    return out.split("#", 2)[-1][:6].lower() if "#" in out else out


class WindowTests(unittest.TestCase):
    def require_velmor(self):
        if not config().is_velmor:
            self.skipTest("a promise of the application, not of the bare engine")

    def test_first_start_shows_the_home_site_and_closes_with_status_0(self):
        with Session(self.id()) as s:
            app, window, home = s.start_app()
            self.assertEqual(home["href"], f"https://{HOME_HOST}/")
            self.assertTrue(s.state.find_requests(host=HOME_HOST, method="GET", path="/"))
            s.state.wait_report(host=HOME_HOST, event="show")
            geometry = s.x.geometry(window)
            self.assertEqual((geometry["width"], geometry["height"]), INNER_SIZE)
            if config().is_velmor:
                # The page has a title of its own; the window keeps the app's.
                self.assertEqual(home["title"], "Home fixture page")
                self.assertEqual(s.x.title(window), "Velmor")

            # The page really paints: the bottom-right corner of the window
            # comes to show the page's background colour.
            corner = (geometry["x"] + geometry["width"] - 20, geometry["y"] + geometry["height"] - 20)
            wait_until(lambda: pixel(s.screenshot("home"), *corner) == PAGE_BACKGROUND, PAGE_TIMEOUT,
                       f"the page's colour in the window (see {s.artifacts / 'home.png'})", interval=0.3)

            self.assertEqual(s.state.find_requests(host=FOREIGN_HOST), [])

            # Closing the window (as a window manager asks) ends the process.
            run_tool([config().wm_close, str(window)], env=s.env)
            self.assertEqual(app.wait_exit(CLOSE_TIMEOUT), 0)
            self.assertEqual(s.x.search(s.window_name), [])

    def test_hints_minimum_size_no_maximum_decorated_not_centred(self):
        self.require_velmor()
        # Without a window manager the window is where and how GTK asked.
        with Session(self.id(), window_manager=False) as s:
            app, window, _ = s.start_app()
            hints = s.x.normal_hints(window)
            self.assertEqual(hints.get("minimum"), MINIMUM_SIZE, hints["raw"])
            self.assertNotIn("maximum", hints, hints["raw"])
            # A centred GTK window asks for its position and sits mid-screen.
            self.assertNotIn("program specified location", hints["raw"])
            geometry = s.x.geometry(window)
            centred = ((SCREEN[0] - INNER_SIZE[0]) // 2, (SCREEN[1] - INNER_SIZE[1]) // 2)
            self.assertNotEqual((geometry["x"], geometry["y"]), centred)
            decorations = s.x.motif_decorations(window)
            self.assertTrue(decorations is None or decorations != 0, "the window asks for no decorations")
            self.assertEqual(s.close(app, window), 0)

    def test_window_manager_keeps_the_minimum_size(self):
        self.require_velmor()
        with Session(self.id()) as s:
            app, window, _ = s.start_app()

            def size():
                g = s.x.geometry(window)
                return g["width"], g["height"]

            # Resizing works at all (larger and smaller than at start)...
            for wanted in ((1800, 1000), (1200, 700)):
                s.x.tool("xdotool", "windowsize", str(window), *map(str, wanted))
                wait_until(lambda w=wanted: size() == w, PAGE_TIMEOUT, f"the window to become {wanted}")
            # ...but not below the minimum.
            s.x.tool("xdotool", "windowsize", str(window), "800", "500")
            time.sleep(SETTLE_TIME)
            width, height = size()
            self.assertGreaterEqual(width, MINIMUM_SIZE[0])
            self.assertGreaterEqual(height, MINIMUM_SIZE[1])
            s.screenshot("after-shrink")
            self.assertEqual(s.close(app, window), 0)

    def test_profile_persists_between_runs(self):
        with Session(self.id()) as s:
            app, window, first = s.start_app()
            self.assertEqual(first["before"], {"localStorage": None, "cookie": None})
            token = first["token"]
            self.assertEqual(s.close(app, window), 0)

            since = s.state.mark()
            app, window, second = s.start_app()
            self.assertEqual(second["before"], {"localStorage": token, "cookie": token})
            home_request = s.state.find_requests(since, host=HOME_HOST, method="GET", path="/")[0]
            self.assertIn(f"e2e_token={token}", home_request.cookie)
            self.assertEqual(s.close(app, window), 0)

            if config().is_velmor:
                self.assertTrue((s.desktop.data / PROFILE_FOLDER).is_dir(),
                                f"no profile in $XDG_DATA_HOME/{PROFILE_FOLDER}")
                self.assertTrue((s.desktop.cache / PROFILE_FOLDER).is_dir(),
                                f"no cache in $XDG_CACHE_HOME/{PROFILE_FOLDER}")

    def test_command_line_arguments_are_ignored(self):
        self.require_velmor()
        junk = [f"https://{FOREIGN_HOST}/from-argv", "--junk", "-x", "--", "file:///etc/hostname", ""]
        with Session(self.id()) as s:
            app, window, home = s.start_app(junk)
            self.assertEqual(home["href"], f"https://{HOME_HOST}/")
            self.assertEqual(s.x.title(window), "Velmor")
            time.sleep(SETTLE_TIME)
            self.assertEqual(s.state.find_requests(host=FOREIGN_HOST), [])
            self.assertEqual(s.desktop.captured(), [])
            self.assertEqual(s.close(app, window), 0)

    def test_bad_configuration_exits_101_without_a_window(self):
        self.require_velmor()
        if config().badconfig is None:
            self.skipTest("no velmor-badconfig build")
        with Session(self.id(), window_manager=False) as s:
            # Every window mapped on the screen shows up as a MapNotify on the root.
            maps = s.artifacts / "map-events.txt"
            with open(maps, "w") as out:
                watcher = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"],
                                           env=s.env, stdout=out, stderr=subprocess.STDOUT,
                                           stdin=subprocess.DEVNULL, start_new_session=True)
            try:
                time.sleep(0.5)
                app = s.launch([], program=config().badconfig)
                self.assertEqual(app.wait_exit(20), 101)
                self.assertIn(BADCONFIG_MESSAGE, app.stderr())
                self.assertEqual(s.state.find_requests(), [])
                self.assertNotIn("MapNotify", maps.read_text())
                # The watcher does see a window that is mapped.
                control = subprocess.Popen(["xev", "-name", "control"], env=s.env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                                           start_new_session=True)
                try:
                    wait_until(lambda: "MapNotify" in maps.read_text(), 10, "the watcher to see a map")
                finally:
                    control.terminate()
                    control.wait(5)
            finally:
                watcher.terminate()
                watcher.wait(5)

    def test_an_unusable_profile_folder_exits_101_with_its_path(self):
        self.require_velmor()
        with Session(self.id(), window_manager=False) as s:
            # The data home is a regular file: no profile folder can exist under it.
            blocker = s.root / "not-a-folder"
            blocker.write_text("x")
            s.env["XDG_DATA_HOME"] = str(blocker)
            app = s.launch()
            self.assertEqual(app.wait_exit(30), 101)
            self.assertIn(f"Failed to setup app: cannot use the profile folder {blocker}/io.velmor.desktop: ",
                          app.stderr())
            self.assertEqual(s.state.find_requests(), [])
            self.assertEqual(s.x.search(s.window_name), [])


if __name__ == "__main__":
    unittest.main()
