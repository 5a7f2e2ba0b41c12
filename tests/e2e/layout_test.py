"""End-to-end tests of where the testbed's windows and the debug panel go at
the window sizes users start with, and of the view from outside (F7): the
real program under Xvfb. The panel's text boxes come from an apitrace trace
(each line's position) and FreeType's own glyph metrics; the ImGui windows'
rectangles and the status lines from the program's windows report, which
ImGui's own records fill. Usage: layout_test.py NAME."""

import os
import re
import subprocess
import time

from harness import (Session, chamber_files, expect, expect_equal, frame_calls,
                     program, reference_glyphs, run_test, trace_command)

NUMBER = r"-?\d+(?:\.\d+)?(?:e[+-]\d+)?"
# Each key of the help, as the help window writes it.
HELP_KEYS = ["Esc:", "Mouse:", "Up / Down / Left / Right:", "F / S:", "E / D:", "R / W:",
             "Left Ctrl, Left Shift:", "Q:", "P:", "O:", "[ / ]:", ", / .:", "T:", "B:", "F1:", "F2:",
             "F3:", "F4:", "F7:", "PageUp / PageDown, Wheel:", "F8:", "F9:", "F11:", "F12:",
             "Alt + Enter:"]


def numbers(call):
    return [float(v) for v in re.findall(r"= (%s)" % NUMBER, call)]


class Overlay:
    """What one frame draws in the overlay projection: the debug panel's
    rectangle (its brackets) and lines, and every other text line's and
    primitive's box, all in window pixels."""

    def __init__(self, calls, glyphs):
        self.window = None
        self.panel = None
        self.panel_lines = []
        self.texts = []       # (text, box) outside the panel
        self.shapes = []      # (mode, box) outside the panel
        in_2d, stack, offset = False, [], (0.0, 0.0)
        projection = False
        panel_state, panel_depth = "before", 0  # before, in or after the panel's matrix
        mode, points = None, []
        for call, blob in calls:
            name = call.split("(", 1)[0]
            if name == "glMatrixMode":
                projection = "GL_PROJECTION" in call
                continue
            if name == "glOrtho":
                left, right, bottom, top = numbers(call)[:4]
                self.window = (left, top, right + 1, bottom + 1)
                in_2d, stack, offset = True, [], (0.0, 0.0)
                continue
            if not in_2d or projection:
                continue
            inside = panel_state == "in"
            if name == "glPushMatrix":
                stack.append(offset)
                if panel_state == "before":
                    panel_state, panel_depth = "in", len(stack)
            elif name == "glPopMatrix":
                if not stack:  # the end of the overlay's projection
                    in_2d = False
                    continue
                offset = stack.pop()
                if panel_state == "in" and len(stack) < panel_depth:
                    panel_state = "after"
            elif name == "glLoadIdentity":
                offset = (0.0, 0.0)
            elif name == "glTranslatef":
                x, y = numbers(call)[:2]
                offset = (offset[0] + x, offset[1] + y)
            elif name == "glBegin":
                mode, points = call.split("mode = ", 1)[1].rstrip(")"), []
            elif name == "glVertex2f":
                x, y = numbers(call)[:2]
                points.append((offset[0] + x, offset[1] + y))
            elif name == "glEnd":
                box = bounds(points)
                if self.panel is None and mode == "GL_LINES" and inside:
                    self.panel = box
                elif not inside and points:
                    self.shapes.append((mode, box))
            elif name == "glCallLists":
                text = blob.decode("latin-1")
                if inside:
                    self.panel_lines.append(text)
                else:
                    self.texts.append((text, ink(text, offset, glyphs)))
        expect(self.window and self.panel, "a frame with the overlay and its panel")

    def text(self):
        return [t for t, _ in self.texts]

    def boxes(self):
        return [(t, b) for t, b in self.texts if b] + [(m, b) for m, b in self.shapes]


def bounds(points):
    if not points:
        return None
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return (min(xs), min(ys), max(xs), max(ys))


def ink(text, origin, glyphs):
    """The box of the pixels a line's glyphs cover: origin is the pen's start
    on the baseline."""
    pen, (x, baseline) = 0.0, origin
    box = None
    for c in text.encode("latin-1"):
        g = glyphs[c]
        if g.width and g.rows:
            glyph_box = (x + pen + g.left, baseline - g.top, x + pen + g.left + g.width,
                         baseline - g.top + g.rows)
            box = glyph_box if box is None else (min(box[0], glyph_box[0]), min(box[1], glyph_box[1]),
                                                  max(box[2], glyph_box[2]), max(box[3], glyph_box[3]))
        pen += g.advance / 64.0
    return box


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def check_clear_of_panel(overlay, what):
    """Nothing but the panel's own lines on the panel, nothing outside the window."""
    left, top, right, bottom = overlay.window
    for name, box in overlay.boxes():
        expect(not overlap(box, overlay.panel),
               "%s: %r at %r overlaps the debug panel at %r" % (what, name, box, overlay.panel))
        expect(box[0] >= left and box[1] >= top and box[2] <= right and box[3] <= bottom,
               "%s: %r at %r leaves the %r window" % (what, name, box, overlay.window))


