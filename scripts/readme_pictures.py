"""Retakes the README's pictures of the testbed windows: the program under
Xvfb with the shipped chamber, driven with xdotool, each picture saved with
F12 and copied into docs/.

usage: python3 scripts/readme_pictures.py [BUILD_DIR]   (default: build)"""

import os
import shutil
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
os.environ.setdefault("CHAMBER_BUILD_DIR", os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build"))

from harness import Session, chamber_files  # noqa: E402

# Every setting changed: the longest settings line there is.
ALL_SETTINGS = ("gravity 0.0123456\nintegration 1.23456\ntangential 0.123456\n"
                "restitution 0.654321\novercorrection 1.23456\nspin 12.3456\n"
                "damping 0.0123456\npasses 17\nmass 123.456\nradius 0.0234567\n")


def press(s, key, condition, what):
    """Holds key until the windows report shows its effect."""
    def holds():
        report = s.windows_report()
        return report is not None and condition(report)
    s.hold([key], holds, timeout=30, what=what)
    time.sleep(0.2)


def shoot(s, balls):
    for shot in range(balls):
        press(s, "b", lambda r, n=shot: r.bodies >= 2 + n, "ball %d" % (shot + 1))


def picture(s, name):
    """F12, and the screenshot it wrote copied to docs/NAME."""
    before = set(os.listdir(s.dir))
    s.hold(["F12"], lambda: any(f.startswith("screenshot-") for f in set(os.listdir(s.dir)) - before),
           what="the screenshot")
    time.sleep(0.5)
    made = sorted(set(os.listdir(s.dir)) - before)[0]
    shutil.copy(os.path.join(s.dir, made), os.path.join(ROOT, "docs", name))
    print("docs/" + name)


def session(width, height, files):
    files = dict(files)
    files["config.dat"] = "%d\n%d\n32\n65537\n" % (width, height)
    s = Session(files=files, start=False, screen="1280x1024x24")
    s.report_windows()
    s.start()
    s.wait_for_count("Core_MainLoop", 1, timeout=60)
    s.window()
    time.sleep(1.0)
    return s


def windows_picture():
    """640 x 480, paused, every setting changed, 12 balls, F1 and F4: the
    settings line wrapped in the status overlay, and the timeline that shows
    by itself while paused beside another window."""
    files = chamber_files()
    files["physics.txt"] = ALL_SETTINGS
    with session(640, 480, files) as s:
        press(s, "p", lambda r: "PAUSED" in r.status, "PAUSED")
        shoot(s, 12)
        for key, name in (("F1", "Keys"), ("F4", "Plots")):
            press(s, key, lambda r, n=name: any(w.startswith(n) for w in r.windows), name)
        s.wait_for_windows(lambda r: "Timeline (L)" in r.windows, what="the timeline")
        time.sleep(1.0)
        picture(s, "screenshot-windows-640.png")
        s.hold(["Escape"], lambda: not s.running(), what="the end")


def instruments_picture():
    """1024 x 768: F2 twice, F3, F4, two balls shot, the physics running,
    the view turned towards the hall's corner."""
    with session(1024, 768, chamber_files()) as s:
        for key in ("F2", "F2", "F3"):
            s.hold_for([key], 0.3)
            time.sleep(0.3)
        # Mouse look: 0.4 degrees a pixel, the pointer held at the centre.
        for _ in range(10):
            s.xdotool("mousemove_relative", "--", "-15", "-5")
            time.sleep(0.1)
        shoot(s, 2)
        press(s, "F4", lambda r: any(w.startswith("Plots") for w in r.windows), "the plots")
        time.sleep(3.0)
        picture(s, "screenshot-instruments.png")
        s.hold(["Escape"], lambda: not s.running(), what="the end")


def half_turn(s):
    """The view turned half round: 450 pixels at 0.4 degree each."""
    for _ in range(3):
        s.xdotool("mousemove_relative", "--", "150", "0")
        time.sleep(0.3)
    time.sleep(0.5)


def grab_picture():
    """1024 x 768, from outside: boxes shot one way and tumbling; a box shot
    the other way while paused, grabbed with Space between the eye and the
    ball, the inspector opened on it, then dragged up and to the left with
    the physics running, its violet line to the pointer's target."""
    with session(1024, 768, chamber_files()) as s:
        half_turn(s)
        turns = ["-50", "25", "25", "25", "25", "-50"]
        for shot in range(5):
            s.xdotool("mousemove_relative", "--", turns[shot], "0")
            time.sleep(0.2)
            s.xdotool("keydown", "Shift_L")
            press(s, "b", lambda r, n=shot: r.bodies >= 2 + n, "box %d" % (shot + 1))
            s.xdotool("keyup", "Shift_L")
        s.xdotool("mousemove_relative", "--", turns[-1], "0")
        half_turn(s)
        press(s, "p", lambda r: "PAUSED" in r.status, "PAUSED")
        s.xdotool("keydown", "Shift_L")
        press(s, "b", lambda r: r.bodies >= 7, "the held box")
        s.xdotool("keyup", "Shift_L")
        s.hold_for(["F7"], 0.2)
        time.sleep(0.3)
        s.hold_for(["Next"], 0.6)  # PageDown: the eye farther out
        half_turn(s)
        s.xdotool("keydown", "space")
        time.sleep(0.3)
        press(s, "i", lambda r: any(w.startswith("Inspector") for w in r.windows), "the inspector")
        s.xdotool("keyup", "space")
        # Dragged up and to the left with the physics running: the target
        # follows the pointer, the box follows behind on its violet line.
        wid = s.window()
        s.xdotool("mousemove", "--window", wid, "512", "384")
        time.sleep(0.3)
        s.xdotool("mousedown", "1")
        time.sleep(0.3)
        s.xdotool("mousemove", "--window", wid, "500", "370")
        time.sleep(0.3)
        press(s, "p", lambda r: "PAUSED" not in r.status, "running")
        for step in range(1, 6):
            s.xdotool("mousemove", "--window", wid, str(512 - 60 * step), str(384 - 45 * step))
            time.sleep(0.05)
        picture(s, "screenshot-grab.png")
        s.xdotool("mouseup", "1")
        s.hold(["Escape"], lambda: not s.running(), what="the end")


if __name__ == "__main__":
    windows_picture()
    instruments_picture()
    grab_picture()
