"""Recovery cases of the fit: a random box of a room with tilted gravity, a
random throw with a push, three settings drawn at random, and a camera
track of the ball at 30 Hz with normal noise on each coordinate. Shared by
the fit's tests and its benchmark (bench/python/fit_recovery.py)."""
import math
import random
import subprocess

import numpy as np

import chamber

FITTED = ("restitution", "tangential", "gravity")
STEP_TIME = 0.016


class Case:
    """ctr: the container file; truth: {setting: value}; session: the true
    session's keywords; guess: the session the fit starts from (the launch
    a little off); track: (N, 4) t,x,y,z; clean: the positions at the
    track's times without noise."""

    def __init__(self, **fields):
        self.__dict__.update(fields)


def make_case(folder, chamber_build, seed, seconds, noise):
    rng = random.Random(seed)
    w, h, d = rng.uniform(3, 5), rng.uniform(2.5, 4), rng.uniform(3, 5)
    gravity = (rng.uniform(-0.3, 0.3), -1, rng.uniform(-0.3, 0.3))
    (folder / "box.txt").write_text(
        "room box\n  gravity %.3f %.3f %.3f\n  box %.3f 0 %.3f  %.3f %.3f %.3f\nend\n"
        % (gravity + (-w / 2, -d / 2, w / 2, h, d / 2)))
    subprocess.run([str(chamber_build), str(folder / "box.txt"), str(folder)], check=True,
                   capture_output=True, timeout=60)
    start = (rng.uniform(-0.5, 0.5), rng.uniform(0.5, h / 2), rng.uniform(-0.5, 0.5))
    velocity = tuple(rng.uniform(-0.04, 0.04) for _ in range(3))
    first = rng.randrange(5, 60)
    pushes = [((rng.uniform(-0.1, 0.1), rng.uniform(0, 0.05), rng.uniform(-0.1, 0.1)),
               first, first + rng.randrange(3, 15))]
    truth = {"restitution": rng.uniform(0.2, 0.8), "tangential": rng.uniform(0.5, 0.95),
             "gravity": rng.uniform(0.012, 0.03)}
    truth = {name: float(np.float32(value)) for name, value in truth.items()}
    session = dict(start=start, velocity=velocity, pushes=pushes)
    guess = dict(session, start=tuple(v + rng.uniform(-0.01, 0.01) for v in start),
                 velocity=tuple(v * rng.uniform(0.95, 1.05) for v in velocity))
    ctr = str(folder / "0.ctr")
    steps = int(math.ceil(seconds / STEP_TIME)) + 1
    rows, _ = chamber.simulate(ctr=ctr, steps=steps, settings=list(truth.items()), **session)
    rows = rows[rows["body"] == 0]
    step_times = np.concatenate([[0.0], rows["step"] * STEP_TIME])
    xyz = np.stack([np.concatenate([[np.float32(start[a])], rows[c]])
                    for a, c in enumerate("xyz")], axis=1).astype(np.float64)
    times = np.arange(1, int(seconds * 30) + 1) / 30.0
    clean = np.stack([np.interp(times, step_times, xyz[:, a]) for a in range(3)], axis=1)
    track = clean + np.random.default_rng(seed).normal(0, noise, clean.shape)
    return Case(ctr=ctr, truth=truth, session=session, guess=guess,
                track=np.column_stack([times, track]), clean=clean, noise=noise)


def rms_at_truth(case):
    """The rms distance between the track and the true run at its points:
    what the noise alone leaves."""
    difference = case.track[:, 1:] - case.clean
    return float(np.sqrt(np.mean(np.sum(difference ** 2, axis=1))))


def judged(case, result):
    """(every setting within 3 error bars of the truth, the verdict is
    reproduced, the rms within 10 % of the rms at the true settings)."""
    covered = all(result.errors[n] is not None and
                  abs(result.settings[n] - v) <= 3 * result.errors[n]
                  for n, v in case.truth.items())
    return covered, result.verdict == "reproduced", result.rms <= 1.1 * rms_at_truth(case)
