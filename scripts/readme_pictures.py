"""Retakes the README's pictures of the testbed windows (at 640 x 480 and
1024 x 768), the instruments and the grab: the program under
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

from harness import Session, chamber_files, pixels  # noqa: E402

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


def screenshot(s):
    """F12; the path of the screenshot it wrote."""
    before = set(os.listdir(s.dir))
    s.hold(["F12"], lambda: any(f.startswith("screenshot-") for f in set(os.listdir(s.dir)) - before),
           what="the screenshot")
    time.sleep(0.5)
    return os.path.join(s.dir, sorted(set(os.listdir(s.dir)) - before)[0])


def picture(s, name):
    """F12, and the screenshot it wrote copied to docs/NAME."""
    shutil.copy(screenshot(s), os.path.join(ROOT, "docs", name))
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


def every_window_picture():
    """1024 x 768, paused, two balls shot in front of the eye, then F1, F4,
    F5 and I: every window beside and under the panel, the timeline shown by
    itself, the crosshair on the ball the inspector shows."""
    with session(1024, 768, chamber_files()) as s:
        press(s, "p", lambda r: "PAUSED" in r.status, "PAUSED")
        shoot(s, 2)
        for key, name in (("F1", "Keys"), ("F4", "Plots"), ("F5", "Physics"), ("i", "Inspector")):
            press(s, key, lambda r, n=name: any(w.startswith(n) for w in r.windows), name)
        s.wait_for_windows(lambda r: "Timeline (L)" in r.windows, what="the timeline")
        time.sleep(1.0)
        picture(s, "screenshot-windows-1024.png")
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


def green_patches(path, avoid):
    """The centres of the boxes' lit green faces in a screenshot, largest
    first, each a patch of at least 150 pixels clear of the rectangles in
    avoid (left, top, right, bottom)."""
    width, height, rgb = pixels(path)
    green = bytearray(width * height)
    for i in range(width * height):
        r, g, b = rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]
        x, y = i % width, i // width
        if g > 150 and g > r + 40 and g > b + 80 and \
                not any(a[0] <= x < a[2] and a[1] <= y < a[3] for a in avoid):
            green[i] = 1
    patches = []
    for start in range(width * height):
        if not green[start]:
            continue
        green[start], todo, found = 0, [start], []
        while todo:
            i = todo.pop()
            found.append(i)
            x, y = i % width, i // width
            for j, ok in ((i - 1, x > 0), (i + 1, x < width - 1), (i - width, y > 0),
                          (i + width, y < height - 1)):
                if ok and green[j]:
                    green[j] = 0
                    todo.append(j)
        if len(found) >= 150:
            patches.append((len(found), sum(i % width for i in found) // len(found),
                            sum(i // width for i in found) // len(found)))
    return [(x, y) for _, x, y in sorted(patches, reverse=True)]


def grab_picture():
    """1024 x 768, from outside, looking down on the room behind the start:
    six boxes shot round a full turn, scattered and turned by the walls they
    met, the ball rolled back from them; paused, the inspector opened, and
    the largest box well above the debug panel dragged with the left
    button, its violet line to the pointer's target."""
    with session(1024, 768, chamber_files()) as s:
        half_turn(s)
        # Six boxes round a full turn, 60 degrees (150 pixels) apart, from
        # half a turn back: the walls they meet turn them.
        s.xdotool("mousemove_relative", "--", "-450", "0")
        time.sleep(0.2)
        for shot in range(6):
            s.xdotool("keydown", "Shift_L")
            press(s, "b", lambda r, n=shot: r.bodies >= 2 + n, "box %d" % (shot + 1))
            s.xdotool("keyup", "Shift_L")
            s.xdotool("mousemove_relative", "--", "150", "0")
            time.sleep(0.2)
        s.xdotool("mousemove_relative", "--", "-450", "0")
        time.sleep(0.2)
        # The ball rolled back a little, so that from outside, looking down
        # 36 degrees (90 pixels) past it, the boxes lie above the panel.
        s.hold_for(["Down"], 0.15)
        s.hold_for(["F7"], 0.2)
        time.sleep(0.3)
        s.xdotool("mousemove_relative", "--", "0", "90")
        time.sleep(0.3)
        s.hold_for(["Next"], 0.25)  # PageDown: the eye a little farther out
        time.sleep(0.3)
        press(s, "p", lambda r: "PAUSED" in r.status, "PAUSED")
        press(s, "i", lambda r: any(w.startswith("Inspector") for w in r.windows), "the inspector")
        time.sleep(0.5)
        report = s.windows_report()
        avoid = [report.panel] + [w.box for w in report.windows.values()]
        shot = screenshot(s)  # to find the boxes in
        # The largest box well above the panel, so its line and outline
        # stay clear of the panel's text.
        boxes = [b for b in green_patches(shot, avoid) if b[1] < report.panel[1] - 60]
        print("boxes clear of the panel and the windows at", boxes)
        x, y = boxes[0]
        wid = s.window()
        s.xdotool("mousemove", "--window", wid, str(x), str(y))
        time.sleep(0.3)
        s.xdotool("mousedown", "1")
        time.sleep(0.3)
        # Dragged to the left while paused: the box stays where it is, its
        # violet line reaching to the target under the pointer.
        for step in range(1, 6):
            s.xdotool("mousemove", "--window", wid, str(x - 28 * step), str(y - 4 * step))
            time.sleep(0.1)
        time.sleep(0.5)
        picture(s, "screenshot-grab.png")
        s.xdotool("mouseup", "1")
        s.hold(["Escape"], lambda: not s.running(), what="the end")


def boxes_picture():
    """1024 x 768: K and Shift+K build a column of five boxes and a pyramid
    of three rows in front of the view, which stand; seen from outside (F7)
    a little above, paused."""
    with session(1024, 768, chamber_files()) as s:
        press(s, "k", lambda r: r.bodies >= 6, "the column")
        s.hold_for(["Shift_L", "k"], 0.15)
        s.wait_for_windows(lambda r: r.bodies >= 12, what="the pyramid")
        time.sleep(4.0)
        s.hold_for(["F7"], 0.2)
        for _ in range(4):
            s.xdotool("mousemove_relative", "--", "0", "12")
            time.sleep(0.1)
        time.sleep(1.0)
        press(s, "p", lambda r: "PAUSED" in r.status, "PAUSED")
        s.hold_for(["F3"], 0.2)
        time.sleep(1.0)
        picture(s, "screenshot-boxes.png")
        s.hold(["Escape"], lambda: not s.running(), what="the end")


if __name__ == "__main__":
    windows_picture()
    every_window_picture()
    instruments_picture()
    grab_picture()
    boxes_picture()