def config(width, height):
    return "%d\n%d\n32\n65537\n" % (width, height)


def traced(width, height):
    files = chamber_files()
    files["config.dat"] = config(width, height)
    s = Session(files=files, start=False, screen="1280x1024x24")
    s.trace = os.path.join(s.dir, ".trace")
    s.report_windows()
    s.start(trace_command(s.trace))
    s.wait_for_count("Core_MainLoop", 1, timeout=60)
    s.window()
    time.sleep(0.5)
    return s


def tap(s, key):
    s.hold_for([key], 0.25)


def quit_program(s):
    s.hold(["Escape"], lambda: not s.running(), timeout=60, what="the program to end")
    expect(s.wait_exit(60) == 0, "exit code 0")


def overlays(s, glyphs, last=None):
    calls = frame_calls(s.trace, "glMatrixMode|glOrtho|glPushMatrix|glPopMatrix|glLoadIdentity|"
                                 "glTranslatef|glBegin|glEnd|glVertex2f|glCallLists", last)
    return [Overlay(frame, glyphs) for frame in calls if frame]


# Every setting changed in "physics.txt": the longest settings line there is.
ALL_SETTINGS = ("gravity 0.0123456\nintegration 1.23456\ntangential 0.123456\n"
                "restitution 0.654321\novercorrection 1.23456\nspin 12.3456\n"
                "damping 0.0123456\npasses 17\nmass 123.456\nradius 0.0234567\n")
# The windows F1, F4 and F5 open, by the start of the names the report gives
# them. (The timeline shows by itself while paused: it is checked with every
# other window the report lists.)
WINDOW_KEYS = [("F1", "Keys (F1)"), ("F4", "Plots: "), ("F5", "Physics settings (F5)")]
STATUS = "Status"


def reported(width, height, files):
    """The program at width x height, writing its windows report."""
    files = dict(files)
    files["config.dat"] = config(width, height)
    s = Session(files=files, start=False, screen="1280x1024x24")
    s.report_windows()
    s.start()
    s.wait_for_count("Core_MainLoop", 1, timeout=60)
    s.window()
    return s


def press_until(s, key, condition, what, attempts=4):
    """Holds key down until the report shows its effect, so that a frame
    slowed by a loaded machine still sees each press; then waits for a frame
    to see it up. A press that no frame saw (down and up between two of
    them) is pressed again."""
    def holds():
        report = s.windows_report()
        return report is not None and condition(report)
    for attempt in range(attempts):
        try:
            s.hold([key], holds, timeout=10, what=what)
            break
        except AssertionError:
            if attempt == attempts - 1:
                raise
    time.sleep(0.2)
    return s.windows_report()


def inside(box, outer):
    return box[0] >= outer[0] and box[1] >= outer[1] and box[2] <= outer[2] and box[3] <= outer[3]


def layout_faults(report):
    """What keeps a report's windows from showing everything: a window
    outside the screen, collapsed, or cutting its content without scrolling
    to it; a status overlay missing, scrolled or cutting a line."""
    faults = []
    screen = (0, 0) + report.screen
    for name, w in report.windows.items():
        if not inside(w.box, screen):
            faults.append("%r leaves the %r screen" % (w, report.screen))
        if w.collapsed:
            faults.append("%r collapsed" % w)
        for axis in (0, 1):
            if not (w.content[axis] <= w.inner[axis] + 1 or w.scroll[axis] > 0):
                faults.append("%r cuts its content" % w)
    status = report.windows.get(STATUS)
    if not status:
        faults.append("no status overlay in %r" % sorted(report.windows))
    elif not (status.scroll == (0, 0) and status.content[1] <= status.inner[1] + 1):
        faults.append("every status line shows: %r" % status)
    return faults


def check_shows_everything(report, what):
    faults = layout_faults(report)
    expect(not faults, "%s: %s" % (what, "; ".join(faults)))


def settled_report(s, condition, what):
    """The first report that meets condition with every window showing all
    it holds: a window's first frame sizes it to its content, so a report of
    that frame may not yet. One that never settles fails on its last."""
    try:
        return s.wait_for_windows(lambda r: condition(r) and not layout_faults(r), timeout=10,
                                  what=what)
    except AssertionError:
        check_shows_everything(s.windows_report(), what)
        raise


