"""Measures chamber.fit: the rollouts and wall time of each recovery case of
tests/python/test_fit.py, a fit on 2 threads against 1, and a rollout inside
a fit against a bare World.step of the same length.

    PYTHONPATH=build/python nice /usr/bin/python3 bench/python/fit.py build
"""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

import chamber

BOX = "room box\n  gravity 0.2 -1 0.1\n  box -2 0 -2  2 3 2\nend\n"
THROW = dict(start=(0, 1.5, 0), velocity=(0.03, 0.02, -0.02),
             pushes=[((0.05, 0, 0.03), 5, 15)])
CASES = [
    ("restitution, tangential", {"restitution": 0.7, "tangential": 0.8}, THROW, 0),
    ("damping, gravity", {"damping": 0.004, "gravity": 0.015}, THROW, 0),
    ("mass, restitution", {"mass": 4.0, "restitution": 0.6},
     dict(THROW, pushes=[((0.2, 0, 0.1), 5, 20)]), 0),
    ("restitution, gravity, noise 0.002", {"restitution": 0.7, "gravity": 0.015}, THROW, 0.002),
]


def record(ctr, truth, session, noise):
    rows, _ = chamber.simulate(ctr=ctr, steps=150, settings=list(truth.items()), **session)
    rows = rows[rows["body"] == 0]
    if noise:
        extra = np.random.default_rng(1).normal(0, noise, (len(rows), 3)).astype(np.float32)
        for axis, name in enumerate("xyz"):
            rows[name] += extra[:, axis]
    return rows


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
    print("| case | largest relative error | rollouts | wall, 1 thread (s) | "
          "wall, 2 threads (s) | 2 vs 1 |")
    print("|---|---|---|---|---|---|")
    for name, truth, session, noise in CASES:
        rows = record(ctr, truth, session, noise)
        # The least of three rounds, 1 and 2 threads in turn: the machine is
        # shared.
        walls = [float("inf"), float("inf")]
        for _ in range(3):
            for k, workers in enumerate((1, 2)):
                began = time.perf_counter()
                result = chamber.fit(rows, list(truth), ctr=ctr, workers=workers, **session)
                walls[k] = min(walls[k], time.perf_counter() - began)
        error = max(abs(result.settings[n] - v) / v for n, v in truth.items())
        print("| %s | %.2g | %d | %.2f | %.2f | %.2f× |" % (
            name, error, result.rollouts, walls[0], walls[1], walls[0] / walls[1]))
    # One rollout inside a fit (chamber-sim's session run, positions taken)
    # against a bare World.step of the same 150 steps.
    from chamber.session import rollout
    from chamber.fitting import make_session, quantities
    from chamber.recording import read_recording
    rows = record(ctr, {"restitution": 0.7}, THROW, 0)
    session = make_session(read_recording(rows), ["restitution"], ctr, None, THROW["start"],
                           THROW["velocity"], THROW["pushes"], (), (), 0, 150)
    with open(ctr, "rb") as f:
        session.ctr_bytes = f.read()
    changes = {"settings": [("restitution", 0.7)]}
    # Alternated, the best of several rounds: the machine is shared.
    per_rollout = per_world = float("inf")
    for _ in range(5):
        began = time.perf_counter()
        for _ in range(50):
            rollout(session, changes)
        per_rollout = min(per_rollout, (time.perf_counter() - began) / 50)
        began = time.perf_counter()
        for _ in range(50):
            world = chamber.World(ctr, start=THROW["start"], velocity=THROW["velocity"])
            world.step(150)
        per_world = min(per_world, (time.perf_counter() - began) / 50)
    # A batch of 8 rollouts the fit's way (each on a thread, chamber-sim's
    # run whole) against worlds stepped together with run_many, stopped
    # after every step to read the positions and push before the next.
    import concurrent.futures
    from chamber.session import rollout as one
    pool = concurrent.futures.ThreadPoolExecutor(2)
    per_batch = per_run_many = float("inf")
    for _ in range(5):
        began = time.perf_counter()
        list(pool.map(lambda _: one(session, changes), range(8)))
        per_batch = min(per_batch, time.perf_counter() - began)
        began = time.perf_counter()
        worlds = [chamber.World(ctr, start=THROW["start"], velocity=THROW["velocity"])
                  for _ in range(8)]
        for world in worlds:
            world.set("restitution", 0.7)
        track = np.empty((8, 150, 3), dtype=np.float32)
        for step in range(1, 151):
            if 5 <= step <= 15:
                for world in worlds:
                    world.push(THROW["pushes"][0][0])
            chamber.run_many(worlds, 1, threads=2)
            for i, world in enumerate(worlds):
                track[i, step - 1] = world.positions[0]
        per_run_many = min(per_run_many, time.perf_counter() - began)
    pool.shutdown()
    print()
    print("| 150 steps | ms |")
    print("|---|---|")
    print("| a rollout inside a fit | %.3f |" % (per_rollout * 1e3))
    print("| a new World and World.step(150) | %.3f |" % (per_world * 1e3))
    print("| 8 rollouts on 2 threads, the fit's way | %.3f |" % (per_batch * 1e3))
    print("| 8 worlds with run_many(worlds, 1, threads=2) step by step | %.3f |"
          % (per_run_many * 1e3))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build")
