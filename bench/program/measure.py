"""Measures the real program under Xvfb and llvmpipe with the shipped
chamber: start-up time, frame cost, and resident memory.

usage: python3 bench/program/measure.py [BUILD_DIR] [--instruments | --windows]   (default: build)

With --instruments it measures only the frame cost: every instrument off;
F2 (rooms, the ball's highlighted), F3 (contacts) and F4 (plots) on; 64 shot
balls; and both together, taking turns in one run. With --windows it
measures the frame cost with 64 shot balls: live with no testbed window, and
in a replay of them at the normal rate with no window and with the help
(F1), plots (F4, with the step profile open under its charts), settings (F5)
and timeline windows open, taking turns. (The timeline shows while paused
or during a replay: a replay keeps the physics stepping as a live session
does, so both replay set-ups step the same 65 bodies.)

Start-up: from just before exec to the return of the second buffer swap
(the first is the cleared frame the size callback presents; the second is
the first frame of the main loop, which shows the chamber), median of 15
runs. Frame cost: the time between two swaps minus the time slept in
between, i.e. one frame's update, render and swap, over about 5 seconds of
frames; with --windows also the process's CPU time between two swaps (the
driver's drawing threads included), the figure a loaded machine disturbs
least. Memory: VmRSS after start-up and after 20 Alt+Enter rebuilds."""

import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
ARGS = [a for a in sys.argv[1:] if not a.startswith("--")]
os.environ["CHAMBER_BUILD_DIR"] = os.path.abspath(ARGS[0] if ARGS else "build")

from harness import Session, chamber_files, program  # noqa: E402

BUILD = os.environ["CHAMBER_BUILD_DIR"]
TIMER = os.path.join(BUILD, "bench", "program", "libchamber_frame_timer.so")


def swaps(log):
    with open(log) as f:
        return [(float(t), float(slept), float(cpu)) for _, t, slept, cpu in
                (line.split() for line in f)]


def startup(runs=15):
    times = []
    with Session(files=chamber_files(), start=False) as s:
        for _ in range(runs):
            log = os.path.join(s.dir, ".frames")
            env = dict(s.env, LD_PRELOAD=TIMER, CHAMBER_FRAME_LOG=log, CHAMBER_EXIT_AFTER_SWAPS="2")
            began = time.time()
            subprocess.run([program()], cwd=s.dir, env=env, stdout=subprocess.DEVNULL, timeout=60)
            times.append(swaps(log)[1][0] - began)
    return times


DRAWINGS = ["F2", "F2", "F3", "F4"]  # rooms with the ball's highlighted, contacts, plots
SHOTS = ["b"] * 64


def press(s, keys):
    """Presses each key in turn; returns the time the last one went up."""
    for key in keys:
        s.hold_for([key], 0.04)
        time.sleep(0.04)
    return time.time()


def costs_after(record, start):
    """(wall, CPU) seconds of each frame after start: the wall time between
    two swaps less the time slept, and the process's CPU time between them."""
    return [(t1 - t0 - slept, cpu) for (t0, _, _), (t1, slept, cpu) in zip(record, record[1:])
            if t0 > start]


def frames(seconds=5.0, keys=()):
    with Session(files=chamber_files(), start=False) as s:
        log = os.path.join(s.dir, ".frames")
        s.env.update(LD_PRELOAD=TIMER, CHAMBER_FRAME_LOG=log)
        s.start()
        s.wait_for_count("Core_MainLoop", 1, timeout=60)
        s.window()
        keys_done = press(s, keys)
        time.sleep(seconds)
        s.hold(["Escape"], lambda: not s.running(), what="the end")
        record = swaps(log)
    # Skip the first second, when shaders are compiled on first use, and the
    # frames in which the keys were being pressed.
    start = max(record[0][0] + 1.0, keys_done + 0.2)
    return costs_after(record, start)


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def memory(rebuilds=20):
    with Session(files=chamber_files()) as s:
        s.wait_for_count("Core_MainLoop", 1, timeout=60)
        s.window()
        time.sleep(1.0)
        before = rss_kib(s.proc.pid)
        for i in range(rebuilds):
            s.hold(["Alt_L", "Return"],
                   lambda: s.lines().count("Sandbox_LoadTextures") >= i + 2, what="a rebuild")
            s.window()
        time.sleep(1.0)
        after = rss_kib(s.proc.pid)
        s.hold(["Escape"], lambda: not s.running(), what="the end")
    return before, after


def describe(costs):
    costs = sorted(costs)
    return "median %.3f ms, 90th percentile %.3f ms over %d frames" % (
        1000 * statistics.median(costs), 1000 * costs[int(0.9 * len(costs))], len(costs))


def wall(costs):
    return [w for w, _ in costs]


def cpu(costs):
    return [c for _, c in costs]


def compare_instruments(rounds=3):
    """The three set-ups take turns, so that the load of a shared machine
    falls on all of them alike."""
    setups = [("instruments off", []), ("F2 F3 F4 on", DRAWINGS),
              ("64 shot balls", SHOTS), ("F2 F3 F4 on and 64 shot balls", DRAWINGS + SHOTS)]
    costs = {name: [] for name, _ in setups}
    for _ in range(rounds):
        for name, keys in setups:
            costs[name] += wall(frames(keys=keys))
    off = statistics.median(costs["instruments off"])
    for name, _ in setups:
        print("frame cost, %s: %s; %.2f x off" % (name, describe(costs[name]),
                                                  statistics.median(costs[name]) / off))


