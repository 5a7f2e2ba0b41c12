"""Measures how far chamber.fit can be trusted and what it costs: the
recovery study (random rooms and throws, three settings and the launch
fitted from a noisy 30 Hz camera track) with the default starts beside a
single start, and the realistic 16 s track on 1 and 2 threads.

    PYTHONPATH=build/python /usr/bin/python3 bench/python/fit_recovery.py build [CASES]

CASES (default 40) is the number of recovery cases, half with noise 0.002
and half with 0.005, tracks of 10 to 20 s.
"""
import os
import pathlib
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests" / "python"))
import chamber  # noqa: E402
import recovery  # noqa: E402


def timed_fit(case, starts, workers=None):
    began, began_cpu = time.perf_counter(), time.process_time()
    result = chamber.fit(case.track, list(case.truth), ctr=case.ctr, fit_start=True,
                         starts=starts, workers=workers, **case.guess)
    return result, time.perf_counter() - began, time.process_time() - began_cpu


def study(build, cases):
    chamber_build = pathlib.Path(build) / "tools" / "chamber-build" / "chamber-build"
    print("| case | noise | seconds | starts | rollouts | wall (s) | CPU (s) | rms / rms at truth "
          "| within 3 error bars | verdict |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    tally = {1: [0, 0, 0], 8: [0, 0, 0]}
    for seed in range(cases):
        noise = 0.002 if seed % 2 == 0 else 0.005
        seconds = 10 + (seed * 7919 % 11)
        folder = pathlib.Path(tempfile.mkdtemp())
        case = recovery.make_case(folder, chamber_build, seed, seconds, noise)
        truth_rms = recovery.rms_at_truth(case)
        for starts in (1, 8):
            result, wall, cpu = timed_fit(case, starts)
            covered, reproduced, close = recovery.judged(case, result)
            for k, flag in enumerate((covered, reproduced, close)):
                tally[starts][k] += flag
            print("| %d | %g | %d | %d | %d | %.1f | %.1f | %.3f | %s | %s |" % (
                seed, noise, seconds, starts, result.rollouts, wall, cpu,
                result.rms / truth_rms, "yes" if covered else "no", result.verdict))
            sys.stdout.flush()
    print()
    for starts, (covered, reproduced, close) in tally.items():
        print("starts %d: within 3 error bars %d of %d, reproduced %d, rms within 10 %% of the "
              "truth's %d" % (starts, covered, cases, reproduced, close))


def realistic(build):
    """The 16 s track at 30 Hz, noise 0.005, restitution 0.3, tangential
    0.8, gravity 0.025, in the shipped chamber; the launch guessed off."""
    ctr = str(pathlib.Path(build) / "run" / "0.ctr")
    session = dict(start=(0, 0.5, 0), velocity=(0.04, 0.05, 0.01),
                   pushes=[((0, 0, 0.05), 30, 40)])
    truth = {"restitution": 0.3, "tangential": 0.8, "gravity": 0.025}
    rows, _ = chamber.simulate(ctr=ctr, steps=1001, settings=list(truth.items()), **session)
    rows = rows[rows["body"] == 0]
    step_times = np.concatenate([[0.0], rows["step"] * 0.016])
    xyz = np.stack([np.concatenate([[np.float32(session["start"][a])], rows[c]])
                    for a, c in enumerate("xyz")], axis=1).astype(np.float64)
    times = np.arange(1, 481) / 30.0
    clean = np.stack([np.interp(times, step_times, xyz[:, a]) for a in range(3)], axis=1)
    track = clean + np.random.default_rng(4).normal(0, 0.005, clean.shape)
    case = recovery.Case(ctr=ctr, truth=truth, session=session, clean=clean, noise=0.005,
                         guess=dict(session, start=(0.01, 0.49, 0.01),
                                    velocity=(0.041, 0.049, 0.0105)),
                         track=np.column_stack([times, track]))
    print()
    print("The realistic track (16 s, 30 Hz, noise 0.005; rms at the truth %.4f):"
          % recovery.rms_at_truth(case))
    print()
    print("| starts | threads | rollouts | wall (s) | CPU (s) | rms | verdict |")
    print("|---|---|---|---|---|---|---|")
    for starts in (1, 8):
        for workers in (1, 2):
            result, wall, cpu = timed_fit(case, starts, workers)
            print("| %d | %d | %d | %.1f | %.1f | %.4f | %s |" % (
                starts, workers, result.rollouts, wall, cpu, result.rms, result.verdict))
            sys.stdout.flush()


def main(build, cases):
    print("load average before: %.2f %.2f %.2f" % os.getloadavg())
    realistic(build)
    print()
    study(build, cases)
    print()
    print("load average after: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build",
         int(sys.argv[2]) if len(sys.argv) > 2 else 40)
