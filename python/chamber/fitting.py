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
import warnings

import numpy as np

from . import chamber as _compiled
from .recording import LAST_STEP, STEP_TIME, read_recording
from .quantities import quantities
from .rollouts import Rollouts
from .settings_ranges import ranges, unknown_setting_message
from .session import Session, SessionOptions, shortened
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


class RecordingCut(UserWarning):
    """A fit of the first steps of a recording only (--steps shorter than it)."""


def read_fit_session(arguments, check=False):
    """chamber-sim's arguments of a fit's session, read by chamber-sim's parser."""
    return SessionOptions(_compiled._read_session(arguments=arguments, check=check))


def make_session(recording, fit, ctr, args, start, velocity, pushes, bodies, settings, body,
                 steps, boxes=(), forces=(), every=None, options=None):
    """The session of fit()'s keywords (simulate()'s), or options, a
    SessionOptions (chamber-fit's), to be run as far as recording needs."""
    if options is None:
        options = read_fit_session(_compiled._simulate_arguments(
            ctr=ctr, steps=steps, start=start, velocity=velocity, pushes=pushes, bodies=bodies,
            settings=settings, every=every, args=args, boxes=boxes, forces=forces))
    if not isinstance(body, int) or isinstance(body, bool) or body < 0:
        raise ValueError("body must be a whole number from 0")
    needed = recording.needed_steps()
    session = Session("", [], {}, options.ctr, b"", max(int(needed[-1]), 1), body, needed,
                      lines=options.lines)
    session._parsed = options
    return session


def _check_steps(options, rec):
    """--steps given: the recording must reach it; one that goes on past it
    is fitted as far as --steps, and told."""
    if not options.steps_given:
        return
    where = "%s: " % options.steps_origin if options.steps_origin else ""
    last = int(math.ceil(rec.last_recorded_step))
    if options.steps > last:
        raise ValueError("%s--steps %d goes past the recording, which ends at step %d (%s): "
                         "give --steps %d or leave it out"
                         % (where, options.steps, last, rec.name, last))
    if len(rec) < rec.recorded_points:
        warnings.warn("fitting the first %d steps of the recording only (--steps %d): %d of "
                      "the %d points of %s" % (options.steps, options.steps, len(rec),
                                               rec.recorded_points, rec.name),
                      RecordingCut, stacklevel=3)


def _is_box(options, body):
    """Whether body is a box: bodies are numbered in the order they join."""
    joined = sorted(options.bodies, key=lambda joining: joining[3])
    return 1 <= body <= len(joined) and joined[body - 1][0] == "box"


def _first_run(session):
    """Runs the session as given, on this process with the files as the
    user named them, so that a bad option or file is reported in
    chamber-sim's words naming them; reads the container file's bytes."""
    positions = _compiled._rollouts(
        ctr=None, args=None, steps=session.steps, start=None, velocity=None, pushes=(),
        bodies=(), settings=(), body=session.body, needed=session.needed, changes=[{}],
        threads=1, lines=session.lines, orientation=session.orientation)[0]
    session.ctr_bytes = _compiled._read_container(session.ctr_name)
    return positions


def fit(recording, fit, ctr=None, args=None, start=None, velocity=None, pushes=(), bodies=(),
        settings=(), fit_start=False, body=0, method="least-squares", bounds=None, executor=None,
        steps=None, workers=None, boxes=(), forces=(), every=None,
        starts=_verdict.DEFAULT_STARTS, noise=None, tolerance=_verdict.DEFAULT_TOLERANCE,
        _options=None):
    """Finds the values of the settings named in fit (and with fit_start the
    ball's start position and velocity) that make the session reproduce the
    recorded trajectory of body `body`.

    recording: chamber-sim's CSV or a t,x,y,z track (a path), or an array
    (simulate()'s rows, or t,x,y,z). The session: simulate()'s keywords
    (ctr, args, steps, start, velocity, pushes, forces, bodies, boxes,
    settings, every), read by chamber-sim's parser; the settings not fitted
    stay as given. The session runs as far as the recording goes; steps
    shorter than the recording fits its first steps only (with a
    RecordingCut warning), longer is refused. method: "least-squares" (a coarse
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
    options = _options
    if options is None:
        options = read_fit_session(_compiled._simulate_arguments(
            ctr=ctr, steps=steps, start=start, velocity=velocity, pushes=pushes, bodies=bodies,
            settings=settings, every=every, args=args, boxes=boxes, forces=forces))
    rec = read_recording(recording, body, options.steps if options.steps_given else LAST_STEP)
    if len(rec) == 0:
        raise ValueError("%s: no points at or before step %d (--steps)" % (rec.name, options.steps))
    _check_steps(options, rec)
    session = make_session(rec, names, None, None, None, None, (), (), (), body, None,
                           options=options)
    if rec.orientations is not None and _is_box(options, body):
        # A box's recorded orientation counts in the residual beside its
        # position.
        rec.positions = np.hstack([rec.positions, rec.orientations])
        session.orientation = True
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
        if not (math.isfinite(low) and math.isfinite(high)):
            raise ValueError("bounds: (%r, %r) for %s is not an interval of finite numbers"
                             % (low, high, name))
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
