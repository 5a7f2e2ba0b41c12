"""chamber.fit and chamber-fit: recordings made under known settings are fitted
back, on threads, processes and a loopback Dask cluster alike; bad input is
refused with one line naming the file."""
import concurrent.futures
import math
import os
import random
import re
import subprocess

import numpy as np
import pytest

import chamber
from conftest import BUILD, CHAMBER_BUILD, assert_printed_options_reproduce

CHAMBER_FIT = BUILD / "tools" / "chamber-fit" / "chamber-fit"

# A tilted box of a room, large enough for a thrown ball to fly and bounce
# off its floor and walls a few times in the steps recorded.
BOX = "room box\n  gravity 0.2 -1 0.1\n  box -2 0 -2  2 3 2\nend\n"
THROW = dict(start=(0, 1.5, 0), velocity=(0.03, 0.02, -0.02),
             pushes=[((0.05, 0, 0.03), 5, 15)])


@pytest.fixture(scope="module")
def box(tmp_path_factory):
    folder = tmp_path_factory.mktemp("box")
    (folder / "box.txt").write_text(BOX)
    subprocess.run([str(CHAMBER_BUILD), str(folder / "box.txt"), str(folder)], check=True,
                   capture_output=True, timeout=60)
    return str(folder / "0.ctr")


def record(ctr, settings, steps=150, **session):
    rows, _ = chamber.simulate(ctr=ctr, steps=steps, settings=settings, **session)
    return rows[rows["body"] == 0]


def relative(a, b):
    return abs(a - b) / abs(b)


def random_chamber(folder, seed):
    """A box of a room of random size and tilted gravity, and a random throw
    with a push in it, as (container file, session)."""
    rng = random.Random(seed)
    w, h, d = rng.uniform(2, 5), rng.uniform(2, 4), rng.uniform(2, 5)
    gravity = (rng.uniform(-0.4, 0.4), -1, rng.uniform(-0.4, 0.4))
    (folder / "box.txt").write_text(
        "room box\n  gravity %.3f %.3f %.3f\n  box %.3f 0 %.3f  %.3f %.3f %.3f\nend\n"
        % (gravity + (-w / 2, -d / 2, w / 2, h, d / 2)))
    subprocess.run([str(CHAMBER_BUILD), str(folder / "box.txt"), str(folder)], check=True,
                   capture_output=True, timeout=60)
    session = dict(start=(rng.uniform(-0.3, 0.3), h / 2, rng.uniform(-0.3, 0.3)),
                   velocity=tuple(rng.uniform(-0.03, 0.03) for _ in range(3)),
                   pushes=[((0.1 * rng.choice([-1, 1]), 0, 0.05), 5, 15)])
    return str(folder / "0.ctr"), session


@pytest.mark.parametrize("seed", [3, 7])
@pytest.mark.parametrize("truth", [
    {"restitution": 0.7, "tangential": 0.8},
    {"damping": 0.004, "gravity": 0.015},
    # The push is what shows the mass.
    {"mass": 4.0, "restitution": 0.6},
])
def test_noise_free_recordings_are_fitted_back(tmp_path, seed, truth):
    ctr, session = random_chamber(tmp_path, seed)
    result = chamber.fit(record(ctr, list(truth.items()), **session), list(truth), ctr=ctr,
                         **session)
    assert result.converged
    close = all(relative(result.settings[n], v) < 1e-3 for n, v in truth.items())
    assert close or result.rms < 1e-5, (result.settings, result.rms)
    assert result.unknown == []
    assert_printed_options_reproduce(result, ctr, 150, session, tmp_path)


def test_cmaes_fits_back_too(box, tmp_path):
    rows = record(box, [("restitution", 0.7)], steps=90, **THROW)
    result = chamber.fit(rows, ["restitution"], ctr=box, method="cmaes", **THROW)
    assert result.converged
    assert relative(result.settings["restitution"], 0.7) < 1e-3 or result.rms < 1e-5
    assert_printed_options_reproduce(result, box, 90, THROW, tmp_path)


