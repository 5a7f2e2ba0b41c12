"""What a fit says of itself: reproduced only within the recording's noise,
the settings held at a bound, the settings that trade off with the
combination that is pinned down, and the printed options reproducing the
fitted run in chamber-sim bit for bit."""
import math
import re
import subprocess

import numpy as np
import pytest

import chamber
import recovery
from conftest import BUILD, CHAMBER_BUILD, CHAMBER_SIM, CTR, assert_printed_options_reproduce

CHAMBER_FIT = BUILD / "tools" / "chamber-fit" / "chamber-fit"
# The README's experiment in the shipped chamber: a throw with a push.
THROW = ["--steps", "200", "--velocity", "0.04,0.05,0.01", "--push", "0,0,0.05@30:40"]
REFUSED = re.compile(r"chamber-fit: rms (\S+) is (\S+) times the recording's noise (\S+): "
                     r"the session or the settings do not explain the recording\n")


def run(program, args, cwd):
    return subprocess.run([str(program), *args], capture_output=True, text=True, cwd=cwd,
                          timeout=600)


@pytest.fixture(scope="module")
def recorded(tmp_path_factory):
    """The README's recording: restitution 0.45 (folder, file name)."""
    folder = tmp_path_factory.mktemp("recorded")
    done = run(CHAMBER_SIM, ["--ctr", str(CTR)] + THROW + ["--set", "restitution=0.45"], folder)
    assert done.returncode == 0, done.stderr
    (folder / "rec.csv").write_text(done.stdout)
    return folder


@pytest.mark.parametrize("session, fitted, told", [
    # No launch and no push: nothing near the recording; the fit says so.
    (["--steps", "200"], "restitution", None),
    # The push left out: tangential runs into its bound and asks for less.
    (THROW[:4], "tangential", "tangential: at its lower bound 0; the recording asks for less"),
])
def test_a_wrong_session_is_refused_with_its_distance_to_the_noise(recorded, session, fitted,
                                                                    told):
    done = run(CHAMBER_FIT, ["rec.csv", "--ctr", str(CTR), "--fit", fitted] + session, recorded)
    assert done.returncode == 1, done.stdout + done.stderr
    match = REFUSED.fullmatch(done.stderr)
    assert match, done.stderr
    rms, times, noise = (float(g) for g in match.groups())
    assert rms / noise > 100
    assert times == pytest.approx(rms / noise, rel=0.05)
    lines = done.stdout.splitlines()
    assert float(lines[-2].split()[1]) == pytest.approx(rms, rel=0.01)
    assert (told in lines) if told else not any("bound" in line for line in lines)


def test_settings_that_trade_off_are_told_with_the_combination_pinned_down(recorded):
    done = run(CHAMBER_FIT, ["rec.csv", "--ctr", str(CTR), "--fit", "integration,mass",
                             "--set", "restitution=0.45"] + THROW, recorded)
    lines = done.stdout.splitlines()
    assert re.fullmatch(r"integration \S+ ± unknown", lines[0]), lines
    assert re.fullmatch(r"mass \S+ ± unknown", lines[1]), lines
    match = re.fullmatch(r"integration and mass trade off: only integration/mass is pinned "
                         r"down, (\S+) ± (\S+)", lines[2])
    assert match, lines
    ratio, error = float(match.group(1)), float(match.group(2))
    # The recording's integration over mass: 0.5 / 10.
    assert ratio == pytest.approx(0.05, rel=1e-4)
    assert 0 < error < 1e-4
    assert done.returncode == 0, done.stderr


