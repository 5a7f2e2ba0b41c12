"""Measures chamber.fit: the rollouts and wall time of each recovery case of
tests/python/test_fit.py with the default starts beside a single start, a
fit on 2 threads against 1 (in wall time, and
as the CPU time of the one-thread fit predicts it for two idle cores), and
a rollout inside a fit against a bare World.step of the same length.

    PYTHONPATH=build/python nice /usr/bin/python3 bench/python/fit.py build
"""
import math
import os
import random
import subprocess
import sys
import tempfile
import time

import numpy as np

import chamber
from chamber import session as session_module

BOX = "room box\n  gravity 0.2 -1 0.1\n  box -2 0 -2  2 3 2\nend\n"
THROW = dict(start=(0, 1.5, 0), velocity=(0.03, 0.02, -0.02),
             pushes=[((0.05, 0, 0.03), 5, 15)])
# A guess of the launch, for the fits that look for it too.
GUESS = dict(start=(0.01, 1.49, 0.01), velocity=(0.031, 0.019, -0.0205))
# Twenty more balls resting in the room from the start, in the ball's way:
# rollouts twenty times heavier.
_spot = random.Random(5)
CROWD = [((_spot.uniform(-1.8, 1.8), _spot.uniform(0.2, 2.8), _spot.uniform(-1.8, 1.8)),
          (0, 0, 0), 1) for _ in range(20)]
# Rounds of each fit on 1 and on 2 threads, the least wall time of each kept.
ROUNDS = 5
# (name, settings recorded and fitted, session recorded, noise, fit_start
# [, steps recorded, 150 when not given]): a fit of the start begins from
# GUESS.
CASES = [
    ("restitution, tangential", {"restitution": 0.7, "tangential": 0.8}, THROW, 0, False),
    ("damping, gravity", {"damping": 0.004, "gravity": 0.015}, THROW, 0, False),
    ("mass, restitution", {"mass": 4.0, "restitution": 0.6},
     dict(THROW, pushes=[((0.2, 0, 0.1), 5, 20)]), 0, False),
    ("restitution, gravity, noise 0.002", {"restitution": 0.7, "gravity": 0.015}, THROW, 0.002,
     False),
    ("restitution and the launch (7 quantities)", {"restitution": 0.7}, THROW, 0, True),
    ("the same among 20 resting balls", {"restitution": 0.7}, dict(THROW, bodies=CROWD), 0, True),
    # A fit that takes long enough for threads to matter: ten seconds of
    # recording (625 steps) among the 20 balls.
    ("the same, 10 s recorded (625 steps)", {"restitution": 0.7}, dict(THROW, bodies=CROWD), 0,
     True, 625),
]


def record(ctr, truth, session, noise, steps=150):
    rows, _ = chamber.simulate(ctr=ctr, steps=steps, settings=list(truth.items()), **session)
    rows = rows[rows["body"] == 0]
    if noise:
        extra = np.random.default_rng(1).normal(0, noise, (len(rows), 3)).astype(np.float32)
        for axis, name in enumerate("xyz"):
            rows[name] += extra[:, axis]
    return rows


class BatchClock:
    """Counts the batches of rollouts a fit runs and the CPU time of this
    thread inside them (the whole of a batch on one thread)."""

    def __init__(self):
        self.batches = []  # (rollouts, CPU seconds)
        self._run = session_module.rollouts

    def __enter__(self):
        def timed(session, changes, threads=1):
            began = time.thread_time()
            out = self._run(session, changes, threads)
            self.batches.append((len(changes), time.thread_time() - began))
            return out
        session_module.rollouts = timed
        return self

    def __exit__(self, *_):
        session_module.rollouts = self._run


def predicted_two_threads(total_cpu, batches):
    """The wall time of the fit on two idle cores that its one-thread CPU
    times predict: the Python around the batches as it was, each batch of n
    rollouts as long as its ceil(n / 2) rollouts on the busier thread."""
    inside = sum(cpu for _, cpu in batches)
    return total_cpu - inside + sum(cpu * math.ceil(n / 2) / n for n, cpu in batches)