WINDOWS = ["F1", "F4", "F5"]  # help, plots with the step profile, physics settings
# The names the windows report gives them, by their start; the timeline
# shows by itself during a replay once another window is open.
WINDOW_NAMES = ["Keys (F1)", "Plots: ", "Physics settings (F5)", "Timeline (L)"]
REPLAY = "shots-replay.txt"
REPLAY_STEPS = 30000  # eight minutes at the normal rate: it never ends while measured


def shots_replay():
    """A replay of 64 balls shot with B from the start position, recorded
    by the program itself (F8), made long enough to outlast a measurement.
    Its view lines are left out: the view never turned, and a replay
    without them keeps the view as it is."""
    with Session(files=chamber_files(), start=False) as s:
        s.report_windows()
        s.start()
        s.wait_for_count("Core_MainLoop", 1, timeout=60)
        s.window()
        s.wait_for_windows(lambda r: True, what="the first report")

        def shoot_the_rest():
            missing = 65 - s.windows_report().bodies
            if missing > 0:
                press(s, ["b"] * min(8, missing))
            return s.windows_report().bodies >= 65
        s.wait_until(shoot_the_rest, timeout=120, what="64 balls shot")
        s.hold(["F8"], lambda: os.path.exists(s.path("replay-0001.txt")), what="the replay saved")
        s.hold(["Escape"], lambda: not s.running(), what="the end")
        recorded = s.read("replay-0001.txt").splitlines()
    kept = []
    for line in recorded:
        if line.startswith("--view-"):
            continue
        if line.startswith("--steps "):
            line = "--steps %d" % REPLAY_STEPS
        kept.append(line)
    return "\n".join(kept) + "\n"


def replay_frames(replay, keys, seconds=5.0):
    """Frame costs while the replay plays with 64 balls out, after keys were
    pressed; checks, in the program's windows report, that exactly the
    windows asked for show all through. The report's file is written in
    every frame of both set-ups alike (the step line changes)."""
    files = chamber_files()
    files[REPLAY] = replay
    with Session(files=files, start=False) as s:
        log = os.path.join(s.dir, ".frames")
        s.env.update(LD_PRELOAD=TIMER, CHAMBER_FRAME_LOG=log)
        s.report_windows()
        s.start([program(), "--replay", REPLAY])
        s.wait_for_count("Core_MainLoop", 1, timeout=60)
        s.window()
        s.wait_for_windows(lambda r: r.bodies >= 65, timeout=120, what="64 balls out")
        # Held for longer than the slowest of these frames, so none is missed.
        for key in keys:
            s.hold_for([key], 0.15)
            time.sleep(0.15)
        expected = WINDOW_NAMES if keys else []

        def shown(report):
            names = [n for n in report.windows if n != "Status"]
            return (len(names) == len(expected) and
                    all(any(n.startswith(e) for n in names) for e in expected))
        s.wait_for_windows(shown, what="the windows %r" % expected)
        keys_done = time.time()
        time.sleep(seconds)
        report = s.windows_report()
        if not shown(report) or not any(l.endswith("(replay)") for l in report.status):
            raise AssertionError("not the replay with %r: %r" % (expected, report.status))
        s.hold(["Escape"], lambda: not s.running(), what="the end")
        record = swaps(log)
    start = max(record[0][0] + 1.0, keys_done + 0.2)
    return costs_after(record, start)


def compare_windows(rounds=3):
    """64 shot balls live with no window, and in their replay with no window
    and with every testbed window open, taking turns."""
    replay = shots_replay()
    setups = [("64 shot balls live, no window", lambda: frames(keys=SHOTS)),
              ("64 shot balls in a replay, no window", lambda: replay_frames(replay, [])),
              ("64 shot balls in a replay, F1 F4 F5 and the timeline open",
               lambda: replay_frames(replay, WINDOWS))]
    costs = {name: [] for name, _ in setups}
    for _ in range(rounds):
        for name, measure in setups:
            costs[name] += measure()
    none = [statistics.median(times(costs[setups[1][0]])) for times in (wall, cpu)]
    for name, _ in setups:
        for what, times, base in (("wall", wall, none[0]), ("CPU", cpu, none[1])):
            print("frame cost (%s), %s: %s; %.2f x the replay with no window" % (
                what, name, describe(times(costs[name])), statistics.median(times(costs[name])) / base))


def main():
    if "--instruments" in sys.argv[1:]:
        compare_instruments()
        return
    if "--windows" in sys.argv[1:]:
        compare_windows()
        return
    times = startup()
    print("start-up: median %.1f ms, min %.1f ms, max %.1f ms over %d runs" % (
        1000 * statistics.median(times), 1000 * min(times), 1000 * max(times), len(times)))
    costs = sorted(wall(frames()))
    print("frame cost: median %.3f ms, 90th percentile %.3f ms over %d frames" % (
        1000 * statistics.median(costs), 1000 * costs[int(0.9 * len(costs))], len(costs)))
    before, after = memory()
    print("resident: %.1f MiB after start-up, %.1f MiB after 20 rebuilds (+%.1f MiB)" % (
        before / 1024, after / 1024, (after - before) / 1024))


if __name__ == "__main__":
    main()
