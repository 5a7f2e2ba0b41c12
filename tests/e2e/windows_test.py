"""End-to-end tests of the testbed's windows in the real program: the
settings window's slider changes a setting that F8's replay holds and
chamber-sim reproduces, the pointer with a window open and closed, the
timeline's slider, the windows' places file, a damaged font, the settings
keys from the window's first frame and the crosshair. Usage: windows_test.py NAME (one test per run)."""

import os
import re
import stat
import subprocess
import time

from harness import (chamber_sim, tap, Session, chamber_files, expect, expect_equal, frame_calls,
                     overlay_frames, run_test, trace_command)

# The settings window where the places file puts it (window pixels), and
# its restitution slider's row: below the title bar and three rows.
PLACES = ("[Window][Physics settings (F5)]\nPos=0,0\nSize=620,330\nCollapsed=0\n\n"
          "[Window][Keys (F1)]\nPos=0,0\nSize=200,150\nCollapsed=0\n\n")
RESTITUTION_Y = 117
SLIDER_FROM_X, SLIDER_TO_X = 150, 330
# The timeline where its place puts it: its step slider's row under the
# title bar, its newest end and its middle.
TIMELINE_Y = 40
TIMELINE_NEWEST_X, TIMELINE_MIDDLE_X = 588, 300
STEP_LINE = re.compile(r"Step (\d+), (\d+) back")
ANGLE = re.compile(r"Camera Angle: vec3f<(\S+), (\S+), (\S+)>")


def traced(files):
    s = Session(files, start=False)
    s.trace = os.path.join(s.dir, ".trace")
    s.start(trace_command(s.trace))
    s.wait_for_count("Sandbox_Initialize", 1, timeout=60)
    s.wid = s.window()
    time.sleep(1.0)
    return s


def move(s, x, y):
    s.xdotool("mousemove", "--window", s.wid, str(x), str(y))
    time.sleep(0.3)


def quit(s):
    s.hold(["Escape"], lambda: not s.running(), timeout=60, what="the program to end")
    expect_equal(s.wait_exit(60), 0, "exit code")


def angles(frames):
    """The camera's angles in each traced frame that shows them."""
    found = []
    for f in frames:
        for line in f:
            m = ANGLE.fullmatch(line)
            if m:
                found.append(tuple(float(v) for v in m.groups()))
    return found