def main(build):
    folder = tempfile.mkdtemp()
    with open(os.path.join(folder, "box.txt"), "w") as f:
        f.write(BOX)
    subprocess.run([os.path.join(build, "tools", "chamber-build", "chamber-build"),
                    os.path.join(folder, "box.txt"), folder], check=True, capture_output=True)
    ctr = os.path.join(folder, "0.ctr")
    # Imports and first calls out of the figures.
    chamber.fit(record(ctr, {"restitution": 0.7}, THROW, 0)[:40], ["restitution"], ctr=ctr,
                steps=40, **THROW)
    print("load average before: %.2f %.2f %.2f" % os.getloadavg())
    print()
    print("| case | starts | largest relative error | rollouts | batches | wall, 1 thread (s) | "
          "wall, 2 threads (s) | 2 vs 1 | CPU, 1 thread (s) | of it in the batches | "
          "the batches' own bound on 2 threads | 2 vs 1 predicted by CPU time |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for (name, truth, session, noise, fit_start, *steps), starts in (
            (case, starts) for case in CASES for starts in (1, 8)):
        rows = record(ctr, truth, session, noise, *steps)
        if fit_start:
            session = dict(session, **GUESS)
        # The least of five rounds, 1 and 2 threads in turn: the machine is
        # shared.
        walls = [float("inf"), float("inf")]
        best_cpu = float("inf")
        for _ in range(ROUNDS):
            for k, workers in enumerate((1, 2)):
                with BatchClock() as clock:
                    began, began_cpu = time.perf_counter(), time.process_time()
                    result = chamber.fit(rows, list(truth), ctr=ctr, workers=workers,
                                         fit_start=fit_start, starts=starts, **session)
                    wall = time.perf_counter() - began
                    cpu = time.process_time() - began_cpu
                walls[k] = min(walls[k], wall)
                if workers == 1 and cpu < best_cpu:
                    best_cpu, batches = cpu, clock.batches
        error = max(abs(result.settings[n] - v) / v for n, v in truth.items())
        inside = sum(c for _, c in batches)
        bound = sum(n for n, _ in batches) / sum(math.ceil(n / 2) for n, _ in batches)
        print("| %s | %d | %.2g | %d | %d | %.2f | %.2f | %.2f× | %.3f | %.0f %% | %.2f× "
              "| %.2f× |" % (name, starts, error, result.rollouts, len(batches), walls[0],
                             walls[1], walls[0] / walls[1], best_cpu, 100 * inside / best_cpu,
                             bound, best_cpu / predicted_two_threads(best_cpu, batches)))
    print()
    print("load average after: %.2f %.2f %.2f" % os.getloadavg())
    # One rollout inside a fit (a batch of them in C++, and the plain way:
    # simulate() of the session with the positions taken from its rows)
    # against a bare World.step of the same 150 steps.
    from chamber.fitting import make_session
    from chamber.recording import read_recording
    from chamber.session import positions_of, session_start, simulate_keywords
    rows = record(ctr, {"restitution": 0.7}, THROW, 0)
    session = make_session(read_recording(rows), ["restitution"], ctr, None, THROW["start"],
                           THROW["velocity"], THROW["pushes"], (), (), 0, 150)
    with open(ctr, "rb") as f:
        session.ctr_bytes = f.read()
    changes = {"settings": [("restitution", 0.7)]}

    def plain(_=None):
        rows, _ = chamber.simulate(**simulate_keywords(session, changes))
        return positions_of(session, rows, session_start(session))

    import concurrent.futures
    pool = concurrent.futures.ThreadPoolExecutor(2)

    def world():
        w = chamber.World(ctr, start=THROW["start"], velocity=THROW["velocity"])
        w.step(150)

    def run_many_step_by_step():
        worlds = [chamber.World(ctr, start=THROW["start"], velocity=THROW["velocity"])
                  for _ in range(8)]
        for w in worlds:
            w.set("restitution", 0.7)
        track = np.empty((8, 150, 3), dtype=np.float32)
        for step in range(1, 151):
            if 5 <= step <= 15:
                for w in worlds:
                    w.push(THROW["pushes"][0][0])
            chamber.run_many(worlds, 1, threads=2)
            for i, w in enumerate(worlds):
                track[i, step - 1] = w.positions[0]

    # (label, call, rollouts per call), measured in turn, the best of
    # several rounds: the machine is shared.
    measures = [
        ("a batch of 50 rollouts in one call, 1 thread",
         lambda: session_module.rollouts(session, [changes] * 50, 1), 50),
        ("a batch of 50 rollouts in one call, 2 threads",
         lambda: session_module.rollouts(session, [changes] * 50, 2), 50),
        ("a rollout the plain way: simulate() and its rows", plain, 1),
        ("a new World and World.step(150)", world, 1),
        ("8 rollouts in one batch call, 1 thread",
         lambda: session_module.rollouts(session, [changes] * 8, 1), 8),
        ("8 rollouts in one batch call, 2 threads",
         lambda: session_module.rollouts(session, [changes] * 8, 2), 8),
        ("8 rollouts on 2 threads: the plain way on a pool of 2 threads",
         lambda: list(pool.map(plain, range(8))), 8),
        ("8 worlds with run_many(worlds, 1, threads=2) step by step",
         run_many_step_by_step, 8),
    ]
    best = {label: [float("inf"), float("inf")] for label, _, _ in measures}
    for _ in range(7):
        for label, call, _ in measures:
            repeats = 5 if label.startswith(("8 ", "a batch")) else 50
            began, began_cpu = time.perf_counter(), time.process_time()
            for _ in range(repeats):
                call()
            wall = (time.perf_counter() - began) / repeats
            cpu = (time.process_time() - began_cpu) / repeats
            best[label][0] = min(best[label][0], wall)
            best[label][1] = min(best[label][1], cpu)
    pool.shutdown()
    print()
    print("| 150 steps | wall per call (ms) | CPU per call (ms) | rollouts per call |")
    print("|---|---|---|---|")
    for label, _, count in measures:
        print("| %s | %.3f | %.3f | %d |" % (label, best[label][0] * 1e3, best[label][1] * 1e3,
                                             count))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build")
