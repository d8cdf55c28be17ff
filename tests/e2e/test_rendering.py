"""A page that needs the engine's graphics: a WebGL canvas that draws with a
shader, and an element turned in 3D. Run once for each rendering path the
Linux build can take (test builds that force one), whatever graphics the
machine has: both must show the page."""

import unittest

from harness import HOME_HOST, PAGE_TIMEOUT, Session, config, run_tool, wait_until

PAGE = f"https://{HOME_HOST}/rendering.html"
AMBER = (255, 200, 0)  # the canvas's clear colour
GREEN = (0, 204, 102)  # what its shader draws, below the diagonal
RED = (230, 57, 70)  # the turned element
BACKGROUND = (29, 53, 87)  # the page
# Page points (CSS px = window px) and what each must show on screen.
CANVAS = (40, 100)  # top left of the 200 × 200 canvas
TURNED_CENTRE = (600, 200)  # the 400 × 200 element at (400, 100), turned 60° about its vertical axis
ON_SCREEN = [
    ("canvas, below the diagonal", (CANVAS[0] + 50, CANVAS[1] + 150), GREEN),
    ("canvas, above the diagonal", (CANVAS[0] + 150, CANVAS[1] + 50), AMBER),
    ("turned element, middle", TURNED_CENTRE, RED),
    ("turned element, 50 px left of the middle", (TURNED_CENTRE[0] - 50, TURNED_CENTRE[1]), RED),
    ("turned element, 50 px right of the middle", (TURNED_CENTRE[0] + 50, TURNED_CENTRE[1]), RED),
    # Unturned, the element would cover these; turned 60°, it is half as wide.
    ("left of the turned element", (TURNED_CENTRE[0] - 180, TURNED_CENTRE[1]), BACKGROUND),
    ("right of the turned element", (TURNED_CENTRE[0] + 180, TURNED_CENTRE[1]), BACKGROUND),
]
TOLERANCE = 3


def close_to(colour, expected) -> bool:
    return all(abs(a - b) <= TOLERANCE for a, b in zip(colour, expected))


def pixels(png, points) -> list:
    """The colours of the screenshot at screen `points`, as (r, g, b)."""
    args = []
    for x, y in points:
        args += ["(", str(png), "-crop", f"1x1+{x}+{y}", "+repage", ")"]
    out = run_tool(["/usr/bin/convert", *args, "-append", "-depth", "8", "txt:-"]).stdout
    colours = []
    for line in out.splitlines():
        if line.startswith("#"):
            continue
        body = line.split("(", 1)[1].split(")", 1)[0]
        colours.append(tuple(int(float(v)) for v in body.split(",")[:3]))
    return colours


class RenderingTests(unittest.TestCase):
    def test_webgl_draws_and_a_3d_transformed_element_shows(self):
        expected_path = config().rendering_path
        if expected_path is None:
            self.skipTest("needs a build that forces a rendering path")
        with Session(self.id()) as s:
            s.state.push_steps({"go": "/rendering.html"})
            app, window, _ = s.start_app()
            report = s.state.wait_report(host=HOME_HOST, event="rendering", href=PAGE)

            # The build took the path it forces: only composited views render
            # 3D transforms with perspective (without, the engine flattens
            # them to a 2D shear), and the page can tell.
            self.assertEqual(report["transform3d"], expected_path == "engine_default", report.data)

            webgl = report["webgl"]
            self.assertTrue(webgl.get("context"), f"no WebGL context: {webgl}")
            self.assertNotIn("failed", webgl)
            self.assertEqual(webgl["error"], 0, webgl)
            self.assertEqual(webgl["lowerLeft"], list(GREEN) + [255], webgl)
            self.assertEqual(webgl["upperRight"], list(AMBER) + [255], webgl)

            geometry = s.x.geometry(window)
            points = [(geometry["x"] + x, geometry["y"] + y) for _, (x, y), _ in ON_SCREEN]
            seen = {}

            def all_shown():
                shot = s.screenshot("rendering")
                seen["colours"] = pixels(shot, points)
                return all(close_to(c, want) for c, (_, _, want) in zip(seen["colours"], ON_SCREEN))

            try:
                wait_until(all_shown, PAGE_TIMEOUT, "the canvas and the turned element on screen", interval=0.3)
            except AssertionError:
                wrong = [f"{what}: {c}, expected {want}" for c, (what, _, want) in zip(seen["colours"], ON_SCREEN)
                         if not close_to(c, want)]
                raise AssertionError(f"on screen ({s.artifacts / 'rendering.png'}): " + "; ".join(wrong)) from None
            self.assertEqual(s.close(app, window), 0)


if __name__ == "__main__":
    unittest.main()