def test_another_body_is_fitted_from_its_own_rows(box, tmp_path):
    # Body 1 joins at step 10 and bounces; the ball's rows are left aside.
    session = dict(THROW, bodies=[((0.5, 1.0, 0.3), (-0.02, 0.03, 0.01), 10)])
    rows, _ = chamber.simulate(ctr=box, steps=120, settings=[("restitution", 0.55)], **session)
    result = chamber.fit(rows, ["restitution"], ctr=box, body=1, **session)
    assert relative(result.settings["restitution"], 0.55) < 1e-3 or result.rms < 1e-5
    assert result.points == 111
    assert_printed_options_reproduce(result, box, 120, session, tmp_path, body=1)


def test_noisy_recording_within_five_percent_and_error_bars_cover(box, tmp_path):
    truth = {"restitution": 0.7, "gravity": 0.015}
    rows = record(box, list(truth.items()), **THROW)
    noise = np.random.default_rng(1).normal(0, 0.002, (len(rows), 3)).astype(np.float32)
    for axis, name in enumerate("xyz"):
        rows[name] += noise[:, axis]
    result = chamber.fit(rows, list(truth), ctr=box, **THROW)
    for name, value in truth.items():
        assert relative(result.settings[name], value) < 0.05
        assert abs(result.settings[name] - value) <= 3 * result.errors[name], (name, result)
    # The noise left over: the fit reproduces everything but the noise.
    assert 0.002 < result.rms < 0.005
    assert result.verdict == "reproduced"
    assert result.noise == pytest.approx(np.sqrt(3) * 0.002, rel=0.2)
    assert_printed_options_reproduce(result, box, 150, THROW, tmp_path)


def test_fit_start_recovers_the_launch(box, tmp_path):
    rows = record(box, [("restitution", 0.7)], **THROW)
    guess = dict(THROW, start=(0.01, 1.49, 0.01), velocity=(0.031, 0.019, -0.0205))
    result = chamber.fit(rows, ["restitution"], ctr=box, fit_start=True, **guess)
    assert np.allclose(result.start, THROW["start"], atol=1e-4)
    assert np.allclose(result.velocity, THROW["velocity"], atol=1e-5)
    assert relative(result.settings["restitution"], 0.7) < 1e-3
    assert_printed_options_reproduce(result, box, 150, guess, tmp_path)


def run_fit(args, cwd, env=None):
    return subprocess.run([str(CHAMBER_FIT), *args], capture_output=True, text=True, cwd=cwd,
                          timeout=300, env=dict(os.environ, **(env or {})))