def check_first_places(first, what):
    """Where each window first appeared: clear of the debug panel and of the
    status overlay as they were then (the overlay changes with its lines),
    and of every other window where it first appeared."""
    for name, (box, panel, status) in first.items():
        expect(not overlap(box, panel),
               "%s: %s first at %r overlaps the debug panel at %r" % (what, name, box, panel))
        expect(name == STATUS or not overlap(box, status),
               "%s: %s first at %r overlaps the status overlay then at %r" % (what, name, box, status))
    names = sorted(n for n in first if n != STATUS)
    for i, a in enumerate(names):
        for b in names[i + 1:]:
            expect(not overlap(first[a][0], first[b][0]), "%s: %s first at %r overlaps %s at %r"
                   % (what, a, first[a][0], b, first[b][0]))


def windows_at(width, height):
    """Paused with the settings line and 12 balls, then F1, F4 and F5: no
    window overlaps the panel or another where it first appears, and each
    shows all it holds."""
    what = "%dx%d" % (width, height)
    files = chamber_files()
    files["physics.txt"] = ALL_SETTINGS
    first = {}

    def note_first(report):
        status = report.windows[STATUS].box
        for name, w in report.windows.items():
            first.setdefault(name, (w.box, report.panel, status))

    with reported(width, height, files) as s:
        report = s.wait_for_windows(lambda r: any(l.startswith("Physics: ") for l in r.status),
                                    what="the settings line")
        expect_equal(report.screen, (width, height), what + ": the window's size")
        report = press_until(s, "p", lambda r: "PAUSED" in r.status, "PAUSED")
        for shot in range(12):
            report = press_until(s, "b", lambda r: r.bodies >= 2 + shot, "ball %d" % (shot + 1))
        note_first(report)
        for key, name in WINDOW_KEYS:
            report = press_until(s, key, lambda r: any(n.startswith(name) for n in r.windows),
                                 name)
            report = settled_report(s, lambda r: any(n.startswith(name) for n in r.windows),
                                    "%s with %s" % (what, name))
            note_first(report)
        status = report.status
        quit_program(s)
    expect(status[0] == "PAUSED" and status[1].startswith("Step "),
           "%s: the status lines %r" % (what, status))
    expect(all(any(n.startswith(name) for n in first) for _, name in WINDOW_KEYS),
           "%s: windows seen %r" % (what, first))
    check_first_places(first, what)


def test_windows_at_640x480():
    windows_at(640, 480)
    # `chamber --help` lists every key (the table F1's window shows).
    out = subprocess.run([program(), "--help"], stdout=subprocess.PIPE, timeout=30,
                         check=True).stdout.decode()
    expect("--help, -h" in out, "--help names -h:\n%s" % out)
    for key in HELP_KEYS:
        expect(key.lower()[:-1] in out.lower(), "--help lists %r:\n%s" % (key, out))


def test_windows_at_1024x768():
    windows_at(1024, 768)


def test_status_lines_wrap():
    """At 640 x 480 the longest settings line, slow motion and a file's
    fault all show at the top left, wrapped to the room left of the panel."""
    files = chamber_files()
    files["physics.txt"] = ALL_SETTINGS
    with reported(640, 480, files) as s:
        press_until(s, "bracketleft", lambda r: any(l.startswith("Step rate") for l in r.status),
                    "slow motion")
        with open(s.path("0.ctr"), "r+b") as f:
            f.truncate(len(f.read()) - 3)  # ends inside a record
        report = settled_report(s, lambda r: any("0.ctr" in l for l in r.status),
                                "640x480 status with the container file's fault")
        quit_program(s)
    status = report.windows[STATUS]
    expect_equal(report.status[0], "Step rate 1/2 (32 ms per step)", "the first status line")
    expect(report.status[1].startswith("Physics: gravity 0.0123456"), "the settings line %r"
           % report.status)
    expect(status.box[0] >= 0 and status.box[1] >= 0 and status.box[1] < 20,
           "the status overlay at the top left: %r" % status)
    expect(status.box[2] <= report.panel[0], "clear of the panel %r: %r" % (report.panel, status))


def test_many_balls():
    """Twelve shot balls: the panel keeps its title in the window and lists at
    most eight of them, then how many more there are; the status lines still
    keep clear of it."""
    glyphs = reference_glyphs()
    for width, height, listed in ((1024, 768, 8), (640, 480, 4)):
        with traced(width, height) as s:
            # The balls stay where they are shot; each press waits for its ball.
            press_until(s, "p", lambda r: "PAUSED" in r.status, "PAUSED")
            for shot in range(12):
                press_until(s, "b", lambda r: r.bodies >= 2 + shot, "ball %d" % (shot + 1))
            s.wait_for_frame(lambda f: any(l.startswith("... and ") for l in f),
                             what="twelve balls drawn")
            time.sleep(0.5)
            quit_program(s)
            overlay = overlays(s, glyphs, last=1)[-1]
        what = "%dx%d" % (width, height)
        lines = overlay.panel_lines
        expect_equal(lines[:3], ["Debug Data", lines[1], lines[2]], what + ": the panel's first lines")
        expect(lines[1].startswith("Active Debug") and lines[2].startswith("FPS"),
               "%s: %r" % (what, lines))
        volumes = [l for l in lines if l.startswith("Volume [")]
        expect_equal(volumes, ["Volume [%d]" % i for i in range(listed + 1)], what + ": balls listed")
        more = re.fullmatch(r"\.\.\. and (\d+) more balls", lines[-1])
        expect(more and int(more.group(1)) >= 12 - listed, "%s: the last line %r" % (what, lines[-1]))
        expect(overlay.panel[1] >= 0, "%s: the panel's top %r in the window" % (what, overlay.panel))
        check_clear_of_panel(overlay, what)


