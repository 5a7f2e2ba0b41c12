"""End-to-end tests of every testbed window open at once at the window
sizes users start with (640 x 480, 800 x 600, 1024 x 768): where each is,
read from the program's windows report. Usage: window_fit_test.py NAME."""

from harness import chamber_files, expect, expect_equal, run_test
from layout_test import WINDOW_KEYS, inside, overlap, press_until, quit_program, reported


def every_window_at(width, height, content_fits):
    """Paused with two balls shot, then F1, F4, F5 and I: every window (the
    timeline shows by itself beside them while paused) inside the screen and
    off the debug panel; with content_fits, each holds its content's width
    without cutting it."""
    what = "%dx%d" % (width, height)
    with reported(width, height, chamber_files()) as s:
        press_until(s, "p", lambda r: "PAUSED" in r.status, "PAUSED")
        for shot in range(2):
            press_until(s, "b", lambda r: r.bodies >= 2 + shot, "ball %d" % (shot + 1))
        for key, name in WINDOW_KEYS + [("i", "Inspector (I)")]:
            press_until(s, key, lambda r: any(n.startswith(name) for n in r.windows), name)
        report = s.wait_for_windows(lambda r: any(n.startswith("Timeline") for n in r.windows),
                                    what="the timeline")
        quit_program(s)
    names = sorted(report.windows)
    expect_equal(len(names), 6, "%s: the five windows and the status overlay %r" % (what, names))
    screen = (0, 0) + report.screen
    for name, w in report.windows.items():
        expect(inside(w.box, screen), "%s: %r leaves the %r screen" % (what, w, report.screen))
        expect(not overlap(w.box, report.panel),
               "%s: %r on the debug panel at %r" % (what, w, report.panel))
        if content_fits:
            expect(w.content[0] <= w.inner[0] + 1 and w.scroll[0] == 0,
                   "%s: %r cuts its content's width" % (what, w))


def test_every_window_at_640x480():
    every_window_at(640, 480, False)


def test_every_window_at_800x600():
    every_window_at(800, 600, False)


def test_every_window_at_1024x768():
    every_window_at(1024, 768, True)


if __name__ == "__main__":
    run_test(__file__, globals())