def test_program_fits_a_noisy_30_hz_track_and_leaves_spin_unknown(box, tmp_path):
    rows = record(box, [("restitution", 0.7), ("tangential", 0.8)], **THROW)
    # A camera at 30 Hz: each frame between two steps of 0.016 s.
    times = np.arange(1, 72) / 30.0
    step_times = np.concatenate([[0.0], rows["step"] * 0.016])
    xyz = np.stack([np.concatenate([[THROW["start"][a]], rows[c]]) for a, c in
                    enumerate("xyz")], axis=1)
    track = np.stack([np.interp(times, step_times, xyz[:, a]) for a in range(3)], axis=1)
    track += np.random.default_rng(2).normal(0, 0.002, track.shape)
    with open(tmp_path / "track.csv", "w") as file:
        file.write("t,x,y,z\n")
        for t, (x, y, z) in zip(times, track):
            file.write("%.6f,%.6f,%.6f,%.6f\n" % (t, x, y, z))
    done = run_fit(["track.csv", "--ctr", box, "--start", "0,1.5,0", "--velocity",
                    "0.03,0.02,-0.02", "--push", "0.05,0,0.03@5:15",
                    "--fit", "restitution,tangential,spin", "--report", "fit.png"], tmp_path)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    values = {}
    for line in lines[:3]:
        name, value, plus_minus, error = line.split()
        assert plus_minus == "±"
        values[name] = (float(value), error)
    assert relative(values["restitution"][0], 0.7) < 0.05
    assert relative(values["tangential"][0], 0.8) < 0.05
    assert values["spin"] == (10.0, "unknown")
    assert lines[3] == "spin: the recording does not pin it down; left as given"
    assert lines[4].startswith("rms ") and " units over 71 points after " in lines[4]
    assert lines[4].endswith(" rollouts")
    assert lines[5].startswith("--set restitution=") and "spin" not in lines[5]
    assert (tmp_path / "fit.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def with_noise(rows, noise, seed):
    """rows with normal noise of that standard deviation on each coordinate."""
    rows = rows.copy()
    extra = np.random.default_rng(seed).normal(0, noise, (len(rows), 3)).astype(np.float32)
    for axis, name in enumerate("xyz"):
        rows[name] += extra[:, axis]
    return rows


def test_threads_processes_and_dask_give_the_same_values_for_the_same_starts(box, tmp_path):
    distributed = pytest.importorskip("distributed")
    rows = with_noise(record(box, [("restitution", 0.7), ("tangential", 0.8)], steps=60,
                             **THROW), 0.002, 5)
    names = ["restitution", "tangential"]
    keywords = dict(ctr=box, **THROW)
    with open(tmp_path / "r.csv", "w") as file:
        file.write("step,body,x,y,z\n")
        for row in rows:
            # Every digit, so that both read the same numbers.
            file.write("%d,0,%r,%r,%r\n" % (row["step"], float(row["x"]), float(row["y"]),
                                             float(row["z"])))
    program = ["r.csv", "--ctr", box, "--start", "0,1.5,0", "--velocity", "0.03,0.02,-0.02",
               "--push", "0.05,0,0.03@5:15", "--fit", ",".join(names)]
    fits = {}
    with concurrent.futures.ProcessPoolExecutor(2) as pool, \
            distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                     host="127.0.0.1", dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        for starts in (1, 8):
            fits[starts] = [chamber.fit(rows, names, starts=starts, executor=executor,
                                        workers=workers, **keywords)
                            for executor, workers in ((None, 1), (None, 2), (pool, None),
                                                      (client, None))]
        on_cluster = run_fit(program + ["--scheduler", cluster.scheduler_address], tmp_path)
    for starts, (one, *others) in fits.items():
        for other in others:
            assert other.settings == one.settings, starts
            assert other.errors == one.errors
            assert other.rms == one.rms
            assert other.rollouts == one.rollouts
            assert other.lines() == one.lines()
    # More starts search more, and find no worse.
    assert fits[8][0].rollouts > fits[1][0].rollouts
    assert fits[8][0].rms <= fits[1][0].rms
    one = fits[8][0]
    assert on_cluster.returncode == (0 if one.verdict == "reproduced" else 1), on_cluster.stderr
    assert on_cluster.stdout.splitlines() == one.lines()
    assert on_cluster.stdout.splitlines()[0] == "restitution %.9g ± %.3g" % (
        one.settings["restitution"], one.errors["restitution"])


@pytest.mark.parametrize("name, text, message", [
    ("empty.csv", "", "empty.csv: empty"),
    ("binary.csv", "\x00\x01\x02", "empty.csv" and "binary.csv: not CSV text"),
    ("columns.csv", "a,b,c\n1,2,3\n", "columns.csv:1: the header needs the columns"),
    ("nan.csv", "t,x,y,z\n0.1,0,1,nan\n", "nan.csv:2: z 'nan' is not a finite number"),
    ("word.csv", "t,x,y,z\n0.1,0,one,0\n", "word.csv:2: y 'one' is not a number"),
    ("back.csv", "t,x,y,z\n0.2,0,1,0\n0.1,0,1,0\n", "back.csv:3: t does not increase"),
    ("few.csv", "t,x,y,z\n0.1,0,1,0\n", "few.csv: 1 points for 2 quantities"),
    ("rows.csv", "step,body,x,y,z\n1,1,0,1,0\n", "rows.csv: no rows of body 0"),
])
def test_bad_recordings_are_refused_naming_file_and_line(box, tmp_path, name, text, message):
    (tmp_path / name).write_text(text)
    done = run_fit([name, "--ctr", box, "--fit", "restitution,gravity"], tmp_path)
    assert done.returncode == 2
    assert done.stdout == ""
    assert done.stderr.count("\n") == 1
    assert done.stderr.startswith("chamber-fit: " + message), done.stderr


@pytest.mark.parametrize("args, message", [
    (["missing.csv", "--fit", "restitution"],
     "cannot open recording 'missing.csv': No such file or directory"),
    (["r.csv", "--fit", "restitution", "--ctr", "nothere.ctr"],
     "cannot open container file 'nothere.ctr': No such file or directory"),
    (["r.csv", "--fit", "restitution", "--args", "options.txt"],
     "options.txt:2: bad value 'nope' for --push"),
    (["r.csv", "--fit", "bounce"], "--fit: unknown setting 'bounce' (gravity, integration,"),
    (["r.csv", "--fit", "restitution,restitution"], "--fit: setting 'restitution' is named twice"),
    (["r.csv", "--fit", "restitution", "--push", "x"], "bad value 'x' for --push"),
    (["r.csv", "--fit", "restitution", "--frobnicate"], "unknown option '--frobnicate'"),
    (["r.csv", "--fit", "restitution", "--scheduler", "tcp://127.0.0.1:9"],
     "cannot reach the scheduler at 'tcp://127.0.0.1:9'"),
    (["r.csv", "--fit", "restitution", "--starts", "0"],
     "bad value '0' for --starts (a whole number from 1)"),
    (["r.csv", "--fit", "restitution", "--starts", "two"], "bad value 'two' for --starts"),
    (["r.csv", "--fit", "restitution", "--tolerance", "0"],
     "bad value '0' for --tolerance (a number above 0)"),
    (["r.csv", "--fit", "restitution", "--tolerance", "inf"], "bad value 'inf' for --tolerance"),
    (["r.csv", "--fit", "restitution", "--noise", "-0.01"], "bad value '-0.01' for --noise"),
    (["r.csv", "--fit", "restitution", "--noise", "nan"], "bad value 'nan' for --noise"),
    (["r.csv", "--fit", "restitution", "--noise", "1e999"], "bad value '1e999' for --noise"),
])
def test_bad_options_are_refused_in_one_line(box, tmp_path, args, message):
    (tmp_path / "r.csv").write_text("t,x,y,z\n0.1,0,1,0\n0.2,0,1,0\n")
    (tmp_path / "options.txt").write_text("--steps 10\n--push nope\n")
    done = run_fit(["--ctr", box] + args, tmp_path, env={"CHAMBER_FIT_SCHEDULER_WAIT": "1"})
    assert done.returncode == 2, done.stdout
    assert done.stderr.count("\n") == 1
    assert done.stderr.startswith("chamber-fit: " + message), done.stderr


def test_bad_input_raises_python_exceptions(box, tmp_path):
    with pytest.raises(FileNotFoundError):
        chamber.fit(tmp_path / "missing.csv", ["restitution"], ctr=box)
    with pytest.raises(ValueError, match="name a setting to fit"):
        chamber.fit(np.zeros((5, 4)), [], ctr=box)
    with pytest.raises(ValueError, match="unknown setting 'bounce'"):
        chamber.fit(np.zeros((5, 4)), ["bounce"], ctr=box)
    for keywords, message in ((dict(starts=0), "starts must be a whole number from 1"),
                              (dict(starts=2.0), "starts must be a whole number from 1"),
                              (dict(noise=0.0), "noise must be a finite number above 0"),
                              (dict(tolerance=math.inf), "tolerance must be a finite number")):
        with pytest.raises(ValueError, match=message):
            chamber.fit(np.zeros((5, 4)), ["restitution"], ctr=box, **keywords)
    with pytest.raises(ValueError, match="'x' is not a finite number|t does not increase"):
        chamber.fit(np.zeros((5, 4)), ["restitution"], ctr=box)
    (tmp_path / "options.txt").write_text("--steps 10\n--push nope\n")
    with pytest.raises(ValueError, match="options.txt:2: bad value 'nope' for --push"):
        chamber.fit(np.array([[0.1, 0, 1, 0], [0.2, 0, 1, 0]]), ["restitution"],
                    args=tmp_path / "options.txt", ctr=box)


def test_a_fit_cut_short_says_how_far_it_is_and_exits_1(box, tmp_path, monkeypatch, capsys):
    from chamber import fit_program, search
    rows = record(box, [("restitution", 0.7), ("tangential", 0.8)], steps=60, **THROW)
    monkeypatch.setattr(search, "_MAX_EVALUATIONS", 1)
    result = chamber.fit(rows, ["restitution", "tangential"], ctr=box, starts=1, **THROW)
    assert not result.converged
    assert result.verdict == "not reproduced"
    with open(tmp_path / "r.csv", "w") as file:
        file.write("step,body,x,y,z\n")
        for row in rows:
            file.write("%d,0,%r,%r,%r\n" % (row["step"], float(row["x"]), float(row["y"]),
                                             float(row["z"])))
    status = fit_program.main([str(tmp_path / "r.csv"), "--ctr", box, "--start", "0,1.5,0",
                               "--velocity", "0.03,0.02,-0.02", "--push", "0.05,0,0.03@5:15",
                               "--fit", "restitution,tangential", "--starts", "1"])
    out, err = capsys.readouterr()
    assert status == 1
    assert out.splitlines()[-1].startswith("--set restitution=")
    assert re.fullmatch(r"chamber-fit: rms (\S+) is (\S+) times the recording's noise (\S+): "
                        r"the session or the settings do not explain the recording\n", err), err


@pytest.mark.parametrize("bounds, message", [
    ({"spin": (0, 1)}, "bounds: 'spin' is not a fitted quantity"),
    ({"restitution": (0.5, 1.5)}, "bounds: (0.5, 1.5) for restitution is not an interval"),
    ({"restitution": (0.6, 0.4)}, "bounds: (0.6, 0.4) for restitution is not an interval"),
    ({"mass": (0, 10)}, "bounds: mass's low bound must be above 0"),
])
def test_bounds_outside_a_range_are_refused(box, bounds, message):
    track = np.array([[0.1, 0, 1, 0], [0.2, 0, 1, 0], [0.3, 0, 1, 0]])
    with pytest.raises(ValueError) as error:
        chamber.fit(track, ["restitution", "mass"], ctr=box, bounds=bounds)
    assert str(error.value).startswith(message)


def test_bounds_keep_the_fit_inside(box):
    rows = record(box, [("restitution", 0.7)], steps=60, **THROW)
    result = chamber.fit(rows, ["restitution"], ctr=box, bounds={"restitution": (0.2, 0.5)},
                         **THROW)
    assert 0.2 <= result.settings["restitution"] <= 0.5


def track_at_30_hz(rows):
    """rows as a t,x,y,z track at 30 points a second (times between steps),
    the positions as the rows give them at the step below."""
    times = np.arange(0, rows["step"][-1] * 0.016, 1 / 30)
    index = np.searchsorted(rows["step"], np.floor(times / 0.016))
    return np.stack([times, rows["x"][index], rows["y"][index], rows["z"][index]], axis=1)


@pytest.mark.parametrize("names, fit_start, as_track", [
    (["restitution", "tangential"], False, False),
    (["restitution", "gravity"], False, True),
    (["restitution"], True, False),
])
def test_where_a_quantity_first_moves_the_trajectory_matches_each_span_s_own_jacobian(
        box, names, fit_start, as_track):
    # The search reads, from one run to a horizon, by which step each
    # quantity moves the trajectory; the straightforward way runs each
    # shorter span on its own and looks at its Jacobian.
    from chamber.fitting import _first_run, make_session
    from chamber.quantities import quantities
    from chamber.recording import read_recording
    from chamber.rollouts import Rollouts
    from chamber.search import Problem, _first_moves
    from chamber.session import shortened

    rows = record(box, [("restitution", 0.7)], steps=100, **THROW)
    rec = read_recording(track_at_30_hz(rows) if as_track else rows)
    session = make_session(rec, names, box, None, THROW["start"], THROW["velocity"],
                           THROW["pushes"], (), (), 0, None)
    qs = quantities(session, names, fit_start)
    _first_run(session)
    problem = Problem(qs, rec, shortened(session, rec), Rollouts(workers=1))
    rng = np.random.default_rng(len(names))
    last = int(np.ceil(rec.steps[-1]))
    for _ in range(3):
        u = np.array([rng.uniform(q.low, q.high) if q.scale is not None else q.u0 for q in qs])
        horizon = int(rng.integers(last // 2, last + 1))
        first = _first_moves(problem, u, horizon)
        for h in range(horizon + 1):
            if h < rec.steps[0]:
                moving = np.zeros(len(qs), dtype=bool)
            else:
                _, jacobian = problem.until(h).residual_and_jacobian(u)
                moving = np.linalg.norm(jacobian, axis=0) > 0
            assert list(first <= h) == list(moving), (u, h)
        # A quantity of the launch moves the trajectory from the first step;
        # tangential only from the first contact.
        assert first.max() < np.inf


def recordings(box, rng):
    """Arrays of every form a recording takes, sound ones and ones with one
    fault each."""
    rows, _ = chamber.simulate(ctr=box, steps=int(rng.integers(5, 60)),
                               bodies=[((0.5, 1.0, 0.3), (0, 0, 0), 3)], **THROW)
    times = np.cumsum(rng.uniform(0.005, 0.05, int(rng.integers(3, 40))))
    # Some on a step as a camera writes them (0.032 s: step 2.0000000000000004).
    times[::3] = np.round(np.round(times[::3] / 0.016) * 0.016, 3)
    times = np.unique(times)
    xyz = rng.normal(0, 1, (len(times), 3))
    plain = np.column_stack([times, xyz])
    track = np.zeros(len(times), dtype=[("t", np.float32), ("x", np.float64), ("y", np.float32),
                                        ("z", np.float64)])
    for k, name in enumerate("txyz"):
        track[name] = plain[:, k]
    whole = plain.copy()
    whole[:, 0] = np.arange(len(times)) * 2  # whole seconds
    sound = [rows, plain, track, whole.astype(np.int64)]
    faulty = []
    ball = np.flatnonzero(rows["body"] == 0)
    for array in (rows, plain, track):
        for fault in ("nan", "back", "before"):
            bad = array.copy()
            if array is rows:
                k = ball[int(rng.integers(1, len(ball)))]
                column = dict(nan=bad["x"], back=bad["step"], before=bad["body"])[fault]
                earlier = ball[np.searchsorted(ball, k) - 1]
            else:
                k = int(rng.integers(1, len(bad)))
                column = bad["x" if fault == "nan" else "t"] if bad.dtype.names else \
                    bad[:, 1 if fault == "nan" else 0]
                earlier = k - 1
            # Not a number; a time or step back to the one before; for
            # rows no rows of the ball left, for a track a time before 0.
            if fault == "nan":
                column[k] = np.nan
            elif fault == "back":
                column[k] = column[earlier]
            elif array is rows:
                column[:] = 1
            else:
                column[k] = -0.1
            faulty.append(bad)
    return sound, faulty


@pytest.mark.parametrize("seed", range(6))
def test_a_recording_array_reads_at_once_as_row_by_row(box, seed):
    # Row by row is how a file's lines are read; a sound array is read at
    # once, and anything else row by row for its message.
    from chamber.recording import _array_rows, _from_array, _sound_array
    sound, faulty = recordings(box, np.random.default_rng(seed))
    for array in sound:
        for body in (0, 1):
            if array.dtype.names and "step" not in array.dtype.names and body:
                continue
            at_once, by_rows = _sound_array(array, body), _array_rows(array, body)
            assert at_once is not None
            assert at_once.steps.tobytes() == by_rows.steps.tobytes()
            assert at_once.positions.tobytes() == by_rows.positions.tobytes()
    for array in faulty:
        assert _sound_array(array, 0) is None
        with pytest.raises(ValueError) as expected:
            _array_rows(array, 0)
        with pytest.raises(ValueError, match=r"the recording(, row \d+)?: ") as got:
            _from_array(array, 0)
        assert str(got.value) == str(expected.value)