def test_settings_slider_in_the_replay():
    files = chamber_files()
    files["testbed.ini"] = PLACES
    with traced(files) as s:
        tap(s, "F5")
        move(s, SLIDER_FROM_X, RESTITUTION_Y)
        s.xdotool("mousedown", "1")
        time.sleep(0.3)
        move(s, SLIDER_TO_X, RESTITUTION_Y)
        s.xdotool("mouseup", "1")
        time.sleep(0.5)
        s.hold_for(["Up"], 0.5)
        tap(s, "p")
        tap(s, "F8")
        s.wait_until(lambda: "Replay saved: replay-0001.txt and replay-0001.csv" in s.lines(), 30,
                     "the replay saved")
        quit(s)
        options = s.read("replay-0001.txt")
        expect(re.search(r"^--set restitution=[0-9.e-]+@\d+$", options, re.M),
               "the slider's change in\n" + options)
        sim = subprocess.run([chamber_sim(), "--args", "replay-0001.txt"], cwd=s.dir, timeout=60,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        expect_equal(sim.returncode, 0, "chamber-sim exit code (%s)" % sim.stderr.decode())
        expect(sim.stdout.decode("latin-1") == s.read("replay-0001.csv"),
               "chamber-sim printed the saved CSV")
        expect("Size=620,330" in s.read("testbed.ini"), "the places kept")


def test_pointer():
    files = chamber_files()
    files["testbed.ini"] = PLACES
    with traced(files) as s:
        move(s, 320, 240)
        tap(s, "F1")
        # A window open: a plain move turns nothing ...
        move(s, 420, 300)
        move(s, 330, 250)
        plain = len(overlay_frames(s.trace))
        # ... a right-button drag does, by mouse look's 0.4 degree a pixel.
        s.xdotool("mousedown", "3")
        time.sleep(0.3)
        move(s, 350, 250)
        s.xdotool("mouseup", "3")
        time.sleep(0.3)
        move(s, 330, 250)
        dragged = len(overlay_frames(s.trace))
        tap(s, "F1")
        # Every window closed: the mouse looks around as before.
        move(s, 340, 250)
        quit(s)
        frames = overlay_frames(s.trace)
    seen = angles(frames)
    expect(seen, "camera angles traced")
    before_drag = angles(frames[:plain])
    expect(all(a[:2] == (0, 0) for a in before_drag), "plain moves turn nothing: %r" % before_drag[-3:])
    after_drag = angles(frames[:dragged])[-1]
    expect_equal(after_drag[1], -8, "the yaw after a 20-pixel right drag")
    expect(seen[-1][1] != after_drag[1], "with the windows closed the mouse looks: %r" % (seen[-1],))


def test_timeline():
    """L opens the timeline; a drag along its slider shows an older state,
    as "," does, and the step line says how far back."""
    files = chamber_files()
    files["testbed.ini"] = "[Window][Timeline (L)]\nPos=0,0\nSize=600,110\nCollapsed=0\n\n"
    with Session(files, start=False) as s:
        s.report_windows()
        s.start()
        s.wait_for_count("Sandbox_Initialize", 1, timeout=60)
        s.wid = s.window()
        s.wait_for_steps(90)  # steps to go back through
        tap(s, "p")
        s.wait_for_windows(lambda r: "PAUSED" in r.status, what="PAUSED")
        tap(s, "l")
        s.wait_for_windows(lambda r: "Timeline (L)" in r.windows, what="the timeline window")
        move(s, TIMELINE_NEWEST_X, TIMELINE_Y)
        s.xdotool("mousedown", "1")
        time.sleep(0.3)
        move(s, TIMELINE_MIDDLE_X, TIMELINE_Y)
        s.xdotool("mouseup", "1")
        report = s.wait_for_windows(lambda r: any(STEP_LINE.fullmatch(l) for l in r.status),
                                    what="a step line")
        quit(s)
    lines = [l for l in report.status if STEP_LINE.fullmatch(l)]
    step, back = (int(v) for v in STEP_LINE.fullmatch(lines[0]).groups())
    expect(back > 10 and abs(step - back) < (step + back) / 4,
           "half way back along the slider: %r" % lines[0])


def click(s):
    """A left click held long enough for a frame to see it."""
    s.xdotool("mousedown", "1")
    time.sleep(0.3)
    s.xdotool("mouseup", "1")
    time.sleep(0.5)


def outlined_frames(trace):
    """For each traced frame, whether it draws the inspector's outline (its
    colour, which nothing else uses)."""
    return [any("glColor3f(red = 1, green = 0.25, blue = 1)" in line for line, _ in frame)
            for frame in frame_calls(trace, "glColor3f")]


def test_inspector_picks_the_body_at_the_crosshair():
    with traced(chamber_files()) as s:
        # Shot while paused, the ball waits just in front of the eye.
        tap(s, "p")
        tap(s, "b")
        before = len(overlay_frames(s.trace))
        tap(s, "i")
        time.sleep(0.5)
        quit(s)
        outlined = outlined_frames(s.trace)
    expect(not any(outlined[:before]), "no outline before I")
    expect(any(outlined[before:]), "the shot ball outlined once I picked it")


def test_inspector_picks_the_body_clicked():
    files = chamber_files()
    files["testbed.ini"] = PLACES  # the keys' window in the top left corner
    with traced(files) as s:
        tap(s, "p")
        tap(s, "b")
        tap(s, "F1")  # the pointer free
        width, height = s.geometry(s.wid)
        move(s, width - 20, 20)  # far beside the ball: nothing
        click(s)
        beside = len(overlay_frames(s.trace))
        move(s, width // 2, height // 2)
        click(s)
        quit(s)
        outlined = outlined_frames(s.trace)
    expect(not any(outlined[:beside]), "no outline after a click beside every body")
    expect(any(outlined[beside:]), "the shot ball outlined once clicked")


def test_places_file_only_once_a_window_opened():
    with traced(chamber_files()) as s:
        tap(s, "p")
        tap(s, "p")
        quit(s)
        expect(not os.path.exists(s.path("testbed.ini")), "no window, no places file")
    with traced(chamber_files()) as s:
        tap(s, "F5")
        tap(s, "F5")
        quit(s)
        expect("[Window][Physics settings (F5)]" in s.read("testbed.ini"), "the places file")


def test_damaged_font():
    """A "vera.ttf" that is empty, not a font or cut short: the windows open
    in ImGui's own font and the program goes on (the debug panel shows no
    text, as the chamber's own font reader leaves it)."""
    vera = chamber_files()["vera.ttf"]
    for what, font in (("empty", b""), ("not a font", bytes(range(256)) * 200),
                       ("cut short", vera[:30000])):
        files = chamber_files()
        files["vera.ttf"] = font
        with Session(files, start=False) as s:
            s.report_windows()
            s.start()
            s.wait_for_count("Core_MainLoop", 1, timeout=60)
            s.wid = s.window()
            tap(s, "p")
            tap(s, "F1")
            s.wait_for_windows(lambda r: "Keys (F1)" in r.windows and "PAUSED" in r.status,
                               what="%s: the help window and the status" % what)
            time.sleep(0.5)
            expect(s.running(), "%s: still running" % what)
            quit(s)


def test_hostile_places_and_font():
    """A "testbed.ini" that is a named pipe, a link to an endless device or
    far too large (ImGui's reader takes time growing with the square of its
    windows), and a "vera.ttf" that is a named pipe: F1 opens the help
    window at once, the file is said not read, and nothing is written over
    the pipe or through the link (the file too large is the program's own,
    and takes the windows' places at the end)."""
    sections = "".join("[Window][w%d]\nPos=0,0\n\n" % i for i in range(200000))
    cases = (
        ("testbed.ini", "a named pipe", lambda path: os.mkfifo(path),
         "testbed.ini not read: Is a named pipe"),
        ("testbed.ini", "a link to /dev/zero", lambda path: os.symlink("/dev/zero", path),
         "testbed.ini not read: Is a device"),
        ("testbed.ini", "200,000 windows", lambda path: open(path, "w").write(sections),
         "testbed.ini not read: larger than 16 KiB"),
        ("vera.ttf", "a named pipe", lambda path: os.mkfifo(path), None),
    )
    for name, what, make, said in cases:
        files = chamber_files()
        files.pop(name, None)
        with Session(files, start=False) as s:
            make(s.path(name))
            before = os.lstat(s.path(name))
            s.report_windows()
            s.start()
            s.wait_for_count("Core_MainLoop", 1, timeout=60)
            s.wid = s.window()
            tap(s, "F1")
            s.wait_for_windows(lambda r: "Keys (F1)" in r.windows,
                               what="%s %s: the help window" % (name, what))
            quit(s)
            if said:
                expect(said in s.lines(), "%s %s: said once in\n%s" % (name, what, s.output()))
            after = os.lstat(s.path(name))
            if stat.S_ISREG(before.st_mode):
                expect(len(s.read(name)) < 4096, "%s %s: the places written" % (name, what))
            else:
                expect((after.st_mode, after.st_ino) == (before.st_mode, before.st_ino),
                       "%s %s: left as it was" % (name, what))


def report_fields(s, name):
    """The fields of the report's lines of that name (the settings window's
    "selected" line, "typing"), as the program last wrote them."""
    try:
        text = s.read_report()
    except FileNotFoundError:
        return []
    return [line.split("\t")[1:] for line in text.splitlines() if line.split("\t")[0] == name]


def test_settings_keys_from_the_first_frame():
    """F5, then at once Tab and "=": Tab selects the next setting and "="
    raises it; neither enters a field or types into one."""
    with Session(chamber_files(), start=False) as s:
        s.report_windows()
        s.read_report = lambda: open(s.report_path, encoding="utf-8").read()
        s.start()
        s.wait_for_count("Core_MainLoop", 1, timeout=60)
        s.wid = s.window()
        s.hold(["F5"], lambda: report_fields(s, "selected"), what="the settings window")
        s.hold(["Tab"], lambda: report_fields(s, "selected")[0][0] == "integration",
               what="Tab selecting integration")
        s.hold(["equal"], lambda: report_fields(s, "selected")[0][1] != "0.5",
               what='"=" raising integration')
        selected = report_fields(s, "selected")[0]
        typing = report_fields(s, "typing")
        s.hold(["F5"], lambda: not report_fields(s, "selected"), what="the window closed")
        report = s.wait_for_windows(lambda r: any(l.startswith("Physics: ") for l in r.status),
                                    what="the settings line")
        quit(s)
    expect_equal(selected, ["integration", "0.55"], "the setting under the highlight raised")
    expect_equal(typing, [["0"]], "no field typed into")
    expect_equal([l for l in report.status if l.startswith("Physics: ")],
                 ["Physics: integration 0.55"], "the settings line")


def crosshair_frames(trace):
    """For each traced frame: whether it draws the crosshair (its dark
    underlay, three pixels wide in black) and the outline of the body it
    aims at (mint, which nothing else uses)."""
    found = []
    for frame in frame_calls(trace, "glLineWidth|glColor3f"):
        calls = [c for c, _ in frame]
        cross = any(a == "glLineWidth(width = 3)" and b == "glColor3f(red = 0, green = 0, blue = 0)"
                    for a, b in zip(calls, calls[1:]))
        aimed = "glColor3f(red = 0.3, green = 1, blue = 0.7)" in calls
        found.append((cross, aimed))
    return found


def test_crosshair_once_the_testbed_is_in_use():
    """No crosshair before a testbed key; after P, the cross at the view's
    centre in every frame, and a ball shot in front of the eye outlined as
    the body Space or I would take."""
    with traced(chamber_files()) as s:
        # The trace lags the screen: frames counted now were all drawn
        # before the key.
        s.wait_for_frame(lambda f: f[0] == "Debug Data", what="frames before any key")
        before = len(overlay_frames(s.trace))
        tap(s, "p")
        tap(s, "b")
        s.wait_for_frame(lambda f: "Volume [1]" in f, what="the shot ball listed")
        quit(s)
        frames = crosshair_frames(s.trace)
    expect(before > 0, "frames traced before any key: %d" % before)
    expect(not any(cross or aimed for cross, aimed in frames[:before]),
           "nothing drawn before a testbed key")
    expect(frames[-1][0], "the crosshair in the last frame")
    expect(frames[-1][1], "the shot ball at the crosshair outlined")


if __name__ == "__main__":
    run_test(__file__, globals())
