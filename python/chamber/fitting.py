"""Fits: the settings (and the ball's start) that make a session reproduce a
recorded trajectory.

The residuals are the fitted body's simulated positions minus the recorded
ones, three per point. The default method searches the settings' ranges
coarsely, then polishes the best with least squares (scipy), whose
Jacobian is one batch of rollouts by finite differences; "cmaes" runs
CMA-ES, for objectives that contacts make rough. Several starts spread over
the ranges are searched, the best polished. The verdict compares the rms
left with the recording's noise; the Jacobian at the result tells the
standard errors and what the recording cannot pin down (a quantity with no
effect is left as given; quantities that trade off are told with the
combination that is pinned)."""
import math
import os

import numpy as np

from . import chamber as _compiled
from .recording import STEP_TIME, read_recording
from .quantities import quantities
from .rollouts import Rollouts
from .settings_ranges import ranges, unknown_setting_message
from .session import (Session, last_option, session_start, simulate_keywords, positions_of,
                      options_file, shortened)
from . import verdict as _verdict
from .noise import recording_noise


class FitResult:
    """settings: the fitted settings (name: value in force, as the physics
    holds it); errors: one standard error each (None: unknown); start and
    velocity when the start was fitted; unknown: the quantities the
    recording does not pin down (left as given); rms (units) over points;
    rollouts run; converged; verdict ("reproduced" or "not reproduced"),
    noise (units, as rms) and tolerance; correlation: the estimates'
    correlations, rows and columns in the order of errors; at_bound: {name:
    "lower" or "upper"}; combinations: one list per group of quantities that
    trade off, of the combinations pinned down."""

    def __init__(self, **fields):
        self.__dict__.update(fields)

    def set_options(self):
        """The --set options (and --start/--velocity) that give the fit."""
        options = []
        for name, value in self.settings.items():
            if name not in self.unknown:
                options.append("--set %s=%s" % (name, _float_text(value)))
        for name in ("start", "velocity"):
            vector = getattr(self, name)
            if vector is not None:
                options.append("--%s %s" % (name, ",".join(_float_text(v) for v in vector)))
        return options

    def lines(self):
        """The fit as chamber-fit prints it: a line per quantity, what the
        recording cannot tell, the rms, the options, and the verdict when
        the fit reproduces the recording."""
        out = []
        for name, error in self.errors.items():
            out.append("%s %s ± %s" % (name, _verdict.value_text(self.value(name)),
                                       _verdict.error_text(error)))
        for name in self.unknown:
            out.append("%s: the recording does not pin it down; left as given" % name)
        for name, side in self.at_bound.items():
            out.append(_verdict.bound_line(name, side, self.bounds[name]))
        for group in self.combinations:
            out.append(_verdict.trade_off_line(group))
        out.append("rms %s units over %d points after %d rollouts"
                   % ("%.6g" % self.rms, self.points, self.rollouts))
        out.append(" ".join(self.set_options()))
        if self.verdict == "reproduced":
            out.append(self.verdict_line())
        return out

    def verdict_line(self):
        if self.verdict == "reproduced":
            return _verdict.reproduced_line(self.rms, self.noise, self.tolerance,
                                            self.noise_given)
        return _verdict.refusal_line(self.rms, self.noise)

    def value(self, name):
        """A fitted quantity's value: a setting, or start.x ... velocity.z."""
        if name in self.settings:
            return self.settings[name]
        axis = "xyz".index(name[-1])
        return (self.start if name.startswith("start.") else self.velocity)[axis]

    def report(self, path):
        """Draws the recorded and the fitted trajectory and the residual
        over time, with the band of the recording's noise, into path (PNG,
        or any format matplotlib knows)."""
        from .report import draw_report
        draw_report(self, path)

    def __repr__(self):
        return "<chamber.FitResult %s rms %.3g after %d rollouts, %s>" % (
            self.settings, self.rms, self.rollouts, self.verdict)


def _float_text(value):
    return "%.9g" % float(np.float32(value))