def test_noise_widens_the_error_bars_and_decides_the_verdict(tmp_path):
    rows, _ = chamber.simulate(ctr=str(CTR), steps=200, velocity=(0.04, 0.05, 0.01),
                               pushes=[((0, 0, 0.05), 30, 40)],
                               settings=[("restitution", 0.45)])
    rows = rows[rows["body"] == 0]
    noisy = rows.copy()
    extra = np.random.default_rng(7).normal(0, 0.003, (len(rows), 3)).astype(np.float32)
    for axis, name in enumerate("xyz"):
        noisy[name] += extra[:, axis]
    session = dict(ctr=str(CTR), velocity=(0.04, 0.05, 0.01), pushes=[((0, 0, 0.05), 30, 40)],
                   starts=2)
    clean = chamber.fit(rows, ["restitution"], **session)
    fitted = chamber.fit(noisy, ["restitution"], **session)
    # The estimate of the noise: sqrt(3) times one coordinate's 0.003.
    assert fitted.noise == pytest.approx(math.sqrt(3) * 0.003, rel=0.15)
    assert clean.verdict == fitted.verdict == "reproduced"
    assert clean.rms < 1e-6 and clean.noise < 1e-6
    assert fitted.errors["restitution"] > 100 * clean.errors["restitution"]
    # The same result judged against another noise or tolerance.
    strict = chamber.fit(noisy, ["restitution"], noise=fitted.rms / 2, **session)
    loose = chamber.fit(noisy, ["restitution"], noise=fitted.rms / 2, tolerance=2.5, **session)
    assert strict.settings == loose.settings == fitted.settings
    assert (strict.verdict, loose.verdict) == ("not reproduced", "reproduced")
    assert strict.verdict_line().startswith("rms %.3g is 2 times the recording's noise %.3g: "
                                            % (fitted.rms, fitted.rms / 2))
    # Error bars follow the larger of one coordinate's noise (noise / sqrt(3))
    # and the residual's own spread (its reduced chi-squared, 1 quantity).
    spread = math.sqrt(fitted.points * fitted.rms ** 2 / (3 * fitted.points - 1))
    unit = fitted.errors["restitution"] / (fitted.noise / math.sqrt(3))
    assert fitted.noise / math.sqrt(3) > spread
    assert strict.errors["restitution"] == pytest.approx(unit * spread, rel=0.02)
    wide = chamber.fit(noisy, ["restitution"], noise=fitted.rms * 10, **session)
    assert wide.errors["restitution"] == pytest.approx(unit * fitted.rms * 10 / math.sqrt(3),
                                                       rel=0.02)
    path = tmp_path / "report.png"
    fitted.report(path)
    assert path.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_cmaes_and_least_squares_judge_alike(recorded):
    base = ["rec.csv", "--ctr", str(CTR), "--fit", "restitution", "--starts", "2"]
    for method in ("least-squares", "cmaes"):
        done = run(CHAMBER_FIT, base + THROW + ["--method", method], recorded)
        assert done.returncode == 0, (method, done.stderr)
        assert done.stdout.splitlines()[-1].startswith("reproduced: rms ")
        wrong = run(CHAMBER_FIT, base + ["--steps", "200", "--method", method], recorded)
        assert wrong.returncode == 1 and REFUSED.fullmatch(wrong.stderr), (method, wrong.stderr)


def test_every_start_failing_exits_1_naming_the_first_failure(recorded):
    # A push past the floats' range breaks the ball in every run.
    done = run(CHAMBER_FIT, ["rec.csv", "--ctr", str(CTR), "--fit", "restitution", "--steps",
                             "200", "--push", "3e38,0,0@1:2", "--starts", "3"], recorded)
    assert done.returncode == 1, done.stderr
    assert done.stdout == ""
    # After the warnings of the session's own run, one line.
    assert done.stderr.splitlines()[-1] == (
        "chamber-fit: every start failed; the first: the run from restitution 0.174999997 "
        "breaks: its positions are not finite")


@pytest.mark.parametrize("seed, noise", [(11, 0.0), (1, 0.002), (2, 0.005)])
def test_a_camera_track_gives_back_three_settings_and_the_launch(tmp_path, seed, noise):
    # Three seconds of a 30 Hz track of a throw in a random room, the launch
    # guessed a little off; the study of 40 such cases of 10 to 20 s is
    # bench/python/fit_recovery.py.
    case = recovery.make_case(tmp_path, CHAMBER_BUILD, seed, 3, noise)
    result = chamber.fit(case.track, list(case.truth), ctr=case.ctr, fit_start=True,
                         **case.guess)
    assert result.verdict == "reproduced", result.lines()
    if noise:
        assert result.noise == pytest.approx(math.sqrt(3) * noise, rel=0.25)
        assert result.rms <= 1.1 * recovery.rms_at_truth(case), result.lines()
    else:
        close = all(abs(result.settings[n] - v) < 1e-3 * v for n, v in case.truth.items())
        assert close or result.rms < 1e-5, result.lines()
    assert_printed_options_reproduce(result, case.ctr, int(3 / 0.016) + 2, case.guess,
                                     tmp_path)