def test_ball_limit_notice():
    """B beyond 64 balls shoots nothing and says so at the top left."""
    notice = "No ball shot: 64 balls is the most"
    with reported(640, 480, chamber_files()) as s:
        press_until(s, "p", lambda r: "PAUSED" in r.status, "PAUSED")
        # Short presses until 64 balls are out (a slow frame may miss one),
        # never more than are still missing: a press past the limit would
        # show the notice before it is looked for.
        def shoot_the_rest():
            missing = 65 - s.windows_report().bodies
            if missing > 0:
                s.xdotool("key", "--delay", "100", *["b"] * min(8, missing))
            return s.windows_report().bodies >= 65
        s.wait_until(shoot_the_rest, timeout=120, what="64 balls shot")
        report = s.windows_report()
        expect_equal(report.bodies, 65, "the ball and 64 shot ones")
        expect(notice not in report.status, "no notice before the limit: %r" % report.status)
        report = press_until(s, "b", lambda r: notice in r.status, "the notice")
        quit_program(s)
    expect_equal(report.bodies, 65, "no ball beyond 64")
    expect(inside(report.windows[STATUS].box, (0, 0) + report.screen), "the notice in the window")


def modelview_frames(trace):
    """Per frame, the calls that set up the scene's view."""
    return [[c for c, _ in f] for f in
            frame_calls(trace, "glLoadIdentity|glPushMatrix|glRotatef|glTranslatef|glMultMatrixf|"
                               "glOrtho|glScalef|glCallList|glColor3f")]


def test_outside_view():
    """F7: the eye steps back from the ball and the ball is drawn; PageDown
    and the wheel move the eye; F7 again gives the ball's own view back."""
    with traced(640, 480) as s:
        tap(s, "p")  # a still scene
        time.sleep(0.5)
        tap(s, "F7")
        time.sleep(0.6)
        s.hold_for(["Next"], 0.6)   # PageDown: farther
        time.sleep(0.3)
        s.xdotool("click", "4")       # the wheel away: nearer
        time.sleep(0.6)
        tap(s, "F7")
        time.sleep(0.6)
        quit_program(s)
        frames = modelview_frames(s.trace)

    def eye_step(frame):
        # The view's first call after the scene's two pushes.
        i = frame.index("glPushMatrix()")
        first = frame[i + 2]
        return numbers(first)[2] if first.startswith("glTranslatef") else None

    frames = [f for f in frames if f.count("glPushMatrix()") >= 2 and "glOrtho" in "".join(f)]
    steps = [eye_step(f) for f in frames]
    runs = []
    for v in steps:
        if not runs or runs[-1][0] != v:
            runs.append([v, 0])
        runs[-1][1] += 1
    expect(runs[0][0] is None and runs[-1][0] is None, "the ball's own view first and last: %r" % runs)
    outside = [v for v in steps if v is not None]
    expect(outside and outside[0] == -0.25, "the eye 0.25 units behind the ball: %r" % runs[:3])
    expect(min(outside) < -0.3, "PageDown moves the eye away: %r" % runs)
    farthest = min(outside)
    after = outside[outside.index(farthest):]
    expect(any(abs(v / farthest - 1 / 1.2) < 1e-3 for v in after),
           "a wheel notch moves it 1.2 times nearer: %r" % runs)
    # From outside the ball is drawn: a sphere at its position in its own colour.
    drawn = [f for f in frames if "glColor3f(red = 0.3, green = 0.8, blue = 1)" in f]
    expect(len(drawn) > 5, "the ball drawn from outside in %d frames" % len(drawn))
    # F7 again: the scene is drawn as before F7, call for call (paused, so
    # the ball has not moved).
    def scene(frame):
        return frame[:[i for i, c in enumerate(frame) if c.startswith("glOrtho")][0]]

    before = steps.index(outside[0]) - 1
    expect_equal(scene(frames[-2]), scene(frames[before]), "the scene after F7 twice")


if __name__ == "__main__":
    run_test("layout_test.py", globals())