def fit_names(fit):
    """The fitted settings' names, checked: a list or one comma-separated
    text. Unknown names have --set's words; a name given twice is refused."""
    if isinstance(fit, str):
        fit = [name.strip() for name in fit.split(",")]
    names = []
    for name in fit:
        if not isinstance(name, str) or not name:
            raise ValueError("--fit: a setting's name is needed, not %r" % (name,))
        if name not in ranges():
            raise ValueError("--fit: " + unknown_setting_message(name))
        if name in names:
            raise ValueError("--fit: setting '%s' is named twice" % name)
        if name == "passes":
            raise ValueError("--fit: passes is a whole number, which a fit cannot vary smoothly")
        names.append(name)
    return names


def make_session(recording, fit, ctr, args, start, velocity, pushes, bodies, settings, body,
                 steps, options=None, origins=None):
    """The session of fit()'s keywords (or of chamber-fit's options text)."""
    keywords = {}
    if ctr is not None:
        keywords["ctr"] = os.fsdecode(ctr)
    if start is not None:
        keywords["start"] = tuple(float(v) for v in start)
    if velocity is not None:
        keywords["velocity"] = tuple(float(v) for v in velocity)
    keywords["pushes"] = list(pushes or ())
    keywords["bodies"] = list(bodies or ())
    keywords["settings"] = list(settings or ())
    if args is not None:
        path = os.fsdecode(args)
        with open(path, "rb") as file:
            options = file.read().decode("utf-8", errors="replace")
        origins = ["%s:%d" % (path, n + 1) for n in range(options.count("\n") + 1)]
    options = options or ""
    ctr_name = os.fsdecode(ctr) if ctr is not None else last_option(options, "--ctr", "0.ctr")
    if not isinstance(body, int) or isinstance(body, bool) or body < 0:
        raise ValueError("body must be a whole number from 0")
    needed = recording.needed_steps()
    session_steps = int(last_option(options, "--steps", "600")) if steps is None else int(steps)
    session = Session(options, origins or [], keywords, ctr_name, b"",
                      max(session_steps, int(needed[-1])), body, needed)
    return session


def _first_run(session):
    """Runs the session as given, on this process with the files as the
    user named them, so that a bad option or file is reported in
    chamber-sim's words naming them; reads the container file's bytes."""
    keywords = simulate_keywords(session, {}, local=False)
    try:
        rows, _ = _compiled.simulate(**keywords)
    except ValueError as error:
        raise ValueError(_where(session, str(error))) from None
    except OSError as error:
        raise type(error)(error.errno, _where(session, error.strerror or str(error)),
                          error.filename) from None
    with open(session.ctr_name, "rb") as file:
        session.ctr_bytes = file.read()
    return positions_of(session, rows, session_start(session))


def _where(session, message):
    """A message about a line of the session's options text, with the line's
    own origin (a file's line, or nothing for the command line)."""
    prefix = message.split(": ", 1)
    if len(prefix) == 2 and ":" in prefix[0]:
        path, _, line = prefix[0].rpartition(":")
        if line.isdigit() and session.options and path == options_file(session):
            number = int(line)
            origin = session.origins[number - 1] if number - 1 < len(session.origins) else None
            return prefix[1] if origin is None else origin + ": " + prefix[1]
    return message


