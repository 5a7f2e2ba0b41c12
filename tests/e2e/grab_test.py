"""End-to-end tests of the grab: a shot ball held from outside with Space
and dragged with the pointer, settling where it is pulled; the wheel moves
the target and never the view from outside (nor when turned over a window);
the session saved with F8 is reproduced byte for byte by chamber-sim."""

import math
import subprocess
import time

from harness import chamber_sim, tap, Session, chamber_files, expect, expect_equal, pixels, run_test


def rows_by_step(csv):
    """{step: {body: (x, y, z, vx, vy, vz)}} of a chamber-sim CSV."""
    rows = {}
    for line in csv.splitlines()[1:]:
        f = line.split(",")
        rows.setdefault(int(f[0]), {})[int(f[1])] = tuple(float(v) for v in f[2:8])
    return rows


def force_runs(options, body):
    """The (from, to) steps of the saved --force lines on body."""
    runs = []
    for line in options.splitlines():
        if line.startswith("--force %d:" % body):
            steps = line.split("@")[1].split(":")
            runs.append((int(steps[0]), int(steps[-1])))
    return sorted(runs)


def offset(rows, step):
    """The shot ball's place relative to the ball the eye rides on."""
    a, b = rows[step][1], rows[step][0]
    return tuple(a[i] - b[i] for i in range(3))


def distance(a, b):
    return math.sqrt(sum((a[i] - b[i]) ** 2 for i in range(3)))


def test_space_and_drag_hold_a_shot_ball_and_chamber_sim_repeats_it():
    with Session(chamber_files(), start=False) as s:
        s.report_windows()
        s.start()
        s.wait_for_count("Sandbox_Initialize", 1)
        wid = s.window()
        width, height = s.geometry(wid)
        s.wait_for_steps(190)  # the ball comes to rest (3 s at the normal rate)
        # Paused, a ball shot just in front of the ball; from outside, the
        # view turned half round (450 pixels at 0.4 degree each) puts it
        # between the eye and the ball, at the crosshair.
        tap(s, "p")
        tap(s, "b")
        tap(s, "F7")
        for _ in range(3):
            s.xdotool("mousemove_relative", "--", "150", "0")
            time.sleep(0.3)
        time.sleep(0.8)
        s.xdotool("keydown", "space")
        time.sleep(0.5)
        tap(s, "p")           # running, held
        s.wait_for_steps(125)  # settled: 16 steps bring it within 2 %
        s.xdotool("click", "4")  # two notches away: the target nearer
        s.xdotool("click", "4")
        s.wait_for_steps(125)
        tap(s, "p")           # paused while held: the ball stays at the crosshair
        s.xdotool("keyup", "space")
        # The pointer freed by the help window; a drag from the ball at the
        # window's centre to the right, resumed and held.
        tap(s, "F1")
        report = s.wait_for_windows(lambda r: "Keys (F1)" in r.windows, timeout=60,
                                   what="the help window")
        # Paused, the status says the step the Space hold ended at.
        step_lines = [l for l in report.status if l.startswith("Step ")]
        expect(step_lines, "a step line while paused: %r" % report.status)
        space_end = int(step_lines[0].split()[1].rstrip(","))
        for window in report.windows.values():
            left, top, right, bottom = window.box
            expect(not (left <= width / 2 <= right and top <= height / 2 <= bottom),
                   "the window's centre is clear of %r" % window)
        s.xdotool("mousemove", "--window", wid, str(width // 2), str(height // 2))
        time.sleep(0.3)
        s.xdotool("mousedown", "1")
        time.sleep(0.2)
        s.xdotool("mousemove", "--window", wid, str(width // 2 + 120), str(height // 2))
        time.sleep(0.3)
        # Still paused: the ball has not moved, and the violet line runs from
        # it at the centre to the target under the pointer.
        tap(s, "F12")
        shot = s.wait_until(lambda: [l for l in s.lines() if l.startswith("Screenshot saved")],
                            what="the screenshot")[0]
        w, h, raw = pixels(s.path(shot.split()[-1]))
        violet = 0
        for y in range(h // 2 - 15, h // 2 + 16):
            for x in range(w // 2 + 10, w // 2 + 110):
                r, g, b = raw[3 * (y * w + x):3 * (y * w + x) + 3]
                violet += b > 200 and 110 < r < 220 and 60 < g < 170
        expect(violet >= 20, "the grab's line drawn: %d violet pixels" % violet)
        tap(s, "p")
        s.wait_for_steps(125)
        tap(s, "p")
        s.xdotool("mouseup", "1")
        time.sleep(0.3)
        # The wheel over the help window scrolls it and leaves the eye.
        window = s.windows_report().windows
        left, top, right, bottom = list(window.values())[0].box
        s.xdotool("mousemove", "--window", wid, str(int((left + right) / 2)),
                  str(int((top + bottom) / 2)))
        time.sleep(0.3)
        s.xdotool("click", "5")
        time.sleep(0.5)
        tap(s, "F8")
        s.wait_until(lambda: "Replay saved: replay-0001.txt and replay-0001.csv" in s.lines(),
                     what="the replay saved")
        s.hold(["Escape"], lambda: not s.running(), what="the program to end")
        expect_equal(s.wait_exit(), 0, "exit code")

        options = s.read("replay-0001.txt")
        csv = s.read("replay-0001.csv")
        sim = subprocess.run([chamber_sim(), "--args", "replay-0001.txt"], cwd=s.dir, timeout=60,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        expect_equal(sim.returncode, 0, "chamber-sim exit code (%s)" % sim.stderr.decode())
        expect(sim.stdout.decode("latin-1") == csv, "chamber-sim printed the saved CSV")

        outside = [l for l in options.splitlines() if l.startswith("--view-outside ")]
        distances = {l.split()[1].split("@")[0] for l in outside}
        expect_equal(distances, {"0.25"}, "the view from outside never zoomed: %r" % outside)

        # Two holds of the shot ball (body 1): Space, then the drag.
        runs = force_runs(options, 1)
        expect(len(runs) >= 2, "forces on the shot ball in\n" + options)
        rows = rows_by_step(csv)
        first = runs[0][0]
        # Space: the ball, flying off at 0.02 a step, is held about 0.2 units
        # in front of the eye (0.25 behind the ball), then nearer after the
        # wheel: 0.25 - 0.2 / 1.44 units from the ball, and settled there.
        expect(first < space_end, "Space held before step %d: %r" % (space_end, runs[:3]))
        held = [offset(rows, step) for step in range(space_end - 10, space_end + 1)]
        expect(all(distance(h, held[-1]) < 1e-3 for h in held),
               "settled in the eye's frame: %r" % held)
        expect(abs(math.sqrt(sum(v * v for v in held[-1])) - (0.25 - 0.2 / 1.44)) < 0.02,
               "held at the wheel's nearer target: %r" % (held[-1],))
        # The drag: moved sideways from where Space left it, and settled.
        last = runs[-1][1]
        dragged = [offset(rows, step) for step in range(last - 10, last + 1)]
        expect(all(distance(d, dragged[-1]) < 1e-3 for d in dragged),
               "settled after the drag: %r" % dragged)
        expect(distance(dragged[-1], held[-1]) > 0.02,
               "the drag moved it: %r to %r" % (held[-1], dragged[-1]))


if __name__ == "__main__":
    run_test(__file__, globals())