def fit(recording, fit, ctr=None, args=None, start=None, velocity=None, pushes=(), bodies=(),
        settings=(), fit_start=False, body=0, method="least-squares", bounds=None, executor=None,
        steps=None, workers=None, starts=_verdict.DEFAULT_STARTS, noise=None,
        tolerance=_verdict.DEFAULT_TOLERANCE, _options=None, _origins=None):
    """Finds the values of the settings named in fit (and with fit_start the
    ball's start position and velocity) that make the session reproduce the
    recorded trajectory of body `body`.

    recording: chamber-sim's CSV or a t,x,y,z track (a path), or an array
    (simulate()'s rows, or t,x,y,z). The session: simulate()'s keywords
    (ctr, args, start, velocity, pushes, bodies, settings, steps); the
    settings not fitted stay as given. method: "least-squares" (a coarse
    search of the ranges polished by least squares) or "cmaes". bounds:
    {name: (low, high)} within the setting's range (default: the range).
    executor: where the rollouts and the starts run: None (threads of this
    process, every core, or `workers` of them), a concurrent.futures.Executor,
    or a dask.distributed Client. starts: the searches' starting points (the
    values as given, and the rest spread over the ranges), the best one
    polished. noise: the recording's noise as the rms distance (units) a
    perfect fit leaves (default: estimated from the recording); the verdict
    is "reproduced" when the rms is within tolerance times it. Returns a
    FitResult; raises EveryStartFailed when no start could be searched."""
    if method not in ("least-squares", "cmaes"):
        raise ValueError("method must be 'least-squares' or 'cmaes', not %r" % (method,))
    starts = _verdict.checked_starts(starts)
    tolerance = _verdict.checked_positive("tolerance", tolerance)
    if noise is not None:
        noise = _verdict.checked_positive("noise", noise)
    names = fit_names(fit)
    if not names and not fit_start:
        raise ValueError("--fit: name a setting to fit (or fit the start)")
    rec = read_recording(recording, body)
    session = make_session(rec, names, ctr, args, start, velocity, pushes, bodies, settings, body,
                           steps, _options, _origins)
    qs = quantities(session, names, fit_start)
    if len(rec) * 3 < len(qs) or len(rec) < len(qs):
        raise ValueError("%s: %d points for %d quantities to fit (at least as many points as "
                         "quantities are needed)" % (rec.name, len(rec), len(qs)))
    _apply_bounds(qs, bounds)
    _first_run(session)
    # From here on as far as the recording goes, not the session's --steps.
    session = shortened(session, rec)
    given = noise is not None
    if not given:
        noise = recording_noise(rec.steps, rec.positions)
    runner = Rollouts(executor, workers)
    try:
        from .starts import search
        outcome = search(qs, rec, session, runner, method, starts, noise)
    finally:
        runner.close()
    result = _result(qs, rec, session, outcome, runner.count + outcome.rollouts + 1, noise)
    result.noise_given = given
    result.tolerance = tolerance
    result.verdict = ("reproduced" if _verdict.reproduced(result.rms, noise, tolerance)
                      else "not reproduced")
    return result


def _apply_bounds(qs, bounds):
    for name, (low, high) in (bounds or {}).items():
        q = next((q for q in qs if q.name == name), None)
        if q is None:
            raise ValueError("bounds: %r is not a fitted quantity" % (name,))
        low = float(low)
        high = float(high)
        if q.log:
            if low <= 0:
                raise ValueError("bounds: %s's low bound must be above 0" % name)
            low, high = math.log(low), math.log(high)
        if not (low < high) or (q.scale is not None and (low < q.low - 1e-12 or
                                                           high > q.high + 1e-12)):
            raise ValueError("bounds: (%r, %r) for %s is not an interval within its range"
                             % (low, high, name))
        q.low, q.high = low, high
        q.scale = high - low
        q.u0 = min(max(q.u0, low), high)


def _result(qs, rec, session, outcome, rollouts, noise):
    settings = {}
    start = velocity = None
    values = [q.value(u) for q, u in zip(qs, outcome.u)]
    for q, value in zip(qs, values):
        if not q.name.startswith(("start.", "velocity.")):
            settings[q.name] = float(np.float32(value))
    if any(q.name.startswith("start.") for q in qs):
        start = tuple(float(np.float32(values[i])) for i, q in enumerate(qs)
                      if q.name.startswith("start."))
        velocity = tuple(float(np.float32(values[i])) for i, q in enumerate(qs)
                         if q.name.startswith("velocity."))
    diagnosis = outcome.diagnosis
    residual = outcome.fitted - rec.positions
    return FitResult(settings=settings,
                     errors={q.name: None if e is None else float(e)
                             for q, e in zip(qs, diagnosis.errors)},
                     start=start, velocity=velocity,
                     unknown=[q.name for q, left in zip(qs, outcome.left) if left],
                     rms=float(np.sqrt(np.mean(np.sum(residual ** 2, axis=1)))),
                     points=len(rec), rollouts=rollouts, converged=bool(outcome.converged),
                     noise=float(noise), correlation=diagnosis.correlation,
                     at_bound=diagnosis.at_bound, bounds=diagnosis.bounds,
                     combinations=diagnosis.combinations, times=rec.steps * STEP_TIME,
                     recorded=rec.positions, fitted=outcome.fitted, recording_name=rec.name)
